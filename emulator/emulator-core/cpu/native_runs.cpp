#include "emulator-core/cpu/native_runs.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/switches/switches.hpp"

#ifdef CORVANE_NATIVE_RUNS
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvane {

bool native_code_switch() {
    static const bool on = switches::native_code_enabled();
    return on;
}

NativeCode::NativeCode(NativeCode&& other) noexcept
    : enabled(other.enabled),
      space_(std::exchange(other.space_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      unavailable_(other.unavailable_),
      stretches_(other.stretches_),
      memory_stretches_(other.memory_stretches_) {}

NativeCode& NativeCode::operator=(NativeCode&& other) noexcept {
    if (this != &other) {
        unmap();
        enabled = other.enabled;
        space_ = std::exchange(other.space_, nullptr);
        used_ = std::exchange(other.used_, 0);
        unavailable_ = other.unavailable_;
        stretches_ = other.stretches_;
        memory_stretches_ = other.memory_stretches_;
    }
    return *this;
}

NativeCode::~NativeCode() { unmap(); }

#ifdef CORVANE_NATIVE_RUNS

void NativeCode::unmap() {
    if (space_ != nullptr) {
        munmap(space_, kNativeSpaceBytes);
    }
    space_ = nullptr;
    used_ = 0;
}

namespace {

// The space: private (a forked process gets its own copy), readable and
// executable but never writable while it can run (emit() makes the pages it
// writes writable and not executable, and back). It goes within a quarter of
// the range a 32-bit displacement reaches from this program's code where
// that is free (jumps between the runner and code much farther away cost it
// a fifth of its speed on some processors), else anywhere.
void* map_near_this_code() {
    constexpr std::uintptr_t kMiB = std::uintptr_t{1} << 20;
    constexpr std::uintptr_t kNear = std::uintptr_t{512} * kMiB;
    constexpr int kProt = PROT_READ | PROT_EXEC;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    const std::uintptr_t anchor = reinterpret_cast<std::uintptr_t>(&native_step) & ~(kMiB - 1);
    for (const std::intptr_t offset : {-128, 128, -256, 256, -384, 384}) {
        const std::uintptr_t distance = static_cast<std::uintptr_t>(offset < 0 ? -offset : offset) * kMiB;
        if (offset < 0 && anchor < distance + 64 * kMiB) {
            continue;  // (nothing goes near address 0)
        }
        const std::uintptr_t at = offset < 0 ? anchor - distance : anchor + distance;
        void* x = mmap(reinterpret_cast<void*>(at), kNativeSpaceBytes, kProt, kFlags, -1, 0);
        if (x == MAP_FAILED) {
            continue;
        }
        const std::uintptr_t got = reinterpret_cast<std::uintptr_t>(x);
        if ((got > anchor ? got - anchor : anchor - got) < kNear) {
            return x;
        }
        munmap(x, kNativeSpaceBytes);  // the hint was not free: somewhere far
    }
    return mmap(nullptr, kNativeSpaceBytes, kProt, kFlags, -1, 0);
}

}  // namespace

bool NativeCode::map_space() {
    if (space_ != nullptr) {
        return true;
    }
    if (unavailable_) {
        return false;
    }
    void* x = map_near_this_code();
    if (x == MAP_FAILED) {
        unavailable_ = true;
        return false;
    }
    space_ = static_cast<std::uint8_t*>(x);
    used_ = 0;
    return true;
}

namespace {

// x86-64 registers by number; guest values are held in ecx and edx only.
constexpr std::uint8_t kRcx = 1, kRdx = 2;

// An operand: guest r0 (zero), a guest register held in a host register,
// one read from the register file at [rdi + 4 * number], or an immediate.
struct Operand {
    enum Kind : std::uint8_t { Zero, Host, File, Immediate } kind = Zero;
    std::uint8_t host = 0;
    std::uint32_t value = 0;  // the file's byte offset, or the immediate
};

// The ALU group's /digit (and its opcodes: reg-reg (digit << 3) | 1,
// reg-file (digit << 3) | 3, reg-immediate 0x81 /digit).
constexpr std::uint8_t kAdd = 0, kOr = 1, kAnd = 4, kSub = 5, kXor = 6, kCmp = 7;
// The shift group's /digit (0xC1 by an immediate, 0xD3 by cl).
constexpr std::uint8_t kShl = 4, kShr = 5, kSar = 7;
// setcc's second opcode byte.
constexpr std::uint8_t kSetLess = 0x9C, kSetBelow = 0x92;
// jcc rel8 opcodes, named for when they skip the taken branch's state.
constexpr std::uint8_t kJumpIfEqual = 0x74, kJumpIfNotEqual = 0x75, kJumpIfLess = 0x7C, kJumpIfNotLess = 0x7D,
                       kJumpIfNotGreater = 0x7E, kJumpIfGreater = 0x7F;

// Whether an op of the stretch reads guest register g, and the register it
// writes (0 for none).
bool reads_register(const BlockRunOp& o, std::uint8_t g) {
    switch (o.step & 0x7F) {
        case 0x41: case 0x0F: case 0x02: case 0x03: return false;
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E:
        case 0x01: case 0x06: case 0x07: case 0x48: case 0x49:
            return o.rs == g;
        case 0x40: case 0x42: case 0x43: return o.rt == g;
        default: return o.rs == g || o.rt == g;
    }
}
std::uint8_t written_by(const BlockRunOp& o) {
    switch (o.step & 0x7F) {
        case 0x41: case 0x02: case 0x04: case 0x05: case 0x06: case 0x07: case 0x48: return 0;
        case 0x01: return (o.rt & 0x10) != 0 ? 31 : 0;
        case 0x03: return 31;
        case 0x49: return o.rd;
        default: return (o.step & 0x7F) < 0x40 ? o.rt : o.rd;
    }
}

// Writes one stretch's code, keeping track of which guest register ecx and
// edx hold (every result is also stored in the register file at once, so a
// host register is only ever a copy), and making each result where it keeps
// a value a later op of the stretch reads.
class StretchWriter {
public:
    StretchWriter(std::uint8_t* out, std::size_t capacity, const BlockRunOp* ops, std::size_t count,
                  const NativeBusFields* bus)
        : out_(out), capacity_(capacity), ops_(ops), count_(count), bus_(bus) {}

    std::size_t size() const { return n_; }
    // Whether the code did not fit the buffer (nothing past it was written).
    bool overflowed() const { return n_ > capacity_; }

    // The load in flight lands in guest register g, from edx.
    void land(std::uint8_t g) {
        at_ = 0;
        result(g, kRdx);
    }

    void write() {
        for (at_ = 0; at_ < count_; ++at_) {
            const BlockRunOp& o = ops_[at_];
            if (at_ > 0 && (o.step & 0x80) != 0) {
                land_loaded(ops_[at_ - 1].rt);  // the load before it, from eax
            }
            if (o.step == kNativeLoadStep) {
                load_word(o);
            } else if (o.step == kNativeStoreStep) {
                store_word(o);
            } else {
                op(o);
                ++cycles_;
            }
        }
        finish(count_);
        stops();
    }

    // Whether the stretch has loads or stores.
    bool touches_memory() const { return !stops_.empty(); }

private:
    void op(const BlockRunOp& o) {
        const std::uint8_t step = o.step & 0x7F;
        switch (step) {
            case 0x41: return;  // a write to r0
            case 0x09: immediate(o.rt, o.rs, kAdd, o.arg); return;             // ADDIU
            case 0x0A: compare(o.rt, reg(o.rs), imm(o.arg), kSetLess); return;   // SLTI
            case 0x0B: compare(o.rt, reg(o.rs), imm(o.arg), kSetBelow); return;  // SLTIU
            case 0x0C: immediate(o.rt, o.rs, kAnd, o.arg); return;             // ANDI
            case 0x0D: immediate(o.rt, o.rs, kOr, o.arg); return;              // ORI
            case 0x0E: immediate(o.rt, o.rs, kXor, o.arg); return;             // XORI
            case 0x0F: {                                                        // LUI
                const std::uint8_t r = result_register(imm(o.arg), Operand{}, o.rt);
                load(r, imm(o.arg));
                result(o.rt, r);
                return;
            }
            case 0x40: shift_by(o.rd, o.rt, kShl, o.arg); return;  // SLL
            case 0x42: shift_by(o.rd, o.rt, kShr, o.arg); return;  // SRL
            case 0x43: shift_by(o.rd, o.rt, kSar, o.arg); return;  // SRA
            case 0x44: shift_by_register(o.rd, o.rt, o.rs, kShl); return;  // SLLV
            case 0x46: shift_by_register(o.rd, o.rt, o.rs, kShr); return;  // SRLV
            case 0x47: shift_by_register(o.rd, o.rt, o.rs, kSar); return;  // SRAV
            case 0x61: binary(o.rd, o.rs, o.rt, kAdd, false); return;  // ADDU
            case 0x63: binary(o.rd, o.rs, o.rt, kSub, false); return;  // SUBU
            case 0x64: binary(o.rd, o.rs, o.rt, kAnd, false); return;  // AND
            case 0x65: binary(o.rd, o.rs, o.rt, kOr, false); return;   // OR
            case 0x66: binary(o.rd, o.rs, o.rt, kXor, false); return;  // XOR
            case 0x67: binary(o.rd, o.rs, o.rt, kOr, true); return;    // NOR
            case 0x6A: compare(o.rd, reg(o.rs), reg(o.rt), kSetLess); return;   // SLT
            case 0x6B: compare(o.rd, reg(o.rs), reg(o.rt), kSetBelow); return;  // SLTU
            // Branches and jumps leave the runner's branch state in r8:
            // kAfterBranch (1), or taken: the target in the upper half | 3.
            case 0x02: taken(o.arg); return;                 // J
            case 0x03: taken(o.arg), link(31, o.pc); return;  // JAL
            case 0x48: jump_register(o.rs); return;         // JR
            case 0x49: jump_register(o.rs), link(o.rd, o.pc); return;  // JALR: rs before rd
            case 0x04: branch_if(reg(o.rs), reg(o.rt), o.rs, kJumpIfNotEqual, o.arg); return;  // BEQ
            case 0x05: branch_if(reg(o.rs), reg(o.rt), o.rs, kJumpIfEqual, o.arg); return;     // BNE
            case 0x06: branch_if(reg(o.rs), Operand{}, o.rs, kJumpIfGreater, o.arg); return;   // BLEZ
            case 0x07: branch_if(reg(o.rs), Operand{}, o.rs, kJumpIfNotGreater, o.arg); return;  // BGTZ
            case 0x01:  // BLTZ, BGEZ, BLTZAL, BGEZAL: rs is read before r31 is written
                branch_if(reg(o.rs), Operand{}, o.rs, (o.rt & 1) != 0 ? kJumpIfLess : kJumpIfNotLess, o.arg);
                if ((o.rt & 0x10) != 0) {
                    link(31, o.pc);
                }
                return;
            default: return;  // (native_step refuses every other step)
        }
    }

    // The stretch's end: the op pointer past its `count` ops, the clock on
    // by the cycles not yet counted, and back.
    void finish(std::size_t count) {
        add_op_pointer(count);
        count_cycles();
        byte(0xC3);  // ret
    }
    void add_op_pointer(std::size_t count) {
        if (count != 0) {
            byte(0x48), byte(0x81), byte(0xC6), u32(static_cast<std::uint32_t>(count * sizeof(BlockRunOp)));  // add rsi
        }
    }
    // The cycles of the register ops since the last load or store, onto r9.
    void count_cycles() {
        if (cycles_ != 0) {
            byte(0x49), byte(0x83), byte(0xC1), byte(static_cast<std::uint8_t>(cycles_));  // add r9, imm8
            cycles_ = 0;
        }
    }

    // ---- Loads and stores (r10 = the Bus, r9 = the clock) ----
    // Where the code stops before the op being written, when `test` (a jcc
    // rel32's second opcode byte) holds; with `started`, after its base
    // cycle has been counted (the stop takes it back).
    void stop_if(std::uint8_t test, bool started) {
        byte(0x0F), byte(test);
        stops_.push_back(Stop{n_, at_, started});
        u32(0);
    }
    // The stops, after the stretch's end: each puts the op pointer at its
    // op and the clock where the op starts.
    void stops() {
        for (const Stop& s : stops_) {
            const std::int32_t rel = static_cast<std::int32_t>(n_ - (s.patch + 4));
            if (s.patch + 4 <= capacity_) {
                std::memcpy(out_ + s.patch, &rel, 4);
            }
            if (s.started) {
                byte(0x49), byte(0xFF), byte(0xC9);  // dec r9
            }
            add_op_pointer(s.op);
            byte(0xC3);  // ret
        }
    }
    static constexpr std::uint8_t kJumpIfNotZero32 = 0x85, kJumpIfBelow32 = 0x82, kJumpIfNotBelow32 = 0x83;
    // r/m operand [r10 + disp32] for register field `reg` (low three bits).
    void bus_operand(std::uint8_t reg, std::int32_t disp) {
        byte(static_cast<std::uint8_t>(0x80 | (reg & 7) << 3 | 2));
        u32(static_cast<std::uint32_t>(disp));
    }
    void cmp_clock(std::int32_t disp) { byte(0x4D), byte(0x3B), bus_operand(1, disp); }  // cmp r9, [r10 + disp]
    void store_clock(std::int32_t disp) { byte(0x4D), byte(0x89), bus_operand(1, disp); }  // mov [r10 + disp], r9

    // r11d = the op's address (rs + its immediate); stop unless it is an
    // aligned word in RAM (any of its mirrors in kuseg, kseg0 or kseg1).
    void address(const BlockRunOp& o) {
        const Operand a = reg(o.rs);
        switch (a.kind) {
            case Operand::Host: byte(0x41), byte(0x89), byte(modrm_regs(a.host, 3)); break;  // mov r11d, host
            case Operand::File: byte(0x44), byte(0x8B), byte(0x5F), byte(static_cast<std::uint8_t>(a.value)); break;
            default: byte(0x45), byte(0x31), byte(0xDB); break;  // xor r11d, r11d
        }
        if (o.arg != 0) {
            byte(0x41), byte(0x81), byte(0xC3), u32(o.arg);  // add r11d, imm32
        }
        byte(0x41), byte(0xF7), byte(0xC3), u32(0x1F800003);  // test r11d: a physical address below 8 MiB, aligned
        stop_if(kJumpIfNotZero32, false);
    }
    // r11 = the host address of RAM offset r11d & the RAM's mask.
    void ram_address() {
        byte(0x41), byte(0x81), byte(0xE3), u32(0x001FFFFF);         // and r11d, kRamMask
        byte(0x4D), byte(0x03), bus_operand(3, bus_->ram);          // add r11, [r10 + ram]
    }

    // LW: the base cycle; RAM idle (the load opens its window, decided in
    // the block) and no refresh due, else stop; the access time less the
    // window's free slots; the word, which also goes on the bus, stays in
    // eax for the next op to land.
    void load_word(const BlockRunOp& o) {
        count_cycles();
        address(o);
        byte(0x49), byte(0xFF), byte(0xC1);  // inc r9: the base cycle
        cmp_clock(bus_->ram_busy_until);
        stop_if(kJumpIfBelow32, true);
        cmp_clock(bus_->next_refresh);
        stop_if(kJumpIfNotBelow32, true);
        store_clock(bus_->last_ram_access);
        ram_address();
        byte(0x41), byte(0x8B), byte(0x03);                       // mov eax, [r11]
        byte(0x41), byte(0x89), bus_operand(0, bus_->open_bus);  // mov [r10 + open_bus], eax
        byte(0x49), byte(0x83), byte(0xC1), byte(static_cast<std::uint8_t>(native_load_cycles(o.window) - 1));
    }
    // The load before the current op lands in guest register g.
    void land_loaded(std::uint8_t g) {
        --at_;  // (what the current op reads counts)
        const std::uint8_t r = result_register(Operand{}, Operand{}, g);
        ++at_;
        byte(0x89), byte(modrm_regs(0, r));  // mov r, eax
        result(g, r);
    }
    // SW: the base cycle; the write queue's common case (no stall, RAM
    // idle, no refresh due), else stop; the word on the bus, the queue's
    // entry, the page's generation, and the word in RAM.
    void store_word(const BlockRunOp& o) {
        count_cycles();
        address(o);
        byte(0x49), byte(0xFF), byte(0xC1);  // inc r9: the base cycle
        const std::int32_t queue = bus_->write_queue;
        byte(0x49), byte(0x83), bus_operand(7, queue + 8), byte(0);  // cmp qword [queue 1], 0
        stop_if(kJumpIfNotZero32, true);
        cmp_clock(queue);
        stop_if(kJumpIfBelow32, true);
        cmp_clock(bus_->ram_busy_until);
        stop_if(kJumpIfBelow32, true);
        cmp_clock(bus_->next_refresh);
        stop_if(kJumpIfNotBelow32, true);
        const Operand v = reg(o.rt);
        switch (v.kind) {
            case Operand::Host: byte(0x89), byte(modrm_regs(v.host, 0)); break;  // mov eax, host
            case Operand::File: byte(0x8B), byte(0x47), byte(static_cast<std::uint8_t>(v.value)); break;
            default: byte(0x31), byte(0xC0); break;  // xor eax, eax
        }
        byte(0x41), byte(0x89), bus_operand(0, bus_->open_bus);  // mov [r10 + open_bus], eax
        store_clock(bus_->last_ram_access);
        byte(0x49), byte(0x83), bus_operand(7, queue), byte(0);  // cmp qword [queue 0], 0
        byte(0x74), byte(16);                                      // je over the two below
        byte(0x49), byte(0x83), bus_operand(4, queue + 16), byte(0);  // and qword [queue 2], 0
        byte(0x49), byte(0x83), bus_operand(4, queue + 24), byte(0);  // and qword [queue 3], 0
        ram_address();
        byte(0x41), byte(0x89), byte(0x03);                  // mov [r11], eax
        byte(0x4D), byte(0x2B), bus_operand(3, bus_->ram);  // sub r11, [r10 + ram]: the offset again
        byte(0x41), byte(0xC1), byte(0xEB), byte(12);        // shr r11d, 12
        byte(0x43), byte(0xFF), byte(0x84), byte(0x9A), u32(static_cast<std::uint32_t>(bus_->page_generations));
        byte(0x4D), byte(0x8D), byte(0x59), byte(5);         // lea r11, [r9 + 5]
        byte(0x4D), byte(0x89), bus_operand(3, queue);       // mov [queue 0], r11
        byte(0x4D), byte(0x89), bus_operand(3, bus_->write_queue_drained_at);
    }

    // Whether an op after the current one reads g before one writes it.
    bool read_later(std::uint8_t g) const {
        for (std::size_t k = at_ + 1; k < count_; ++k) {
            if (reads_register(ops_[k], g)) {
                return true;
            }
            if (written_by(ops_[k]) == g) {
                return false;
            }
        }
        return false;
    }
    // Whether host register h may take the result of the current op, which
    // writes guest register d: what it holds is not read again.
    bool spare(std::uint8_t h, std::uint8_t d) const { return holds_[h] < 0 || holds_[h] == d || !read_later(static_cast<std::uint8_t>(holds_[h])); }

    void byte(std::uint8_t b) {
        if (n_ < capacity_) {
            out_[n_] = b;
        }
        ++n_;
    }
    void u32(std::uint32_t v) {
        if (n_ + 4 <= capacity_) {
            std::memcpy(out_ + n_, &v, 4);
        }
        n_ += 4;
    }
    static constexpr std::uint8_t modrm_file(std::uint8_t r) { return static_cast<std::uint8_t>(0x40 | r << 3 | 7); }
    static constexpr std::uint8_t modrm_regs(std::uint8_t reg, std::uint8_t rm) {
        return static_cast<std::uint8_t>(0xC0 | reg << 3 | rm);
    }

    Operand reg(std::uint8_t g) const {
        if (g == 0) {
            return Operand{};
        }
        for (std::uint8_t h : {kRcx, kRdx}) {
            if (holds_[h] == g) {
                return Operand{Operand::Host, h, 0};
            }
        }
        return Operand{Operand::File, 0, 4u * g};
    }
    static Operand imm(std::uint32_t v) { return Operand{Operand::Immediate, 0, v}; }
    static std::uint8_t other(std::uint8_t h) { return h == kRcx ? kRdx : kRcx; }
    std::uint8_t oldest() const { return age_[kRcx] <= age_[kRdx] ? kRcx : kRdx; }

    // The host register a result of `a` (op) `b` for guest register d is
    // made in: where `a` is, unless that holds a value read later and the
    // other is spare; else one not holding `b`, a spare one first, then the
    // one written longest ago.
    std::uint8_t result_register(const Operand& a, const Operand& b, std::uint8_t d) const {
        if (a.kind == Operand::Host) {
            const std::uint8_t y = other(a.host);
            const bool y_holds_b = b.kind == Operand::Host && b.host == y;
            return !spare(a.host, d) && spare(y, d) && !y_holds_b ? y : a.host;
        }
        if (b.kind == Operand::Host) {
            return other(b.host);
        }
        const bool c = spare(kRcx, d);
        const bool x = spare(kRdx, d);
        return c != x ? (c ? kRcx : kRdx) : oldest();
    }

    // r = a.
    void load(std::uint8_t r, const Operand& a) {
        switch (a.kind) {
            case Operand::Zero: byte(0x31), byte(modrm_regs(r, r)); break;  // xor r, r
            case Operand::Host:
                if (a.host != r) {
                    byte(0x89), byte(modrm_regs(a.host, r));  // mov r, host
                }
                break;
            case Operand::File: byte(0x8B), byte(modrm_file(r)), byte(static_cast<std::uint8_t>(a.value)); break;
            case Operand::Immediate: byte(static_cast<std::uint8_t>(0xB8 + r)), u32(a.value); break;
        }
    }

    // r = r (ALU digit) b; cmp leaves r.
    void alu(std::uint8_t digit, std::uint8_t r, const Operand& b) {
        switch (b.kind) {
            case Operand::Zero:
                if (digit == kAnd) {
                    load(r, b);
                } else if (digit == kCmp) {
                    alu(digit, r, imm(0));
                }
                break;  // adding, or-ing, subtracting or xor-ing 0 changes nothing
            case Operand::Host: byte(static_cast<std::uint8_t>(digit << 3 | 1)), byte(modrm_regs(b.host, r)); break;
            case Operand::File:
                byte(static_cast<std::uint8_t>(digit << 3 | 3)), byte(modrm_file(r));
                byte(static_cast<std::uint8_t>(b.value));
                break;
            case Operand::Immediate:
                if (b.value == 0 && digit != kAnd && digit != kCmp) {
                    break;
                }
                byte(0x81), byte(modrm_regs(digit, r)), u32(b.value);
                break;
        }
    }

    // The result in host register r goes to guest register g.
    void result(std::uint8_t g, std::uint8_t r) {
        byte(0x89), byte(modrm_file(r)), byte(static_cast<std::uint8_t>(4 * g));  // mov [rdi + 4g], r
        if (holds_[other(r)] == g) {
            holds_[other(r)] = -1;
        }
        holds_[r] = g;
        age_[r] = ++clock_;
    }

    void immediate(std::uint8_t d, std::uint8_t s, std::uint8_t digit, std::uint32_t value) {
        const Operand a = reg(s);
        const std::uint8_t r = result_register(a, Operand{}, d);
        if (a.kind == Operand::Zero && digit != kAnd) {
            load(r, imm(value));  // 0 + v, 0 | v, 0 ^ v
        } else {
            load(r, a);
            alu(digit, r, imm(value));
        }
        result(d, r);
    }

    void binary(std::uint8_t d, std::uint8_t s, std::uint8_t t, std::uint8_t digit, bool invert) {
        const Operand a = reg(s);
        const Operand b = reg(t);
        const std::uint8_t r = result_register(a, b, d);
        load(r, a);
        alu(digit, r, b);
        if (invert) {
            byte(0xF7), byte(modrm_regs(2, r));  // not r
        }
        result(d, r);
    }

    void compare(std::uint8_t d, const Operand& a, const Operand& b, std::uint8_t setcc) {
        const std::uint8_t r = result_register(a, b, d);
        load(r, a);
        alu(kCmp, r, b);
        byte(0x0F), byte(setcc), byte(modrm_regs(0, r));  // setcc r8 (cl or dl)
        byte(0x0F), byte(0xB6), byte(modrm_regs(r, r));   // movzx r, r8
        result(d, r);
    }

    // r8 = kAfterBranch, then the taken state unless `skip` holds for a
    // compared with b (the signed and equality tests of the branches).
    void branch_if(const Operand& a, const Operand& b, std::uint8_t s, std::uint8_t skip, std::uint32_t target) {
        byte(0x41), byte(0xB8), u32(1);  // mov r8d, 1
        const std::uint8_t r = result_register(a, b, 0);
        load(r, a);
        holds(r, s);
        alu(kCmp, r, b);
        byte(skip), byte(10);  // over the movabs
        taken(target);
    }
    void taken(std::uint32_t target) {
        byte(0x49), byte(0xB8);  // movabs r8, target << 32 | kBranchPending | kAfterBranch
        u32(3), u32(target);
    }
    void jump_register(std::uint8_t s) {
        const Operand a = reg(s);
        const std::uint8_t r = result_register(a, Operand{}, 0);
        load(r, a);
        holds(r, s);
        byte(0x41), byte(0x89), byte(modrm_regs(r, 0));  // mov r8d, r
        byte(0x49), byte(0xC1), byte(0xE0), byte(32);   // shl r8, 32
        byte(0x49), byte(0x83), byte(0xC8), byte(3);    // or r8, 3
    }
    // Guest register g = the return address of the op at pc.
    void link(std::uint8_t g, std::uint32_t pc) {
        byte(0xC7), byte(modrm_file(0)), byte(static_cast<std::uint8_t>(4 * g)), u32(pc + 8);  // mov [rdi + 4g], imm
        for (std::uint8_t h : {kRcx, kRdx}) {
            if (holds_[h] == g) {
                holds_[h] = -1;
            }
        }
    }
    // Host register r has just been loaded with guest register g.
    void holds(std::uint8_t r, std::uint8_t g) {
        holds_[r] = g == 0 ? -1 : g;
        age_[r] = ++clock_;
    }

    void shift_by(std::uint8_t d, std::uint8_t t, std::uint8_t digit, std::uint32_t amount) {
        const Operand a = reg(t);
        const std::uint8_t r = result_register(a, Operand{}, d);
        load(r, a);
        if (amount != 0 && a.kind != Operand::Zero) {
            byte(0xC1), byte(modrm_regs(digit, r)), byte(static_cast<std::uint8_t>(amount));
        }
        result(d, r);
    }

    // d = t shifted by the low five bits of s (x86 masks cl the same way):
    // the value goes to edx and the amount to ecx.
    void shift_by_register(std::uint8_t d, std::uint8_t t, std::uint8_t s, std::uint8_t digit) {
        const Operand v = reg(t);
        const Operand c = reg(s);
        const bool v_in_ecx = v.kind == Operand::Host && v.host == kRcx;
        const bool c_in_edx = c.kind == Operand::Host && c.host == kRdx;
        if (v_in_ecx && c_in_edx) {
            byte(0x87), byte(modrm_regs(kRcx, kRdx));  // xchg ecx, edx
        } else if (v_in_ecx) {
            load(kRdx, v);  // (c is ecx itself, the file or zero)
            load(kRcx, c);
        } else if (c_in_edx) {
            load(kRcx, c);  // (v is edx itself, the file or zero)
            load(kRdx, v);
        } else {
            load(kRcx, c);
            load(kRdx, v);
        }
        holds_[kRcx] = s == 0 ? -1 : s;
        holds_[kRdx] = t == 0 ? -1 : t;
        byte(0xD3), byte(modrm_regs(digit, kRdx));  // shift edx by cl
        result(d, kRdx);
    }

    struct Stop {
        std::size_t patch;  // the rel32 to point at the stop
        std::size_t op;     // the op it stops before
        bool started;       // after that op's base cycle
    };

    std::uint8_t* out_;
    std::size_t capacity_;
    const BlockRunOp* ops_;
    std::size_t count_;
    const NativeBusFields* bus_;
    std::size_t at_ = 0;  // the op being written
    std::size_t n_ = 0;
    std::uint32_t cycles_ = 0;  // of register ops not yet onto r9
    std::vector<Stop> stops_;
    std::array<int, 3> holds_{-1, -1, -1};  // by host register: the guest register it holds, -1 none
    std::array<unsigned, 3> age_{};
    unsigned clock_ = 0;
};

}  // namespace

std::uint32_t NativeCode::emit(const BlockRunOp* ops, std::size_t count, std::uint8_t landing,
                               const NativeBusFields* bus) {
    if (!enabled || count == 0 || !map_space() || used_ + kNativeBlockBytes > kNativeSpaceBytes) {
        return kNoNativeCode;
    }
    // (What the runner picks, checked: a load lands in the op after it, a
    // landing follows a load, and no load or store follows a branch.)
    bool after_branch = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t step = ops[i].step;
        const bool memory = step == kNativeLoadStep || step == kNativeStoreStep;
        const bool lands = i > 0 && (step & 0x80) != 0;
        if (memory ? bus == nullptr || bus->ram < 0 || after_branch : !native_step(step & 0x7F)) {
            return kNoNativeCode;
        }
        if (lands != (i > 0 && ops[i - 1].step == kNativeLoadStep) ||
            (step == kNativeLoadStep && i + 1 == count)) {
            return kNoNativeCode;
        }
        after_branch = after_branch || native_jump_step(step & 0x7F);
    }
    // Stretches start on 16-byte lines. An op takes at most 20 bytes, but
    // the one branch of a block (41 at most), a load (150 with its landing
    // and stops) and a store (290 with its stops); a stretch's end takes 12
    // and its padding 15. A block's register ops can be in two stretches
    // each (those of a stretch with loads or stores also make stretches of
    // their own, for when it stops), within its reserve. (The writer checks
    // its room all the same.)
    static_assert(kBlockMaxOps * 290 + kBlockMaxOps * 20 + 41 * 2 + kBlockMaxOps * (12 + 15) <= kNativeBlockBytes);
    std::array<std::uint8_t, kNativeBlockBytes> buffer;
    StretchWriter w(buffer.data(), buffer.size(), ops, count, bus);
    if (landing != 0) {
        w.land(landing);
    }
    w.write();
    if (w.overflowed()) {
        return kNoNativeCode;
    }
    // Into the space, on a 16-byte line, with its pages writable only
    // meanwhile.
    const std::size_t at = (used_ + 15) & ~std::size_t{15};
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t first = at & ~(page - 1);
    const std::size_t length = ((at + w.size() + page - 1) & ~(page - 1)) - first;
    if (mprotect(space_ + first, length, PROT_READ | PROT_WRITE) != 0) {
        return kNoNativeCode;
    }
    std::memcpy(space_ + at, buffer.data(), w.size());
    if (mprotect(space_ + first, length, PROT_READ | PROT_EXEC) != 0) {
        // (Joining the pages back to the rest of the space needs nothing
        // new of the system, so this does not happen; code other blocks
        // run is on these pages, so there is no going on.)
        std::fputs("The emulator could not make its compiled code runnable again.\n", stderr);
        std::abort();
    }
    ++stretches_;
    memory_stretches_ += w.touches_memory() ? 1 : 0;
    used_ = at + w.size();
    return static_cast<std::uint32_t>(at);
}

#else

void NativeCode::unmap() {}
bool NativeCode::map_space() { return false; }
std::uint32_t NativeCode::emit(const BlockRunOp*, std::size_t, std::uint8_t, const NativeBusFields*) {
    return kNoNativeCode;
}

#endif

}  // namespace corvane
