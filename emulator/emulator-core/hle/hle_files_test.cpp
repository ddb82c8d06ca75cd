/*
 * Drives the guest file calls through the call vectors on a freshly prepared kernel and checks
 * registers, guest RAM and errno. Kernel::call follows the jumps until control is back at the
 * caller, so device stubs and the continuation run as well. Kernel::enter stops after the first
 * step, and the test then plays the device by writing v0 and dispatching 0x1540 itself. Each test
 * builds its own Kernel. After an enter that is left unfinished, sp has to be put back before the
 * next call, since the frame is still on the stack.
 */
#include "emulator-core/hle/hle_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {
namespace {

using namespace std::string_literals;

// No code is placed here: reaching this address is how call knows that the guest call has
// returned.
constexpr std::uint32_t kFilesCaller = 0x80012340;
constexpr std::uint32_t kFilesStack = 0x801FFF00;
constexpr std::uint32_t kFilesText = 0x80020000;

// A booted kernel and a register file; calls go through the vectors and run
// the device routines (stub words) until control is back at the caller.
struct Kernel {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> r{};
    std::string console;
    std::uint32_t text_at = kFilesText;

    Kernel() {
        prepare_kernel_memory(bus, 4, 16, 0);
        // The callback keeps a pointer to this object, so a Kernel must stay where it was built; a
        // copy would still write to the first one's console.
        bus.hle.console = [this](std::string_view s) { console.append(s); };
        r[29] = kFilesStack;
        r[31] = kFilesCaller;
    }

    // A guest string; returns its address.
    std::uint32_t str(std::string_view s) {
        const std::uint32_t at = text_at;
        for (char c : s) {
            poke_byte(bus, text_at++, static_cast<std::uint8_t>(c));
        }
        poke_byte(bus, text_at++, 0);
        // Rounds up to a word boundary: tty: and its zero take 5 bytes, so the next string starts
        // 8 bytes on.
        text_at = (text_at + 3) & ~3u;
        return at;
    }

    // The first step only: the call's own outcome.
    BiosCallOutcome enter(std::uint32_t vector, std::uint32_t fn, std::array<std::uint32_t, 4> args) {
        r[9] = fn;
        for (int i = 0; i < 4; ++i) {
            r[4 + i] = args[i];
        }
        // Set on each entry because an unfinished call leaves ra at 0x1540. sp is not reset here.
        r[31] = kFilesCaller;
        return hle_bios_dispatch(vector, bus, r);
    }

    // The whole call, device routine and K(10h) included; its v0.
    std::uint32_t call(std::uint32_t vector, std::uint32_t fn, std::array<std::uint32_t, 4> args = {}) {
        BiosCallOutcome o = enter(vector, fn, args);
        // A Jump target is fed back as the next address to dispatch, so the device stub and then
        // 0x1540 are served in turn. The limit turns an endless loop into a failure.
        for (int steps = 0; steps < 100; ++steps) {
            if (o.kind == BiosCallKind::Return) {
                r[2] = o.v0;
            }
            if (o.target == kFilesCaller) {
                EXPECT_EQ(r[29], kFilesStack) << "the continuation frame was not popped";
                return r[2];
            }
            o = hle_bios_dispatch(o.target, bus, r);
        }
        ADD_FAILURE() << "the call did not return";
        return 0;
    }

    std::uint32_t errno_word() const { return peek_word(bus, kErrnoWord); }
};

TEST(HleFiles, DeviceTableAndStandardFilesAfterBoot) {
    Kernel k;
    // Device blocks are 0x50 apart, at 0x6EE0, 0x6F30 and 0x6F80; the value 0x157C is the
    // do-nothing stub in a slot that the device lacks. 0x6F44 is slot 0x14 of cdrom: 0x1500 + 4 *
    // 0x28 = 0x15A0.
    const struct {
        std::uint32_t address;
        std::uint32_t value;
    } words[] = {
        {0x6EE0, 0x3180}, {0x6EE4, 0x01}, {0x6EE8, 1}, {0x6EEC, 0x3184}, {0x6EF0, 0x157C}, {0x6EF8, 0x1580},
        {0x6F1C, 0x157C},
        {0x6F30, 0x318C}, {0x6F34, 0x14}, {0x6F38, 0x800}, {0x6F3C, 0x3192}, {0x6F44, 0x15A0}, {0x6F54, 0x15A4},
        {0x6F4C, 0x157C},
        {0x6F80, 0x3199}, {0x6F84, 0x14}, {0x6F88, 0x80}, {0x6F8C, 0x319C}, {0x6F94, 0x1584}, {0x6FA4, 0x1588},
        {0x6FA8, 0x158C}, {0x6F9C, 0x1590}, {0x6FAC, 0x1594}, {0x6FB0, 0x15B0}, {0x6FB4, 0x1598}, {0x6FB8, 0x159C},
        {0x6FBC, 0x15A8}, {0x6FC4, 0x15AC}, {0x6FC8, 0x157C},
        {0x6FD0, 0},  // DCB 3 free
        // standard input and output
        {0x8648, 1}, {0x8648 + 0x1C, 0x6EE0}, {0x8648 + 0x14, 1}, {0x8648 + 0x28, 0},
        {0x8674, 2}, {0x8674 + 0x1C, 0x6EE0}, {0x8674 + 0x14, 1}, {0x8674 + 0x28, 1},
        {0x86A0, 0}, {0x86A0 + 0x28, 2}, {0x8648 + 44 * 15 + 0x28, 15},
    };
    for (const auto& w : words) {
        EXPECT_EQ(peek_word(k.bus, w.address), w.value) << std::hex << w.address;
    }
    // The s suffix keeps the zeros inside the literal; a plain C string would end after tty. The
    // total is 40 bytes, 0x28.
    const std::string strings = "tty\0CONSOLE\0cdrom\0CD-ROM\0bu\0MEMORY CARD\0"s;
    for (std::uint32_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(peek_byte(k.bus, 0x3180 + i), static_cast<std::uint8_t>(strings[i])) << i;
    }
    EXPECT_EQ(0x3180 + strings.size(), 0x31A8u);
}

TEST(HleFiles, OpenWriteReadCloseOnTheConsole) {
    Kernel k;
    // tty has no open routine of its own; the do-nothing stub answers 0, which counts as success.
    const std::uint32_t fd = k.call(0xA0, 0x00, {k.str("tty:"), 2});
    EXPECT_EQ(fd, 2u);  // 0 and 1 are the standard files
    const std::uint32_t fcb = fcb_address(2);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::status), 2u);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::dcb), 0x6EE0u);

    const std::uint32_t text = k.str("hello, tty\n");
    // The console transfer routine is entered with a1 = 2 and the buffer
    // and length in the FCB.
    const BiosCallOutcome o = k.enter(0xB0, 0x35, {fd, text, 11, 0});
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x1580u);
    EXPECT_EQ(k.r[4], fcb);
    EXPECT_EQ(k.r[5], 2u);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::transfer_address), text);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::transfer_length), 11u);
    // Drops the frame that enter pushed, as the routine was not run; otherwise call would report a
    // wrong sp.
    k.r[29] = kFilesStack;

    EXPECT_EQ(k.call(0xA0, 0x03, {fd, text, 11}), 11u);
    EXPECT_EQ(k.call(0xA0, 0x03, {1, text, 5}), 5u);  // standard output
    EXPECT_EQ(k.console, "hello, tty\nhello");
    EXPECT_EQ(k.call(0xA0, 0x02, {fd, 0x80030000, 4}), 0u);  // the console gives nothing
    EXPECT_EQ(k.call(0xA0, 0x04, {fd}), 2u);
    EXPECT_EQ(peek_word(k.bus, fcb + fcb::status), 0u);
    // The first close cleared the status word, so the same descriptor is now refused.
    EXPECT_EQ(k.call(0xA0, 0x04, {fd}), 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 9u);
}

TEST(HleFiles, ContinuationFrameOfAHandedOverRead) {
    Kernel k;
    // A block open on cdrom.
    fill_fcb(k.bus, fcb_address(3), 0x6F30, 0, 1);
    // The flags of cdrom have bit 2 set, so buffer and length travel in a1 and a2 and not in the
    // block.
    const BiosCallOutcome o = k.enter(0xA0, 0x02, {3, 0x80030000, 100, 0});
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x15A4u);  // K(29h)
    EXPECT_EQ(k.r[29], kFilesStack - 32);
    EXPECT_EQ(k.r[31], 0x1540u);
    // The three frame words lie above 16 unused bytes: return address, kind (2 is a transfer) and
    // file block.
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 16), kFilesCaller);
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 20), 2u);
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 24), fcb_address(3));
    EXPECT_EQ(k.r[4], fcb_address(3));
    EXPECT_EQ(k.r[5], 0x80030000u);
    EXPECT_EQ(k.r[6], 100u);
    EXPECT_EQ(k.r[7], 0u);
}

TEST(HleFiles, ErrorsOfTheFileCalls) {
    Kernel k;
    struct Case {
        const char* what;
        std::uint32_t vector;
        std::uint32_t fn;
        std::array<std::uint32_t, 4> args;
        std::uint32_t v0;
        std::uint32_t error;
    };
    const std::uint32_t open_fd = k.call(0xA0, 0x00, {k.str("tty:"), 3});
    ASSERT_EQ(open_fd, 2u);
    // Calls that give a descriptor or a position fail with -1, path operations with 0. pad0 is
    // read from its end as the name p with unit 0xAD0, since a and d are hex digits; no such
    // device exists.
    const Case cases[] = {
        {"read of descriptor 16", 0xA0, 0x02, {16, 0x80030000, 4}, 0xFFFFFFFF, 9},
        {"read of a closed descriptor", 0xB0, 0x34, {5, 0x80030000, 4}, 0xFFFFFFFF, 9},
        {"write of 0 bytes", 0xA0, 0x03, {open_fd, 0x80030000, 0}, 0xFFFFFFFF, 22},
        {"close of 16", 0xB0, 0x36, {16}, 0xFFFFFFFF, 9},
        {"lseek of a closed file", 0xA0, 0x01, {7, 0, 0}, 0xFFFFFFFF, 9},
        {"lseek whence 3", 0xA0, 0x01, {open_fd, 4, 3}, 0xFFFFFFFF, 22},
        {"device in capitals", 0xA0, 0x00, {k.str("CDROM:\\A"), 1}, 0xFFFFFFFF, 19},
        {"32-byte device name", 0xA0, 0x00, {k.str(std::string(32, 'x') + ":"), 1}, 0xFFFFFFFF, 19},
        {"no colon", 0xA0, 0x00, {k.str("tty"), 1}, 0xFFFFFFFF, 19},
        {"unknown device", 0xB0, 0x32, {k.str("pad0:"), 1}, 0xFFFFFFFF, 19},
        {"erase on an unknown device", 0xB0, 0x45, {k.str("xx:A")}, 0, 19},
        {"rename across devices", 0xB0, 0x44, {k.str("bu00:A"), k.str("cdrom:B")}, 0, 18},
        {"rename to an unknown device", 0xB0, 0x44, {k.str("bu00:A"), k.str("zz:B")}, 0, 19},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a code left by the case before cannot pass.
        poke_word(k.bus, kErrnoWord, 0);
        EXPECT_EQ(k.call(c.vector, c.fn, c.args), c.v0) << c.what;
        EXPECT_EQ(k.errno_word(), c.error) << c.what;
    }
    // The FCB's own error word is not touched by the front ends.
    EXPECT_EQ(peek_word(k.bus, fcb_address(2) + fcb::error), 0u);
    // _get_error: the open file's word, or -1.
    poke_word(k.bus, fcb_address(2) + fcb::error, 17);
    // Reads the word just stored in block 2; below, 9 is in range but closed and 16 is out of
    // range.
    EXPECT_EQ(k.call(0xB0, 0x55, {2}), 17u);
    EXPECT_EQ(k.call(0xB0, 0x55, {9}), 0xFFFFFFFFu);
    EXPECT_EQ(k.call(0xB0, 0x55, {16}), 0xFFFFFFFFu);
    // A device name of 31 bytes still parses (and is unknown).
    EXPECT_FALSE(parse_device_name(k.bus, k.str(std::string(31, 'x') + ":")));
}

TEST(HleFiles, UnitsAndDeviceNames) {
    Kernel k;
    // Units are hexadecimal in either case: Ff is 0xFF and 10 is 0x10. rest counts from the start
    // of the path, so bu00: gives 5.
    const struct {
        const char* path;
        std::uint32_t dcb;
        std::uint32_t unit;
        std::uint32_t rest;  // offset of the part after ':'
    } cases[] = {
        {"bu00:SAVE", 0x6F80, 0x00, 5}, {"bu10:SAVE", 0x6F80, 0x10, 5}, {"cdrom:\\A", 0x6F30, 0, 6},
        {"cdrom0:", 0x6F30, 0, 7},      {"tty:", 0x6EE0, 0, 4},         {"buFf:x", 0x6F80, 0xFF, 5},
    };
    for (const auto& c : cases) {
        const std::uint32_t at = k.str(c.path);
        const auto d = parse_device_name(k.bus, at);
        ASSERT_TRUE(d) << c.path;
        EXPECT_EQ(d->dcb, c.dcb) << c.path;
        EXPECT_EQ(d->unit, c.unit) << c.path;
        EXPECT_EQ(d->rest, at + c.rest) << c.path;
    }
    // "cdromA:" is the device "cdrom" with unit 0xA; "cd:" names nothing.
    EXPECT_EQ(parse_device_name(k.bus, k.str("cdromA:"))->unit, 0xAu);
    // c and d are both hex digits, so the whole name is taken as unit 0xCD and an empty name is
    // left, as with a lone ':'.
    EXPECT_FALSE(parse_device_name(k.bus, k.str("cd:")));
    EXPECT_FALSE(parse_device_name(k.bus, k.str(":")));
    EXPECT_FALSE(parse_device_name(k.bus, 0x1F000000));  // 0xFF bytes, no ':'
}

TEST(HleFiles, SixteenFilesAndLseek) {
    Kernel k;
    const std::uint32_t path = k.str("tty:");
    // Descriptors 0 and 1 are taken from boot, so 14 opens fill the 16 blocks.
    for (std::uint32_t n = 2; n < 16; ++n) {
        EXPECT_EQ(k.call(0xA0, 0x00, {path, 1}), n);
    }
    EXPECT_EQ(k.call(0xA0, 0x00, {path, 1}), 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 24u);
    // Path operations with no free block return 0 with errno 24.
    EXPECT_EQ(k.call(0xB0, 0x45, {k.str("bu00:A")}), 0u);
    EXPECT_EQ(k.errno_word(), 24u);

    EXPECT_EQ(k.call(0xA0, 0x01, {5, 100, 0}), 100u);
    // 100 + 0xFFFFFFF0 keeps its low 32 bits, which is 84. On the next line whence 2 ignores the
    // 1000 and returns the same 84.
    EXPECT_EQ(k.call(0xA0, 0x01, {5, 0xFFFFFFF0, 1}), 100u - 16);  // 32-bit wrap
    EXPECT_EQ(k.call(0xA0, 0x01, {5, 1000, 2}), 84u);              // not the end
    EXPECT_EQ(peek_word(k.bus, fcb_address(5) + fcb::position), 84u);
    // Mode 0 leaves the block looking free.
    EXPECT_EQ(k.call(0xA0, 0x04, {15}), 15u);
    EXPECT_EQ(k.call(0xA0, 0x00, {path, 0}), 15u);
    EXPECT_EQ(peek_word(k.bus, fcb_address(15)), 0u);
}

TEST(HleFiles, PathOperationsHandOverToTheDevice) {
    Kernel k;
    const std::uint32_t a = k.str("bu00:A");
    const std::uint32_t b = k.str("bu10:B");
    // Two units of one device share a control block, so this is not a rename across devices.
    const BiosCallOutcome o = k.enter(0xB0, 0x44, {a, b, 0, 0});
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x1500u + 4 * 0x2B);
    const std::uint32_t f = fcb_address(2);
    EXPECT_EQ(k.r[4], f);
    EXPECT_EQ(k.r[5], a + 5);
    EXPECT_EQ(k.r[6], f);
    EXPECT_EQ(k.r[7], b + 5);
    EXPECT_EQ(peek_word(k.bus, f + fcb::status), 1u);
    EXPECT_EQ(peek_word(k.bus, f + fcb::unit), 0u);
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 20), 4u);
    // The routine answers 0: the call returns 1 and frees the block.
    k.r[2] = 0;
    // Stands for the routine's return: r[2] holds its answer and sp still points to the frame.
    const BiosCallOutcome done = hle_bios_dispatch(0x1540, k.bus, k.r);
    EXPECT_EQ(done.kind, BiosCallKind::Return);
    EXPECT_EQ(done.v0, 1u);
    EXPECT_EQ(done.target, kFilesCaller);
    EXPECT_EQ(peek_word(k.bus, f + fcb::status), 0u);

    // A routine failing with the FCB's error word, and one leaving none.
    for (const std::uint32_t error : {2u, 0u}) {
        k.r[29] = kFilesStack;
        (void)k.enter(0xB0, 0x45, {k.str("bu00:GONE"), 0, 0, 0});
        // Stored after enter, because taking the block clears its error word. The block is freed
        // at the end of each round, so f is right for both.
        poke_word(k.bus, f + fcb::error, error);
        k.r[2] = 0xFFFFFFFF;
        const BiosCallOutcome failed = hle_bios_dispatch(0x1540, k.bus, k.r);
        EXPECT_EQ(failed.v0, 0u);
        EXPECT_EQ(k.errno_word(), error == 0 ? 16u : error);
    }
    // format reaches routine 0x3C, undelete 0x30.
    k.r[29] = kFilesStack;
    // Slot 0x3C of bu holds K(2Ah) and slot 0x30 K(2Ch). This call is left unfinished, so its
    // block stays taken and the next enter uses another.
    EXPECT_EQ(k.enter(0xB0, 0x41, {k.str("bu00:"), 0, 0, 0}).target, 0x1500u + 4 * 0x2A);
    k.r[29] = kFilesStack;
    EXPECT_EQ(k.enter(0xB0, 0x46, {k.str("bu00:X"), 0, 0, 0}).target, 0x1500u + 4 * 0x2C);
}

TEST(HleFiles, FailedOpenFreesTheBlock) {
    Kernel k;
    (void)k.enter(0xA0, 0x00, {k.str("tty:"), 1, 0, 0});
    const std::uint32_t f = fcb_address(2);
    EXPECT_EQ(peek_word(k.bus, f), 1u);
    poke_word(k.bus, f + fcb::error, 2);
    k.r[2] = 0xFFFFFFFF;
    const BiosCallOutcome o = hle_bios_dispatch(0x1540, k.bus, k.r);
    EXPECT_EQ(o.v0, 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 2u);
    EXPECT_EQ(peek_word(k.bus, f), 0u);
    EXPECT_EQ(k.r[29], kFilesStack);
    // A transfer routine answering a negative count fails with 16.
    k.r[29] = kFilesStack;
    (void)k.enter(0xA0, 0x03, {1, 0x80030000, 4, 0});
    // This is -2 as a signed count. The block's error word is 0, so errno falls back to 16.
    k.r[2] = 0xFFFFFFFE;
    EXPECT_EQ(hle_bios_dispatch(0x1540, k.bus, k.r).v0, 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 16u);
}

TEST(HleFiles, DirectorySearch) {
    Kernel k;
    const std::uint32_t record = 0x80040000;
    EXPECT_EQ(k.call(0xB0, 0x43, {record}), 0u);  // no search yet
    const BiosCallOutcome o = k.enter(0xB0, 0x42, {k.str("cdrom:*"), record, 0, 0});
    EXPECT_EQ(o.target, 0x157Cu);  // K(1Fh): the disc has no listing
    const std::uint32_t block = fcb_address(2);
    EXPECT_EQ(peek_word(k.bus, kSearchFcbWord), block);
    EXPECT_EQ(peek_word(k.bus, block + fcb::status), 0u);
    EXPECT_EQ(peek_word(k.bus, block + fcb::dcb), 0x6F30u);
    EXPECT_EQ(peek_word(k.bus, block + fcb::device_flags), 0x14u);
    EXPECT_EQ(k.r[6], record);
    k.r[29] = kFilesStack;
    EXPECT_EQ(k.call(0xB0, 0x42, {k.str("cdrom:*"), record}), 0u);
    // open can still hand out the search block.
    EXPECT_EQ(k.call(0xA0, 0x00, {k.str("tty:"), 1}), 2u);
    // The open above rewrote the device fields of the shared block, so the search goes on with tty
    // in place of cdrom.
    const BiosCallOutcome next = k.enter(0xB0, 0x43, {record, 0, 0, 0});
    EXPECT_EQ(next.target, 0x157Cu);  // tty's slot 0x38
    EXPECT_EQ(k.r[4], block);
    EXPECT_EQ(k.r[5], record);
    k.r[29] = kFilesStack;
    EXPECT_EQ(k.call(0xB0, 0x42, {k.str("nodev:*"), record}), 0u);
}

TEST(HleFiles, RemovingAndAddingDevices) {
    Kernel k;
    // The call takes the bare name, with no ':'; the do-nothing stub in slot 0x48 serves as tty's
    // removal routine.
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("tty")}), 1u);
    EXPECT_EQ(peek_word(k.bus, 0x6EE0), 0u);
    EXPECT_EQ(k.call(0xA0, 0x00, {k.str("tty:"), 1}), 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 19u);
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("tty")}), 0u);

    // Installed already: nothing changes.
    EXPECT_EQ(k.call(0xA0, 0x96), 1u);
    // cdrom is still in block 1, so the free block 0 must stay empty.
    EXPECT_EQ(peek_word(k.bus, 0x6EE0), 0u);
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("cdrom")}), 1u);
    EXPECT_EQ(k.call(0xA0, 0x96), 1u);  // into DCB 0, the first free one
    EXPECT_EQ(peek_word(k.bus, 0x6EE0), 0x318Cu);
    EXPECT_EQ(peek_word(k.bus, 0x6EEC), 0x3192u);
    EXPECT_EQ(peek_word(k.bus, 0x6EE0 + 0x14), 0x15A0u);
    EXPECT_EQ(peek_word(k.bus, 0x6EE0 + 0x18), 0x157Cu);
    EXPECT_EQ(peek_word(k.bus, 0x6F30), 0u);
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("bu")}), 1u);
    // Blocks 1 and 2 are both free by now, so bu lands in block 1.
    EXPECT_EQ(k.call(0xA0, 0x97), 1u);
    EXPECT_EQ(peek_word(k.bus, 0x6F30), 0x3199u);

    // A game's device: its initialisation routine is guest code.
    std::array<std::uint32_t, 20> dcb{};
    dcb[0] = k.str("mine");
    dcb[1] = 0x14;
    dcb[4] = 0x80050000;  // initialisation
    dcb[0x48 / 4] = 0x157C;  // removal
    const std::uint32_t block = 0x80045000;
    for (std::uint32_t i = 0; i < 20; ++i) {
        poke_word(k.bus, block + 4 * i, dcb[i]);
    }
    const BiosCallOutcome o = k.enter(0xB0, 0x47, {block, 0, 0, 0});
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x80050000u);
    EXPECT_EQ(k.r[4], 0u);
    EXPECT_EQ(peek_word(k.bus, 0x6F80), dcb[0]);  // DCB 2, freed by DelDrv of bu
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 20), 5u);
    EXPECT_EQ(peek_word(k.bus, k.r[29] + 24), 0x6F80u);
    // An arbitrary answer still gives 1: the result of an initialisation routine is ignored.
    k.r[2] = 0x1234;
    EXPECT_EQ(hle_bios_dispatch(0x1540, k.bus, k.r).v0, 1u);
    EXPECT_EQ(find_device(k.bus, "mine"), 0x6F80u);

    // Fill the table: 3 and 4 free slots remain after DCB 0-2 ... up to 9.
    poke_word(k.bus, block + 0x10, 0x157C);
    // The stub now in word 4 lets call finish, since nothing here runs MIPS code. Equal names are
    // accepted, so blocks 2 to 9 end up holding mine, after cdrom and bu in blocks 0 and 1.
    for (std::uint32_t i = 3; i < 10; ++i) {
        k.r[29] = kFilesStack;
        EXPECT_EQ(k.call(0xB0, 0x47, {block}), 1u) << i;
    }
    EXPECT_EQ(k.call(0xB0, 0x47, {block}), 0u);  // the eleventh
    EXPECT_EQ(k.call(0xA0, 0x96), 1u);           // cdrom is there already
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("cdrom")}), 1u);
    // The lowest block with the name is removed, which is block 2 at 0x6F80.
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("mine")}), 1u);  // the first "mine"
    EXPECT_EQ(peek_word(k.bus, 0x6F80), 0u);
}

TEST(HleFiles, CdromComesBackIntoItsOwnBlock) {
    Kernel k;
    EXPECT_EQ(k.call(0xB0, 0x48, {k.str("cdrom")}), 1u);
    EXPECT_EQ(peek_word(k.bus, 0x6F30), 0u);
    EXPECT_EQ(k.call(0xA0, 0x00, {k.str("cdrom:\\X"), 1}), 0xFFFFFFFFu);
    EXPECT_EQ(k.errno_word(), 19u);
    EXPECT_EQ(k.call(0xA0, 0x96), 1u);
    EXPECT_EQ(peek_word(k.bus, 0x6F30), 0x318Cu);
    EXPECT_EQ(peek_word(k.bus, 0x6F30 + 0x24), 0x15A4u);
    // Block 1 was the lowest free one, so block 3 is not used.
    EXPECT_EQ(peek_word(k.bus, 0x6FD0), 0u);
}

TEST(HleFiles, FileCallsAreImplementedRows) {
    Kernel k;
    for (const auto& [vector, fn] : {std::pair{0xA0u, 0x00u}, {0xA0u, 0x01u}, {0xA0u, 0x04u}, {0xB0u, 0x33u},
                                     {0xB0u, 0x55u}, {0xA0u, 0x96u}, {0xA0u, 0x97u}, {0xB0u, 0x43u}}) {
        // Status 0 does not mean that the file call succeeded: the string address is no valid
        // descriptor, so lseek and close still answer -1 here.
        EXPECT_EQ(k.enter(vector, fn, {k.str("tty:"), 0, 0, 0}).status, 0u) << std::hex << vector << " " << fn;
        k.r[29] = kFilesStack;
    }
    EXPECT_TRUE(k.bus.hle.unimplemented_calls.empty());
}

}  // namespace
}  // namespace corvane
