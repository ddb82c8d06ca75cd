/*
 * Serves the guest's file calls in two halves. The first checks the arguments, picks a file or
 * device block in guest RAM, pushes a small frame on the guest stack and jumps to the device's
 * routine. The second, kernel_file_continue, pops that frame once the routine has returned and
 * turns its v0 into the result of the call. Between the halves the state lives in guest RAM and
 * registers, so a device routine may itself be guest code. A zero status word marks a file block
 * as free, and a zero name word a device block.
 */
#include "emulator-core/hle/hle_files.hpp"

#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_services.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

// install_builtin_devices packs the six strings here in table order: tty at 0x3180, CONSOLE at
// 0x3184, cdrom at 0x318C and so on. The fixed addresses below depend on that order and on the
// string lengths.
constexpr std::uint32_t kStrings = 0x3180;

// Continuation kinds.
enum Kind : std::uint32_t {
    kOpen = 1,
    kTransfer = 2,
    kClose = 3,
    kPathOperation = 4,
    kAddDevice = 5,
    kRemoveDevice = 6,
    kDirectory = 7,
};

struct Slot {
    std::uint32_t offset;
    std::uint32_t kernel;  // K number
};

// slot_count is needed because unused array elements are zero: taken as slots they would write
// stub_of(0) over the name word at offset 0.
struct BuiltinDevice {
    std::string_view name;
    std::string_view description;
    std::uint32_t flags;
    std::uint32_t sector_size;
    std::array<Slot, 10> slots;
    std::uint32_t slot_count;
};

// The stub words are four bytes apart, so K(29h) is 0x1500 + 0xA4 = 0x15A4.
constexpr std::uint32_t stub_of(std::uint32_t k) { return 0x1500 + 4 * k; }

// Bit 2 of the flags is clear here and set in 0x14. It decides whether transfer uses the one
// routine at 0x18 or the pair at 0x24 and 0x28.
const BuiltinDevice kTty{"tty", "CONSOLE", 0x01, 1, {{{0x18, 0x20}}}, 1};
const BuiltinDevice kCdrom{"cdrom", "CD-ROM", 0x14, 0x800, {{{0x14, 0x28}, {0x24, 0x29}}}, 2};
const BuiltinDevice kBu{"bu",
                        "MEMORY CARD",
                        0x14,
                        0x80,
                        {{{0x14, 0x21},
                         {0x24, 0x22},
                         {0x28, 0x23},
                         {0x1C, 0x24},
                         {0x2C, 0x25},
                         {0x30, 0x2C},
                         {0x34, 0x26},
                         {0x38, 0x27},
                         {0x3C, 0x2A},
                         {0x44, 0x2B}}},
                        10};

// The string addresses written at boot: name and description per device.
constexpr std::uint32_t kCdromName = 0x318C;
constexpr std::uint32_t kCdromDescription = 0x3192;
constexpr std::uint32_t kBuName = 0x3199;
constexpr std::uint32_t kBuDescription = 0x319C;

void fill_dcb(Bus& bus, std::uint32_t dcb, const BuiltinDevice& d, std::uint32_t name, std::uint32_t description) {
    poke_word(bus, dcb + 0x00, name);
    poke_word(bus, dcb + 0x04, d.flags);
    poke_word(bus, dcb + 0x08, d.sector_size);
    poke_word(bus, dcb + 0x0C, description);
    // The 16 routine words are first set to the do-nothing stub, so a slot the device lacks can
    // still be called and nothing of an earlier device stays in the block. The real routines must
    // be written after this.
    for (std::uint32_t i = 0; i < 16; ++i) {
        poke_word(bus, dcb + 0x10 + 4 * i, kNopStub);
    }
    for (std::uint32_t i = 0; i < d.slot_count; ++i) {
        poke_word(bus, dcb + d.slots[i].offset, stub_of(d.slots[i].kernel));
    }
}

std::uint32_t write_string(Bus& bus, std::uint32_t at, std::string_view s) {
    for (const char c : s) {
        poke_byte(bus, at++, static_cast<std::uint8_t>(c));
    }
    poke_byte(bus, at++, 0);
    return at;
}

bool is_hex(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Only for characters that is_hex accepts. Setting bit 0x20 folds capitals into small letters: B
// is 0x42, becomes 0x62, and less 0x61 plus 10 gives 11.
std::uint32_t hex_value(std::uint8_t c) {
    if (c <= '9') {
        return c - '0';
    }
    return (c | 0x20u) - 'a' + 10;
}

void set_errno(Bus& bus, std::uint32_t code) { poke_word(bus, kErrnoWord, code); }

// The FCB of descriptor d when it is open.
std::optional<std::uint32_t> open_fcb(const Bus& bus, std::uint32_t d) {
    // d is unsigned, so the -1 of a failed open is refused here as well.
    if (d > 15) {
        return std::nullopt;
    }
    const std::uint32_t f = fcb_address(d);
    if (peek_word(bus, f + fcb::status) == 0) {
        return std::nullopt;
    }
    return f;
}

// Pushes the 32-byte continuation frame, points ra at K(10h), loads a0-a3
// and answers the Jump into the routine.
HleCallResult hand_to_device(Bus& bus, Regs& r, Kind kind, std::uint32_t block, std::array<std::uint32_t, 4> args,
                             std::uint32_t routine) {
    // With sp at 0x801FFF00 the words go to 0x801FFEF0, 0x801FFEF4 and 0x801FFEF8 and sp becomes
    // 0x801FFEE0, so kernel_file_continue finds them at sp + 16, 20 and 24. The 16 bytes below
    // them are the space a MIPS routine may use to store a0 to a3, so nothing is kept there.
    const std::uint32_t s = r[kSp];
    poke_word(bus, s - 16, r[kRa]);
    poke_word(bus, s - 12, kind);
    poke_word(bus, s - 8, block);
    r[kSp] = s - 32;
    r[kRa] = kFileContinueStub;
    for (std::uint32_t i = 0; i < 4; ++i) {
        r[kA0 + i] = args[i];
    }
    return HleCallResult::jump(routine);
}

HleCallResult open(Bus& bus, Regs& r) {
    const std::uint32_t path = r[kA0];
    const std::uint32_t mode = r[kA0 + 1];
    const auto dev = parse_device_name(bus, path);
    if (!dev) {
        set_errno(bus, file_error::no_such_device);
        return HleCallResult::ret(kFail);
    }
    const auto f = find_free_fcb(bus);
    if (!f) {
        set_errno(bus, file_error::no_free_fcb);
        return HleCallResult::ret(kFail);
    }
    // Filled before the jump because the routine is given the block's address. The name is checked
    // first, so an unknown device is reported as such even when no block is free.
    fill_fcb(bus, *f, dev->dcb, dev->unit, mode);
    return hand_to_device(bus, r, kOpen, *f, {*f, dev->rest, mode, 0}, peek_word(bus, dev->dcb + 0x14));
}

HleCallResult close(Bus& bus, Regs& r) {
    const auto f = open_fcb(bus, r[kA0]);
    if (!f) {
        set_errno(bus, file_error::bad_descriptor);
        return HleCallResult::ret(kFail);
    }
    // The block stays open while the device closes it; kernel_file_continue frees it afterwards.
    const std::uint32_t dcb = peek_word(bus, *f + fcb::dcb);
    return hand_to_device(bus, r, kClose, *f, {*f, 0, 0, 0}, peek_word(bus, dcb + 0x1C));
}

HleCallResult lseek(Bus& bus, const Regs& r) {
    const auto f = open_fcb(bus, r[kA0]);
    if (!f) {
        set_errno(bus, file_error::bad_descriptor);
        return HleCallResult::ret(kFail);
    }
    std::uint32_t position = peek_word(bus, *f + fcb::position);
    // a2 chooses the base: 0 sets the position, 1 adds a1 with 32-bit wrap, so a1 = 0xFFFFFFF0
    // moves 16 bytes back. No device routine is called.
    switch (r[kA0 + 2]) {
        case 0:
            position = r[kA0 + 1];
            break;
        case 1:
            position += r[kA0 + 1];
            break;
        case 2:  // the offset is ignored: this is not the end of the file
            break;
        default:
            set_errno(bus, file_error::invalid_argument);
            return HleCallResult::ret(kFail);
    }
    poke_word(bus, *f + fcb::position, position);
    return HleCallResult::ret(position);
}

// read (direction 1) and write (direction 2).
HleCallResult transfer(Bus& bus, Regs& r, std::uint32_t direction) {
    const std::uint32_t buffer = r[kA0 + 1];
    const std::uint32_t length = r[kA0 + 2];
    const auto f = open_fcb(bus, r[kA0]);
    if (!f || length == 0) {
        set_errno(bus, f ? file_error::invalid_argument : file_error::bad_descriptor);
        return HleCallResult::ret(kFail);
    }
    const std::uint32_t dcb = peek_word(bus, *f + fcb::dcb);
    // Devices with this bit get buffer and length in a1 and a2. The others get the direction in a1
    // and find buffer and length in the block, which is why those words are written before the
    // jump.
    if ((peek_word(bus, *f + fcb::device_flags) & 4) != 0) {
        const std::uint32_t routine = peek_word(bus, dcb + (direction == 1 ? 0x24 : 0x28));
        return hand_to_device(bus, r, kTransfer, *f, {*f, buffer, length, 0}, routine);
    }
    poke_word(bus, *f + fcb::transfer_address, buffer);
    poke_word(bus, *f + fcb::transfer_length, length);
    return hand_to_device(bus, r, kTransfer, *f, {*f, direction, 0, 0}, peek_word(bus, dcb + 0x18));
}

// format, rename, erase, undelete: the routine at `offset` of the device.
HleCallResult path_operation(Bus& bus, Regs& r, std::uint32_t offset, bool two_paths) {
    const auto first = parse_device_name(bus, r[kA0]);
    if (!first) {
        set_errno(bus, file_error::no_such_device);
        return HleCallResult::ret(0);
    }
    std::uint32_t second_rest = 0;
    if (two_paths) {
        const auto second = parse_device_name(bus, r[kA0 + 1]);
        if (!second) {
            set_errno(bus, file_error::no_such_device);
            return HleCallResult::ret(0);
        }
        // Compares control blocks, not units, so bu00: to bu10: passes and bu00: to cdrom: does
        // not.
        if (second->dcb != first->dcb) {
            set_errno(bus, file_error::cross_device);
            return HleCallResult::ret(0);
        }
        second_rest = second->rest;
    }
    const auto f = find_free_fcb(bus);
    if (!f) {
        set_errno(bus, file_error::no_free_fcb);
        return HleCallResult::ret(0);
    }
    // Mode 1 holds the block while the routine runs; kernel_file_continue frees it on success and
    // on failure. It is taken last, so a bad name leaves no block occupied.
    fill_fcb(bus, *f, first->dcb, first->unit, 1);
    return hand_to_device(bus, r, kPathOperation, *f, {*f, first->rest, *f, second_rest},
                          peek_word(bus, first->dcb + offset));
}

HleCallResult firstfile2(Bus& bus, Regs& r) {
    const std::uint32_t record = r[kA0 + 1];
    const auto dev = parse_device_name(bus, r[kA0]);
    if (!dev) {
        return HleCallResult::ret(0);
    }
    // The first search picks a free block and keeps its address, so later searches use the same
    // block.
    std::uint32_t block = peek_word(bus, kSearchFcbWord);
    if (block == 0) {
        const auto f = find_free_fcb(bus);
        if (!f) {
            return HleCallResult::ret(0);
        }
        block = *f;
        poke_word(bus, kSearchFcbWord, block);
    }
    // The status word stays as it is, so open may still hand this block out.
    poke_word(bus, block + fcb::unit, dev->unit);
    poke_word(bus, block + fcb::device_flags, peek_word(bus, dev->dcb + 0x04));
    poke_word(bus, block + fcb::dcb, dev->dcb);
    return hand_to_device(bus, r, kDirectory, block, {block, dev->rest, record, 0}, peek_word(bus, dev->dcb + 0x34));
}

HleCallResult nextfile(Bus& bus, Regs& r) {
    const std::uint32_t block = peek_word(bus, kSearchFcbWord);
    if (block == 0) {
        return HleCallResult::ret(0);
    }
    // The device is the one the search block names now, so a later open that took the block also
    // decides where this call goes.
    const std::uint32_t dcb = peek_word(bus, block + fcb::dcb);
    if (dcb == 0) {
        return HleCallResult::ret(0);
    }
    return hand_to_device(bus, r, kDirectory, block, {block, r[kA0], 0, 0}, peek_word(bus, dcb + 0x38));
}

HleCallResult add_drv(Bus& bus, Regs& r) {
    for (std::uint32_t i = 0; i < kDcbCount; ++i) {
        const std::uint32_t dcb = dcb_address(i);
        if (peek_word(bus, dcb) != 0) {
            continue;
        }
        // Word 0 of the copy is the name pointer, so the string itself must stay where the guest
        // has it. Once copied, the device can be found by name, even before its initialisation
        // routine at 0x10 has run.
        for (std::uint32_t w = 0; w < 20; ++w) {
            poke_word(bus, dcb + 4 * w, peek_word(bus, r[kA0] + 4 * w));
        }
        return hand_to_device(bus, r, kAddDevice, dcb, {0, 0, 0, 0}, peek_word(bus, dcb + 0x10));
    }
    return HleCallResult::ret(0);
}

HleCallResult del_drv(Bus& bus, Regs& r) {
    const auto dcb = find_device(bus, guest_string(bus, r[kA0], 16));
    if (!dcb) {
        return HleCallResult::ret(0);
    }
    // The name word is cleared only when the routine has returned, so the device is still listed
    // while its removal routine runs.
    return hand_to_device(bus, r, kRemoveDevice, *dcb, {0, 0, 0, 0}, peek_word(bus, *dcb + 0x48));
}

// AddCDROMDevice and AddMemCardDevice.
HleCallResult add_builtin(Bus& bus, const BuiltinDevice& d, std::uint32_t name, std::uint32_t description) {
    // The whole table is searched for the name first, because a free block may lie before the
    // installed one: with tty removed, block 0 is free while cdrom is still in block 1, and adding
    // cdrom must change nothing.
    for (std::uint32_t i = 0; i < kDcbCount; ++i) {
        const std::uint32_t at = peek_word(bus, dcb_address(i));
        if (at != 0 && guest_string(bus, at, 16) == d.name) {
            return HleCallResult::ret(1);
        }
    }
    for (std::uint32_t i = 0; i < kDcbCount; ++i) {
        if (peek_word(bus, dcb_address(i)) == 0) {
            fill_dcb(bus, dcb_address(i), d, name, description);
            return HleCallResult::ret(1);
        }
    }
    return HleCallResult::ret(0);
}

HleCallResult get_error(const Bus& bus, const Regs& r) {
    const auto f = open_fcb(bus, r[kA0]);
    return HleCallResult::ret(f ? peek_word(bus, *f + fcb::error) : kFail);
}

// errno := the FCB's error word, or 16 when the device left none.
void set_errno_from(Bus& bus, std::uint32_t f) {
    const std::uint32_t e = peek_word(bus, f + fcb::error);
    set_errno(bus, e != 0 ? e : file_error::device_failure);
}

}  // namespace

std::optional<DeviceName> parse_device_name(const Bus& bus, std::uint32_t address) {
    std::array<std::uint8_t, 32> bytes{};
    std::uint32_t n = 0;
    // The ':' may be at index 31 at the latest. A zero byte or an unreadable address before it
    // means there is no device name.
    for (;; ++n) {
        if (n == 32) {
            return std::nullopt;
        }
        const auto b = peek_byte(bus, address + n);
        if (!b || *b == 0) {
            return std::nullopt;
        }
        if (*b == ':') {
            break;
        }
        bytes[n] = *b;
    }
    std::uint32_t k = 0;
    // Digits are taken from the end backwards, so in bu10 the scan stops at u and leaves the name
    // bu with unit 0x10. A device whose own name ends in a hex digit is split in the same way, so
    // a path does not reach it by its full name.
    while (k < n && is_hex(bytes[n - 1 - k])) {
        ++k;
    }
    std::uint32_t unit = 0;
    for (std::uint32_t i = n - k; i < n; ++i) {
        unit = (unit << 4) | hex_value(bytes[i]);
    }
    const auto dcb = find_device(bus, std::string_view(reinterpret_cast<const char*>(bytes.data()), n - k));
    if (!dcb) {
        return std::nullopt;
    }
    return DeviceName{*dcb, unit, address + n + 1};
}

std::optional<std::uint32_t> find_device(const Bus& bus, std::string_view name) {
    for (std::uint32_t i = 0; i < kDcbCount; ++i) {
        const std::uint32_t at = peek_word(bus, dcb_address(i));
        if (at == 0) {
            continue;
        }
        bool equal = true;
        // j runs one past the name to compare the terminator as well; without it cd would match
        // cdrom. An unreadable byte counts as different.
        for (std::uint32_t j = 0; j <= name.size() && equal; ++j) {
            const auto b = peek_byte(bus, at + j);
            const std::uint8_t want = j < name.size() ? static_cast<std::uint8_t>(name[j]) : 0;
            equal = b && *b == want;
        }
        if (equal) {
            return dcb_address(i);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> find_free_fcb(const Bus& bus) {
    for (std::uint32_t n = 0; n < kFcbCount; ++n) {
        if (peek_word(bus, fcb_address(n) + fcb::status) == 0) {
            return fcb_address(n);
        }
    }
    return std::nullopt;
}

// The descriptor word is left out: it is set at boot and returned by open, so it must survive
// reuse of the block. The mode becomes the status word, so 0 leaves the block free. Clearing error
// keeps an old code from reaching errno.
void fill_fcb(Bus& bus, std::uint32_t f, std::uint32_t dcb, std::uint32_t unit, std::uint32_t mode) {
    poke_word(bus, f + fcb::status, mode);
    poke_word(bus, f + fcb::unit, unit);
    poke_word(bus, f + fcb::transfer_address, 0);
    poke_word(bus, f + fcb::transfer_length, 0);
    poke_word(bus, f + fcb::position, 0);
    poke_word(bus, f + fcb::device_flags, peek_word(bus, dcb + 0x04));
    poke_word(bus, f + fcb::error, 0);
    poke_word(bus, f + fcb::dcb, dcb);
    poke_word(bus, f + fcb::size, 0);
    poke_word(bus, f + fcb::first_sector, 0);
}

// Only the first three device blocks are written, and files 2 to 15 get only their descriptor, so
// the RAM must already be zero for the rest to count as free.
void install_builtin_devices(Bus& bus) {
    std::uint32_t at = kStrings;
    std::uint32_t i = 0;
    for (const BuiltinDevice* d : {&kTty, &kCdrom, &kBu}) {
        const std::uint32_t name = at;
        at = write_string(bus, at, d->name);
        const std::uint32_t description = at;
        at = write_string(bus, at, d->description);
        fill_dcb(bus, dcb_address(i++), *d, name, description);
    }
    for (std::uint32_t n = 0; n < kFcbCount; ++n) {
        poke_word(bus, fcb_address(n) + fcb::descriptor, n);
    }
    // Descriptors 0 and 1 get status 1 and 2 and point to the first device block, which the loop
    // above gave to tty. Flag word 1 lacks bit 2, so their transfers go to tty's routine at 0x18.
    for (std::uint32_t n = 0; n < 2; ++n) {  // standard input and output
        poke_word(bus, fcb_address(n) + fcb::status, n + 1);
        poke_word(bus, fcb_address(n) + fcb::dcb, kDcbBase);
        poke_word(bus, fcb_address(n) + fcb::device_flags, 1);
    }
    cd_setup(bus);
}

std::optional<HleCallResult> hle_file_call(Bus& bus, std::uint8_t table, std::uint8_t function, Regs& r) {
    if (table == 0) {
        switch (function) {
            case 0x00: return open(bus, r);
            case 0x01: return lseek(bus, r);
            case 0x02: return transfer(bus, r, 1);
            case 0x03: return transfer(bus, r, 2);
            case 0x04: return close(bus, r);
            case 0x96: return add_builtin(bus, kCdrom, kCdromName, kCdromDescription);
            case 0x97: return add_builtin(bus, kBu, kBuName, kBuDescription);
            default: return std::nullopt;
        }
    }
    if (table == 1) {
        switch (function) {
            case 0x32: return open(bus, r);
            case 0x33: return lseek(bus, r);
            case 0x34: return transfer(bus, r, 1);
            case 0x35: return transfer(bus, r, 2);
            case 0x36: return close(bus, r);
            case 0x41: return path_operation(bus, r, 0x3C, false);
            case 0x42: return firstfile2(bus, r);
            case 0x43: return nextfile(bus, r);
            case 0x44: return path_operation(bus, r, 0x44, true);
            case 0x45: return path_operation(bus, r, 0x2C, false);
            case 0x46: return path_operation(bus, r, 0x30, false);
            case 0x47: return add_drv(bus, r);
            case 0x48: return del_drv(bus, r);
            case 0x55: return get_error(bus, r);
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

HleCallResult kernel_file_continue(Bus& bus, Regs& r) {
    // The frame is read through s, since sp is moved back at once. ra and sp are restored before
    // the kind is looked at, so a failed call also returns to its caller with its own stack.
    const std::uint32_t result = r[kV0];
    const std::uint32_t s = r[kSp];
    r[kRa] = peek_word(bus, s + 16);
    r[kSp] = s + 32;
    const std::uint32_t kind = peek_word(bus, s + 20);
    const std::uint32_t block = peek_word(bus, s + 24);
    const auto fail = [&] {
        set_errno_from(bus, block);
        return HleCallResult::ret(kFail);
    };
    switch (kind) {
        case kOpen:
            if (result == 0) {
                return HleCallResult::ret(peek_word(bus, block + fcb::descriptor));
            }
            // Frees the block first; the error word is a separate field and can still be read by
            // fail.
            poke_word(bus, block + fcb::status, 0);
            return fail();
        case kTransfer:
            // The count is taken as signed: 0 is a valid result, while 0xFFFFFFFE is -2 and fails.
            if (static_cast<std::int32_t>(result) >= 0) {
                return HleCallResult::ret(result);
            }
            return fail();
        case kClose:
            // Freed whatever the device answered, so a failed close also ends the use of the
            // descriptor.
            poke_word(bus, block + fcb::status, 0);
            if (result == 0) {
                return HleCallResult::ret(peek_word(bus, block + fcb::descriptor));
            }
            return fail();
        case kPathOperation:
            // The routine's 0 means success, while the guest gets 1 for success and 0 for failure.
            poke_word(bus, block + fcb::status, 0);
            if (result == 0) {
                return HleCallResult::ret(1);
            }
            set_errno_from(bus, block);
            return HleCallResult::ret(0);
        case kRemoveDevice:
            // Here block is a device block, and its word 0 is the name pointer. The routine's v0
            // is ignored.
            poke_word(bus, block, 0);
            return HleCallResult::ret(1);
        case kAddDevice:
            return HleCallResult::ret(1);
        default:
            return HleCallResult::ret(result);
    }
}

}  // namespace corvane
