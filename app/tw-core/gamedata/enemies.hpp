#pragma once
// The enemy profiles of enemy/2 to enemy/111: a 28-byte header whose bytes 24
// to 27 give the offset P of a fixed 320-byte profile (321 for the three
// enemies with a 21-byte name), followed by the enemy's script lists.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::json {
class Reader;
class Writer;
class Value;
}  // namespace tw::core::json

namespace tw::core::gamedata {

inline constexpr std::uint16_t kFirstEnemy = 2;
inline constexpr std::uint16_t kLastEnemy = 111;
inline constexpr std::uint32_t kEnemyProfileSize = 320;
inline constexpr std::uint32_t kEnemyRawSize = 920;

// 1 for the enemies whose name field is 21 bytes (31, 53, 79), else 0.
unsigned enemy_name_extension(std::uint16_t n);

// One attack slot; its JSON form is an array of eight values.
struct AttackSlot {
  std::uint16_t head = 0;
  std::string name;
  std::uint8_t b22 = 0;
  std::uint8_t b23 = 0;
  std::array<std::uint16_t, 4> tail{};
  friend bool operator==(const AttackSlot&, const AttackSlot&) = default;
};

// Where the enemy appears: an area, its arena and the arena's module.
struct EnemyHome {
  std::uint16_t area = 0;
  std::uint8_t arena = 0;
  std::uint8_t module = 0;
  friend bool operator==(const EnemyHome&, const EnemyHome&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EnemyHome>("EnemyHome", field("area", &EnemyHome::area), field("arena", &EnemyHome::arena),
                             field("module", &EnemyHome::module));
  }
};

struct EnemyProfile {
  std::uint16_t id = 0;
  std::uint16_t file = 0;
  std::uint16_t species = 0;
  std::string name;
  bool proto = false;
  std::uint32_t size = 0;
  std::uint32_t prof_ofs = 0;
  std::uint16_t unk16 = 0;
  std::uint8_t unk18 = 0;
  std::uint8_t unk19 = 0;
  std::array<std::uint16_t, 4> dims{};
  std::uint16_t unk22 = 0;
  std::uint16_t unk24 = 0;
  std::uint16_t level = 0;
  std::int16_t hp_base = 0;
  std::array<std::int16_t, 4> bonus{};
  std::uint16_t ai = 0;
  std::uint32_t aff = 0;
  std::uint16_t imm = 0;
  std::int16_t gold = 0;
  std::int16_t exp = 0;
  std::uint16_t drop_b = 0;
  std::uint16_t drop_a = 0;
  std::uint8_t chance_b = 0;
  std::uint8_t chance_a = 0;
  std::array<AttackSlot, 6> atk{};
  std::array<std::uint8_t, 6> w{};
  std::array<std::uint8_t, 6> wl{};
  std::array<std::uint8_t, 12> unk110{};
  std::array<std::uint16_t, 12> seq{};
  std::array<std::uint16_t, 6> scr{};
  std::uint32_t mask = 0;
  std::vector<EnemyHome> homes;
  Bytes raw;  // the first 920 + E bytes of the section; not in the JSON object

  friend bool operator==(const EnemyProfile&, const EnemyProfile&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = EnemyProfile;
    return record<P>("EnemyProfile", field("id", &P::id), field("file", &P::file), field("species", &P::species),
                     field("name", &P::name), field("proto", &P::proto), field("size", &P::size),
                     field("profOfs", &P::prof_ofs), field("unk16", &P::unk16), field("unk18", &P::unk18),
                     field("unk19", &P::unk19), field("dims", &P::dims), field("unk22", &P::unk22),
                     field("unk24", &P::unk24), field("level", &P::level), field("hpBase", &P::hp_base),
                     field("bonus", &P::bonus), field("ai", &P::ai), field("aff", &P::aff), field("imm", &P::imm),
                     field("gold", &P::gold), field("exp", &P::exp), field("dropB", &P::drop_b),
                     field("dropA", &P::drop_a), field("chanceB", &P::chance_b), field("chanceA", &P::chance_a),
                     field("atk", &P::atk), field("w", &P::w), field("wl", &P::wl), field("unk110", &P::unk110),
                     field("seq", &P::seq), field("scr", &P::scr), field("mask", &P::mask),
                     field("homes", &P::homes));
  }
};

// The detail reply of one enemy: the project's profile with its raw bytes,
// the retail profile's raw bytes, and whether the project stages the file.
struct EnemyDetail {
  EnemyProfile profile;
  Bytes raw;
  Bytes retail_raw;
  bool staged = false;

  friend bool operator==(const EnemyDetail&, const EnemyDetail&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EnemyDetail>("EnemyDetail", field("profile", &EnemyDetail::profile), field("raw", &EnemyDetail::raw),
                               field("retailRaw", &EnemyDetail::retail_raw), field("staged", &EnemyDetail::staged));
  }
};
EnemyDetail enemy_detail(const EnemyProfile& project, const EnemyProfile& retail, bool staged);

// Decodes a profile section (the file from P on) of enemy N
// (DATA_BAD_FORMAT "enemy/{}: profile section is only {:#x} bytes").
EditResult<EnemyProfile> read_enemy_profile(std::uint16_t n, std::uint32_t file_size, std::uint32_t prof_ofs,
                                            ByteSpan section, const std::vector<std::uint32_t>& pointers,
                                            const ModuleEntryMap& entries, bool wide);

// The loader's read of enemy/N through the source (DATA_BAD_FORMAT
// "{}: profile offset {:#x} is past the end" when fewer than 320 bytes follow P).
EditResult<EnemyProfile> load_enemy_profile(const GameDataSource& source, std::uint16_t n,
                                            const std::vector<std::uint32_t>& pointers,
                                            const ModuleEntryMap& entries);

// A whole enemy file read again for an edit: no pointer list, so the mask is
// 0xFFFFFFFF (DATA_BAD_FORMAT "{}: profile offset {:#x} is past the end").
EditResult<EnemyProfile> parse_enemy_file(std::string_view id, std::uint16_t n, ByteSpan bytes, bool wide);

}  // namespace tw::core::gamedata

namespace tw::core::json {
template <class T>
struct Codec;
template <>
struct Codec<gamedata::AttackSlot> {
  static bool read(Reader& r, gamedata::AttackSlot& out);
  static void write(Writer& w, const gamedata::AttackSlot& v);
  static Value to_value(const gamedata::AttackSlot& v);
};
}  // namespace tw::core::json
