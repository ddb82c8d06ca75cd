#pragma once
// Showing a file in the system's file manager. Commands reach the file
// manager only through FileRevealer, so tests put a double in its place.

#include <expected>
#include <filesystem>
#include <string>

namespace tw::editor::platform {

class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Opens the file manager on the folder that holds `path` (on `path` itself
  // when it is a folder) without waiting for it. A failure carries the
  // system's reason.
  virtual std::expected<void, std::string> reveal(const std::filesystem::path& path) = 0;
};

// The platform's own revealer (on Linux, xdg-open on the folder, started as
// a detached child with default signal actions: tw-core/platform/child_process).
FileRevealer& system_file_revealer();

}  // namespace tw::editor::platform
