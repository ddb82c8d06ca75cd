/*
 * Checks the kernel's disc calls against a small disc image made by xorriso, from the raw sector
 * engine up to opening, reading and launching files. Helpers put strings into guest memory,
 * dispatch a call, and let the clock run whenever the call says it is blocked. Expected bytes come
 * from the same generator that filled the disc, and expected sectors from a second, direct parse
 * of the image. Kernel words are read as well, so the tests depend on their addresses and on the
 * engine's state numbers.
 */
#include "emulator-core/hle/hle_cd_device.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cdrom/disc_files.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

// Has to lie outside the first 64 KiB, because that is how `run` notices that a call has returned:
// 0x80012340 & 0x1FFF0000 is 0x00010000, not 0.
constexpr std::uint32_t kCaller = 0x80012340;
constexpr std::uint32_t kStack = 0x801FFF00;
constexpr std::uint32_t kText = 0x80020000;
constexpr std::uint32_t kBuffer = 0x80040000;

// The `i >> 11` term makes neighbouring sectors differ. Without it the bytes would repeat every
// 2048, as 2048 * 7 is a multiple of 256, and a read of the wrong sector would pass. With seed 1,
// byte 0 is 1 and byte 2048 is 2.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>((i * 7 + seed + (i >> 11)) & 0xFF);
    }
    return v;
}

// A PS-X EXE whose text (t_size bytes at t_addr) is pattern(t_size, 3).
std::vector<std::uint8_t> exe(std::uint32_t t_addr, std::uint32_t t_size) {
    // The header fills exactly one 2048-byte sector, so the text begins on the file's second
    // sector.
    std::vector<std::uint8_t> v(2048, 0);
    std::copy_n("PS-X EXE", 8, v.begin());
    store_le32(&v[0x10], 0x80100010);  // pc
    store_le32(&v[0x14], 0x12345678);  // gp
    store_le32(&v[0x18], t_addr);
    store_le32(&v[0x1C], t_size);
    store_le32(&v[0x30], 0x801FFFF0);  // stack
    const auto text = pattern(t_size, 3);
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// A booted kernel with a disc made by xorriso in the drive; calls run to the
// end with the machine's time moving while they are blocked.
struct CdKernel {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> r{};
    std::uint32_t text_at = kText;
    // Empty when the image could not be made; otherwise kept so that `lookup` can parse it again.
    std::vector<std::uint8_t> iso;
    std::uint64_t blocked_steps = 0;

    CdKernel() {
        prepare_kernel_memory(bus, 4, 16, 0);
        bus.hle_booted = true;
        r[29] = kStack;
        testing::ScratchDir dir("hle_cd_device");
        iso = testing::make_iso(dir, {{"DATA/FILE.BIN", pattern(5000, 1)},
                                      {"DATA/SUB/DEEP.TXT", pattern(10, 2)},
                                      {"PROG.EXE", exe(0x80100000, 4096 + 100)},
                                      {"NOTEXE.BIN", pattern(3000, 4)},
                                      {"EMPTY.BIN", {}}});
        if (!iso.empty()) {
            cdrom_insert_disc(bus.cdrom,
                              disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(iso))));
        }
    }

    // Stores the string with its terminator and rounds the next address up to a word: four
    // characters take five bytes, and the next string starts eight above this one.
    std::uint32_t str(std::string_view s) {
        const std::uint32_t at = text_at;
        for (char c : s) {
            poke_byte(bus, text_at++, static_cast<std::uint8_t>(c));
        }
        poke_byte(bus, text_at++, 0);
        text_at = (text_at + 3) & ~3u;
        return at;
    }

    void pass_time(std::uint64_t cycles = 4000) {
        bus.cycle += cycles;
        sync_devices_slow(bus);
    }

    // Dispatches at pc, re-entering while blocked, following Jumps into
    // stubs, until control leaves the first 64 KiB; the last outcome.
    BiosCallOutcome run(std::uint32_t pc) {
        BiosCallOutcome o{};
        for (int steps = 0; steps < 2'000'000; ++steps) {
            o = hle_bios_dispatch(pc, bus, r);
            if (o.kind == BiosCallKind::Return) {
                r[2] = o.v0;
            }
            if (o.blocked != 0) {
                ++blocked_steps;
                pass_time();
            } else if (o.kind == BiosCallKind::NotBios || (o.target & 0x1FFF0000) != 0 ||
                       o.target == hle_kernel_image_once().exec || o.target == hle_kernel_image_once().hang ||
                       o.target == hle_kernel_image_once().deliver_event) {
                // The mask drops the segment bits, so low addresses count the same with or without
                // 0x80000000. The exec, hang and deliver_event stubs are ends too: the tests check
                // the jump to them instead of following it.
                return o;
            }
            pc = o.target;
        }
        ADD_FAILURE() << "the call never finished";
        return o;
    }

    // Calls a kernel function as a guest would: function number in t1, arguments in a0 to a3,
    // return address in ra. The other registers keep what earlier calls left. It suits calls that
    // come back to the caller; where the whole outcome matters, the tests use `run` directly.
    std::uint32_t call(std::uint32_t vector, std::uint32_t fn, std::array<std::uint32_t, 4> args = {}) {
        r[9] = fn;
        for (int i = 0; i < 4; ++i) {
            r[4 + i] = args[i];
        }
        r[31] = kCaller;
        const BiosCallOutcome o = run(vector);
        EXPECT_EQ(o.target, kCaller);
        return r[2];
    }

    // Reads the image through a second disc, so expected sectors do not depend on the drive under
    // test. The path must exist, as the result is dereferenced at once.
    DiscFile lookup(std::string_view path) const {
        const Disc disc = disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(iso)));
        return *find_disc_file(disc, path);
    }
};

// Has to stand in the test body itself: FAIL and GTEST_SKIP return from the function they are in,
// so from a helper the test would carry on without a disc.
#define REQUIRE_DISC(k)                                                  \
    if ((k).iso.empty()) {                                               \
        if (testing::ci_requires_tools()) {                              \
            FAIL() << "xorriso is missing and CI=true";                  \
        }                                                                \
        GTEST_SKIP() << "xorriso not found";                             \
    }

TEST(HleCdDevice, OneSectorRun) {
    CdKernel k;
    REQUIRE_DISC(k);
    // The game's CD-ROM interrupts are enabled; the run keeps them off and
    // gives them back.
    bus_write8(k.bus, 0x1F801800, 0x1F801800, 1);
    bus_write8(k.bus, 0x1F801802, 0x1F801802, 0x1F);
    const DiscFile f = k.lookup("DATA\\FILE.BIN");
    std::vector<std::uint32_t> states;
    CdStep s = CdStep::InProgress;
    // Each pass is one step followed by 4000 cycles. The state is noted only when it changes,
    // because the engine can wait in one state for many passes.
    for (int i = 0; i < 1'000'000 && s == CdStep::InProgress; ++i) {
        s = cd_read_sectors(k.bus, f.lba + 1, 1, kBuffer);
        const std::uint32_t state = peek_word(k.bus, cd_word::engine_state);
        if (states.empty() || states.back() != state) {
            states.push_back(state);
        }
        k.pass_time();
    }
    EXPECT_EQ(s, CdStep::Done);
    // Setmode, Setloc, ReadN, the sector by DMA, Pause and its completion.
    EXPECT_EQ(states, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    const auto data = pattern(5000, 1);
    for (std::uint32_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(peek_byte(k.bus, kBuffer + i), data[2048 + i]) << i;
    }
    EXPECT_EQ(peek_byte(k.bus, kBuffer + 2048), 0u);  // one sector only
    EXPECT_EQ(peek_word(k.bus, cd_word::saved_enable), 0x1Fu);
    // Index 0 makes the port below read back the enable register; only its low five bits are
    // compared.
    bus_write8(k.bus, 0x1F801800, 0x1F801800, 0);
    EXPECT_EQ(bus_read8(k.bus, 0x1F801803) & 0x1F, 0x1F);
    // No count: done at once, nothing sent.
    EXPECT_EQ(cd_read_sectors(k.bus, 0, 0, kBuffer), CdStep::Done);
    EXPECT_EQ(peek_word(k.bus, cd_word::engine_state), 0u);
}

TEST(HleCdDevice, OpenAndRead5000Bytes) {
    CdKernel k;
    REQUIRE_DISC(k);
    const DiscFile f = k.lookup("DATA\\FILE.BIN");
    const std::uint32_t fd = k.call(0xA0, 0x00, {k.str("cdrom:\\DATA\\FILE.BIN;1"), 1});
    ASSERT_EQ(fd, 2u);
    const std::uint32_t fcb = fcb_address(2);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::size), 5000u);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::first_sector), f.lba);
    EXPECT_EQ(k.call(0xA0, 0x02, {fd, kBuffer, 5000}), 5000u);
    EXPECT_GT(k.blocked_steps, 0u);
    const auto data = pattern(5000, 1);
    for (std::uint32_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(peek_byte(k.bus, kBuffer + i), data[i]) << i;
    }
    EXPECT_EQ(peek_byte(k.bus, kBuffer + 5000), 0u);  // 904 bytes of the third sector
    // The partial last sector goes through the kernel's sector buffer: offset 903 there is file
    // byte 4096 + 903 = 4999, the last one.
    EXPECT_EQ(peek_byte(k.bus, kCdSectorBuffer + 903), data[4096 + 903]);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::position), 5000u);

    // At the file's size, and from a position that is no sector start.
    EXPECT_EQ(k.call(0xA0, 0x02, {fd, kBuffer, 16}), 0xFFFFFFFFu);
    EXPECT_EQ(peek_word(k.bus, kErrnoWord), 22u);
    EXPECT_EQ(k.call(0xA0, 0x01, {fd, 100, 0}), 100u);
    EXPECT_EQ(k.call(0xA0, 0x02, {fd, kBuffer, 16}), 0xFFFFFFFFu);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::error), 22u);
    // A short read of the second sector only.
    EXPECT_EQ(k.call(0xA0, 0x01, {fd, 2048, 0}), 2048u);
    // The same read through the B table. Position 2048 is a sector start, so it is accepted where
    // 100 was not, and only ten bytes reach the destination.
    EXPECT_EQ(k.call(0xB0, 0x34, {fd, 0x80050000, 10}), 10u);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(peek_byte(k.bus, 0x80050000 + i), data[2048 + i]);
    }
    EXPECT_EQ(peek_byte(k.bus, 0x80050000 + 10), 0u);
    EXPECT_EQ(k.call(0xA0, 0x04, {fd}), 2u);
    EXPECT_TRUE(k.bus.hle.unimplemented_calls.empty());
}

TEST(HleCdDevice, PathLookups) {
    CdKernel k;
    REQUIRE_DISC(k);
    // Successful opens expect 2, 3 and 4, as nothing is closed in between and a failed open uses
    // up no descriptor. Reordering the cases changes these numbers.
    const struct {
        const char* path;
        std::uint32_t v0;
    } cases[] = {
        {"cdrom:\\DATA\\SUB\\DEEP.TXT;1", 2},
        {"cdrom:data/sub/deep.txt", 3},
        {"cdrom:\\MISSING.BIN;1", 0xFFFFFFFF},
        {"cdrom:\\DATA", 0xFFFFFFFF},                  // a directory
        {"cdrom:\\NOTEXE.BIN\\X", 0xFFFFFFFF},         // a file used as a directory
        {"cdrom:\\DATA\\NOPE\\DEEP.TXT", 0xFFFFFFFF},  // missing inner component
        {"cdrom:", 0xFFFFFFFF},
        {"cdrom:\\EMPTY.BIN;1", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(k.call(0xA0, 0x00, {k.str(c.path), 1}), c.v0) << c.path;
        if (c.v0 == 0xFFFFFFFF) {
            EXPECT_EQ(peek_word(k.bus, kErrnoWord), 2u) << c.path;
        }
    }
    EXPECT_EQ(peek_word(k.bus, fcb_address(2) + fcb::size), 10u);
    // The root found by the first lookup is kept: sector 16 is not read again.
    EXPECT_NE(peek_word(k.bus, cd_word::root_lba), 0u);
    const std::uint32_t path = k.str("cdrom:\\NOTEXE.BIN;1");
    CdPathResult p{};
    bool read_16 = false;
    for (int i = 0; i < 1'000'000; ++i) {
        p = cd_find_path(k.bus, path);
        // Sector 16 holds the ISO 9660 primary volume descriptor, from which the root directory is
        // found. `run_lba` counts only while the engine is busy, since a finished run may leave
        // its value behind.
        read_16 |= peek_word(k.bus, cd_word::run_lba) == 16 && peek_word(k.bus, cd_word::engine_state) != 0;
        if (p.step != CdStep::InProgress) {
            break;
        }
        k.pass_time();
    }
    EXPECT_FALSE(read_16);
    EXPECT_EQ(p.step, CdStep::Done);
    EXPECT_EQ(p.lba, k.lookup("NOTEXE.BIN").lba);
    EXPECT_EQ(p.size, 3000u);
    // Reading an empty file fails: position 0 is not below its size.
    EXPECT_EQ(k.call(0xA0, 0x02, {4, kBuffer, 16}), 0xFFFFFFFFu);
    EXPECT_EQ(peek_word(k.bus, kErrnoWord), 22u);
}

TEST(HleCdDevice, LoadTestLoadAndLoadExec) {
    CdKernel k;
    REQUIRE_DISC(k);
    const KernelLayout& layout = hle_kernel_image_once();
    const std::uint32_t header = 0x80060000;
    // The copied block starts at file offset 0x10, so the stack word at 0x30 shows up at `header`
    // + 0x20.
    EXPECT_EQ(k.call(0xA0, 0x41, {k.str("cdrom:\\PROG.EXE;1"), header}), 1u);
    EXPECT_EQ(peek_word(k.bus, header), 0x80100010u);
    EXPECT_EQ(peek_word(k.bus, header + 4), 0x12345678u);
    EXPECT_EQ(peek_word(k.bus, header + 8), 0x80100000u);
    EXPECT_EQ(peek_word(k.bus, header + 12), 4196u);
    EXPECT_EQ(peek_word(k.bus, header + 0x20), 0x801FFFF0u);
    EXPECT_EQ(peek_word(k.bus, 0x80100000), 0u);  // LoadTest loads no text
    EXPECT_EQ(k.call(0xA0, 0x41, {k.str("cdrom:\\NOTEXE.BIN;1"), header}), 0u);
    EXPECT_EQ(k.call(0xA0, 0x41, {k.str("cdrom:\\NONE;1"), header}), 0u);

    // Load: header and text, by whole sectors, with a code flush.
    k.r[9] = 0x42;
    k.r[4] = k.str("cdrom:\\PROG.EXE;1");
    k.r[5] = header;
    k.r[31] = kCaller;
    const BiosCallOutcome loaded = k.run(0xA0);
    EXPECT_EQ(loaded.v0, 1u);
    EXPECT_EQ(loaded.flush_code, 1u);
    const auto text = pattern(4196, 3);
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(peek_byte(k.bus, 0x80100000 + i), text[i]) << i;
    }
    EXPECT_EQ(peek_word(k.bus, cd_word::load_state), 0u);

    // LoadExec: into exec with the header at 0x3A00 and the stack given.
    k.r[9] = 0x51;
    k.r[4] = k.str("cdrom:\\PROG.EXE;1");
    // Stack base and offset: they replace the file's 0x801FFFF0 in the header, at 0x3A20 and
    // 0x3A24.
    k.r[5] = 0x801F0000;
    k.r[6] = 0x100;
    const BiosCallOutcome exec = k.run(0xA0);
    EXPECT_EQ(exec.kind, BiosCallKind::Jump);
    EXPECT_EQ(exec.target, layout.exec);
    EXPECT_EQ(exec.flush_code, 1u);
    EXPECT_EQ(k.r[4], 0x3A00u);
    EXPECT_EQ(k.r[5], 1u);
    EXPECT_EQ(k.r[6], 0u);
    // The return address is the hang stub, as LoadExec does not come back to its caller.
    EXPECT_EQ(k.r[31], layout.hang);
    EXPECT_EQ(peek_word(k.bus, 0x3A00), 0x80100010u);
    EXPECT_EQ(peek_word(k.bus, 0x3A20), 0x801F0000u);
    EXPECT_EQ(peek_word(k.bus, 0x3A24), 0x100u);

    // t1 still holds 0x51 from the call above. The file exists but has no PS-X EXE header, and the
    // failure ends in the hang stub instead of returning 0 as LoadTest does.
    k.r[4] = k.str("cdrom:\\NOTEXE.BIN;1");
    const BiosCallOutcome hang = k.run(0xA0);
    EXPECT_EQ(hang.target, layout.hang);
    EXPECT_TRUE(k.bus.hle.unimplemented_calls.empty());

    // Not on the cdrom device: unimplemented.
    ::testing::internal::CaptureStderr();
    k.r[9] = 0x41;
    k.r[4] = k.str("bu00:SAVE");
    k.r[31] = kCaller;
    const BiosCallOutcome bu = hle_bios_dispatch(0xA0, k.bus, k.r);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bu.status, 2u);
    EXPECT_EQ(bu.v0, 0u);
    ASSERT_EQ(k.bus.hle.unimplemented_calls.size(), 1u);
    EXPECT_EQ(k.bus.hle.unimplemented_calls[0].name, "LoadTest");
}

TEST(HleCdDevice, InterruptElementDeliversTheDriveEvent) {
    CdKernel k;
    REQUIRE_DISC(k);
    // Nothing pending: 0.
    k.r[31] = 0x1234;
    BiosCallOutcome o = hle_bios_dispatch(0x15E0, k.bus, k.r);
    EXPECT_EQ(o.kind, BiosCallKind::Return);
    EXPECT_EQ(o.v0, 0u);
    // Getstat with the drive's interrupts on: its first response is type 3.
    bus_write8(k.bus, 0x1F801800, 0x1F801800, 1);
    bus_write8(k.bus, 0x1F801802, 0x1F801802, 0x1F);
    // The CD-ROM is bit 2 of the interrupt mask and status registers, hence the 4 here and in the
    // checks below.
    bus_write32(k.bus, 0x1F801074, 0x1F801074, 4);
    cd_send_command(k.bus, 0x01, {});
    for (int i = 0; i < 1000 && (k.bus.irq.irq_status & 4) == 0; ++i) {
        k.pass_time(1000);
    }
    ASSERT_NE(k.bus.irq.irq_status & 4, 0u);
    o = hle_bios_dispatch(0x15E0, k.bus, k.r);
    const KernelLayout& layout = hle_kernel_image_once();
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, layout.deliver_event);
    // The CD-ROM's event class goes in a0 and the event spec for a type 3 response in a1, as
    // deliver_event takes them; ra then leads out of the exception.
    EXPECT_EQ(k.r[4], 0xF0000003u);
    EXPECT_EQ(k.r[5], 0x10u);
    EXPECT_EQ(k.r[31], layout.return_from_exception);
    EXPECT_EQ(peek_word(k.bus, cd_word::irq_type), 3u);
    // Both sides have to be cleared: the bit in the interrupt controller and, below, the type in
    // the drive's own flag register, which index 1 selects.
    EXPECT_EQ(k.bus.irq.irq_status & 4, 0u);
    bus_write8(k.bus, 0x1F801800, 0x1F801800, 1);
    EXPECT_EQ(bus_read8(k.bus, 0x1F801803) & 7, 0u);  // acknowledged
}

}  // namespace
}  // namespace corvane
