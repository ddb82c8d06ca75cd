// Two arbitrary packs as retail and project: the added actors, removals,
// moves and edited ladders read back from them stay inside the bytes, and an
// added actor that reads back encodes to a blob that reads back the same.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/placement/removals.hpp"

using namespace tw::core;
using namespace tw::core::edit::placement;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t split = std::min<std::size_t>(size - 4, load_u32le(data));
  const ByteSpan retail(data + 4, split);
  const ByteSpan project(data + 4 + split, size - 4 - split);
  (void)parse_added_placement(project, 0);
  (void)diff_removed_actors(retail, project);
  (void)diff_hidden_smoke(retail, project);
  (void)removed_program_slots(retail, project);
  (void)list_placement_moves(retail, project);
  (void)diff_ladder_edits(retail, project);
  (void)read_ladder_rungs(project, 0, 3);
  auto added = list_added_actors(retail, project);
  if (!added) return 0;
  for (const AddedActor& a : *added) {
    const Bytes blob = encode_added_placement(a);
    auto rungs = parse_added_placement(blob, 0);
    if (!rungs || rungs->rungs != a.rungs) __builtin_trap();
  }
  return 0;
}
