#pragma once
// The BIOS's C library (A-table strings, memory blocks, number parsing,
// non-local jumps, random numbers), run natively on guest memory byte by
// byte. Unreadable bytes read as 0 (ending a string), writes outside RAM and
// the scratchpad are dropped, every byte loop stops after 0x200000 bytes.
// Where the firmware's results differ from a standard C library they are
// kept (memmove's extra byte, memcmp's next-byte difference, atob writing
// through a null pointer): games were written against them.

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

struct Bus;

// The result of an A-table C library call, or nothing when `function` is
// no C library call.
[[nodiscard]] std::optional<std::uint32_t> hle_clib_call(Bus& bus, std::uint8_t function,
                                                         std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
