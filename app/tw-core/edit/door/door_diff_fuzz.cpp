// The door operations on two arbitrary packs (the input split by its first
// byte pair): none may read outside its input; what diff_door_edits reads
// back, expected_door_records keeps, record for record.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"

using namespace tw::core;
using namespace tw::core::edit::door;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, (data[0] | (data[1] << 8)));
  // Separate buffers, so that reading past either one is caught.
  const Bytes retail(data + 2, data + 2 + split);
  const Bytes project(data + 2 + split, data + size);
  (void)map_retail_trigger_records(retail, project, pack_as_is);
  auto current = list_trigger_record_edits(retail, project, pack_as_is);
  auto diff = diff_door_edits(retail, project);
  // An equal pass1 answers "no edits" before table 2 is read; past that,
  // the retail table parsed and every edit read back comes out in order.
  if (diff && !diff->empty()) {
    auto order = expected_door_records(retail, *diff);
    if (!order || order->size() != diff->size()) __builtin_trap();
    if (current) (void)build_trigger_table2(retail, *current, *diff);
  }
  if (auto own = list_trigger_record_edits(retail, retail, pack_as_is)) {
    (void)build_trigger_table2(retail, *own, {});
  }
  return 0;
}
