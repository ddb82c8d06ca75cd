#pragma once
// The length of one game tick, shared by the emulator thread's hand-over and
// the native thread's clocks.

#include <cstdint>

namespace tw::remaster {

// One game tick (two video fields) in nanoseconds.
inline constexpr std::int64_t kTickNanoseconds = 33'732'501;

}  // namespace tw::remaster
