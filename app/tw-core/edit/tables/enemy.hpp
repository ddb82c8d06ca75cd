#pragma once
// Editing an enemy's own file, enemy/N: the values of its fixed profile that
// can change (name, four size values, level, base hit points, four stat
// bonuses, AI, affinity, immunity, gold, experience, two drops and their
// chances) written in place, every other byte of the file kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/enemies.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct EnemyFields {
  std::string name;
  std::uint16_t size = 0;
  std::uint16_t height = 0;
  std::uint16_t depth = 0;
  std::uint16_t width = 0;
  std::uint16_t level = 0;
  std::int16_t hp_base = 0;
  std::int16_t spd = 0;
  std::int16_t atk = 0;
  std::int16_t def = 0;
  std::int16_t stat = 0;
  std::uint16_t ai = 0;
  std::uint32_t aff = 0;
  std::uint16_t imm = 0;
  std::int16_t gold = 0;
  std::int16_t exp = 0;
  std::uint16_t drop_a = 0;
  std::uint16_t drop_b = 0;
  std::uint8_t chance_a = 0;
  std::uint8_t chance_b = 0;

  friend bool operator==(const EnemyFields&, const EnemyFields&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using F = EnemyFields;
    return record<F>("EnemyFields", field("name", &F::name), field("size", &F::size), field("height", &F::height),
                     field("depth", &F::depth), field("width", &F::width), field("level", &F::level),
                     field("hpBase", &F::hp_base), field("spd", &F::spd), field("atk", &F::atk),
                     field("def", &F::def), field("stat", &F::stat), field("ai", &F::ai), field("aff", &F::aff),
                     field("imm", &F::imm), field("gold", &F::gold), field("exp", &F::exp),
                     field("dropA", &F::drop_a), field("dropB", &F::drop_b), field("chanceA", &F::chance_a),
                     field("chanceB", &F::chance_b));
  }
};

// Each value as the profile has it.
EnemyFields enemy_fields_from_profile(const gamedata::EnemyProfile& profile);

// The keys whose values differ, in the record's key order (names as text).
std::vector<std::string> changed_enemy_fields(const EnemyFields& a, const EnemyFields& b);

// The record as a JSON object, keys in the record's order.
std::string serialize_enemy_fields(const EnemyFields& fields);

// The fixed profile's 320 + E bytes with the fields written: a name equal to
// the decoded one leaves its bytes exactly as they were, as does any value
// equal to the profile's. ENEMY_SHORT "enemy/{} has only {:#x} profile bytes",
// ENEMY_NAME_CHARS, ENEMY_NAME_LONG.
EditResult<Bytes> write_enemy_fields(const gamedata::EnemyProfile& profile, ByteSpan profile_bytes,
                                     const EnemyFields& fields);

// The whole file with its profile (at the profile's offset) rewritten and
// every other byte kept (ENEMY_SHORT "enemy/{}: the profile runs past the
// file end", DATA_BAD_FORMAT "enemy/{}: the profile at {:#x} overlaps the
// file header" for a profile inside the 28-byte header, whose offset word the
// values would overwrite, and write_enemy_fields' errors).
EditResult<Bytes> apply_enemy_fields(const gamedata::EnemyProfile& profile, ByteSpan file, const EnemyFields& fields);

}  // namespace tw::core::edit
