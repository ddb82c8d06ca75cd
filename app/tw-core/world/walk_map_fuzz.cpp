// Any bytes as a chunk file (short inputs as they are, longer ones patched
// into a well-formed chunk at an offset they choose): the walk map is whole
// and its queries answer for any point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

const Bytes& base() {
  static const Bytes b = [] {
    testing::ChunkSpec spec = testing::many_groups_spec(5);
    spec.heights = testing::height_layer(-100, 40, 40, 60, 60, -400);
    return testing::chunk_file(spec);
  }();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(ByteSpan(data, size), 400);
  if (size < 4) return 0;
  Bytes file = base();
  const std::uint32_t at = load_u32le(data) % kChunkBytes;
  const std::size_t n = std::min<std::size_t>(size - 4, kChunkBytes - at);
  std::memcpy(file.data() + at, data + 4, n);
  check(file, data[0] % 2 ? 10 : 400);
  return 0;
}
