// The walk path preview on arbitrary walk data: the first bytes choose the
// actors (their kinds, ladders and chunks), the walker, its spot, facing and
// walk offset and the flags set; the rest is the data section. Every read
// stays inside the data, the trace ends within its frame limit and its
// corners never outnumber its frames.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tw-core/scene/scene_fuzz_tables.hpp"
#include "tw-core/scene/walk_path.hpp"

using namespace tw::core;
using namespace tw::core::scene;
using fuzz::tables;
using fuzz::u16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 24;
  if (size < kHead) return 0;
  constexpr std::uint16_t kChunk = 12;
  const ByteSpan pack(data + kHead, size - kHead);
  npc::NpcPackHeader header;
  header.size = pack.size();
  header.d_span = static_cast<std::uint32_t>(pack.size());
  const std::size_t actors = 2 + data[0] % 6;
  for (std::size_t i = 0; i < actors; ++i) {
    npc::ActorRecord r;
    r.slot = static_cast<std::uint32_t>(i);
    r.b = (data[1] >> (i % 8)) & 1 ? kChunk : kChunk + 1;
    r.placement = u16(data + 2) + 4 * static_cast<std::uint32_t>(i);
    r.d = (data[4] >> (i % 8)) & 1 ? 0x0400 : 0x0100;
    header.actors.push_back(r);
  }
  const WalkPlace place{u16(data + 5), static_cast<std::int16_t>(u16(data + 7)), static_cast<std::int16_t>(u16(data + 9)),
                        static_cast<std::int16_t>(u16(data + 11)), u16(data + 13)};
  const std::uint16_t flags[] = {u16(data + 15), u16(data + 17), u16(data + 19)};
  const std::uint32_t limit = 1 + u16(data + 21) % 1200;
  const auto path = trace_walk_path(tables(), header, pack, kChunk, std::vector<std::uint16_t>(kGridCells, 100),
                                    flags, data[23] % (actors + 2), place, limit);
  if (path && (path->frames > limit || path->points.empty() || path->points.size() > path->frames + 2)) std::abort();
  return 0;
}
