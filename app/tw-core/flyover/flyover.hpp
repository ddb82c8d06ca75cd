#pragma once
// Camera flyovers: a block inside a game file that lists the waypoints the
// camera flies through over the overworld and the caption pages that fade in
// on the way. The block is found by its four-byte tag, read, checked against
// its fixed room and written back in place.
//
// Block (little-endian, from the tag): tag (4), version 1 (1), waypoint count
// (1), waypoint slots (1), most lines per page (1, not 0), text area size T
// (u16), two bytes never written, 16 bytes per slot, then T text bytes: each
// line and a zero, each page followed by one more zero, zeros after the text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::flyover {

inline constexpr std::size_t kFlyoverHeaderSize = 12;
inline constexpr std::size_t kWaypointSize = 16;
// Captions centre on a 512-wide screen.
inline constexpr std::uint32_t kMaxCaptionWidth = 496;
// The overworld's chunks are 0 to 323.
inline constexpr std::uint32_t kOverworldChunks = 324;

struct Waypoint {
  std::uint8_t mode = 0;  // 0 fly, 2 sway, 3 sharp turns, 5 look around first
  std::uint8_t page = 0;  // 0 keeps the page; n fades in page n
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;  // up is negative
  std::int16_t z = 0;
  std::uint16_t pitch = 0;  // 4096ths of a turn
  std::uint16_t yaw = 0;
  std::uint16_t roll = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Waypoint>("Waypoint", field("mode", &Waypoint::mode), field("page", &Waypoint::page),
                            field("chunk", &Waypoint::chunk), field("x", &Waypoint::x), field("h", &Waypoint::h),
                            field("z", &Waypoint::z), field("pitch", &Waypoint::pitch),
                            field("yaw", &Waypoint::yaw), field("roll", &Waypoint::roll));
  }
  friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

struct Flyover {
  std::vector<Waypoint> waypoints;
  std::vector<std::vector<std::string>> pages;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Flyover>("Flyover", field("waypoints", &Flyover::waypoints), field("pages", &Flyover::pages));
  }
  friend bool operator==(const Flyover&, const Flyover&) = default;
};

// What one block can hold.
struct FlyoverRoom {
  std::uint32_t waypoints = 0;
  std::uint32_t text_bytes = 0;
  std::uint32_t lines = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FlyoverRoom>("FlyoverRoom", field("waypoints", &FlyoverRoom::waypoints),
                               field("textBytes", &FlyoverRoom::text_bytes), field("lines", &FlyoverRoom::lines));
  }
  friend bool operator==(const FlyoverRoom&, const FlyoverRoom&) = default;
};

struct FlyoverBlock {
  std::size_t offset = 0;  // of the tag in the file
  Flyover flyover;
  FlyoverRoom room;
  friend bool operator==(const FlyoverBlock&, const FlyoverBlock&) = default;
};

// Whether a chunk may carry a waypoint.
using ChunkTest = std::function<bool(std::uint32_t)>;
// Accepts the overworld's chunks.
bool overworld_chunk(std::uint32_t chunk);

// The block at the first occurrence of the tag, or none when the tag is
// absent or that occurrence is not a valid block (later ones are not looked at).
std::optional<FlyoverBlock> find_flyover_block(ByteSpan bytes, std::string_view magic);

// Width in pixels of a line drawn with the caption font; none when a
// character is outside space to "z".
std::optional<std::uint32_t> caption_width(std::string_view line);

// Nothing when the flyover fits the room, else the first fault's sentence.
std::optional<std::string> check_flyover(const Flyover& flyover, const FlyoverRoom& room, const ChunkTest& chunk_ok);

// Writes the flyover into the block's place in `bytes`. The flyover has
// passed check_flyover against the block's room; only the count, the table
// and the text area change (whatever would not fit is left out).
void write_flyover_block(Bytes& bytes, const FlyoverBlock& block, const Flyover& flyover);

}  // namespace tw::core::flyover
