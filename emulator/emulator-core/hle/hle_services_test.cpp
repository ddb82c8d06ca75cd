/*
 * These tests drive the BIOS calls for fonts, kernel tables, the GPU, memory size and CD-ROM
 * set-up against a bus whose kernel memory has been prepared. Most go through hle_bios_dispatch
 * with a register file filled in as a guest caller would leave it; the font lookups and the patch
 * scanner are also called directly. Results are judged by the returned outcome and by the guest
 * words, GPU status and host-side records the call leaves behind. Steps inside a test build on
 * each other, because bus and registers carry over from one call to the next.
 */
#include "emulator-core/hle/hle_services.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;

// The return address given to each dispatched call. It also decides where GetB0Table and
// GetC0Table look for patch code, so a test plants instructions here to have them scanned.
constexpr std::uint32_t kServicesCaller = 0x80012340;
constexpr std::uint32_t v0 = 2, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t2 = 10, ra = 31;

// A machine with a prepared kernel and a register file that outlives the single call, so a value
// placed in a register beforehand, such as v0, is what the next call finds.
struct ServicesKernel {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> r{};

    ServicesKernel() {
        // The 16 is the number of event blocks, enough for the five that the CD-ROM set-up takes
        // during preparation; with three blocks some of its handles would be -1.
        prepare_kernel_memory(bus, 4, 16, 0);
        r[29] = 0x801FFF00;
    }
    // Follows the BIOS convention: function number in t1 (r9), arguments in a0 and a1, return
    // address in ra. No guest instruction runs; the outcome only says where execution would go on.
    // Both arguments are overwritten on each call, with zero when left out.
    BiosCallOutcome call(std::uint32_t vector, std::uint32_t fn, std::uint32_t arg0 = 0, std::uint32_t arg1 = 0) {
        r[9] = fn;
        r[4] = arg0;
        r[5] = arg1;
        r[31] = kServicesCaller;
        return hle_bios_dispatch(vector, bus, r);
    }
};

// A glyph takes 30 bytes, so the raw address is the section's base plus 30 times the index. The
// kanji base follows from the first section: 524 * 30 = 0x3D68, and 0xBFC66000 + 0x3D68 =
// 0xBFC69D68. Absent cells take no index: row 2 has 14 glyphs before its gap, so cell 26 gets 94 +
// 14 = 108. Offsets restart at 0 for kanji, so 0x8140 and 0x889F share offset 0 and differ only in
// address.
TEST(HleServices, FontLookups) {
    const struct {
        std::uint32_t code;
        std::uint32_t raw;
        std::uint32_t offset;
    } cases[] = {
        {0x8140, 0xBFC66000, 0},                       // row 1, cell 1
        {0x819E, 0xBFC66000 + 30 * 93, 93},            // row 1, cell 94
        {0x819F, 0xBFC66000 + 30 * 94, 94},            // row 2, cell 1
        {0x81AD, 0xFFFFFFFF, 0xFFFF},                  // row 2, cell 15: absent
        {0x81B8, 0xBFC66000 + 30 * 108, 108},          // row 2, cell 26
        {0x84BE, 0xBFC66000 + 30 * 523, 523},          // row 8, cell 32: the last
        {0x84BF, 0xFFFFFFFF, 0xFFFF},                  // row 8, cell 33
        {0x889F, 0xBFC69D68, 0},                       // row 16, cell 1: the first kanji
        {0x88A0, 0xBFC69D68 + 30, 1},                  // row 16, cell 2
        {0x8940, 0xBFC69D68 + 2820, 94},               // row 17, cell 1
        {0x9872, 0xBFC69D68 + 2820 * 31 + 30 * 50, 2964},  // row 47, cell 51
        {0x9873, 0xFFFFFFFF, 0xFFFF},                  // row 47, cell 52
        {0x8540, 0xFFFFFFFF, 0xFFFF},                  // row 9
        {0x817F, 0xFFFFFFFF, 0xFFFF},                  // second byte 0x7F
        {0x813F, 0xFFFFFFFF, 0xFFFF},                  // second byte below 0x40
        {0x81FD, 0xFFFFFFFF, 0xFFFF},                  // second byte above 0xFC
        {0xA0A0, 0xFFFFFFFF, 0xFFFF},                  // first byte above 0x9F
        {0x18140, 0xFFFFFFFF, 0xFFFF},                 // above 16 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(krom2_raw_add(c.code), c.raw) << std::hex << c.code;
        EXPECT_EQ(krom2_offset(c.code), c.offset) << std::hex << c.code;
    }
    // The present cells add up to the 524 non-kanji glyphs.
    std::uint32_t present = 0;
    for (std::uint32_t row = 1; row <= 8; ++row) {
        for (std::uint32_t cell = 1; cell <= 94; ++cell) {
            // Two rows share a first byte: rows 1 and 2 give 0x81, rows 7 and 8 give 0x84.
            const std::uint32_t first = 0x80 + (row + 1) / 2;
            // Odd rows use second bytes 0x40-0x9E without 0x7F, hence the extra step after cell 63
            // (0x7E, then 0x80 for cell 64). Even rows run from 0x9F to 0xFC.
            const std::uint32_t second = row % 2 == 1 ? (cell <= 63 ? cell + 0x3F : cell + 0x40) : cell + 0x9E;
            if (krom2_offset((first << 8) | second) != 0xFFFF) {
                // The running count doubles as the expected index, which proves that the offsets
                // rise by one in row and cell order with no holes or repeats.
                EXPECT_EQ(krom2_offset((first << 8) | second), present);
                ++present;
            }
        }
    }
    EXPECT_EQ(present, 524u);
}

TEST(HleServices, Krom2RawAddKeepsTheRequestedCodes) {
    ServicesKernel k;
    for (const std::uint32_t code : {0x9000u, 0x8140u, 0x9000u, 0x12345u, 0x81ADu}) {
        (void)k.call(0xB0, 0x51, code);
    }
    // 0x12345 is kept as its low 16 bits, the second 0x9000 adds nothing, and 0x81AD is recorded
    // although it has no glyph.
    EXPECT_EQ(k.bus.hle.krom_requested, (std::vector<std::uint16_t>{0x2345, 0x8140, 0x81AD, 0x9000}));
    EXPECT_EQ(k.call(0xB0, 0x51, 0x889F).v0, 0xBFC69D68u);
    EXPECT_EQ(k.call(0xB0, 0x53, 0x819E).v0, 93u);
    EXPECT_EQ(k.bus.hle.krom_requested.size(), 5u);  // Krom2Offset adds nothing
}

std::vector<std::uint8_t> scan(std::vector<std::uint32_t> code, bool b) {
    return recognise_kernel_patches(code, b);
}

TEST(HleServices, KernelPatchRecognition) {
    using P = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        bool b_table;
        std::vector<std::uint32_t> code;
        P found;
    };
    // Each program starts with v0 holding the table address, as after the call. Only stores
    // relative to the pointer loaded from one entry count: offset 0x16C for table B, 0x18 for
    // table C. Constants are followed through additions, so 0x1000 + 0x988 is matched as 0x1988.
    // That address also shows where a scan stops: after jr the delay slot still yields 4, while
    // the next store, to 0x1988, does not add 5. Numbers come out in order of first match and once
    // each, so 0x640, 0x9C0, 0x644 give 8, 4.
    const Case cases[] = {
        {"card delay", true, {lw(t0, v0, 0x16C), sw(t1, t0, 0x9C4)}, P{4}},
        {"card info step 4", true, {lw(t0, v0, 0x16C), addiu(t0, t0, 0x1000), sh(t1, t0, 0x988)}, P{5}},
        {"pad error handling", true, {lw(t0, v0, 0x16C), sb(t1, t0, 0x594)}, P{6}},
        {"pad output by address", true, {lw(t0, v0, 0x16C), addiu(t1, t0, 0x7A0), sw(t1, a0, 0)}, P{7}},
        {"pad enable by address", true, {lw(t0, v0, 0x16C), addiu(t1, t0, 0x894), sw(t1, a0, 0)}, P{6}},
        {"no auto-ack", true, {lw(t0, v0, 0x16C), sw(0, t0, 0x640)}, P{8}},
        {"base through addu", true, {lui(t2, 0), ori(t2, t2, 0x16C), addu(t1, v0, t2), lw(t0, t1, 0),
                                     sw(0, t0, 0x3E0), sw(0, t0, 0x4EF - 3)}, P{7}},
        {"or with zero copies", true, {r(0x25, v0, 0, t2), lw(t0, t2, 0x16C), sw(0, t0, 0x9DC)}, P{4}},
        {"another entry", true, {lw(t0, v0, 0x168), sw(t1, t0, 0x9C4)}, P{}},
        {"unaligned table load", true, {lw(t0, v0, 0x16E), sw(t1, t0, 0x9C4)}, P{}},
        {"loads are ignored for B", true, {lw(t0, v0, 0x16C), lw(t1, t0, 0x9C4)}, P{}},
        {"ends after the delay slot", true, {lw(t0, v0, 0x16C), jr(ra), sw(t1, t0, 0x9C4), sw(t1, t0, 0x1988)},
         P{4}},
        {"ends when nothing is traced", true, {addiu(v0, 0, 0), lw(t0, v0, 0x16C), sw(t1, t0, 0x9C4)}, P{}},
        {"register overwritten", true, {lw(t0, v0, 0x16C), lui(t0, 0x8000), sw(t1, t0, 0x9C4)}, P{}},
        {"two patches in order", true, {lw(t0, v0, 0x16C), sw(0, t0, 0x640), sw(0, t0, 0x9C0), sw(0, t0, 0x644)},
         P{8, 4}},
        {"exception handler", false, {lw(t0, v0, 0x18), sw(t1, t0, 0x10)}, P{0}},
        {"early card irq", false, {lw(t0, v0, 0x18), lw(t1, t0, 0x70)}, P{1}},
        {"uninstall early card irq", false, {lw(t0, v0, 0x18), sw(t1, t0, 0x78)}, P{2}},
        {"lightgun", false, {lw(t0, v0, 0x18), sh(t1, t0, 0x8C)}, P{3}},
        {"C: above 0x8F", false, {lw(t0, v0, 0x18), sw(t1, t0, 0x90)}, P{}},
        {"C: addresses are ignored", false, {lw(t0, v0, 0x18), sw(t0, a0, 0)}, P{}},
        {"C: mfc0 clears", false, {lw(t0, v0, 0x18), mfc0(t0, 12), sw(t1, t0, 0x10)}, P{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan(c.code, c.b_table), c.found) << c.what;
    }
    // At most 64 instructions are read.
    std::vector<std::uint32_t> longer(70, nop);
    longer[0] = lw(t0, v0, 0x16C);
    // Index 64 is the sixty-fifth word and lies just outside the window; the same store at index
    // 63 is the last one that counts.
    longer[64] = sw(t1, t0, 0x9C4);
    EXPECT_EQ(scan(longer, true), P{});
    longer[63] = sw(t1, t0, 0x9C4);
    EXPECT_EQ(scan(longer, true), P{4});
}

TEST(HleServices, GetTablesRecordPatchesOncePerName) {
    ServicesKernel k;
    const std::uint32_t code = 0x80012340;
    poke_word(k.bus, code, lw(t0, v0, 0x16C));
    poke_word(k.bus, code + 4, sw(t1, t0, 0x9C4));
    BiosCallOutcome o = k.call(0xB0, 0x57);
    EXPECT_EQ(o.v0, 0x874u);
    EXPECT_EQ(o.target, kServicesCaller);
    // The same return address is scanned again, and the list must still hold one entry afterwards.
    o = k.call(0xB0, 0x57);
    ASSERT_EQ(k.bus.hle.kernel_patches.size(), 1u);
    EXPECT_EQ(k.bus.hle.kernel_patches[0].name, "patch_card_specific_delay");
    EXPECT_EQ(k.bus.hle.kernel_patches[0].ra, kServicesCaller);

    // GetC0Table with code that stores nothing through entry 6.
    ::testing::internal::CaptureStderr();
    // The planted code loads from offset 0x16C, which means nothing for table C, so the scan comes
    // back empty. The message is written on both calls, but the record, named after the return
    // address, is added once.
    EXPECT_EQ(k.call(0xB0, 0x56).v0, 0x674u);
    EXPECT_EQ(k.call(0xB0, 0x56).v0, 0x674u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[hle-bios] unrecognised kernel patch routine at ra=0x80012340\n"
              "[hle-bios] unrecognised kernel patch routine at ra=0x80012340\n");
    ASSERT_EQ(k.bus.hle.kernel_patches.size(), 2u);
    EXPECT_EQ(k.bus.hle.kernel_patches[1].name, "unrecognised:80012340");

    // The names by number.
    const char* names[] = {
        "patch_missing_cop0r13_in_exception_handler", "early_card_irq_patch",
        "patch_uninstall_early_card_irq_handler", "patch_install_lightgun_irq_handler",
        "patch_card_specific_delay", "patch_card_info_step4",
        "patch_pad_error_handling_and_get_pad_enable_functions", "patch_optional_pad_output",
        "patch_no_pad_card_auto_ack",
    };
    for (std::uint8_t n = 0; n < 9; ++n) {
        EXPECT_EQ(kernel_patch_name(n), names[n]);
    }
}

TEST(HleServices, GpuCallsWaitForTheGpu) {
    ServicesKernel k;
    // Reads GPUSTAT through A(4Dh), which answers even while the GPU is busy. Being a call itself,
    // it replaces the argument registers.
    const auto status = [&] { return k.call(0xA0, 0x4D).v0; };
    // Busy: GPUSTAT bit 28 clear.
    k.bus.gpu.fifo_model = false;
    // A count this large keeps the GPU busy until the test clears it, since no step here comes
    // near using it up.
    k.bus.gpu.dma_busy_cycles = 1u << 30;
    ASSERT_EQ(status() & 0x10000000u, 0u);
    BiosCallOutcome o = k.call(0xA0, 0x49, 0xE1000005);
    EXPECT_EQ(o.blocked, 1u);
    // The target is the vector the call came through, not the caller, so going there makes the
    // same call again until the GPU is ready.
    EXPECT_EQ(o.target, 0xA0u);
    EXPECT_EQ(status() & 0x7FFu, 0u);  // nothing written
    EXPECT_EQ(k.call(0xA0, 0x4E).blocked, 1u);
    k.bus.gpu.dma_busy_cycles = 0;
    o = k.call(0xA0, 0x49, 0xE1000005);
    EXPECT_EQ(o.blocked, 0u);
    EXPECT_EQ(o.v0, 0u);
    EXPECT_EQ(o.target, kServicesCaller);
    // Command 0xE1 sets the draw mode, whose low bits show up in GPUSTAT bits 0-10, so the 5 in
    // the command proves that the word arrived.
    EXPECT_EQ(status() & 0x7FFu, 5u);

    // GPU_cwp: a1 words from a0.
    poke_word(k.bus, 0x80030000, 0xE1000007);
    poke_word(k.bus, 0x80030004, 0xE1000009);
    // Both words must be sent in order: the status ends at 9, where sending only the first would
    // leave 7. The zero count that follows must send nothing, or the 7 would return.
    EXPECT_EQ(k.call(0xA0, 0x4A, 0x80030000, 2).v0, 0u);
    EXPECT_EQ(status() & 0x7FFu, 9u);
    EXPECT_EQ(k.call(0xA0, 0x4A, 0x80030000, 0).v0, 0u);
    EXPECT_EQ(status() & 0x7FFu, 9u);

    // With a DMA direction set the call turns it off before it goes on.
    k.r[2] = 0x5555;
    EXPECT_EQ(k.call(0xA0, 0x48, 0x04000002).v0, 0x5555u);  // SendGP1Command: v0 unchanged
    k.bus.cycle += 10000;  // GP1 0x04 takes effect a little later
    // The DMA direction sits in GPUSTAT bits 29-30, so direction 2 reads as 2 << 29 = 0x40000000.
    EXPECT_EQ(status() & 0x60000000u, 0x40000000u);
    EXPECT_EQ(k.call(0xA0, 0x4E).v0, 0u);
    k.bus.cycle += 10000;
    EXPECT_EQ(status() & 0x60000000u, 0u);
}

TEST(HleServices, SetMem) {
    ServicesKernel k;
    const auto ram_size = [&] { return bus_read32(k.bus, 0x1F801060, 0x1F801060); };
    const std::uint32_t before = ram_size();
    EXPECT_EQ(k.call(0xA0, 0x9F, 8).v0, 0u);
    EXPECT_EQ(ram_size(), before | 0x300);
    EXPECT_EQ(peek_word(k.bus, 0x60), 8u);
    // Only 2 and 8 are accepted. A request for 4 still returns 0 but leaves both the register and
    // the word at 0x60 as the call with 8 set them.
    EXPECT_EQ(k.call(0xA0, 0x9F, 4).v0, 0u);
    EXPECT_EQ(ram_size(), before | 0x300);
    EXPECT_EQ(peek_word(k.bus, 0x60), 8u);
    EXPECT_EQ(k.call(0xA0, 0x9F, 2).v0, 0u);
    EXPECT_EQ(ram_size(), before & ~0x300u);
    EXPECT_EQ(peek_word(k.bus, 0x60), 2u);
}

TEST(HleServices, CdromSetUpAndRemoval) {
    ServicesKernel k;
    const std::uint32_t chains = peek_word(k.bus, 0x100);
    const std::uint32_t events = peek_word(k.bus, 0x120);
    // After boot: both elements first on chain 0, five enabled events.
    EXPECT_EQ(peek_word(k.bus, chains), 0x3150u);
    EXPECT_EQ(peek_word(k.bus, 0x3150), 0x3140u);
    EXPECT_EQ(peek_word(k.bus, 0x3158), 0x15E4u);
    EXPECT_EQ(peek_word(k.bus, 0x3148), 0x15E0u);
    EXPECT_EQ(peek_word(k.bus, 0x314C), 0u);
    EXPECT_EQ(peek_word(k.bus, 0x0A20), 1u);
    const std::uint32_t specs[] = {0x10, 0x20, 0x40, 0x80, 0x8000};
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint32_t h = peek_word(k.bus, 0x0AA0 + 4 * i);
        ASSERT_EQ(h >> 24, 0xF1u);
        // The low half of a handle is the block index and a block is 28 bytes, so 0xF1000002 would
        // lead to events + 56. The words checked below are class, status, spec, mode and handler.
        const std::uint32_t e = events + 28 * (h & 0xFFFF);
        EXPECT_EQ(peek_word(k.bus, e), 0xF0000003u);
        EXPECT_EQ(peek_word(k.bus, e + 4), 0x2000u);
        EXPECT_EQ(peek_word(k.bus, e + 8), specs[i]);
        EXPECT_EQ(peek_word(k.bus, e + 12), 0x2000u);
        EXPECT_EQ(peek_word(k.bus, e + 16), 0u);
    }

    EXPECT_EQ(k.call(0xA0, 0x56).v0, 0u);  // _96_remove
    EXPECT_EQ(peek_word(k.bus, chains), 0x3040u);  // the system-call element stays
    EXPECT_EQ(peek_word(k.bus, 0x0A20), 0u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        // A status word of 0 marks a free block, so the next set-up can take it.
        EXPECT_EQ(peek_word(k.bus, events + 28 * (peek_word(k.bus, 0x0AA0 + 4 * i) & 0xFFFF) + 4), 0u);
    }
    EXPECT_EQ(k.call(0xA0, 0x72).v0, 0u);  // again: nothing to do

    // _96_init twice: the second removes the first set-up before its own,
    // so the same event blocks and one pair of elements serve.
    EXPECT_EQ(k.call(0xA0, 0x71).v0, 0u);
    // Remembered to show that the second set-up gets the same block back; without the removal
    // first, it would have to take five further blocks.
    const std::uint32_t first = peek_word(k.bus, 0x0AA0);
    EXPECT_EQ(k.call(0xA0, 0x54).v0, 0u);
    EXPECT_EQ(peek_word(k.bus, 0x0AA0), first);
    EXPECT_EQ(peek_word(k.bus, chains), 0x3150u);
    EXPECT_EQ(peek_word(k.bus, 0x3150), 0x3140u);
    // The pair is followed directly by the system-call element, so neither element was linked
    // twice.
    EXPECT_EQ(peek_word(k.bus, 0x3140), 0x3040u);
    EXPECT_EQ(peek_word(k.bus, 0x0A20), 1u);
    EXPECT_TRUE(k.bus.hle.unimplemented_calls.empty());
}

TEST(HleServices, FullEventTableLeavesMinusOne) {
    Bus bus = new_bus();
    prepare_kernel_memory(bus, 4, 3, 0);  // three event blocks only
    EXPECT_EQ(peek_word(bus, 0x0AA0) >> 24, 0xF1u);
    EXPECT_EQ(peek_word(bus, 0x0AA8) >> 24, 0xF1u);
    // The three blocks go to the first three events in order. The remaining two handle words hold
    // -1 and the set-up carries on without them.
    EXPECT_EQ(peek_word(bus, 0x0AAC), 0xFFFFFFFFu);
    EXPECT_EQ(peek_word(bus, 0x0AB0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace corvane
