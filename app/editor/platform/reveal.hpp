#pragma once
// Showing a file in the system's file manager, and the detached program start
// it rests on. Commands reach the file manager only through FileRevealer, so
// tests put a double in its place.

#include <chrono>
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

// The platform's own revealer (on Linux, xdg-open on the folder). It fails
// when no file manager could be started: the opener is missing, or it ended
// with a failure (no desktop session, no file manager installed).
FileRevealer& system_file_revealer();

// Starts `program`, found on PATH, with exactly `args` as its arguments (no
// shell reads them) and does not wait for it; its exit is collected in the
// background. A program that can't be found or started gives the reason.
std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Starts `program` as spawn_detached does, with the default signal handling
// and no signal blocked, and waits at most `settle` for it to end. A program
// that ends with a status other than 0, or by a signal, failed ("xdg-open
// ended with status 3"); one that ends well, or is still running when
// `settle` is over (an opener that stays while the window it opened is
// shown), started. Its end is collected in the background either way.
std::expected<void, std::string> spawn_and_settle(const std::string& program, const std::vector<std::string>& args,
                                                  std::chrono::milliseconds settle);

}  // namespace tw::editor::platform
