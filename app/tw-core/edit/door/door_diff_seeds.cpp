// Seeds for the door-diff target: a retail pack and a project pack made by
// the pack builder, the project's doors retargeted, moved and added, behind
// the target's two split bytes.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;

namespace {

// Table 1 is the same whatever the arguments. In table 2, to and x alter the first door of the
// flag 0 list, and extra appends a third record to that list.
t::PackSpec doors(std::uint16_t to, std::int16_t x, bool extra) {
  t::PackSpec spec;
  spec.pad_to_sector = false;
  spec.actors = {{10, 0xFF, 0xFF, 0, std::nullopt, 0, std::nullopt, 0}};
  spec.table1 = {{3, {{0, {t::door_words(10, 20, 1, 4, 30, 40), t::short_words(1, 2, 3, 4)}}}}};
  t::PackTriggerList list{0, {t::door_words(x, 60, 2, to, 70, 80, 0, 1, 2), t::short_words(5, 6, 7, 8)}};
  if (extra) list.records.push_back(t::door_words(-100, -100, 3, 9, 0, 0));
  spec.table2 = {{4, {list, {1, {t::door_words(0, 0, 0, 2, 1, 1)}}}}};
  return spec;
}

// The target reads the first two bytes, low byte first, as the retail length, so a retail pack
// longer than 65535 bytes would be split in the wrong place.
std::vector<std::uint8_t> door_diff_input(const tw::core::Bytes& retail, const tw::core::Bytes& project) {
  std::vector<std::uint8_t> out;
  tw::fuzz_seeds::put_u16le(out, static_cast<std::uint32_t>(retail.size()));
  out.insert(out.end(), retail.begin(), retail.end());
  out.insert(out.end(), project.begin(), project.end());
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(door_diff) {
  // The baseline has target 5, x 50 and no extra door; the retargeted, moved and added seeds vary
  // one of these each.
  const auto retail = t::build_npc_pack(doors(5, 50, false)).bytes;
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"same", door_diff_input(retail, retail)});
  seeds.push_back({"retargeted", door_diff_input(retail, t::build_npc_pack(doors(7, 50, false)).bytes)});
  seeds.push_back({"moved", door_diff_input(retail, t::build_npc_pack(doors(5, -50, false)).bytes)});
  seeds.push_back({"added", door_diff_input(retail, t::build_npc_pack(doors(5, 50, true)).bytes)});
  // Two things differ from the baseline here: the door's target and where the builder puts table
  // 2.
  auto after_table1 = doors(6, 50, false);
  after_table1.table2_place = t::Table2Place::AfterTable1;
  seeds.push_back({"table2-moved", door_diff_input(retail, t::build_npc_pack(after_table1).bytes)});
  return seeds;
}
