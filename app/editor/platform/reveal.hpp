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

// The platform's own revealer (on Linux, xdg-open on the folder, started with
// default signal actions: tw-core/platform/child_process). It fails when no
// file manager could be started: the opener is missing, or it ended with a
// failure (no desktop session, no file manager installed).
FileRevealer& system_file_revealer();

}  // namespace tw::editor::platform
