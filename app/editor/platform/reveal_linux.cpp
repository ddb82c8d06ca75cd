#include "editor/platform/reveal.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "editor/platform/threads.hpp"

extern char** environ;

namespace tw::editor::platform {
namespace {

// How long the file manager's opener may take to say it failed. An opener
// that is still running by then has a window up (or is showing one).
constexpr std::chrono::seconds kOpenerSettle{10};

class XdgOpenRevealer final : public FileRevealer {
 public:
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::is_directory(path, error) ? path : path.parent_path();
    if (folder.empty()) folder = ".";
    // Absolute, so a folder named like "-x" can never read as an option.
    folder = std::filesystem::absolute(folder, error);
    if (error) return std::unexpected(error.message());
    return spawn_and_settle("xdg-open", {folder.string()}, kOpenerSettle);
  }
};

// What the reaper learnt of a started program, shared with whoever waits for it.
struct Outcome {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  int status = 0;
};

// Starts the program with the signals a fresh program expects (none blocked,
// none ignored: the editor's own threads block some and ignore SIGPIPE) and a
// thread that collects its end, so it never lingers as a zombie; the reaper
// tells `outcome` how it ended. The reason when it couldn't start.
std::expected<void, std::string> start(const std::string& program, const std::vector<std::string>& args,
                                       std::shared_ptr<Outcome> outcome) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (const int failed = posix_spawnattr_init(&attr); failed != 0) return std::unexpected(std::strerror(failed));
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) return std::unexpected(std::strerror(failed));
  std::thread([pid, outcome = std::move(outcome)] {
    set_current_thread_name("spawn reaper");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

FileRevealer& system_file_revealer() {
  static XdgOpenRevealer revealer;
  return revealer;
}

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  return start(program, args, nullptr);
}

std::expected<void, std::string> spawn_and_settle(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds settle) {
  auto outcome = std::make_shared<Outcome>();
  if (auto started = start(program, args, outcome); !started) return started;
  std::unique_lock lock(outcome->mutex);
  if (!outcome->changed.wait_for(lock, settle, [&] { return outcome->ended; })) return {};
  const int status = outcome->status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return std::unexpected(program + " ended with status " + std::to_string(WEXITSTATUS(status)));
  return std::unexpected(program + " ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace tw::editor::platform
