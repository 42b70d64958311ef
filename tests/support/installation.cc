/*
 * Builds a throwaway launcher installation under a fresh temporary directory and runs programs
 * from its bin/ directory. The constructor lays out the tree and the destructor deletes it. write,
 * link and remove edit the tree between runs. Each run goes through run_spec, which deletes the
 * fake VM's record file and then calls run_process; record and recorded then read only what that
 * run left. The free functions find the build's test programs and libraries, rewrite or parse
 * timing traces, and wait for another process's file lock.
 */
#include "installation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

// Each of these accessors returns the text of the macro it names; MavenToolFile instead reads the
// named .tool file from that directory.
std::string FakeSplash() { return FAKE_SPLASH_LIB; }
std::string FakeSplashWithoutLoadFile() { return FAKE_SPLASH_WITHOUT_LOAD_FILE_LIB; }
std::string RecordingLauncher() { return RECORDING_LAUNCHER_EXE; }
std::string GeneralLauncher() { return GENERAL_LAUNCHER_EXE; }
std::string GeneralLauncherOtherRelease() { return GENERAL_LAUNCHER_OTHER_RELEASE_EXE; }
std::string MavenLauncher() { return MAVEN_LAUNCHER_EXE; }
std::string ToolLauncher() { return TOOL_LAUNCHER_EXE; }
std::string MavenToolFile(const std::string& name) { return ReadFile(std::string(MAVEN_TOOL_FILES) + "/" + name + ".tool"); }
std::string MavenLauncherWithArchive() { return MAVEN_LAUNCHER_WITH_ARCHIVE_EXE; }
std::string MavenLauncherKeepingTwoArchives() { return MAVEN_LAUNCHER_KEEPING_TWO_EXE; }
std::string WildcardToolLauncher() { return WILDCARD_TOOL_EXE; }
std::string LauncherWithStaticSupport() { return LAUNCHER_STATIC_SUPPORT_EXE; }
std::string FakeJvm() { return FAKE_JVM_LIB; }
std::string FakeJvmWithoutDefaults() { return FAKE_JVM_WITHOUT_DEFAULTS_LIB; }
std::string FakeJvmWithoutCreate() { return FAKE_JVM_WITHOUT_CREATE_LIB; }
std::string SpawnWaits() { return SPAWN_WAITS_LIB; }

std::string Substitute(std::string text, char placeholder, const std::string& value) {
  // Resuming the search after the inserted value means a value that itself holds the placeholder
  // is not rescanned: Substitute("a%b%", '%', "x%") gives "ax%bx%". An empty value deletes each
  // placeholder.
  for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
    text.replace(at, 1, value);
  return text;
}

std::string FiguresAsN(const std::string& trace) {
  static const std::string timed = " micro seconds to ";
  std::string result;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(timed);
    // A line is rewritten only when everything before the timed phrase is digits, so "1234 micro
    // seconds to parse jvm.cfg" becomes "N micro seconds to parse jvm.cfg". In "-5 micro seconds
    // to x" the first non-digit is at 0, so that line stays as it is.
    if (at != std::string::npos && at > 0 && line.find_first_not_of("0123456789") == at) line.replace(0, at, "N");
    result += line + "\n";
  }
  // getline drops each newline and the loop adds one after every line, so a final newline the
  // trace never had is taken off again. An empty trace gives an empty result and is never popped.
  if (!trace.empty() && trace.back() != '\n') result.pop_back();
  return result;
}

std::map<std::string, std::vector<long>> TimedFigures(const std::string& trace) {
  static const std::regex timed("(-?[0-9]+) micro seconds to (.*)");
  std::map<std::string, std::vector<long>> figures;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // regex_match must cover the whole line, so "12 micro seconds to LoadJavaVM" adds 12 to
    // figures["LoadJavaVM"], while text before or after the pattern excludes the line.
    if (std::regex_match(line, m, timed)) figures[m[2]].push_back(std::stol(m[1]));
  }
  return figures;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened inserts no characters, so the result is empty. record() depends
  // on this when no run has written the record file.
  text << in.rdbuf();
  return text.str();
}

Installation::Installation(const std::string& home_name) {
  const char* tmp = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the XXXXXX part of the buffer in
  // place, which is why root_ is taken from pattern afterwards.
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/launcher-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  home_ = root_ + "/" + home_name;
  // copy_file does not create directories, so bin/ must exist first. write and link create their
  // own parent directories.
  fs::create_directories(path("bin"));
  fs::copy_file(LAUNCHER_EXE, launcher());
  fs::create_directories(path("lib/amd64/strov"));
  fs::copy_file(STROV_LIB, path("lib/amd64/strov/libstrov.so"));
  write("lib/amd64/libjava.so", "");
  write_jvm_cfg("-server KNOWN\n");
  link("lib/amd64/server/libjvm.so", FakeJvm());
}

Installation::~Installation() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ignored);
}

void Installation::use_real_vm(const std::string& libjvm) {
  // A VM library at <vm>/lib/server/libjvm.so gives <vm>/lib, where libjava.so is looked for next
  // to the server directory.
  fs::path vm_lib_dir = fs::path(libjvm).parent_path().parent_path();
  // create_symlink throws when the name already exists, so each old file is removed before it is
  // linked.
  remove("lib/amd64/libjava.so");
  link("lib/amd64/libjava.so", (vm_lib_dir / "libjava.so").string());
  remove("lib/amd64/server/libjvm.so");
  link("lib/amd64/server/libjvm.so", libjvm);
}

std::vector<std::string> Installation::recorded_user_options() const {
  std::vector<std::string> options;
  for (const std::string& option : recorded("option "))
    if (option.rfind("-Dapplication.home=", 0) != 0 && option.rfind("-Dzarn.java.launcher", 0) != 0)
      options.push_back(option);
  return options;
}

void Installation::use_fake_vm_release(const std::string& release) {
  fs::path vm = fs::path(root_) / "vm";
  fs::create_directories(vm / "lib/server");
  // Overwriting lets this be called again in the same installation with another release.
  fs::copy_file(FakeJvm(), vm / "lib/server/libjvm.so", fs::copy_options::overwrite_existing);
  // The old release file is deleted first, so an empty release leaves none at all rather than an
  // empty one.
  fs::remove(vm / "release");
  if (!release.empty()) std::ofstream(vm / "release") << release;
  remove("lib/amd64/server/libjvm.so");
  link("lib/amd64/server/libjvm.so", (vm / "lib/server/libjvm.so").string());
}

void Installation::add_launcher(const std::string& name, const std::string& executable) const {
  fs::copy_file(executable, path("bin/" + name), fs::copy_options::overwrite_existing);
}

void Installation::write(const std::string& relative, const std::string& content, unsigned mode) const {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  // The mode is set after writing, so it also applies when the file already existed with other
  // permissions.
  chmod(file.c_str(), mode);
}

void Installation::link(const std::string& relative, const std::string& target) const {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  fs::create_symlink(target, file);
}

void Installation::remove(const std::string& relative) const { fs::remove_all(path(relative)); }

std::vector<std::string> Installation::environment(const std::vector<std::string>& env) const {
  std::vector<std::string> result = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "FAKE_JVM_RECORD=" + record_path()};
  // A sanitized build's settings reach the launcher processes too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) result.push_back(std::string(name) + "=" + value);
  }
  for (const std::string& entry : env) {
    // For an entry without '=', find gives npos and the whole entry is the name. The entry then
    // only removes that variable: {"PATH=/x", "LC_ALL"} replaces PATH and drops LC_ALL. A later
    // entry of the same name wins over an earlier one.
    std::string name = entry.substr(0, entry.find('='));
    std::erase_if(result, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    if (entry.find('=') != std::string::npos) result.push_back(entry);
  }
  return result;
}

ProcessResult Installation::run(const std::vector<std::string>& args, const std::vector<std::string>& env) const {
  return run_as("launcher", args, env);
}

ProcessResult Installation::run_as(const std::string& name, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) const {
  ProcessSpec spec;
  spec.argv = {path("bin/" + name)};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = environment(env);
  return run_spec(spec);
}

ProcessResult Installation::run_spec(const ProcessSpec& spec) const {
  // Deleting the record first makes record() reflect only this run, or nothing when the VM was
  // never loaded.
  fs::remove(record_path());
  return run_process(spec);
}

std::vector<std::string> Installation::record() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(record_path()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Installation::recorded(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : record())
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

bool WaitUntilUnlocked(const std::string& path, int seconds) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A lock file that does not exist cannot be held, so there is nothing to wait for.
  if (fd < 0) return true;
  bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  // A retry every 50 ms, twenty per second, so seconds = 3 allows 60 retries after the first try.
  // A count of zero or less makes a single attempt.
  for (int waited = 0; locked && waited < seconds * 20; waited++) {
    usleep(50 * 1000);
    locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  }
  // Closing the descriptor also releases a lock this process obtained.
  close(fd);
  return !locked;
}

std::vector<std::string> Installation::hand_over_seen_by_vm() const {
  std::vector<std::string> seen;
  for (const std::string& entry : recorded("env "))
    if (entry.rfind("_JAVA_", 0) == 0) seen.push_back(entry);
  return seen;
}

}  // namespace test_support
