#pragma once
// One game save as the memory card holds it: an 8,192-byte block with the
// card's file header (title, icon), the game's 128-byte header and its
// backup, and the 768-byte save slot at 0xC00 with the player's progress.
// Numbers are little-endian; slot offsets count from the slot's first byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::save {

inline constexpr std::size_t kBlockBytes = 8192;
inline constexpr std::size_t kSlotOffset = 0xC00;
inline constexpr std::size_t kSlotBytes = 0x300;
inline constexpr std::size_t kTitleOffset = 0x004;
inline constexpr std::size_t kTitleBytes = 64;
inline constexpr std::size_t kHeaderOffset = 0x400;
inline constexpr std::size_t kBackupHeaderOffset = 0x480;
inline constexpr std::size_t kGameHeaderBytes = 128;
inline constexpr std::uint32_t kGameHeaderMagic = 0x58285592;
inline constexpr std::size_t kBodySumSlotOffset = 0x2F4;
inline constexpr std::size_t kIconRgbaBytes = 16 * 16 * 4;
// Event-flag words a slot has room for (672 flags).
inline constexpr std::uint32_t kMaxFlagWords = 21;
inline constexpr std::uint32_t kMaxFlags = 672;
inline constexpr std::uint32_t kToyCount = 96;

// An item or key-item slot: the equipped byte as stored, then the item id.
struct SaveItem {
  std::uint8_t a = 0;
  std::uint8_t id = 0;
  friend bool operator==(const SaveItem&, const SaveItem&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SaveItem>("SaveItem", field("a", &SaveItem::a), field("id", &SaveItem::id));
  }
};

// A party member record (40 bytes).
struct PartyMember {
  std::string name;
  std::uint16_t hp = 0;
  std::uint16_t pp = 0;
  std::uint16_t max_hp = 0;
  std::uint16_t max_pp = 0;
  std::uint16_t level = 0;
  std::uint16_t agility = 0;
  std::uint16_t strength = 0;
  std::uint16_t power = 0;
  std::uint16_t pp_growth = 0;
  std::uint8_t luck = 0;
  std::uint8_t weapon_element = 0;
  std::uint32_t affinity = 0;
  std::int32_t exp = 0;
  friend bool operator==(const PartyMember&, const PartyMember&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PartyMember>(
        "PartyMember", field("name", &PartyMember::name), field("hp", &PartyMember::hp),
        field("pp", &PartyMember::pp), field("maxHp", &PartyMember::max_hp), field("maxPp", &PartyMember::max_pp),
        field("level", &PartyMember::level), field("agility", &PartyMember::agility),
        field("strength", &PartyMember::strength), field("power", &PartyMember::power),
        field("ppGrowth", &PartyMember::pp_growth), field("luck", &PartyMember::luck),
        field("weaponElement", &PartyMember::weapon_element), field("affinity", &PartyMember::affinity),
        field("exp", &PartyMember::exp));
  }
};

// The summary of one save, as the Saves page shows it.
struct SaveInfo {
  std::uint32_t block = 0;
  std::string file_name;
  std::string title;
  std::string title_fw;
  std::uint32_t file_no = 0;
  std::vector<std::uint8_t> icon_rgba;
  std::vector<std::vector<std::uint8_t>> icon_frames;
  std::vector<std::uint8_t> slot;
  bool header_ok = false;
  bool backup_ok = false;
  bool backup_equal = false;
  std::uint32_t header_magic = 0;
  std::uint32_t header_version = 0;
  std::uint32_t header_sum = 0;
  std::uint32_t body_sum = 0;
  std::uint32_t body_sum_fresh = 0;
  std::uint16_t level = 0;
  std::uint8_t location_index = 0;
  std::vector<std::uint16_t> flags_set;
  std::vector<std::uint16_t> toys_owned;
  std::uint32_t rubies = 0;
  std::string third_name;
  std::uint16_t map = 0;
  std::array<std::int16_t, 3> position{};
  std::vector<std::uint8_t> objective;
  std::uint32_t play_frames = 0;
  std::uint32_t steps = 0;
  std::string location;
  std::vector<SaveItem> key_items;
  std::vector<SaveItem> items;
  std::vector<PartyMember> party;

  friend bool operator==(const SaveInfo&, const SaveInfo&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SaveInfo>(
        "SaveInfo", field("block", &SaveInfo::block), field("fileName", &SaveInfo::file_name),
        field("title", &SaveInfo::title), field("titleFw", &SaveInfo::title_fw), field("fileNo", &SaveInfo::file_no),
        field("iconRgba", &SaveInfo::icon_rgba), field("iconFrames", &SaveInfo::icon_frames),
        field("slot", &SaveInfo::slot), field("headerOk", &SaveInfo::header_ok),
        field("backupOk", &SaveInfo::backup_ok), field("backupEqual", &SaveInfo::backup_equal),
        field("headerMagic", &SaveInfo::header_magic), field("headerVersion", &SaveInfo::header_version),
        field("headerSum", &SaveInfo::header_sum), field("bodySum", &SaveInfo::body_sum),
        field("bodySumFresh", &SaveInfo::body_sum_fresh), field("level", &SaveInfo::level),
        field("locationIndex", &SaveInfo::location_index), field("flagsSet", &SaveInfo::flags_set),
        field("toysOwned", &SaveInfo::toys_owned), field("rubies", &SaveInfo::rubies),
        field("thirdName", &SaveInfo::third_name), field("map", &SaveInfo::map),
        field("position", &SaveInfo::position), field("objective", &SaveInfo::objective),
        field("playFrames", &SaveInfo::play_frames), field("steps", &SaveInfo::steps),
        field("location", &SaveInfo::location), field("keyItems", &SaveInfo::key_items),
        field("items", &SaveInfo::items), field("party", &SaveInfo::party));
  }
};

// The event-flag words a save holds for a profile of `flag_count` flags:
// min(flag_count, 672) / 32.
std::uint32_t save_flag_words(std::uint32_t flag_count);

// The slot offset of event-flag word i (0 to 20), or none past 20.
std::optional<std::size_t> flag_word_offset(std::uint32_t word);

// A name or place field: the bytes before the first zero byte; 0x20 to 0x7E
// stand for themselves, any other byte reads as "·".
std::string name_field_text(ByteSpan field);

// The game header is valid when word 0 is the magic and word 31 is the NOT
// of the sum of words 0 to 30. False for fewer than 128 bytes.
bool save_header_valid(ByteSpan header);

// The body sum as it belongs at slot 0x2F4: NOT of the sum of the slot's
// first 191 words, the stored sum counted as 0. The block must hold the slot.
std::uint32_t save_slot_checksum(ByteSpan block);

// The title's 64 bytes (two-byte codes, high byte first, ending at 0x0000)
// read as ASCII, unknown codes as "·", and as full-width Unicode.
std::string decode_save_title(ByteSpan title);
std::string decode_save_title_fullwidth(ByteSpan title);

// Icon frame 0 to 2 of a block as 16 x 16 RGBA pixels (1,024 bytes).
std::vector<std::uint8_t> decode_icon_frame(ByteSpan block, std::uint32_t frame);

// The save's file number from its directory name: the unsigned decimal after
// one of the releases' 18-character save-name prefixes, else 0.
std::uint32_t save_file_number(std::string_view file_name);

// The summary of one block, or none when it is shorter than 8,192 bytes or
// does not begin with "SC". `flag_count` is the active engine profile's.
std::optional<SaveInfo> decode_game_save(std::uint32_t block, std::string_view file_name, ByteSpan bytes,
                                         std::uint32_t flag_count);

}  // namespace tw::core::save
