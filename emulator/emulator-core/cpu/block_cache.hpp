#pragma once
// The basic-block cache: decoded copies of straight runs of instructions,
// keyed by the address execution entered them at. A block is built only from
// words the instruction cache holds at that moment and stays valid exactly as
// long as the cache lines it came from are unchanged, so RAM writes do not
// invalidate blocks (they do not change the real instruction cache either).
// The one exception is the synthetic kernel area, whose blocks are used only
// while they also equal RAM.
//
// Two users: the interpreted step replays a current block's words through the
// replay cursor instead of running the cache fetch model, and the block
// runner (fast_path.hpp) executes whole blocks and chains from one to the
// next. Every decision here may end in a refusal; the interpreter then does
// the work.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator-core/cpu/native_runs.hpp"

namespace corvane {

struct Cpu;
struct Bus;

// Op classes.
inline constexpr std::uint8_t kOpRegister = 0;  // register-only, cannot trap
inline constexpr std::uint8_t kOpBranch = 1;    // branch or jump (has a delay slot)
inline constexpr std::uint8_t kOpLoad = 2;
inline constexpr std::uint8_t kOpStore = 3;
inline constexpr std::uint8_t kOpOther = 4;     // through the interpreter's execute paths
inline constexpr std::uint8_t kOpGte = 5;       // GTE command
inline constexpr std::uint8_t kOpEnds = 6;      // ends the block; left to the interpreter
inline constexpr std::uint8_t kOpReserved = 255;

// Op flags.
inline constexpr std::uint8_t kOpDelaySlot = 0x01;
inline constexpr std::uint8_t kOpLast = 0x02;
inline constexpr std::uint8_t kOpMemory = 0x04;
inline constexpr std::uint8_t kOpFast = 0x08;      // may run in the runner's fast loop
inline constexpr std::uint8_t kOpBeforeGte = 0x10; // the next op is a GTE command

inline constexpr unsigned kBlockMaxOps = 64;
inline constexpr unsigned kBlockMaxLines = 17;  // 64 ops starting inside a line span 17 lines
// Blocks kept before the whole cache is flushed. The cache has no other
// eviction: without a cap the list would grow by a block per distinct entry
// address for as long as the machine runs. A flush only costs rebuilding,
// never a different result, since blocks hold nothing the instruction cache
// does not.
inline constexpr std::size_t kBlockCacheCapacity = 32768;

struct BlockOp {
    std::uint32_t word = 0;
    std::uint8_t cls = 0;
    std::uint8_t flags = 0;
    std::uint8_t rs = 0;  // word bits 21-25
    std::uint8_t rt = 0;  // word bits 16-20
    std::uint8_t op = 0;  // the primary opcode, or 0x40 + funct for SPECIAL
};

// The block runner's copy of an op, decoded once when the block is built
// (make_run_ops, fast_path.hpp). A block's list of them ends in one with key
// 0, the end mark, followed by the end's two link records: the block end as
// last chained when a taken branch left it, and when it was left by falling
// through (or by a branch not taken). A link record holds the address the
// end was left for in `pc`, its epoch in `word` (it holds while that equals
// the cache's link_epoch, 0 = none) and the first run op of the block it
// goes on in in `next` (fast_path.cpp). 32 bytes, so that op counts are
// pointer differences by a shift.
struct BlockRunOp {
    std::uint32_t word = 0;
    std::uint32_t pc = 0;   // the op's address (virtual); past the last op for the end mark
    // For the first op of a stretch the runner runs as machine code
    // (native_runs.hpp), the offset of that code.
    std::uint32_t code = 0;
    // The runner's operand, decoded for its handlers (fast_path.cpp): the
    // sign-extended immediate, or what the op makes of it.
    std::uint32_t arg = 0;
    std::uint16_t block = 0;  // the number of the block the op is in (below kBlockCacheCapacity)
    std::uint8_t key = 0;     // BlockOp::op; 0 = the block's end
    std::uint8_t step = 0;    // the runner's inner-loop handler (fast_path.cpp)
    std::uint8_t rs = 0;
    std::uint8_t rt = 0;
    std::uint8_t rd = 0;
    // A load's overlap window when it is decided in the block; for an op
    // of one cycle, the length of the run it starts or that it is inside
    // one (fast_path.cpp).
    std::uint8_t window = 0;
    // An op's (and the end mark's) handler in the runner's inner loop while
    // interrupts are off, decided with `step`; a link record's linked block.
    const void* next = nullptr;
};
static_assert(kBlockCacheCapacity <= 0x10000, "block numbers are kept in 16 bits");
static_assert(sizeof(BlockRunOp) == 32);
// The run ops past a block's ops: the end mark and two link records.
inline constexpr std::size_t kRunOpsPastEnd = 3;

struct BlockLine {
    std::uint32_t line_address = 0;  // physical
    std::uint32_t fill_count = 0;
};

struct BlockSuccessor {
    std::uint32_t pc = 0;
    std::uint32_t block = 0;  // block number + 1, 0 = none
};

struct BlockRamSnapshot {
    bool valid = false;
    std::uint64_t bus_id = 0;
    std::uint32_t first_page = 0;  // generation of the block's first page
    std::uint32_t next_page = 0;   // generation of the page holding the word after it
};

struct Block {
    std::vector<BlockOp> ops;  // 1 to 64, in address order
    BlockRamSnapshot ram_snapshot;
    bool ram_matches = false;
    bool next_is_gte = false;
    std::array<BlockSuccessor, 2> successors{};  // newest first
    std::array<BlockLine, kBlockMaxLines> lines{};
    std::uint8_t line_count = 0;
    std::uint64_t validated_at = 0;  // icache_generation when the lines were last current
    std::uint32_t start = 0;         // entry pc (virtual, unmasked); 1 for a failed rebuild
    bool kernel_area = false;
    bool grow_when_cached = false;
    // The runner's decoded ops, end mark and link records, made with ops.
    std::vector<BlockRunOp> run_ops;
};

// The cache's containers in the Cpu (transient: empty after new_cpu).
struct BlockCache {
    // One slot per word of the 2 MiB RAM: block number + 1 of the block that
    // starts there, 0 = none. Allocated on the first lookup.
    std::unique_ptr<std::uint32_t[]> index;
    std::vector<Block> blocks;
    std::vector<BlockOp> spare_ops;  // storage a failed build hands to the next
    // Counts flushes, so that a holder of a block number can tell it went.
    std::uint64_t flushes = 0;
    // Counts builds (and flushes): a holder of run ops can tell they may
    // have changed.
    std::uint64_t builds = 0;
    // The epoch of the blocks' links: a link holds while the cache builds,
    // rebuilds and flushes nothing, the instruction cache is unchanged and
    // the low-memory gate stays as `link_stamp` recorded them (fast_path.cpp).
    std::uint32_t link_epoch = 1;
    std::array<std::uint64_t, 3> link_stamp{};
    // The machine code of the blocks' stretches of register ops.
    NativeCode native;
};

inline constexpr std::uint32_t kBlockIndexSlots = 0x80000;

// Class of an instruction word (the 134-entry table).
[[nodiscard]] std::uint8_t block_op_class(std::uint32_t word);

// Whether blocks may be used now: the switch, no pending branch, not in a
// delay slot, cache not isolated, instruction cache enabled.
[[nodiscard]] bool block_path_open(const Cpu& cpu);

// Makes a valid block starting at `pc` current (replay cursor at its first
// op); false when no block can be used there now.
[[nodiscard]] bool enter_block(Cpu& cpu, Bus& bus, std::uint32_t pc);

// Block number of a block starting at `pc`, rebuilt over `slot` (a block
// number) when given; -1 when none can be built.
[[nodiscard]] std::int64_t build_block(Cpu& cpu, const Bus& bus, std::uint32_t pc, std::int64_t slot = -1);

// Whether every op word of `block` equals RAM; refreshes next_is_gte and the
// RAM snapshot (RAM is read only when a page generation or the bus changed).
[[nodiscard]] bool check_block_ram(Block& block, const Bus& bus);

// Whether the cache lines `block` came from still hold its words; a line
// whose fill counter moved is compared word by word. Updates validated_at
// and the recorded counters when it passes.
[[nodiscard]] bool block_lines_current(const Cpu& cpu, Block& block);

// Empties the cache: index, blocks and replay cursor. Blocks are only copies
// of what the instruction cache holds, so a flush changes no result; it is
// the entry point for anything that must drop every block at once.
void flush_block_cache(Cpu& cpu);

}  // namespace corvane
