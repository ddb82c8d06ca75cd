// Seeds for the enemy-edit target: 48 bytes of values (names kept and
// replaced), then a plain enemy file and one with the 21-byte name.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

TW_FUZZ_SEEDS(enemy_edit) {
  using tw::core::Bytes;
  using tw::core::testing::EnemyFileSpec;
  EnemyFileSpec plain;
  plain.name = {'S', 'l', 'i', 'm', 'e'};
  plain.level = 12;
  plain.section_size = 700;
  EnemyFileSpec proto;
  proto.name_extension = 1;
  proto.name = {0x83, 0x41, 0x82, 0xA0, 'x'};
  proto.section_size = 1000;
  auto seed = [](std::uint8_t pick, const EnemyFileSpec& spec) {
    Bytes out(48, 0);
    out[0] = pick;
    for (std::size_t k = 2; k < 40; ++k) out[k] = static_cast<std::uint8_t>(k * 7);
    for (std::size_t k = 40; k < 48; ++k) out[k] = static_cast<std::uint8_t>(k);
    const Bytes file = tw::core::testing::enemy_file(spec);
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  return {{"plain-kept", seed(0, plain)},
          {"plain-renamed", seed(9, plain)},
          {"proto-kept", seed(2, proto)},
          {"proto-renamed", seed(21, proto)}};
}
