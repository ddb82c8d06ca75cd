#pragma once
// The two records the emulator bridge keeps between commands: the emulator
// the editor launched (`Launcher`, at most one) with how the last one ended,
// and the port of the emulator web server the editor is attached to
// (`EmuConnection`). Each lock is held only to read, replace or take out a
// member, never during a request to the emulator, and "emu lock" is never
// held together with a "launcher lock".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "editor/redux/client.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/platform/child_process.hpp"

namespace tw::editor::redux {

// A launched emulator. Dropping the record ends a child that still runs, so
// no path (a failed launch, a shut-down) leaves one behind unrecorded.
struct LaunchedRedux {
  core::platform::ChildProcess child;
  std::filesystem::path image;       // the disc image it was started on
  std::filesystem::path output_log;  // its standard output and error
  Port port = 0;
  bool headless = false;
};

struct LaunchedInfo {
  std::uint32_t pid = 0;
  Port port = 0;
  std::string image;
  bool headless = false;
  friend bool operator==(const LaunchedInfo&, const LaunchedInfo&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = LaunchedInfo;
    return record<S>("LaunchedInfo", field("pid", &S::pid), field("port", &S::port), field("image", &S::image),
                     field("headless", &S::headless));
  }
};

// How a launch waits for the started emulator's web server, how often it
// asks, and the check that it doesn't also answer on this computer's network
// address (empty: the real check; tests replace it). `recorded`, when set, is
// told each started emulator's port once it is recorded (for tests that act
// while a launch waits).
struct LaunchWaits {
  std::chrono::milliseconds answer{20'000};
  std::chrono::milliseconds poll{200};
  std::function<bool(Port)> exposed;
  std::function<void(Port)> recorded;
};

class Launcher {
 public:
  LaunchWaits waits;  // set before the first launch
  state::NamedMutex<std::optional<std::string>> last_exit{"launcher lock"};
  state::NamedMutex<std::optional<LaunchedRedux>> launched{"launcher lock"};
  std::atomic<bool> starting{false};
};

// "PCSX-Redux exited (exit code: N):\n{last 6 non-blank lines of the log}",
// or "PCSX-Redux exited (exit code: N)." when the log has none.
std::string redux_exit_text(const core::platform::ChildExit& exit, const std::filesystem::path& output_log);

// The launched emulator while it runs; once it has ended, none, with how it
// ended kept as the last exit text.
std::optional<LaunchedInfo> reap_launched_redux(Launcher& launcher);

// How long a quit waits for the emulator to end before killing it, and how
// often it looks.
struct QuitWaits {
  std::chrono::milliseconds grace{4'000};
  std::chrono::milliseconds poll{100};
};

// Asks the emulator to quit through its handler script (1 s for the answer,
// which is not read), waits for it to end and kills it when it still runs
// after the grace. Answers how it ended.
core::platform::ChildExit quit_launched_redux(LaunchedRedux& launched, QuitWaits waits = {});

// Takes the launched emulator out of the launcher and quits it; its port, or
// none when nothing was launched (then nothing is sent).
std::optional<Port> stop_launched_redux(Launcher& launcher, QuitWaits waits = {});

// Records a started emulator (the launch records it as it starts, so a stop
// or a shut-down meanwhile finds it).
void store_launched_redux(Launcher& launcher, LaunchedRedux launched);
void clear_last_exit(Launcher& launcher);
std::optional<std::string> read_last_exit(Launcher& launcher);
std::optional<Port> launched_port(Launcher& launcher);

// The port of the emulator web server the editor is attached to.
class EmuConnection {
 public:
  state::NamedMutex<std::optional<Port>> port{"emu lock"};
};

inline const core::CommandError kNotConnected{"EMU_NOT_CONNECTED", "Connect to PCSX-Redux first."};

core::CommandResult<Port> connected_redux_port(EmuConnection& connection);
void attach_redux(EmuConnection& connection, Port port);
void forget_redux_connection(EmuConnection& connection);
// Drops the connection only while it holds `port`: a connection to another
// emulator stays.
void forget_redux_connection_to(EmuConnection& connection, Port port);
// The stop command's body: the launched emulator quit and a connection to it
// dropped; an emulator the user started, and a connection to it, untouched.
void stop_redux_and_forget(Launcher& launcher, EmuConnection& connection, QuitWaits waits = {});

}  // namespace tw::editor::redux
