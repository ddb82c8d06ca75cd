// Any bytes as a chunk file (short inputs as they are, longer ones patched
// into a well-formed chunk at an offset they choose): the walk map is whole
// and its queries answer for any point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/walk_map.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::world;

void check(ByteSpan bytes, std::uint32_t id) {
  const WalkMap map = build_walk_map(id, bytes, {{0, 0}, {-2048, 2047}});
  if (map.stand.size() != 65536 || map.kinds.size() != kCells) std::abort();
  for (std::int32_t x : {-2049, -2048, -17, 0, 2032, 2047, 2048}) {
    probe_walk_cell(map, x, -x);
    floor_regions_near(map, x, x / 2);
    if (auto s = snap_to_standable(map, x, 100); s && !can_stand_at(map, s->at.x, s->at.z)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(ByteSpan(data, size), 400);
  if (size < 4) return 0;
  check(testing::patched_fuzz_chunk(ByteSpan(data, size)), data[0] % 2 ? 10 : 400);
  return 0;
}
