#pragma once
// Shared by the tests of the project's scenes: a pack scenes can be added to,
// and a director added to it the way a new scene adds one.

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::scene::test {

// Ten records in chunk 12, an examine spot at slot 5 (it takes no actor
// number); trigger table 2 leaves room for five added records.
inline Bytes scene_retail() {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::AfterTable1;
  spec.table1 = {{12, {{0, {testing::door_words(10, 20, 2, 300, 5, 6)}}}}};
  spec.table2 = {{12, {{0x21, {testing::short_words(1, 1, 8, 3)}},
                       {0, std::vector<testing::PackTriggerWords>(8, testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (std::uint32_t i = 0; i < 10; ++i) {
    spec.actors.push_back({.home = 12, .model = 0, .d = i == 5 ? 0x0400u : 0x0201u, .program = 0, .ladder = 0});
  }
  return testing::build_npc_pack(spec).bytes;
}

struct Director {
  std::uint16_t chunk = 12;
  std::int16_t x = 0, h = -100, z = 0;
  std::uint16_t cue = 0;
  std::uint16_t number = 0;  // the actor number its record takes
};

// A hidden copy of slot 2 at the spot and a talk record naming it there.
inline Bytes with_director(ByteSpan retail, ByteSpan project, const Director& d) {
  auto layers = text::diff_pack_edits(retail, project);
  if (!layers) return {};
  layers->added_actors.push_back({.source = 2, .chunk = d.chunk, .x = d.x, .h = d.h, .z = d.z, .hidden = true});
  layers->doors.push_back(scene_talk_record(d.chunk, d.x, d.z, d.number, d.cue));
  layers->doors = door::expected_door_records(retail, layers->doors).value();
  auto rebuilt = text::rebuild_pack_text_section(retail, project, *layers);
  return rebuilt ? std::move(rebuilt->bytes) : Bytes{};
}

}  // namespace tw::core::edit::scene::test
