// Seeds for the trigger-writes target: a retail pack and project packs with
// records moved, emptied and doors retargeted, behind the two split bytes.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;

namespace {

// The target reads its split point from the first two bytes, low byte first, so the retail size
// goes in front and retail must fit in 16 bits for the project pack to start where it should.
std::vector<std::uint8_t> trigger_writes_input(const tw::core::Bytes& retail, const tw::core::Bytes& project) {
  std::vector<std::uint8_t> out;
  tw::fuzz_seeds::put_u16le(out, static_cast<std::uint32_t>(retail.size()));
  out.insert(out.end(), retail.begin(), retail.end());
  out.insert(out.end(), project.begin(), project.end());
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(trigger_writes) {
  t::PackSpec spec = t::people_spec(12, 3);
  spec.pad_to_sector = false;
  spec.table1[0].lists[0].records.push_back(t::door_words(10, 20, 2, 300, 5, 6));
  const auto retail = t::build_npc_pack(spec).bytes;
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"same", trigger_writes_input(retail, retail)});
  // Record offsets are taken from the built bytes, because both writes below address a record by
  // its D offset in this pack.
  auto tables = tw::core::trigger::pack_trigger_tables(*tw::core::npc::parse_npc_pack_header(retail), retail);
  if (!tables.empty() && !tables[0].lists.empty() && tables[0].lists[0].records.size() > 1) {
    const auto& records = tables[0].lists[0].records;
    namespace text = tw::core::edit::text;
    // 0x7000 for both x and z is the emptied position; a refused write adds no seed.
    if (auto moved = text::apply_trigger_writes(retail, retail, {{records[0].at, 0x7000, 0x7000}})) {
      seeds.push_back({"emptied", trigger_writes_input(retail, *moved)});
    }
    // The door goes to chunk 9, arriving at (1, 2) with facing 3, in pack 4.
    if (auto door = text::apply_door_retargets(retail, retail, {{records[1].at, tw::core::edit::DoorDest{9, 1, 2, 3, 4}}})) {
      seeds.push_back({"retargeted", trigger_writes_input(retail, *door)});
    }
  }
  return seeds;
}
