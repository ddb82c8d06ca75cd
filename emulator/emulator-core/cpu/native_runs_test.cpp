// The machine code made for stretches of register ops against the ops'
// meaning written out plainly: random stretches (every op the code covers,
// registers repeated and r0 among them, a branch or jump with its delay slot
// at the end of some, a load landing first in others) run on random register
// values must leave every guest
// register, the op pointer and the branch state as the reference does.

#include "emulator-core/cpu/native_runs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "emulator-core/cpu/block_cache.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kAfter = 1;        // the runner's kAfterBranch
constexpr std::uint64_t kTakenFlags = 3;   // kBranchPending | kAfterBranch

struct Reference {
    std::array<std::uint32_t, 32> regs{};
    std::uint64_t branch = 0;
};

std::uint32_t arith_shift(std::uint32_t v, std::uint32_t n) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> n);
}
bool less(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b); }

void reference_op(const BlockRunOp& o, Reference& s) {
    auto& r = s.regs;
    const std::uint32_t a = r[o.rs];
    const std::uint32_t b = r[o.rt];
    auto set = [&](std::uint32_t d, std::uint32_t v) {
        if (d != 0) {
            r[d] = v;
        }
    };
    auto branch = [&](bool taken, std::uint32_t to) {
        s.branch = taken ? (std::uint64_t{to} << 32 | kTakenFlags) : kAfter;
    };
    switch (o.key) {
        case 0x09: set(o.rt, a + o.arg); break;
        case 0x0A: set(o.rt, less(a, o.arg)); break;
        case 0x0B: set(o.rt, a < o.arg); break;
        case 0x0C: set(o.rt, a & o.arg); break;
        case 0x0D: set(o.rt, a | o.arg); break;
        case 0x0E: set(o.rt, a ^ o.arg); break;
        case 0x0F: set(o.rt, o.arg); break;
        case 0x40: set(o.rd, b << o.arg); break;
        case 0x42: set(o.rd, b >> o.arg); break;
        case 0x43: set(o.rd, arith_shift(b, o.arg)); break;
        case 0x44: set(o.rd, b << (a & 31)); break;
        case 0x46: set(o.rd, b >> (a & 31)); break;
        case 0x47: set(o.rd, arith_shift(b, a & 31)); break;
        case 0x61: set(o.rd, a + b); break;
        case 0x63: set(o.rd, a - b); break;
        case 0x64: set(o.rd, a & b); break;
        case 0x65: set(o.rd, a | b); break;
        case 0x66: set(o.rd, a ^ b); break;
        case 0x67: set(o.rd, ~(a | b)); break;
        case 0x6A: set(o.rd, less(a, b)); break;
        case 0x6B: set(o.rd, a < b); break;
        case 0x02: branch(true, o.arg); break;
        case 0x03: branch(true, o.arg), set(31, o.pc + 8); break;
        case 0x48: branch(true, a); break;
        case 0x49: branch(true, a), set(o.rd, o.pc + 8); break;
        case 0x04: branch(a == b, o.arg); break;
        case 0x05: branch(a != b, o.arg); break;
        case 0x06: branch(static_cast<std::int32_t>(a) <= 0, o.arg); break;
        case 0x07: branch(static_cast<std::int32_t>(a) > 0, o.arg); break;
        case 0x01:
            branch((o.rt & 1) != 0 ? static_cast<std::int32_t>(a) >= 0 : static_cast<std::int32_t>(a) < 0, o.arg);
            if ((o.rt & 0x10) != 0) {
                set(31, o.pc + 8);
            }
            break;
        default: FAIL() << "no reference for key " << int{o.key};
    }
}

// An op as the runner decodes it: the step is the key, or 0x41 for a
// register op writing r0 (what the runner gives it).
BlockRunOp make(std::uint8_t key, std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t arg,
                std::uint32_t pc) {
    BlockRunOp o;
    o.key = key;
    o.rs = static_cast<std::uint8_t>(rs);
    o.rt = static_cast<std::uint8_t>(rt);
    o.rd = static_cast<std::uint8_t>(rd);
    o.arg = arg;
    o.pc = pc;
    const bool writes_rt = key >= 0x09 && key <= 0x0F;
    const bool writes_rd = key >= 0x40 && key != 0x48 && key != 0x49;
    o.step = (writes_rt && rt == 0) || (writes_rd && rd == 0) ? 0x41 : key;
    if (key == 0x49 && rd == 0) {
        o.step = 0x48;
    }
    return o;
}

std::vector<BlockRunOp> random_stretch(std::mt19937_64& rng, bool* has_branch) {
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    // Few registers, so that ops read what the ones before wrote.
    auto reg = [&] { return pick(4) == 0 ? 0u : pick(3) == 0 ? pick(32) : 1 + pick(5); };
    static constexpr std::uint8_t kRegisterOps[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x40, 0x42, 0x43, 0x44,
                                                    0x46, 0x47, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x6A, 0x6B};
    static constexpr std::uint8_t kBranches[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x48, 0x49};
    auto immediate = [&](std::uint8_t key) -> std::uint32_t {
        const std::uint32_t v = static_cast<std::uint32_t>(rng());
        switch (key) {
            case 0x09: case 0x0A: case 0x0B: {
                // Sign-extended, with the edges.
                static constexpr std::uint32_t kEdges[] = {0, 1, 0xFFFFFFFF, 0x7FFF, 0xFFFF8000};
                return pick(3) == 0 ? kEdges[pick(5)] : static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
            }
            case 0x0C: case 0x0D: case 0x0E: return v & 0xFFFF;
            case 0x0F: return v << 16;
            case 0x40: case 0x42: case 0x43: return pick(32);
            default: return 0;
        }
    };
    std::vector<BlockRunOp> ops;
    const std::uint32_t count = 2 + pick(14);
    std::uint32_t pc = 0x80010000 + 4 * pick(1000);
    *has_branch = pick(2) == 0;
    for (std::uint32_t k = 0; k < count; ++k, pc += 4) {
        const std::uint8_t key = kRegisterOps[pick(std::size(kRegisterOps))];
        ops.push_back(make(key, reg(), reg(), reg(), immediate(key), pc));
    }
    if (*has_branch) {
        const std::uint8_t key = kBranches[pick(std::size(kBranches))];
        std::uint32_t rt = reg();
        if (key == 0x01) {
            rt = pick(2) | (pick(2) << 4);  // BLTZ, BGEZ, BLTZAL, BGEZAL
        }
        ops.push_back(make(key, reg(), rt, reg(), 0x80020000 + 4 * pick(4096), pc));
        if (pick(3) != 0) {  // the delay slot
            const std::uint8_t slot = kRegisterOps[pick(std::size(kRegisterOps))];
            ops.push_back(make(slot, reg(), reg(), reg(), immediate(slot), pc + 4));
        }
    }
    return ops;
}

// Whether an op reads guest register g.
bool reads_it(const BlockRunOp& o, std::uint32_t g) {
    switch (o.key) {
        case 0x0F: case 0x02: case 0x03: return false;
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E:
        case 0x01: case 0x06: case 0x07: case 0x48: case 0x49:
            return o.rs == g;
        case 0x40: case 0x42: case 0x43: return o.rt == g;
        default: return o.rs == g || o.rt == g;
    }
}

std::string describe(const std::vector<BlockRunOp>& ops) {
    std::string s;
    for (const BlockRunOp& o : ops) {
        s += "key " + std::to_string(o.key) + " step " + std::to_string(o.step) + " rs " + std::to_string(o.rs) +
             " rt " + std::to_string(o.rt) + " rd " + std::to_string(o.rd) + " arg " + std::to_string(o.arg) + "\n";
    }
    return s;
}

TEST(NativeRuns, StretchesMatchTheOpsOnRandomRegisters) {
    NativeCode code;
    if (!kNativeRunsBuilt) {
        GTEST_SKIP() << "no machine code on this host";
    }
    std::mt19937_64 rng(77);
    for (int round = 0; round < 20000; ++round) {
        if (code.nearly_full()) {
            code.clear();
        }
        bool has_branch = false;
        std::vector<BlockRunOp> ops = random_stretch(rng, &has_branch);
        std::vector<BlockRunOp> room(ops.size() + 1);
        std::copy(ops.begin(), ops.end(), room.begin());
        // Some land a load in flight first (as after a load in the block).
        const std::uint8_t landing = rng() % 3 == 0 ? static_cast<std::uint8_t>(1 + rng() % 31) : 0;
        const auto landed = static_cast<std::uint32_t>(rng());
        const std::uint32_t at = code.emit(room.data(), ops.size(), landing);
        ASSERT_NE(at, kNoNativeCode) << "the code space could not be mapped";

        Reference want;
        for (std::uint32_t k = 1; k < 32; ++k) {
            static constexpr std::uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 31, 32};
            want.regs[k] = rng() % 4 == 0 ? kEdges[rng() % 7] : static_cast<std::uint32_t>(rng());
        }
        Reference got = want;
        const std::uint64_t before = has_branch ? 0 : 0x123456789ABCDEF0;  // untouched with no branch
        want.branch = before;
        if (landing != 0) {
            want.regs[landing] = landed;
        }
        for (const BlockRunOp& o : ops) {
            reference_op(o, want);
        }
        got.branch = before;
#ifdef CORVANE_NATIVE_RUNS
        const BlockRunOp* op = room.data();
        std::uint64_t now = 1000;
        run_native_code(code.code() + at, got.regs.data(), op, got.branch, now, nullptr, landed);
        EXPECT_EQ(op, room.data() + ops.size()) << "the op pointer";
        EXPECT_EQ(now, 1000 + ops.size()) << "a cycle an op";
#endif
        EXPECT_EQ(got.regs, want.regs) << "landing " << int{landing} << "\n" << describe(ops);
        EXPECT_EQ(got.branch, want.branch) << describe(ops);
        if (HasFailure()) {
            return;
        }
    }
}

// What the code of loads and stores uses of the Bus, in a small stand-in
// whose field offsets the code is given as it would be the Bus's.
constexpr std::uint32_t kFakeRamBytes = 0x200000;
struct FakeBus {
    std::uint8_t* ram = nullptr;
    std::uint32_t open_bus = 0;
    std::uint64_t last_ram_access = 0;
    std::uint64_t ram_busy_until = 0;
    std::uint64_t next_refresh = 0;
    std::array<std::uint64_t, 4> write_queue{};
    std::uint64_t write_queue_drained_at = 0;
    std::array<std::uint32_t, kFakeRamBytes / 4096> page_generations{};

    bool operator==(const FakeBus&) const = default;
};

NativeBusFields fake_fields() {
    NativeBusFields f;
    f.ram = offsetof(FakeBus, ram);
    f.open_bus = offsetof(FakeBus, open_bus);
    f.last_ram_access = offsetof(FakeBus, last_ram_access);
    f.ram_busy_until = offsetof(FakeBus, ram_busy_until);
    f.next_refresh = offsetof(FakeBus, next_refresh);
    f.write_queue = offsetof(FakeBus, write_queue);
    f.write_queue_drained_at = offsetof(FakeBus, write_queue_drained_at);
    f.page_generations = offsetof(FakeBus, page_generations);
    return f;
}

// The word loads' and stores' common case, written out plainly: false where
// the code must stop before the op (`now` is then unchanged).
bool reference_memory_op(const BlockRunOp& o, Reference& s, FakeBus& bus, std::uint64_t& now,
                         std::uint32_t& loaded) {
    const std::uint32_t a = s.regs[o.rs] + o.arg;
    const std::uint64_t start = now + 1;
    if ((a & 3) != 0 || (a & 0x1FFFFFFF) >= 0x800000 || start < bus.ram_busy_until || start >= bus.next_refresh) {
        return false;
    }
    std::uint8_t* p = bus.ram + (a & (kFakeRamBytes - 1));
    if (o.step == kNativeLoadStep) {
        bus.last_ram_access = start;
        std::memcpy(&loaded, p, 4);
        bus.open_bus = loaded;
        now += native_load_cycles(o.window);
        return true;
    }
    auto& q = bus.write_queue;
    if (q[1] != 0 || q[0] > start) {
        return false;
    }
    const std::uint32_t v = s.regs[o.rt];
    bus.open_bus = v;
    bus.last_ram_access = start;
    if (q[0] != 0) {
        q[2] = 0;
        q[3] = 0;
    }
    q[0] = start + 5;
    bus.write_queue_drained_at = start + 5;
    ++bus.page_generations[(a & (kFakeRamBytes - 1)) >> 12];
    std::memcpy(p, &v, 4);
    now = start;
    return true;
}

// Stretches with word loads and stores among the register ops (a load
// landing in the op after it, which does not read it), on random registers
// that mostly point into RAM through KUSEG, KSEG0 and KSEG1 and at times at
// an unaligned word or the scratchpad, and a random state of the RAM's
// timing (idle or busy, a refresh due or not, the write queue empty, still
// holding a store or holding two): the code must go as far as the reference
// and leave every guest register, the op pointer, the clock, every field
// and the RAM as it does.
TEST(NativeRuns, LoadsAndStoresMatchTheirCommonCase) {
    NativeCode code;
    if (!kNativeRunsBuilt) {
        GTEST_SKIP() << "no machine code on this host";
    }
    const NativeBusFields fields = fake_fields();
    std::vector<std::uint8_t> ram_got(kFakeRamBytes), ram_want(kFakeRamBytes);
    std::mt19937_64 rng(78);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    for (std::size_t k = 0; k < kFakeRamBytes; ++k) {
        ram_got[k] = ram_want[k] = static_cast<std::uint8_t>(rng());
    }
    int stopped = 0;
    int whole = 0;
    for (int round = 0; round < 20000; ++round) {
        if (code.nearly_full()) {
            code.clear();
        }
        bool has_branch = false;
        std::vector<BlockRunOp> ops = random_stretch(rng, &has_branch);
        // Loads (with the op after them landing them) and stores before the
        // branch, with their base registers among r1..r5.
        const std::size_t branch_at = has_branch ? ops.size() - (ops.size() >= 3 && pick(3) != 0 ? 2 : 1) : ops.size();
        std::vector<BlockRunOp> mixed;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            if (k < branch_at && pick(3) == 0) {
                BlockRunOp m = make(0x2B, 1 + pick(5), pick(4) == 0 ? 0 : 1 + pick(6), 0, 4 * pick(8) - 16, ops[k].pc);
                if (pick(2) == 0) {  // a load, unless the op after it would read its register
                    m.rt = static_cast<std::uint8_t>(1 + pick(6));
                    if (!reads_it(ops[k], m.rt)) {
                        m.key = m.step = 0x23;
                    }
                }
                m.window = static_cast<std::uint8_t>(0x80 | pick(5) << 3 | (3 + pick(5)));
                mixed.push_back(m);
                if (m.step == 0x23) {
                    ops[k].step |= 0x80;  // lands it
                }
            }
            mixed.push_back(ops[k]);
        }
        std::vector<BlockRunOp> room(mixed.size() + 1);
        std::copy(mixed.begin(), mixed.end(), room.begin());
        const std::uint32_t at = code.emit(room.data(), mixed.size(), 0, &fields);
        ASSERT_NE(at, kNoNativeCode) << describe(mixed);

        Reference want;
        static constexpr std::uint32_t kRegions[] = {0x80000000, 0x00000000, 0xA0000000, 0x80600000};
        for (std::uint32_t k = 1; k < 32; ++k) {
            want.regs[k] = kRegions[pick(4)] | (pick(kFakeRamBytes) & ~3u);
            if (pick(12) == 0) {
                want.regs[k] = pick(2) == 0 ? want.regs[k] + 2 : 0x1F800100;  // unaligned, the scratchpad
            }
            if (pick(8) == 0) {
                want.regs[k] = static_cast<std::uint32_t>(rng());
            }
        }
        FakeBus bus_want;
        bus_want.ram = ram_want.data();
        const std::uint64_t now0 = 100000 + pick(1000);
        bus_want.ram_busy_until = pick(6) == 0 ? now0 + pick(40) : pick(2) * (now0 - pick(100));
        bus_want.next_refresh = pick(6) == 0 ? now0 + pick(60) : now0 + 10000;
        bus_want.write_queue[0] = pick(2) == 0 ? 0 : now0 + pick(30) - 10;
        bus_want.write_queue[1] = pick(8) == 0 ? now0 + 40 : 0;
        bus_want.write_queue[2] = pick(2) * (now0 + 50);
        bus_want.write_queue[3] = pick(2) * (now0 + 60);
        bus_want.open_bus = static_cast<std::uint32_t>(rng());
        FakeBus bus_got = bus_want;
        bus_got.ram = ram_got.data();
        Reference got = want;
        const std::uint64_t before = has_branch ? 0 : 0x123456789ABCDEF0;
        want.branch = got.branch = before;

        std::uint64_t now_want = now0;
        std::uint32_t loaded = 0;
        std::size_t ran = 0;
        for (; ran < mixed.size(); ++ran) {
            const BlockRunOp& o = mixed[ran];
            if (o.step == 0x23 || o.step == 0x2B) {
                if (!reference_memory_op(o, want, bus_want, now_want, loaded)) {
                    break;
                }
                continue;
            }
            if ((o.step & 0x80) != 0) {
                want.regs[mixed[ran - 1].rt] = loaded;
            }
            reference_op(o, want);
            ++now_want;
        }
        (ran == mixed.size() ? whole : stopped) += 1;
#ifdef CORVANE_NATIVE_RUNS
        const BlockRunOp* op = room.data();
        std::uint64_t now = now0;
        run_native_code(code.code() + at, got.regs.data(), op, got.branch, now, &bus_got, 0);
        EXPECT_EQ(op - room.data(), static_cast<std::ptrdiff_t>(ran)) << "where it stopped";
        EXPECT_EQ(now, now_want) << "the clock";
#endif
        bus_got.ram = bus_want.ram;
        EXPECT_EQ(got.regs, want.regs) << describe(mixed);
        EXPECT_EQ(got.branch, want.branch) << describe(mixed);
        EXPECT_TRUE(bus_got == bus_want) << "the bus's fields\n" << describe(mixed);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_EQ(ram_got, ram_want) << "the RAM";
    EXPECT_GT(stopped, 1000);
    EXPECT_GT(whole, 1000);
}

// Off, or out of room: no code, and the handlers run the ops.
TEST(NativeRuns, MakesNoCodeWhenOffOrFull) {
    NativeCode code;
    const BlockRunOp ops[2] = {make(0x09, 1, 2, 0, 5, 0x80010000), make(0x61, 2, 2, 3, 0, 0x80010004)};
    code.enabled = false;
    EXPECT_EQ(code.emit(ops, 2), kNoNativeCode);
    code.enabled = true;
    if (!kNativeRunsBuilt) {
        EXPECT_EQ(code.emit(ops, 2), kNoNativeCode);
        return;
    }
    std::size_t made = 0;
    while (!code.nearly_full()) {
        ASSERT_NE(code.emit(ops, 2), kNoNativeCode);
        ++made;
    }
    EXPECT_EQ(code.emit(ops, 2), kNoNativeCode) << "after " << made << " stretches";
    code.clear();
    EXPECT_FALSE(code.nearly_full());
    EXPECT_EQ(code.emit(ops, 2), 0u) << "an emptied space starts again at its beginning";
}

}  // namespace
}  // namespace corvane
