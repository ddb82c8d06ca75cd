#pragma once
// A hint about memory a caller is about to fill.

#include <cstdint>
#include <span>

namespace tw::core::platform {

// Makes the pages of `memory` (allocated, not yet written) present and
// writable, `threads` threads at a time, so that the one thread that then
// fills them takes no page fault on the way. Where the system can't,
// nothing happens. Worth it for many megabytes only.
void prefault_for_writing(std::span<std::uint8_t> memory, unsigned threads);

}  // namespace tw::core::platform
