/*
 * Carries out the kernel's disc calls (open, read and program loading) by driving the CD
 * controller and DMA channel 3 through bus accesses. The disc operations are state machines whose
 * progress lives in guest kernel words: a call does what it can, answers blocked, and expects to
 * be called again until it returns a value. cd_read_sectors at the bottom runs the controller's
 * command sequence, cd_find_path walks the directories with it, and cd_open, cd_read and load
 * build on these two. They share one engine state and one sector buffer, so one operation must
 * finish before another starts. cd_io_irq stands apart and turns a controller interrupt into a
 * kernel event.
 */
#include "emulator-core/hle/hle_cd_device.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cdrom/disc_files.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

// What the last three registers mean depends on the index written to the first, so the code
// selects an index before using them. Index 1, for example, makes kCdReg3 the interrupt flags and
// kCdReg2 the interrupt enable bits.
constexpr std::uint32_t kCdIndex = 0x1F801800;
constexpr std::uint32_t kCdReg1 = 0x1F801801;
constexpr std::uint32_t kCdReg2 = 0x1F801802;
constexpr std::uint32_t kCdReg3 = 0x1F801803;
constexpr std::uint32_t kDmaInterrupt = 0x1F8010F4;
constexpr std::uint32_t kDma3Address = 0x1F8010B0;
constexpr std::uint32_t kDma3Block = 0x1F8010B4;
constexpr std::uint32_t kDma3Control = 0x1F8010B8;

constexpr std::uint8_t kSetmode = 0x0E;
constexpr std::uint8_t kSetloc = 0x02;
constexpr std::uint8_t kReadN = 0x06;
constexpr std::uint8_t kPause = 0x09;

constexpr std::uint32_t kCdOpenStub = 0x15A0;  // K(28h)

// Controller accesses go through the bus and not through peek and poke, because they have effects:
// each read of kCdReg1 takes a byte out of the response FIFO.
std::uint8_t read8(Bus& bus, std::uint32_t a) { return bus_read8(bus, a); }
void write8(Bus& bus, std::uint32_t a, std::uint8_t v) { bus_write8(bus, a, a, v); }
void select(Bus& bus, std::uint8_t index) { write8(bus, kCdIndex, index); }

// Adds 6 for each full ten: 42 becomes 42 + 24 = 66, which is 0x42. The result is BCD for 0 to 99
// only.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>(v + (v / 10) * 6); }

// Reads the waiting response bytes (at most 16, the size of the response
// FIFO), storing them from `store` on when it is not 0.
void drain_response(Bus& bus, std::uint32_t store) {
    // Status bit 5 says that a response byte is waiting. The cap of 16 ends the loop even if the
    // bit stays set.
    for (std::uint32_t i = 0; i < 16 && (read8(bus, kCdIndex) & 0x20) != 0; ++i) {
        // The byte is read even when it is not stored, since the read is what empties the FIFO.
        const std::uint8_t b = read8(bus, kCdReg1);
        if (store != 0) {
            poke_byte(bus, store + i, b);
        }
    }
}

// Common end of a sector run, good or failed: drops the data request, puts back the interrupt
// enable bits saved at the start and returns the engine to state 0, so the next call begins a new
// run.
CdStep finish(Bus& bus, CdStep result) {
    select(bus, 0);
    write8(bus, kCdReg3, 0);
    select(bus, 1);
    write8(bus, kCdReg2, static_cast<std::uint8_t>(word(bus, cd_word::saved_enable)));
    set(bus, cd_word::engine_state, 0);
    return result;
}

// Moves one sector from the controller to run_dest. The data request and the channel's enable bit
// come first and the control word last, because that write starts the channel.
void start_sector_transfer(Bus& bus) {
    select(bus, 0);
    write8(bus, kCdReg3, 0x80);  // want data
    write32(bus, kDmaControl, read32(bus, kDmaControl) | 0x8000);
    // Keeps the low 24 bits, word aligned: 0x80010000 becomes 0x00010000.
    write32(bus, kDma3Address, word(bus, cd_word::run_dest) & 0x00FFFFFC);
    write32(bus, kDma3Block, 0x00010200);  // one block of 512 words
    // Bit 24 marks the channel as busy; cd_read_sectors polls it in state 5 to see the transfer
    // end.
    write32(bus, kDma3Control, 0x11000000);
}

// Latin-1 bytes as UTF-8 text.
void append_latin1(std::string& out, std::uint8_t b) {
    if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        // Two bytes for 0x80 and up: 0xE9 becomes 0xC3 0xA9. Paths and directory names both pass
        // through here, so they can be compared as strings.
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
}

// Reads at most 128 bytes and stops early at a NUL or an unreadable byte; an unreadable address
// gives an empty path.
std::string guest_path(const Bus& bus, std::uint32_t address) {
    std::string out;
    for (std::uint32_t i = 0; i < 128; ++i) {
        const auto b = peek_byte(bus, address + i);
        if (!b || *b == 0) {
            break;
        }
        append_latin1(out, *b);
    }
    return out;
}

// The name of the directory record at sector-buffer offset m: ASCII letters
// upper-cased, cut at the first ';'; bytes past the sector end are not read.
std::string record_name(const Bus& bus, std::uint32_t m) {
    const std::uint32_t length = peek_byte(bus, kCdSectorBuffer + m + 32).value_or(0);
    std::string out;
    // For a record at m = 2000 the second condition allows 15 name bytes at most, whatever the
    // length byte claims.
    for (std::uint32_t i = 0; i < length && m + 33 + i < 2048; ++i) {
        std::uint8_t b = peek_byte(bus, kCdSectorBuffer + m + 33 + i).value_or(0);
        if (b == ';') {
            break;
        }
        if (b >= 'a' && b <= 'z') {
            b = static_cast<std::uint8_t>(b - 0x20);
        }
        append_latin1(out, b);
    }
    return out;
}

// A final answer, found or failed, resets the lookup so the next path starts from the beginning.
// While the step is in progress the state is kept, or the lookup would start over on each call.
CdPathResult path_done(Bus& bus, CdStep step, std::uint32_t lba = 0, std::uint32_t size = 0) {
    if (step != CdStep::InProgress) {
        set(bus, cd_word::lookup_state, 0);
    }
    return {step, lba, size};
}

// r[kA0] is the file control block and the next register the path. The block is written only once
// the lookup has ended, so a blocked call leaves it as it was.
HleCallResult cd_open(Bus& bus, const Regs& r) {
    const std::uint32_t f = r[kA0];
    const CdPathResult p = cd_find_path(bus, r[kA0 + 1]);
    switch (p.step) {
        case CdStep::InProgress:
            return HleCallResult::blocked();
        case CdStep::Done:
            set(bus, f + fcb::first_sector, p.lba);
            set(bus, f + fcb::size, p.size);
            set(bus, f + fcb::unit, 0);
            return HleCallResult::ret(0);
        case CdStep::Failed:
            break;
    }
    set(bus, f + fcb::error, file_error::no_such_file);
    return HleCallResult::ret(kFail);
}

// Works in three phases held in read_state: 0 checks and fixes the length, 1 reads the whole
// sectors straight into the caller's buffer, 2 fetches the partial last sector through the sector
// buffer. The file position moves only at the end, so each repeated call derives the same first
// sector from it.
HleCallResult cd_read(Bus& bus, const Regs& r) {
    const std::uint32_t f = r[kA0];
    const std::uint32_t buffer = r[kA0 + 1];
    const std::uint32_t position = word(bus, f + fcb::position);
    // Every failure resets read_state, so the next read starts with its own checks.
    const auto failed = [&](std::uint32_t error) {
        set(bus, cd_word::read_state, 0);
        set(bus, f + fcb::error, error);
        return HleCallResult::ret(kFail);
    };
    const std::uint32_t state = word(bus, cd_word::read_state);
    if (state == 0) {
        const std::uint32_t size = word(bus, f + fcb::size);
        // Reads must start on a sector boundary and before the end of the file; an empty file
        // therefore fails at position 0. The length is then cut to what is left: size 5000,
        // position 4096 and a request for 2048 give 904.
        if (position % 2048 != 0 || position >= size) {
            return failed(file_error::invalid_argument);
        }
        set(bus, cd_word::read_length, std::min(size - position, r[kA0 + 2]));
        set(bus, cd_word::read_state, 1);
        return HleCallResult::blocked();
    }
    // The stored length is used from here on, not the register, because it has already been cut to
    // the file's end.
    const std::uint32_t length = word(bus, cd_word::read_length);
    const std::uint32_t first = position / 2048 + word(bus, f + fcb::first_sector);
    if (state == 1) {
        // A length of 5000 reads two sectors here and leaves 904 bytes for phase 2. With less than
        // 2048 the count is 0, which cd_read_sectors answers with Done at once.
        switch (cd_read_sectors(bus, first, length / 2048, buffer)) {
            case CdStep::InProgress:
                return HleCallResult::blocked();
            case CdStep::Failed:
                return failed(file_error::device_failure);
            case CdStep::Done:
                break;
        }
        if ((length & 0x7FF) != 0) {
            set(bus, cd_word::read_state, 2);
            return HleCallResult::blocked();
        }
    } else {
        // The sector after the whole ones goes to the sector buffer, because DMA moves full
        // sectors and would write past the end of the caller's buffer.
        switch (cd_read_sectors(bus, first + length / 2048, 1, kCdSectorBuffer)) {
            case CdStep::InProgress:
                return HleCallResult::blocked();
            case CdStep::Failed:
                return failed(file_error::device_failure);
            case CdStep::Done:
                break;
        }
        // Where the tail belongs in the caller's buffer: 4096 for a length of 5000.
        const std::uint32_t whole = length & ~0x7FFu;
        for (std::uint32_t i = 0; i < (length & 0x7FF); ++i) {
            poke_byte(bus, buffer + whole + i, peek_byte(bus, kCdSectorBuffer + i).value_or(0));
        }
    }
    set(bus, cd_word::read_state, 0);
    set(bus, f + fcb::position, position + length);
    return HleCallResult::ret(length);
}

// Acts only when the CD bit is both raised and enabled; otherwise it returns 0 and touches no
// controller register.
HleCallResult cd_io_irq(Bus& bus, Regs& r) {
    if ((read32(bus, kIStat) & read32(bus, kIMask) & 4) == 0) {
        return HleCallResult::ret(0);
    }
    select(bus, 1);
    // The type has to be read before the acknowledgement below, which clears it.
    const std::uint8_t t = read8(bus, kCdReg3);
    drain_response(bus, cd_word::irq_response);
    select(bus, 1);
    // The controller is acknowledged before the interrupt status register. There a written 0
    // clears a bit and a 1 leaves it, so 0xFFFFFFFB clears bit 2 alone.
    write8(bus, kCdReg3, 7);
    write32(bus, kIStat, 0xFFFFFFFB);
    set(bus, cd_word::irq_type, t & 7u);
    // Each interrupt type has its own event spec; type 5 and the unexpected ones share 0x8000.
    std::uint32_t spec;
    switch (t & 7) {
        case 1: spec = 0x0040; break;
        case 2: spec = 0x0020; break;
        case 3: spec = 0x0010; break;
        case 4: spec = 0x0080; break;
        default: spec = 0x8000; break;
    }
    const KernelLayout& k = hle_kernel_image_once();
    // Control goes to the kernel's event delivery as if it had been called with class and spec.
    // The return address makes it end in the return from the exception and not in the code that
    // was running.
    r[kA0] = 0xF0000003;
    r[kA0 + 1] = spec;
    r[kRa] = k.return_from_exception;
    return HleCallResult::jump(k.deliver_event);
}

// How far a load goes: Test stops after the header, Load also reads the program text, and Exec
// then starts the program.
enum class LoadCall : std::uint8_t { Test, Load, Exec };

// LoadTest, Load and LoadExec's loading of the disc path at `path`:
// Return 1 or 0, or Blocked.
HleCallResult load(Bus& bus, std::uint32_t path, std::uint32_t header, LoadCall call) {
    // Each final result passes through here, so load_state is 0 again for the next load.
    const auto stop = [&](std::uint32_t v) {
        set(bus, cd_word::load_state, 0);
        return HleCallResult::ret(v);
    };
    // State 0 finds the file, state 1 reads and checks its header sector, and any later state
    // reads the text. `path` is used in state 0 only.
    switch (word(bus, cd_word::load_state)) {
        case 0: {
            const CdPathResult p = cd_find_path(bus, path);
            if (p.step == CdStep::InProgress) {
                return HleCallResult::blocked();
            }
            if (p.step == CdStep::Failed) {
                return stop(0);
            }
            set(bus, cd_word::load_lba, p.lba);
            set(bus, cd_word::load_size, p.size);
            set(bus, cd_word::load_state, 1);
            return HleCallResult::blocked();
        }
        case 1: {
            const CdStep s = cd_read_sectors(bus, word(bus, cd_word::load_lba), 1, kCdSectorBuffer);
            if (s == CdStep::InProgress) {
                return HleCallResult::blocked();
            }
            if (s == CdStep::Failed) {
                return stop(0);
            }
            constexpr char kMagic[] = "PS-X EXE";
            // Compared before anything is copied, so a file that is no executable leaves the
            // caller's header untouched.
            for (std::uint32_t i = 0; i < 8; ++i) {
                if (peek_byte(bus, kCdSectorBuffer + i).value_or(0) != static_cast<std::uint8_t>(kMagic[i])) {
                    return stop(0);
                }
            }
            // Copies 60 bytes from file offset 0x10; the text address and size used in the last
            // state then lie at +8 and +12 of the header.
            for (std::uint32_t i = 0; i < 15; ++i) {
                set(bus, header + 4 * i, word(bus, kCdSectorBuffer + 0x10 + 4 * i));
            }
            if (call == LoadCall::Test) {
                return stop(1);
            }
            set(bus, cd_word::load_state, 2);
            return HleCallResult::blocked();
        }
        default: {
            const std::uint32_t t_addr = word(bus, header + 8);
            const std::uint32_t t_size = word(bus, header + 12);
            // Rounds up, so a size of 5000 takes 3 sectors and 6144 bytes are written from t_addr
            // on. Adding 2047 before dividing could wrap for very large sizes; this form cannot.
            const std::uint32_t sectors = t_size / 2048 + (t_size % 2048 != 0 ? 1 : 0);
            // The text starts in the sector after the header. The address and size come from the
            // header again on every call, so it must stay unchanged until the load ends.
            const CdStep s = cd_read_sectors(bus, word(bus, cd_word::load_lba) + 1, sectors, t_addr);
            if (s == CdStep::InProgress) {
                return HleCallResult::blocked();
            }
            return stop(s == CdStep::Done ? 1 : 0);
        }
    }
}

std::optional<HleCallResult> load_call(Bus& bus, Regs& r, LoadCall call) {
    // The path is checked when the load starts only: the loaded text may
    // cover the caller's copy of it (LoadExec replaces the running program).
    std::uint32_t rest = 0;
    if (word(bus, cd_word::load_state) == 0) {
        // load_state stays 0 during the whole path lookup, so this check runs on each of those
        // calls. A name that does not parse, or a device whose open entry is not the CD stub, is
        // answered as unimplemented.
        const auto dev = parse_device_name(bus, r[kA0]);
        if (!dev || word(bus, dev->dcb + 0x14) != kCdOpenStub) {
            return HleCallResult::unimplemented();
        }
        rest = dev->rest;
    }
    // Exec keeps its header at a fixed kernel address, because its other two arguments are values
    // for that header and not a pointer to one.
    const std::uint32_t header = call == LoadCall::Exec ? kLoadExecHeader : r[kA0 + 1];
    HleCallResult res = load(bus, rest, header, call);
    if (res.how != HleCallResult::How::Return) {
        return res;
    }
    if (call == LoadCall::Load) {
        // Set only when the load returned 1, which is when new program text has been written to
        // memory.
        res.flush = res.value == 1;
        return res;
    }
    if (call == LoadCall::Test) {
        return res;
    }
    const KernelLayout& k = hle_kernel_image_once();
    // A failed Exec does not go back to its caller but jumps to the kernel's hang routine.
    if (res.value != 1) {
        return HleCallResult::jump(k.hang);
    }
    set(bus, kLoadExecHeader + 0x20, r[kA0 + 1]);
    set(bus, kLoadExecHeader + 0x24, r[kA0 + 2]);
    // The registers are overwritten only now, after the second and third arguments went into the
    // header at +0x20 and +0x24. A program that returns from exec ends in the hang routine, since
    // the caller's code may be gone.
    r[kA0] = kLoadExecHeader;
    r[kA0 + 1] = 1;
    r[kA0 + 2] = 0;
    r[kRa] = k.hang;
    HleCallResult jump = HleCallResult::jump(k.exec);
    jump.flush = true;
    return jump;
}

}  // namespace

// Parameters are queued before the command byte, because writing the command starts it with
// whatever the parameter FIFO holds.
void cd_send_command(Bus& bus, std::uint8_t command, std::initializer_list<std::uint8_t> params) {
    select(bus, 0);
    for (const std::uint8_t p : params) {
        write8(bus, kCdReg2, p);
    }
    select(bus, 0);
    write8(bus, kCdReg1, command);
}

// States: 1 waits for Setmode's answer, 2 for Setloc's, 3 for ReadN's, 4 for a sector, 5 for its
// DMA, 6 for Pause's answer and 7 for its completion. `lba`, `count` and `dest` matter only in
// state 0; later calls go by the stored run words, so a caller has to stay with its request until
// it is finished.
CdStep cd_read_sectors(Bus& bus, std::uint32_t lba, std::uint32_t count, std::uint32_t dest) {
    const std::uint32_t state = word(bus, cd_word::engine_state);
    if (state == 0) {
        if (count == 0) {
            return CdStep::Done;
        }
        select(bus, 0);
        set(bus, cd_word::saved_enable, read8(bus, kCdReg3) & 0x1Fu);
        // Turns the controller's interrupts off for the run, so its flags can be polled here
        // without raising the CD interrupt. Writing 0x1F clears flags left from before, which
        // state 1 could otherwise take for Setmode's answer.
        select(bus, 1);
        write8(bus, kCdReg2, 0);
        write8(bus, kCdReg3, 0x1F);
        set(bus, cd_word::run_lba, lba);
        set(bus, cd_word::run_left, count);
        set(bus, cd_word::run_dest, dest);
        cd_send_command(bus, kSetmode, {0x80});  // double speed
        set(bus, cd_word::engine_state, 1);
        return CdStep::InProgress;
    }
    if (state == 5) {
        // State 5 watches the DMA channel and not the controller's flags, so it is handled before
        // the flag polling below.
        if ((read32(bus, kDma3Control) & 0x01000000) != 0) {
            return CdStep::InProgress;
        }
        select(bus, 0);
        write8(bus, kCdReg3, 0);
        const std::uint32_t d = read32(bus, kDmaInterrupt);
        // A written 1 clears a DMA flag, so only bit 27, channel 3's, is acknowledged; the other
        // flags get 0 and stay, and the low 24 bits are written back unchanged. The DMA bit in the
        // interrupt status is cleared only when no other channel's flag is left.
        write32(bus, kDmaInterrupt, (d & 0x00FFFFFF) + 0x08000000);
        if ((read32(bus, kDmaInterrupt) & 0x7F000000) == 0) {
            write32(bus, kIStat, 0xFFFFFFF7);
        }
        const std::uint32_t n = word(bus, cd_word::run_left);
        set(bus, cd_word::run_left, n - 1);
        set(bus, cd_word::run_dest, word(bus, cd_word::run_dest) + 2048);
        // ReadN goes on delivering sectors until told to stop, so the last one is followed by
        // Pause; otherwise the run waits for the next sector.
        if (n == 1) {
            select(bus, 0);
            select(bus, 0);
            write8(bus, kCdReg1, kPause);
            set(bus, cd_word::engine_state, 6);
        } else {
            set(bus, cd_word::engine_state, 4);
        }
        return CdStep::InProgress;
    }
    select(bus, 1);
    const std::uint32_t t = read8(bus, kCdReg3) & 7u;
    if (t == 0) {
        return CdStep::InProgress;
    }
    // The answer's bytes are thrown away, as the interrupt type alone steers the states. The
    // acknowledgement then lets the controller report its next one.
    drain_response(bus, 0);
    select(bus, 1);
    write8(bus, kCdReg3, 7);
    // Type 5 is an error. In state 7 all sectors are already in memory and Pause has been
    // accepted, so the run still counts as done.
    if (t == 5) {
        return finish(bus, state == 7 ? CdStep::Done : CdStep::Failed);
    }
    if (state == 1 && t == 3) {
        const std::uint32_t run = word(bus, cd_word::run_lba);
        // Disc time starts two seconds (150 sectors) before sector 0, and the sum is capped so
        // that it cannot wrap. Sector 16 gives 166, sent as minute 0x00, second 0x02, frame 0x16.
        const std::uint32_t x = run > 0xFFFFFFFF - 150 ? 0xFFFFFFFF : run + 150;
        cd_send_command(bus, kSetloc, {bcd(x / 4500), bcd((x / 75) % 60), bcd(x % 75)});
        set(bus, cd_word::engine_state, 2);
    } else if (state == 2 && t == 3) {
        cd_send_command(bus, kReadN, {});
        set(bus, cd_word::engine_state, 3);
    } else if (state == 3 && t == 3) {
        set(bus, cd_word::engine_state, 4);
    } else if ((state == 3 || state == 4) && t == 1) {
        // Also reached from state 3, in case a sector is reported before ReadN's own answer was
        // seen.
        start_sector_transfer(bus);
        set(bus, cd_word::engine_state, 5);
    } else if (state == 6 && t == 3) {
        set(bus, cd_word::engine_state, 7);
    } else if (state == 7 && t == 2) {
        return finish(bus, CdStep::Done);
    }
    // A type that does not fit the state has been acknowledged and is otherwise ignored, such as
    // one more sector arriving while Pause is awaited.
    return CdStep::InProgress;
}

CdPathResult cd_find_path(Bus& bus, std::uint32_t path) {
    // The path is read again on every call, while the component reached is kept in kernel memory,
    // so the guest's string must not change during a lookup.
    const std::vector<std::string> parts = normalise_disc_path(guest_path(bus, path));
    // Every pass either returns or moves to a state that reads a sector
    // next, so the loop ends within a few passes.
    for (int pass = 0; pass < 8; ++pass) {
        switch (word(bus, cd_word::lookup_state)) {
            case 0:
                if (parts.empty()) {
                    return path_done(bus, CdStep::Failed);
                }
                // The root directory's place is looked up once and kept; 0 means not known yet,
                // and only then is the volume descriptor read.
                if (word(bus, cd_word::root_lba) != 0) {
                    set(bus, cd_word::lookup_component, 0);
                    set(bus, cd_word::lookup_lba, word(bus, cd_word::root_lba));
                    set(bus, cd_word::lookup_left, word(bus, cd_word::root_size));
                    set(bus, cd_word::lookup_state, 2);
                } else {
                    set(bus, cd_word::lookup_state, 1);
                }
                continue;
            case 1: {
                // Sector 16 holds the primary volume descriptor. Its root directory record starts
                // at byte 156, with the location at +2 (158) and the size at +10 (166).
                const CdStep s = cd_read_sectors(bus, 16, 1, kCdSectorBuffer);
                if (s != CdStep::Done) {
                    return path_done(bus, s);
                }
                const std::uint32_t root = word(bus, kCdSectorBuffer + 158);
                // A root directory at LBA 0 would read as "not looked up yet"
                // and send every later lookup back to sector 16.
                if (peek_byte(bus, kCdSectorBuffer).value_or(0) != 1 ||
                    peek_byte(bus, kCdSectorBuffer + 1).value_or(0) != 'C' || root == 0) {
                    return path_done(bus, CdStep::Failed);
                }
                set(bus, cd_word::root_lba, root);
                set(bus, cd_word::root_size, word(bus, kCdSectorBuffer + 166));
                set(bus, cd_word::lookup_state, 0);
                // Back to state 0, which now finds the root's place and starts with the first
                // component.
                continue;
            }
            default: {
                const CdStep s = cd_read_sectors(bus, word(bus, cd_word::lookup_lba), 1, kCdSectorBuffer);
                if (s != CdStep::Done) {
                    return path_done(bus, s);
                }
                const std::uint32_t index = word(bus, cd_word::lookup_component);
                if (index >= parts.size()) {  // the path changed under a lookup
                    return path_done(bus, CdStep::Failed);
                }
                const std::string& part = parts[index];
                // Version suffixes are cut on both sides, so "A.DAT;1" in the path and "A.DAT;1"
                // on the disc compare as "A.DAT".
                const std::string name = part.substr(0, part.find(';'));
                bool descended = false;
                // Steps from record to record by the length byte. A length of 0 means the rest of
                // the sector is unused, and stopping there also keeps the loop from standing
                // still.
                for (std::uint32_t m = 0; m <= 2047 && !descended;) {
                    const std::uint32_t length = peek_byte(bus, kCdSectorBuffer + m).value_or(0);
                    if (length == 0) {
                        break;
                    }
                    if (record_name(bus, m) == name) {
                        const std::uint32_t lba = word(bus, kCdSectorBuffer + m + 2);
                        const std::uint32_t size = word(bus, kCdSectorBuffer + m + 10);
                        const bool directory = (peek_byte(bus, kCdSectorBuffer + m + 25).value_or(0) & 2) != 0;
                        // The last component must be a file, and each one before it a directory; a
                        // match of the wrong kind ends the lookup as failed.
                        if (index + 1 == parts.size()) {
                            return directory ? path_done(bus, CdStep::Failed) : path_done(bus, CdStep::Done, lba, size);
                        }
                        if (!directory) {
                            return path_done(bus, CdStep::Failed);
                        }
                        set(bus, cd_word::lookup_component, index + 1);
                        set(bus, cd_word::lookup_lba, lba);
                        set(bus, cd_word::lookup_left, size);
                        // Ends the scan, since the remaining records belong to the parent
                        // directory; the next pass reads the first sector of the new one.
                        descended = true;
                    }
                    m += length;
                }
                if (!descended) {
                    const std::uint32_t left = word(bus, cd_word::lookup_left);
                    // Counts the directory's unread bytes: one of 4096 bytes goes on to a second
                    // sector with 2048 left, and fails if the name is not there either.
                    if (left <= 2048) {
                        return path_done(bus, CdStep::Failed);
                    }
                    set(bus, cd_word::lookup_left, left - 2048);
                    set(bus, cd_word::lookup_lba, word(bus, cd_word::lookup_lba) + 1);
                }
                continue;
            }
        }
    }
    return {CdStep::InProgress, 0, 0};
}

// Tables 0 and 3 are the only ones with calls handled here; nullopt tells the caller that this one
// is not among them. It differs from unimplemented(), which load_call returns for a handled call
// on a device it does not serve.
std::optional<HleCallResult> hle_cd_call(Bus& bus, std::uint8_t table, std::uint8_t function, Regs& r) {
    if (table == 0) {
        switch (function) {
            case 0x41: return load_call(bus, r, LoadCall::Test);
            case 0x42: return load_call(bus, r, LoadCall::Load);
            case 0x51: return load_call(bus, r, LoadCall::Exec);
            default: return std::nullopt;
        }
    }
    if (table == 3) {
        switch (function) {
            case 0x28: return cd_open(bus, r);
            case 0x29: return cd_read(bus, r);
            case 0x38: return cd_io_irq(bus, r);
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace corvane
