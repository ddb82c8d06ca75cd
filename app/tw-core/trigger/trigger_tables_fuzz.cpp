// Trigger tables and placement ladders on arbitrary bytes, alone and inside a
// pack: none may read outside the input.

#include <cstddef>
#include <cstdint>

#include "tw-core/npc/pack_header.hpp"
#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

using namespace tw::core;
using namespace tw::core::trigger;

// Feeds one input to each reader in turn. The traps turn a broken promise about a result into a
// crash that the fuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  if (auto groups = parse_trigger_table(bytes, 0, 0)) {
    // A table that parsed must also have a length, so an empty optional counts as a mismatch here
    // too.
    if (trigger_table_size(*groups) != trigger_table_size(bytes, 0)) __builtin_trap();
    (void)count_long_trigger_records(*groups);
    (void)count_firing_door_records(*groups, 1, [](std::uint16_t f) { return f % 2 == 0; });
  }
  // Limits the actor count to 0..7, which puts table 1 at 118 at the latest, within reach of small
  // inputs.
  if (size > 0) (void)parse_trigger_tables(bytes, data[0] % 8);
  const std::uint64_t n = size;
  // Start, odd offset, middle, last byte (0 for empty input) and a value 16 below the 64-bit wrap.
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, n / 2, n - (n > 0), ~std::uint64_t{15}}) {
    for (const auto& r : scan_ladder_rungs(bytes, at)) {
      if (r.at + 4ull > size) __builtin_trap();
    }
    for (const auto& b : read_placement_ladder(bytes, at)) {
      if (b.walk.size() > kMaxWalkWords) __builtin_trap();
    }
    for (const auto& f : scan_pack_entries(bytes, at, 3)) {
      if (f.at + 2ull > size) __builtin_trap();
    }
  }
  if (auto h = npc::parse_npc_pack_header(bytes)) {
    (void)pack_trigger_tables(*h, bytes);
    // The cap of 64 bounds the work an input with many actors can cause.
    for (std::uint32_t s = 0; s < h->actors.size() && s < 64; ++s) (void)actor_placement_rungs(*h, bytes, s);
    (void)actor_number_of_slot(h->actors, 5);
  }
  return 0;
}
