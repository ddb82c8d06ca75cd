// Seeds for the toy-file target: a toy with a pose block, a model, a texture,
// ability names and action sequences, and a bare section table.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

TW_FUZZ_SEEDS(toy_file) {
  namespace t = tw::core::testing;
  t::ToyFileSpec full;
  full.phases[0].name = {'S', 'p', 'i', 'n'};
  full.phases[1].name = {0x83, 0x41, 0x82, 0xA0};
  full.phases[2].name = tw::core::Bytes(20, 'Z');
  full.phases[0].min = -1;
  full.slots = {0, 4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  full.sequence_data = {1, 2, 0xFF, 5, 3, 3, 4, 0};
  full.poses = t::model_object_extents({{{7, {{1, -300, 2}}}}});
  full.model = t::tmd_file({.objects = {{.vertices = 3, .normals = 1, .primitives = {}}}});
  full.texture = t::tim_file({.image_rect = {320, 0, 2, 2}, .pixels = tw::core::Bytes(8, 1)});
  return {{"full", t::toy_file(full)},
          {"bare", t::offset_table_raw({32, 32, 32, 32, 32, 32, 32, 32}, 40)}};
}
