/*
 * Writes an edit into one save of a memory card image and brings the save's title and body sum up
 * to date. Control runs from write_game_save, which picks the block and works on a copy, through
 * apply_save_edit and write_save_name, which check and place the values, to build_save_title,
 * which reads the name, save point and play time back out of the slot. The slot holds each of
 * those three twice, and the title uses the copies at 0x008, 0x028 and 0x004. The title must
 * follow the edit, and the sum comes last.
 */
#include "tw-core/save/save_edit.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "tw-core/release/release.hpp"
#include "tw-core/save/card.hpp"
#include "tw-core/save/game_save.hpp"

namespace tw::core::save {

// The position is the save point number stored in the slot, so the order must not change. The
// longest names have 11 characters, which is where the title cuts them.
const std::array<std::string_view, kSavePointCount> kSavePointNames = {
    "Kerple",     "Trisken",     "Kell",        "God's Tower", "Zed Harbor",  "Den Heldar",
    "Jungo",      "Zephyr",      "Coastal Inn", "San Claria",  "Doze",        "Carmarthen",
    "Castle Ryan", "Cozy Tunnel", "Kuldo Ruins", "Nord Temple", "Isten",       "Picard",
    "Garam",      "Denvrado",    "Penguii",     "Holy Shrine"};

namespace {

constexpr std::uint16_t kWideSpace = 0x8140;
constexpr std::uint16_t kWideColon = 0x8146;

// The full-width code of an ASCII character the title can show, or none.
std::optional<std::uint16_t> wide_code(char c) {
  // Digits and letters sit in unbroken runs in Shift-JIS, so an offset from the first is enough:
  // 'G' is 0x8260 + 6 = 0x8266.
  if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(0x824F + (c - '0'));
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(0x8260 + (c - 'A'));
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(0x8281 + (c - 'a'));
  switch (c) {
    case ' ': return 0x8140;
    case '!': return 0x8149;
    case '&': return 0x8195;
    case '\'': return 0x8166;
    case '+': return 0x817B;
    case ',': return 0x8143;
    case '-': return 0x817C;
    case '.': return 0x8144;
    case '?': return 0x8148;
    case '|': return 0x8145;
    default: return std::nullopt;
  }
}

// Collects the title as two-byte codes, high byte first. Nothing limits the length while it grows;
// take() cuts it to 64 bytes or fills the rest with zeros.
class TitleCodes {
 public:
  void code(std::uint16_t c) {
    bytes_.push_back(static_cast<std::uint8_t>(c >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  void digits(std::uint64_t value, std::size_t at_least) {
    std::string text = std::to_string(value);
    // Pads with zeros but never cuts: 4 with at_least 2 becomes "04", and 999 stays "999".
    if (text.size() < at_least) text.insert(0, at_least - text.size(), '0');
    for (char c : text) code(*wide_code(c));
  }
  // The text converted up to its first character without a code, at most
  // `most` characters, then spaces up to `width` characters.
  void padded(std::string_view text, std::size_t most, std::size_t width) {
    std::size_t n = 0;
    for (char c : text) {
      const auto w = wide_code(c);
      // With most 7 and width 8, "Sir Lancelot" gives "Sir Lan" and one space, and "Ab#cd" gives
      // "Ab" and six spaces.
      if (!w || n == most) break;
      code(*w);
      ++n;
    }
    for (; n < width; ++n) code(kWideSpace);
  }
  std::array<std::uint8_t, 64> take() const {
    std::array<std::uint8_t, 64> out{};
    std::copy_n(bytes_.begin(), std::min(bytes_.size(), out.size()), out.begin());
    return out;
  }

 private:
  Bytes bytes_;
};

void put_u16(std::span<std::uint8_t> slot, std::size_t at, std::uint16_t v) { store_u16le(slot.data() + at, v); }
void put_u32(std::span<std::uint8_t> slot, std::size_t at, std::uint32_t v) { store_u32le(slot.data() + at, v); }

}  // namespace

SaveEditResult write_save_name(std::span<std::uint8_t> slot, std::size_t offset, std::string_view name) {
  const bool printable =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (name.size() > kNameBytes || !printable) {
    return edit_error(kSaveInvalid, "\u201C{}\u201D must be at most {} printable ASCII characters", name, kNameBytes);
  }
  // Clearing first keeps the tail of a longer old name from showing behind a shorter one. A name
  // of 12 characters fills the field and has no zero after it.
  std::fill_n(slot.begin() + static_cast<std::ptrdiff_t>(offset), kNameBytes, 0);
  std::copy(name.begin(), name.end(), slot.begin() + static_cast<std::ptrdiff_t>(offset));
  return {};
}

SaveEditResult apply_save_edit(std::span<std::uint8_t> slot, const SaveEdit& edit, std::uint32_t flag_count) {
  if (slot.size() < kSlotBytes) return edit_error(kSaveInvalid, "slot is shorter than 0x300 bytes");
  // A flag count of 512 allows exactly 16 words, and 672 allows 16 to 21.
  const std::uint32_t most = std::max<std::uint32_t>(16, save_flag_words(flag_count));
  if (edit.flags.size() < 16 || edit.flags.size() > most || edit.toys.size() != 3 || edit.items.size() != 20) {
    return edit_error(kSaveInvalid, "expected 16 to {} flag words, 3 toy words and 20 item slots", most);
  }
  if (edit.save_point >= kSavePointCount) {
    return edit_error(kSaveInvalid, "save point {} is not one of the {} in OVR05", edit.save_point, kSavePointCount);
  }
  for (const auto& [offset, name] : {std::pair<std::size_t, const std::string&>{0x174, edit.knight_name},
                                     {0x008, edit.knight_name},
                                     {0x19C, edit.baby_name},
                                     {0x07C, edit.third_name}}) {
    if (auto written = write_save_name(slot, offset, name); !written) return written;
  }
  put_u32(slot, 0x078, edit.rubies);
  put_u32(slot, 0x0FC, edit.play_frames);
  put_u32(slot, 0x004, edit.play_frames);
  put_u32(slot, 0x100, edit.steps);
  put_u16(slot, 0x088, edit.map);
  put_u16(slot, 0x08A, static_cast<std::uint16_t>(edit.x));
  put_u16(slot, 0x08C, static_cast<std::uint16_t>(edit.h));
  put_u16(slot, 0x08E, static_cast<std::uint16_t>(edit.z));
  slot[0x123] = edit.save_point;
  slot[0x028] = edit.save_point;
  // A shorter list leaves the later words as stored: 16 words at a flag count of 672 don't touch
  // words 16 to 20.
  for (std::uint32_t i = 0; i < edit.flags.size(); ++i) put_u32(slot, *flag_word_offset(i), edit.flags[i]);
  for (std::size_t k = 0; k < 3; ++k) put_u32(slot, 0x06C + 4 * k, edit.toys[k]);
  for (std::size_t k = 0; k < 20; ++k) {
    slot[0x14C + 2 * k] = edit.items[k].equipped ? 1 : 0;
    slot[0x14C + 2 * k + 1] = edit.items[k].id;
  }
  return {};
}

std::array<std::uint8_t, 64> build_save_title(ByteSpan slot, std::uint32_t file_number) {
  TitleCodes t;
  t.code(0x8266);  // G
  t.code(0x8262);  // C
  t.code(kWideSpace);
  // File numbers count from 0 and are shown from 1. This space keeps the column two wide: 8 shows
  // as " 9", 9 as "10".
  if (file_number < 9) t.code(kWideSpace);
  t.digits(static_cast<std::uint64_t>(file_number) + 1, 1);
  t.code(kWideSpace);
  const ByteSpan name_field = slot.subspan(0x008, kNameBytes);
  // A name that fills all 12 bytes has no zero, and the end of the field then ends it.
  const auto name_end = std::find(name_field.begin(), name_field.end(), std::uint8_t{0});
  t.padded(std::string_view(reinterpret_cast<const char*>(name_field.data()),
                            static_cast<std::size_t>(name_end - name_field.begin())),
           7, 8);
  const std::uint8_t point = slot[0x028];
  t.padded(point < kSavePointCount ? kSavePointNames[point] : std::string_view(), 11, 12);
  const std::uint32_t stored = load_u32le(slot.data() + 0x004);
  // There are 216,000 frames to an hour and 3,600 to a minute. The cap is 60 frames short of 1,000
  // hours, so the largest time shown is 999:59.
  const std::uint32_t p = std::min<std::uint32_t>(stored, 215'999'940);
  // 21,384,000 frames are 99 hours. From there on the space is left out, so 99:00 makes the title
  // 31 characters and 100:00 makes it 32.
  if (stored < 21'384'000) t.code(kWideSpace);
  t.digits(p / 216'000, 2);
  t.code(kWideColon);
  t.digits((p % 216'000) / 3'600, 2);
  return t.take();
}

SaveEditResult write_game_save(std::span<std::uint8_t> image, std::uint32_t block, const SaveEdit& edit,
                               std::uint32_t flag_count) {
  if (image.size() != kCardBytes || block < 1 || block > 15) {
    return edit_error(kSaveInvalid, "not a 128 KB card or no such block");
  }
  // Block 0 has no entry, so block 1 is entry 0; the range check above keeps the index from
  // wrapping.
  const DirEntry entry = decode_directory(image)[block - 1];
  const std::string_view usa = release::release_info(release::ReleaseId::Usa).save_name;
  if (entry.state != kStateFirstBlock || entry.name.size() < usa.size() || !entry.name.starts_with(usa)) {
    return edit_error(kSaveInvalid, "block {} does not hold a Guardian's Crusade save", block);
  }
  const std::span<std::uint8_t> bytes = image.subspan(kBlockBytes * block, kBlockBytes);
  const std::span<std::uint8_t> slot = bytes.subspan(kSlotOffset, kSlotBytes);
  // Worked on a copy, so a refused name leaves the image as it was.
  Bytes work(slot.begin(), slot.end());
  if (auto applied = apply_save_edit(work, edit, flag_count); !applied) return applied;
  std::copy(work.begin(), work.end(), slot.begin());
  const auto title = build_save_title(slot, save_file_number(entry.name));
  std::copy(title.begin(), title.end(), bytes.begin() + kTitleOffset);
  // Must stay after the slot and title are written, so that the sum is taken over the finished
  // block.
  store_u32le(slot.data() + kBodySumSlotOffset, save_slot_checksum(bytes));
  return {};
}

}  // namespace tw::core::save
