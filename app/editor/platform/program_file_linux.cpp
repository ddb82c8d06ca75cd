// Replacing and restarting the program file on Linux.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "editor/platform/program_file.hpp"

namespace tw::editor::platform {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) { return std::generic_category().message(error); }

// This process's arguments as it was started with them.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

}  // namespace

std::expected<fs::path, std::string> running_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe;
}

std::expected<void, std::string> replace_program_file(const fs::path& part, const fs::path& target) {
  const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(part.string() + ": " + errno_text(errno));
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(part.string() + ": " + errno_text(error));
  }
  ::close(fd);
  if (::rename(part.c_str(), target.c_str()) != 0) return std::unexpected(target.string() + ": " + errno_text(errno));
  // The rename itself reaches the disk with the folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string restart_program(const fs::path& program) {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back(program.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new program opens its own sockets and files; none of ours may leak
  // into it. Marked rather than closed, so a failed exec leaves us whole.
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  return errno_text(errno);
}

}  // namespace tw::editor::platform
