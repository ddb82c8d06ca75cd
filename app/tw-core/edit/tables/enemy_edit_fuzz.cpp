// Any bytes as an enemy file and a set of values for its editable fields: an
// edit that succeeds keeps the file's length and every byte outside the name
// field and the written values, and the file reads back with exactly the
// values asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tw-core/edit/tables/enemy.hpp"
#include "tw-core/json/record.hpp"

namespace gd = tw::core::gamedata;
namespace ed = tw::core::edit;

namespace {

constexpr std::size_t kValueBytes = 48;

ed::EnemyFields fields_from(const std::uint8_t* v, const gd::EnemyProfile& profile) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(v[at] | v[at + 1] << 8); };
  auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(u16(at)); };
  ed::EnemyFields f;
  // Byte 0 picks the name: kept as decoded, or up to 21 printable characters from bytes 40 on.
  if (v[0] % 2 == 0) {
    f.name = profile.name;
  } else {
    for (std::size_t k = 0; k < v[0] % 22 && 40 + k < kValueBytes; ++k) {
      f.name.push_back(static_cast<char>(0x20 + v[40 + k] % 95));
    }
  }
  f.size = u16(2);
  f.height = u16(4);
  f.depth = u16(6);
  f.width = u16(8);
  f.level = u16(10);
  f.hp_base = i16(12);
  f.spd = i16(14);
  f.atk = i16(16);
  f.def = i16(18);
  f.stat = i16(20);
  f.ai = u16(22);
  f.aff = static_cast<std::uint32_t>(u16(24)) | static_cast<std::uint32_t>(u16(26)) << 16;
  f.imm = u16(28);
  f.gold = i16(30);
  f.exp = i16(32);
  f.drop_a = u16(34);
  f.drop_b = u16(36);
  f.chance_a = v[38];
  f.chance_b = v[39];
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kValueBytes) return 0;
  const tw::core::ByteSpan file(data + kValueBytes, size - kValueBytes);
  for (const std::uint16_t n : {std::uint16_t{2}, std::uint16_t{31}}) {
    const bool wide = n == 31;
    auto profile = gd::parse_enemy_file("enemy/x", n, file, wide);
    if (!profile) continue;
    const ed::EnemyFields f = fields_from(data, *profile);
    auto out = ed::apply_enemy_fields(*profile, file, f);
    if (!out) {
      const std::string& code = out.error().code;
      if (code != "ENEMY_NAME_LONG" && code != "ENEMY_SHORT" && code != "DATA_BAD_FORMAT") std::abort();
      continue;
    }
    if (out->size() != file.size()) std::abort();
    const std::size_t e = gd::enemy_name_extension(n);
    const std::size_t from = profile->prof_ofs + 2, to = profile->prof_ofs + 68 + e;
    for (std::size_t i = 0; i < file.size(); ++i) {
      if ((i < from || i >= to) && (*out)[i] != file[i]) std::abort();
    }
    auto back = gd::parse_enemy_file("enemy/x", n, *out, wide);
    if (!back || ed::enemy_fields_from_profile(*back) != f) std::abort();
    auto json = tw::core::json::from_text<ed::EnemyFields>(ed::serialize_enemy_fields(f));
    if (!json || *json != f) std::abort();
  }
  return 0;
}
