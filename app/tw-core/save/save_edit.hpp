#pragma once
// Editing one game save: the names, rubies, play time and steps, map and
// position, save point, event flags, toys and inventory, all at once. The
// level, key items, party statistics, place-name text, objective bytes, game
// headers and the card's directory are never changed.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::save {

inline constexpr std::size_t kNameBytes = 12;
inline constexpr std::uint32_t kSavePointCount = 22;

struct EditItem {
  bool equipped = false;
  std::uint8_t id = 0;
  friend bool operator==(const EditItem&, const EditItem&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EditItem>("EditItem", field("equipped", &EditItem::equipped), field("id", &EditItem::id));
  }
};

// The new value of every editable field of a save.
struct SaveEdit {
  std::string knight_name;
  std::string baby_name;
  std::string third_name;
  std::uint32_t rubies = 0;
  std::uint32_t play_frames = 0;
  std::uint32_t steps = 0;
  std::uint16_t map = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint8_t save_point = 0;
  std::vector<std::uint32_t> flags;
  std::vector<std::uint32_t> toys;
  std::vector<EditItem> items;
  friend bool operator==(const SaveEdit&, const SaveEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SaveEdit>("SaveEdit", field("knightName", &SaveEdit::knight_name),
                            field("babyName", &SaveEdit::baby_name), field("thirdName", &SaveEdit::third_name),
                            field("rubies", &SaveEdit::rubies), field("playFrames", &SaveEdit::play_frames),
                            field("steps", &SaveEdit::steps), field("map", &SaveEdit::map), field("x", &SaveEdit::x),
                            field("h", &SaveEdit::h), field("z", &SaveEdit::z),
                            field("savePoint", &SaveEdit::save_point), field("flags", &SaveEdit::flags),
                            field("toys", &SaveEdit::toys), field("items", &SaveEdit::items));
  }
};

// The place names the title shows, by save point index.
extern const std::array<std::string_view, kSavePointCount> kSavePointNames;

// A refusal: SAVE_INVALID with a plain sentence.
inline constexpr const char* kSaveInvalid = "SAVE_INVALID";
using SaveEditResult = EditResult<void>;

// Writes `name` into the 12-byte field at `offset` of the slot (zero-filled
// first), or refuses a name over 12 bytes or with a byte outside 0x20-0x7E.
SaveEditResult write_save_name(std::span<std::uint8_t> slot, std::size_t offset, std::string_view name);

// Checks the edit and writes it into the slot. A refused name may follow
// names already written; the caller discards the slot then.
SaveEditResult apply_save_edit(std::span<std::uint8_t> slot, const SaveEdit& edit, std::uint32_t flag_count);

// The 64 title bytes for the slot's name, save point and play time.
std::array<std::uint8_t, 64> build_save_title(ByteSpan slot, std::uint32_t file_number);

// Applies the edit to block `block` of the card image, then rebuilds the
// save's title and its body sum. Only USA saves are written; a refusal leaves
// the image unchanged.
SaveEditResult write_game_save(std::span<std::uint8_t> image, std::uint32_t block, const SaveEdit& edit,
                               std::uint32_t flag_count);

}  // namespace tw::core::save
