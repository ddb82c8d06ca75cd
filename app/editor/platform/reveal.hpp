#pragma once
// Showing a file in the system's file manager, and the detached program start
// it rests on. Commands reach the file manager only through FileRevealer, so
// tests put a double in its place.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::editor::platform {

class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Opens the file manager on the folder that holds `path` (on `path` itself
  // when it is a folder) without waiting for it. A failure carries the
  // system's reason.
  virtual std::expected<void, std::string> reveal(const std::filesystem::path& path) = 0;
};

// The platform's own revealer (on Linux, xdg-open on the folder).
FileRevealer& system_file_revealer();

// Starts `program`, found on PATH, with exactly `args` as its arguments (no
// shell reads them) and does not wait for it; its exit is collected in the
// background. A program that can't be found or started gives the reason.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tw::editor::platform
