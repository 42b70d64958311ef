// Real programs of the machine that nobody here wrote, started by launchers of the family on every real VM: the
// machine's Maven through a tool launcher built by the CMake function, a JAR of Maven's library through the
// general launcher, and version selection between two runtime images around two real VMs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"
#include "real_vms.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;
using test_support::RealVms;

const std::string kMavenHome = "/usr/share/maven";
const std::string kMavenBootJar = kMavenHome + "/boot/plexus-classworlds-2.x.jar";
const std::string kArtifactJar = kMavenHome + "/lib/maven-artifact-3.x.jar";

const std::string kPom =
    "<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n"
    "  <modelVersion>4.0.0</modelVersion>\n"
    "  <groupId>org.example</groupId>\n"
    "  <artifactId>tiny</artifactId>\n"
    "  <version>1.0</version>\n"
    "  <packaging>pom</packaging>\n"
    "</project>\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An installation of one real VM with the family's launchers: the general launcher, and the Maven tool
// launcher with the link its definition names. Maven works in a small project of its own, with a home
// directory of its own so that nothing of the user's is read or written.
class RealTool : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    rt.use_real_vm(GetParam());
    fs::copy(RUNTIME_CLASSES, rt.path("classes"), fs::copy_options::recursive);
    rt.add_launcher("java", test_support::GeneralLauncher());
    rt.add_launcher("mvn", test_support::MavenLauncher());
    rt.add_launcher("mvn-cds", test_support::MavenLauncherWithArchive());
    rt.link("lib/maven/plexus-classworlds.jar", kMavenBootJar);
    rt.write("../project/pom.xml", kPom);
  }
  // Runs bin/`name` in the project directory.
  ProcessResult Run(const std::string& name, std::vector<std::string> args, std::vector<std::string> env = {}) {
    ProcessSpec spec;
    spec.argv = {rt.path("bin/" + name)};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    env.insert(env.begin(), "HOME=" + rt.root());
    spec.env = rt.environment(env);
    spec.cwd = rt.root() + "/project";
    return rt.run_spec(spec);
  }
  // The class-data archive of bin/mvn-cds in the user's cache directory (the home is the fixture's root), from
  // its lock file, which every run that decides on an archive leaves.
  std::string Archive() const {
    std::string directory = rt.root() + "/.cache/zarn-launcher";
    if (fs::is_directory(directory))
      for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".lock") return (entry.path().parent_path() / entry.path().stem()).string();
    return "(no archive)";
  }
  // The archives in the cache directory.
  int Archives() const {
    int count = 0;
    std::string directory = rt.root() + "/.cache/zarn-launcher";
    if (fs::is_directory(directory))
      for (const auto& entry : fs::directory_iterator(directory))
        count += entry.path().extension() == ".jsa" || entry.path().extension() == ".aot";
    return count;
  }
  // True when the archive's stamp describes the archive as it is: a run finished it and vouched for it.
  bool ArchiveStamped() const {
    struct stat st;
    if (stat(Archive().c_str(), &st) != 0) return false;
    std::string stamp = test_support::ReadFile(Archive() + ".stamp");
    return Contains(stamp, " inode " + std::to_string(st.st_ino) + " size " + std::to_string(st.st_size) + " ");
  }
  // Runs bin/mvn-cds, and waits for the cache's creation in the background that the run may have started.
  ProcessResult RunWithArchive(std::vector<std::string> args, std::vector<std::string> env = {}) {
    ProcessResult r = Run("mvn-cds", args, env);
    WaitForCreation();
    return r;
  }
  void WaitForCreation() const { EXPECT_TRUE(test_support::WaitUntilUnlocked(Archive() + ".lock", 600)); }
  // VM 25 and later keep the ahead-of-time cache, made in the background; earlier VMs a dynamic archive.
  bool Cache() const { return Contains(test_support::ReadFile(test_support::VmHome(GetParam()) + "/release"), "JAVA_VERSION=\"25"); }
  // Whether `out` has the trace lines of a run that creates the archive, the first of them after `before`.
  bool Creates(const std::string& out, const std::string& before = "") const {
    const std::string first = Cache() ? "recording for " + Archive() + "\n" : "creating " + Archive() + " at exit\n";
    const std::string last = Cache() ? "creating " + Archive() + " in the background\n" : "created " + Archive() + "\n";
    return Contains(out, before + "Class-data archive: " + first) && Contains(out, "Class-data archive: " + last);
  }
  // How many classes a run that mapped the archive took from it, by its trace; -1 when it does not say.
  long TakenFromArchive(const std::string& out) const {
    std::smatch taken;
    if (!std::regex_search(out, taken, std::regex("Class-data archive: ([0-9]+) of the [0-9]+ classes loaded came from ")))
      return -1;
    return std::stol(taken[1]);
  }
  // Maven's own options for a run that touches nothing outside the fixture.
  std::vector<std::string> Maven(std::vector<std::string> args) {
    args.insert(args.begin(), {"-J-Duser.home=" + rt.root(), "-o", "-B"});
    return args;
  }
  static bool MavenMissing() { return !fs::exists(kMavenBootJar); }
  Installation rt;
};

#define SKIP_WITHOUT_MAVEN() \
  if (MavenMissing()) GTEST_SKIP() << "Maven is not installed here (Debian package maven): " << kMavenBootJar

TEST_P(RealTool, MavenNamesItselfAndTheVmThatRunsIt) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult r = Run("mvn", {"--version"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_TRUE(Contains(r.out, "Apache Maven 3.")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "Maven home: " + kMavenHome + "\n")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "runtime: " + test_support::VmHome(GetParam()) + "\n")) << r.describe();
}

TEST_P(RealTool, MavenValidatesAProject) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult r = Run("mvn", Maven({"validate"}));
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_TRUE(Contains(r.out, "[INFO] Building tiny 1.0\n")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "[INFO] BUILD SUCCESS\n")) << r.describe();
}

TEST_P(RealTool, FailingGoalEndsWithMavensOwnStatus) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult r = Run("mvn", Maven({"no-such-phase"}));
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_TRUE(Contains(r.out, "[INFO] BUILD FAILURE\n")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "Unknown lifecycle phase \"no-such-phase\"")) << r.describe();
}

// The Maven launcher built with a class-data archive: the first run has it created (on VM 25 in the background,
// while the caller already has the tool's output to its end), the second maps it and loads classes from it.
TEST_P(RealTool, MavenWithClassDataArchiveCreatesItThenMapsIt) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult first = Run("mvn-cds", Maven({"validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(first.status(), 0) << first.describe();
  EXPECT_TRUE(Contains(first.out, "[INFO] BUILD SUCCESS\n")) << first.describe();
  EXPECT_TRUE(Creates(first.out)) << first.describe();
  if (Cache()) {
    EXPECT_FALSE(test_support::WaitUntilUnlocked(Archive() + ".lock", 0)) << "the caller waited for the cache";
  }
  WaitForCreation();
  EXPECT_GT(fs::file_size(Archive()), 0u);
  EXPECT_TRUE(ArchiveStamped());

  const std::string loaded = rt.root() + "/loaded.txt";
  ProcessResult second =
      RunWithArchive(Maven({"-J-Xlog:class+load:file=" + loaded, "validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(second.status(), 0) << second.describe();
  EXPECT_TRUE(Contains(second.out, "[INFO] BUILD SUCCESS\n")) << second.describe();
  EXPECT_TRUE(Contains(second.out, "Class-data archive: mapping " + Archive() + "\n")) << second.describe();
  EXPECT_GT(TakenFromArchive(second.out), 1000) << second.describe();
  EXPECT_TRUE(Contains(test_support::ReadFile(loaded), Cache() ? "source: shared objects file" : "source: shared objects file (top)"))
      << "no class came from the archive";
}

// A damaged archive (cut short, or overwritten with junk, its stamp left as it was) is never mapped: the run
// prints exactly what the launcher without an archive prints, and a new archive is made that the launcher
// vouches for.
TEST_P(RealTool, DamagedClassDataArchiveIsReplacedSilently) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult plain = Run("mvn", Maven({"-q", "validate"}));
  ASSERT_EQ(plain.status(), 0) << plain.describe();
  ASSERT_EQ(RunWithArchive(Maven({"-q", "validate"})).status(), 0);
  const std::string archive = Archive();
  for (const std::string damage : {"cut short", "junk"}) {
    SCOPED_TRACE(damage);
    uintmax_t size = fs::file_size(archive);
    fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
    if (damage == "cut short") {
      fs::resize_file(archive, size / 2);
    } else {
      std::ofstream junk(archive, std::ios::binary | std::ios::trunc);
      for (uintmax_t i = 0; i < size; i++) junk.put(static_cast<char>(i * 131 % 251));
    }
    ProcessResult r = RunWithArchive(Maven({"-q", "validate"}));
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, plain.out) << r.describe();
    EXPECT_EQ(r.err, plain.err) << r.describe();
    EXPECT_TRUE(ArchiveStamped());
  }
}

// Ten runs started at once, with no archive yet: one creates it, the others run without, and all succeed with
// what the launcher without an archive prints; one archive results.
TEST_P(RealTool, TenMavenRunsAtOnceWithOneArchive) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult plain = Run("mvn", Maven({"-q", "validate"}));
  ASSERT_EQ(plain.status(), 0) << plain.describe();
  const std::string runs = rt.root() + "/runs";
  fs::create_directories(runs);
  ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c",
               "for i in 0 1 2 3 4 5 6 7 8 9; do (\"$0\" \"$@\" >" + runs + "/out.$i 2>" + runs + "/err.$i; echo $? >" +
                   runs + "/status.$i) & done; wait",
               rt.path("bin/mvn-cds")};
  for (const std::string& arg : Maven({"-q", "validate"})) spec.argv.push_back(arg);
  spec.env = rt.environment({"HOME=" + rt.root()});
  spec.cwd = rt.root() + "/project";
  spec.timeout_seconds = 900;
  ProcessResult all = rt.run_spec(spec);
  ASSERT_EQ(all.status(), 0) << all.describe();
  for (int i = 0; i < 10; i++) {
    std::string n = std::to_string(i);
    EXPECT_EQ(test_support::ReadFile(runs + "/status." + n), "0\n") << "run " << i;
    EXPECT_EQ(test_support::ReadFile(runs + "/out." + n), plain.out) << "run " << i;
    EXPECT_EQ(test_support::ReadFile(runs + "/err." + n), plain.err) << "run " << i;
  }
  WaitForCreation();
  EXPECT_TRUE(ArchiveStamped());
  EXPECT_EQ(Archives(), 1);
}

// Options under which the launcher without an archive runs as it always does: with the archive the run ends with
// the same status and prints the same, also when it creates the archive.
TEST_P(RealTool, OptionsThatTouchTheArchiveChangeNothingVisible) {
  SKIP_WITHOUT_MAVEN();
  for (const std::string option : {"-J-XX:ObjectAlignmentInBytes=16", "-J-Xlog:all=warning",
                                   "-J-Xlog:all=warning:stderr", "-J-XX:-UseCompressedOops"}) {
    SCOPED_TRACE(option);
    fs::remove_all(rt.root() + "/.cache");
    ProcessResult plain = Run("mvn", Maven({option, "-q", "validate"}));
    ProcessResult r = RunWithArchive(Maven({option, "-q", "validate"}));
    EXPECT_EQ(r.status(), plain.status()) << r.describe();
    EXPECT_EQ(r.out, plain.out) << r.describe();
    EXPECT_EQ(r.err, plain.err) << r.describe();
  }
}

// `text` without the lines of -XX:+PrintFlagsFinal that name a flag of the archive's options or one they set.
std::string WithoutArchiveFlags(const std::string& text) {
  static const std::regex archiveFlag(R"(^ *\S+ +\w*(AOT|Archive|DynamicDump|Shared)\w* += .*$)");
  std::string kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!std::regex_match(line, archiveFlag)) kept += line + "\n";
  return kept;
}

// What the VM prints on its console (here every flag and its value) reaches the output of the run that makes the
// archive and of the one that maps it as without an archive, but for the values of the archive's own flags.
TEST_P(RealTool, VmConsoleOutputIsAsWithoutArchive) {
  SKIP_WITHOUT_MAVEN();
  const std::vector<std::string> args = Maven({"-J-XX:+PrintFlagsFinal", "-q", "validate"});
  ProcessResult plain = Run("mvn", args);
  ASSERT_EQ(plain.status(), 0) << plain.describe();
  ASSERT_NE(plain.out.find(" MaxHeapSize "), std::string::npos) << plain.describe();
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    ProcessResult r = RunWithArchive(args);
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(WithoutArchiveFlags(r.out), WithoutArchiveFlags(plain.out));
    EXPECT_EQ(r.err, plain.err) << r.describe();
    EXPECT_TRUE(ArchiveStamped()) << "the " << run << " run made no archive";
  }
}

// Logging that would show the archive's messages, asked for on the command line, into a file, or in the
// variables the VM reads itself (_JAVA_OPTIONS after the launcher's options): the run that would make the
// archive, the next one, and one that finds an archive made by a quiet run all end with the status, output and
// log of the launcher without an archive.
TEST_P(RealTool, OwnLoggingShowsWhatItShowsWithoutArchive) {
  SKIP_WITHOUT_MAVEN();
  const std::string log = rt.root() + "/warnings.log";
  struct Logging {
    std::string option;
    std::string env;
  };
  const Logging cases[] = {
      {"", "_JAVA_OPTIONS=-Xlog:all=warning"},
      {"", "JAVA_TOOL_OPTIONS=-Xlog:all=warning:stderr"},
      {"-J-Xlog:all=warning:file=" + log + ":none", ""},
  };
  for (const Logging& c : cases) {
    SCOPED_TRACE(c.option + c.env);
    fs::remove_all(rt.root() + "/.cache");
    std::vector<std::string> args = Maven({"-q", "validate"});
    if (!c.option.empty()) args.insert(args.begin(), c.option);
    std::vector<std::string> env;
    if (!c.env.empty()) env.push_back(c.env);
    fs::remove(log);
    ProcessResult plain = Run("mvn", args, env);
    const std::string plainLog = test_support::ReadFile(log);
    for (const char* run : {"first", "second", "after a quiet run made the archive"}) {
      SCOPED_TRACE(run);
      if (std::string(run) == "after a quiet run made the archive") {
        ASSERT_EQ(RunWithArchive(Maven({"-q", "validate"})).status(), 0);
        ASSERT_TRUE(ArchiveStamped());
      }
      fs::remove(log);
      ProcessResult r = RunWithArchive(args, env);
      EXPECT_EQ(r.status(), plain.status()) << r.describe();
      EXPECT_EQ(r.out, plain.out) << r.describe();
      EXPECT_EQ(r.err, plain.err) << r.describe();
      EXPECT_EQ(test_support::ReadFile(log), plainLog);
    }
  }
}

// A SIGINT early in the run that makes the archive, sent to its process group as Ctrl-C at a terminal sends it:
// the VM handles it as its own, the run ends without status 0, and no archive is made of it. (VM 25 records inside
// its exit also then: see the README for what a signal during its start shows.)
TEST_P(RealTool, InterruptedFirstRunMakesNoArchive) {
  SKIP_WITHOUT_MAVEN();
  const std::string out = rt.root() + "/interrupted.out", err = rt.root() + "/interrupted.err";
  std::vector<std::string> words = {rt.path("bin/mvn-cds")};
  for (const std::string& arg : Maven({"-q", "validate"})) words.push_back(arg);
  std::vector<std::string> env = rt.environment({"HOME=" + rt.root()});
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string project = rt.root() + "/project";
  for (int delayMillis : {30, 60, 100, 150, 200, 300, 500}) {
    SCOPED_TRACE(std::to_string(delayMillis) + " ms");
    fs::remove_all(rt.root() + "/.cache");
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(project.c_str()) != 0) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ASSERT_GT(child, 0);
    setpgid(child, child);
    usleep(delayMillis * 1000);
    kill(-child, SIGINT);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    EXPECT_FALSE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0)
        << "wait status " << waitStatus << ", output:\n" << test_support::ReadFile(out) << test_support::ReadFile(err);
    if (Archive() != "(no archive)") WaitForCreation();
    EXPECT_EQ(Archives(), 0);
  }
}

// A JAR of the test fixtures `classes` at `path`: a directory with files on the class path would make no archive.
void WriteFixtureJar(const std::string& path, const std::vector<std::string>& classes) {
  strov_test::ZipWriter jar;
  for (const std::string& name : classes)
    jar.add("fixtures/" + name + ".class", test_support::ReadFile(std::string(TEST_CLASSES) + "/fixtures/" + name + ".class"));
  jar.finish();
  jar.write_to(path);
}

// A program with its own handler of SIGINT gets the signal in its first run, which makes the archive, in its
// second and in its third, which maps it: each run ends as the run without an archive does. A run the signal
// ends (the handler exits with status 0) makes no archive; one that goes on to the end of main makes it.
TEST_P(RealTool, ProgramsOwnSignalHandlerRunsInEveryRun) {
  const std::string jar = rt.root() + "/handles.jar";
  WriteFixtureJar(jar, {"HandlesInterrupt"});
  auto run = [&](const char* archive, const std::string& mode) {
    ProcessSpec spec;
    spec.argv = {rt.path("bin/java"), archive, "-cp", jar, "fixtures.HandlesInterrupt", mode};
    spec.env = rt.environment({"HOME=" + rt.root()});
    spec.signals_after_output = {{"ready\n", SIGINT}};
    ProcessResult r = rt.run_spec(spec);
    if (Archive() != "(no archive)") WaitForCreation();
    return r;
  };
  struct Step {
    const char* name;
    std::string mode;
    bool archiveAfter;
  };
  const Step steps[] = {
      {"first: records, and the signal ends it", "exit", false},
      {"second: records, and goes on to the end of main", "go-on", true},
      {"third: maps the archive, and the signal ends it", "exit", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ProcessResult plain = run("-XXnoClassDataArchive", step.mode);
    ASSERT_EQ(plain.status(), 0) << plain.describe();
    ASSERT_EQ(plain.out, step.mode == "exit" ? "ready\ncaught INT\n" : "ready\ncaught INT\ndone\n");
    ProcessResult r = run("-XXclassDataArchive", step.mode);
    EXPECT_EQ(r.status(), plain.status()) << r.describe();
    EXPECT_EQ(r.out, plain.out) << r.describe();
    EXPECT_EQ(r.err, plain.err) << r.describe();
    EXPECT_EQ(ArchiveStamped(), step.archiveAfter);
  }
}

// SIGQUIT in the run that makes the archive prints the VM's thread dump, as without an archive; the run goes on,
// and makes the archive.
TEST_P(RealTool, ThreadDumpInTheFirstRun) {
  const std::string jar = rt.root() + "/handles.jar";
  WriteFixtureJar(jar, {"HandlesInterrupt"});
  ProcessSpec spec;
  spec.argv = {rt.path("bin/java"), "-XXclassDataArchive", "-cp", jar, "fixtures.HandlesInterrupt", "go-on"};
  spec.env = rt.environment({"HOME=" + rt.root()});
  spec.signals_after_output = {{"ready\n", SIGQUIT}, {"\nFull thread dump ", SIGINT}};
  ProcessResult r = rt.run_spec(spec);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out.rfind("ready\n", 0), 0u) << r.describe();
  EXPECT_TRUE(Contains(r.out, "\n\"main\" ")) << r.describe();
  EXPECT_TRUE(Contains(r.out, "\ncaught INT\ndone\n")) << r.describe();
  WaitForCreation();
  EXPECT_TRUE(ArchiveStamped());
}

// An archive made under an option that shapes it is that option's own: a run without it does not map it (the
// VM would take no class from it) but makes its own.
TEST_P(RealTool, ArchiveMadeUnderAShapingOptionIsNotMappedWithoutIt) {
  SKIP_WITHOUT_MAVEN();
  ASSERT_EQ(RunWithArchive(Maven({"-J-XX:-UseCompressedOops", "-q", "validate"})).status(), 0);
  std::string shaped = Archive();
  fs::remove(shaped + ".lock");
  ProcessResult r = RunWithArchive(Maven({"-q", "validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_NE(Archive(), shaped);
  EXPECT_TRUE(Creates(r.out)) << r.describe();
  EXPECT_EQ(Archives(), 2);
}

// The class-path entry, a link, switched to another JAR made earlier (as an alternatives switch does): the
// archive made from the first is not mapped (the VM would take no class from it), a new one is made and mapped.
TEST_P(RealTool, SwitchedClassPathJarGetsANewArchive) {
  SKIP_WITHOUT_MAVEN();
  ASSERT_EQ(RunWithArchive(Maven({"-q", "validate"})).status(), 0);
  ASSERT_TRUE(ArchiveStamped());
  const std::string older = rt.root() + "/plexus-classworlds-older.jar";
  fs::copy_file(kMavenBootJar, older);
  struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), times, 0), 0);
  rt.remove("lib/maven/plexus-classworlds.jar");
  rt.link("lib/maven/plexus-classworlds.jar", older);

  ProcessResult switched = RunWithArchive(Maven({"-q", "validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(switched.status(), 0) << switched.describe();
  EXPECT_TRUE(Creates(switched.out, "Class-data archive: removed " + Archive() +
                                        ": the archive was made from another VM or class path\n"))
      << switched.describe();
  ProcessResult next = RunWithArchive(Maven({"-q", "validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_GT(TakenFromArchive(next.out), 1000) << next.describe();
}

// With standard output closed, Maven fails as it does without an archive: no file of the archive takes the
// stream's place.
TEST_P(RealTool, ClosedStandardOutputFailsAsWithoutArchive) {
  SKIP_WITHOUT_MAVEN();
  auto closed = [this](const std::string& launcher) {
    ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", "\"$0\" \"$@\" >&-; echo $? >&2", rt.path("bin/" + launcher)};
    for (const std::string& arg : Maven({"validate"})) spec.argv.push_back(arg);
    spec.env = rt.environment({"HOME=" + rt.root()});
    spec.cwd = rt.root() + "/project";
    return rt.run_spec(spec);
  };
  ProcessResult plain = closed("mvn");
  ProcessResult r = closed("mvn-cds");
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), plain.err.substr(plain.err.rfind('\n', plain.err.size() - 2) + 1))
      << r.describe();
  EXPECT_NE(plain.err.substr(plain.err.rfind('\n', plain.err.size() - 2) + 1), "0\n") << plain.describe();
  EXPECT_FALSE(fs::exists(rt.root() + "/.cache/zarn-launcher"));
}

// A fault of the machine under which the archive cannot be written: the build ends as without an archive.
struct WriteFault {
  const char* name;
  std::string setup;  // shell commands run first in a mount namespace of the run's own; '#': the cache directory
  std::string after;  // done after the first run, which made the lock file, and before the mounts
};

TEST_P(RealTool, WriteFaultsLeaveTheBuildAsWithoutArchive) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult plain = Run("mvn", Maven({"-q", "validate"}));
  ASSERT_EQ(plain.status(), 0) << plain.describe();
  std::string deep = rt.root() + "/long";
  for (int i = 0; i < 19; i++) deep += "/" + std::string(200, 'd');
  const std::string cache = rt.root() + "/.cache";
  const WriteFault faults[] = {
      {"FullFileSystem", "mount -t tmpfs -o size=1m none #", ""},
      {"FileSystemFillsDuringTheRun",
       "mount -t tmpfs -o size=513m none # && { (sleep 0.5; head -c 600m /dev/zero >#/fill 2>/dev/null) & }", ""},
      {"FileSizeLimit", "ulimit -f 4096", ""},
      // VM 25's recording cannot reserve what it records into under 12 GiB of address space.
      {"AddressSpaceLimit", "ulimit -v 12582912", ""},
      {"NoFreeInode", "mount -t tmpfs -o size=600m,nr_inodes=3 none #", ""},
      {"DirectoryNotWritableWithTheLock",
       "mount --bind #/zarn-launcher #/zarn-launcher && mount -o remount,bind,ro #/zarn-launcher", ""},
      {"DirectoryInPlaceOfTheTemporaryArchive", "true", "mkdir -p \"$ARCHIVE.tmp/x\""},
      {"LongCachePath", "mkdir -p " + deep + " && export XDG_CACHE_HOME=" + deep, ""},
  };
  for (const WriteFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fs::remove_all(cache);
    fs::create_directories(cache);
    // A run that only takes the lock: the file-size limit rules its archive out.
    ProcessSpec first;
    first.argv = {"/bin/bash", "-c", "ulimit -f 4096 && exec \"$0\" \"$@\"", rt.path("bin/mvn-cds"), "--version"};
    first.env = rt.environment({"HOME=" + rt.root()});
    ASSERT_EQ(rt.run_spec(first).status(), 0);
    ProcessSpec spec;
    spec.argv = {"/bin/bash", "-c", "ARCHIVE=\"$1\"; shift; " + fault.after + "\nexec /usr/bin/unshare --mount --fork /bin/bash -c '" +
                     test_support::Substitute(fault.setup, '#', cache) + " && exec \"$0\" \"$@\"' \"$@\"",
                 "sh", Archive(), rt.path("bin/mvn-cds")};
    for (const std::string& arg : Maven({"-q", "validate"})) spec.argv.push_back(arg);
    spec.env = rt.environment({"HOME=" + rt.root()});
    spec.cwd = rt.root() + "/project";
    ProcessResult r = rt.run_spec(spec);
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, plain.out) << r.describe();
    EXPECT_EQ(r.err, plain.err) << r.describe();
    for (const auto& entry : fs::recursive_directory_iterator(rt.root()))
      if (entry.path().extension() == ".lock") {
        EXPECT_TRUE(test_support::WaitUntilUnlocked(entry.path(), 600));
      }
  }
}

// A VM that cannot start (an initial heap larger than the maximum) ends the process at once, and no exit handler
// of the launcher runs: the run ends with the status it has without an archive, and no file of the creation is
// left. (On VM 25 the recording VM's console goes through the launcher's hook, which passes the message on.)
TEST_P(RealTool, VmThatCannotStartLeavesNoFileBehind) {
  SKIP_WITHOUT_MAVEN();
  const std::vector<std::string> args = Maven({"-J-Xms2g", "-J-Xmx1g", "-q", "validate"});
  ProcessResult plain = Run("mvn", args);
  EXPECT_NE(plain.status(), 0) << plain.describe();
  ProcessResult r = RunWithArchive(args);
  EXPECT_EQ(r.status(), plain.status()) << r.describe();
  EXPECT_NE(plain.out.find("Error occurred during initialization of VM"), std::string::npos) << plain.describe();
  EXPECT_EQ(r.out, plain.out) << r.describe();
  EXPECT_EQ(r.err, plain.err) << r.describe();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(rt.root() + "/.cache/zarn-launcher"))
    files.push_back(entry.path().string());
  EXPECT_EQ(files, std::vector<std::string>{Archive() + ".lock"});
}

TEST_P(RealTool, ToolWithItsOwnClassPathShowsTheVersion) {
  SKIP_WITHOUT_MAVEN();
  for (const std::string launcher : {"mvn", "java"}) {
    ProcessResult r = Run(launcher, {launcher == "mvn" ? "-J-version" : "-version"});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.err.rfind(test_support::VersionLineStart(GetParam()), 0), 0u) << r.describe();
    EXPECT_NE(r.err.find("\nlauncher release " LAUNCHER_RELEASE "\n"), std::string::npos) << r.describe();
    EXPECT_EQ(r.out, "");
  }
}

TEST_P(RealTool, GeneralLauncherRunsAJarOfTheMachine) {
  SKIP_WITHOUT_MAVEN();
  ProcessResult byJar = Run("java", {"-jar", kArtifactJar, "1.10", "1.9"});
  EXPECT_EQ(byJar.status(), 0) << byJar.describe();
  EXPECT_TRUE(Contains(byJar.out, "1. 1.10 -> 1.10; tokens: [1, 10]\n   1.10 > 1.9\n")) << byJar.describe();

  ProcessResult byClass = Run("java", {"-cp", kArtifactJar, "org.apache.maven.artifact.versioning.ComparableVersion",
                                       "2.0", "2.0.0"});
  EXPECT_EQ(byClass.status(), 0) << byClass.describe();
  EXPECT_TRUE(Contains(byClass.out, "   2.0 == 2.0.0\n")) << byClass.describe();
}

// The VM options a traced run handed the VM, the process id left out.
std::vector<std::string> TracedOptions(const std::string& out) {
  std::vector<std::string> options;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("    option[", 0) == 0 && line.find("-Dzarn.java.launcher.pid=") == std::string::npos)
      options.push_back(line);
  return options;
}

// The machine's Maven through the tool-launcher copied as bin/mvn and through a link to it from another
// directory, with the definition file written from the compiled launcher's definition: the VM gets the same
// options, with the user's -J words and the options file, and Maven builds the project.
TEST_P(RealTool, FileDefinedMavenGetsTheCompiledOptions) {
  SKIP_WITHOUT_MAVEN();
  rt.write("lib/mvn.options", "-Xss2m\n");
  const std::vector<std::string> args = Maven({"-J-Xmx256m", "validate"});
  ProcessResult compiled = Run("mvn", args, {"_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(compiled.status(), 0) << compiled.describe();
  ASSERT_FALSE(TracedOptions(compiled.out).empty()) << compiled.describe();

  rt.remove("bin/mvn");
  rt.add_launcher("tool-launcher", test_support::ToolLauncher());
  rt.add_launcher("mvn", test_support::ToolLauncher());
  rt.write("lib/mvn.tool", test_support::MavenToolFile("mvn"));
  ProcessResult copy = Run("mvn", args, {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(copy.status(), 0) << copy.describe();
  EXPECT_TRUE(Contains(copy.out, "[INFO] BUILD SUCCESS\n")) << copy.describe();
  EXPECT_EQ(TracedOptions(copy.out), TracedOptions(compiled.out));

  fs::create_directories(rt.root() + "/usr/bin");
  fs::create_symlink(rt.path("bin/tool-launcher"), rt.root() + "/usr/bin/mvn");
  ProcessSpec spec;
  spec.argv = {"mvn"};
  spec.program = rt.root() + "/usr/bin/mvn";
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = rt.environment({"HOME=" + rt.root(), "_JAVA_LAUNCHER_DEBUG=1"});
  spec.cwd = rt.root() + "/project";
  ProcessResult linked = rt.run_spec(spec);
  EXPECT_EQ(linked.status(), 0) << linked.describe();
  EXPECT_TRUE(Contains(linked.out, "[INFO] BUILD SUCCESS\n")) << linked.describe();
  EXPECT_EQ(TracedOptions(linked.out), TracedOptions(compiled.out));
}

// The class-data archive switched on by the definition file is the compiled launcher's: a run of the
// file-defined mvn-cds maps the archive that the compiled one made, with the same options.
TEST_P(RealTool, FileDefinedMavenMapsTheCompiledLaunchersArchive) {
  SKIP_WITHOUT_MAVEN();
  ASSERT_EQ(RunWithArchive(Maven({"-q", "validate"})).status(), 0);
  ProcessResult compiled = RunWithArchive(Maven({"validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_TRUE(Contains(compiled.out, "Class-data archive: mapping " + Archive() + "\n")) << compiled.describe();

  rt.remove("bin/mvn-cds");
  rt.add_launcher("tool-launcher", test_support::ToolLauncher());
  rt.link("bin/mvn-cds", "tool-launcher");
  rt.write("lib/mvn-cds.tool", test_support::MavenToolFile("mvn-cds"));
  ProcessResult fromFile = RunWithArchive(Maven({"validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(fromFile.status(), 0) << fromFile.describe();
  EXPECT_TRUE(Contains(fromFile.out, "Class-data archive: mapping " + Archive() + "\n")) << fromFile.describe();
  EXPECT_GT(TakenFromArchive(fromFile.out), 1000) << fromFile.describe();
  EXPECT_EQ(TracedOptions(fromFile.out), TracedOptions(compiled.out));
  EXPECT_EQ(Archives(), 1);
}

// The file-defined mvn-cds keeps its archive itself: the first run has it created (on VM 25 by the tool-launcher
// started again in the background), the second maps it.
TEST_P(RealTool, FileDefinedMavenCreatesItsArchiveThenMapsIt) {
  SKIP_WITHOUT_MAVEN();
  rt.remove("bin/mvn-cds");
  rt.add_launcher("tool-launcher", test_support::ToolLauncher());
  rt.link("bin/mvn-cds", "tool-launcher");
  rt.write("lib/mvn-cds.tool", test_support::MavenToolFile("mvn-cds"));
  ProcessResult first = RunWithArchive(Maven({"validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_EQ(first.status(), 0) << first.describe();
  EXPECT_TRUE(Creates(first.out)) << first.describe();
  EXPECT_TRUE(ArchiveStamped());
  ProcessResult second = RunWithArchive(Maven({"validate"}), {"_JAVA_LAUNCHER_DEBUG=1"});
  EXPECT_TRUE(Contains(second.out, "[INFO] BUILD SUCCESS\n")) << second.describe();
  EXPECT_GT(TakenFromArchive(second.out), 1000) << second.describe();
}

// A runtime image laid out afresh, as the build lays it out, turned into Maven's launcher by a copy or a link of
// bin/tool-launcher, a three-line definition and the link to Maven's JAR that its LINKS line names, made as the
// package that brings the definition makes it.
TEST_P(RealTool, FreshImageRunsMavenThroughADefinitionFile) {
  SKIP_WITHOUT_MAVEN();
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "symbolic link");
    const std::string image = rt.root() + "/image";
    ProcessSpec assemble;
    assemble.argv = {CMAKE_COMMAND, "-DIMAGE=" + image, "-DLAUNCHERS=" IMAGE_LAUNCHERS "|" + test_support::ToolLauncher(),
                     "-DLINKS=", "-DSTROV=" IMAGE_STROV, "-DLIBJVM=" + GetParam(), "-DJVM_CFG=" IMAGE_JVM_CFG,
                     "-DXUSAGE=" IMAGE_XUSAGE, "-DTOOLS_JAR=" RUNTIME_TOOLS_JAR, "-DCLASSES=" RUNTIME_CLASSES, "-P",
                     ASSEMBLE_IMAGE_SCRIPT};
    ProcessResult assembled = test_support::run_process(assemble);
    ASSERT_EQ(assembled.status(), 0) << assembled.describe();
    if (copy) fs::copy_file(image + "/bin/tool-launcher", image + "/bin/mvn");
    else fs::create_symlink("tool-launcher", image + "/bin/mvn");
    std::ofstream(image + "/lib/mvn.tool")
        << "JAVA_ARGS -J-Dclassworlds.conf=/usr/share/maven/bin/m2.conf -J-Dmaven.home=/usr/share/maven "
           "-J-Dmaven.multiModuleProjectDirectory=. org.codehaus.plexus.classworlds.launcher.Launcher\n"
           "CLASSPATH /lib/maven/plexus-classworlds.jar\n"
           "LINKS lib/maven/plexus-classworlds.jar=" + kMavenBootJar + "\n";
    fs::create_directories(image + "/lib/maven");
    fs::create_symlink(kMavenBootJar, image + "/lib/maven/plexus-classworlds.jar");
    ProcessSpec spec;
    spec.argv = {image + "/bin/mvn", "-J-Duser.home=" + rt.root(), "-o", "-B", "validate"};
    spec.env = rt.environment({"HOME=" + rt.root()});
    spec.cwd = rt.root() + "/project";
    ProcessResult r = test_support::run_process(spec);
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_TRUE(Contains(r.out, "[INFO] BUILD SUCCESS\n")) << r.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Machine, RealTool, ::testing::ValuesIn(RealVms()), test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealTool);

// Two runtime images around two real VMs, each with a general launcher of its own release, found by the
// version search as orva<release> directories. Asked for the other image's release, the first image's
// launcher ends up running the application on the other VM.
class TwoRuntimeImages : public ::testing::TestWithParam<bool> {
 protected:
  struct Image {
    std::string release;  // the directory's version text
    std::string vm;
    Installation rt;
  };
  void SetUp() override {
    std::vector<std::string> vms = RealVms();
    if (vms.size() < 2) GTEST_SKIP() << "two real VMs are needed, this machine has " << vms.size();
    if (GetParam()) std::swap(vms[0], vms[1]);
    first.vm = vms[0];
    second.vm = vms[1];
    Lay(first, "4.2.0_03", test_support::GeneralLauncher());
    Lay(second, "4.3.1_02", test_support::GeneralLauncherOtherRelease());
  }
  void Lay(Image& image, const std::string& release, const std::string& launcher) {
    image.release = release;
    image.rt.use_real_vm(image.vm);
    image.rt.add_launcher("java", launcher);
    fs::create_symlink(image.rt.home(), search.path() + "/orva" + release);
  }
  ProcessResult Run(const std::vector<std::string>& args) {
    return first.rt.run_as("java", args, {"JAVA_VERSION_PATH=" + search.path()});
  }
  // What the application printed when it ran on the second image's VM, after that image's launcher set the
  // library search path it needs; no hand-over variable is left.
  std::string OnTheSecondImage() {
    std::string home = fs::canonical(second.rt.home()).string();
    return "java.home=" + test_support::VmHome(second.vm) + "\nLD_LIBRARY_PATH=" + home + "/lib/amd64/server:" +
           home + "/lib/amd64:" + home + "/../lib/amd64\n";
  }
  strov_test::TempDir search;
  Image first, second;
};

TEST_P(TwoRuntimeImages, VersionOptionRunsOnTheOtherImagesVm) {
  ProcessResult r = Run({"-version:4.3+", "-cp", TEST_CLASSES, "fixtures.WhereAmI"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, OnTheSecondImage()) << r.describe();

  ProcessResult full = Run({"-version:4.3.1*", "-fullversion"});
  EXPECT_EQ(full.err, "java full version \"4.3.1_02-b05\"\n") << full.describe();
}

TEST_P(TwoRuntimeImages, ManifestRequirementRunsOnTheOtherImagesVm) {
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: fixtures.WhereAmI\nORVA-Version: 4.3+\n\n");
  jar.add("fixtures/WhereAmI.class", test_support::ReadFile(TEST_CLASSES "/fixtures/WhereAmI.class"));
  jar.finish();
  jar.write_to(search.path() + "/app.jar");
  ProcessResult r = Run({"-jar", search.path() + "/app.jar"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, OnTheSecondImage()) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, TwoRuntimeImages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "NewerVmFirst" : "OlderVmFirst");
                         });

}  // namespace
