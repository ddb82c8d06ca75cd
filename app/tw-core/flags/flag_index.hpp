#pragma once
// Where the event packs use every event flag: the scripts that set, clear or
// test it (with the dialogue line around the site), the chests that write
// it, the placement rungs and walk entries conditioned on it, the trigger
// rungs and records that test, set or clear it, and the scripts and records
// that wipe the scratch flags. Built one pack at a time
// (add_pack_to_flag_index), then finished with the flags' categories and the
// built-in hints (finish_flag_index). Pure: nothing is read but the bytes given.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::flags {

// The flag whose `set` wipes the scratch flags.
inline constexpr std::uint16_t kWipeFlag = 0x0FD;
// The most characters a site's dialogue context keeps.
inline constexpr std::size_t kSayContextChars = 110;

// One use of a flag, written as the array [kind, pack, a, b, c, d, lane].
// kind: "S" set, "C" clear, "T" test, "H" chest, "P" placement rung, "W" and
// "w" walk entries, "R" trigger rung, "s" and "c" trigger set and clear records.
struct FlagSite {
  char kind = 'S';
  std::uint16_t pack = 0;
  std::int32_t a = 0;  // actor slot (-1 for trigger records)
  std::int32_t b = 0;  // D offset, or the trigger rung's number
  std::int32_t c = 0;  // chunk
  std::int32_t d = 0;  // context, item, rung state, entry id or rung count
  std::uint8_t lane = 0;
  friend bool operator==(const FlagSite&, const FlagSite&) = default;
};

// One objective text and every [pack, slot, D offset] that shows it.
struct ObjectiveUses {
  std::string text;
  std::vector<std::array<std::uint32_t, 3>> places;
  friend bool operator==(const ObjectiveUses&, const ObjectiveUses&) = default;
};

struct FlagIndex {
  std::vector<std::uint16_t> packs;
  std::string cats;  // one category character per usable flag
  std::map<std::uint16_t, std::vector<FlagSite>> sites;
  std::vector<std::string> says;
  std::map<std::string, std::string> speakers;  // "pack:slot" -> first speaker line
  std::map<std::uint16_t, std::array<std::uint32_t, 2>> wipes;  // [script sets, trigger records]
  std::map<std::uint16_t, std::string> hints;
  std::map<std::uint16_t, std::string> known;
  std::vector<ObjectiveUses> objectives;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FlagIndex>("FlagIndex", field("packs", &FlagIndex::packs), field("cats", &FlagIndex::cats),
                             field("sites", &FlagIndex::sites), field("says", &FlagIndex::says),
                             field("speakers", &FlagIndex::speakers), field("wipes", &FlagIndex::wipes),
                             field("hints", &FlagIndex::hints), field("known", &FlagIndex::known),
                             field("objectives", &FlagIndex::objectives));
  }
  friend bool operator==(const FlagIndex&, const FlagIndex&) = default;
};

// An index while packs are added, with its text look-ups.
struct FlagIndexBuild {
  FlagIndex index;
  std::map<std::string, std::int32_t, std::less<>> say_at;
  std::map<std::string, std::size_t, std::less<>> objective_at;
};

// Adds one pack's sites, wipe counts, speakers and objectives.
void add_pack_to_flag_index(FlagIndexBuild& build, std::uint16_t pack, ByteSpan bytes,
                            const npc::NpcPackHeader& header);
// The categories and the built-in hints and notes; the look-ups are dropped.
FlagIndex finish_flag_index(FlagIndexBuild build);

// The text without a leading "{box:…}" (a text without "}" stays whole).
std::string strip_box_prefix(std::string_view text);

}  // namespace tw::core::flags

namespace tw::core::json {
template <>
struct Codec<flags::FlagSite> {
  static bool read(Reader& r, flags::FlagSite& out);
  static void write(Writer& w, const flags::FlagSite& v);
  static Value to_value(const flags::FlagSite& v);
};
template <>
struct Codec<flags::ObjectiveUses> {
  static bool read(Reader& r, flags::ObjectiveUses& out);
  static void write(Writer& w, const flags::ObjectiveUses& v);
  static Value to_value(const flags::ObjectiveUses& v);
};
}  // namespace tw::core::json
