/*
 * Runs COP2 words against cpu.gte and reproduces what a program sees when moves and commands
 * follow each other closely. MTC2 stamps the instruction count and saves values it replaces; a
 * later command compares those stamps with its own count to choose old or new operands. A command
 * leaves behind a busy deadline, which register reads, SWC2 and further commands wait out, and a
 * MAC0 latch that gte_read_latched serves until its window closes. Hazard windows use
 * cpu.instructions, while stalls use bus.cycle.
 */
#include "emulator-core/cpu/cop2.hpp"

#include <cstdio>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/switches/switches.hpp"
#include "psx-gte-core/gte.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t kRegVxy0 = 0;
constexpr std::uint32_t kRegIr3 = 11;
constexpr std::uint32_t kRegSxy0 = 12;
constexpr std::uint32_t kRegSxy1 = 13;
constexpr std::uint32_t kRegSxy2 = 14;
constexpr std::uint32_t kRegMac0 = 24;
constexpr std::uint32_t kRegMac3 = 27;
constexpr std::uint32_t kRegLzcs = 30;
constexpr std::uint32_t kRegLzcr = 31;
constexpr std::uint32_t kFnRtps = 1;
constexpr std::uint32_t kFnNclip = 6;
constexpr std::uint32_t kFnOp = 12;
constexpr std::uint32_t kFnMvmva = 18;
constexpr std::uint32_t kFnRtpt = 48;
constexpr unsigned kStaleTraceLines = 24;

// Moves the bus forward to the busy deadline, or not at all when kOracleGte is on. The wait is
// clamped because it is charged as a 32-bit count.
void gte_stall(Cpu& cpu, Bus& bus) {
    if (bus.limits.on(kOracleGte)) {
        return;
    }
    if (cpu.gte_busy_until > bus.cycle) {
        const Cycle wait = cpu.gte_busy_until - bus.cycle;
        charge_cycles(bus, static_cast<std::uint32_t>(wait > UINT32_MAX ? UINT32_MAX : wait));
    }
}

void trace_stale_read(const Cpu& cpu, std::uint32_t reg, std::uint64_t until) {
    static const bool trace = switches::trace_stale();
    static unsigned printed = 0;  // process-wide, like the switch itself
    if (!trace || printed >= kStaleTraceLines) {
        return;
    }
    ++printed;
    std::fprintf(stderr, "[stale] pc=0x%08x reg=%u tick=%llu ready_at=%llu (dist %llu)\n", cpu.pc, reg,
                 static_cast<unsigned long long>(cpu.instructions), static_cast<unsigned long long>(until),
                 static_cast<unsigned long long>(until - cpu.instructions));
}

// Every old value has to be saved before the gte_write_data call that overwrites it. There is no
// stall here, so a move can land while a command is still counted as busy.
void exec_mtc2(Cpu& cpu, std::uint32_t rd, std::uint32_t value) {
    const std::uint64_t now = cpu.instructions;
    cpu.last_cop2_move = now;
    if (rd == kRegVxy0) {
        cpu.saved_vx0 = cpu.gte.v[0].x;
        cpu.last_vxy0_write = now;
    }
    if (rd == kRegLzcs) {
        // LZCR is derived from LZCS, so the old count is read first. After a move at instruction
        // 100, reads at 101 and 102 return the latch and 103 sees the new count.
        cpu.lzcr_latch = gte_read_data(cpu.gte, kRegLzcr);
        cpu.lzcr_latch_until = now + 3;
        gte_write_data(cpu.gte, rd, value);
        return;
    }
    if (rd == kRegSxy0) {
        cpu.last_sxy0_write = now;
    } else if (rd == kRegSxy1) {
        cpu.last_sxy1_write = now;
    } else if (rd == kRegSxy2) {
        cpu.last_sxy2_move = now;
    }
    if (rd == kRegIr3) {
        // The earlier value comes from the shadow cpu.ir3 that MTC2 keeps, not from the GTE
        // register, so an IR3 computed by a command does not appear in it.
        cpu.prev_ir3 = cpu.ir3;
        cpu.ir3 = value;
        cpu.last_ir3_write = now;
    } else if (rd == kRegSxy2) {
        cpu.saved_sxy2_x = cpu.gte.sxy[2].x;
        cpu.saved_sxy2_y = cpu.gte.sxy[2].y;
        // The copy records whether RTPS or RTPT ran between the previous SXY2 move and this one;
        // the flag then restarts for the next interval.
        cpu.rtp_since_sxy2_copy = cpu.rtp_since_sxy2;
        cpu.rtp_since_sxy2 = false;
        cpu.last_sxy2_write = now;
    }
    if (rd >= kRegMac0 && rd <= kRegMac3) {
        cpu.last_mac_write = now;
        cpu.last_mac_reg = static_cast<std::uint8_t>(rd);
        cpu.last_mac_value = value;
    }
    gte_write_data(cpu.gte, rd, value);
}

// The order matters: MAC0 is latched before execution replaces it, and the command history is
// updated last because the NCLIP case still needs the previous command's entry.
void exec_gte_command(Cpu& cpu, std::uint32_t word, Bus& bus) {
    const std::uint32_t f = word & 0x3F;
    const std::uint64_t now = cpu.instructions;
    gte_stall(cpu, bus);
    cpu.mac0_latch = static_cast<std::uint32_t>(cpu.gte.mac0);

    const bool vx0_form = f == kFnRtps || (f == kFnMvmva && ((word >> 15) & 3) == 0);
    // With a window of 2, a VXY0 move at 100 still gives the old VX0 to a command at 101 or 102,
    // but not at 103.
    if (cpu.v0x_stale && vx0_form && now - cpu.last_vxy0_write <= cpu.v0x_window) {
        gte_execute_stale_vx0(cpu.gte, word, cpu.saved_vx0);
    } else if (f == kFnOp && now - cpu.last_ir3_write < 2) {
        // A distance below 2 means OP directly follows the IR3 move; one instruction in between is
        // enough for the new value.
        gte_execute_stale_ir3(cpu.gte, word, static_cast<std::int16_t>(cpu.prev_ir3 & 0xFFFF));
    } else {
        gte_execute(cpu.gte, word);
    }
    cpu.gte_busy_until = sat_add(sat_add(bus.cycle, Cycle{gte_command_cycles(word)}), Cycle{1});

    // An NCLIP one or two instructions after an SXY2 move mixes old and new coordinates: the old X
    // enters one product, and the old or new Y another. With points (0,0), (10,0), old (0,10) and
    // new (3,4), choosing the old Y gives 10 * 10 = 100 instead of 40.
    if (f == kFnNclip && now - cpu.last_sxy2_write < 3) {
        const std::int32_t sx0 = cpu.gte.sxy[0].x;
        const std::int32_t sy0 = cpu.gte.sxy[0].y;
        const std::int32_t sx1 = cpu.gte.sxy[1].x;
        const std::int32_t sy1 = cpu.gte.sxy[1].y;
        const std::int32_t sx2 = cpu.gte.sxy[2].x;
        const std::int32_t sy2 = cpu.gte.sxy[2].y;
        const std::int32_t ox = cpu.saved_sxy2_x;
        const std::int32_t oy = cpu.saved_sxy2_y;
        std::int32_t y;
        if (cpu.last_cmd_nclip_or_rtpt && now - cpu.last_nclip_or_rtpt < 4097) {
            // After a recent NCLIP or RTPT, the old Y is used only if the three SXY moves were
            // exactly three instructions apart, such as 100, 103 and 106.
            const bool spaced = cpu.last_sxy1_write - cpu.last_sxy0_write == 3 &&
                                cpu.last_sxy2_move - cpu.last_sxy1_write == 3;
            y = spaced ? oy : sy2;
        } else {
            y = cpu.rtp_since_sxy2_copy ? sy2 : oy;
        }
        // Unsigned products wrap modulo 2^32, which keeps the low 32 bits right for negative
        // coordinates without signed overflow.
        auto mul = [](std::int32_t a, std::int32_t b) {
            return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
        };
        const std::uint32_t mac0 =
            mul(sx0, sy1) + mul(ox, sy0) + mul(sx1, y) - mul(sx0, sy2) - mul(sx2, sy1) - mul(sx1, sy0);
        gte_write_data(cpu.gte, kRegMac0, mac0);
        cpu.mac0_latch = mac0;
        cpu.mac0_latch_until = now + 2;
    } else {
        // The old MAC0 stays visible only if a COP2 move came at most two instructions earlier.
        // Move at 100, command at 102: a read at 103 is stale, one at 104 is not. Setting the
        // limit to now leaves no window.
        cpu.mac0_latch_until = now - cpu.last_cop2_move < 3 ? now + 2 : now;
    }

    // A MAC move directly before a command outlasts the command's own result. This runs after the
    // NCLIP case so that it also overrides that MAC0 and its latch.
    if (cpu.last_mac_reg >= kRegMac0 && cpu.last_mac_reg <= kRegMac3 && now - cpu.last_mac_write < 2) {
        gte_write_data(cpu.gte, cpu.last_mac_reg, cpu.last_mac_value);
        if (cpu.last_mac_reg == kRegMac0) {
            cpu.mac0_latch = cpu.last_mac_value;
        }
    }

    cpu.last_cmd_nclip_or_rtpt = f == kFnNclip || f == kFnRtpt;
    if (cpu.last_cmd_nclip_or_rtpt) {
        cpu.last_nclip_or_rtpt = now;
    }
    if (f == kFnRtpt || f == kFnRtps) {
        cpu.rtp_since_sxy2 = true;
    }
}

}  // namespace

// Tracing precedes the latency switch, so stale windows are reported even when the switch makes
// reads return current values. The stall is left to the callers.
std::uint32_t gte_read_latched(Cpu& cpu, std::uint32_t reg) {
    reg &= 31;
    if (reg == kRegMac0 && cpu.instructions < cpu.mac0_latch_until) {
        trace_stale_read(cpu, reg, cpu.mac0_latch_until);
    } else if (reg == kRegLzcr && cpu.instructions < cpu.lzcr_latch_until) {
        trace_stale_read(cpu, reg, cpu.lzcr_latch_until);
    }
    if (cpu.gte_read_latency_off) {
        return gte_read_data(cpu.gte, reg);
    }
    if (reg == kRegMac0 && cpu.instructions < cpu.mac0_latch_until) {
        return cpu.mac0_latch;
    }
    if (reg == kRegLzcr && cpu.instructions < cpu.lzcr_latch_until) {
        return cpu.lzcr_latch;
    }
    return gte_read_data(cpu.gte, reg);
}

void exec_cop2(Cpu& cpu, std::uint32_t word, Bus& bus) {
    if (word & (1u << 25)) {
        exec_gte_command(cpu, word, bus);
        return;
    }
    const std::uint32_t rs = (word >> 21) & 0xF;
    const std::uint32_t rt = (word >> 16) & 0x1F;
    const std::uint32_t rd = (word >> 11) & 0x1F;
    switch (rs) {
        case 0: {  // MFC2
            gte_stall(cpu, bus);
            const std::uint32_t v = gte_read_latched(cpu, rd);
            // A move to register 0 still stalls and reads, but queues no load.
            if (rt != 0) {
                cpu.pending_load = RegLoad{static_cast<std::uint8_t>(rt), v};
            }
            break;
        }
        case 2: {  // CFC2
            gte_stall(cpu, bus);
            const std::uint32_t v = gte_read_control(cpu.gte, rd);
            if (rt != 0) {
                cpu.pending_load = RegLoad{static_cast<std::uint8_t>(rt), v};
            }
            break;
        }
        case 4:  // MTC2
            exec_mtc2(cpu, rd, cpu.regs[rt]);
            break;
        case 6:  // CTC2
            // CTC2 stamps only the general move time, so it can open the MAC0 window but none of
            // the operand hazards.
            cpu.last_cop2_move = cpu.instructions;
            gte_write_control(cpu.gte, rd, cpu.regs[rt]);
            break;
        default:
            break;
    }
}

// The value goes straight into the GTE register without the stamps of exec_mtc2, so a load opens
// none of those hazard windows, and it does not stall.
void exec_lwc2(Cpu& cpu, std::uint32_t word, Bus& bus) {
    const std::uint32_t rs = (word >> 21) & 0x1F;
    const std::uint32_t rt = (word >> 16) & 0x1F;
    const std::uint32_t address = cpu.regs[rs] + static_cast<std::uint32_t>(static_cast<std::int16_t>(word));
    cpu_load_timing(cpu.sr(), bus, address, 2);
    std::uint32_t value;
    const std::uint32_t phys = address & kPhysMask;
    if (address == kCacheControlAddress) {
        value = cpu.cache_control & ~kCacheControlZeroBits;
    } else if ((cpu.sr() & kSrIsolateCache) && (cpu.cache_control & kCacheEnable)) {
        const IcacheLine& line = cpu.icache[(address >> 4) & 0xFF];
        value = line.words[(address >> 2) & 3];
        if (cpu.cache_control & kCacheTagTest) {
            const std::uint32_t tag_match = line.tag == (address & 0x1FFFF000) ? 0x10u : 0u;
            // The tag test replaces the low five bits: a matching tag with all four words valid
            // reads as 0x1F there.
            value = (value & ~0x1Fu) | tag_match | (line.valid & 0xFu);
        }
    } else if (phys < kRamWindowEnd) {
        // Unaligned words are allowed here; the bytes past the end of RAM
        // wrap to its start like every other RAM mirror.
        value = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(bus.ram[(phys + i) & kRamMask]) << (8 * i);
        }
    } else {
        value = bus_read32(bus, address, phys);
    }
    bus.open_bus = value;
    gte_write_data(cpu.gte, rt, value);
}

void exec_swc2(Cpu& cpu, std::uint32_t word, Bus& bus) {
    // With the cache isolated the store is dropped before the stall, so it does not wait for a
    // busy GTE.
    if (cpu.sr() & kSrIsolateCache) {
        return;
    }
    const std::uint32_t rs = (word >> 21) & 0x1F;
    const std::uint32_t rt = (word >> 16) & 0x1F;
    gte_stall(cpu, bus);
    const std::uint32_t value = gte_read_latched(cpu, rt);
    const std::uint32_t address = cpu.regs[rs] + static_cast<std::uint32_t>(static_cast<std::int16_t>(word));
    cpu_store32(bus, address, value);
}

}  // namespace corvane
