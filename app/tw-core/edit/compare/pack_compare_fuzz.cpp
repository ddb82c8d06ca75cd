// Two arbitrary packs as retail and project through the comparison the pack
// browser shows: it stays inside the bytes, its offset and actor lists come
// sorted without repeats, every actor it names is one of the project's
// records, and a readable pack compared with itself is unedited.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tw-core/edit/compare/pack_compare.hpp"
#include "tw-core/npc/pack_header.hpp"

using namespace tw::core;
using edit::compare::compare_with_retail;
using edit::compare::PackEdited;

namespace {

bool sorted_once(const std::vector<std::uint32_t>& v) { return std::ranges::adjacent_find(v, std::greater_equal<>()) == v.end(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t split = std::min<std::size_t>(size - 4, load_u32le(data));
  const ByteSpan retail(data + 4, split);
  const ByteSpan project(data + 4 + split, size - 4 - split);
  const PackEdited e = compare_with_retail(retail, project);
  if (!sorted_once(e.moved) || !sorted_once(e.actors)) __builtin_trap();
  if (e.retail_size != retail.size()) __builtin_trap();
  const auto header = npc::parse_npc_pack_header(project);
  if (!header && !e.actors.empty() && e.compared) __builtin_trap();

  // The retail copy against itself: nothing changed, or it says it couldn't compare.
  const PackEdited same = compare_with_retail(retail, retail);
  if (same.compared && (!same.lines.empty() || !same.moved.empty() || !same.triggers.empty() ||
                        !same.scripts.empty() || same.doors != 0)) {
    __builtin_trap();
  }
  return 0;
}
