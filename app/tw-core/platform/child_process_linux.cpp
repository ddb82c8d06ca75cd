#include "tw-core/platform/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace tw::core::platform {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = fds[0];
  p.write = fds[1];
  return true;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Spawn attributes under which a child starts as a fresh program would:
// every signal at its default action (this process ignores SIGPIPE, and may
// ignore others) and none blocked (whatever the spawning thread blocks).
class DefaultSignals {
 public:
  // With `own_group`, the child also leads a new process group.
  explicit DefaultSignals(bool own_group = false) {
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
      posix_spawnattr_setpgroup(&attr_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attr_); }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

ChildExit decode(int status) {
  ChildExit e;
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::filesystem::path& program,
                                                             const ChildOptions& options) {
  Pipe in, out, err;
  auto fail = [&](int code) {
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) close_fd(*fd);
    return std::unexpected(program.string() + ": " + std::strerror(code));
  };
  const bool piped = !options.output_to;
  if (piped && (!make_pipe(in) || !make_pipe(out) || (options.pipe_stderr && !make_pipe(err)))) return fail(errno);

  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> env_map;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env_map[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) env_map[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env_map) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A child that ends while its input pipe is open must not take this
  // process with it: writes to the pipe fail with EPIPE instead of raising
  // SIGPIPE. The child starts with the default action all the same.
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  const DefaultSignals attr(options.own_process_group);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (piped) {
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    if (options.pipe_stderr) posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, options.output_to->first, 1);
    posix_spawn_file_actions_adddup2(&actions, options.output_to->second, 2);
  }
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, attr.get(), argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(rc);

  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  ChildProcess child;
  child.pid_ = pid;
  child.in_ = in.write;
  child.out_ = out.read;
  child.err_ = err.read;
  child.group_ = options.own_process_group;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      group_(o.group_),
      exit_(std::move(o.exit_)) {}

ChildProcess::~ChildProcess() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (pid_ > 0 && !exit_) {
    kill();
    (void)wait();
  }
}

void ChildProcess::close_stdin() { close_fd(in_); }
void ChildProcess::close_stdout() { close_fd(out_); }

std::optional<ChildExit> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (exit_) return exit_;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_ = decode(status);
      return exit_;
    }
    if (r < 0 && errno != EINTR) {
      exit_ = ChildExit{};
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

ChildExit ChildProcess::wait() {
  if (exit_) return *exit_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  exit_ = r == pid_ ? decode(status) : ChildExit{};
  return *exit_;
}

// A group is ended while its leader is not yet waited for, so that its
// number can't have passed to another process's group.
void ChildProcess::kill() {
  if (pid_ > 0 && !exit_) ::kill(group_ ? -pid_ : pid_, SIGKILL);
}

namespace {

// What the reaper learnt of a started program, shared with whoever waits for it.
struct Outcome {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  int status = 0;
};

// Starts the program with default signal actions and a thread that collects
// its end, so it never lingers as a zombie; the reaper tells `outcome` (when
// given) how it ended. The system's reason when it couldn't start.
std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args,
                                                std::shared_ptr<Outcome> outcome) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const DefaultSignals attr;
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, program.c_str(), nullptr, attr.get(), argv.data(), environ);
  if (failed != 0) return std::unexpected(std::strerror(failed));
  std::thread([pid, outcome = std::move(outcome)] {
    pthread_setname_np(pthread_self(), "spawn reaper");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!outcome) return;
    {
      std::lock_guard lock(outcome->mutex);
      outcome->ended = true;
      outcome->status = status;
    }
    outcome->changed.notify_all();
  }).detach();
  return {};
}

}  // namespace

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  return start_detached(program, args, nullptr);
}

std::expected<void, std::string> spawn_and_settle(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds settle) {
  auto outcome = std::make_shared<Outcome>();
  if (auto started = start_detached(program, args, outcome); !started) return started;
  std::unique_lock lock(outcome->mutex);
  if (!outcome->changed.wait_for(lock, settle, [&] { return outcome->ended; })) return {};
  const ChildExit ended = decode(outcome->status);
  if (ended.status == 0) return {};
  if (ended.status) return std::unexpected(program + " ended with status " + std::to_string(*ended.status));
  return std::unexpected(program + " ended by signal " + std::to_string(ended.signal.value_or(0)));
}

std::string read_all_fd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

std::optional<std::string> take_environment_variable(const char* name) {
  char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string taken(value);
  // Leaving the list is not enough: the environment the process started with
  // stays where it was, and /proc/PID/environ shows that block to anyone who
  // may read the process's memory. The value is overwritten where it stands,
  // before unsetenv (which may free a copy setenv made).
  ::explicit_bzero(value, taken.size());
  ::unsetenv(name);
  return taken;
}

}  // namespace tw::core::platform
