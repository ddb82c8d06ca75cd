/*
 * Finds or builds the block for an address and points the replay cursor at it, or refuses so that
 * the interpreter does the work. enter_block looks the address up in the index, confirms a hit
 * with block_lines_current, and otherwise calls build_block, which copies words out of the
 * instruction cache until one cannot be included. Blocks in the low kernel area must then also
 * pass check_block_ram. Index entries and the cursor hold the block number plus one, so zero means
 * none. A flush renumbers everything, so the index, the block list and the cursor have to be
 * dropped together.
 */
#include "emulator-core/cpu/block_cache.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/cpu/fast_path.hpp"

namespace corvane {

namespace {

constexpr std::uint8_t R = kOpRegister;
constexpr std::uint8_t B = kOpBranch;
constexpr std::uint8_t L = kOpLoad;
constexpr std::uint8_t S = kOpStore;
constexpr std::uint8_t O = kOpOther;
constexpr std::uint8_t G = kOpGte;
constexpr std::uint8_t E = kOpEnds;
constexpr std::uint8_t X = kOpReserved;

// Indexed by the primary opcode (2-63 other than 16 and 18), 0x40 + funct for
// SPECIAL, 0x80/0x81 COP2 moves/commands, 0x82/0x83 REGIMM branches/others,
// 0x84/0x85 MFC0/other COP0.
constexpr std::array<std::uint8_t, 0x86> kClasses = [] {
    std::array<std::uint8_t, 0x86> t{};
    // Entries that no assignment below reaches, such as 0 and 1, stay reserved.
    t.fill(X);
    const std::uint8_t primary[64] = {
        X, X, B, B, B, B, B, B, O, R, R, R, R, R, R, R,  // 0x00
        X, E, X, E, X, X, X, X, X, X, X, X, X, X, X, X,  // 0x10 (16 and 18 decided below)
        L, L, L, L, L, L, L, X, S, S, S, S, X, X, S, X,  // 0x20
        E, E, L, E, X, X, X, X, E, E, S, E, X, X, X, X,  // 0x30
    };
    for (unsigned k = 2; k < 64; ++k) {
        t[k] = primary[k];
    }
    const std::uint8_t special[64] = {
        R, X, R, R, R, X, R, R, B, B, X, X, E, E, X, X,  // 0x00
        O, O, O, O, X, X, X, X, O, O, O, O, X, X, X, X,  // 0x10
        O, R, O, R, R, R, R, R, X, X, R, R, X, X, X, X,  // 0x20
        X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,  // 0x30
    };
    for (unsigned k = 0; k < 64; ++k) {
        t[0x40 + k] = special[k];
    }
    t[0x80] = O;
    t[0x81] = G;
    t[0x82] = B;
    t[0x83] = X;
    t[0x84] = O;
    t[0x85] = E;
    return t;
}();

// The largest result is 0x85, so the table needs no bounds check. For example, primary opcode 0
// with funct 0x21 gives 0x61, a register op.
unsigned class_index(std::uint32_t w) {
    const std::uint32_t op = w >> 26;
    switch (op) {
        case 0x00: return 0x40 + (w & 0x3F);
        // Only bits 17-19 are tested, so rt values 0, 1, 0x10 and 0x11 count as branches and the
        // others as reserved.
        case 0x01: return ((w >> 17) & 7) == 0 ? 0x82 : 0x83;
        case 0x10: return ((w >> 21) & 0x1F) == 0 ? 0x84 : 0x85;
        case 0x12: return (w & (1u << 25)) ? 0x81 : 0x80;
        default: return op;
    }
}

// The mask ignores bits 6-15, so a trap word matches whatever number it carries there. What
// remains is primary opcode 0 with funct 0x0D.
constexpr std::uint32_t kHleTrapMask = 0xFFFF003F;
constexpr std::uint32_t kHleTrap = 0x02C0000D;

bool is_call_vector(std::uint32_t p) { return p == 0xA0 || p == 0xB0 || p == 0xC0 || p == 0xD0; }

// Reads the cache without filling it; on a miss `word` is left unwritten. For p = 0x12348 the line
// is 0x34, the word within it 2 and the tag 0x12000.
bool word_cached(const Cpu& cpu, std::uint32_t p, std::uint32_t* word) {
    const IcacheLine& line = cpu.icache[(p >> 4) & 0xFF];
    const unsigned i = (p >> 2) & 3;
    if (line.tag != (p & 0x1FFFF000) || (line.valid & (1u << i)) == 0) {
        return false;
    }
    *word = line.words[i];
    return true;
}

// Steps 1-4 of a build for the word at physical `p`: the window, hooks (not
// for the first word), the instruction cache and the synthetic kernel.
bool word_for_block(const Cpu& cpu, const Bus& bus, std::uint32_t p0, std::uint32_t p, bool test_hook,
                    std::uint32_t* word) {
    // A block may not leave the 2 MiB window it starts in: from p0 = 0x1FFFFC the next word,
    // 0x200000, differs in bit 21 and is refused.
    if ((p ^ p0) > 0x1FFFFF) {
        return false;
    }
    // The first word is exempt because enter_block has already tested the entry address for a
    // hook.
    if (test_hook && cpu.hook_bitmap && hook_marked(*cpu.hook_bitmap, p)) {
        return false;
    }
    if (!word_cached(cpu, p, word)) {
        return false;
    }
    // A trap ends the block whether it shows in the cached word or only in RAM, since the two can
    // differ.
    if (bus.hle_booted && p < 0x10000) {
        if (is_call_vector(p) || (*word & kHleTrapMask) == kHleTrap ||
            (ram_word(bus, p & 0xFFFC) & kHleTrapMask) == kHleTrap) {
            return false;
        }
    }
    return true;
}

BlockOp make_op(std::uint32_t w, bool delay_slot) {
    BlockOp op;
    op.word = w;
    op.cls = block_op_class(w);
    op.rs = static_cast<std::uint8_t>((w >> 21) & 0x1F);
    op.rt = static_cast<std::uint8_t>((w >> 16) & 0x1F);
    op.op = static_cast<std::uint8_t>((w >> 26) != 0 ? w >> 26 : 0x40 + (w & 0x3F));
    std::uint8_t flags = 0;
    if (w & 0x80000000u) {
        flags |= kOpMemory;
    }
    // The opcode limit keeps the coprocessor transfers 0x32 and 0x3A out of the fast loop,
    // although they are classed as load and store.
    const bool mem_fast = (op.cls == kOpLoad || op.cls == kOpStore) && (w >> 26) < 0x2F;
    // An op of class kOpOther is fast in the main run but not in a delay slot.
    const bool fast = delay_slot ? (op.cls == kOpRegister || op.cls == kOpBranch || mem_fast)
                                 : (op.cls == kOpRegister || op.cls == kOpBranch || op.cls == kOpOther || mem_fast);
    if (fast) {
        flags |= kOpFast;
    }
    if (delay_slot) {
        flags |= kOpDelaySlot;
    }
    op.flags = flags;
    return op;
}

void ensure_index(BlockCache& cache) {
    if (!cache.index) {
        cache.index = std::make_unique<std::uint32_t[]>(kBlockIndexSlots);  // zeroed
    }
}

}  // namespace

std::uint8_t block_op_class(std::uint32_t word) { return kClasses[class_index(word)]; }

bool block_path_open(const Cpu& cpu) {
    return cpu.block_cache_enabled && !cpu.branch_target && !cpu.next_in_delay_slot &&
           (cpu.sr() & kSrIsolateCache) == 0 && (cpu.cache_control & kCacheEnable) != 0;
}

// Collects ops until a word is refused, and what was gathered so far still makes a block; only an
// empty list is a failure. With `slot` given the block keeps its number, so the index entry
// pointing at it stays right.
std::int64_t build_block(Cpu& cpu, const Bus& bus, std::uint32_t pc, std::int64_t slot) {
    BlockCache& cache = cpu.block_cache;
    // Counted even if the build fails, because a failed rebuild also discards the old run ops of
    // its slot.
    ++cache.builds;
    // (A flush also empties the code space, which a rebuild in place never
    // lets overflow: it makes no more code there once the space is full.)
    if (slot < 0 && (cache.blocks.size() >= kBlockCacheCapacity || cache.native.nearly_full())) {
        flush_block_cache(cpu);
    }
    // Op storage: the slot's own, or the spare list a failed build left
    // (a pc whose build keeps failing allocates nothing after the first).
    std::vector<BlockOp> ops =
        std::move(slot >= 0 ? cache.blocks[static_cast<std::size_t>(slot)].ops : cache.spare_ops);
    ops.clear();
    if (ops.capacity() == 0) {
        ops.reserve(16);
    }
    const std::uint32_t p0 = pc & kPhysMask;
    for (std::uint32_t m = 0; m < kBlockMaxOps; ++m) {
        const std::uint32_t p = p0 + 4 * m;
        std::uint32_t w;
        if (!word_for_block(cpu, bus, p0, p, m > 0, &w)) {
            break;
        }
        const std::uint8_t cls = block_op_class(w);
        if (cls == kOpReserved) {
            break;
        }
        if (cls == kOpEnds) {
            ops.push_back(make_op(w, false));
            break;
        }
        if (cls == kOpBranch) {
            std::uint32_t slot_word;
            // A branch and its delay slot go in together or not at all. At m = 62 they take the
            // last two places; at m = 63 there is no room, so the block ends before the branch.
            if (m > kBlockMaxOps - 2 || !word_for_block(cpu, bus, p0, p + 4, true, &slot_word)) {
                break;
            }
            const std::uint8_t slot_cls = block_op_class(slot_word);
            if (slot_cls == kOpBranch || slot_cls == kOpReserved) {
                break;
            }
            ops.push_back(make_op(w, false));
            ops.push_back(make_op(slot_word, true));
            break;
        }
        ops.push_back(make_op(w, false));
    }

    if (ops.empty()) {
        if (slot < 0) {
            cache.spare_ops = std::move(ops);
        } else {
            // The slot stays in the list and in the index, so its number can be reused. Its op
            // storage is handed back for the next attempt.
            Block& b = cache.blocks[static_cast<std::size_t>(slot)];
            b.ops = std::move(ops);
            b.run_ops.clear();
            b.start = 1;  // matches no pc: the slot is rebuilt at the next lookup
            b.line_count = 0;
            b.successors = {};
            b.ram_snapshot = {};
        }
        return -1;
    }

    Block b;
    ops.back().flags |= kOpLast;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        if (ops[k + 1].cls == kOpGte) {
            ops[k].flags |= kOpBeforeGte;
        }
    }
    const std::uint32_t first_line = p0 & ~0xFu;
    const std::uint32_t last_line = (p0 + 4 * static_cast<std::uint32_t>(ops.size() - 1)) & ~0xFu;
    for (std::uint32_t la = first_line; la <= last_line && b.line_count < kBlockMaxLines; la += 16) {
        b.lines[b.line_count++] = BlockLine{la, cpu.icache_line_fills[(la >> 4) & 0xFF]};
    }
    std::uint32_t unused;
    // A lone op whose successor is not cached yet is marked, so that enter_block rebuilds it once
    // that word arrives instead of keeping a one-op block.
    b.grow_when_cached = ops.size() == 1 && ops[0].cls != kOpBranch && ops[0].cls != kOpEnds &&
                         !word_cached(cpu, p0 + 4, &unused);
    b.validated_at = cpu.icache_generation;
    b.start = pc;
    b.kernel_area = bus.hle_booted && p0 < 0x10000;
    if (slot >= 0) {
        b.run_ops = std::move(cache.blocks[static_cast<std::size_t>(slot)].run_ops);  // its storage again
    }
    // The number is fixed before the block is stored because the run ops carry it. For a new block
    // it is the index push_back will give it.
    const std::size_t number = slot >= 0 ? static_cast<std::size_t>(slot) : cache.blocks.size();
    make_run_ops(ops, pc, static_cast<std::uint16_t>(number), b.run_ops, cache.native, bus);
    b.ops = std::move(ops);
    if (slot >= 0) {
        cache.blocks[static_cast<std::size_t>(slot)] = std::move(b);
        return slot;
    }
    cache.blocks.push_back(std::move(b));
    return static_cast<std::int64_t>(cache.blocks.size() - 1);
}

// Compares generations first, then fill counters, and words only for lines whose counter moved.
// The recorded counters are updated only after every changed line has passed, so a failure leaves
// the record as it was.
bool block_lines_current(const Cpu& cpu, Block& block) {
    if (block.validated_at == cpu.icache_generation) {
        return true;
    }
    bool all_equal = true;
    for (unsigned k = 0; k < block.line_count; ++k) {
        const BlockLine& rec = block.lines[k];
        if (rec.fill_count != cpu.icache_line_fills[(rec.line_address >> 4) & 0xFF]) {
            all_equal = false;
            break;
        }
    }
    if (!all_equal) {
        // A refill that brought back the same words keeps the block.
        const std::uint32_t s = block.start & kPhysMask;
        for (unsigned k = 0; k < block.line_count; ++k) {
            const BlockLine& rec = block.lines[k];
            const unsigned index = (rec.line_address >> 4) & 0xFF;
            if (rec.fill_count == cpu.icache_line_fills[index]) {
                continue;
            }
            const IcacheLine& line = cpu.icache[index];
            if (line.tag != (rec.line_address & 0x1FFFF000)) {
                return false;
            }
            for (std::size_t i = 0; i < block.ops.size(); ++i) {
                const std::uint32_t a = s + 4 * static_cast<std::uint32_t>(i);
                // Only the block's own words in this line matter; its other words may be invalid
                // or different.
                if ((a & ~0xFu) != rec.line_address) {
                    continue;
                }
                const unsigned wi = (a >> 2) & 3;
                if ((line.valid & (1u << wi)) == 0 || line.words[wi] != block.ops[i].word) {
                    return false;
                }
            }
        }
        for (unsigned k = 0; k < block.line_count; ++k) {
            BlockLine& rec = block.lines[k];
            rec.fill_count = cpu.icache_line_fills[(rec.line_address >> 4) & 0xFF];
        }
    }
    block.validated_at = cpu.icache_generation;
    return true;
}

// The result is remembered for a mismatch too, so a block that differs from RAM is not compared
// again until a page generation or the bus changes.
bool check_block_ram(Block& block, const Bus& bus) {
    const std::uint32_t s = block.start & 0x1FFFFF;
    const auto len = static_cast<std::uint32_t>(block.ops.size());
    const std::uint32_t first = s >> 12;
    // This is the page of the word after the block, which next_is_gte depends on. With s = 0xFF8
    // and two ops the block ends on page 0, but the following word is on page 1. At most 65 words
    // are read, so two pages cover them.
    const std::uint32_t next = ((s + 4 * len + 3) >> 12) & 0x1FF;
    const std::uint32_t g1 = bus.page_generations[first & 0x1FF];
    const std::uint32_t g2 = bus.page_generations[next];
    const BlockRamSnapshot& snap = block.ram_snapshot;
    if (snap.valid && snap.bus_id == bus.bus_id && snap.first_page == g1 && snap.next_page == g2) {
        return block.ram_matches;
    }
    bool matches = true;
    for (std::uint32_t i = 0; i < len; ++i) {
        if (ram_word(bus, (s + 4 * i) & 0x1FFFFC) != block.ops[i].word) {
            matches = false;
            break;
        }
    }
    block.ram_matches = matches;
    block.next_is_gte = is_gte_command_at(bus, block.start + 4 * len);
    block.ram_snapshot = BlockRamSnapshot{true, bus.bus_id, g1, g2};
    return matches;
}

bool enter_block(Cpu& cpu, Bus& bus, std::uint32_t pc) {
    if ((pc & 3) != 0 || pc >= 0xA0000000 || (pc & 0x1FFFFFFC) > 0x7FFFFF) {
        return false;
    }
    if (cpu.hook_bitmap && hook_marked(*cpu.hook_bitmap, pc)) {
        return false;
    }
    const std::uint32_t p = pc & 0x1FFFFFFC;
    if (bus.hle_booted && is_call_vector(p)) {
        return false;
    }
    BlockCache& cache = cpu.block_cache;
    ensure_index(cache);
    // Addresses 2 MiB apart or in different segments share a slot: 0x00010000 and 0x80010000 both
    // give 0x4000. The start comparison tells them apart, and a build for one replaces the other's
    // block.
    const std::uint32_t slot = (pc >> 2) & 0x7FFFF;
    const std::uint32_t n = cache.index[slot];
    std::int64_t use = -1;
    if (n != 0 && cache.blocks[n - 1].start == pc) {
        Block& b = cache.blocks[n - 1];
        std::uint32_t unused;
        if (block_lines_current(cpu, b) && !(b.grow_when_cached && word_cached(cpu, p + 4, &unused))) {
            use = n - 1;
        }
    }
    if (use < 0) {
        std::uint32_t unused;
        // Refusing here keeps a plain cache miss from counting as a build, which would end every
        // block link.
        if (!word_cached(cpu, p, &unused)) {
            return false;
        }
        use = build_block(cpu, bus, pc, n != 0 ? static_cast<std::int64_t>(n) - 1 : -1);
        if (use < 0) {
            return false;
        }
        ensure_index(cache);  // a build at the capacity flushed the cache
        cache.index[slot] = static_cast<std::uint32_t>(use) + 1;
    }
    // Taken only now, since a build may have moved the block list in memory.
    Block& b = cache.blocks[static_cast<std::size_t>(use)];
    if (bus.hle_booted && p < 0x10000 && !check_block_ram(b, bus)) {
        return false;  // the interpreter runs the RAM code
    }
    cpu.replay_cursor = ReplayCursor{static_cast<std::uint32_t>(use) + 1, 0, pc, cpu.cache_control};
    return true;
}

// Both counters are raised so that holders of block numbers and of run ops notice. The index is
// freed, and ensure_index allocates a zeroed one at the next lookup.
void flush_block_cache(Cpu& cpu) {
    BlockCache& cache = cpu.block_cache;
    cache.index.reset();
    cache.blocks.clear();
    cache.blocks.shrink_to_fit();
    cache.native.clear();
    ++cache.flushes;
    ++cache.builds;
    cpu.replay_cursor.reset();
}

}  // namespace corvane
