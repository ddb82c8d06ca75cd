#pragma once
// What the high-level BIOS routines share: the guest's register file, the
// registers they read arguments from, the hardware addresses several of them
// drive, and word access to guest memory by address. A routine's file brings
// these in with `using namespace hle_guest;` inside its own anonymous
// namespace.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/dma/dma.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/irq/interrupt_controller.hpp"

namespace corvane::hle_guest {

// The CPU's 32 general registers as a routine sees them.
using Regs = std::array<std::uint32_t, 32>;

// General registers by number.
inline constexpr std::uint32_t kV0 = 2;
inline constexpr std::uint32_t kA0 = 4;
inline constexpr std::uint32_t kSp = 29;
inline constexpr std::uint32_t kRa = 31;

// The value a failed call returns in v0 (-1).
inline constexpr std::uint32_t kFail = 0xFFFFFFFF;

inline constexpr std::uint32_t kIStat = kIrqStatusAddress;
inline constexpr std::uint32_t kIMask = kIrqMaskAddress;
inline constexpr std::uint32_t kDmaControl = kDmaDpcr;
inline constexpr std::uint32_t kGp0 = kGpuGp0;
inline constexpr std::uint32_t kGp1 = kGpuGp1;

// The kernel's word that says whether the pads are polled.
inline constexpr std::uint32_t kPadEnable = 0x0A2C;
// "addiu zero, zero, 0": what a patched-out kernel instruction becomes.
inline constexpr std::uint32_t kPatchNop = 0x24000000;

// Guest memory without timing or side effects.
inline std::uint32_t word(const Bus& bus, std::uint32_t a) { return peek_word(bus, a); }
inline void set(Bus& bus, std::uint32_t a, std::uint32_t v) { poke_word(bus, a, v); }

// The text at `address` up to its NUL or `cap` bytes, whichever comes
// first; unmapped memory ends it too.
inline std::string guest_string(const Bus& bus, std::uint32_t address, std::size_t cap) {
    std::string out;
    for (std::size_t i = 0; i < cap; ++i) {
        const std::optional<std::uint8_t> b = peek_byte(bus, address + static_cast<std::uint32_t>(i));
        if (!b || *b == 0) {
            break;
        }
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

// Word access through the bus, as the CPU would make it (device registers).
inline std::uint32_t read32(Bus& bus, std::uint32_t a) { return bus_read32(bus, a, a); }
inline void write32(Bus& bus, std::uint32_t a, std::uint32_t v) { bus_write32(bus, a, a, v); }

}  // namespace corvane::hle_guest
