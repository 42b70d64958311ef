// The class-data archive end to end on the fake VM: when the launcher asks the VM for one and with which
// options, the archive's name and directory, the faults of a write that cannot happen, the protocol by which a
// run maps only an archive it can vouch for, how a run judges the archive it mapped, and the cache's creation in
// the background. The fake VM lies in a VM installation of its own with a release file and base archives, as
// real ones do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"

namespace {

namespace fs = std::filesystem;
using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

const std::string kTool = "class=com/zarn/java/util/jar/pack/Driver:public";
const std::string kMavenTool = "class=org/codehaus/plexus/classworlds/launcher/Launcher:public";
const std::string kVm25 = "JAVA_VERSION=\"25.0.3\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\n";
const std::string kVm17 = "JAVA_VERSION=\"17.0.15\"\nJAVA_RUNTIME_VERSION=\"17.0.15+6-Debian-1deb12u1\"\n";
const std::vector<std::string> kBothBases = {"classes.jsa", "classes_nocoops.jsa"};
const char kTracePrefix[] = "Class-data archive: ";

void Write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// `text` with what differs from run to run made plain: descriptor numbers and times.
std::string Plain(const std::string& text) {
  std::string plain = std::regex_replace(text, std::regex("/proc/self/fd/[0-9]+"), "/proc/self/fd/N");
  return std::regex_replace(plain, std::regex("at [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} UTC"), "at T");
}

// An installation with the fake VM in <root>/<dir>/lib/server, its release file and base archives beside it,
// and the user's cache directory at <root>/cache. Runs are traced.
class ArchiveFixture {
 public:
  ArchiveFixture() {
    rt.add_launcher("mvn", test_support::MavenLauncher());
    rt.add_launcher("mvn-cds", test_support::MavenLauncherWithArchive());
    UseVm("vm", kVm25);
  }
  // A background creation must be over before the tree goes.
  ~ArchiveFixture() { WaitForCreation(); }
  // Lays out the VM installation `dir` with this release file (none when empty) and these base archives, and
  // links the installation's VM library to it.
  void UseVm(const std::string& dir, const std::string& release, const std::vector<std::string>& bases = kBothBases) {
    fs::path vm = fs::path(rt.root()) / dir;
    fs::create_directories(vm / "lib/server");
    fs::copy_file(test_support::FakeJvm(), vm / "lib/server/libjvm.so", fs::copy_options::overwrite_existing);
    fs::remove(vm / "release");
    for (const char* base : {"classes.jsa", "classes_nocoops.jsa"}) fs::remove(vm / "lib/server" / base);
    if (!release.empty()) Write(vm / "release", release);
    for (const std::string& base : bases) Write(vm / "lib/server" / base, "");
    rt.remove("lib/amd64/server/libjvm.so");
    rt.link("lib/amd64/server/libjvm.so", (vm / "lib/server/libjvm.so").string());
  }
  std::string Cache() const { return rt.root() + "/" + cacheName; }
  std::string Directory() const { return Cache() + "/zarn-launcher"; }

  // Runs bin/`launcher` with `env` after the defaults (the cache directory, tracing, the fake VM's script), and
  // waits for a background creation that the run started.
  ProcessResult Run(const std::string& launcher, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) const {
    ProcessResult r = rt.run_as(launcher, args, Environment(env));
    if (r.out.find(" in the background\n") != std::string::npos) WaitForCreation();
    return r;
  }
  std::vector<std::string> Environment(const std::vector<std::string>& env) const {
    std::vector<std::string> all = {"FAKE_JVM_SCRIPT=" + kTool + ";" + kMavenTool, "XDG_CACHE_HOME=" + Cache(),
                                    "_JAVA_LAUNCHER_DEBUG=1"};
    all.insert(all.end(), env.begin(), env.end());
    return rt.environment(all);
  }
  // The tool wrapper with the archive switched on.
  ProcessResult RunOn(std::vector<std::string> args = {"a"}, const std::vector<std::string>& env = {}) const {
    args.insert(args.begin(), "-J-XXclassDataArchive");
    return Run("launcher", args, env);
  }
  void WaitForCreation() const {
    std::string archive = Archive();
    if (archive != "(no archive)") {
      EXPECT_TRUE(test_support::WaitUntilUnlocked(archive + ".lock", 60));
    }
  }
  // What the fake VM of the run received after the launcher's process-id property, the last option without
  // an archive.
  std::vector<std::string> ArchiveOptions() const {
    std::vector<std::string> all = RunOptions();
    auto pid = std::find_if(all.begin(), all.end(),
                            [](const std::string& o) { return o.rfind("-Dzarn.java.launcher.pid=", 0) == 0; });
    return pid == all.end() ? all : std::vector<std::string>(pid + 1, all.end());
  }
  // The options of the VM that the run created, and those of the VM of its background creation.
  std::vector<std::string> RunOptions() const { return RecordOfVm("option ", 0); }
  std::vector<std::string> CreationOptions() const { return RecordOfVm("option ", 1); }
  // The record lines beginning with `prefix` (without it) of the run's VM (0) or of its background creation's (1).
  std::vector<std::string> RecordOfVm(const std::string& prefix, int which) const {
    std::vector<std::string> lines;
    int vm = -1;
    for (const std::string& line : rt.record()) {
      if (line.rfind("create ", 0) == 0) vm++;
      if (vm == which && line.rfind(prefix, 0) == 0) lines.push_back(Plain(line.substr(prefix.size())));
    }
    return lines;
  }
  // Every option with the process id left out, to compare two runs.
  std::vector<std::string> OptionsWithoutPid() const {
    std::vector<std::string> all = rt.recorded("option ");
    for (std::string& o : all)
      if (o.rfind("-Dzarn.java.launcher.pid=", 0) == 0) o = "-Dzarn.java.launcher.pid=";
    return all;
  }
  // The trace lines about the archive, without their prefix, descriptor numbers and times.
  static std::vector<std::string> Trace(const ProcessResult& r) {
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kTracePrefix, 0) == 0) lines.push_back(Plain(line.substr(sizeof kTracePrefix - 1)));
    return lines;
  }
  // The archive's path in `directory`, from its lock file, which every run that decides on an archive leaves.
  std::string Archive(const std::string& directory) const {
    if (fs::is_directory(directory))
      for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) return name.substr(0, name.size() - 5);
      }
    return "(no archive)";
  }
  std::string Archive() const { return Archive(Directory()); }
  // `text` with '#' standing for the root of the tree and '@' for the archive's path.
  std::string Expand(const std::string& text) const {
    return test_support::Substitute(test_support::Substitute(text, '@', Archive()), '#', rt.root());
  }
  std::vector<std::string> Expand(const std::vector<std::string>& texts) const {
    std::vector<std::string> expanded;
    for (const std::string& text : texts) expanded.push_back(Expand(text));
    return expanded;
  }

  Installation rt;
  std::string cacheName = "cache";  // the user's cache directory, under the root of the tree
};

// ---- when the archive is off ----

// Unless switched on, a launcher asks nothing of the VM, creates nothing and traces nothing about an archive,
// and the last switch on the command line wins.
TEST(ClassDataArchiveOff, ChangesNothing) {
  ArchiveFixture f;
  struct Pair {
    const char* name;
    std::string launcher;
    std::vector<std::string> args;
    std::string baselineLauncher;
  };
  for (const Pair& p : {Pair{"NotSwitchedOn", "launcher", {"a"}, "launcher"},
                        Pair{"SwitchedOnThenOff", "launcher", {"-J-XXclassDataArchive", "-J-XXnoClassDataArchive", "a"},
                             "launcher"},
                        Pair{"BuiltInSwitchedOff", "mvn-cds", {"-J-XXnoClassDataArchive", "a"}, "mvn"}}) {
    ProcessResult baseline = f.Run(p.baselineLauncher, {"a"}, {"XDG_CACHE_HOME", "HOME"});
    std::vector<std::string> expected = f.OptionsWithoutPid();
    ProcessResult r = f.Run(p.launcher, p.args, {"HOME=" + f.rt.root()});
    EXPECT_EQ(r.status(), 0) << p.name << r.describe();
    EXPECT_EQ(f.OptionsWithoutPid(), expected) << p.name;
    EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{}) << p.name;
    EXPECT_FALSE(fs::exists(f.Cache())) << p.name;
    EXPECT_FALSE(fs::exists(f.rt.root() + "/.cache")) << p.name;
  }
}

// ---- what the VM is asked, by its release and by the run's options ----

struct Asked {
  const char* name;
  std::string release;                 // the VM's release file; none when empty
  std::vector<std::string> bases;      // the VM's base archives
  std::vector<std::string> args;       // after -J-XXclassDataArchive
  std::vector<std::string> env;
  std::vector<std::string> classes;    // files made under the installation's classes/ (a class-path entry)
  std::vector<std::string> options;    // what the VM receives after the launcher's properties
  std::vector<std::string> trace;
};
void PrintTo(const Asked& c, std::ostream* os) { *os << c.name; }

const std::string kMeasure = "-Xlog:class+load=info:file=/proc/self/fd/N:none:filecount=0";
const std::vector<std::string> kSilence17 = {"-Xlog:cds*=off", "-Xlog:cds*=off:stderr"};
const std::vector<std::string> kSilence25 = {"-Xlog:cds*=off", "-Xlog:cds*=off:stderr", "-Xlog:aot*=off",
                                             "-Xlog:aot*=off:stderr"};
std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}
const std::vector<std::string> kRecord = {"-XX:AOTMode=record", "-XX:AOTConfiguration=/proc/self/fd/N"};
// The recording VM's console goes through the launcher's hook, which leaves out the announcement of the recording.
const std::vector<std::string> kRecord25 = Join(Join(Join(kRecord, kSilence25), {kMeasure}), {"vfprintf"});
const std::vector<std::string> kWrite17 =
    Join(Join({"-XX:ArchiveClassesAtExit=/proc/self/fd/N"}, kSilence17), {kMeasure});
// The fake VM writes nothing here.
const std::vector<std::string> kRecordedNone = {"recording for @", "@ not created: the VM wrote none"};
const std::vector<std::string> kWroteNone = {"creating @ at exit", "@ not created: the VM wrote none"};
const std::string kNoArchive = "none, the VM's release keeps no class-data archive: ";
const std::string kExcluding = "none, the run has an option under which the VM keeps no archive: ";
const std::string kSharing = "none, the run has a class-data sharing option of its own: ";
const std::string kOwnLog = "none, the run's own log would show the messages of the archive's making: ";

class AskedOfTheVm : public ::testing::TestWithParam<Asked> {};

TEST_P(AskedOfTheVm, ByItsReleaseAndTheRunsOptions) {
  const Asked& c = GetParam();
  ArchiveFixture f;
  f.UseVm("vm", c.release, c.bases);
  for (const std::string& file : c.classes) {
    if (file.back() == '/') fs::create_directories(f.rt.path("classes/" + file));
    else f.rt.write("classes/" + file, "");
  }
  ProcessResult r = f.RunOn(c.args.empty() ? std::vector<std::string>{"a"} : c.args, c.env);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(f.ArchiveOptions(), f.Expand(c.options)) << r.describe();
  EXPECT_EQ(ArchiveFixture::Trace(r), f.Expand(c.trace)) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskedOfTheVm,
    ::testing::Values(
        // By the VM's release.
        Asked{"Vm25Records", kVm25, kBothBases, {}, {}, {}, kRecord25, kRecordedNone},
        Asked{"Vm25NeedsNoBaseArchive", kVm25, {}, {}, {}, {}, kRecord25, kRecordedNone},
        Asked{"Vm21WritesAtExitWithoutTheAotLogTag", "JAVA_VERSION=\"21.0.2\"\n", kBothBases, {}, {}, {}, kWrite17,
              kWroteNone},
        Asked{"Vm17WritesAtExit", kVm17, kBothBases, {}, {}, {}, kWrite17, kWroteNone},
        Asked{"Vm13WritesAtExit", "JAVA_VERSION=\"13\"\n", kBothBases, {}, {}, {}, kWrite17, kWroteNone},
        Asked{"Vm11HasNone", "JAVA_VERSION=\"11.0.22\"\n", kBothBases, {}, {}, {}, {}, {kNoArchive + "11.0.22"}},
        Asked{"Vm8HasNone", "JAVA_VERSION=\"1.8.0_392\"\n", kBothBases, {}, {}, {}, {}, {kNoArchive + "1.8.0_392"}},
        Asked{"NoReleaseFile", "", kBothBases, {}, {}, {}, {},
              {"none, the VM's installation has no release file: #/vm/release"}},
        Asked{"ReleaseWithoutVersion", "IMPLEMENTOR=\"x\"\n", kBothBases, {}, {}, {}, {},
              {"none, the VM's release file names no release: #/vm/release"}},
        Asked{"Vm17WithoutBaseArchive", kVm17, {}, {}, {}, {}, {},
              {"none, the VM has no base archive: #/vm/lib/server/classes.jsa"}},
        // VM 17 would not even start to write an archive without the base archive of these options.
        Asked{"Vm17LargeHeapWithoutItsBaseArchive", kVm17, {"classes.jsa"}, {"-J-Xmx40g", "a"}, {}, {}, {},
              {"none, the VM has no base archive: #/vm/lib/server/classes_nocoops.jsa"}},
        Asked{"Vm17ObjectAlignment", kVm17, kBothBases, {"-J-XX:ObjectAlignmentInBytes=16", "a"}, {}, {}, {},
              {kExcluding + "-XX:ObjectAlignmentInBytes=16"}},
        Asked{"ObjectAlignmentInToolOptionsVariable", kVm17, kBothBases, {},
              {"JAVA_TOOL_OPTIONS=-XX:ObjectAlignmentInBytes=32"}, {}, {}, {kExcluding + "-XX:ObjectAlignmentInBytes=32"}},
        // By the run's options and class path.
        Asked{"OwnSharingOption", kVm25, kBothBases, {"-J-Xshare:off", "a"}, {}, {}, {}, {kSharing + "-Xshare:off"}},
        Asked{"OwnCache", kVm25, kBothBases, {"-J-XX:AOTCache=/x.aot", "a"}, {}, {}, {}, {kSharing + "-XX:AOTCache=/x.aot"}},
        Asked{"Agent", kVm25, kBothBases, {"-J-javaagent:/a.jar", "a"}, {}, {}, {}, {kExcluding + "-javaagent:/a.jar"}},
        Asked{"PatchedModule", kVm25, kBothBases, {"-J--patch-module=java.base=/p", "a"}, {}, {}, {},
              {kExcluding + "--patch-module=java.base=/p"}},
        Asked{"AgentInToolOptionsVariable", kVm25, kBothBases, {}, {"JAVA_TOOL_OPTIONS=-Xmx1g  -agentlib:jdwp=server=y"},
              {}, {}, {kExcluding + "-agentlib:jdwp=server=y"}},
        Asked{"SharingInLateOptionsVariable", kVm25, kBothBases, {}, {"_JAVA_OPTIONS=-Xshare:auto"}, {}, {},
              {kSharing + "-Xshare:auto"}},
        // A run whose own log would show the messages of making an archive (on the command line, in a file, or
        // in a variable the VM reads after the launcher's options) makes none; with no archive yet it has none.
        Asked{"UserLogsSharing", kVm25, kBothBases, {"-J-Xlog:cds=info", "a"}, {}, {}, {},
              {kOwnLog + "-Xlog:cds=info"}},
        Asked{"UserLogsAllWarnings", kVm17, kBothBases, {"-J-Xlog:all=warning:stderr", "a"}, {}, {}, {},
              {kOwnLog + "-Xlog:all=warning:stderr"}},
        Asked{"UserLogsWarningsIntoAFile", kVm25, kBothBases, {"-J-Xlog:all=warning:file=w.log", "a"}, {}, {}, {},
              {kOwnLog + "-Xlog:all=warning:file=w.log"}},
        Asked{"LateOptionsVariableLogsAllWarnings", kVm25, kBothBases, {}, {"_JAVA_OPTIONS=-Xlog:all=warning"}, {},
              {}, {kOwnLog + "-Xlog:all=warning"}},
        Asked{"ToolOptionsVariableLogsWildcard", kVm17, kBothBases, {}, {"JAVA_TOOL_OPTIONS=-Xlog:class*=debug"}, {},
              {}, {kOwnLog + "-Xlog:class*=debug"}},
        Asked{"UserLogsSomethingElse", kVm25, kBothBases, {"-J-Xlog:gc:file=all.log", "a"}, {}, {}, kRecord25,
              kRecordedNone},
        Asked{"UserSwitchesTheLogOff", kVm17, kBothBases, {}, {"_JAVA_OPTIONS=-Xlog:disable -Xlog:all=off"}, {},
              kWrite17, kWroteNone},
        // What the VM prints on its console reaches the output through the recording's hook.
        Asked{"Vm25ConsoleOutput", kVm25, kBothBases, {"-J-XX:+PrintFlagsFinal", "a"}, {}, {}, kRecord25, kRecordedNone},
        Asked{"Vm17ConsoleOutput", kVm17, kBothBases, {"-J-XX:+PrintFlagsFinal", "a"}, {}, {}, kWrite17, kWroteNone},
        Asked{"VersionOnly", kVm25, kBothBases, {"-J-version"}, {}, {}, {}, {"none, the run starts no tool"}},
        // A run that only loads the tool's main class (or lists the VM's modules): an archive of it would be
        // too small for the tool's real runs, and making it would count as an attempt in vain.
        Asked{"DryRunOnly", kVm25, kBothBases, {"-J--dry-run"}, {}, {}, {}, {"none, the run starts no tool"}},
        Asked{"DirectoryWithFilesOnTheClassPath", kVm25, kBothBases, {}, {}, {"zarn/misc/Version.class"}, {},
              {"none, a class-path entry is a directory with files, for which the VM writes no archive: #/rt/classes"}},
        Asked{"EmptyDirectoryOnTheClassPath", kVm25, kBothBases, {}, {}, {"./"}, kRecord25, kRecordedNone}),
    CaseName<Asked>);

// A run with a standard stream closed has no archive: the VM would open the archive's files, its log or its
// recording in the stream's place, and the tool's output would go there. Nothing of the archive is made.
TEST(ClassDataArchiveStreams, AClosedStandardStreamMeansNoArchive) {
  ArchiveFixture f;
  for (int fd : {0, 1, 2}) {
    SCOPED_TRACE(fd);
    fs::remove_all(f.Cache());
    test_support::ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + std::to_string(fd) + ">&-", f.rt.launcher(),
                 "-J-XXclassDataArchive", "a"};
    spec.env = f.Environment({});
    ProcessResult r = f.rt.run_spec(spec);
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(f.ArchiveOptions(), std::vector<std::string>{}) << r.describe();
    EXPECT_FALSE(fs::exists(f.Cache()));
    if (fd != 1) {
      EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{"none, a standard stream is closed, and the VM "
                                                                   "would open the archive's files in its place"});
    }
  }
}

// Whatever names what runs: a main class, a JAR, a main module or a source file, the run starts a tool, and
// the general launcher keeps its archive when switched on; the first run records for it.
TEST(ClassDataArchiveRuns, EveryWayOfNamingWhatRunsStartsATool) {
  ArchiveFixture f;
  f.rt.add_launcher("java", test_support::GeneralLauncher());
  f.rt.write("../src/Prog.java", "class Prog {}\n");
  // The class path is the current directory, which must hold no files for the VM to write an archive.
  fs::create_directories(f.rt.root() + "/empty");
  const std::string source = f.rt.root() + "/src/Prog.java";
  for (const std::vector<std::string>& runs : {std::vector<std::string>{"-m", "app/app.Main"}, {source}}) {
    fs::remove_all(f.Cache());
    std::vector<std::string> args = {"-XXclassDataArchive"};
    args.insert(args.end(), runs.begin(), runs.end());
    test_support::ProcessSpec spec;
    spec.argv = {f.rt.path("bin/java")};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = f.Environment({});
    spec.cwd = f.rt.root() + "/empty";
    ProcessResult r = f.rt.run_spec(spec);
    std::vector<std::string> trace = ArchiveFixture::Trace(r);
    ASSERT_FALSE(trace.empty()) << r.describe();
    EXPECT_EQ(trace[0], f.Expand("recording for @")) << runs[0] << "\n" << r.describe();
  }
}

// The general launcher's options variable is read into its command line: a log there counts as one typed.
TEST(ClassDataArchiveRuns, LogInTheGeneralLaunchersOptionsVariableMakesNone) {
  ArchiveFixture f;
  f.rt.add_launcher("java", test_support::GeneralLauncher());
  fs::create_directories(f.rt.root() + "/empty");
  test_support::ProcessSpec spec;
  spec.argv = {f.rt.path("bin/java"), "-XXclassDataArchive", "-m", "app/app.Main"};
  spec.env = f.Environment({"KRAD_JAVA_OPTIONS=-Xlog:all=warning"});
  spec.cwd = f.rt.root() + "/empty";
  ProcessResult r = f.rt.run_spec(spec);
  EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{kOwnLog + "-Xlog:all=warning"}) << r.describe();
}

// ---- the archive's name ----

// One archive per launcher, VM release, VM library, class path, options that shape an archive and launcher
// release, with a part that tells its kind; odd characters of a release become '_'.
TEST(ClassDataArchiveName, TellsWhatTheArchiveIsFor) {
  ArchiveFixture f;
  auto name = [&f](const std::string& launcher, std::vector<std::string> args) {
    fs::remove_all(f.Directory());
    args.insert(args.begin(), "-J-XXclassDataArchive");
    ProcessResult r = f.Run(launcher, args);
    EXPECT_EQ(r.status(), 0) << r.describe();
    return fs::path(f.Archive()).filename().string();
  };
  std::string first = name("launcher", {"a"});
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(first, parts, std::regex(R"(launcher-25\.0\.3\+9-LTS-([0-9a-f]{8})-4\.2\.0_03-b11\.aot)")))
      << first;
  EXPECT_EQ(name("launcher", {"a"}), first);
  EXPECT_EQ(name("launcher", {"-J-Xms64m", "a"}), first);
  std::string otherClassPath = name("launcher", {"-J-cp", "-J/elsewhere", "a"});
  std::string otherHeap = name("launcher", {"-J-Xmx40g", "a"});
  std::string otherCollector = name("launcher", {"-J-XX:+UseZGC", "a"});
  f.UseVm("vm2", kVm25);
  std::string otherVmLibrary = name("launcher", {"a"});
  std::set<std::string> all = {first, otherClassPath, otherHeap, otherCollector, otherVmLibrary};
  EXPECT_EQ(all.size(), 5u);
  for (const std::string& other : all)
    EXPECT_EQ(other.substr(0, 22) + other.substr(30), first.substr(0, 22) + first.substr(30)) << other;
  f.UseVm("vm3", "JAVA_VERSION=\"17\"\nJAVA_RUNTIME_VERSION=\"17 beta/1\"\n");
  EXPECT_TRUE(std::regex_match(name("launcher", {"a"}), std::regex(R"(launcher-17_beta_1-[0-9a-f]{8}-4\.2\.0_03-b11\.jsa)")));
  EXPECT_EQ(name("mvn-cds", {"a"}).rfind("mvn-cds-17_beta_1-", 0), 0u);
}

// ---- where the archive lives ----

// Something made under the root of the tree before a run, by the functions below.
struct Made {
  enum Kind { kDirectory, kFile, kLink, kGivenToNobody } kind;
  std::string path;
  mode_t mode;         // of a directory
  std::string target;  // of a link, under the root of the tree
};
Made Directory(const std::string& path, mode_t mode) { return {Made::kDirectory, path, mode, ""}; }
Made File(const std::string& path) { return {Made::kFile, path, 0, ""}; }
Made Link(const std::string& path, const std::string& target) { return {Made::kLink, path, 0, target}; }
Made GivenToNobody(const std::string& path) { return {Made::kGivenToNobody, path, 0, ""}; }

// Makes `made` under `root`; skips the test when that needs root and the test is not run as root.
void Make(const std::string& root, const Made& made) {
  const std::string path = root + "/" + made.path;
  switch (made.kind) {
    case Made::kDirectory:
      fs::create_directories(path);
      ASSERT_EQ(chmod(path.c_str(), made.mode), 0) << path;
      return;
    case Made::kFile:
      Write(path, "");
      return;
    case Made::kLink:
      fs::create_symlink(root + "/" + made.target, path);
      return;
    case Made::kGivenToNobody:
      if (geteuid() != 0) GTEST_SKIP() << "giving a directory or a link to another user needs root";
      ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
      return;
  }
  FAIL() << "no way to make " << path << " of kind " << made.kind;
}

// The directories under `root`.
std::set<std::string> Directories(const std::string& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_symlink() && entry.is_directory()) found.insert(entry.path().string());
  return found;
}

struct Place {
  const char* name;
  std::vector<std::string> env;       // '#' stands for the root of the tree
  std::vector<Made> prepare;
  std::string directory;              // the archive's directory, or empty when there is none
  std::string trace;                  // for none
};
void PrintTo(const Place& c, std::ostream* os) { *os << c.name; }

class ArchiveDirectory : public ::testing::TestWithParam<Place> {};

TEST_P(ArchiveDirectory, IsTheUsersCacheDirectoryWhenOnlyTheUserCanWriteIt) {
  const Place& c = GetParam();
  ArchiveFixture f;
  for (const Made& made : c.prepare) {
    ASSERT_NO_FATAL_FAILURE(Make(f.rt.root(), made));
    if (IsSkipped()) return;
  }
  std::vector<std::string> env;
  for (const std::string& e : c.env) env.push_back(f.Expand(e));
  std::set<std::string> before = Directories(f.rt.root());
  ProcessResult r = f.RunOn({"a"}, env);
  EXPECT_EQ(r.status(), 0) << r.describe();
  if (c.directory.empty()) {
    EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{f.Expand(c.trace)}) << r.describe();
    EXPECT_EQ(f.ArchiveOptions(), std::vector<std::string>{});
    EXPECT_EQ(Directories(f.rt.root()), before) << "no directory is made for no archive";
    return;
  }
  std::string directory = f.Expand(c.directory);
  std::string archive = f.Archive(directory);
  EXPECT_EQ(ArchiveFixture::Trace(r), Join({"recording for " + archive}, {archive + " not created: the VM wrote none"}))
      << r.describe();
  struct stat st;
  ASSERT_EQ(lstat(directory.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

const std::vector<std::string> kXdg = {"XDG_CACHE_HOME=#/cache"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveDirectory,
    ::testing::Values(
        Place{"XdgCacheHome", kXdg, {}, "#/cache/zarn-launcher", ""},
        Place{"HomeCache", {"XDG_CACHE_HOME", "HOME=#/home"}, {Directory("home", 0755)}, "#/home/.cache/zarn-launcher",
              ""},
        Place{"RelativeXdgCacheHomeIsIgnored", {"XDG_CACHE_HOME=cache", "HOME=#/home"}, {Directory("home", 0755)},
              "#/home/.cache/zarn-launcher", ""},
        Place{"NeitherVariable", {"XDG_CACHE_HOME", "HOME"}, {}, "",
              "none, neither XDG_CACHE_HOME nor HOME names a directory"},
        Place{"EmptyXdgCacheHomeAndRelativeHome", {"XDG_CACHE_HOME=", "HOME=home"}, {}, "",
              "none, neither XDG_CACHE_HOME nor HOME names a directory"},
        Place{"CacheIsAFile", kXdg, {File("cache")}, "", "none, not a directory: #/cache"},
        Place{"CacheCannotBeCreated", {"XDG_CACHE_HOME=#/missing/cache"}, {}, "",
              "none, the directory cannot be created: #/missing/cache"},
        Place{"CacheOfAnotherUser", kXdg, {Directory("cache", 0700), GivenToNobody("cache")}, "",
              "none, the directory belongs to another user: #/cache"},
        // As a run as root with another user's HOME (sudo -E) would find it: nothing is made in that home.
        Place{"HomeOfAnotherUser", {"XDG_CACHE_HOME", "HOME=#/home"}, {Directory("home", 0755), GivenToNobody("home")},
              "", "none, the directory would be made in a directory of another user: #/home/.cache"},
        Place{"CacheWritableByTheGroup", kXdg, {Directory("cache", 0770)}, "",
              "none, the directory is writable by other users: #/cache"},
        Place{"StickyCacheWritableByAll", kXdg, {Directory("cache", 01777)}, "#/cache/zarn-launcher", ""},
        Place{"ProjectDirectoryOfAnotherUser", kXdg,
              {Directory("cache/zarn-launcher", 0700), GivenToNobody("cache/zarn-launcher")}, "",
              "none, the directory belongs to another user: #/cache/zarn-launcher"},
        Place{"ProjectDirectoryWritableByTheGroup", kXdg, {Directory("cache/zarn-launcher", 0770)}, "",
              "none, the directory is writable by other users: #/cache/zarn-launcher"},
        Place{"ProjectDirectoryIsALink", kXdg,
              {Directory("elsewhere", 0700), Directory("cache", 0700), Link("cache/zarn-launcher", "elsewhere")}, "",
              "none, not a directory: #/cache/zarn-launcher"},
        // The VM gets its files as /proc/self/fd/N, never a path of the cache directory.
        Place{"ColonInThePath", {"XDG_CACHE_HOME=#/a:b"}, {}, "#/a:b/zarn-launcher", ""},
        Place{"PercentInThePath", {"XDG_CACHE_HOME=#/a%pb"}, {}, "#/a%pb/zarn-launcher", ""},
        // Every directory on the way counts, and a link is followed only when it is the user's or root's: another
        // user's link to a directory of the user, or a directory another user owns or may write above the cache,
        // lets that user move the cache elsewhere during a run.
        Place{"LinkOfTheUser", {"XDG_CACHE_HOME=#/link"}, {Directory("real", 0700), Link("link", "real")},
              "#/link/zarn-launcher", ""},
        Place{"LinkLoop", {"XDG_CACHE_HOME=#/loop"}, {Link("loop", "loop")}, "",
              "none, too many levels of symbolic links: #/loop"},
        Place{"LinkOfAnotherUser", {"XDG_CACHE_HOME=#/pshare"},
              {Directory("victim", 0700), Link("pshare", "victim"), GivenToNobody("pshare")}, "",
              "none, a link on the way belongs to another user: #/pshare"},
        Place{"BelowADirectoryOfAnotherUser", {"XDG_CACHE_HOME=#/other/cache"},
              {Directory("other/cache", 0700), Directory("other", 0755), GivenToNobody("other")}, "",
              "none, the directory belongs to another user: #/other"},
        Place{"BelowADirectoryWritableByOthers", {"XDG_CACHE_HOME=#/shared/cache"},
              {Directory("shared/cache", 0700), Directory("shared", 0777)}, "",
              "none, the directory is writable by other users: #/shared"},
        Place{"BelowAStickyDirectoryOfAnotherUser", {"XDG_CACHE_HOME=#/sticky/cache"},
              {Directory("sticky/cache", 0700), Directory("sticky", 01777), GivenToNobody("sticky")}, "",
              "none, the directory belongs to another user: #/sticky"}),
    CaseName<Place>);

// ---- a write that cannot happen ----

// A fault of the machine under which the archive cannot be written: the run ends with the tool's status, says
// why under the trace, and does not try at exit what it can tell before.
struct Fault {
  const char* name;
  std::string release;
  std::string cache;                        // the user's cache directory under the root of the tree
  std::string setup;                        // shell commands run first, in a mount namespace of the run's own;
                                            // '#' stands for the cache directory
  void (*before)(ArchiveFixture&);          // done before the run, outside the namespace
  std::string script;                       // the fake VM's script after the tool's class
  std::vector<std::string> trace;
};
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

// A first run that leaves the lock file, which tells the archive's name; then the archive's own files and the
// record of that attempt removed.
void LockFileOnly(ArchiveFixture& f) {
  f.RunOn();
  for (const std::string suffix : {"", ".stamp", ".tmp", ".stamp.tmp"}) fs::remove(f.Archive() + suffix);
  fs::resize_file(f.Archive() + ".lock", 0);
}

class ArchiveWriteFault : public ::testing::TestWithParam<Fault> {};

TEST_P(ArchiveWriteFault, LeavesTheToolsStatusAsItWas) {
  const Fault& c = GetParam();
  ArchiveFixture f;
  f.cacheName = c.cache;
  f.UseVm("vm", c.release);
  fs::create_directories(f.Cache());
  LockFileOnly(f);
  if (c.before != nullptr) c.before(f);
  test_support::ProcessSpec spec;
  spec.argv = {"/usr/bin/unshare", "--mount", "--fork", "/bin/bash", "-c",
               test_support::Substitute(c.setup, '#', f.Cache()) + " && exec \"$0\" \"$@\"", f.rt.launcher(),
               "-J-XXclassDataArchive", "a"};
  spec.env = f.Environment(
      {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write" + test_support::Substitute(c.script, '#', f.Cache())});
  ProcessResult r = f.rt.run_spec(spec);
  if (r.status() != 0 && ArchiveFixture::Trace(r).empty())
    GTEST_SKIP() << "this machine cannot mount a small file system in a mount namespace:\n" << r.describe();
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(ArchiveFixture::Trace(r), f.Expand(c.trace)) << r.describe();
}

// A directory with a file in it where one of the archive's files goes.
template <const char* suffix>
void DirectoryAt(ArchiveFixture& f) {
  fs::create_directories(f.Archive() + suffix + "/x");
}
constexpr char kTemporary[] = ".tmp";
constexpr char kStamp[] = ".stamp";

const std::string kInTheWay = "none, something that is not a regular file is in the way: @";
// 19 directories of 200 characters: a cache directory of about 3,850 bytes.
std::string LongCacheName() {
  std::string name = "cache";
  for (int i = 0; i < 19; i++) name += "/" + std::string(200, 'd');
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveWriteFault,
    ::testing::Values(
        Fault{"FullFileSystem", kVm17, "cache", "mount -t tmpfs -o size=1m none #", nullptr, "",
              {"none, too little free space to write an archive: no archive yet"}},
        // The archive goes to memory first, and to disk at exit by the launcher only.
        Fault{"FileSystemFillsDuringTheRun", kVm17, "cache", "mount -t tmpfs -o size=513m none #", nullptr,
              ";fill=#/fill", {"creating @ at exit", "@ not created: it cannot be written: No space left on device"}},
        Fault{"FileSizeLimit", kVm25, "cache", "ulimit -f 4096", nullptr, "",
              {"none, the file-size limit (ulimit -f) is below 512 MiB: no archive yet"}},
        // Limits of memory under which a real VM cannot reserve what it records into or writes.
        Fault{"AddressSpaceLimitForTheRecording", kVm25, "cache", "ulimit -v 8388608", nullptr, "",
              {"none, the address-space limit (ulimit -v) leaves too little room to make an archive: 8192 MiB"}},
        Fault{"AddressSpaceLimitWithRoom", kVm17, "cache", "ulimit -v 67108864", nullptr, "",
              {"creating @ at exit", "created @"}},
        Fault{"DataSizeLimit", kVm17, "cache", "ulimit -d 524288", nullptr, "",
              {"none, the data-size limit (ulimit -d) is below 1 GiB: no archive yet"}},
        Fault{"NoFreeInode", kVm17, "cache", "mount -t tmpfs -o size=600m,nr_inodes=3 none #", nullptr, "",
              {"none, the archive's files cannot be made: @.tmp: No space left on device"}},
        Fault{"DirectoryNotWritableWithTheLock", kVm25, "cache",
              "mount --bind #/zarn-launcher #/zarn-launcher && mount -o remount,bind,ro #/zarn-launcher", nullptr, "",
              {"none, the archive's lock file cannot be opened: @.lock: Read-only file system"}},
        Fault{"DirectoryInPlaceOfTheTemporaryArchive", kVm17, "cache", "true", DirectoryAt<kTemporary>, "",
              {kInTheWay + ".tmp"}},
        Fault{"DirectoryInPlaceOfTheStamp", kVm25, "cache", "true", DirectoryAt<kStamp>, "", {kInTheWay + ".stamp"}},
        // The VM is handed no path of the cache directory, however long.
        Fault{"LongCachePath", kVm17, LongCacheName(), "true", nullptr, "", {"creating @ at exit", "created @"}}),
    CaseName<Fault>);

// ---- the stamp protocol ----

// What a step of the sequence does before its run.
enum class Before {
  kNothing,
  kAppendToArchive,
  kRewriteArchive,
  kSwitchClassPathToAnOlderFile,
  kDateClassPathInTheFuture,
  kLockArchive,
  kUnlockArchive
};

// One run in a sequence: what happens to the archive before it, the fake VM's script, and what the run shows.
struct Step {
  const char* name;
  Before prepare;
  std::string script;   // the fake VM's script after the tool's class
  int status;           // -1: killed
  std::vector<std::string> trace;  // "+" stands for the lines of a creation on the VM of the sequence
  std::string mapped;   // what the fake VM was given to map: "checked" (through /proc/self/fd) or "" (nothing)
};

// The same sequence on a VM with the cache (25) and on one that writes a dynamic archive at exit (17).
class StampProtocol : public ::testing::TestWithParam<std::string> {
 protected:
  bool Cache() const { return GetParam() == "Vm25"; }
  void Prepare(Before what) {
    std::string archive = f.Archive();
    switch (what) {
      case Before::kNothing:
        return;
      case Before::kAppendToArchive:
      case Before::kRewriteArchive: {
        struct stat st;
        ASSERT_EQ(stat(archive.c_str(), &st), 0);
        chmod(archive.c_str(), 0644);
        std::string content = test_support::ReadFile(archive);
        std::reverse(content.begin(), content.end());
        Write(archive, what == Before::kAppendToArchive ? content + "x" : content);
        // Rewritten with the same size and modification time: only the change time tells.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (what == Before::kRewriteArchive) {
          ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
        }
        return;
      }
      case Before::kSwitchClassPathToAnOlderFile:
      case Before::kDateClassPathInTheFuture: {
        // As an alternatives switch or a package upgrade leaves a class-path entry: another file, with the
        // modification time it had when it was built, or one a clock ahead gave.
        f.rt.write("lib/tools.jar.new", "");
        fs::rename(f.rt.path("lib/tools.jar.new"), f.rt.path("lib/tools.jar"));
        time_t when = what == Before::kSwitchClassPathToAnOlderFile ? 946684800 : 4102444800;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.rt.path("lib/tools.jar").c_str(), times, 0), 0);
        return;
      }
      case Before::kLockArchive:
        lock = open((archive + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        return;
      case Before::kUnlockArchive:
        ASSERT_EQ(close(lock), 0);
        return;
    }
    FAIL() << "no preparation of kind " << static_cast<int>(what);
  }
  // The lines of a run that creates the archive: at its exit (17), or in the background (25).
  std::vector<std::string> Expected(const std::vector<std::string>& trace) const {
    std::vector<std::string> expected;
    for (const std::string& line : trace) {
      if (line != "+") expected.push_back(f.Expand(line));
      else if (Cache()) expected.insert(expected.end(), {f.Expand("recording for @"), f.Expand("creating @ in the background")});
      else expected.insert(expected.end(), {f.Expand("creating @ at exit"), f.Expand("created @")});
    }
    return expected;
  }
  // Runs one step of a sequence and checks what it shows.
  void RunStep(const Step& step) {
    SCOPED_TRACE(step.name);
    ASSERT_NO_FATAL_FAILURE(Prepare(step.prepare));
    ProcessResult r = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + step.script});
    EXPECT_EQ(r.status(), step.status) << r.describe();
    EXPECT_EQ(ArchiveFixture::Trace(r), Expected(step.trace)) << r.describe();
    std::vector<std::string> maps;
    for (const std::string& map : f.rt.recorded("archive map ")) maps.push_back(Plain(map));
    EXPECT_EQ(maps, step.mapped.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"/proc/self/fd/N: fake class data"})
        << r.describe();
    // Nothing of the recording reaches the tool's output.
    EXPECT_EQ(r.out.find("AOTConfiguration recorded"), std::string::npos) << r.describe();
  }
  ArchiveFixture f;
  int lock = -1;
};

const std::string kTaken = "110 of the 110 classes loaded came from @";
const std::string kTakenTop = "100 of the 110 classes loaded came from @";
const std::string kNotMatching = "removed @: the archive does not match its stamp";

TEST_P(StampProtocol, MapsOnlyAnArchiveTheLauncherVouchesFor) {
  f.UseVm("vm", Cache() ? kVm25 : kVm17);
  const std::string taken = Cache() ? kTaken : kTakenTop;
  const std::string write = ";archive=write";
  const std::string unfinished = Cache() ? "recording for @" : "creating @ at exit";
  const Step steps[] = {
      {"FirstRunCreates", Before::kNothing, write, 0, {"+"}, ""},
      {"SecondRunMaps", Before::kNothing, write, 0, {"mapping @", taken}, "checked"},
      {"AppendedBytes", Before::kAppendToArchive, write, 0, {kNotMatching, "+"}, ""},
      {"MappedAgain", Before::kNothing, write, 0, {"mapping @", taken}, "checked"},
      {"SameSizeAndTimesOtherContent", Before::kRewriteArchive, write, 0, {kNotMatching, "+"}, ""},
      {"MappedOnceMore", Before::kNothing, write, 0, {"mapping @", taken}, "checked"},
      {"ExitThroughTheVm", Before::kAppendToArchive, ";class=com/zarn/java/util/jar/pack/Driver:exit=0" + write, 0,
       {kNotMatching, "+"}, ""},
      // A run that did not end normally (here as a VM ends on SIGTERM) leaves no archive.
      {"EndedBySignal", Before::kAppendToArchive, ";class=com/zarn/java/util/jar/pack/Driver:exit=143" + write, 143,
       {kNotMatching, unfinished, "@ not created: the run ended with status 143"}, ""},
      // Another VM or class path: a first attempt again, not the third in a row.
      {"CrashWhileWriting", Before::kDateClassPathInTheFuture, ";archive=crash", -1,
       {"the last attempt, at T, failed: the run or creation ended with status 143", unfinished}, ""},
      {"AfterTheCrash", Before::kNothing, write, 0, {"the last attempt, at T, did not finish", "+"}, ""},
      {"MappedAfterTheCrash", Before::kNothing, write, 0, {"mapping @", taken}, "checked"},
      {"AnotherRunHoldsTheLock", Before::kLockArchive, write, 0, {"mapping @"}, "checked"},
      {"AnotherRunHoldsTheLockOfADamagedArchive", Before::kAppendToArchive, write, 0,
       {"none, another run holds the archive's lock and no checked archive is there: the archive does not match its "
        "stamp"},
       ""},
      {"LockReleased", Before::kUnlockArchive, write, 0, {kNotMatching, "+"}, ""},
      {"ClassPathSwitchedToAnOlderFile", Before::kSwitchClassPathToAnOlderFile, write, 0,
       {"removed @: the archive was made from another VM or class path", "+"}, ""},
      // A class-path entry dated in the future is no reason to make the archive again on every run.
      {"ClassPathDatedInTheFuture", Before::kDateClassPathInTheFuture, write, 0,
       {"removed @: the archive was made from another VM or class path", "+"}, ""},
      {"MappedAfterwards", Before::kNothing, write, 0, {"mapping @", taken}, "checked"},
  };
  for (const Step& step : steps) ASSERT_NO_FATAL_FAILURE(RunStep(step));
  EXPECT_EQ(test_support::ReadFile(f.Archive()), "fake class data\n");
}

INSTANTIATE_TEST_SUITE_P(Releases, StampProtocol, ::testing::Values("Vm25", "Vm17"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// ---- how the run that creates an archive ends ----

struct End {
  const char* name;
  std::string release;
  std::string script;  // after the tool's class and archive=write
  int status;
  std::vector<std::string> trace;  // "+" stands for the lines of a creation
  std::vector<std::string> hook;   // what the fake VM records of the installation's shutdown hook
};
void PrintTo(const End& c, std::ostream* os) { *os << c.name; }

class ClassDataArchiveEnd : public ::testing::TestWithParam<End> {};

const std::vector<std::string> kHook = {"natives zarn/misc/ShutdownCause noted (JZ)V", "shutdown hook"};

// The VM of a run that creates an archive handles the signals as without one; the installation's shutdown hook
// tells the launcher whether a signal's handler began the shutdown, and a run a signal ended makes no archive,
// whatever its status. The next run, which maps the archive, has no hook.
TEST_P(ClassDataArchiveEnd, ASignalsEndMakesNoArchive) {
  const End& c = GetParam();
  ArchiveFixture f;
  f.UseVm("vm", c.release);
  const bool cache = c.release == kVm25;
  ProcessResult r = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write" + c.script});
  EXPECT_EQ(r.status(), c.status) << r.describe();
  std::vector<std::string> trace;
  for (const std::string& line : c.trace) {
    if (line != "+") trace.push_back(line);
    else if (cache) trace.insert(trace.end(), {"recording for @", "creating @ in the background"});
    else trace.insert(trace.end(), {"creating @ at exit", "created @"});
  }
  EXPECT_EQ(ArchiveFixture::Trace(r), f.Expand(trace)) << r.describe();
  std::vector<std::string> hook = f.rt.recorded("natives ");
  for (std::string& line : hook) line = "natives " + line;
  for (const std::string& line : f.rt.recorded("shutdown ")) hook.push_back("shutdown " + line);
  EXPECT_EQ(hook, c.hook) << r.describe();
  if (c.trace != std::vector<std::string>{"+"}) return;
  ProcessResult next = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool});
  EXPECT_EQ(ArchiveFixture::Trace(next).front(), f.Expand("mapping @")) << next.describe();
  EXPECT_EQ(f.rt.recorded("natives "), std::vector<std::string>{}) << next.describe();
}

const std::string kRecording = "recording for @";

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassDataArchiveEnd,
    ::testing::Values(
        End{"MainReturns", kVm25, "", 0, {"+"}, Join(kHook, {"shutdown by signal=0"})},
        End{"ToolExits", kVm17, ";class=com/zarn/java/util/jar/pack/Driver:exit=0", 0, {"+"},
            Join(kHook, {"shutdown by signal=0"})},
        // The tool's own handler of a signal ends the run with 0.
        End{"ToolsSignalHandlerEndsWithZero", kVm25, ";class=com/zarn/java/util/jar/pack/Driver:signal=0", 0,
            {kRecording, "@ not created: a signal ended the run"}, Join(kHook, {"shutdown by signal=1"})},
        End{"ToolsSignalHandlerEndsWithZeroAtExit", kVm17, ";class=com/zarn/java/util/jar/pack/Driver:signal=0", 0,
            {"creating @ at exit", "@ not created: a signal ended the run"}, Join(kHook, {"shutdown by signal=1"})},
        // The VM's own handler ends the run with 128 and the signal's number.
        End{"VmsSignalHandler", kVm25, ";class=com/zarn/java/util/jar/pack/Driver:signal=130", 130,
            {kRecording, "@ not created: the run ended with status 130"}, Join(kHook, {"shutdown by signal=1"})},
        // Without the installation's class nothing tells how the run ended.
        End{"HookMissing", kVm25, ";watch=missing", 0,
            {kRecording, "@ not created: how the run ended cannot be told without the installation's "
                         "zarn.misc.ShutdownCause"},
            {}}),
    CaseName<End>);

// ---- how the run that holds the lock judges what it mapped ----

// An archive from which the VM took no class goes; one made by a run that loaded less than half of what a
// later run loads is replaced by the next run that may write; after two attempts without a useful archive the
// next waits a day, unless the class path changes.
TEST_P(StampProtocol, JudgesTheArchiveByTheClassesTheRunTookFromIt) {
  f.UseVm("vm", Cache() ? kVm25 : kVm17);
  const std::string write = ";archive=write";
  const std::string unfinished = Cache() ? "recording for @" : "creating @ at exit";
  const std::string backoff =
      "none, no new attempt before a day has passed or the VM or class path has changed: 2 attempts, the last at T ";
  const Step steps[] = {
      // Made by a short run.
      {"ShortRunCreates", Before::kNothing, write + ";classes=5", 0, {"+"}, ""},
      {"LongerRunFindsItSmall", Before::kNothing, write, 0,
       {"mapping @", Cache() ? kTaken : kTakenTop, "@ was made by a run that loaded 15 classes: the next run replaces it"},
       "checked"},
      {"NextRunReplacesIt", Before::kNothing, write, 0,
       {"the last attempt, at T, gave an archive too small for a later run", "removed @: a run found it too small", "+"},
       ""},
      {"ThenMapsIt", Before::kNothing, write, 0, {"mapping @", Cache() ? kTaken : kTakenTop}, "checked"},
      // The VM refuses the archive: the run takes no class from it.
      {"Refused", Before::kNothing, write + ";map=refuse", 0,
       {"mapping @", "0 of the 110 classes loaded came from @", "removed @: the VM took no class from it"}, "checked"},
      // Two attempts in vain, then none for a day.
      {"FirstAttemptWritesNothing", Before::kNothing, "", 0,
       {"the last attempt, at T, gave an archive from which the VM took no class", unfinished,
        "@ not created: the VM wrote none"},
       ""},
      {"SecondAttemptWritesNothing", Before::kNothing, "", 0,
       {"the last attempt, at T, failed", unfinished, "@ not created: the VM wrote none"}, ""},
      {"BacksOff", Before::kNothing, write, 0, {"the last attempt, at T, failed", backoff + "failed"}, ""},
      {"StillBacksOff", Before::kNothing, write, 0, {"the last attempt, at T, failed", backoff + "failed"}, ""},
      {"UnlessTheClassPathChanges", Before::kSwitchClassPathToAnOlderFile, write, 0,
       {"the last attempt, at T, failed", "+"}, ""},
  };
  for (const Step& step : steps) ASSERT_NO_FATAL_FAILURE(RunStep(step));
}

// Judging costs the run a log of every class it loads: the first two runs that map a new archive judge it, then
// every sixteenth; the others map it and log nothing. The count survives in the lock file between runs.
TEST(ClassDataArchiveJudging, TheFirstTwoMappingRunsThenEverySixteenth) {
  ArchiveFixture f;
  f.UseVm("vm", kVm17);
  const std::string script = "FAKE_JVM_SCRIPT=" + kTool + ";archive=write";
  ASSERT_EQ(f.RunOn({"a"}, {script}).status(), 0);
  std::vector<int> judged;
  for (int run = 1; run <= 17; run++) {
    ProcessResult r = f.RunOn({"a"}, {script});
    ASSERT_EQ(r.status(), 0) << r.describe();
    std::vector<std::string> trace = ArchiveFixture::Trace(r);
    ASSERT_FALSE(trace.empty()) << r.describe();
    EXPECT_EQ(trace[0], f.Expand("mapping @")) << r.describe();
    const std::vector<std::string> options = f.ArchiveOptions();
    bool logs = std::any_of(options.begin(), options.end(),
                            [](const std::string& o) { return o.rfind("-Xlog:class+load", 0) == 0; });
    EXPECT_EQ(logs, trace.size() == 2) << r.describe();
    if (logs) judged.push_back(run);
  }
  EXPECT_EQ(judged, (std::vector<int>{1, 2, 17}));
}

// ---- the cache's creation in the background ----

// The run that records pays only the recording: the caller reading the tool's output gets its end when the
// tool ends, while the cache is still being created, by the launcher's own executable in a session of its own,
// at the lowest priority, with its standard streams on /dev/null and no other file but the archive's, and with
// only the options of the recording that shape a cache.
TEST(ClassDataCacheCreation, RunsDetachedWhileTheToolsOutputHasEnded) {
  ArchiveFixture f;
  const std::vector<std::string> args = {"-J-XXclassDataArchive", "-J-Xmx1g", "-J-Xms64m", "a"};
  const std::string toolOptions = "JAVA_TOOL_OPTIONS=-XX:+UseSerialGC -Dx=y";
  ProcessResult r = f.rt.run_as("launcher", args,
                                f.Environment({"FAKE_JVM_SCRIPT=" + kTool + ";archive=write;cache-ms=3000", toolOptions}));
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(ArchiveFixture::Trace(r), f.Expand(std::vector<std::string>{"recording for @", "creating @ in the background"}));
  EXPECT_FALSE(test_support::WaitUntilUnlocked(f.Archive() + ".lock", 0)) << "the creation has ended already";
  f.WaitForCreation();

  const std::string home = fs::canonical(f.rt.home()).string();
  EXPECT_EQ(f.CreationOptions(),
            (std::vector<std::string>{"-Djava.class.path=" + home + "/lib/tools.jar:" + home + "/classes",
                                      "-XX:+UseSerialGC", "-Xmx1g", "-XX:AOTMode=create",
                                      "-XX:AOTConfiguration=/proc/self/fd/N", "-XX:AOTCache=/proc/self/fd/N"}));
  const std::string directory = fs::canonical(f.Directory()).string();
  const std::string archive = directory + "/" + fs::path(f.Archive()).filename().string();
  // The cache and its stamp are written into files of the cache directory without a name until they are complete.
  std::vector<std::string> files = f.rt.recorded("creation ");
  for (std::string& file : files) file = std::regex_replace(file, std::regex("/#[0-9]+ \\(deleted\\)$"), "/(no name)");
  EXPECT_EQ(files, (std::vector<std::string>{"leads its session=1 nice=19", "fd 0 /dev/null", "fd 1 /dev/null",
                                             "fd 2 /dev/null", "fd 3 " + archive + ".lock",
                                             "fd 4 /memfd:class-data configuration (deleted)",
                                             "fd 5 " + directory + "/(no name)", "fd 6 " + directory + "/(no name)",
                                             "fd 7 " + directory}));
  std::vector<std::string> creation = f.RecordOfVm("cmdline ", 1);
  ASSERT_FALSE(creation.empty());
  EXPECT_EQ(creation[0], fs::canonical(f.rt.launcher()).string()) << "the launcher's own executable";
  for (const std::string& entry : f.RecordOfVm("env ", 1)) EXPECT_NE(entry.rfind("JAVA_TOOL_OPTIONS=", 0), 0u);

  // The next run with the same options maps the cache; no file of the creation is left.
  ProcessResult next = f.Run("launcher", args, {toolOptions});
  EXPECT_EQ(ArchiveFixture::Trace(next), f.Expand(std::vector<std::string>{"mapping @", kTaken}));
  EXPECT_FALSE(fs::exists(f.Archive() + ".tmp"));
  EXPECT_FALSE(fs::exists(f.Archive() + ".stamp.tmp"));
}

// A creation that fails leaves no cache and is told by the next run, which tries again; one killed halfway
// through leaves no cache either.
TEST(ClassDataCacheCreation, FailureIsToldByTheNextRun) {
  ArchiveFixture f;
  for (const auto& [script, outcome] :
       {std::pair<std::string, std::string>{";cache=fail", "failed: the run or creation ended with status 1"},
        {";cache=crash", "was handed to a background creation that did not finish"}}) {
    SCOPED_TRACE(script);
    fs::remove_all(f.Cache());
    ProcessResult first = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write" + script});
    EXPECT_EQ(first.status(), 0) << first.describe();
    EXPECT_FALSE(fs::exists(f.Archive()));
    EXPECT_FALSE(fs::exists(f.Archive() + ".stamp"));
    ProcessResult next = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"});
    EXPECT_EQ(ArchiveFixture::Trace(next),
              f.Expand(std::vector<std::string>{"the last attempt, at T, " + outcome, "recording for @",
                                                "creating @ in the background"}));
  }
}

// A creation over before the run that started it goes on (its launcher's posix_spawn waits for it) records its
// own outcome, which the run leaves as it is: the next run maps the cache, or says how the creation failed.
TEST(ClassDataCacheCreation, OutcomeOfACreationThatEndsFirstStays) {
  ArchiveFixture f;
  struct Case {
    std::string script;   // after the tool's class
    std::string outcome;  // the attempt record's
    std::vector<std::string> next;
  };
  const Case cases[] = {
      {";archive=write", "created", {"mapping @", kTaken}},
      {";archive=write;cache=fail", "failed",
       {"the last attempt, at T, failed: the run or creation ended with status 1", "recording for @",
        "creating @ in the background"}},
  };
  // A sanitized launcher's runtime must come first among its libraries; this one comes before it.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string preload = "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(f.Cache());
    ProcessResult first = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + c.script, "LD_PRELOAD=" + test_support::SpawnWaits(), preload});
    EXPECT_EQ(ArchiveFixture::Trace(first), f.Expand(std::vector<std::string>{"recording for @", "creating @ in the background"}))
        << first.describe();
    std::smatch outcome;
    const std::string record = test_support::ReadFile(f.Archive() + ".lock");
    ASSERT_TRUE(std::regex_search(record, outcome, std::regex(" outcome ([a-z]+) "))) << record;
    EXPECT_EQ(outcome[1], c.outcome);
    ProcessResult next = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"});
    EXPECT_EQ(ArchiveFixture::Trace(next), f.Expand(c.next)) << next.describe();
  }
}

// ---- the files on disk ----

// The cache directory is pinned when the run begins: a directory moved aside during the run and replaced by a
// link to another directory takes the archive with it, and nothing is made or removed in the other directory.
TEST(ClassDataArchiveDirectory, IsPinnedForTheWholeRun) {
  ArchiveFixture f;
  f.UseVm("vm", kVm17);
  const std::string aside = f.Cache() + "/aside", victim = f.rt.root() + "/victim";
  fs::create_directories(victim);
  Write(victim + "/keep", "");
  ProcessResult r = f.RunOn(
      {"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write;swap=" + f.Directory() + ":" + aside + ":" + victim});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(f.rt.recorded("swap"), std::vector<std::string>{});
  std::string archive = f.Archive(aside);
  const std::string named = f.Directory() + archive.substr(aside.size());  // as the run named it
  EXPECT_EQ(ArchiveFixture::Trace(r), (std::vector<std::string>{"creating " + named + " at exit", "created " + named}));
  EXPECT_TRUE(fs::exists(archive)) << archive;
  EXPECT_TRUE(fs::exists(archive + ".stamp"));
  std::vector<std::string> inVictim;
  for (const auto& entry : fs::directory_iterator(victim)) inVictim.push_back(entry.path().filename().string());
  EXPECT_EQ(inVictim, std::vector<std::string>{"keep"});
}

// The names in the archive's directory.
std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  if (fs::is_directory(directory))
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

struct Leftover {
  const char* name;
  std::string release;
  std::string script;  // after the tool's class
};
void PrintTo(const Leftover& c, std::ostream* os) { *os << c.name; }

class ArchiveTemporaries : public ::testing::TestWithParam<Leftover> {};

// A VM that ends the process at once when it cannot start, or a creation that fills the disk, runs no exit
// handler of the launcher: the files of the creation are never on disk under a name before they are complete,
// so nothing is left. The tool's output and status are those of the run without an archive.
TEST_P(ArchiveTemporaries, AreNotLeftBehind) {
  const Leftover& c = GetParam();
  ArchiveFixture f;
  f.UseVm("vm", c.release);
  const std::vector<std::string> env = {"FAKE_JVM_SCRIPT=" + kTool + ";" + c.script, "_JAVA_LAUNCHER_DEBUG"};
  ProcessResult plain = f.Run("launcher", {"-J-XXnoClassDataArchive", "a"}, env);
  ProcessResult r = f.RunOn({"a"}, env);
  f.WaitForCreation();
  EXPECT_EQ(r.status(), plain.status()) << r.describe();
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err, plain.err);
  const std::string name = fs::path(f.Archive()).filename().string();
  EXPECT_EQ(Names(f.Directory()), std::set<std::string>{name + ".lock"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveTemporaries,
    ::testing::Values(Leftover{"StartFailsOnVm17", kVm17, "archive=write;create=exit"},
                      Leftover{"StartFailsOnVm25", kVm25, "archive=write;create=exit"},
                      Leftover{"CreationFillsTheDisk", kVm25, "archive=write;cache=full"},
                      Leftover{"CreationKilled", kVm25, "archive=write;cache=crash"}),
    CaseName<Leftover>);

// ---- the cache's bound ----

// The archives of a tool in `directory`.
std::vector<std::string> Archives(const std::string& directory, const std::string& extension) {
  std::vector<std::string> found;
  for (const std::string& name : Names(directory))
    if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension)
      found.push_back(name);
  return found;
}

// Each heap size has an archive of its own; a tool keeps four, the least recently used going first, with their
// stamps and lock files.
TEST(ClassDataArchiveBound, AToolKeepsFourArchives) {
  ArchiveFixture f;
  f.UseVm("vm", kVm17);
  const std::vector<std::string> writes = {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"};
  for (int i = 1; i <= 20; i++) {
    ProcessResult r = f.RunOn({"-J-Xmx" + std::to_string(i) + "m", "a"}, writes);
    ASSERT_EQ(r.status(), 0) << r.describe();
    ASSERT_LE(Archives(f.Directory(), ".jsa").size(), 4u) << "after run " << i;
  }
  EXPECT_EQ(Archives(f.Directory(), ".jsa").size(), 4u);
  // The one of 17 MiB (made before those of 18 to 20) is used again, then three new ones come: it stays.
  ProcessResult again = f.RunOn({"-J-Xmx17m", "a"}, writes);
  EXPECT_EQ(ArchiveFixture::Trace(again).front().rfind("mapping ", 0), 0u) << again.describe();
  const std::string used = ArchiveFixture::Trace(again).front().substr(8);
  for (int i = 21; i <= 23; i++) f.RunOn({"-J-Xmx" + std::to_string(i) + "m", "a"}, writes);
  EXPECT_TRUE(fs::exists(used)) << used;
  EXPECT_EQ(Archives(f.Directory(), ".jsa").size(), 4u);
  EXPECT_EQ(Archives(f.Directory(), ".stamp").size(), 4u);
  EXPECT_EQ(Archives(f.Directory(), ".lock").size(), 4u);

  // Five heap sizes of `tool`: how many archives of its own are left.
  auto kept = [&f](const std::string& tool) {
    for (int i = 1; i <= 5; i++) {
      ProcessResult r = f.Run(tool, {"-J-Xmx" + std::to_string(i) + "m", "a"},
                              {"FAKE_JVM_SCRIPT=" + kMavenTool + ";archive=write"});
      EXPECT_EQ(r.status(), 0) << r.describe();
    }
    int own = 0;
    for (const std::string& name : Archives(f.Directory(), ".jsa")) own += name.rfind(tool + "-", 0) == 0;
    return own;
  };
  // A tool built to keep two keeps two of its own, and leaves the other tool's four alone.
  f.rt.add_launcher("mvn-cds-two", test_support::MavenLauncherKeepingTwoArchives());
  EXPECT_EQ(kept("mvn-cds-two"), 2);
  EXPECT_EQ(Archives(f.Directory(), ".jsa").size(), 6u);
  // So does a tool whose definition file says so.
  f.rt.add_launcher("mvn-file", test_support::ToolLauncher());
  f.rt.write("lib/mvn-file.tool", test_support::MavenToolFile("mvn-cds") + "CLASS_DATA_ARCHIVES 2\n");
  EXPECT_EQ(kept("mvn-file"), 2);
}

// An archive made from a VM that is gone is removed by the next run that holds a lock, whatever its age; one
// whose lock another run holds stays.
TEST(ClassDataArchiveBound, AnArchiveOfAVanishedVmGoes) {
  ArchiveFixture f;
  f.UseVm("old", kVm17);
  ASSERT_EQ(f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"}).status(), 0);
  const std::string old = f.Archive();
  ASSERT_TRUE(fs::exists(old));
  f.UseVm("new", kVm17);
  fs::remove_all(f.rt.root() + "/old");
  {
    int lock = open((old + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ProcessResult held = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"});
    EXPECT_EQ(held.status(), 0) << held.describe();
    EXPECT_TRUE(fs::exists(old)) << "its lock is held";
    close(lock);
  }
  ProcessResult r = f.RunOn({"-J-Xmx1g", "a"}, {"FAKE_JVM_SCRIPT=" + kTool + ";archive=write"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  for (const std::string suffix : {"", ".stamp", ".lock"}) EXPECT_FALSE(fs::exists(old + suffix)) << suffix;
  EXPECT_EQ(Archives(f.Directory(), ".jsa").size(), 2u);
}

}  // namespace
