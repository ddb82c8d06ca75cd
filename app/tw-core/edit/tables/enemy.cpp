/*
 * Turns a decoded enemy profile into its editable values, lists which values differ between two
 * sets, and writes a set back over the original bytes. apply_enemy_fields checks where the profile
 * lies, cuts it out of the file and hands it to write_enemy_fields, which patches a copy; the
 * result goes back to the same place, so the file keeps its length. A value is written only if it
 * differs from the decoded profile, so the profile passed in must be the one read from those same
 * bytes.
 */
#include "tw-core/edit/tables/enemy.hpp"

#include <algorithm>
#include <array>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::edit {
namespace {

using gamedata::EnemyProfile;

constexpr std::uint32_t kEnemyHeaderSize = 28;

// The character starting at byte `at` of UTF-8 text (its lead and the
// continuation bytes after it).
std::string_view character_at(std::string_view text, std::size_t at) {
  // `at` must lie inside the text. For the three-byte U+30B9 the loop takes both continuation
  // bytes and stops at the next lead byte, so a message shows a whole character.
  std::size_t end = at + 1;
  if (static_cast<std::uint8_t>(text[at]) >= 0x80) {
    while (end < text.size() && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(at, end - at);
}

// Low byte first, whatever the host's order: 0x1234 is stored as 34 12. The caller makes sure that
// at + 1 is inside the buffer.
void put_u16(Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (unsigned k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

EnemyFields enemy_fields_from_profile(const EnemyProfile& p) {
  // Filled by position, so this order must follow the member order of EnemyFields. Two swapped
  // values of the same type would still compile.
  return EnemyFields{p.name,     p.dims[0], p.dims[1], p.dims[2], p.dims[3], p.level, p.hp_base,
                     p.bonus[0], p.bonus[1], p.bonus[2], p.bonus[3], p.ai,      p.aff,   p.imm,
                     p.gold,     p.exp,     p.drop_a,  p.drop_b,  p.chance_a, p.chance_b};
}

std::vector<std::string> changed_enemy_fields(const EnemyFields& a, const EnemyFields& b) {
  std::vector<std::string> out;
  const auto check = [&](const auto& field) {
    if (a.*field.member != b.*field.member) out.emplace_back(field.name);
  };
  // The comma fold runs left to right, which gives the names in record order. A field added to
  // json_record is compared without a change here.
  json::apply_fields([&](const auto&... field) { (check(field), ...); }, EnemyFields::json_record().fields);
  return out;
}

std::string serialize_enemy_fields(const EnemyFields& fields) { return json::to_text(fields); }

EditResult<Bytes> write_enemy_fields(const EnemyProfile& profile, ByteSpan profile_bytes, const EnemyFields& fields) {
  const unsigned e = gamedata::enemy_name_extension(profile.id);
  // The fixed offsets below rely on this size; they aren't checked one by one.
  if (profile_bytes.size() < gamedata::kEnemyProfileSize + e) {
    return edit_error("ENEMY_SHORT", "enemy/{} has only {:#x} profile bytes", profile.id, profile_bytes.size());
  }
  Bytes out(profile_bytes.begin(), profile_bytes.begin() + gamedata::kEnemyProfileSize + e);

  // An unchanged name skips the checks too, so a decoded name outside ASCII doesn't block an edit
  // of other values.
  if (fields.name != profile.name) {
    const std::string& name = fields.name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(name[i]);
      if (c < 0x20 || c > 0x7E) {
        return edit_error("ENEMY_NAME_CHARS", "The name can only use printable ASCII; \u201c{}\u201d isn't one.",
                          core::disc::shown_name(character_at(name, i)));
      }
    }
    // The field is 20 + E bytes and one stays zero as the terminator. The name is pure ASCII by
    // now, so its bytes are its characters.
    const std::size_t room = 19 + e;
    if (name.size() > room) {
      return edit_error("ENEMY_NAME_LONG", "The name is {} characters; the field holds {}.", name.size(), room);
    }
    // Clearing the whole field first keeps the tail of a longer old name from staying behind.
    std::fill_n(out.begin() + 2, 20 + e, std::uint8_t{0});
    std::copy(name.begin(), name.end(), out.begin() + 2);
  }

  const EnemyFields now = enemy_fields_from_profile(profile);
  const auto u16 = [&](std::size_t at, auto value, auto current) {
    // The offsets are those of a profile with E = 0. All of them lie after the name, so a longer
    // name field shifts them: level at 38 moves to 39 when E is 1.
    if (value != current) put_u16(out, at + e, static_cast<std::uint16_t>(value));
  };
  u16(26, fields.size, now.size);
  u16(28, fields.height, now.height);
  u16(30, fields.depth, now.depth);
  u16(32, fields.width, now.width);
  u16(38, fields.level, now.level);
  u16(40, fields.hp_base, now.hp_base);
  u16(42, fields.spd, now.spd);
  u16(44, fields.atk, now.atk);
  u16(46, fields.def, now.def);
  u16(48, fields.stat, now.stat);
  u16(50, fields.ai, now.ai);
  if (fields.aff != now.aff) put_u32(out, 52 + e, fields.aff);
  u16(56, fields.imm, now.imm);
  u16(58, fields.gold, now.gold);
  u16(60, fields.exp, now.exp);
  // Drop B is stored before drop A, and the chances below follow the same order.
  u16(64, fields.drop_a, now.drop_a);
  u16(62, fields.drop_b, now.drop_b);
  if (fields.chance_a != now.chance_a) out[67 + e] = fields.chance_a;
  if (fields.chance_b != now.chance_b) out[66 + e] = fields.chance_b;
  return out;
}

EditResult<Bytes> apply_enemy_fields(const EnemyProfile& profile, ByteSpan file, const EnemyFields& fields) {
  const unsigned e = gamedata::enemy_name_extension(profile.id);
  // Added in 64 bits, so an offset near the top of 32 bits can't wrap round and pass the size
  // check.
  const std::uint64_t end = std::uint64_t{profile.prof_ofs} + gamedata::kEnemyProfileSize + e;
  if (file.size() < end) return edit_error("ENEMY_SHORT", "enemy/{}: the profile runs past the file end", profile.id);
  // A profile inside the 28-byte header would have its own offset word
  // rewritten by the values, moving the profile the file reads back.
  if (profile.prof_ofs < kEnemyHeaderSize) {
    return edit_error("DATA_BAD_FORMAT", "enemy/{}: the profile at {:#x} overlaps the file header", profile.id,
                      profile.prof_ofs);
  }
  auto written = write_enemy_fields(profile, file.subspan(profile.prof_ofs, end - profile.prof_ofs), fields);
  if (!written) return std::unexpected(std::move(written.error()));
  Bytes out(file.begin(), file.end());
  std::copy(written->begin(), written->end(), out.begin() + profile.prof_ofs);
  return out;
}

}  // namespace tw::core::edit
