// Any bytes as a Toy, Enemy or Knight model file (the first byte picks the
// kind): reading the sequence table fails with a coded sentence or gives
// slots whose sequences end at their terminator, within the section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/model/anim/sequences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::core::model;
  if (size == 0) return 0;
  const auto kind = static_cast<ModelFileKind>(data[0] % 3);
  const tw::core::ByteSpan file(data + 1, size - 1);
  auto table = read_sequence_table(kind, file);
  if (!table) {
    if (table.error().code.empty() || table.error().message.empty()) std::abort();
    return 0;
  }
  for (const auto& slot : table->slots) {
    if (slot.pairs.size() > kMaxSequenceEntries) std::abort();
    if (!slot.pairs.empty()) {
      const auto& last = slot.pairs.back();
      if (last[0] != kLoopMarker && last[1] != 0) std::abort();
    }
  }
  return 0;
}
