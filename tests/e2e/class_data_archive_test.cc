// The class-data archive end to end on the fake VM: when the launcher asks the VM for one and with which
// options, the archive's name and directory, and the protocol by which a run maps only an archive it can vouch
// for. The fake VM lies in a VM installation of its own with a release file and a base archive, as real ones do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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
const char kTracePrefix[] = "Class-data archive: ";

void Write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// An installation with the fake VM in <root>/<dir>/lib/server, its release file and base archive beside it,
// and the user's cache directory at <root>/cache. Runs are traced.
class ArchiveFixture {
 public:
  ArchiveFixture() {
    rt.add_launcher("mvn", test_support::MavenLauncher());
    rt.add_launcher("mvn-cds", test_support::MavenLauncherWithArchive());
    UseVm("vm", kVm25);
  }
  // Lays out the VM installation `dir` with this release file (none when empty) and links the installation's VM
  // library to it.
  void UseVm(const std::string& dir, const std::string& release, bool baseArchive = true) {
    fs::path vm = fs::path(rt.root()) / dir;
    fs::create_directories(vm / "lib/server");
    fs::copy_file(test_support::FakeJvm(), vm / "lib/server/libjvm.so", fs::copy_options::overwrite_existing);
    fs::remove(vm / "release");
    fs::remove(vm / "lib/server/classes.jsa");
    if (!release.empty()) Write(vm / "release", release);
    if (baseArchive) Write(vm / "lib/server/classes.jsa", "");
    rt.remove("lib/amd64/server/libjvm.so");
    rt.link("lib/amd64/server/libjvm.so", (vm / "lib/server/libjvm.so").string());
  }
  std::string Cache() const { return rt.root() + "/cache"; }
  std::string Directory() const { return Cache() + "/zarn-launcher"; }

  // Runs bin/`launcher` with `env` after the defaults (the cache directory, tracing, the fake VM's script).
  ProcessResult Run(const std::string& launcher, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) const {
    std::vector<std::string> all = {"FAKE_JVM_SCRIPT=" + kTool + ";" + kMavenTool, "XDG_CACHE_HOME=" + Cache(),
                                    "_JAVA_LAUNCHER_DEBUG=1"};
    all.insert(all.end(), env.begin(), env.end());
    return rt.run_as(launcher, args, all);
  }
  // The tool wrapper with the archive switched on.
  ProcessResult RunOn(std::vector<std::string> args = {"a"}, const std::vector<std::string>& env = {}) const {
    args.insert(args.begin(), "-J-XXclassDataArchive");
    return Run("launcher", args, env);
  }
  // What the fake VM received after the launcher's process-id property, the last option without an archive.
  std::vector<std::string> ArchiveOptions() const {
    std::vector<std::string> all = rt.recorded("option ");
    auto pid = std::find_if(all.begin(), all.end(),
                            [](const std::string& o) { return o.rfind("-Dzarn.java.launcher.pid=", 0) == 0; });
    return pid == all.end() ? all : std::vector<std::string>(pid + 1, all.end());
  }
  // Every option with the process id left out, to compare two runs.
  std::vector<std::string> OptionsWithoutPid() const {
    std::vector<std::string> all = rt.recorded("option ");
    for (std::string& o : all)
      if (o.rfind("-Dzarn.java.launcher.pid=", 0) == 0) o = "-Dzarn.java.launcher.pid=";
    return all;
  }
  // The trace lines about the archive, without their prefix.
  static std::vector<std::string> Trace(const ProcessResult& r) {
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kTracePrefix, 0) == 0) lines.push_back(line.substr(sizeof kTracePrefix - 1));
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
  bool baseArchive;
  std::vector<std::string> args;       // after -J-XXclassDataArchive
  std::vector<std::string> env;
  std::vector<std::string> classes;    // files made under the installation's classes/ (a class-path entry)
  std::vector<std::string> options;    // what the VM receives after the launcher's properties
  std::vector<std::string> trace;
};
void PrintTo(const Asked& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kCreate25 = {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=@",
                                            "-Xlog:cds*=off", "-Xlog:aot*=off"};
const std::string kNoArchive = "none, the VM's release keeps no dynamic class-data archive: ";
const std::string kExcluding = "none, the run has an option under which the VM keeps no archive: ";
const std::string kSharing = "none, the run has a class-data sharing option of its own: ";

class AskedOfTheVm : public ::testing::TestWithParam<Asked> {};

TEST_P(AskedOfTheVm, ByItsReleaseAndTheRunsOptions) {
  const Asked& c = GetParam();
  ArchiveFixture f;
  f.UseVm("vm", c.release, c.baseArchive);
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
        Asked{"Vm25CreatesAutomatically", kVm25, true, {}, {}, {}, kCreate25, {"creating @ at exit"}},
        Asked{"Vm21HasNoAotLogTag", "JAVA_VERSION=\"21.0.2\"\n", true, {}, {}, {},
              {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=@", "-Xlog:cds*=off"}, {"creating @ at exit"}},
        // The fake VM writes no archive here.
        Asked{"Vm17WritesAtExit", kVm17, true, {}, {}, {}, {"-XX:ArchiveClassesAtExit=@.tmp", "-Xlog:cds*=off"},
              {"creating @ at exit", "@ not created, the VM wrote none"}},
        Asked{"Vm13WritesAtExit", "JAVA_VERSION=\"13\"\n", true, {}, {}, {},
              {"-XX:ArchiveClassesAtExit=@.tmp", "-Xlog:cds*=off"}, {"creating @ at exit", "@ not created, the VM wrote none"}},
        Asked{"Vm11HasNone", "JAVA_VERSION=\"11.0.22\"\n", true, {}, {}, {}, {}, {kNoArchive + "11.0.22"}},
        Asked{"Vm8HasNone", "JAVA_VERSION=\"1.8.0_392\"\n", true, {}, {}, {}, {}, {kNoArchive + "1.8.0_392"}},
        Asked{"NoReleaseFile", "", true, {}, {}, {}, {},
              {"none, the VM's installation has no release file: #/vm/release"}},
        Asked{"ReleaseWithoutVersion", "IMPLEMENTOR=\"x\"\n", true, {}, {}, {}, {},
              {"none, the VM's release file names no release: #/vm/release"}},
        Asked{"NoBaseArchive", kVm25, false, {}, {}, {}, {},
              {"none, the VM has no base archive: #/vm/lib/server/classes.jsa"}},
        // By the run's options and class path.
        Asked{"OwnSharingOption", kVm25, true, {"-J-Xshare:off", "a"}, {}, {}, {}, {kSharing + "-Xshare:off"}},
        Asked{"OwnArchiveFile", kVm25, true, {"-J-XX:SharedArchiveFile=/x.jsa", "a"}, {}, {}, {},
              {kSharing + "-XX:SharedArchiveFile=/x.jsa"}},
        Asked{"Agent", kVm25, true, {"-J-javaagent:/a.jar", "a"}, {}, {}, {}, {kExcluding + "-javaagent:/a.jar"}},
        Asked{"PatchedModule", kVm25, true, {"-J--patch-module=java.base=/p", "a"}, {}, {}, {},
              {kExcluding + "--patch-module=java.base=/p"}},
        Asked{"AgentInToolOptionsVariable", kVm25, true, {}, {"JAVA_TOOL_OPTIONS=-Xmx1g  -agentlib:jdwp=server=y"}, {},
              {}, {kExcluding + "-agentlib:jdwp=server=y"}},
        Asked{"SharingInLateOptionsVariable", kVm25, true, {}, {"_JAVA_OPTIONS=-Xshare:auto"}, {}, {},
              {kSharing + "-Xshare:auto"}},
        Asked{"UserLogsSharing", kVm25, true, {"-J-Xlog:cds=info", "a"}, {}, {},
              {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=@"}, {"creating @ at exit"}},
        Asked{"UserLogsSomethingElse", kVm25, true, {"-J-Xlog:gc:file=all.log", "a"}, {}, {}, kCreate25,
              {"creating @ at exit"}},
        Asked{"VersionOnly", kVm25, true, {"-J-version"}, {}, {}, {}, {"none, the run starts no tool"}},
        Asked{"DirectoryWithFilesOnTheClassPath", kVm25, true, {}, {}, {"zarn/misc/Version.class"}, {},
              {"none, a class-path entry is a directory with files, for which the VM writes no archive: #/rt/classes"}},
        Asked{"EmptyDirectoryOnTheClassPath", kVm25, true, {}, {}, {"./"}, kCreate25, {"creating @ at exit"}}),
    CaseName<Asked>);

// ---- the archive's name ----

// One archive per launcher, VM release, VM library, class path and launcher release; odd characters of a release
// become '_'.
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
  ASSERT_TRUE(std::regex_match(first, parts, std::regex(R"(launcher-25\.0\.3\+9-LTS-([0-9a-f]{8})-4\.2\.0_03-b11\.jsa)")))
      << first;
  EXPECT_EQ(name("launcher", {"a"}), first);
  std::string otherClassPath = name("launcher", {"-J-cp", "-J/elsewhere", "a"});
  f.UseVm("vm2", kVm25);
  std::string otherVmLibrary = name("launcher", {"a"});
  for (const std::string& other : {otherClassPath, otherVmLibrary}) {
    EXPECT_NE(other, first);
    EXPECT_EQ(other.substr(0, 22) + other.substr(30), first.substr(0, 22) + first.substr(30)) << other;
  }
  f.UseVm("vm3", "JAVA_VERSION=\"25\"\nJAVA_RUNTIME_VERSION=\"25 beta/1\"\n");
  EXPECT_TRUE(std::regex_match(name("launcher", {"a"}), std::regex(R"(launcher-25_beta_1-[0-9a-f]{8}-4\.2\.0_03-b11\.jsa)")));
  EXPECT_EQ(name("mvn-cds", {"a"}).rfind("mvn-cds-25_beta_1-", 0), 0u);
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
      if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
      return;
  }
  FAIL() << "no way to make " << path << " of kind " << made.kind;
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
  ProcessResult r = f.RunOn({"a"}, env);
  EXPECT_EQ(r.status(), 0) << r.describe();
  if (c.directory.empty()) {
    EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{f.Expand(c.trace)}) << r.describe();
    EXPECT_EQ(f.ArchiveOptions(), std::vector<std::string>{});
    return;
  }
  std::string directory = f.Expand(c.directory);
  std::string archive = f.Archive(directory);
  EXPECT_EQ(ArchiveFixture::Trace(r), std::vector<std::string>{"creating " + archive + " at exit"}) << r.describe();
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
        Place{"ColonInThePath", {"XDG_CACHE_HOME=#/a:b"}, {}, "",
              "none, the VM's archive options cannot carry ':' or '%' in a path: #/a:b/zarn-launcher"}),
    CaseName<Place>);

// Without room for a new archive, a run writes none: a VM that runs out of space while it writes one at exit
// fails the run.
TEST(ArchiveDirectory, WithoutRoomNoArchiveIsWritten) {
  ArchiveFixture f;
  fs::create_directories(f.Cache());
  test_support::ProcessSpec spec;
  spec.argv = {"/usr/bin/unshare", "--mount", "--fork", "/bin/bash", "-c",
               "/usr/bin/mount -t tmpfs -o size=1m none \"$0\" && exec \"$@\"", f.Cache(), f.rt.launcher(),
               "-J-XXclassDataArchive", "a"};
  spec.env = f.rt.environment({"FAKE_JVM_SCRIPT=" + kTool, "XDG_CACHE_HOME=" + f.Cache(), "_JAVA_LAUNCHER_DEBUG=1"});
  ProcessResult r = f.rt.run_spec(spec);
  if (r.status() != 0 && ArchiveFixture::Trace(r).empty())
    GTEST_SKIP() << "this machine cannot mount a small file system in a mount namespace:\n" << r.describe();
  EXPECT_EQ(ArchiveFixture::Trace(r),
            std::vector<std::string>{"none, too little free space to write an archive: no archive yet"})
      << r.describe();
  EXPECT_EQ(f.ArchiveOptions(), std::vector<std::string>{});
}

// ---- the stamp protocol ----

// What a step of the sequence does before its run.
enum class Before { kNothing, kAppendToArchive, kRewriteArchive, kUpgradeClassPath, kLockArchive, kUnlockArchive };

// One run in a sequence: what happens to the archive before it, the fake VM's script, and what the run shows.
struct Step {
  const char* name;
  Before prepare;
  std::string script;   // the fake VM's script after the tool's class
  int status;           // -1: killed
  std::vector<std::string> trace;
  bool lastLineOnly;    // only the last trace line is the same on both VMs
  std::string mapped;   // what the fake VM was given to map: "checked" (through /proc/self/fd), "holder" (the
                        // path, on VM 25 the run holding the lock), "creating" (the path of a missing archive on
                        // VM 25, nothing on VM 17), or "" (nothing)
};

const std::vector<std::string> kRecreated = {"removed @: the archive does not match its stamp", "creating @ at exit",
                                             "created @"};

// The same sequence on a VM that creates archives itself (25) and on one that writes them at exit (17).
class StampProtocol : public ::testing::TestWithParam<std::string> {
 protected:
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
      case Before::kUpgradeClassPath: {
        // As a package upgrade leaves a file: new, with the modification time it had when the package was built.
        f.rt.write("lib/tools.jar", "");
        struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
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
  // What the fake VM recorded of the archive it was given, as `Step::mapped` names it.
  std::vector<std::string> Mapped(const std::string& how) const {
    bool vm25 = GetParam() == "Vm25";
    if (how.empty() || (how == "creating" && !vm25)) return {};
    std::string path = how == "checked" || (how == "holder" && !vm25) ? "/proc/self/fd/N" : f.Archive();
    return {path + ": " + (how == "creating" ? "missing" : "fake class data")};
  }
  ArchiveFixture f;
  int lock = -1;
};

TEST_P(StampProtocol, MapsOnlyAnArchiveTheLauncherVouchesFor) {
  f.UseVm("vm", GetParam() == "Vm25" ? kVm25 : kVm17);
  const std::string write = ";archive=write";
  const Step steps[] = {
      {"FirstRunCreates", Before::kNothing, write, 0, {"creating @ at exit", "created @"}, false, "creating"},
      {"SecondRunMaps", Before::kNothing, write, 0, {"mapping @"}, false, "holder"},
      {"AppendedBytes", Before::kAppendToArchive, write, 0, kRecreated, false, "creating"},
      {"SameSizeAndTimesOtherContent", Before::kRewriteArchive, write, 0, kRecreated, false, "creating"},
      {"ExitThroughTheVm", Before::kAppendToArchive, ";class=com/zarn/java/util/jar/pack/Driver:exit=3" + write, 3,
       kRecreated, false, "creating"},
      {"CrashWhileWriting", Before::kAppendToArchive, ";archive=crash", -1,
       {"removed @: the archive does not match its stamp", "creating @ at exit"}, false, "creating"},
      // VM 25 left half an archive, VM 17 half a temporary file.
      {"AfterTheCrash", Before::kNothing, write, 0, {"created @"}, true, "creating"},
      {"AnotherRunHoldsTheLock", Before::kLockArchive, write, 0, {"mapping @"}, false, "checked"},
      {"AnotherRunHoldsTheLockOfADamagedArchive", Before::kAppendToArchive, write, 0,
       {"none, another run holds the archive's lock and no checked archive is there: the archive does not match its "
        "stamp"},
       false, ""},
      {"LockReleased", Before::kUnlockArchive, write, 0, kRecreated, false, "creating"},
      {"ClassPathUpgraded", Before::kUpgradeClassPath, write, 0,
       {"removed @: the archive is older than the tool's class path or the VM", "creating @ at exit", "created @"},
       false, "creating"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_NO_FATAL_FAILURE(Prepare(step.prepare));
    ProcessResult r = f.RunOn({"a"}, {"FAKE_JVM_SCRIPT=" + kTool + step.script});
    EXPECT_EQ(r.status(), step.status) << r.describe();
    std::vector<std::string> trace = ArchiveFixture::Trace(r);
    if (step.lastLineOnly && !trace.empty()) trace.erase(trace.begin(), trace.end() - 1);
    EXPECT_EQ(trace, f.Expand(step.trace)) << r.describe();
    std::vector<std::string> maps;
    for (const std::string& map : f.rt.recorded("archive map "))
      maps.push_back(std::regex_replace(map, std::regex("^/proc/self/fd/[0-9]+"), "/proc/self/fd/N"));
    EXPECT_EQ(maps, Mapped(step.mapped)) << r.describe();
  }
  EXPECT_EQ(test_support::ReadFile(f.Archive()), "fake class data\n");
}

INSTANTIATE_TEST_SUITE_P(Releases, StampProtocol, ::testing::Values("Vm25", "Vm17"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
