/*
 * Decodes and runs one instruction word against the processor and the bus. The execute function
 * switches on the opcode and calls the helpers above it. Ordinary results go to regs at once
 * through set_reg, loads are parked in pending_load, and jumps only record branch_target, so the
 * caller has to apply the delay slots. Faults are raised through the exception functions and still
 * count as executed; a false return is kept for instructions that are not implemented. Loads and
 * stores take the fault address from cpu.pc, so pc must still point at the instruction while it
 * runs.
 */
#pragma once
// The body of cpu_execute, inline so the step loop can fold it in. Only
// interpreter.cpp, step.cpp and fast_path.cpp include this.

#include <cstdint>
#include <optional>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/cop2.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/cpu/interpreter.hpp"
#include "emulator-core/limits/cc_dma.hpp"

namespace corvane::detail {

// The attribute makes GCC and Clang inline the function even where their own cost estimate would
// refuse.
#define CORVANE_ALWAYS_INLINE inline __attribute__((always_inline))

CORVANE_ALWAYS_INLINE std::uint32_t rs_of(std::uint32_t w) { return (w >> 21) & 0x1F; }
CORVANE_ALWAYS_INLINE std::uint32_t rt_of(std::uint32_t w) { return (w >> 16) & 0x1F; }
CORVANE_ALWAYS_INLINE std::uint32_t rd_of(std::uint32_t w) { return (w >> 11) & 0x1F; }
// Sign-extends the 16-bit immediate by way of int16_t: 0xFFFC becomes 0xFFFFFFFC, so adding it
// subtracts 4 with unsigned wraparound.
CORVANE_ALWAYS_INLINE std::uint32_t simm(std::uint32_t w) {
    return static_cast<std::uint32_t>(static_cast<std::int16_t>(w & 0xFFFF));
}

// A register write: the newer write wins over a delayed load of the same
// register.
CORVANE_ALWAYS_INLINE void set_reg(Cpu& cpu, std::uint32_t r, std::uint32_t v) {
    // Register 0 must always read as zero, so a write to it is dropped here and no caller has to
    // test for it.
    if (r != 0) {
        cpu.regs[r] = v;
        if (cpu.delayed_load && cpu.delayed_load->reg == r) {
            cpu.delayed_load.reset();
        }
    }
}

// Parks the loaded value instead of writing regs, so the register keeps its old value for now. For
// register 0 the bus read and its timing have already happened; only the value is dropped.
CORVANE_ALWAYS_INLINE void load_into(Cpu& cpu, std::uint32_t r, std::uint32_t v) {
    if (r != 0) {
        cpu.pending_load = RegLoad{static_cast<std::uint8_t>(r), v};
    }
}

// Signed overflow of a + b and a - b (ADD, ADDI and SUB raise an exception).
CORVANE_ALWAYS_INLINE bool add_overflows(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t r = a + b;
    // Overflow means that both operands differ in sign from the result. For 0x7FFFFFFF + 1 the sum
    // is 0x80000000, both XORs have bit 31 set, and the result is true.
    return (((a ^ r) & (b ^ r)) >> 31) != 0;
}
CORVANE_ALWAYS_INLINE bool sub_overflows(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t r = a - b;
    // A difference can overflow only when the operands have unlike signs and the result's sign
    // differs from a's: 0x80000000 - 1 gives 0x7FFFFFFF, which overflows.
    return (((a ^ b) & (a ^ r)) >> 31) != 0;
}

// HI and LO after a multiply or divide of a by b; when they are ready is the
// caller's.
CORVANE_ALWAYS_INLINE void mult_hilo(Cpu& cpu, std::uint32_t a, std::uint32_t b, bool sign) {
    // The sign matters only to HI. 0xFFFFFFFF times 2 leaves LO at 0xFFFFFFFE either way, but HI
    // is 0xFFFFFFFF signed and 1 unsigned.
    const std::uint64_t p = sign ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(a)} *
                                                              std::int64_t{static_cast<std::int32_t>(b)})
                                 : std::uint64_t{a} * b;
    cpu.hi = static_cast<std::uint32_t>(p >> 32);
    cpu.lo = static_cast<std::uint32_t>(p);
}
CORVANE_ALWAYS_INLINE void div_hilo(Cpu& cpu, std::uint32_t a, std::uint32_t b, bool sign) {
    const auto n = static_cast<std::int32_t>(a);
    const auto d = static_cast<std::int32_t>(b);
    // Division by zero raises no guest exception: HI takes the dividend, and LO is all ones, or 1
    // for a negative signed dividend. It must be caught first because it is undefined in C++.
    if (b == 0) {
        cpu.hi = a;
        cpu.lo = sign && n < 0 ? 1u : 0xFFFFFFFFu;
    } else if (!sign) {
        cpu.lo = a / b;
        cpu.hi = a % b;
    } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
        // The quotient +2^31 does not fit in 32 signed bits, so the host division would be
        // undefined; the fixed result is given instead.
        cpu.hi = 0;
        cpu.lo = 0x80000000u;
    } else {
        // C++ truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives LO =
        // -3 and HI = -1.
        cpu.lo = static_cast<std::uint32_t>(n / d);
        cpu.hi = static_cast<std::uint32_t>(n % d);
    }
}

CORVANE_ALWAYS_INLINE bool in_cache_control(std::uint32_t a) {
    // One unsigned compare covers all four bytes, since an address below the register wraps to a
    // large number.
    return a - kCacheControlAddress < 4;
}

CORVANE_ALWAYS_INLINE std::uint32_t cache_control_value(const Cpu& cpu) {
    return cpu.cache_control & ~kCacheControlZeroBits;
}

// The word an aligned LW (or LWL/LWR reading a whole word) returns.
inline std::uint32_t read_word_as_lw(Cpu& cpu, std::uint32_t address, Bus& bus) {
    if (address == kCacheControlAddress) {
        return cache_control_value(cpu);
    }
    if ((cpu.sr() & kSrIsolateCache) && (cpu.cache_control & kCacheEnable)) {
        const IcacheLine& line = cpu.icache[(address >> 4) & 0xFF];
        std::uint32_t value = line.words[(address >> 2) & 3];
        if (cpu.cache_control & kCacheTagTest) {
            const std::uint32_t tag_match = line.tag == (address & 0x1FFFF000) ? 0x10u : 0u;
            // In tag-test mode the low five bits of the word are replaced by the tag match (bit 4)
            // and the valid bits (0-3). With a matching tag and all words valid, 0x27BDFFE8 reads
            // as 0x27BDFFFF.
            value = (value & ~0x1Fu) | tag_match | (line.valid & 0xFu);
        }
        return value;
    }
    const std::uint32_t phys = address & kPhysMask;
    std::uint32_t value;
    if (phys < kRamWindowEnd) {
        value = ram_word(bus, phys);
    } else {
        value = bus_read32(bus, address, phys);
    }
    // Only reads that went to memory update open_bus; the cache-control and isolated-cache paths
    // have returned before this.
    bus.open_bus = value;
    return value;
}

// True for everything outside the RAM window and the scratchpad, the BIOS included. The partial
// loads and stores use it to decide on extra cycles.
CORVANE_ALWAYS_INLINE bool is_io_for_partial(std::uint32_t address) {
    const std::uint32_t phys = address & kPhysMask;
    return !(phys < kRamWindowEnd) && !(phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes);
}

CORVANE_ALWAYS_INLINE void do_lb(Cpu& cpu, std::uint32_t w, Bus& bus, bool sign) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    // The last argument gives the access size: 0 for a byte, 1 for a halfword, 2 for a word.
    cpu_load_timing(cpu.sr(), bus, a, 0);
    std::uint32_t b;
    if (in_cache_control(a)) {
        // The register lives in the Cpu and not on the bus, so the byte is shifted out of it in
        // little-endian order: address + 1 takes bits 8-15.
        b = (cache_control_value(cpu) >> (8 * (a - kCacheControlAddress))) & 0xFF;
    } else {
        b = bus_read8(bus, a);
    }
    load_into(cpu, rt_of(w), sign ? static_cast<std::uint32_t>(static_cast<std::int8_t>(b)) : b);
}

CORVANE_ALWAYS_INLINE void do_lh(Cpu& cpu, std::uint32_t w, Bus& bus, bool sign) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    if (a & 1) {
        // The fault returns before any timing is charged or the bus is read, and the target
        // register is left alone.
        raise_address_error(cpu, bus, kExcAddressLoad, a, cpu.pc, cpu.in_delay_slot);
        return;
    }
    cpu_load_timing(cpu.sr(), bus, a, 1);
    std::uint32_t h;
    if (in_cache_control(a)) {
        h = (cache_control_value(cpu) >> (8 * (a - kCacheControlAddress))) & 0xFFFF;
    } else {
        h = bus_read16(bus, a);
    }
    load_into(cpu, rt_of(w), sign ? static_cast<std::uint32_t>(static_cast<std::int16_t>(h)) : h);
}

CORVANE_ALWAYS_INLINE void do_lw(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    if (a & 3) {
        raise_address_error(cpu, bus, kExcAddressLoad, a, cpu.pc, cpu.in_delay_slot);
        return;
    }
    cpu_load_timing(cpu.sr(), bus, a, 2);
    // Shares the word read with LWL and LWR, so an isolated cache answers all three in the same
    // way.
    load_into(cpu, rt_of(w), read_word_as_lw(cpu, a, bus));
}

// The register value a partial load merges with: the delayed load of the
// same register when there is one.
CORVANE_ALWAYS_INLINE std::uint32_t merge_base(const Cpu& cpu, std::uint32_t rt, bool* follows_load) {
    // The value of a load just before this one is not in regs yet. Taking it from delayed_load
    // lets an LWL and LWR pair on one register run back to back without losing the first half.
    if (cpu.delayed_load && cpu.delayed_load->reg == rt) {
        *follows_load = true;
        return cpu.delayed_load->value;
    }
    *follows_load = false;
    return cpu.regs[rt];
}

// Fills the upper bytes of rt with memory from the aligned word up to a. For a & 3 == 1, old
// 0x11223344 and halfword 0xBBAA give 0xBBAA3344.
inline void do_lwl(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    const std::uint32_t rt = rt_of(w);
    const std::uint32_t wa = a & ~3u;
    const std::uint32_t s = 8 * (a & 3);
    const bool io = is_io_for_partial(a);
    std::uint32_t m = 0;
    switch (a & 3) {
        case 0:
            cpu_load_timing(cpu.sr(), bus, wa, 0);
            if (io) charge_cycles(bus, 1);
            m = bus_read8(bus, wa);
            break;
        case 1:
            cpu_load_timing(cpu.sr(), bus, wa, 1);
            if (io) charge_cycles(bus, 1);
            m = bus_read16(bus, wa);
            break;
        case 2: {
            cpu_load_timing(cpu.sr(), bus, wa, 2);
            if (io) charge_cycles(bus, 1);
            // Three bytes are read as a halfword and a byte, so the byte at wa + 3 is not touched;
            // that matters where a read has side effects.
            const std::uint32_t h = bus_read16(bus, wa);
            const std::uint32_t b = bus_read8(bus, wa + 2);
            m = h | (b << 16);
            break;
        }
        default:
            cpu_load_timing(cpu.sr(), bus, wa, 2);
            m = read_word_as_lw(cpu, wa, bus);
            break;
    }
    bool follows = false;
    const std::uint32_t old = merge_base(cpu, rt, &follows);
    // When a & 3 is 3, s is 24: the mask is 0 and the shift is 0, so the whole word replaces the
    // old value.
    load_into(cpu, rt, (old & (0x00FFFFFFu >> s)) | (m << (24 - s)));
}

// Fills the lower bytes of rt with memory from a to the end of its aligned word. For a & 3 == 1,
// old 0x11223344 and memory word 0xDDCCBBAA give 0x11DDCCBB.
inline void do_lwr(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    const std::uint32_t rt = rt_of(w);
    const std::uint32_t wa = a & ~3u;
    const std::uint32_t s = 8 * (a & 3);
    const bool io = is_io_for_partial(a);
    bool follows = false;
    // Read before load_into replaces pending_load; follows also decides the extra cycle charged
    // below.
    const std::uint32_t old = merge_base(cpu, rt, &follows);
    std::uint32_t m = 0;
    switch (a & 3) {
        case 0:
            cpu_load_timing(cpu.sr(), bus, wa, 2);
            m = read_word_as_lw(cpu, wa, bus);
            break;
        case 1: {
            cpu_load_timing(cpu.sr(), bus, wa, 2);
            if (io) charge_cycles(bus, 2);
            const std::uint32_t b = bus_read8(bus, wa + 1);
            const std::uint32_t h = bus_read16(bus, wa + 2);
            // Each piece is put at its place within the aligned word, so one final shift by s
            // serves all four cases.
            m = (b << 8) | (h << 16);
            break;
        }
        case 2:
            cpu_load_timing(cpu.sr(), bus, wa + 2, 1);
            if (io) charge_cycles(bus, 2);
            m = static_cast<std::uint32_t>(bus_read16(bus, wa + 2)) << 16;
            break;
        default:
            cpu_load_timing(cpu.sr(), bus, a, 0);
            if (io) charge_cycles(bus, 2);
            m = static_cast<std::uint32_t>(bus_read8(bus, a)) << 24;
            break;
    }
    if (follows && io) {
        charge_cycles(bus, 1);
    }
    load_into(cpu, rt, (old & ~(0xFFFFFFFFu >> s)) | (m >> s));
}

CORVANE_ALWAYS_INLINE void write_cache_control(Cpu& cpu, std::uint32_t value) {
    // Clearing the two bits on every write keeps them zero in the stored value, whichever store
    // width was used.
    cpu.cache_control = value & ~kCacheControlZeroBits;
}

// Whether a change of SR or cache_control by the instruction at cpu.pc may
// go ahead: the cache-control DMA checker (off unless CORVANE_CHECK_CC_DMA)
// looks at it first and may stop the run or inject the next fetch.
CORVANE_ALWAYS_INLINE bool cc_dma_allows(Cpu& cpu, Bus& bus, CacheChangeKind kind, std::uint32_t old_value,
                                         std::uint32_t new_value) {
    if (bus.check_cc_dma == switches::CcDmaCheck::Off) [[likely]] {
        return true;
    }
    return cc_dma_before_change(cpu, bus, cpu.pc, CacheChange{kind, old_value, new_value});
}

// A cache-control store through the checker.
CORVANE_ALWAYS_INLINE void store_cache_control(Cpu& cpu, Bus& bus, std::uint32_t value) {
    // The checker is given the masked value, the one that would really be stored. If it refuses,
    // the register keeps its old contents.
    if (cc_dma_allows(cpu, bus, CacheChangeKind::CacheControlWrite, cpu.cache_control,
                      value & ~kCacheControlZeroBits)) {
        write_cache_control(cpu, value);
    }
}

inline void do_sb(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    const std::uint32_t v = cpu.regs[rt_of(w)] & 0xFF;
    // Tested before the isolate bit, so the register stays writable while the cache is isolated.
    if (in_cache_control(a)) {
        const std::uint32_t shift = 8 * (a - kCacheControlAddress);
        // Merges the byte into the current value: writing 0x00 at address + 1 over 0x0001E988
        // gives 0x00010088.
        store_cache_control(cpu, bus, (cpu.cache_control & ~(0xFFu << shift)) | (v << shift));
        return;
    }
    // With the cache isolated, the store is dropped: it reaches neither memory nor, unlike SW, the
    // instruction cache.
    if (cpu.sr() & kSrIsolateCache) {
        return;
    }
    cpu_store8(bus, a, cpu.regs[rt_of(w)]);
}

inline void do_sh(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    if (a & 1) {
        raise_address_error(cpu, bus, kExcAddressStore, a, cpu.pc, cpu.in_delay_slot);
        return;
    }
    const std::uint32_t v = cpu.regs[rt_of(w)] & 0xFFFF;
    if (in_cache_control(a)) {
        const std::uint32_t shift = 8 * (a - kCacheControlAddress);
        store_cache_control(cpu, bus, (cpu.cache_control & ~(0xFFFFu << shift)) | (v << shift));
        return;
    }
    if (cpu.sr() & kSrIsolateCache) {
        return;
    }
    // Passes the full 32-bit register to the bus, not the masked halfword in v.
    cpu_store16(bus, a, cpu.regs[rt_of(w)]);
}

CORVANE_ALWAYS_INLINE void do_sw(Cpu& cpu, std::uint32_t w, Bus& bus) {
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    if (a & 3) {
        raise_address_error(cpu, bus, kExcAddressStore, a, cpu.pc, cpu.in_delay_slot);
        return;
    }
    const std::uint32_t v = cpu.regs[rt_of(w)];
    if (cpu.sr() & kSrIsolateCache) {
        if (a == kCacheControlAddress) {
            store_cache_control(cpu, bus, v);
            return;
        }
        // An isolated store writes the instruction cache instead of memory; with the cache
        // disabled it has no effect at all.
        if (cpu.cache_control & kCacheEnable) {
            const unsigned index = (a >> 4) & 0xFF;
            IcacheLine& line = cpu.icache[index];
            if (cpu.cache_control & kCacheTagTest) {
                // Tag-test mode sets the tag and the valid bits but keeps the words, so storing 0
                // invalidates the line. Otherwise one word changes, and the tag and valid bits
                // stay.
                line.tag = a & 0x1FFFF000;
                line.valid = static_cast<std::uint8_t>(v & 0xF);
            } else {
                line.words[(a >> 2) & 3] = v;
            }
            // Both counters move for either kind of write, so that code which remembered this line
            // can tell it may have changed.
            ++cpu.icache_line_fills[index];
            ++cpu.icache_generation;
        }
        return;
    }
    // Does not return, unlike SB and SH: the word also goes on to cpu_store32.
    if (a == kCacheControlAddress) {
        store_cache_control(cpu, bus, v);
    }
    cpu_store32(bus, a, v);
}

// The whole word a partial store merges into.
inline std::uint32_t partial_store_word(Bus& bus, std::uint32_t sr, std::uint32_t wa, std::uint32_t a) {
    const std::uint32_t phys = wa & kPhysMask;
    std::uint32_t mem;
    if (phys < kRamWindowEnd) {
        mem = ram_word(bus, phys);
    } else {
        // The read half of the merge is charged as a word load only outside RAM and the
        // scratchpad.
        if (is_io_for_partial(a)) {
            cpu_load_timing(sr, bus, wa, 2);
        }
        mem = bus_read32(bus, wa, phys);
    }
    bus.open_bus = mem;
    return mem;
}

inline void do_swl(Cpu& cpu, std::uint32_t w, Bus& bus) {
    if (cpu.sr() & kSrIsolateCache) {
        return;
    }
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    const std::uint32_t wa = a & ~3u;
    const std::uint32_t s = 8 * (a & 3);
    const std::uint32_t mem = partial_store_word(bus, cpu.sr(), wa, a);
    const std::uint32_t rt = cpu.regs[rt_of(w)];
    // Stores the upper bytes of rt from the aligned word up to a and writes the other bytes back
    // as read. For a & 3 == 1, rt 0x11223344 over 0xDDCCBBAA gives 0xDDCC1122. The shift is at
    // most 24, so it stays defined.
    cpu_store32(bus, wa, (mem & ~(0xFFFFFFFFu >> (24 - s))) | (rt >> (24 - s)));
}

inline void do_swr(Cpu& cpu, std::uint32_t w, Bus& bus) {
    if (cpu.sr() & kSrIsolateCache) {
        return;
    }
    const std::uint32_t a = cpu.regs[rs_of(w)] + simm(w);
    const std::uint32_t wa = a & ~3u;
    const std::uint32_t s = 8 * (a & 3);
    const std::uint32_t mem = partial_store_word(bus, cpu.sr(), wa, a);
    const std::uint32_t rt = cpu.regs[rt_of(w)];
    // The mirror case, from a to the end of the word: for a & 3 == 1, rt 0x11223344 over
    // 0xDDCCBBAA gives 0x223344AA.
    cpu_store32(bus, wa, (mem & ~(0xFFFFFFFFu << s)) | (rt << s));
}

CORVANE_ALWAYS_INLINE bool do_regimm(Cpu& cpu, std::uint32_t w, std::uint32_t address) {
    const std::uint32_t rt = rt_of(w);
    // Read before r31 is written below, so a linking branch that tests r31 sees its old value.
    const auto rs = static_cast<std::int32_t>(cpu.regs[rs_of(w)]);
    bool taken;
    switch (rt) {
        case 0:
        case 16:
            taken = rs < 0;
            break;
        case 1:
        case 17:
            taken = rs >= 0;
            break;
        default:
            return false;
    }
    // The linking forms write r31 whether or not the branch is taken.
    if (rt & 0x10) {
        set_reg(cpu, 31, address + 8);
    }
    if (taken) {
        cpu.branch_target = address + 4 + (simm(w) << 2);
    }
    return true;
}

inline void mfhilo_stall(Cpu& cpu, Bus& bus) {
    if (bus.limits.on(kOracleMuldiv)) {
        return;
    }
    const Cycle now = bus.cycle;
    // A result due on the next cycle costs nothing. With hilo_ready_at at 110 and now at 100, 10
    // cycles are charged; at 101, none.
    if (now + 1 < cpu.hilo_ready_at) {
        charge_cycles(bus, static_cast<std::uint32_t>(cpu.hilo_ready_at - now));
    }
}

CORVANE_ALWAYS_INLINE StepError unimplemented(StepError::Kind kind, std::uint32_t address, std::uint32_t word,
                                              std::uint32_t code) {
    StepError e;
    e.kind = kind;
    e.address = address;
    e.word = word;
    e.code = code;
    return e;
}

// Returns false (with *error filled) for an unimplemented instruction.
CORVANE_ALWAYS_INLINE bool execute(Cpu& cpu, std::uint32_t w, std::uint32_t address, bool delay, Bus& bus,
                                   StepError* error) {
    const std::uint32_t op = w >> 26;
    switch (op) {
        case 0x00: {
            // Both operands are copied before anything is written, so an instruction whose rd is
            // also a source still uses the old value.
            const std::uint32_t rs = cpu.regs[rs_of(w)];
            const std::uint32_t rt = cpu.regs[rt_of(w)];
            const std::uint32_t rd = rd_of(w);
            const std::uint32_t sh = (w >> 6) & 0x1F;
            switch (w & 0x3F) {
                // An all-zero word lands here as a shift of register 0 into itself and does
                // nothing, which makes it the usual NOP.
                case 0x00: set_reg(cpu, rd, rt << sh); break;
                case 0x02: set_reg(cpu, rd, rt >> sh); break;
                case 0x03: set_reg(cpu, rd, static_cast<std::uint32_t>(static_cast<std::int32_t>(rt) >> sh)); break;
                case 0x04: set_reg(cpu, rd, rt << (rs & 31)); break;
                case 0x06: set_reg(cpu, rd, rt >> (rs & 31)); break;
                case 0x07:
                    set_reg(cpu, rd, static_cast<std::uint32_t>(static_cast<std::int32_t>(rt) >> (rs & 31)));
                    break;
                case 0x08: cpu.branch_target = rs; break;
                case 0x09:
                    cpu.branch_target = rs;
                    // The return address skips the delay slot. The target was copied above, so rd
                    // may be the same register as rs.
                    set_reg(cpu, rd, address + 8);
                    break;
                // An exception is a normal outcome: the case still returns true, with the vector
                // staged for the caller.
                case 0x0C: enter_exception(cpu, kExcSyscall, address, delay); break;
                case 0x0D: enter_exception(cpu, kExcBreak, address, delay); break;
                case 0x10:
                    mfhilo_stall(cpu, bus);
                    set_reg(cpu, rd, cpu.hi);
                    break;
                case 0x12:
                    mfhilo_stall(cpu, bus);
                    set_reg(cpu, rd, cpu.lo);
                    break;
                case 0x11:
                    cpu.hi = rs;
                    // A value moved in by hand is ready at once, so an earlier multiply or divide
                    // no longer stalls its reader.
                    cpu.hilo_ready_at = 0;
                    break;
                case 0x13:
                    cpu.lo = rs;
                    cpu.hilo_ready_at = 0;
                    break;
                case 0x18:
                    mult_hilo(cpu, rs, rt, true);
                    // HI and LO already hold the result; only the time at which a read stops
                    // stalling is set. The saturating add keeps that time from wrapping to a small
                    // number.
                    cpu.hilo_ready_at = sat_add(bus.cycle, Cycle{mult_cycles(rs, true)});
                    break;
                case 0x19:
                    mult_hilo(cpu, rs, rt, false);
                    cpu.hilo_ready_at = sat_add(bus.cycle, Cycle{mult_cycles(rs, false)});
                    break;
                case 0x1A:
                    div_hilo(cpu, rs, rt, true);
                    cpu.hilo_ready_at = sat_add(bus.cycle, Cycle{kDivCycles});
                    break;
                case 0x1B:
                    div_hilo(cpu, rs, rt, false);
                    cpu.hilo_ready_at = sat_add(bus.cycle, Cycle{kDivCycles});
                    break;
                case 0x20:
                    if (add_overflows(rs, rt)) {
                        // On overflow rd is left unwritten; ADDU and SUBU below wrap instead.
                        enter_exception(cpu, kExcOverflow, address, delay);
                    } else {
                        set_reg(cpu, rd, rs + rt);
                    }
                    break;
                case 0x21: set_reg(cpu, rd, rs + rt); break;
                case 0x22:
                    if (sub_overflows(rs, rt)) {
                        enter_exception(cpu, kExcOverflow, address, delay);
                    } else {
                        set_reg(cpu, rd, rs - rt);
                    }
                    break;
                case 0x23: set_reg(cpu, rd, rs - rt); break;
                case 0x24: set_reg(cpu, rd, rs & rt); break;
                case 0x25: set_reg(cpu, rd, rs | rt); break;
                case 0x26: set_reg(cpu, rd, rs ^ rt); break;
                case 0x27: set_reg(cpu, rd, ~(rs | rt)); break;
                case 0x2A:
                    set_reg(cpu, rd, static_cast<std::int32_t>(rs) < static_cast<std::int32_t>(rt) ? 1u : 0u);
                    break;
                case 0x2B: set_reg(cpu, rd, rs < rt ? 1u : 0u); break;
                default:
                    *error = unimplemented(StepError::Kind::UnimplementedSpecial, address, w, w & 0x3F);
                    return false;
            }
            return true;
        }
        case 0x01:
            if (!do_regimm(cpu, w, address)) {
                *error = unimplemented(StepError::Kind::UnimplementedPrimary, address, w, op);
                return false;
            }
            return true;
        case 0x02:
            // The top four bits come from the delay slot's address, so a J at 0x8FFFFFFC, whose
            // slot is at 0x90000000, jumps within 0x9xxxxxxx.
            cpu.branch_target = ((address + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
            return true;
        case 0x03:
            cpu.branch_target = ((address + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
            set_reg(cpu, 31, address + 8);
            return true;
        case 0x04:
            // The offset counts words from the delay slot: -3 in a branch at base + 8 gives base +
            // 12 - 12, which is base. An untaken branch leaves branch_target alone.
            if (cpu.regs[rs_of(w)] == cpu.regs[rt_of(w)]) cpu.branch_target = address + 4 + (simm(w) << 2);
            return true;
        case 0x05:
            if (cpu.regs[rs_of(w)] != cpu.regs[rt_of(w)]) cpu.branch_target = address + 4 + (simm(w) << 2);
            return true;
        case 0x06:
            if (static_cast<std::int32_t>(cpu.regs[rs_of(w)]) <= 0) cpu.branch_target = address + 4 + (simm(w) << 2);
            return true;
        case 0x07:
            if (static_cast<std::int32_t>(cpu.regs[rs_of(w)]) > 0) cpu.branch_target = address + 4 + (simm(w) << 2);
            return true;
        case 0x08: {
            const std::uint32_t rs = cpu.regs[rs_of(w)];
            if (add_overflows(rs, simm(w))) {
                enter_exception(cpu, kExcOverflow, address, delay);
            } else {
                set_reg(cpu, rt_of(w), rs + simm(w));
            }
            return true;
        }
        case 0x09: set_reg(cpu, rt_of(w), cpu.regs[rs_of(w)] + simm(w)); return true;
        case 0x0A:
            set_reg(cpu, rt_of(w),
                    static_cast<std::int32_t>(cpu.regs[rs_of(w)]) < static_cast<std::int32_t>(simm(w)) ? 1u : 0u);
            return true;
        // The immediate is sign-extended and then compared unsigned, so 0xFFFF stands for
        // 0xFFFFFFFF.
        case 0x0B: set_reg(cpu, rt_of(w), cpu.regs[rs_of(w)] < simm(w) ? 1u : 0u); return true;
        // The logical immediates are zero-extended, so ANDI always clears the upper half.
        case 0x0C: set_reg(cpu, rt_of(w), cpu.regs[rs_of(w)] & (w & 0xFFFF)); return true;
        case 0x0D: set_reg(cpu, rt_of(w), cpu.regs[rs_of(w)] | (w & 0xFFFF)); return true;
        case 0x0E: set_reg(cpu, rt_of(w), cpu.regs[rs_of(w)] ^ (w & 0xFFFF)); return true;
        case 0x0F: set_reg(cpu, rt_of(w), w << 16); return true;
        case 0x10:
            // COP0 is refused only in user mode (bit 1) with CU0 (bit 28) clear; kernel mode may
            // use it regardless.
            if ((cpu.sr() & 0x10000002u) == 2) {
                raise_cop_unusable(cpu, bus, 0, address, delay);
            } else if ((w & 0x03E0F800u) != ((4u << 21) | (kCop0Sr << 11)) ||
                       cc_dma_allows(cpu, bus, CacheChangeKind::SrWrite, cpu.sr(), cpu.regs[rt_of(w)])) {
                exec_cop0(cpu, w, address);  // not an MTC0 to SR, or the checker lets it go ahead
            }
            return true;
        case 0x11:
        case 0x31:
        case 0x39:
            // With CU1 set, these opcodes do nothing; the COP3 group below follows the same rule
            // with bit 31.
            if (!(cpu.sr() & (1u << 29))) raise_cop_unusable(cpu, bus, 1, address, delay);
            return true;
        case 0x12:
            // The GTE needs CU2 even in kernel mode; the load and store forms below test the same
            // bit.
            if (cpu.sr() & (1u << 30)) {
                exec_cop2(cpu, w, bus);
            } else {
                raise_cop_unusable(cpu, bus, 2, address, delay);
            }
            return true;
        case 0x13:
        case 0x33:
        case 0x3B:
            if (!(cpu.sr() & (1u << 31))) raise_cop_unusable(cpu, bus, 3, address, delay);
            return true;
        case 0x30:
        case 0x38:
            // Unlike opcode 0x10, this tests CU0 alone, so kernel mode gives no exemption.
            if (!(cpu.sr() & (1u << 28))) raise_cop_unusable(cpu, bus, 0, address, delay);
            return true;
        case 0x32:
            if (cpu.sr() & (1u << 30)) {
                exec_lwc2(cpu, w, bus);
            } else {
                raise_cop_unusable(cpu, bus, 2, address, delay);
            }
            return true;
        case 0x3A:
            if (cpu.sr() & (1u << 30)) {
                exec_swc2(cpu, w, bus);
            } else {
                raise_cop_unusable(cpu, bus, 2, address, delay);
            }
            return true;
        case 0x20: do_lb(cpu, w, bus, true); return true;
        case 0x24: do_lb(cpu, w, bus, false); return true;
        case 0x21: do_lh(cpu, w, bus, true); return true;
        case 0x25: do_lh(cpu, w, bus, false); return true;
        case 0x22: do_lwl(cpu, w, bus); return true;
        case 0x26: do_lwr(cpu, w, bus); return true;
        case 0x23: do_lw(cpu, w, bus); return true;
        case 0x28: do_sb(cpu, w, bus); return true;
        case 0x29: do_sh(cpu, w, bus); return true;
        case 0x2B: do_sw(cpu, w, bus); return true;
        case 0x2A: do_swl(cpu, w, bus); return true;
        case 0x2E: do_swr(cpu, w, bus); return true;
        default:
            *error = unimplemented(StepError::Kind::UnimplementedPrimary, address, w, op);
            // Nothing in the processor has been changed at this point; the error record alone
            // describes the instruction.
            return false;
    }
}

}  // namespace corvane::detail
