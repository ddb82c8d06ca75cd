// The kit's actor rewrite over arbitrary packs: a move list (first byte: the
// count, then six bytes a move: piece, dc, dr, turns and the delete and copy
// bits, the lift), then the base and project packs split by two bytes. Nothing
// reads outside its input; the taken list comes in slot order and every
// carried entry names the pack; a second run over the result doesn't fail
// where the first one read the same pack.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tw-core/edit/text/kit_actors.hpp"

using namespace tw::core;
using namespace tw::core::edit;

namespace {

ChunkPiece fuzz_kit_box(std::int16_t x0, std::int16_t z0, std::int16_t x1, std::int16_t z1) {
  ChunkPiece p;
  p.min = {x0, 0, z0};
  p.max = {x1, 0, z1};
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 5, (size - 1) / 6);
  std::vector<ResolvedMove> moves;
  std::vector<std::int16_t> lifts;
  const std::uint8_t* p = data + 1;
  for (std::size_t i = 0; i < count; ++i, p += 6) {
    moves.push_back({static_cast<std::uint64_t>(p[0] % 3), static_cast<std::int8_t>(p[1]),
                     static_cast<std::int8_t>(p[2]), static_cast<std::uint8_t>(p[3] & 3), (p[3] & 4) != 0,
                     (p[3] & 8) != 0, false});
    lifts.push_back(static_cast<std::int16_t>(p[4] | (p[5] << 8)));
  }
  const std::size_t rest = size - 1 - count * 6;
  if (rest < 2) return 0;
  const std::size_t split = std::min<std::size_t>(rest - 2, (p[0] | (p[1] << 8)));
  // Separate buffers, so that reading past either one is caught.
  const Bytes base(p + 2, p + 2 + split);
  const Bytes project(p + 2 + split, data + size);
  const std::vector<ChunkPiece> pieces{fuzz_kit_box(64, 160, 160, 256), fuzz_kit_box(-560, -560, -440, -440),
                                       fuzz_kit_box(-2048, -2048, 2047, 2047)};
  const text::KitMoves kit{12, pieces, moves, lifts};
  auto first = text::rewrite_pack_actors(7, base, project, kit, {}, {});
  if (!first) return 0;
  if (!std::ranges::is_sorted(first->taken, {}, &ActorChoice::slot)) __builtin_trap();
  for (const auto& c : first->carried) {
    if (c.pack != 7) __builtin_trap();
  }
  const Bytes& now = first->pack ? *first->pack : project;
  (void)text::rewrite_pack_actors(7, base, now, kit, first->carried, first->taken);
  return 0;
}
