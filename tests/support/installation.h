// A launcher installation laid out in a temporary directory for one test, removed afterwards: the launcher
// copied into bin/ (it finds itself through /proc/self/exe), the support library in lib/amd64/strov/, a
// jvm.cfg, and a VM library that is either the fake VM or a symbolic link to a real one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_process.h"

namespace test_support {

class Installation {
 public:
  // An installation whose "-server" flavour is the fake VM, and whose libjava.so is an empty file, in the
  // directory `home_name` of a new temporary directory.
  explicit Installation(const std::string& home_name = "rt");
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Makes this an installation of the real VM library `libjvm`: server/libjvm.so and libjava.so link to it.
  void use_real_vm(const std::string& libjvm);

  // Puts the fake VM into a VM installation of its own, <root>/vm, with a release file holding `release` (none
  // when empty), as a real VM's installation has one; the "-server" VM links to it.
  void use_fake_vm_release(const std::string& release);

  const std::string& home() const { return home_; }
  // Where the temporary tree lives; the home is a directory below it.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return home_ + "/" + relative; }
  std::string launcher() const { return path("bin/launcher"); }
  // Copies another launcher of the family into bin/ under `name`.
  void add_launcher(const std::string& name, const std::string& executable) const;

  void write(const std::string& relative, const std::string& content, unsigned mode = 0644) const;
  void link(const std::string& relative, const std::string& target) const;
  void remove(const std::string& relative) const;
  void write_jvm_cfg(const std::string& content) const { write("lib/amd64/jvm.cfg", content); }

  // Runs the launcher with `args` after the program name. The environment holds PATH, a UTF-8 locale, the
  // fake VM's record file and `env` (which overrides by name; "NAME" alone removes a variable).
  ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;
  // Runs bin/`name` in the same way.
  ProcessResult run_as(const std::string& name, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) const;
  ProcessResult run_spec(const ProcessSpec& spec) const;
  std::vector<std::string> environment(const std::vector<std::string>& env) const;

  // The fake VM's record lines, and those that begin with `prefix` (with the prefix removed).
  std::vector<std::string> record() const;
  std::vector<std::string> recorded(const std::string& prefix) const;
  // The VM options the fake VM recorded, without the application home, the launcher property and the process id,
  // which every run has.
  std::vector<std::string> recorded_user_options() const;
  // The hand-over variables ("_JAVA_...") in the environment the fake VM recorded; none should reach it.
  std::vector<std::string> hand_over_seen_by_vm() const;
  std::string record_path() const { return root_ + "/fake-jvm.record"; }

 private:
  std::string root_;
  std::string home_;
};

// The recording splash library, and its variant without "SplashLoadFile".
std::string FakeSplash();
std::string FakeSplashWithoutLoadFile();

// A program that records how it was started in the file named by RECORDING_LAUNCHER_FILE.
std::string RecordingLauncher();

// The general launcher (no compiled-in tool), and one built with another release text.
std::string GeneralLauncher();
std::string GeneralLauncherOtherRelease();
// The test build's tool launcher for the machine's Maven, the same built with a class-data archive, and with an
// archive of which it keeps two.
std::string MavenLauncher();
std::string MavenLauncherWithArchive();
std::string MavenLauncherKeepingTwoArchives();
// The prebuilt tool-launcher, and the text of the definition file of the test build's Maven launcher `name`
// ("mvn", "mvn-cds"), written from the same definition.
std::string ToolLauncher();
std::string MavenToolFile(const std::string& name);
// A test tool launcher running app.Main with the class path /lib/* and /classes under the installation.
std::string WildcardToolLauncher();

// The launcher with the support library linked in.
std::string LauncherWithStaticSupport();

// The fake VM library variants built for the tests.
std::string FakeJvm();
std::string FakeJvmWithoutDefaults();
std::string FakeJvmWithoutCreate();

// A library to preload into a launcher, whose posix_spawn returns only once the process it started has ended.
std::string SpawnWaits();

// The name of a case of a test table, for INSTANTIATE_TEST_SUITE_P: the case's `name` field.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// `text` with every `placeholder` character replaced by `value`.
std::string Substitute(std::string text, char placeholder, const std::string& value);

// `trace` with the figure of every timed line ("<figure> micro seconds to <step>") replaced by "N", so that a
// test can compare the rest exactly; a figure that is not a decimal number stays as it is.
std::string FiguresAsN(const std::string& trace);

// The figures of the timed trace lines, by step ("LoadJavaVM", "parse jvm.cfg", ...), in the order written.
std::map<std::string, std::vector<long>> TimedFigures(const std::string& trace);

// Reads a whole file.
std::string ReadFile(const std::string& path);

// Whether the file at `path` can be locked (flock) within `seconds`: no other process holds it, as a background
// creation of a class-data cache holds its lock file until it ends. Releases it again.
bool WaitUntilUnlocked(const std::string& path, int seconds);

}  // namespace test_support
