#pragma once
// A child program with pipes to its standard input and output (and, when
// asked, its standard error): how the editor runs a helper program such as
// the emulator host and talks to it. The parent's end of each pipe is
// close-on-exec, so a second child never holds the first one's pipes open.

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
  // fails with EPIPE); the child starts with the default action.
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
  void kill();

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<ChildExit> exit_;
};

// Reads everything from `fd` until its end.
std::string read_all_fd(int fd);

}  // namespace tw::core::platform
