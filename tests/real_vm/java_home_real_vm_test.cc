// Runtime images laid out by the build's own assembly (runtime/assemble_image.cmake) around every real VM of the
// machine are Java homes: java.home is the image, the class library reads what it needs through the image's links,
// and a VM that a program starts through java.home (a child process, an interactive shell's agent, a test runner's
// fork) runs this launcher with its options file. An image whose links come to lead to another installation
// follows it or ends with a message, never a crash.
//
// Whatever starts a child VM runs only after java.home was seen to be the image, and inside a mount namespace where
// every installation's bin/ holds stubs that fail loudly (tests/support/without_installation_launchers.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installation.h"
#include "real_vms.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;
using test_support::RealVms;

const std::string kSiteMark = "-Dsite.mark=from-the-options-file";
const std::string kMavenRepo = "/usr/share/maven-repo";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
  return count;
}

// Lays out a runtime image in `image` around the VM library `libjvm` with the build's general launcher and tool
// wrapper, as the build's image target does.
ProcessResult Assemble(const std::string& image, const std::string& libjvm) {
  ProcessSpec process;
  process.argv = {CMAKE_COMMAND, "-DIMAGE=" + image, "-DLAUNCHERS=" IMAGE_LAUNCHERS, "-DLINKS=", "-DSTROV=" IMAGE_STROV,
               "-DLIBJVM=" + libjvm, "-DJVM_CFG=" IMAGE_JVM_CFG, "-DXUSAGE=" IMAGE_XUSAGE,
               "-DTOOLS_JAR=" RUNTIME_TOOLS_JAR, "-DCLASSES=" RUNTIME_CLASSES, "-P", ASSEMBLE_IMAGE_SCRIPT};
  return test_support::run_process(process);
}

// Runs `argv` with a plain environment and `env`; `guarded`: inside the namespace without installation launchers.
ProcessResult RunCommand(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& home,
                  bool guarded = false, const std::string& cwd = "", const std::vector<std::string>& readOnly = {}) {
  ProcessSpec process;
  if (guarded) {
    std::vector<std::string> guard = {WITHOUT_INSTALLATION_LAUNCHERS, JAVA_VM_DIR};
    for (const std::string& dir : readOnly) guard.insert(guard.end(), {"--read-only", dir});
    guard.push_back("--");
    argv.insert(argv.begin(), guard.begin(), guard.end());
  }
  process.argv = argv;
  process.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "HOME=" + home};
  process.env->insert(process.env->end(), env.begin(), env.end());
  process.cwd = cwd;
  process.timeout_seconds = 300;
  return test_support::run_process(process);
}

// The value of `key` in the "-XshowSettings:properties" listing, or "(none)".
std::string Setting(const std::string& listing, const std::string& key) {
  const std::string line = "    " + key + " = ";
  size_t at = listing.find(line);
  if (at == std::string::npos) return "(none)";
  at += line.size();
  return listing.substr(at, listing.find('\n', at) - at);
}

// The value of a one-line "key=value" entry of a properties file, or "(none)".
std::string PropertyOfFile(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "(none)";
}

// An image around one real VM, in a temporary directory, with an options file for the general launcher.
class JavaHomeImage : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ProcessResult r = Assemble(image, GetParam());
    ASSERT_EQ(r.status(), 0) << r.describe();
    std::ofstream(image + "/lib/java.options") << kSiteMark << "\n";
  }
  ProcessResult Java(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                     bool guarded = false) const {
    std::vector<std::string> argv = {image + "/bin/java"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, env, scratch.root(), guarded);
  }
  // java.home as the image's general launcher reports it.
  std::string JavaHome(const std::string& java) const {
    ProcessResult r = RunCommand({java, "-XshowSettings:properties", "-version"}, {}, scratch.root());
    return r.status() == 0 ? Setting(r.err, "java.home") : "(failed: " + r.describe() + ")";
  }
  // Whether a program that starts a child VM through java.home may run: the image must be its java.home.
  ::testing::AssertionResult ChildVmsAreOurs() const {
    std::string home = JavaHome(image + "/bin/java");
    if (home == image) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "java.home is " << home << ", not the image: not starting child VMs";
  }
  std::string VmHome() const { return test_support::VmHome(GetParam()); }
  Installation scratch;
  const std::string image = scratch.root() + "/image";
};

TEST_P(JavaHomeImage, IsTheJavaHomeAndHoldsWhatOneHolds) {
  EXPECT_EQ(JavaHome(image + "/bin/java"), image);
  EXPECT_EQ(test_support::ReadFile(image + "/release"), test_support::ReadFile(VmHome() + "/release"));
  ASSERT_TRUE(fs::exists(image + "/lib/modules"));
  EXPECT_TRUE(fs::equivalent(image + "/lib/modules", VmHome() + "/lib/modules"));
  EXPECT_TRUE(fs::equivalent(image + "/lib/server/libjvm.so", GetParam())) << "where embedding programs look";
  EXPECT_TRUE(fs::exists(image + "/conf/security/java.security"));
  // bin/ holds our launchers only, and nothing of the installation's own commands is linked.
  std::vector<std::string> bin;
  for (const fs::directory_entry& entry : fs::directory_iterator(image + "/bin")) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
    bin.push_back(entry.path().filename().string());
  }
  std::sort(bin.begin(), bin.end());
  EXPECT_EQ(bin, (std::vector<std::string>{"java", "launcher"}));
  for (const std::string absent : {"lib/libjli.so", "lib/jvm.cfg", "lib/jexec", "include", "man"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(image + "/" + absent))) << absent;
  // Our own layout is still there, beside the links. The stand-in tool lies under classes/: a lib/tools.jar would
  // make the home look like a development kit before release 9 to the tools that look for one.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image + "/lib/amd64/jvm.cfg")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image + "/classes/com/zarn/java/util/jar/pack/Driver.class")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(image + "/lib/tools.jar")));
  ProcessResult standIn = RunCommand({image + "/bin/launcher", "in.jar"}, {}, scratch.root());
  EXPECT_EQ(standIn.status(), 0) << standIn.describe();
  EXPECT_TRUE(Contains(standIn.out, "  [0] --pack\n  [1] in.jar\n")) << standIn.describe();

  // The links are absolute: a copy of the image is a Java home where it lies.
  const std::string copy = scratch.root() + "/copy";
  fs::copy(image, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  EXPECT_EQ(JavaHome(copy + "/bin/java"), copy);
  // So is every launcher of the image: the tool wrapper too.
  ProcessResult tool =
      RunCommand({image + "/bin/launcher", "-J-cp", "-J" TEST_CLASSES, "-Jfixtures.WhereAmI"}, {}, scratch.root());
  EXPECT_TRUE(Contains(tool.out, "java.home=" + image + "\n")) << tool.describe();
}

struct ReaderCase {
  const char* name;
  std::vector<std::string> args;  // of fixtures.JavaHomeReader; "@" stands for a scratch directory
  std::string out;
};

TEST_P(JavaHomeImage, ClassLibraryReadsThroughTheImage) {
  const int feature = std::stoi(test_support::VmJavaVersion(GetParam()));
  const std::string security = VmHome() + "/conf/security/java.security";
  const std::vector<ReaderCase> cases = {
      {"time zones", {"zones"}, "Europe/Paris summer +02:00\nAmerica/New_York winter -05:00\nmore than 500 zones true\n"},
      {"jrt file system", {"jrt"}, "java.base holds module-info.class true\nmodules as the boot layer can find true\n"},
      // An older release comes from lib/ct.sym, the VM's own from its module image.
      {"compiler, release 11", {"release", "11", "@"}, "compiler status 0\nclass file version 55\n"},
      {"compiler, its own release", {"release", std::to_string(feature), "@"},
       "compiler status 0\nclass file version " + std::to_string(44 + feature) + "\n"},
      {"service providers", {"services"}, "file systems [file, jar, jrt]\njavac and jar tools true\n"},
      {"security properties", {"security"},
       "securerandom.source=" + PropertyOfFile(security, "securerandom.source") + "\nkeystore.type=" +
           PropertyOfFile(security, "keystore.type") + "\n"},
  };
  int scratchDirs = 0;
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch.root() + "/reader" + std::to_string(scratchDirs++);
    fs::create_directories(dir);
    std::vector<std::string> args = {"-cp", TEST_CLASSES, "fixtures.JavaHomeReader"};
    for (const std::string& arg : c.args) args.push_back(arg == "@" ? dir : arg);
    ProcessResult r = Java(args);
    EXPECT_EQ(r.status(), 0) << r.describe();
    if (c.args[0] == "security") {
      // The list of disabled algorithms spans lines in the file: only that it is there.
      EXPECT_TRUE(Contains(r.out, "jdk.tls.disabledAlgorithms=SSLv3")) << r.describe();
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.describe();
    } else {
      EXPECT_EQ(r.out, c.out) << r.describe();
    }
    EXPECT_EQ(r.err, "") << r.describe();
  }
  ProcessResult settings = Java({"-XshowSettings:properties", "-version"});
  EXPECT_EQ(Setting(settings.err, "java.home"), image) << settings.describe();
  EXPECT_EQ(Setting(settings.err, "sun.boot.library.path"), VmHome() + "/lib") << settings.describe();
}

// A TLS server on the loopback interface with a certificate made for the test: a client with the system's
// certificates (the default trust store, read through java.home) refuses it, one that trusts it as well talks.
TEST_P(JavaHomeImage, TlsWithTheSystemsCertificates) {
  if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "needs openssl to make the server's certificate (Debian package openssl)";
  const std::string key = scratch.root() + "/server.key", cert = scratch.root() + "/server.crt",
                    p12 = scratch.root() + "/server.p12";
  ProcessResult made = RunCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=localhost", "-keyout", key, "-out", cert}, {}, scratch.root());
  ASSERT_EQ(made.status(), 0) << made.describe();
  ProcessResult packed = RunCommand({"/usr/bin/openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                              "-passout", "pass:secret"}, {}, scratch.root());
  ASSERT_EQ(packed.status(), 0) << packed.describe();
  ProcessResult r = Java({"-cp", TEST_CLASSES, "fixtures.JavaHomeReader", "tls", p12, "secret"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "system trust anchors more than 50 true\ndefault client: refused the unknown server\n"
                   "trusting client: HELLO over TLS\n") << r.describe();
}

// Child VMs started through ${java.home}/bin/java and through the process's own command run this launcher: the
// trace shows both runs, and both read the image's options file.
TEST_P(JavaHomeImage, ChildVmsRunThisLauncher) {
  ASSERT_TRUE(ChildVmsAreOurs());
  const std::string report = " java.home=" + image + " launcher=ZARN_STANDARD site.mark=from-the-options-file command=" +
                             image + "/bin/java\n";
  for (const std::string how : {"java.home", "command"}) {
    SCOPED_TRACE(how);
    ProcessResult r = Java({"-cp", TEST_CLASSES, "fixtures.StartsChild", how, image}, {"_JAVA_LAUNCHER_DEBUG=1"}, true);
    if (r.status() == 77) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_TRUE(Contains(r.out, "parent:" + report)) << r.describe();
    EXPECT_TRUE(Contains(r.out, "parent starts " + image + "/bin/java\n")) << r.describe();
    EXPECT_TRUE(Contains(r.out, "child:" + report)) << r.describe();
    EXPECT_TRUE(Contains(r.out, "child ended with 0\n")) << r.describe();
    // Each process's launcher reads the options file once and gives its VM the image as home.
    EXPECT_EQ(Count(r.out, "Options file " + image + "/lib/java.options: 1 options\n"), 2u) << r.describe();
    EXPECT_EQ(Count(r.out, "option[ 0] = '-Djava.home=" + image + "'\n"), 2u) << r.describe();
  }
}

// The class-data archive, switched on in the options file, serves the child as any run: once the first run has
// made it, the parent and its child both map it.
TEST_P(JavaHomeImage, ChildVmsMapTheClassDataArchive) {
  ASSERT_TRUE(ChildVmsAreOurs());
  std::ofstream(image + "/lib/java.options") << "-XXclassDataArchive\n";
  const std::string jar = scratch.root() + "/fixtures.jar";
  ProcessResult packed = RunCommand({CMAKE_COMMAND, "-E", "tar", "cf", jar, "--format=zip", "fixtures"}, {},
                                    scratch.root(), false, TEST_CLASSES);
  ASSERT_EQ(packed.status(), 0) << packed.describe();
  const std::string cache = scratch.root() + "/.cache/zarn-launcher";
  auto run = [&] {
    ProcessResult r = Java({"-cp", jar, "fixtures.StartsChild", "java.home", image}, {"_JAVA_LAUNCHER_DEBUG=1"}, true);
    // A creation in the background holds the lock until the archive is there.
    if (fs::is_directory(cache)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(cache)) {
        if (entry.path().extension() == ".lock") {
          EXPECT_TRUE(test_support::WaitUntilUnlocked(entry.path(), 600));
        }
      }
    }
    return r;
  };
  ProcessResult first = run();
  if (first.status() == 77) GTEST_SKIP() << first.out;
  ASSERT_EQ(first.status(), 0) << first.describe();
  ProcessResult second = run();
  EXPECT_EQ(second.status(), 0) << second.describe();
  EXPECT_TRUE(Contains(second.out, "child ended with 0\n")) << second.describe();
  EXPECT_EQ(Count(second.out, "Class-data archive: mapping " + cache + "/"), 2u) << second.describe();
}

// The jdk.jshell module's default execution: an agent VM that the shell starts through java.home.
TEST_P(JavaHomeImage, InteractiveShellAgentRunsThisLauncher) {
  ASSERT_TRUE(ChildVmsAreOurs());
  ProcessResult r = Java({"-cp", TEST_CLASSES, "fixtures.ShellAgent", image, "System.getProperty(\"java.home\")",
                          "System.getProperty(\"zarn.java.launcher\")", "System.getProperty(\"site.mark\")",
                          "ProcessHandle.current().info().command().orElse(\"?\")"},
                         {}, true);
  if (r.status() == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, "System.getProperty(\"java.home\") => \"" + image + "\"\n"
                   "System.getProperty(\"zarn.java.launcher\") => \"ZARN_STANDARD\"\n"
                   "System.getProperty(\"site.mark\") => \"from-the-options-file\"\n"
                   "ProcessHandle.current().info().command().orElse(\"?\") => \"" + image + "/bin/java\"\n")
      << r.describe();
}

// The machine's Maven with JAVA_HOME the image: `mvn -o test` of a project of one test, with the plugins of the
// system's Maven repository; the surefire plugin forks the test's VM through java.home.
TEST_P(JavaHomeImage, MavenForksItsTestVmThroughThisLauncher) {
  const std::string surefire = kMavenRepo + "/org/apache/maven/plugins/maven-surefire-plugin";
  if (!fs::exists("/usr/share/maven/bin/mvn") || !fs::is_directory(surefire))
    GTEST_SKIP() << "needs Maven and the surefire, compiler and resources plugins of the system's repository "
                    "(Debian packages maven, libsurefire-java, libmaven-compiler-plugin-java, "
                    "libmaven-resources-plugin-java, junit4)";
  std::string version;
  for (const fs::directory_entry& entry : fs::directory_iterator(surefire))
    if (fs::exists(entry.path() / ("maven-surefire-plugin-" + entry.path().filename().string() + ".jar")))
      version = std::max(version, entry.path().filename().string());
  ASSERT_FALSE(version.empty()) << "no surefire plugin JAR in " << surefire;
  ASSERT_TRUE(ChildVmsAreOurs());

  const std::string project = scratch.root() + "/project";
  fs::create_directories(project + "/src/test/java/demo");
  std::ofstream(project + "/settings.xml")
      << "<settings><localRepository>" << kMavenRepo << "</localRepository><offline>true</offline></settings>\n";
  std::ofstream(project + "/pom.xml")
      << "<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n"
         "  <modelVersion>4.0.0</modelVersion>\n"
         "  <groupId>org.example</groupId><artifactId>onetest</artifactId><version>1.0</version>\n"
         "  <properties>\n"
         "    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>\n"
         "    <maven.compiler.release>" JAVA_RELEASE_MIN "</maven.compiler.release>\n"
         "  </properties>\n"
         "  <dependencies>\n"
         "    <dependency><groupId>junit</groupId><artifactId>junit</artifactId><version>4.x</version>"
         "<scope>test</scope></dependency>\n"
         "  </dependencies>\n"
         "  <build><plugins>\n"
         "    <plugin><artifactId>maven-resources-plugin</artifactId><version>3.3.0</version></plugin>\n"
         "    <plugin><artifactId>maven-compiler-plugin</artifactId><version>3.10.1</version></plugin>\n"
         "    <plugin><artifactId>maven-surefire-plugin</artifactId><version>"
      << version
      << "</version></plugin>\n"
         "  </plugins></build>\n"
         "</project>\n";
  // The test's VM was forked when a process above it (Maven's VM, perhaps through a shell) ran the same command.
  std::ofstream(project + "/src/test/java/demo/WhereTest.java")
      << "package demo;\n"
         "public class WhereTest {\n"
         "  @org.junit.Test public void reportsItsVm() {\n"
         "    ProcessHandle self = ProcessHandle.current();\n"
         "    boolean forked = false;\n"
         "    for (var above = self.parent(); above.isPresent() && !forked; above = above.get().parent())\n"
         "      forked = above.get().info().command().equals(self.info().command());\n"
         "    System.out.println(\"test VM: java.home=\" + System.getProperty(\"java.home\") + \" launcher=\"\n"
         "        + System.getProperty(\"zarn.java.launcher\") + \" site.mark=\" + System.getProperty(\"site.mark\")\n"
         "        + \" command=\" + self.info().command().orElse(\"?\") + \" forked=\" + forked);\n"
         "  }\n"
         "}\n";
  ProcessResult r = RunCommand({"/usr/share/maven/bin/mvn", "-o", "-B", "-s", "settings.xml", "test"}, {"JAVA_HOME=" + image},
                        scratch.root(), true, project, {kMavenRepo});
  if (r.status() == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_TRUE(Contains(r.out, "maven-surefire-plugin:" + version + ":test")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "Tests run: 1, Failures: 0, Errors: 0, Skipped: 0")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "test VM: java.home=" + image + " launcher=ZARN_STANDARD site.mark=from-the-options-file "
                              "command=" + image + "/bin/java forked=true\n"))
      << r.describe();
  EXPECT_TRUE(Contains(r.out, "BUILD SUCCESS")) << r.describe();
}

// The machine's gradle (Debian's 4.4) with JAVA_HOME the image: a build of one task that compiles a class. It
// takes a lib/tools.jar under java.home for the mark of a development kit before release 9, and then fails at
// once casting the platform class loader to a URLClassLoader.
TEST_P(JavaHomeImage, GradleBuildsWithTheImageAsItsJavaHome) {
  if (!fs::exists("/usr/share/gradle/bin/gradle")) GTEST_SKIP() << "needs Debian's gradle (Debian package gradle)";
  ASSERT_TRUE(ChildVmsAreOurs());
  const std::string project = scratch.root() + "/gradle-project";
  fs::create_directories(project + "/src/main/java/demo");
  std::ofstream(project + "/settings.gradle") << "rootProject.name = 'demo'\n";
  std::ofstream(project + "/build.gradle")
      << "apply plugin: 'java'\n"
         "compileJava.doLast { println \"gradle java.home=\" + System.getProperty('java.home') }\n";
  std::ofstream(project + "/src/main/java/demo/Hi.java") << "package demo;\npublic class Hi {}\n";
  ProcessResult r = RunCommand({"/usr/share/gradle/bin/gradle", "--offline", "--no-daemon", "--stacktrace", "compileJava"},
                               {"JAVA_HOME=" + image}, scratch.root(), true, project);
  if (r.status() == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_TRUE(Contains(r.out, "gradle java.home=" + image + "\n")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "BUILD SUCCESSFUL")) << r.describe();
  EXPECT_TRUE(fs::is_regular_file(project + "/build/classes/java/main/demo/Hi.class")) << r.describe();
}

// An image that holds a copy of its VM's module image, not a link, is a Java home as well: the copy is that
// module image, and the class library reads through it.
TEST_P(JavaHomeImage, ACopyOfItsVmsModuleImageIsItsOwn) {
  fs::remove(image + "/lib/modules");
  fs::copy_file(VmHome() + "/lib/modules", image + "/lib/modules");
  ProcessResult r = Java({"-XshowSettings:properties", "-version"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Setting(r.err, "java.home"), image) << r.describe();
  ProcessResult jrt = Java({"-cp", TEST_CLASSES, "fixtures.JavaHomeReader", "jrt"});
  EXPECT_EQ(jrt.out, "java.base holds module-info.class true\nmodules as the boot layer can find true\n")
      << jrt.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, JavaHomeImage, ::testing::ValuesIn(RealVms()), test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JavaHomeImage);

// The build's own image, as scripts/main.sh leaves it.
TEST(BuildImage, IsItsVmsJavaHome) {
  // A build without an image names none: "/bin/java" alone would be the machine's own command.
  const std::string built = RUNTIME_IMAGE;
  if (built.empty() || !fs::exists(built + "/bin/launcher")) GTEST_SKIP() << "no runtime image: " NO_REAL_VM_REASON;
  const std::string image = fs::canonical(built).string();
  ProcessResult r = RunCommand({image + "/bin/java", "-XshowSettings:properties", "-version"}, {}, "/nonexistent");
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Setting(r.err, "java.home"), image) << r.describe();
  EXPECT_TRUE(fs::is_regular_file(image + "/release"));
  EXPECT_TRUE(fs::is_regular_file(image + "/lib/modules"));
}

// Where the assembly puts the stand-in tool, by the release that the VM's installation records: lib/tools.jar only
// before release 9, as a development kit of those releases kept its tools. The installations are directories of a
// release file and an empty VM library, as a VM 8 has its library under jre/lib/amd64/.
TEST(ImageAssembly, PutsTheStandInToolWhereTheVmsReleaseWantsIt) {
  struct Case {
    const char* name;
    const char* release;  // the release file's text; nullptr: none
    const char* libjvm;   // relative to the installation
    bool toolsJar;
  };
  const Case cases[] = {
      {"release 8", "JAVA_VERSION=\"1.8.0_402\"\n", "jre/lib/amd64/server/libjvm.so", true},
      {"release 9", "JAVA_VERSION=\"9.0.4\"\n", "lib/server/libjvm.so", false},
      {"release 17", "IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\n", "lib/server/libjvm.so", false},
      {"no release file", nullptr, "lib/server/libjvm.so", false},
  };
  const std::string tool = "/classes/com/zarn/java/util/jar/pack/Driver.class";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation scratch;
    const std::string vm = scratch.root() + "/vm", image = scratch.root() + "/image";
    fs::create_directories(fs::path(vm + "/" + c.libjvm).parent_path());
    std::ofstream(vm + "/" + c.libjvm).flush();
    if (c.release != nullptr) std::ofstream(vm + "/release") << c.release;
    ProcessResult r = Assemble(image, vm + "/" + c.libjvm);
    ASSERT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(fs::is_regular_file(image + "/lib/tools.jar"), c.toolsJar);
    EXPECT_EQ(fs::is_regular_file(image + tool), !c.toolsJar);
    EXPECT_TRUE(fs::is_regular_file(image + "/classes/zarn/misc/Version.class"));
  }
}

// An image laid out around <root>/current, a link to one VM's installation, as the links of an image lead to the
// installation a package manager keeps in place: what another installation behind the same links gives.
TEST(JavaHomeUpgrade, AnotherInstallationBehindTheSameLinksRunsOrEndsWithAMessage) {
  const std::vector<std::string> vms = RealVms();
  if (vms.size() < 2) GTEST_SKIP() << "needs two real VMs, " << vms.size() << " found under " JAVA_VM_DIR;
  const std::string before = test_support::VmHome(vms.front()), after = test_support::VmHome(vms.back());
  Installation scratch;
  const std::string current = scratch.root() + "/current", image = scratch.root() + "/image";
  fs::create_directory_symlink(before, current);
  ProcessResult assembled = Assemble(image, current + "/lib/server/libjvm.so");
  ASSERT_EQ(assembled.status(), 0) << assembled.describe();
  auto settings = [&] { return RunCommand({image + "/bin/java", "-XshowSettings:properties", "-version"}, {}, scratch.root()); };

  ProcessResult first = settings();
  ASSERT_EQ(first.status(), 0) << first.describe();
  EXPECT_EQ(Setting(first.err, "java.home"), image);
  EXPECT_EQ(Setting(first.err, "java.version"), test_support::VmJavaVersion(vms.front()));

  // The whole installation replaced: the image follows it.
  fs::remove(current);
  fs::create_directory_symlink(after, current);
  ProcessResult upgraded = settings();
  EXPECT_EQ(upgraded.status(), 0) << upgraded.describe();
  EXPECT_EQ(Setting(upgraded.err, "java.home"), image);
  EXPECT_EQ(Setting(upgraded.err, "java.version"), test_support::VmJavaVersion(vms.back()));
  ProcessResult jrt = RunCommand({image + "/bin/java", "-cp", TEST_CLASSES, "fixtures.JavaHomeReader", "jrt"}, {},
                          scratch.root());
  EXPECT_EQ(jrt.out, "java.base holds module-info.class true\nmodules as the boot layer can find true\n")
      << jrt.describe();

  // Half replaced, as in the middle of an upgrade: the new VM library beside the old class library.
  fs::remove(current);
  fs::create_directories(current + "/lib");
  for (const fs::directory_entry& entry : fs::directory_iterator(before))
    if (entry.path().filename() != "lib") fs::create_symlink(entry.path(), current + "/" + entry.path().filename().string());
  for (const fs::directory_entry& entry : fs::directory_iterator(before + "/lib"))
    if (entry.path().filename() != "server")
      fs::create_symlink(entry.path(), current + "/lib/" + entry.path().filename().string());
  fs::create_directory_symlink(after + "/lib/server", current + "/lib/server");
  ProcessResult mixed = settings();
  EXPECT_EQ(mixed.status(), 1) << mixed.describe();
  EXPECT_EQ(mixed.err, "Error: the runtime image " + image + " mixes two VM installations: its VM library is " +
                           fs::canonical(vms.back()).string() + ", but its lib/modules is " + before +
                           "/lib/modules. Lay the image out again around one VM.\n")
      << mixed.describe();

  // Gone.
  fs::remove_all(current);
  ProcessResult gone = settings();
  EXPECT_EQ(gone.status(), 2) << gone.describe();
  EXPECT_EQ(gone.err, "Error: could not find libjava.so\nError: the VM installation of the runtime image " + image +
                          " is gone: its lib/modules links to " + current +
                          "/lib/modules, which does not exist. Lay the image out again around an installed VM (for "
                          "the build's image: cmake <build directory> && cmake --build <build directory> --target "
                          "image).\n")
      << gone.describe();
}

}  // namespace
