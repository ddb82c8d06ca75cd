// Any bytes as a file holding a flyover block: the reader stays inside the
// file; a flyover that passes the check writes into the block, changes
// nothing outside the count, the table and the text, and reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/flyover/flyover.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fy = tw::core::flyover;
  const tw::core::Bytes file(data, data + size);
  auto block = fy::find_flyover_block(file, "TWFY");
  if (!block) return 0;
  // The block's own flyover with its pages turned round: another text of the same size.
  fy::Flyover edited = block->flyover;
  std::reverse(edited.pages.begin(), edited.pages.end());
  if (!edited.waypoints.empty()) edited.waypoints.pop_back();
  if (fy::check_flyover(edited, block->room, fy::overworld_chunk)) return 0;
  tw::core::Bytes out = file;
  fy::write_flyover_block(out, *block, edited);
  const std::size_t o = block->offset;
  const std::size_t end = o + fy::kFlyoverHeaderSize + fy::kWaypointSize * block->room.waypoints +
                          block->room.text_bytes;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const bool may_change = i == o + 5 || (i >= o + fy::kFlyoverHeaderSize && i < end);
    if (!may_change && out[i] != file[i]) std::abort();
  }
  auto again = fy::find_flyover_block(out, "TWFY");
  if (!again || again->flyover != edited || again->room != block->room) std::abort();
  return 0;
}
