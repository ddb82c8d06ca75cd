#include "editor/platform/reveal.hpp"

#include <chrono>
#include <system_error>

#include "tw-core/platform/child_process.hpp"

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
    return core::platform::spawn_and_settle("xdg-open", {folder.string()}, kOpenerSettle);
  }
};

}  // namespace

FileRevealer& system_file_revealer() {
  static XdgOpenRevealer revealer;
  return revealer;
}

}  // namespace tw::editor::platform
