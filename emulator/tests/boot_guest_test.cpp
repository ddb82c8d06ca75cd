// A cross-compiled C program on an xorriso-made disc, booted the way the
// host boots a game: boot_from_disc, then the disc into the drive. It checks
// its start registers, reads a file through the cdrom device, waits for
// timer events, and starts a second program with LoadExec; the console text
// is compared whole. emu_boot runs the same disc from a file.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

// SYSTEM.CNF numbers are hexadecimal: EVENT = 10 asks for 16 event blocks. The BOOT name must
// match the BOOT.EXE entry given to make_iso below.
const char* const kSystemCnf = "BOOT = cdrom:\\BOOT.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";

// Compared in full, so one added or lost character fails. The 5000 is the size passed to
// file_pattern below; change both together.
const char* const kConsole =
    "read 5000 bytes, 0 wrong\n"
    "5 timer events, on time\n"
    "second program, started by LoadExec\n";

// The test disc as a raw image; empty when a tool or program is missing.
std::vector<std::uint8_t> boot_disc_image(const ScratchDir& scratch, std::string& why) {
    const auto dir = guest_program_dir();
    if (!dir) {
        // Each early return fills `why`, which SKIP_WITHOUT prints as the reason.
        why = "guest programs were not built (no mipsel toolchain)";
        return {};
    }
    auto first = read_file(*dir / "boot_disc.exe");
    auto second = read_file(*dir / "hle_cd_second.exe");
    if (!first || !second) {
        why = "guest program missing";
        return {};
    }
    const std::string cnf = kSystemCnf;
    const auto iso = make_iso(scratch, {{"SYSTEM.CNF", std::vector<std::uint8_t>(cnf.begin(), cnf.end())},
                                        {"BOOT.EXE", *first},
                                        {"SECOND.EXE", *second},
                                        {"DATA/FILE.BIN", file_pattern(5000)}});
    if (iso.empty()) {
        why = "xorriso not found";
        return {};
    }
    // The ISO's 2048-byte sectors become raw 2352-byte ones, the layout the cue sheet test
    // declares as MODE2/2352.
    return raw_mode2_image(iso, mode2(true));
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in: inside a helper they
// would leave only the helper, and the test would go on with an empty image. With CI=true a
// missing tool fails the test, so lost coverage is not taken for a skip.
#define SKIP_WITHOUT(image, why)                                  \
    if ((image).empty()) {                                        \
        if (ci_requires_tools()) {                                \
            FAIL() << why << " and CI=true";                      \
        }                                                         \
        GTEST_SKIP() << why;                                      \
    }

TEST(BootGuest, BootsReadsWaitsAndLoadExecs) {
    ScratchDir scratch("boot_guest");
    std::string why;
    const auto image = boot_disc_image(scratch, why);
    SKIP_WITHOUT(image, why);

    GuestMachine m{new_bus(), new_cpu()};
    std::string console;
    m.bus.hle.console = [&](std::string_view s) { console.append(s); };
    const Disc disc = disc_from_sector_source(memory_source(image));
    const auto booted = boot_from_disc(m.bus, m.cpu, disc);
    ASSERT_TRUE(booted.has_value()) << "the disc didn't boot: " << boot_error_debug(booted.error());
    // Checked before the first frame, while the registers still hold what the boot put there.
    EXPECT_EQ(m.cpu.pc, kGuestLoadAddress);
    EXPECT_EQ(m.cpu.regs[28], 0u);  // the header's gp
    // boot_from_disc is handed the disc directly, but the running program reads through the drive,
    // which must hold it before the first frame.
    cdrom_insert_disc(m.bus.cdrom, disc);

    const RunResult r = run_frames_to_done(m, 120);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "stopped after " << r.instructions << " instructions; console:\n" << console;
    // Id 250 stands for a failed check and its value is that check's number, so a good run never
    // reports it.
    EXPECT_FALSE(reported(m, 250)) << "last failing check " << result(m, 250);
    // A check that was skipped reports no failure either, so each expected id is looked for by
    // itself.
    for (const std::uint16_t id : {1, 2, 3, 4, 10, 11, 12, 13, 20, 21, 22, 23, 24}) {
        EXPECT_TRUE(reported(m, id)) << "check " << id << " did not run";
    }
    EXPECT_EQ(result(m, 0), 0u);
    EXPECT_EQ(console, kConsole);
    EXPECT_TRUE(m.bus.hle.unimplemented_calls.empty());
}

// Returns what the command wrote to standard output; standard error is captured only if the
// command itself adds 2>&1. `status` is pclose's wait status, not the exit code (on Linux an exit
// code of 1 arrives as 256), so callers compare it with 0 only. It is -1 when the pipe can't be
// opened.
std::string run_tool(const std::string& command, int& status) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 256> buf{};
    // A line longer than 255 characters comes in several pieces, which the appending joins again.
    while (std::fgets(buf.data(), buf.size(), pipe.get()) != nullptr) {
        out += buf.data();
    }
    // release() gives up ownership so that the deleter doesn't close the pipe a second time; the
    // deleter serves only when an exception leaves the loop.
    status = pclose(pipe.release());
    return out;
}

TEST(BootGuest, EmuBootPrintsTheConsoleOrWhyTheDiscDidNotBoot) {
    ScratchDir scratch("emu_boot_tool");
    std::string why;
    const auto image = boot_disc_image(scratch, why);
    SKIP_WITHOUT(image, why);
    const auto good = scratch.path / "boot.bin";
    const auto bad = scratch.path / "blank.bin";
    {
        // The temporary stream closes at the end of the statement, so the whole image is on disk
        // before the tool opens it.
        std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        // ISO 9660 keeps its primary volume descriptor in sector 16, so 32 zeroed sectors are
        // enough for that sector to exist and hold no valid descriptor.
        const auto blank = raw_mode2_image(std::vector<std::uint8_t>(32 * 2048), mode2(true));
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(blank.data()),
                                                   static_cast<std::streamsize>(blank.size()));
    }
    int status = 0;
    EXPECT_EQ(run_tool(std::string(EMU_BOOT_TOOL) + " " + good.string() + " 120", status), kConsole);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_tool(std::string(EMU_BOOT_TOOL) + " " + bad.string(), status),
              "the disc didn't boot: BadPrimaryVolumeDescriptor\n");
    EXPECT_NE(status, 0);
}

// A cue sheet boots its first data track; one that names a file outside its
// folder is refused before anything is read.
TEST(BootGuest, EmuBootTakesACueSheet) {
    ScratchDir scratch("emu_boot_cue");
    std::string why;
    const auto image = boot_disc_image(scratch, why);
    SKIP_WITHOUT(image, why);
    // Spaces and parentheses in the name test the sheet's quoted FILE entry; they are also why the
    // commands below put the path in single quotes for the shell.
    std::ofstream(scratch.path / "Boot Disc (Test).bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const auto cue = scratch.path / "Boot Disc (Test).cue";
    std::ofstream(cue) << "FILE \"Boot Disc (Test).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
    const auto outside = scratch.path / "outside.cue";
    // No image was written in the parent folder, so the message expected below shows that the path
    // itself is refused, not that a file was missing. This sheet also ends its lines with LF, the
    // good one with CRLF.
    std::ofstream(outside) << "FILE \"../Boot Disc (Test).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    int status = 0;
    EXPECT_EQ(run_tool(std::string(EMU_BOOT_TOOL) + " '" + cue.string() + "' 120", status), kConsole);
    EXPECT_EQ(status, 0);
    // Unlike the boot error above, this message needs 2>&1 to be sure of reaching the pipe
    // wherever the tool prints it.
    EXPECT_EQ(run_tool(std::string(EMU_BOOT_TOOL) + " '" + outside.string() + "' 2>&1", status),
              "emu_boot: line 1 of the cue sheet names a file outside the sheet's folder: ../Boot Disc (Test).bin\n");
    EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace corvane::testing
