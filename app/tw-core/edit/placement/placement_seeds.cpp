// Seeds for the placement readers: a length word, the retail pack, then the
// project pack: unedited, and with an actor taken out and a ladder replaced.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/placement/ladders.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using namespace tw::core;
using namespace tw::core::edit::placement;

// Both seeds share one retail pack, so the fuzzer starts from inputs whose headers parse and whose
// records point at real blocks.
TW_FUZZ_SEEDS(placement) {
  tw::fuzz_seeds::Seeds seeds;
  t::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = t::Table2Place::None;
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // Four actors are needed because slots 0 and 1 are the party; the edits below use 2 and 3.
  for (int i = 0; i < 4; ++i) spec.actors.push_back({.home = 12, .d = 0x0201, .program = 0, .ladder = 0});
  const auto retail = t::build_npc_pack(spec);
  seeds.push_back({"unedited", tw::fuzz_seeds::length_split(retail.bytes, retail.bytes)});

  t::PackSpec edited = spec;
  edited.d_tail.assign(kRemovalRecord.begin(), kRemovalRecord.end());
  const Bytes ladder = encode_edited_ladder(3, {{12, {1, 2, 3, 4, 0}}, {0, {0x7FFF}}});
  edited.d_tail.insert(edited.d_tail.end(), ladder.begin(), ladder.end());
  Bytes project = t::build_npc_pack(edited).bytes;
  const auto h = npc::parse_npc_pack_header(retail.bytes);
  if (h) {
    // Actor 2's placement now points at the removal record, the first thing past the retail D
    // span. Actor 3's skips that 16-byte record and the ladder block's 8-byte header to land on
    // the rungs.
    t::poke_u32(project, h->d + 4 + 16 * 2 + 8, h->d_span);
    t::poke_u32(project, h->d + 4 + 16 * 3 + 8, h->d_span + 16 + 8);
  }
  seeds.push_back({"removed-and-ladder", tw::fuzz_seeds::length_split(retail.bytes, project)});
  return seeds;
}
