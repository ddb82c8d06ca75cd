#pragma once
// Scene play's request and limits: what the page asks for (`PlayRequest`),
// how long a finished text box or a shown menu is held before the preview
// presses confirm (`TextHold`), and the size of the playback document, which
// is measured before anything is recorded so that a crafted pack cannot make
// the editor hold hundreds of megabytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::scene {

// Five minutes at 30 frames a second.
inline constexpr std::uint32_t kPlayFrames = 9000;
// The playback document: its fixed head, each frame's header and each
// actor's record in a frame.
inline constexpr std::uint64_t kPlaybackHead = 12 + 3 + 16;  // magic, version, length; padding; counts
inline constexpr std::uint32_t kPlaybackFrameHeader = 114;
inline constexpr std::uint32_t kPlaybackActorRecord = 12;
inline constexpr std::uint64_t kPlaybackMostBytes = 64ull << 20;

// The texts of the name inserts $A to $E when the request gives none.
inline constexpr std::array<std::string_view, 5> kDefaultNameInserts = {"Knight", "Baby", "Nehani", "K-Knight",
                                                                        "Bonik"};

struct TextHold {
  std::uint32_t base = 20;
  float per_glyph = 1.0f;
};

// base + glyphs × per_glyph (truncated; 0 when negative or not a number,
// 4,294,967,295 when above it), added with 32-bit wrap-around.
std::uint32_t hold_frames(const TextHold& hold, std::uint64_t glyphs);

struct PlayRequest {
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  std::vector<std::uint16_t> flags;
  std::vector<std::uint8_t> answers;
  bool baby = true;
  std::optional<std::int16_t> yaw;
  std::uint32_t hold_base = 20;
  float hold_per_glyph = 1.0f;
  std::optional<std::array<std::string, 5>> names;
  bool infer = true;
  std::vector<std::uint16_t> exclude;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayRequest;
    return record<R>("PlayRequest", field("pack", &R::pack), field("slot", &R::slot), field("flags", &R::flags),
                     field("answers", &R::answers, defaulted), field("baby", &R::baby, defaulted),
                     field("yaw", &R::yaw), field("holdBase", &R::hold_base, defaulted),
                     field("holdPerGlyph", &R::hold_per_glyph, defaulted), field("names", &R::names),
                     field("infer", &R::infer, defaulted), field("exclude", &R::exclude, defaulted));
  }
  friend bool operator==(const PlayRequest&, const PlayRequest&) = default;
};

// The request's name inserts, or the defaults.
std::array<std::string, 5> name_inserts(const PlayRequest& request);
TextHold text_hold(const PlayRequest& request);

// Bytes of a playback document with a report of `report_bytes` and
// `frames` frames of `actors` actors.
std::uint64_t playback_bytes(std::uint64_t report_bytes, std::uint64_t frames, std::uint64_t actors);
// SCENE_TOO_LARGE when such a document would pass 64 MiB; none otherwise.
std::optional<CommandError> playback_size_error(std::uint64_t report_bytes, std::uint64_t frames,
                                                std::uint64_t actors);

}  // namespace tw::core::scene
