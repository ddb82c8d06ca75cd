/*
 * Feeds arbitrary bytes to the save-state reader and, when they parse, runs the RAM, chunk and
 * field-state readers on the result, trapping on a RAM view of the wrong size.
 */
#include <cstddef>
#include <cstdint>

#include "tw-core/savestate/field_state.hpp"
#include "tw-core/savestate/redux_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ss = tw::core::savestate;
  auto state = ss::read_redux_save_state(tw::core::ByteSpan(data, size));
  if (state) {
    if (ss::save_state_ram(*state).size() != ss::kRamBytes) __builtin_trap();
    (void)ss::save_state_chunk(*state);
    (void)ss::field_state_from_save_state(*state);
  }
  return 0;
}
