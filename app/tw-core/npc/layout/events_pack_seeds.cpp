// Seeds for the event-pack target: the dialogue pack the target lays out
// against (as it is, unpadded and with its lines rewritten), the builder's
// sample packs, the goto pack, a removal record's project copy and a pack of
// people with both trigger tables.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/testing/pack_builder.hpp"

TW_FUZZ_SEEDS(events_pack) {
  namespace t = tw::core::testing;
  namespace text = tw::core::edit::text;
  tw::fuzz_seeds::Seeds seeds;
  const t::BuiltPack retail = t::dialogue_pack();
  seeds.push_back({"dialogue", retail.bytes});
  seeds.push_back({"dialogue-unpadded", t::dialogue_pack({.d_tail = 8, .pad_to_sector = false}).bytes});
  text::PackEdits edits;
  edits.text = {{retail.text_at.at(2), "Farewell, traveller"}, {retail.text_at.at(1), "No"}};
  if (auto rebuilt = text::rebuild_pack_text_section(retail.bytes, retail.bytes, edits)) {
    seeds.push_back({"dialogue-lines-rewritten", rebuilt->bytes});
  }
  for (auto& [name, bytes] : t::sample_npc_packs()) seeds.push_back({"sample-" + name, std::move(bytes)});
  seeds.push_back({"goto", t::goto_text_pack().bytes});
  seeds.push_back({"removal", t::removal_record_pack().project});
  t::PackSpec people = t::people_spec(12, 3);
  people.pad_to_sector = false;
  seeds.push_back({"people", t::build_npc_pack(people).bytes});
  return seeds;
}
