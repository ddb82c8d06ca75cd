#pragma once
// The frame loop's idle test: whether the guest waits inside a BIOS call, so
// that the loop may advance the clock in bulk (2 cycles an iteration) up to
// the next device deadline instead of entering the call again and again.

#include <cstdint>

namespace corvane {

struct Bus;
struct Cpu;

// True when the instruction at the processor's pc is a BIOS call that would
// answer `blocked` and no enabled interrupt would be taken first. Catches
// the SPU up; otherwise reads only.
[[nodiscard]] bool hle_idle_check(const Cpu& cpu, Bus& bus, std::uint64_t budget);

// The cdrom device's part of the wait detector: table (0 A, 1 B, 2 C,
// 3 Kernel) and function of a call that reaches the device's transfer
// engine; true while that engine waits for the drive's interrupt or for
// DMA channel 3.
[[nodiscard]] bool cd_call_would_block(const Bus& bus, std::uint32_t table, std::uint32_t function);

}  // namespace corvane
