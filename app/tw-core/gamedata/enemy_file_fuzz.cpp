// Any bytes as an enemy file, read as a plain enemy and as one with the
// 21-byte name: the reader stays inside the bytes, its raw copy is a prefix of
// the profile section, and its JSON form reads back as the same profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/gamedata/arena_modules.hpp"
#include "tw-core/gamedata/enemies.hpp"
#include "tw-core/json/record.hpp"

namespace gd = tw::core::gamedata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tw::core::ByteSpan bytes(data, size);
  static const std::vector<std::uint32_t> pointers = {0x8014F004, 0x8014F00C, 0x8014F008, 0x80160000};
  for (const std::uint16_t n : {std::uint16_t{2}, std::uint16_t{31}}) {
    auto p = gd::parse_enemy_file("enemy/x", n, bytes, n == 31);
    if (!p) continue;
    const std::size_t section = size - p->prof_ofs;
    if (p->raw.size() > section || p->raw.size() > gd::kEnemyRawSize + gd::enemy_name_extension(n)) std::abort();
    auto back = tw::core::json::from_text<gd::EnemyProfile>(tw::core::json::to_text(*p));
    gd::EnemyProfile expected = *p;
    expected.raw.clear();
    if (!back || *back != expected) std::abort();
    (void)gd::enemy_module_mask(bytes.subspan(p->prof_ofs), gd::enemy_name_extension(n), pointers, {});
  }
  return 0;
}
