// A guest reading a disc file through the synthetic BIOS's cdrom device,
// with the drive's timing, then starting a second program from the disc.

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

// The guest reads a patterned file from a disc image built here, then starts the second program
// from that disc. Its console text and reported values are checked on the host.
TEST(HleCdGuest, ReadsAFileAndLoadExecsASecondProgram) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto first = read_file(*dir / "hle_cd_read.exe");
    auto second = read_file(*dir / "hle_cd_second.exe");
    // A failed ASSERT returns from the test, so *first and *second are only dereferenced once both
    // files were read.
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    ScratchDir scratch("hle_cd_guest");
    // 5,000 bytes fill two 2,048-byte sectors and 904 bytes of a third, so the read has to cross
    // sectors and end partway through one.
    const auto iso = make_iso(scratch, {{"DATA/FILE.BIN", file_pattern(5000)}, {"SECOND.EXE", *second}});
    if (iso.empty()) {
        // With CI set, the missing tool fails the test, since a skip there could go unnoticed.
        if (ci_requires_tools()) {
            FAIL() << "xorriso is missing and CI=true";
        }
        GTEST_SKIP() << "xorriso not found";
    }

    GuestMachine m = make_machine();
    std::string console;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    // The callback holds a reference to console, so the string must stay alive while the machine
    // runs.
    m.bus.hle.console = [&](std::string_view s) { console.append(s); };
    cdrom_insert_disc(m.bus.cdrom, disc_from_sector_source(memory_source(raw_mode2_image(iso))));
    ASSERT_TRUE(load_psx_exe(m, *first));

    const RunResult r = run_frames_to_done(m, 600);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "stopped after " << r.instructions << " instructions at pc " << std::hex << m.cpu.pc
                            << "; console:\n"
                            << console;
    EXPECT_FALSE(reported(m, 250)) << "last failing check " << result(m, 250);
    EXPECT_EQ(result(m, 0), 0u);
    // The exact match also fixes the order: the second line can only follow the first program's
    // report.
    EXPECT_EQ(console, "read 5000 bytes, 0 wrong\nsecond program, started by LoadExec\n");
    EXPECT_TRUE(m.bus.hle.unimplemented_calls.empty());
}

}  // namespace
}  // namespace corvane::testing
