/*
 * Cuts a buffer into sections from offsets alone: it validates them all, sorts the indexes by
 * offset, then takes each size as the gap to the next offset while the results stay in table
 * order.
 */
#include "tw-core/container/offset_table.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tw::core::container {

std::optional<std::vector<Section>> split_offset_table(ByteSpan bytes, std::size_t n) {
  const std::uint64_t len = bytes.size();
  // Sizes are 32-bit; a longer buffer is no container of this kind.
  if (len > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // Dividing avoids the wrap that 4 * n could have, and bounds n before the vectors are allocated.
  if (n > len / 4) return std::nullopt;
  const std::uint64_t table_end = 4 * static_cast<std::uint64_t>(n);

  std::vector<Section> sections(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t offset = load_u32le(bytes.data() + 4 * i);
    if (offset < table_end || offset > len) return std::nullopt;
    sections[i] = Section{i, offset, 0};
  }

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Offsets 40, 16, 100, 16 in 100 bytes visit entries 1, 3, 0, 2, giving them sizes 0, 24, 60, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sections[a].offset < sections[b].offset; });
  for (std::size_t k = 0; k < n; ++k) {
    Section& s = sections[order[k]];
    const std::uint64_t next = k + 1 < n ? sections[order[k + 1]].offset : len;
    s.size = static_cast<std::uint32_t>(next - s.offset);
  }
  return sections;
}

}  // namespace tw::core::container
