// The execution environment end to end: where the launcher finds its installation and VM, how a broken
// installation is reported, and the library search path the VM library sees after the one re-execution.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"

namespace {

using test_support::Installation;
using test_support::ProcessResult;
using test_support::ProcessSpec;

const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";
const std::string kMarker = "----_JAVA_LAUNCHER_DEBUG----\n";

// How many launcher images started: each prints the trace marker and then looks for its runtime.
int Images(const ProcessResult& r) {
  const std::string start = kMarker + "ORVA path is ";
  int images = 0;
  for (size_t at = 0; (at = r.out.find(start, at)) != std::string::npos; at += start.size()) images++;
  return images;
}

std::string LibraryPathSeen(const Installation& rt) {
  for (const std::string& entry : rt.recorded("env "))
    if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0) return entry.substr(16);
  return "(unset)";
}

// What the installation arranges in front of the search path: the VM library's directory, then the runtime's.
std::string Wanted(const Installation& rt, const std::string& flavour = "server") {
  const std::string lib = rt.home() + "/lib/amd64";
  return lib + "/" + flavour + ":" + lib + ":" + rt.home() + "/../lib/amd64";
}

struct Broken {
  const char* name;
  void (*breakIt)(const Installation&);
  std::vector<std::string> args;
  std::vector<std::string> env;
  int status;
  std::string err;  // "@" stands for the application home
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class BrokenInstallation : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenInstallation, IsReportedWithItsMessageAndStatus) {
  const Broken& b = GetParam();
  Installation rt;
  b.breakIt(rt);
  ProcessResult r = rt.run(b.args, b.env);
  std::string err = test_support::Substitute(b.err, '@', rt.home());
  EXPECT_EQ(r.status(), b.status) << r.describe();
  EXPECT_EQ(r.err, err) << r.describe();
  EXPECT_TRUE(rt.record().empty()) << "the VM library is never reached";
}

void Intact(const Installation&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInstallation,
    ::testing::Values(
        Broken{"NoRuntimeLibrary", [](const Installation& rt) { rt.remove("lib/amd64/libjava.so"); }, {}, {}, 2,
               "Error: could not find libjava.so\nError: could not find Velmora Runtime Environment.\n"},
        Broken{"NoJvmCfg", [](const Installation& rt) { rt.remove("lib/amd64/jvm.cfg"); }, {}, {}, 1,
               "Error: could not open `@/lib/amd64/jvm.cfg'\n"},
        Broken{"EmptyJvmCfg", [](const Installation& rt) { rt.write_jvm_cfg(""); }, {}, {}, 1,
               "Error: no known VMs. (check for corrupt jvm.cfg file)\n"},
        Broken{"OnlyBadLines", [](const Installation& rt) { rt.write_jvm_cfg("# comment\n-x ALIASED_TO\n"); }, {},
               {}, 1,
               "Warning: missing VM alias on line 2 of `@/lib/amd64/jvm.cfg'\n"
               "Error: no known VMs. (check for corrupt jvm.cfg file)\n"},
        Broken{"DefaultFlavourMissing", [](const Installation& rt) { rt.write_jvm_cfg("-client KNOWN\n"); }, {}, {},
               4, "Error: no `client' JVM at `@/lib/amd64/client/libjvm.so'.\n"},
        Broken{"AltJvmDirectoryMissing", Intact, {"-J-XXaltjvm=/nonexistent/vm"}, {}, 4,
               "Error: no `/nonexistent/vm' JVM at `/nonexistent/vm/libjvm.so'.\n"},
        Broken{"EnvironmentFlavourMissing", Intact, {}, {"KRAD_ALTERNATE_VM=nope"}, 4,
               "Error: no `nope' JVM at `@/lib/amd64/nope/libjvm.so'.\n"},
        Broken{"RefusedFlavour", [](const Installation& rt) { rt.write_jvm_cfg("-server KNOWN\n-green ERROR\n"); },
               {"-J-green"}, {}, 1, "Error: green VM not supported\n"},
        Broken{"DataModel32", Intact, {"-d32"}, {}, 1, "Running a 32-bit JVM is not supported on this platform.\n"},
        Broken{"LastDataModelWins", Intact, {"-d64", "x", "-J-d32"}, {}, 1,
               "Running a 32-bit JVM is not supported on this platform.\n"},
        Broken{"DataModelComesBeforeTheRuntime", [](const Installation& rt) { rt.remove("lib/amd64/libjava.so"); },
               {"-d32"}, {}, 1, "Running a 32-bit JVM is not supported on this platform.\n"}),
    [](const ::testing::TestParamInfo<Broken>& param) { return std::string(param.param.name); });

TEST(BrokenInstallation, LauncherOutsideBinHasNoApplicationHome) {
  Installation rt;
  std::filesystem::copy_file(rt.launcher(), rt.path("lib/launcher"));
  ProcessSpec spec;
  spec.argv = {rt.path("lib/launcher")};
  spec.env = rt.environment({});
  ProcessResult r = rt.run_spec(spec);
  EXPECT_EQ(r.status(), 2) << r.describe();
  EXPECT_EQ(r.err, "Error: could not find libjava.so\nError: could not find Velmora Runtime Environment.\n");
}

struct SearchPath {
  const char* name;
  const char* initial;    // nullptr: unset; "N" in it stands for the wanted value
  const char* seen;       // what the VM library sees
  int images;             // 2 when the launcher executed itself once, 1 when not at all
};

void PrintTo(const SearchPath& s, std::ostream* os) { *os << s.name; }

class LibrarySearchPath : public ::testing::TestWithParam<SearchPath> {};

TEST_P(LibrarySearchPath, BeginsWithTheVmAndRuntimeDirectoriesAfterAtMostOneReexecution) {
  const SearchPath& s = GetParam();
  Installation rt;
  const std::string wanted = Wanted(rt);
  std::vector<std::string> env = {kRunTool, "_JAVA_LAUNCHER_DEBUG=1"};
  env.push_back(s.initial != nullptr ? "LD_LIBRARY_PATH=" + test_support::Substitute(s.initial, 'N', wanted) : "LD_LIBRARY_PATH");
  ProcessResult r = rt.run({}, env);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(LibraryPathSeen(rt), test_support::Substitute(s.seen, 'N', wanted));
  EXPECT_EQ(Images(r), s.images) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, LibrarySearchPath,
    ::testing::Values(SearchPath{"Unset", nullptr, "N", 2},
                      SearchPath{"Other", "/usr/lib", "N:/usr/lib", 2},
                      SearchPath{"AlreadyInFront", "N:/usr/lib", "N:/usr/lib", 1},
                      SearchPath{"Exactly", "N", "N", 1},
                      SearchPath{"PrefixWithoutSeparator", "N/extra", "N:N/extra", 2},
                      // An empty entry would mean the current directory: the empty old value is not kept.
                      SearchPath{"Empty", "", "N", 2}),
    [](const ::testing::TestParamInfo<SearchPath>& param) { return std::string(param.param.name); });

TEST(Reexecution, KeepsTheCommandLineButTheDataModelOptions) {
  Installation rt;
  rt.write_jvm_cfg("-server KNOWN\n-client IGNORE\n");
  ProcessResult r = rt.run({"-d64", "x", "-J-client", "-J-d64"}, {kRunTool, "_JAVA_LAUNCHER_DEBUG=1", "LD_LIBRARY_PATH"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(Images(r), 2);
  // The second image never saw -d64 or -J-d64; the VM-selecting option it did see is gone from the tool's arguments.
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=x"}));

  // Without a re-execution the data-model options stay: the bare one reaches the tool, the launcher one is
  // passed over by the option parser.
  r = rt.run({"-d64", "x", "-J-d64"}, {kRunTool, "LD_LIBRARY_PATH=" + Wanted(rt)});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-d64", "2]=x"}));
  for (const std::string& option : rt.recorded("option ")) EXPECT_NE(option, "-d64");
}

// A command line so near the system's limit that the re-execution's search path does not fit: the run fails as any
// failed re-execution does, with the three lines of that failure, and then says what to do.
TEST(Reexecution, CommandLineTooLongForTheSearchPathSaysSo) {
  Installation rt;
  // Arguments of 64 KiB until the first execution fails, then the last one shortened until it starts: what is
  // left then is less than the search path the re-execution adds.
  const std::string piece(64 << 10, 'x');
  auto run = [&](size_t pieces, size_t last) {
    std::vector<std::string> args(pieces, piece);
    args.push_back(std::string(last, 'y'));
    return rt.run(args, {kRunTool, "LD_LIBRARY_PATH"});
  };
  size_t pieces = 0;
  while (pieces < 64 && run(pieces + 1, 1).started()) pieces++;
  size_t low = 1, high = piece.size();  // starts with `low`, not with `high`
  while (high - low > 16) {
    size_t middle = (low + high) / 2;
    (run(pieces, middle).started() ? low : high) = middle;
  }
  ProcessResult r = run(pieces, low);
  ASSERT_TRUE(r.started()) << r.describe();
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "execve(): Argument list too long\n"
                   "Error trying to exec " + rt.path("bin/launcher") + ".\n"
                   "Check if file exists and permissions are set correctly.\n"
                   "The command line is too long for the launcher to execute itself again with the library search "
                   "path it needs; set LD_LIBRARY_PATH=" + Wanted(rt) + " beforehand, or shorten the command line\n");
  EXPECT_TRUE(rt.record().empty()) << "no VM is created";
}

TEST(Flavour, ChosenOnTheCommandLineDecidesTheVmLibraryAndTheSearchPath) {
  Installation rt;
  rt.write_jvm_cfg("-server KNOWN\n-client KNOWN\n-turbo ALIASED_TO -client\n-classic WARN\n");
  rt.link("lib/amd64/client/libjvm.so", test_support::FakeJvm());
  ProcessResult r = rt.run({"-J-turbo", "a"}, {kRunTool, "LD_LIBRARY_PATH"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(LibraryPathSeen(rt), Wanted(rt, "client"));
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=a"}));

  r = rt.run({"-J-classic"}, {kRunTool, "LD_LIBRARY_PATH"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "Warning: classic VM not supported; server VM will be used\n"
                   "Warning: classic VM not supported; server VM will be used\n")
      << "each image resolves the flavour once";
  EXPECT_EQ(LibraryPathSeen(rt), Wanted(rt, "server"));
}

TEST(Flavour, VmDirectoryOptionPutsThatDirectoryFirst) {
  Installation rt;
  const std::string vmdir = rt.root() + "/othervm";
  std::filesystem::create_directories(vmdir);
  std::filesystem::create_symlink(test_support::FakeJvm(), vmdir + "/libjvm.so");
  ProcessResult r = rt.run({"-J-XXaltjvm=" + vmdir}, {kRunTool, "LD_LIBRARY_PATH"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  const std::string lib = rt.home() + "/lib/amd64";
  EXPECT_EQ(LibraryPathSeen(rt), vmdir + ":" + lib + ":" + rt.home() + "/../lib/amd64");
}

TEST(Flavour, VmDirectoryTooLongForAPathIsNotFound) {
  Installation rt;
  const std::string vmdir = "/" + std::string(5000, 'v');
  ProcessResult r = rt.run({"-J-XXaltjvm=" + vmdir});
  EXPECT_EQ(r.status(), 4) << r.describe();
  const std::string head = "Error: no `" + vmdir + "' JVM at `/vvv";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.describe();
  EXPECT_TRUE(r.err.ends_with("'.\n")) << r.describe();
  EXPECT_LT(r.err.size(), head.size() + 4096) << "the path tried is bounded by its buffer";
}

TEST(DevelopmentKit, RuntimeIsTheOrvaSubdirectory) {
  Installation rt;
  for (const char* moved : {"lib/amd64/libjava.so", "lib/amd64/jvm.cfg", "lib/amd64/server", "lib/amd64/strov"}) {
    std::filesystem::create_directories(std::filesystem::path(rt.path(std::string("orva/") + moved)).parent_path());
    std::filesystem::rename(rt.path(moved), rt.path(std::string("orva/") + moved));
  }
  ProcessResult r = rt.run({}, {kRunTool, "LD_LIBRARY_PATH", "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  const std::string runtime = rt.home() + "/orva";
  EXPECT_EQ(LibraryPathSeen(rt),
            runtime + "/lib/amd64/server:" + runtime + "/lib/amd64:" + runtime + "/../lib/amd64");
  EXPECT_NE(r.out.find("ORVA path is " + runtime + "\n"), std::string::npos) << r.describe();
  EXPECT_EQ(rt.recorded("option -Dapplication.home="), std::vector<std::string>{rt.home()});
}

TEST(Executable, IsFoundThroughLinksAndRelativeNames) {
  Installation rt;
  const std::string link = rt.root() + "/elsewhere/java";
  std::filesystem::create_directories(rt.root() + "/elsewhere");
  std::filesystem::create_symlink(rt.launcher(), link);
  std::filesystem::create_hard_link(rt.launcher(), rt.path("bin/hardlinked"));
  struct Start {
    const char* name;
    std::string program;
    std::string argv0;
    std::string cwd;
  };
  for (const Start& s : {Start{"SymbolicLink", link, link, ""}, Start{"HardLink", rt.path("bin/hardlinked"), "x", ""},
                         Start{"RelativePath", "bin/launcher", "bin/launcher", rt.home()}}) {
    ProcessSpec spec;
    spec.program = s.program;
    spec.argv = {s.argv0};
    spec.cwd = s.cwd;
    spec.env = rt.environment({kRunTool});
    ProcessResult r = rt.run_spec(spec);
    EXPECT_EQ(r.status(), 0) << s.name << r.describe();
    EXPECT_EQ(rt.recorded("option -Dapplication.home="), std::vector<std::string>{rt.home()}) << s.name;
  }
}

// Runs `program` under the name `argv0` where /proc is hidden, so that the launcher must find itself without it.
ProcessResult RunWithoutProc(const Installation& rt, const std::string& argv0, const std::string& program,
                             const std::string& path, const std::string& cwd) {
  ProcessSpec spec;
  spec.argv = {"/usr/bin/unshare", "--mount", "--fork", "/bin/bash", "-c",
               "/usr/bin/mount -t tmpfs none /proc && exec -a \"$0\" \"$1\"", argv0, program};
  // Without /proc the dynamic loader needs to be told the executable's directory to find the support library.
  spec.env = rt.environment({kRunTool, "PATH=" + path, "LD_ORIGIN_PATH=" + rt.home() + "/bin"});
  spec.cwd = cwd;
  return rt.run_spec(spec);
}

// Without /proc the launcher takes the file the kernel executed, whatever name it was started under; another
// installation found first in PATH under the same name, with a copy of the same launcher, is not it.
TEST(Executable, WithoutProcIsTheFileTheKernelExecuted) {
#ifdef LAUNCHER_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time needs /proc; the ordinary build runs this test";
#endif
  Installation rt;
  ProcessResult probe = RunWithoutProc(rt, "true", "/bin/true", "/usr/bin:/bin", "");
  if (probe.status() != 0) GTEST_SKIP() << "this machine cannot hide /proc in a mount namespace:\n" << probe.describe();
  Installation other("other");
  const std::string links = rt.root() + "/links";
  std::filesystem::create_directories(links);
  std::filesystem::create_symlink(rt.launcher(), links + "/java");
  // A script whose interpreter is the launcher: the kernel executed the script's name, and the launcher runs
  // under the interpreter's.
  rt.write("../script", "#!" + rt.launcher() + "\n", 0755);

  struct Start {
    const char* name;
    std::string argv0;
    std::string program;  // what the shell executes
    std::string path;
    std::string cwd;
  };
  const std::string first = other.home() + "/bin:" + rt.home() + "/bin:/bin";
  for (const Start& s : {Start{"Absolute", rt.launcher(), rt.launcher(), first, ""},
                         Start{"Relative", "bin/launcher", "bin/launcher", first, rt.home()},
                         Start{"SearchPath", "launcher", rt.launcher(), first, ""},
                         Start{"ThroughALink", "java", links + "/java", "/nonexistent:" + links, ""},
                         Start{"AnyName", "nosuchname", rt.launcher(), first, ""},
                         Start{"Script", "script", rt.root() + "/script", first, ""}}) {
    std::filesystem::remove(rt.record_path());
    ProcessResult r = RunWithoutProc(rt, s.argv0, s.program, s.path, s.cwd);
    EXPECT_EQ(r.status(), 0) << s.name << r.describe();
    EXPECT_EQ(rt.recorded("option -Dapplication.home="), std::vector<std::string>{rt.home()}) << s.name;
  }
}

}  // namespace
