#pragma once
// Two machines run frame by frame, one with the block cache and one
// without, must agree after every frame on the registers, RAM, the cycle
// clock and the interrupt counts. For test programs only (uses GoogleTest).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {

inline bool guest_finished(const GuestMachine& m) {
    const DebugMarkerPort& port = *m.bus.debug_port;
    for (std::size_t i = 0; i < port.marker_count(); ++i) {
        if (port.marker(i).code == kMarkerDone) {
            return true;
        }
    }
    return false;
}

inline void expect_same_machines(const GuestMachine& a, const GuestMachine& b, std::uint64_t frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(a.cpu.regs, b.cpu.regs);
    EXPECT_EQ(a.cpu.cop0, b.cpu.cop0);
    EXPECT_EQ(a.cpu.hi, b.cpu.hi);
    EXPECT_EQ(a.cpu.lo, b.cpu.lo);
    EXPECT_EQ(a.cpu.instructions, b.cpu.instructions);
    EXPECT_EQ(a.bus.cycle, b.bus.cycle);
    EXPECT_EQ(a.bus.irq.irq_status, b.bus.irq.irq_status);
    EXPECT_EQ(a.bus.irq.irq_raise_counts, b.bus.irq.irq_raise_counts);
    EXPECT_EQ(a.bus.scratchpad, b.bus.scratchpad);
    EXPECT_EQ(std::memcmp(a.bus.ram.get(), b.bus.ram.get(), kRamBytes), 0) << "RAM differs";
}

// Runs both machines frame by frame until `blocks` finished or `frames`
// ran; returns whether it finished.
inline bool run_side_by_side(GuestMachine& blocks, GuestMachine& plain, std::uint64_t frames) {
    blocks.cpu.block_cache_enabled = true;
    plain.cpu.block_cache_enabled = false;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const auto a = cpu_run_frame(blocks.cpu, blocks.bus);
        const auto b = cpu_run_frame(plain.cpu, plain.bus);
        EXPECT_EQ(a.has_value(), b.has_value());
        if (!a || !b) {
            EXPECT_EQ(a ? std::string() : a.error(), b ? std::string() : b.error());
            return false;
        }
        EXPECT_EQ(*a, *b) << "instructions in frame " << f;
        expect_same_machines(blocks, plain, f);
        if (::testing::Test::HasFailure()) {
            return false;
        }
        if (guest_finished(blocks)) {
            EXPECT_TRUE(guest_finished(plain));
            return true;
        }
    }
    return false;
}

}  // namespace corvane::testing
