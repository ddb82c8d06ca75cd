// Booting a disc: SYSTEM.CNF parsing, the machine after a boot, and the boot
// failures with the text the callers print.

#include "emulator-core/hle/hle_boot.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/spu/spu.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

using testing::ScratchDir;

// Copies the characters without a terminating zero, as a file on disc would hold them.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// One configuration text and what it must parse to. An empty optional in `args` means that no
// arguments were found.
struct CnfCase {
    const char* name;
    std::string text;
    std::string boot_path;
    std::optional<std::string> args;
    std::uint32_t tcb, events, stack;
};

TEST(SystemCnf, Lines) {
    // Numbers are hexadecimal, so EVENT = 10 means 16, and parsing stops at the first other
    // character: "1fQ2" gives 0x1F and "0x801FFF00" gives 0. A key with an empty value also gives
    // 0, while an absent key keeps its default of 4, 0x10 or 0x801FFF00. Path parts are put in
    // upper case and get ";1" when they carry no version.
    const CnfCase cases[] = {
        {"usual", "BOOT = cdrom:\\SLUS_008.11;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n", "SLUS_008.11;1",
         std::nullopt, 4, 0x10, 0x801FFFF0},
        {"arguments", "boot=cdrom:\\game.exe;1 -x 1", "GAME.EXE;1", "-x 1", 4, 0x10, 0x801FFF00},
        {"tab before arguments, blanks trimmed", "BOOT=A.EXE\t  arg one  \n", "A.EXE;1", "arg one", 4, 0x10, 0x801FFF00},
        {"inner directory", "BOOT = cdrom:\\BIN\\GAME.EXE", "BIN;1\\GAME.EXE;1", std::nullopt, 4, 0x10, 0x801FFF00},
        {"quotes trimmed", "BOOT = \"cdrom0:/x.exe;2\"", "X.EXE;2", std::nullopt, 4, 0x10, 0x801FFF00},
        {"0x prefix ends the number", "BOOT=A\nStack = 0x801FFF00", "A;1", std::nullopt, 4, 0x10, 0},
        {"empty value", "STACK =\nBOOT=A", "A;1", std::nullopt, 4, 0x10, 0},
        {"last eight digits count", "tcb=123456789\nBOOT=A", "A;1", std::nullopt, 0x23456789, 0x10, 0x801FFF00},
        {"other character first", "EVENT=zz10\nBOOT=A", "A;1", std::nullopt, 4, 0, 0x801FFF00},
        {"digits then junk", "EVENT=1fQ2\nBOOT=A", "A;1", std::nullopt, 4, 0x1F, 0x801FFF00},
        {"later line wins, arguments too", "BOOT=A.EXE x\nBOOT=B.EXE\nTCB=2\nTCB=3", "B.EXE;1", std::nullopt, 3, 0x10,
         0x801FFF00},
        {"unknown keys and lines without '=' ignored", "HELLO=1\nBOOT\nVMODE=NTSC\nBOOT=C", "C;1", std::nullopt, 4, 0x10,
         0x801FFF00},
        {"invalid UTF-8 replaced", "BOOT=cdrom:\\A\xFF.EXE", "A\xEF\xBF\xBD.EXE;1", std::nullopt, 4, 0x10, 0x801FFF00},
        {"CR alone ends a line", "BOOT=A\rTCB=8", "A;1", std::nullopt, 8, 0x10, 0x801FFF00},
    };
    for (const CnfCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cfg = parse_system_cnf(bytes_of(c.text));
        ASSERT_TRUE(cfg.has_value());
        EXPECT_EQ(cfg->boot_path, c.boot_path);
        if (c.args) {
            ASSERT_TRUE(cfg->boot_args.has_value());
            EXPECT_EQ(std::string(cfg->boot_args->begin(), cfg->boot_args->end()), *c.args);
        } else {
            EXPECT_FALSE(cfg->boot_args.has_value());
        }
        EXPECT_EQ(cfg->tcb_count, c.tcb);
        EXPECT_EQ(cfg->event_count, c.events);
        EXPECT_EQ(cfg->stack, c.stack);
    }
    // Without a BOOT line that has an '=', parsing fails even when other keys are present, and
    // BOOTX must not pass for BOOT.
    for (const char* text : {"", "BOOT\n", "TCB=4\nEVENT=10", "BOOTX=A"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_system_cnf(bytes_of(text)).has_value());
    }
}

// Stores v in little-endian order, so 0x80010010 becomes 10 00 01 80. The vector isn't grown: at +
// 3 must already be inside it.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// t_size is what the header claims and body is what the file really holds; setting them apart
// produces short files.
struct ExeSpec {
    std::uint32_t pc = 0x80010010, gp = 0x8001F000, t_addr = 0x80010000, t_size = 4096;
    std::uint32_t b_addr = 0, b_size = 0;
    std::size_t body = 4096;  // bytes after the header
};

std::vector<std::uint8_t> make_exe(const ExeSpec& s) {
    // The header takes a full 2048-byte sector; fields not set below stay zero.
    std::vector<std::uint8_t> e(2048 + s.body);
    std::memcpy(e.data(), "PS-X EXE", 8);
    put32(e, 0x10, s.pc);
    put32(e, 0x14, s.gp);
    put32(e, 0x18, s.t_addr);
    put32(e, 0x1C, s.t_size);
    put32(e, 0x28, s.b_addr);
    put32(e, 0x2C, s.b_size);
    // Differs from the stack values the tests expect, so a boot that used these fields would fail
    // their register checks.
    put32(e, 0x30, 0x801F0000);  // the header's stack fields are not used
    put32(e, 0x34, 0x100);
    for (std::size_t i = 0; i < s.body; ++i) {
        // The values run from 1 to 251 and are never 0, so loaded text can't be confused with
        // cleared RAM. The period doesn't divide 2048, so misplaced sectors show too.
        e[2048 + i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    return e;
}

// A default `result` counts as success, so `skipped` has to be checked before it.
struct BootedDisc {
    Bus bus = new_bus();
    Cpu cpu = new_cpu();
    std::expected<void, BootError> result;
    bool skipped = false;
};

// Builds the disc with xorriso (pregap image) and boots it on a machine whose
// RAM is filled with 0xAA.
void boot_files(BootedDisc& b, const std::map<std::string, std::vector<std::uint8_t>>& files) {
    ScratchDir scratch("hle_boot");
    const auto iso = testing::make_iso(scratch, files);
    // An empty image means the tool is missing. That is only noted here, because a skip inside
    // this helper would leave the helper and not the test.
    if (iso.empty()) {
        b.skipped = true;
        return;
    }
    // The fill marks what the boot didn't touch: bytes still 0xAA were neither cleared nor loaded.
    std::memset(b.bus.ram.get(), 0xAA, 2 * 1024 * 1024);
    const Disc disc = disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(true))));
    b.result = boot_from_disc(b.bus, b.cpu, disc);
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in, which has to be the
// test itself. Where CI requires the tools, their absence fails the test instead of hiding it.
#define SKIP_WITHOUT_XORRISO(b)                                   \
    if ((b).skipped) {                                            \
        if (testing::ci_requires_tools()) {                       \
            FAIL() << "xorriso is missing and CI=true";           \
        }                                                         \
        GTEST_SKIP() << "xorriso not found";                      \
    }

TEST(BootFromDisc, LeavesTheMachineAsTheBiosShellDoes) {
    ExeSpec spec;
    spec.body = 3072;  // the text is 4096 bytes: the last 1024 are missing
    // The area 0x801FFFF4 to 0x801FFFFB lies above the configured stack 0x801FFFF0, beyond the
    // general clearing, so zeros there can only come from the b_addr and b_size fields.
    spec.b_addr = 0x801FFFF4;
    spec.b_size = 8;
    BootedDisc b;
    boot_files(b, {{"SYSTEM.CNF", bytes_of("BOOT = cdrom:\\GAME.EXE;1 -x 1\r\nTCB = 4\r\nEVENT = 10\r\n"
                                           "STACK = 801FFFF0\r\n")},
                   {"GAME.EXE", make_exe(spec)}});
    SKIP_WITHOUT_XORRISO(b);
    ASSERT_TRUE(b.result.has_value()) << boot_error_debug(b.result.error());
    const Cpu& c = b.cpu;
    EXPECT_EQ(c.pc, 0x80010010u);
    EXPECT_EQ(c.regs[28], 0x8001F000u);
    EXPECT_EQ(c.regs[29], 0x801FFFF0u);
    EXPECT_EQ(c.regs[30], 0x801FFFF0u);
    EXPECT_EQ(c.regs[4], 1u);
    EXPECT_EQ(c.regs[5], 0u);
    EXPECT_NE(c.sr() & (1u << 30), 0u);
    EXPECT_EQ(c.cache_control, 0x0001E988u);
    // Nothing may be left over that would change how the first instruction runs.
    EXPECT_FALSE(c.branch_target || c.pending_load || c.delayed_load || c.next_in_delay_slot);
    for (const IcacheLine& line : c.icache) {
        ASSERT_EQ(line.valid, 0);
    }

    const Bus& bus = b.bus;
    EXPECT_TRUE(bus.hle_booted);
    EXPECT_EQ(bus.dma.dpcr, 0x00009099u);
    EXPECT_EQ(bus.dma.dicr, 0x8C8C0000u);
    EXPECT_EQ(bus.irq.irq_mask, 0x0000000Cu);
    // The memory control as the console's BIOS leaves it, and the access
    // times rebuilt from it: a BIOS word load 24 cycles (32 from reset), a
    // CD-ROM halfword 13 (33), an SPU byte store 7 (13).
    EXPECT_EQ(bus.mem_control.regs[8], 0x00031125u);
    // The index is the register's word offset from 0x1F801000: 0x18 / 4 is 6, just as 0x20 / 4 is
    // 8 for the common delay.
    EXPECT_EQ(bus.mem_control.regs[6], 0x00020843u);
    EXPECT_EQ(bus.mem_control.cycles(AccessKind::BiosLoad, 2), 24u);
    EXPECT_EQ(bus.mem_control.cycles(AccessKind::CdromLoad, 1), 13u);
    EXPECT_EQ(bus.mem_control.cycles(AccessKind::SpuStore, 0), 7u);
    EXPECT_EQ(spu_read_register(bus.spu, 0x1F801DAA), 0xC085);
    EXPECT_EQ(spu_read_register(bus.spu, 0x1F801D80), 0x3FFF);
    EXPECT_EQ(spu_read_register(bus.spu, 0x1F801D82), 0x37EF);
    EXPECT_EQ(spu_read_register(bus.spu, 0x1F801DC0), 0x033D);
    EXPECT_EQ(spu_read_register(bus.spu, 0x1F801DFE), 0x8000);

    // The text, its missing tail zero; RAM between the kernel and the stack
    // cleared, the stack's top and the kernel below 0x10000 kept apart.
    EXPECT_EQ(peek_byte(bus, 0x80010000), 1);
    // The last byte the file holds, index 3071: 3071 % 251 is 59, so the value is 60.
    EXPECT_EQ(peek_byte(bus, 0x80010BFF), static_cast<std::uint8_t>(3071 % 251 + 1));
    EXPECT_EQ(peek_word(bus, 0x80010C00), 0u);
    EXPECT_EQ(peek_word(bus, 0x80010FFC), 0u);
    // The first word after the 4096 bytes of text, zero from the general clearing and not from the
    // load.
    EXPECT_EQ(peek_word(bus, 0x80011000), 0u);
    EXPECT_EQ(peek_word(bus, 0x801FFFEC), 0u);
    // Clearing stops right below the stack address: 0x801FFFEC is the last cleared word, and this
    // one keeps the fill.
    EXPECT_EQ(peek_word(bus, 0x801FFFF0), 0xAAAAAAAAu);
    EXPECT_EQ(peek_word(bus, 0x801FFFF4), 0u);  // the b area
    EXPECT_EQ(peek_word(bus, 0x801FFFF8), 0u);
    EXPECT_EQ(peek_word(bus, 0x801FFFFC), 0xAAAAAAAAu);

    // Boot arguments at 0x180.
    std::string args;
    // Stops at the terminating zero or at an unreadable address; the limit of 200 ends the loop if
    // the terminator is missing.
    for (std::uint32_t a = 0x180; peek_byte(bus, a).value_or(0) != 0 && args.size() < 200; ++a) {
        args.push_back(static_cast<char>(*peek_byte(bus, a)));
    }
    EXPECT_EQ(args, "-x 1");

    // The kernel: heap blocks 32, 448, 4, 768; GetConf's words.
    EXPECT_EQ(peek_word(bus, 0x104), 32u);
    // 16 event blocks of 28 bytes, the 16 coming from the hexadecimal EVENT = 10. In the same way,
    // the 768 below is 4 thread blocks of 192 bytes.
    EXPECT_EQ(peek_word(bus, 0x124), 448u);
    EXPECT_EQ(peek_word(bus, 0x10C), 4u);
    EXPECT_EQ(peek_word(bus, 0x114), 768u);
    EXPECT_EQ(peek_word(bus, 0xA14), 16u);
    EXPECT_EQ(peek_word(bus, 0xA10), 4u);
    EXPECT_EQ(peek_word(bus, 0xA18), 0x801FFFF0u);
}

TEST(BootFromDisc, DriveStandsAfterTheExecutable) {
    BootedDisc b;
    boot_files(b, {{"PSX.EXE", make_exe({})}});
    SKIP_WITHOUT_XORRISO(b);
    ASSERT_TRUE(b.result.has_value()) << boot_error_debug(b.result.error());
    ScratchDir scratch("hle_boot_lba");
    // boot_files doesn't hand out its disc, so an image with the same contents is built to learn
    // where the file lies. The check relies on both images having the same layout.
    const auto iso = testing::make_iso(scratch, {{"PSX.EXE", make_exe({})}});
    const Disc disc = disc_from_sector_source(testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(true))));
    const auto f = find_disc_file(disc, "PSX.EXE;1");
    ASSERT_TRUE(f.has_value());
    // A header of 2048 bytes and a body of 4096 make 3 sectors, hence the + 3 below.
    EXPECT_EQ(f->size, 6144u);
    EXPECT_EQ(b.bus.cdrom.position, f->lba + 3);
    // No SYSTEM.CNF: the defaults.
    EXPECT_EQ(b.cpu.regs[29], 0x801FFF00u);
    EXPECT_EQ(peek_word(b.bus, 0xA10), 4u);
    EXPECT_EQ(peek_word(b.bus, 0xA14), 16u);
}

TEST(BootFromDisc, EmptyStackAndLongArguments) {
    BootedDisc b;
    // Longer than the 127 bytes the boot copies, so the last 'q' must be at offset 126 and the
    // terminating zero at 127.
    const std::string long_args(200, 'q');
    boot_files(b, {{"SYSTEM.CNF", bytes_of("BOOT=cdrom:\\PSX.EXE;1 " + long_args + "\nSTACK=\n")},
                   {"PSX.EXE", make_exe({})}});
    SKIP_WITHOUT_XORRISO(b);
    ASSERT_TRUE(b.result.has_value()) << boot_error_debug(b.result.error());
    EXPECT_EQ(b.cpu.regs[29], 0x801FFDD8u);
    EXPECT_EQ(b.cpu.regs[30], 0x801FFF00u);
    // The kernel keeps the configured 0, not the fallback that went into the stack register.
    EXPECT_EQ(peek_word(b.bus, 0xA18), 0u);
    EXPECT_EQ(peek_byte(b.bus, 0x180 + 126), 'q');
    EXPECT_EQ(peek_byte(b.bus, 0x180 + 127), 0);
}

TEST(BootFromDisc, FailuresPrintTheirDebugForm) {
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::uint8_t>> files;
        std::string text;
    };
    ExeSpec short_body;
    // The header promises 8192 bytes but only 2048 follow. This must fail, whereas the boot test
    // above accepts a text that is 1024 bytes short.
    short_body.t_size = 8192;
    short_body.body = 2048;
    std::vector<std::uint8_t> bad_magic = make_exe({});
    bad_magic[0] = 'X';
    // A missing file is reported with its whole path, a file used as a directory only with the
    // part that was wrong. The debug form escapes backslashes, so one in the path is printed as
    // two.
    const Case cases[] = {
        {"no SYSTEM.CNF and no PSX.EXE", {{"OTHER.EXE", make_exe({})}}, "FileNotFound(\"PSX.EXE;1\")"},
        {"no BOOT line", {{"SYSTEM.CNF", bytes_of("TCB=4\n")}, {"PSX.EXE", make_exe({})}}, "MissingBootPath"},
        {"boot file missing", {{"SYSTEM.CNF", bytes_of("BOOT=cdrom:\\DIR\\GAME.EXE;1\n")}},
         "FileNotFound(\"DIR;1\\\\GAME.EXE;1\")"},
        {"file as directory",
         {{"SYSTEM.CNF", bytes_of("BOOT=cdrom:\\PSX.EXE\\GAME.EXE;1\n")}, {"PSX.EXE", make_exe({})}},
         "NotDirectory(\"PSX.EXE;1\")"},
        {"not an executable", {{"PSX.EXE", bad_magic}}, "Exe(BadMagic)"},
        {"too short", {{"PSX.EXE", bytes_of("PS-X EXE")}}, "Exe(TooShort)"},
        {"truncated", {{"PSX.EXE", make_exe(short_body)}}, "Exe(TruncatedPayload { expected: 8192, actual: 2048 })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new machine, since one whose boot failed is not to be used again.
        BootedDisc b;
        boot_files(b, c.files);
        SKIP_WITHOUT_XORRISO(b);
        ASSERT_FALSE(b.result.has_value());
        EXPECT_EQ("the disc didn't boot: " + boot_error_debug(b.result.error()), "the disc didn't boot: " + c.text);
    }
    // A disc that is no ISO volume at all.
    Bus bus = new_bus();
    Cpu cpu = new_cpu();
    // Twenty zeroed sectors are enough to include sector 16, where ISO 9660 puts the volume
    // descriptor. The sector can be read but is invalid, and this must not be taken for a disc
    // that merely lacks SYSTEM.CNF.
    const Disc blank = disc_from_sector_source(
        testing::memory_source(testing::raw_mode2_image(std::vector<std::uint8_t>(20 * 2048), testing::mode2(true))));
    const auto r = boot_from_disc(bus, cpu, blank);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(boot_error_debug(r.error()), "BadPrimaryVolumeDescriptor");
    // The failure returns before the flag is set, so the machine doesn't count as booted.
    EXPECT_FALSE(bus.hle_booted);
}

}  // namespace
}  // namespace corvane
