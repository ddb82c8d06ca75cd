#include "editor/platform/reveal.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "editor/platform/threads.hpp"

extern char** environ;

namespace tw::editor::platform {
namespace {

class XdgOpenRevealer final : public FileRevealer {
 public:
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::is_directory(path, error) ? path : path.parent_path();
    if (folder.empty()) folder = ".";
    // Absolute, so a folder named like "-x" can never read as an option.
    folder = std::filesystem::absolute(folder, error);
    if (error) return std::unexpected(error.message());
    return spawn_detached("xdg-open", {folder.string()});
  }
};

}  // namespace

FileRevealer& system_file_revealer() {
  static XdgOpenRevealer revealer;
  return revealer;
}

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) return std::unexpected(std::strerror(failed));
  // Collect the child's exit so it does not linger as a zombie.
  std::thread([pid] {
    set_current_thread_name("spawn reaper");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace tw::editor::platform
