#pragma once
// Two machines run frame by frame, one with the block cache and one
// without (or with and without machine code), must agree after every frame
// on the registers, RAM, the cycle clock and the interrupt counts. For test
// programs only (uses GoogleTest).

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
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

// Runs both machines as they are set frame by frame until `first`
// finished or `frames` ran; returns whether it finished.
inline bool run_pair(GuestMachine& first, GuestMachine& second, std::uint64_t frames) {
    for (std::uint64_t f = 0; f < frames; ++f) {
        const auto a = cpu_run_frame(first.cpu, first.bus);
        const auto b = cpu_run_frame(second.cpu, second.bus);
        EXPECT_EQ(a.has_value(), b.has_value());
        if (!a || !b) {
            EXPECT_EQ(a ? std::string() : a.error(), b ? std::string() : b.error());
            return false;
        }
        EXPECT_EQ(*a, *b) << "instructions in frame " << f;
        expect_same_machines(first, second, f);
        if (::testing::Test::HasFailure()) {
            return false;
        }
        if (guest_finished(first)) {
            EXPECT_TRUE(guest_finished(second));
            return true;
        }
    }
    return false;
}

// run_pair with the block cache on in `blocks` and off in `plain`.
inline bool run_side_by_side(GuestMachine& blocks, GuestMachine& plain, std::uint64_t frames) {
    blocks.cpu.block_cache_enabled = true;
    plain.cpu.block_cache_enabled = false;
    return run_pair(blocks, plain, frames);
}

// The guest program `name` loaded bare with the instruction cache on, run
// with the block cache and without, side by side to its end: the machine
// with blocks, or nothing (with a failure) when the program could not load
// or did not finish. Needs the guest programs built.
inline std::optional<GuestMachine> run_cached_guest_both_ways(const std::string& name, std::uint64_t frames) {
    auto image = read_file(*guest_program_dir() / (name + ".exe"));
    if (!image) {
        ADD_FAILURE() << image.error();
        return std::nullopt;
    }
    auto blocks = cached_exe_machine(*image, true);
    auto plain = cached_exe_machine(*image, false);
    if (!blocks || !plain) {
        ADD_FAILURE() << (blocks ? plain.error() : blocks.error());
        return std::nullopt;
    }
    if (!run_side_by_side(*blocks, *plain, frames)) {
        ADD_FAILURE() << name << " did not finish";
        return std::nullopt;
    }
    return std::move(*blocks);
}

}  // namespace corvane::testing
