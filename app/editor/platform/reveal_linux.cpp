#include "editor/platform/reveal.hpp"

#include <system_error>

#include "tw-core/platform/child_process.hpp"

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
    return core::platform::spawn_detached("xdg-open", {folder.string()});
  }
};

}  // namespace

FileRevealer& system_file_revealer() {
  static XdgOpenRevealer revealer;
  return revealer;
}

}  // namespace tw::editor::platform
