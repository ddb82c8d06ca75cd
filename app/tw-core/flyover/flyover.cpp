/*
 * Reads a flyover block out of a file's bytes, checks an edited flyover against the room that
 * block has, and writes it back over the same bytes. The reader records the tag's offset and the
 * room, and the writer computes the table and text positions from those two alone, so a block must
 * be used with the bytes it was found in or an unresized copy. The check comes between the two: it
 * returns a sentence for the first fault, while the writer silently drops what does not fit. Size
 * counting, reading and writing all rely on the same zero-terminated text layout and must change
 * together.
 */
#include "tw-core/flyover/flyover.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::flyover {
namespace {

// Widths of "!" (0x21) to "`" (0x60): each glyph's last column minus its
// first, plus 2.
constexpr std::array<std::uint8_t, 64> kCaptionPunctWidths = [] {
  // The sets below cover all 64 characters once each; one left out would keep width 0 and let
  // overlong lines pass the screen check.
  std::array<std::uint8_t, 64> w{};
  auto set = [&w](std::string_view chars, std::uint8_t width) {
    for (char c : chars) w[static_cast<std::size_t>(c - 0x21)] = width;
  };
  set(".", 6);
  set("':I", 7);
  set(",;", 8);
  set("!]`", 9);
  set("\"()<>", 10);
  set("1=", 11);
  set("/[\\", 12);
  set("*+-35L^", 13);
  set("$269B_", 14);
  set("048?DEFHOSY", 15);
  set("&7CGKPTU", 16);
  set("#%@AJMNQRVWXZ", 17);
  return w;
}();

// A character as a quoted literal, unprintable ones escaped: '\n', '\u{7f}'.
std::string quoted_caption_char(std::string_view rest) {
  const disc::Utf8Char c = disc::decode_utf8_char(rest);
  const char32_t cp = c.length == 0 ? U'\uFFFD' : c.code_point;
  switch (cp) {
    case U'\n': return "'\\n'";
    case U'\r': return "'\\r'";
    case U'\t': return "'\\t'";
    case U'\0': return "'\\0'";
    default: break;
  }
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(cp));
  if (c.length == 0) return "'\xEF\xBF\xBD'";
  return fmt::format("'{}'", rest.substr(0, c.length));
}

// Counts one zero after each line, one after each page and a final one that ends the text. A
// single page of "ABC" and "DEFGH" takes 4 + 6 + 1 + 1 = 12 bytes.
std::size_t flyover_text_needed(const Flyover& f) {
  std::size_t n = 1;
  for (const auto& page : f.pages) {
    n += 1;
    for (const auto& line : page) n += line.size() + 1;
  }
  return n;
}

}  // namespace

bool overworld_chunk(std::uint32_t chunk) { return chunk < kOverworldChunks; }

std::optional<FlyoverBlock> find_flyover_block(ByteSpan bytes, std::string_view magic) {
  if (magic.empty() || bytes.size() < magic.size()) return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  const std::string_view all(begin, bytes.size());
  const std::size_t o = all.find(magic);
  if (o == std::string_view::npos) return std::nullopt;
  const std::uint64_t len = bytes.size();
  // The whole header must be present before its fields are read; 64-bit sums keep the bounds tests
  // from wrapping.
  if (std::uint64_t{o} + kFlyoverHeaderSize > len) return std::nullopt;
  const std::uint8_t* p = bytes.data() + o;
  const std::uint8_t version = p[4];
  const std::uint8_t count = p[5];
  const std::uint8_t slots = p[6];
  const std::uint8_t lines = p[7];
  const std::uint16_t text_size = load_u16le(p + 8);
  if (version != 1 || lines == 0 || count > slots) return std::nullopt;
  // The text starts after all the slots, used or not, so changing the waypoint count never moves
  // it.
  const std::uint64_t text_start = std::uint64_t{o} + kFlyoverHeaderSize + kWaypointSize * slots;
  if (text_start + text_size > len) return std::nullopt;

  FlyoverBlock block;
  block.offset = o;
  block.room = {slots, text_size, lines};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = p + kFlyoverHeaderSize + kWaypointSize * i;
    block.flyover.waypoints.push_back({e[0], e[1], load_u16le(e + 2), static_cast<std::int16_t>(load_u16le(e + 4)),
                                       static_cast<std::int16_t>(load_u16le(e + 6)),
                                       static_cast<std::int16_t>(load_u16le(e + 8)), load_u16le(e + 10),
                                       load_u16le(e + 12), load_u16le(e + 14)});
  }
  const ByteSpan text = bytes.subspan(static_cast<std::size_t>(text_start), text_size);
  std::size_t j = 0;
  // A zero where a page would start ends the text. For "a", 0, "b", 0, 0, 0 the inner loop takes
  // both lines and stops at the second zero in a row, the step below skips it, and the third ends
  // the loop.
  while (j < text.size() && text[j] != 0) {
    std::vector<std::string> page;
    while (j < text.size() && text[j] != 0) {
      std::size_t end = j;
      while (end < text.size() && text[end] != 0) ++end;
      page.push_back(disc::utf8_lossy(text.subspan(j, end - j)));
      // With no zero after the last line this lands one past the end, which is why both loops test
      // the size first.
      j = end + 1;
    }
    block.flyover.pages.push_back(std::move(page));
    j += 1;
  }
  return block;
}

std::optional<std::uint32_t> caption_width(std::string_view line) {
  std::uint32_t width = 0;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      width += 8;
    } else if (c >= 'a' && c <= 'z') {
      width += 12;
    } else if (c >= 0x21 && c <= 0x60) {
      // The table begins at "!", so "A" (0x41) reads entry 0x20, which is 17.
      width += kCaptionPunctWidths[c - 0x21];
    } else {
      return std::nullopt;
    }
  }
  return width;
}

// The order of the tests decides which fault is reported. Messages count pages and lines from 1
// but waypoints from 0. An empty `chunk_ok` would throw when called, so it must hold a function.
std::optional<std::string> check_flyover(const Flyover& flyover, const FlyoverRoom& room, const ChunkTest& chunk_ok) {
  if (flyover.waypoints.size() < 2 || flyover.waypoints.size() > room.waypoints) {
    return fmt::format("A flyover needs 2 to {} waypoints.", room.waypoints);
  }
  // A waypoint names its page in one byte and 0 is taken, which leaves 1 to 255.
  if (flyover.pages.size() > 255) return std::string("Too many caption pages.");
  for (std::size_t p = 0; p < flyover.pages.size(); ++p) {
    const auto& page = flyover.pages[p];
    if (page.empty() || page.size() > room.lines) {
      return fmt::format("Page {} needs 1 to {} lines.", p + 1, room.lines);
    }
    for (std::size_t l = 0; l < page.size(); ++l) {
      const std::string label = fmt::format("Page {}, line {}", p + 1, l + 1);
      const std::string_view line = page[l];
      // An empty line would be stored as a lone zero, which the reader takes for the end of the
      // page.
      if (line.empty()) return fmt::format("{} is empty; an empty line ends the page.", label);
      for (std::size_t k = 0; k < line.size(); ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        // The range matches what caption_width accepts, so its result can be dereferenced below
        // without a test. For an accented letter the first byte already fails, and the message
        // quotes the whole character decoded from there.
        if (c < 0x20 || c > 0x7A) {
          return fmt::format("{}: the caption font has no {}.", label, quoted_caption_char(line.substr(k)));
        }
      }
      if (*caption_width(line) > kMaxCaptionWidth) return fmt::format("{} is wider than the screen.", label);
    }
  }
  if (const std::size_t needed = flyover_text_needed(flyover); needed > room.text_bytes) {
    return fmt::format("The pages take {} bytes; the flyover has room for {}.", needed, room.text_bytes);
  }
  for (std::size_t i = 0; i < flyover.waypoints.size(); ++i) {
    const Waypoint& w = flyover.waypoints[i];
    if (w.mode != 0 && w.mode != 2 && w.mode != 3 && w.mode != 5) {
      return fmt::format("Waypoint {}: no leg mode {}.", i, w.mode);
    }
    // Page numbers start at 1, so one equal to the page count is the last page and still valid.
    if (w.page > flyover.pages.size()) {
      return fmt::format("Waypoint {} shows page {}; there are {} pages.", i, w.page, flyover.pages.size());
    }
    if (!chunk_ok(w.chunk)) return fmt::format("Waypoint {}: chunk {} isn't part of the overworld.", i, w.chunk);
    if (w.pitch > 4095 || w.yaw > 4095 || w.roll > 4095) {
      return fmt::format("Waypoint {}: angles run 0 to 4095.", i);
    }
  }
  return std::nullopt;
}

void write_flyover_block(Bytes& bytes, const FlyoverBlock& block, const Flyover& flyover) {
  const std::uint64_t o = block.offset;
  const std::uint64_t slots = block.room.waypoints;
  const std::uint64_t text_size = block.room.text_bytes;
  const std::uint64_t text_start = o + kFlyoverHeaderSize + kWaypointSize * slots;
  // Bytes too short for the block are left untouched.
  if (text_start + text_size > bytes.size()) return;
  const std::size_t count = std::min<std::size_t>(flyover.waypoints.size(), static_cast<std::size_t>(slots));
  std::uint8_t* p = bytes.data() + o;
  p[5] = static_cast<std::uint8_t>(count);
  // Clearing every slot first leaves no old waypoints behind when the new list is shorter.
  std::memset(p + kFlyoverHeaderSize, 0, static_cast<std::size_t>(kWaypointSize * slots));
  for (std::size_t i = 0; i < count; ++i) {
    const Waypoint& w = flyover.waypoints[i];
    std::uint8_t* e = p + kFlyoverHeaderSize + kWaypointSize * i;
    e[0] = w.mode;
    e[1] = w.page;
    store_u16le(e + 2, w.chunk);
    store_u16le(e + 4, static_cast<std::uint16_t>(w.x));
    store_u16le(e + 6, static_cast<std::uint16_t>(w.h));
    store_u16le(e + 8, static_cast<std::uint16_t>(w.z));
    store_u16le(e + 10, w.pitch);
    store_u16le(e + 12, w.yaw);
    store_u16le(e + 14, w.roll);
  }
  std::uint8_t* text = bytes.data() + text_start;
  // The copies below store no terminators; they step over bytes zeroed here.
  std::memset(text, 0, static_cast<std::size_t>(text_size));
  // Keep at least one zero after the text so a reader stops there.
  const std::size_t limit = text_size == 0 ? 0 : static_cast<std::size_t>(text_size) - 1;
  std::size_t j = 0;
  for (const auto& page : flyover.pages) {
    for (const auto& line : page) {
      // The first line that does not fit ends the writing, so later shorter lines are not moved
      // up. With 12 text bytes the limit is 11: "ABC" moves j to 4, "DEFGH" to 10, the page's zero
      // to 11, and the last byte stays zero.
      if (j + line.size() + 1 > limit) return;
      std::memcpy(text + j, line.data(), line.size());
      j += line.size() + 1;
    }
    j += 1;
  }
}

}  // namespace tw::core::flyover
