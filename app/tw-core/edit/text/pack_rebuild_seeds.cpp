// Seeds for the rebuild target: a length word, the retail pack, then the
// project pack: unedited, with a moved line, a door and a character, and
// with an added actor, a removal or an edited ladder, and with a copy running
// its own program in a brought character's look.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using namespace tw::core;
using namespace tw::core::edit::text;

TW_FUZZ_SEEDS(pack_rebuild) {
  tw::fuzz_seeds::Seeds seeds;
  const auto f = t::dialogue_pack({.pad_to_sector = false});
  const Bytes& retail = f.bytes;
  seeds.push_back({"unedited", tw::fuzz_seeds::length_split(retail, retail)});
  PackEdits e;
  e.text[f.text_at[2]] = "Goodbye, friend";
  edit::door::DoorEdit d;
  d.record.kind = trigger::TriggerKind::Door;
  d.record.x = 10;
  d.record.z = 10;
  d.record.to = 900;
  d.chunk = 5;
  e.doors = {d};
  t::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  e.characters = {{"Pim", t::tmd_file(tmd), {{1, 2}}, Bytes(24, 0x44), 0x0100}};
  if (auto r = rebuild_pack_text_section(retail, retail, e)) {
    seeds.push_back({"edited", tw::fuzz_seeds::length_split(retail, r->bytes)});
  }
  // An added copy, a taken-out actor and an edited ladder, each alone.
  const PackEdits actors[] = {
      {.added_actors = {npc::AddedActor{.source = 2, .chunk = 3, .x = 16}}},
      {.removed_actors = {2}},
      {.ladders = {{2, {{40, {1, 2, 3, 4, 0}}, {0, {0x7FFF}}}}}},
  };
  for (std::size_t i = 0; i < std::size(actors); ++i) {
    if (auto r = rebuild_pack_text_section(retail, retail, actors[i])) {
      seeds.push_back({"actors-" + std::to_string(i), tw::fuzz_seeds::length_split(retail, r->bytes)});
    }
  }
  // A copy running a program of its own and wearing the brought character.
  npc::AddedActor wearer{.character = 0, .source = 2, .chunk = 3, .x = 16};
  wearer.program = script::Statements{script::Statement{script::InstrStmt{0x01, {script::NewText{Bytes{'H', 'i'}}}, 0}}};
  const PackEdits dressed{.added_actors = {wearer}, .characters = e.characters};
  if (auto r = rebuild_pack_text_section(retail, retail, dressed)) {
    seeds.push_back({"actors-own-program-and-look", tw::fuzz_seeds::length_split(retail, r->bytes)});
  }
  return seeds;
}
