#pragma once
// Machines run frame by frame, with the block cache and without, with
// machine code and without, must agree after every frame on the registers,
// RAM, the cycle clock and the interrupt counts. For test programs only
// (uses GoogleTest).

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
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

// Runs the machines as they are set frame by frame until the first
// finished or `frames` ran, each compared with the first after every frame;
// returns whether they finished.
inline bool run_together(std::span<GuestMachine* const> machines, std::uint64_t frames) {
    GuestMachine& first = *machines.front();
    for (std::uint64_t f = 0; f < frames; ++f) {
        const auto a = cpu_run_frame(first.cpu, first.bus);
        for (GuestMachine* other : machines.subspan(1)) {
            const auto b = cpu_run_frame(other->cpu, other->bus);
            EXPECT_EQ(a.has_value(), b.has_value());
            if (!a || !b) {
                EXPECT_EQ(a ? std::string() : a.error(), b ? std::string() : b.error());
                return false;
            }
            EXPECT_EQ(*a, *b) << "instructions in frame " << f;
            expect_same_machines(first, *other, f);
        }
        if (::testing::Test::HasFailure() || !a) {
            return false;
        }
        if (guest_finished(first)) {
            for (GuestMachine* other : machines.subspan(1)) {
                EXPECT_TRUE(guest_finished(*other));
            }
            return true;
        }
    }
    return false;
}

// run_together for two machines.
inline bool run_pair(GuestMachine& first, GuestMachine& second, std::uint64_t frames) {
    GuestMachine* const both[] = {&first, &second};
    return run_together(both, frames);
}

// run_pair with the block cache on in `blocks` and off in `plain`.
inline bool run_side_by_side(GuestMachine& blocks, GuestMachine& plain, std::uint64_t frames) {
    blocks.cpu.block_cache_enabled = true;
    plain.cpu.block_cache_enabled = false;
    return run_pair(blocks, plain, frames);
}

// The guest program `name` loaded bare with the instruction cache on, run
// side by side to its end on the three machines: with the block cache and
// machine code as the process's switch has it, with the block cache and
// the switch the other way, and without the block cache. The first machine,
// or nothing (with a failure) when the program could not load or did not
// finish. Needs the guest programs built.
inline std::optional<GuestMachine> run_cached_guest_three_ways(const std::string& name, std::uint64_t frames) {
    auto image = read_file(*guest_program_dir() / (name + ".exe"));
    if (!image) {
        ADD_FAILURE() << image.error();
        return std::nullopt;
    }
    auto blocks = cached_exe_machine(*image, true);
    auto other_code = cached_exe_machine(*image, true);
    auto plain = cached_exe_machine(*image, false);
    if (!blocks || !other_code || !plain) {
        ADD_FAILURE() << (!blocks ? blocks.error() : !other_code ? other_code.error() : plain.error());
        return std::nullopt;
    }
    other_code->cpu.block_cache.native.enabled = !blocks->cpu.block_cache.native.enabled;
    GuestMachine* const machines[] = {&*blocks, &*other_code, &*plain};
    if (!run_together(machines, frames)) {
        ADD_FAILURE() << name << " did not finish";
        return std::nullopt;
    }
    return std::move(*blocks);
}

}  // namespace corvane::testing
