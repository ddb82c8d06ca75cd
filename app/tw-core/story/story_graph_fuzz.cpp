// The story graph over arbitrary pack bytes, given as two packs of one place
// and one of another: every link and layer stays inside the pages, and the
// links and exits come sorted and distinct.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tw-core/npc/pack_header.hpp"
#include "tw-core/story/graph.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  const auto header = npc::parse_npc_pack_header(bytes);
  if (!header || header->actors.size() > 64) return 0;
  const story::StoryGraph g = story::build_story_graph({{bytes, 2, 6, {}}, {bytes, 0, 7, {}}, {bytes, 99, 4, {}}});
  for (const story::StoryLink& l : g.links) {
    if (l.from >= g.pages.size() || l.to >= g.pages.size() || l.from == l.to) __builtin_trap();
  }
  for (const story::StoryPage& p : g.pages) {
    if (p.layer >= std::max<std::size_t>(g.pages.size(), 1)) __builtin_trap();
  }
  if (!std::ranges::is_sorted(g.links) || std::ranges::adjacent_find(g.links) != g.links.end()) __builtin_trap();
  if (!std::ranges::is_sorted(g.exits) || std::ranges::adjacent_find(g.exits) != g.exits.end()) __builtin_trap();
  (void)json::to_text(g);
  return 0;
}
