// Seeds for the trigger-table target: packs from the pack builder with models,
// pose sets and animations, actors with programs and ladders, both trigger
// tables, and the event-script pack the script tests use.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace t = tw::core::testing;

// Fills one spec, then edits it between calls to build_npc_pack. Each push captures the spec as it
// stands, so a seed inherits the edits made before it, and moving a push changes what the seed
// holds.
tw::fuzz_seeds::Seeds tw_fuzz_seeds() {
  t::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {{.output_length = 4, .input_words = 3, .flag = 0, .mode = 0x20}, {.output_length = 6, .input_words = 5, .flag = 0, .mode = 0x30}}, 0});
  t::PackSpec spec;
  spec.models = {t::tmd_file(tmd), t::tmd_file(tmd)};
  spec.pose_blocks = {tw::core::Bytes(96, 0x11), tw::core::Bytes(64, 0x22)};
  spec.pose_sets = {{{0, 1, 2}, {3}}, {{0, 0}}};
  spec.programs = {tw::core::Bytes{0x01, 0x00, 0x00, 0x00}};
  spec.ladders = {{1, 2, 3, 0xFFFF}};
  spec.texts = {tw::core::Bytes{'H', 'i'}};
  spec.actors = {{10, 0, 0, 0, 0, 0, 0, 0}, {11, 1, 1, 0, std::nullopt, 0x40, std::nullopt, 0x80}, {12, 0xFF, 0xFF, 0, std::nullopt, 0, 0, 0}};
  spec.table1 = {{3, {{0, {t::door_words(10, 20, 1, 4, 30, 40), t::short_words(1, 2, 3, 4)}}, {1, {t::short_words(5, 6, 7, 8)}}}}};
  spec.table2 = {{4, {{0, {t::short_words(-1, -2, 1, 0)}}}}};
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"full", t::build_npc_pack(spec).bytes});
  spec.table2_place = t::Table2Place::AfterTable1;
  // Stays false for the next seed as well, since nothing sets it back.
  spec.pad_to_sector = false;
  seeds.push_back({"table2-after-table1", t::build_npc_pack(spec).bytes});
  // The groups in spec.table2 remain; only their placement is switched off.
  spec.table2_place = t::Table2Place::None;
  spec.models.clear();
  spec.pose_blocks.clear();
  spec.pose_sets.clear();
  // Actors, programs, ladders, texts and table 1 are still in this pack.
  seeds.push_back({"no-blocks", t::build_npc_pack(spec).bytes});
  // Uses a fresh default spec, so none of the edits above reach it.
  seeds.push_back({"empty", t::build_npc_pack(t::PackSpec{}).bytes});
  seeds.push_back({"scripts", t::build_script_pack(7, 3, 12).pack.bytes});
  return seeds;
}
