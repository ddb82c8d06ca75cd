#pragma once
// Starting the emulator: the argument list it is started with (always a
// list, never a shell line), the verdict on whether its web server is
// reachable from this computer's network address, starting it on a fresh
// loopback port until its web server answers, and the launch command's body
// (the checks, the old emulator stopped, the game check, attaching and the
// base's boot state).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/redux/attach.hpp"
#include "editor/redux/base_state.hpp"
#include "editor/redux/client.hpp"
#include "editor/redux/profile.hpp"
#include "editor/redux/records.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::redux {

struct LaunchOrder {
  std::filesystem::path program;  // the resolved emulator program
  std::filesystem::path bios;
  std::filesystem::path image;    // a cue sheet
  bool headless = false;
};

// The emulator's arguments, each path one argument: the private profile,
// the image, the BIOS, the memory cards and log in the profile, the handler
// script, the web server on `port`, and "-no-ui" last when headless.
std::vector<std::string> redux_arguments(const LaunchOrder& order, const ReduxProfilePaths& paths, Port port);

// Whether a local address (as text, IPv4 or IPv6) is a network address the
// web server must not answer on: not unspecified and not loopback. Text
// that isn't an address isn't one.
bool network_address_exposes(std::string_view address);

// Whether a web server on `port` also answers on this computer's network
// address (the local address a datagram socket would use towards the
// outside; nothing is sent). Any failing socket step counts as not exposed.
bool web_server_exposed(Port port);

// Prepares the profile, then up to two attempts, each on a port the system
// just gave out on 127.0.0.1: starts the emulator with its output in
// redux-output.log and records it in `launcher` at once (a stop or a
// shut-down meanwhile quits it), and waits for its web server. The started
// emulator, or why it failed (it was killed, or had ended, and is no longer
// recorded). The waits are the launcher's.
std::expected<LaunchedInfo, std::string> launch_redux(const LaunchOrder& order, const ReduxProfilePaths& paths,
                                                      Launcher& launcher);

// The image a launch runs: the mounted base's, or a build's cue sheet.
struct LaunchBase {
  static constexpr auto json_record() { return core::json::record<LaunchBase>("Base"); }
};
struct LaunchBuild {
  std::uint32_t number = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LaunchBuild>("Build", field("number", &LaunchBuild::number));
  }
};
struct LaunchImage {
  std::variant<LaunchBase, LaunchBuild> value;
  static constexpr auto json_tagged() {
    return core::json::tagged<LaunchImage>("LaunchImage", "kind", &LaunchImage::value, "base", "build");
  }
};

struct LaunchStateError {
  std::string code;
  std::string message;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = LaunchStateError;
    return record<S>("LaunchStateError", field("code", &S::code), field("message", &S::message));
  }
};

struct LaunchReply {
  LaunchedInfo launched;
  EmuStatus status;
  std::optional<BaseStateLoad> state;
  std::optional<LaunchStateError> state_error;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = LaunchReply;
    return record<S>("LaunchReply", field("launched", &S::launched), field("status", &S::status),
                     field("state", &S::state), field("stateError", &S::state_error), field("ms", &S::ms));
  }
};

// The record of build `number` of the open project (NO_PROJECT "Open a
// project first.", BUILD_NOT_FOUND "The project has no build #N.").
core::CommandResult<core::build::BuildRecord> find_project_build(state::AppState& app, std::uint32_t number);
// BUILD_NO_IMAGE "Build #N has no disc image on disk any more."
core::CommandError build_no_image(std::uint32_t number);

// The cue sheet of build `number` of the open project (as above, and
// BUILD_NO_IMAGE when its bin is gone or it names no cue).
core::CommandResult<std::filesystem::path> build_cue_path(state::AppState& app, std::uint32_t number);

// The launch command's body without its busy flag and event. Every check
// comes before anything changes; then the emulator the editor launched
// before is stopped, the new one started, checked to run the open release
// and attached, and the base's boot state loaded when asked for.
core::CommandResult<LaunchReply> launch_emulator(state::AppState& app, Launcher& launcher, EmuConnection& connection,
                                                 const LaunchImage& image, bool boot_state, bool headless);

}  // namespace tw::editor::redux
