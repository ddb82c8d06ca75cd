#pragma once
// Moving and reading the game in the attached emulator through the handler
// script: the event flag words, a warp with its wait for arrival, and the
// Knight put on a spot; the bodies of the warp and flag commands.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/redux/client.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/world/map/chunk_views.hpp"

namespace tw::editor::redux {

// Where the Knight is put (the walk map's stand spot): chunk units, h the
// walk height (negative up); `moved` when searched near the asked point.
using KnightSpot = core::world::StandSpot;

struct WarpResult {
  std::optional<std::uint32_t> chunk;
  bool arrived = false;
  std::optional<KnightSpot> at;
  friend bool operator==(const WarpResult&, const WarpResult&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = WarpResult;
    return record<S>("WarpResult", field("chunk", &S::chunk), field("arrived", &S::arrived), field("at", &S::at));
  }
};

struct LiveFlags {
  std::vector<std::uint32_t> flags;
  std::uint32_t read = 0;
  std::uint32_t count = 0;
  std::optional<std::uint32_t> chunk;
  std::uint32_t chapter = 0;
  friend bool operator==(const LiveFlags&, const LiveFlags&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = LiveFlags;
    return record<S>("LiveFlags", field("flags", &S::flags), field("read", &S::read), field("count", &S::count),
                     field("chunk", &S::chunk), field("chapter", &S::chapter));
  }
};

// How long the game may stay busy and how long an accepted warp may take;
// the emulator is asked again every `step`.
struct LiveWaits {
  std::chrono::milliseconds step{250};
  std::chrono::milliseconds busy{6'000};
  std::chrono::milliseconds arrival{8'000};
};

// The story chapter (0 to 4) the set flags imply.
std::uint32_t story_chapter(const std::vector<std::uint32_t>& set_flags);

// The words of a tw_flags reply of `n` words, or none when it isn't one.
std::optional<std::vector<std::uint32_t>> parse_flag_words(std::string_view reply, std::size_t n);

// The flag words (the main area, then up to 5 words of the extra one); none
// without a tw_flags handler.
std::expected<std::optional<std::vector<std::uint32_t>>, std::string> read_flag_words(Port port);

// The state the game arrived in; none when it stayed busy, didn't arrive or
// the script lacks a handler.
std::expected<std::optional<core::savestate::FieldState>, std::string> request_warp(
    Port port, std::uint32_t chunk, const std::vector<std::uint32_t>& reload, const LiveWaits& waits = {});

enum class PlaceOutcome { Placed, Busy, NoHandler };
std::expected<PlaceOutcome, std::string> request_place(Port port, std::int16_t x, std::int16_t h, std::int16_t z,
                                                       const LiveWaits& waits = {});

// The blocking work of the warp command: the game check first, so another
// game is never poked (EMU_WRONG_DISC), then the warp and the placement.
core::CommandResult<WarpResult> warp_in_redux(Port port, core::release::ReleaseId release, std::uint32_t chunk,
                                              const std::optional<KnightSpot>& spot, const LiveWaits& waits = {});
// The blocking work of the flags command.
core::CommandResult<LiveFlags> read_redux_flags(Port port, core::release::ReleaseId release, std::uint32_t count);

}  // namespace tw::editor::redux
