#include "emulator-core/cpu/native_runs.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "emulator-core/cpu/block_cache.hpp"

#ifdef CORVANE_NATIVE_RUNS
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvane {

NativeCode::NativeCode(NativeCode&& other) noexcept
    : enabled(other.enabled),
      space_(std::exchange(other.space_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      unavailable_(other.unavailable_),
      stretches_(other.stretches_) {}

NativeCode& NativeCode::operator=(NativeCode&& other) noexcept {
    if (this != &other) {
        unmap();
        enabled = other.enabled;
        space_ = std::exchange(other.space_, nullptr);
        used_ = std::exchange(other.used_, 0);
        unavailable_ = other.unavailable_;
        stretches_ = other.stretches_;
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
    StretchWriter(std::uint8_t* out, const BlockRunOp* ops, std::size_t count) : out_(out), ops_(ops), count_(count) {}

    std::size_t size() const { return n_; }

    // The load in flight lands in guest register g, from edx.
    void land(std::uint8_t g) {
        at_ = 0;
        result(g, kRdx);
    }

    void write() {
        for (at_ = 0; at_ < count_; ++at_) {
            op(ops_[at_]);
        }
        finish(count_);
    }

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

    // The stretch's end: the op pointer past its `count` ops, and back.
    void finish(std::size_t count) {
        byte(0x48), byte(0x81), byte(0xC6), u32(static_cast<std::uint32_t>(count * sizeof(BlockRunOp)));  // add rsi
        byte(0xFF), byte(0xE0);  // jmp rax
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

    void byte(std::uint8_t b) { out_[n_++] = b; }
    void u32(std::uint32_t v) {
        std::memcpy(out_ + n_, &v, 4);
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

    std::uint8_t* out_;
    const BlockRunOp* ops_;
    std::size_t count_;
    std::size_t at_ = 0;  // the op being written
    std::size_t n_ = 0;
    std::array<int, 3> holds_{-1, -1, -1};  // by host register: the guest register it holds, -1 none
    std::array<unsigned, 3> age_{};
    unsigned clock_ = 0;
};

}  // namespace

std::uint32_t NativeCode::emit(const BlockRunOp* ops, std::size_t count, std::uint8_t landing) {
    if (!enabled || count == 0 || !map_space() || used_ + kNativeBlockBytes > kNativeSpaceBytes) {
        return kNoNativeCode;
    }
    // Stretches start on 16-byte lines: at most 20 bytes an op but the one
    // branch of a block (41 at most), and 9 for the end and 15 of padding a
    // stretch of at least two, within a block's reserve for any mix of
    // stretches.
    static_assert(kBlockMaxOps * 20 + 41 + (kBlockMaxOps / 2) * (9 + 15) <= kNativeBlockBytes);
    std::array<std::uint8_t, kNativeBlockBytes> buffer;
    StretchWriter w(buffer.data(), ops, count);
    if (landing != 0) {
        w.land(landing);
    }
    w.write();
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
    used_ = at + w.size();
    return static_cast<std::uint32_t>(at);
}

#else

void NativeCode::unmap() {}
bool NativeCode::map_space() { return false; }
std::uint32_t NativeCode::emit(const BlockRunOp*, std::size_t, std::uint8_t) { return kNoNativeCode; }

#endif

}  // namespace corvane
