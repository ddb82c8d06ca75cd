#pragma once
// A base's boot save state in the attached emulator: which image the
// emulator runs measured against the mounted base (the retail disc, the
// base's image, a build on the base, or another), and loading the state
// with a wait until the game stands in the chunk it was saved in.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "editor/redux/client.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::state {
struct MountedBase;
class AppState;
}  // namespace tw::editor::state

namespace tw::editor::redux {

class EmuConnection;

struct ImageCheck {
  std::string kind;  // "retail", "base", "build" or "other"
  std::optional<std::uint32_t> sectors;
  std::uint32_t base_sectors = 0;
  std::string message;
  friend bool operator==(const ImageCheck&, const ImageCheck&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = ImageCheck;
    return record<S>("ImageCheck", field("kind", &S::kind), field("sectors", &S::sectors),
                     field("baseSectors", &S::base_sectors), field("message", &S::message));
  }
};

struct BaseStateLoad {
  ImageCheck image;
  std::string route;  // "lua" or "state-raw"
  std::optional<std::uint32_t> chunk;
  bool verified = false;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = BaseStateLoad;
    return record<S>("BaseStateLoad", field("image", &S::image), field("route", &S::route),
                     field("chunk", &S::chunk), field("verified", &S::verified), field("ms", &S::ms));
  }
};

// How long the game is given to stand in the state's chunk, asked every `step`.
struct ArrivalWait {
  std::chrono::milliseconds step{100};
  std::chrono::milliseconds limit{5'000};
};

// "an image" without a count, else the count grouped by commas: "330,000 sectors".
std::string image_size_text(std::optional<std::uint32_t> sectors);

// What the emulator runs, against the base (`base_exe`: the base's boot
// executable, the open disc's while the base is mounted).
core::CommandResult<ImageCheck> classify_redux_image(Port port, const state::MountedBase& base,
                                                     core::ByteSpan base_exe);
// The game check first, then the classification.
core::CommandResult<ImageCheck> check_redux_image(Port port, const state::MountedBase& base, core::ByteSpan base_exe);
// Loads the base's boot state into the emulator (written to boot-state.raw
// beside the base's image for the handler script, else uploaded raw) and
// waits for the game to stand in its chunk. Unless `force`, only on the
// base's image or a build on it (EMU_IMAGE_MISMATCH).
core::CommandResult<BaseStateLoad> load_base_state_into_redux(Port port, const state::MountedBase& base,
                                                              core::ByteSpan base_exe, bool force,
                                                              const ArrivalWait& wait = {});

// The commands' bodies: the checks of the application state (BASE_NONE,
// NO_DISC, EMU_NOT_CONNECTED), then the blocking work through `run`.
struct BaseStateInputs {
  std::shared_ptr<const state::MountedBase> base;
  std::shared_ptr<const void> disc;  // keeps the open disc alive while `exe` is used
  core::ByteSpan exe;
  Port port = 0;
};
core::CommandResult<BaseStateInputs> base_state_inputs(state::AppState& app, EmuConnection& connection);

}  // namespace tw::editor::redux
