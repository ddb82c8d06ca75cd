#pragma once
// A child program with pipes to its standard input and output (and, when
// asked, its standard error): how the editor runs a helper program such as
// the emulator host and talks to it. The parent's end of each pipe is
// close-on-exec, so a second child never holds the first one's pipes open.
// Every child, piped or detached, starts with every signal at its default
// action and none blocked, whatever this process ignores or blocks.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tw::core::platform {

struct ChildOptions {
  std::vector<std::string> args;                          // after the program's own name
  std::vector<std::pair<std::string, std::string>> env;  // set on top of this process's environment
  bool pipe_stderr = false;                               // else the child shares this process's
  // When set, no pipes are made: the child reads the null device and writes
  // its standard output and error to these open descriptors (this process
  // keeps its own), as a program running unattended with a log does.
  std::optional<std::pair<int, int>> output_to;
  std::optional<std::filesystem::path> working_dir;        // else this process's
  // When set, the child leads a process group of its own, and kill() ends
  // the whole group: what the child started too (a wrapper's server), which
  // would otherwise outlive it.
  bool own_process_group = false;
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildExit {
  std::optional<int> status;
  std::optional<int> signal;
  bool operator==(const ChildExit&) const = default;
};

class ChildProcess {
 public:
  // Starts `program`; fails with "{program}: {system error}". From the first
  // start on, this process ignores SIGPIPE (a write to an ended child's input
  // fails with EPIPE).
  static std::expected<ChildProcess, std::string> spawn(const std::filesystem::path& program,
                                                        const ChildOptions& options = {});
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  // A child still running is killed and waited for.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_; }    // -1 once closed
  int stdout_fd() const { return out_; }  // -1 once closed
  int stderr_fd() const { return err_; }  // -1 unless piped

  void close_stdin();
  void close_stdout();
  // Waits for the child to end, at most `limit`; none when it still runs.
  std::optional<ChildExit> wait_for(std::chrono::milliseconds limit);
  ChildExit wait();
  // Ends the child (with its process group, when it leads one) by SIGKILL.
  void kill();

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool group_ = false;
  std::optional<ChildExit> exit_;
};

// Starts `program`, found on PATH, with exactly `args` as its arguments (no
// shell reads them), sharing this process's standard streams, and does not
// wait for it; its exit is collected in the background. A program that
// can't be found or started gives the system's reason.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Starts `program` as spawn_detached does and waits at most `settle` for it
// to end. A program that ends with a status other than 0, or by a signal,
// failed ("xdg-open ended with status 3"); one that ends well, or is still
// running when `settle` is over (an opener that stays while the window it
// opened is shown), started. Its end is collected in the background either way.
std::expected<void, std::string> spawn_and_settle(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds settle);

// Reads everything from `fd` until its end.
std::string read_all_fd(int fd);

// The variable's value (none when unset), taken out of this process's
// environment so that no program it starts from then on inherits it, and
// overwritten where it stood, so the process's /proc/PID/environ no longer
// shows it: for a secret handed to this process alone. Call it before another
// thread reads the environment.
std::optional<std::string> take_environment_variable(const char* name);

}  // namespace tw::core::platform
