// Seeds for the chunk-model target: where chunks made by the chunk and mesh
// builders differ from the target's base (a flat ground chunk), as patches
// of it.

#include "patch_seeds.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"

namespace t = tw::core::testing;
namespace edit = tw::core::edit;

TW_FUZZ_SEEDS(chunk_model) {
  const tw::core::Bytes base = *edit::encode_chunk(edit::new_flat_ground_chunk(3));
  tw::fuzz_seeds::Seeds seeds;
  if (auto room = edit::encode_chunk(t::furnished_room_chunk())) tw::fuzz_seeds::add_patch_seeds(seeds, "room", base, *room);
  if (auto decal = edit::encode_chunk(t::shared_decal_chunk())) tw::fuzz_seeds::add_patch_seeds(seeds, "decal", base, *decal);
  tw::fuzz_seeds::add_patch_seeds(seeds, "groups", base, t::chunk_file(t::many_groups_spec(4)));
  return seeds;
}
