/*
 * Runs one child process per call, through fork and execve, and collects its output and wait
 * status. run_process makes three close-on-exec pipes: for standard output, for standard error,
 * and a report pipe the child uses to send errno when it fails before or during exec. The parent
 * reads both output pipes with poll until both reach end of file, kills the child when the
 * deadline passes, and sends signals once given texts appear on standard output. describe and the
 * gtest assertions turn a ProcessResult into readable failure messages.
 */
#include "run_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (unsigned char c : text) {
    // Quotes and backslashes are escaped so the quoted text reads back unambiguously; newline is
    // handled before the general control-character case.
    if (c == '"' || c == '\\') {
      result += '\\';
      result += static_cast<char>(c);
    } else if (c == '\n') {
      result += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      static const char digits[] = "0123456789abcdef";
      result += "\\x";
      result += digits[c >> 4];
      result += digits[c & 0xf];
    } else {
      result += static_cast<char>(c);
    }
  }
  return result + "\"";
}

std::string status_text(const ProcessResult& result) {
  if (!result.started()) return "not started: " + result.start_error;
  const int status = result.wait_status;
  std::ostringstream text;
  if (WIFEXITED(status)) {
    text << "exited with status " << WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    text << "killed by signal " << WTERMSIG(status) << " (" << (name ? name : "?") << ")";
    if (WCOREDUMP(status)) text << ", core dumped";
  } else {
    text << "ended with wait status " << status;
  }
  return text.str();
}

// The pointers refer into `strings`, which must stay alive and unchanged until execve. The
// trailing null ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void start_child(const char* program, const char* cwd, char* const* argv, char* const* envp,
                              bool ignore_sigabrt, bool own_group, int out_fd, int err_fd, int report_fd) {
  // The parent also calls setpgid for the child, so the group exists whichever process runs first
  // after fork.
  if (own_group) setpgid(0, 0);
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
      dup2(err_fd, STDERR_FILENO) < 0) {
    const int error = errno;
    (void)!write(report_fd, &error, sizeof error);
    _exit(127);
  }

  sigset_t none;
  sigemptyset(&none);
  // A forked child inherits the parent's blocked signals and keeps them across exec, so the mask
  // is cleared.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction abort_action;
  memset(&abort_action, 0, sizeof abort_action);
  abort_action.sa_handler = ignore_sigabrt ? SIG_IGN : SIG_DFL;
  sigemptyset(&abort_action.sa_mask);
  sigaction(SIGABRT, &abort_action, nullptr);
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);

  if (cwd[0] != '\0' && chdir(cwd) != 0) {
    const int error = errno;
    (void)!write(report_fd, &error, sizeof error);
    _exit(127);
  }
  // execve returns only on failure. On success the close-on-exec report pipe closes, and the
  // parent's read sees end of file.
  execve(program, argv, envp);
  const int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

std::string ProcessResult::describe() const {
  std::ostringstream text;
  text << "command:";
  for (const std::string& arg : argv) {
    // The length is checked before each argument, so the command line stops growing after about
    // 2000 characters and gives the argument count instead.
    if (text.tellp() > 2000) {
      text << " ... (" << argv.size() << " arguments in all)";
      break;
    }
    text << ' ' << quoted(arg);
  }
  text << "\nstatus: " << status_text(*this);
  if (timed_out) text << " (killed after running too long)";
  text << "\nstdout (" << out.size() << " bytes): " << quoted(out);
  text << "\nstderr (" << err.size() << " bytes): " << quoted(err) << '\n';
  return text.str();
}

ProcessResult run_process(const ProcessSpec& spec) {
  ProcessResult result;
  result.argv = spec.argv;
  if (spec.argv.empty()) {
    result.start_error = "no program given";
    return result;
  }

  // Everything the child needs is made before the fork.
  std::vector<std::string> argv_strings = spec.argv;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<std::string> env_strings = spec.env.value_or(std::vector<std::string>{});
  std::vector<char*> env = pointers(env_strings);
  // Without spec.env the child inherits this process's environment through environ.
  char* const* envp = spec.env ? env.data() : environ;

  int out_pipe[2], err_pipe[2], report_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.start_error = std::string("pipe: ") + strerror(errno);
    return result;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.start_error = std::string("pipe: ") + strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    result.start_error = std::string("pipe: ") + strerror(errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    return result;
  }

  // The pipes are close-on-exec, but dup2 clears that flag on the copies it makes, so standard
  // output and error survive exec while the original descriptors close.
  const pid_t pid = fork();
  if (pid == 0) {
    const char* program = spec.program.empty() ? argv[0] : spec.program.c_str();
    start_child(program, spec.cwd.c_str(), argv.data(), envp, spec.ignore_sigabrt,
                !spec.signals_after_output.empty(), out_pipe[1], spec.stderr_to_stdout ? out_pipe[1] : err_pipe[1],
                report_pipe[1]);
  }
  if (pid > 0 && !spec.signals_after_output.empty()) setpgid(pid, pid);
  // errno is saved here because the close calls below may overwrite fork's error.
  const int fork_error = errno;
  // The parent closes its write ends, so each read end sees end of file once the child and its
  // descendants close theirs.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(report_pipe[1]);
  if (pid < 0) {
    result.start_error = std::string("fork: ") + strerror(fork_error);
    for (int fd : {out_pipe[0], err_pipe[0], report_pipe[0]}) close(fd);
    return result;
  }

  // The report pipe closes on a successful exec and carries errno otherwise.
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report_pipe[0]);
  // Only a complete int means the child reported an error. The loop below still drains the pipes,
  // and waitpid reaps the child that exited with 127.
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    result.start_error = "cannot run " + spec.argv[0] + ": " + strerror(exec_error);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.timeout_seconds);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  size_t signals_sent = 0;
  int open_count = 2;
  while (open_count > 0) {
    const long remaining_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Once the deadline passes, the child is killed once and poll then blocks without limit until
    // the pipes close.
    if (remaining_ms <= 0 && !result.timed_out) {
      result.timed_out = true;
      kill(pid, SIGKILL);
    }
    if (poll(fds, 2, result.timed_out ? -1 : static_cast<int>(remaining_ms)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        // Only standard output is checked. A single read may already hold several texts in turn,
        // so every matching signal is sent at once, each to the whole group through the negative
        // pid.
        while (i == 0 && signals_sent < spec.signals_after_output.size() &&
               result.out.find(spec.signals_after_output[signals_sent].first) != std::string::npos)
          kill(-pid, spec.signals_after_output[signals_sent++].second);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Descriptors are still open here only when poll failed with an error other than EINTR.
  for (const struct pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }

  // Waiting after the pipes close collects the exit status and keeps the child from staying a
  // zombie.
  while (waitpid(pid, &result.wait_status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

int ProcessResult::status() const {
  // A child that never started keeps wait_status 0, which would read as exit status 0, so
  // started() is checked first.
  return started() && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

::testing::AssertionResult ExitedWith(const ProcessResult& result, int code) {
  // started() is checked first for the same reason: a run that never started has wait_status 0,
  // which would pass as a normal exit with status 0.
  if (result.started() && WIFEXITED(result.wait_status) &&
      WEXITSTATUS(result.wait_status) == code) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected exit status " << code << "\n"
                                       << result.describe();
}

::testing::AssertionResult KilledBySignal(const ProcessResult& result, int signal_number) {
  if (result.started() && WIFSIGNALED(result.wait_status) &&
      WTERMSIG(result.wait_status) == signal_number) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected death by signal " << signal_number << "\n"
                                       << result.describe();
}

::testing::AssertionResult WroteNothing(const ProcessResult& result) {
  if (result.started() && result.out.empty() && result.err.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected no output at all\n" << result.describe();
}

::testing::AssertionResult WroteNothingToStdout(const ProcessResult& result) {
  if (result.started() && result.out.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected nothing on stdout\n" << result.describe();
}

}  // namespace test_support
