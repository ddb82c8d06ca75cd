// The drive's moving parts: drive states, motor and play timers, the seek
// model, the timing of Play, ReadN/ReadS, SeekL/SeekP, Stop and Pause, the
// sector step with its queue of at most 7 sectors, drops and their traces,
// and disc insertion.

#include <algorithm>
#include <array>
#include <cstdio>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cdrom/cdrom_internal.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace cdrom_detail {

namespace {

// Whole milliseconds at the 33,868 cycles per millisecond of cd_seek_cycles: 1,914 ms, 597 ms and
// 1,749 ms. spin_up_delay picks at most one of them; the first is added to whatever is left of the
// spin-down.
constexpr Cycle kSpinFromSpinDown = 64'823'352;
constexpr Cycle kSpinFromAudio = 20'219'196;
constexpr Cycle kSpinFromStopped = 59'235'132;

// The larger value is picked first because the operands are unsigned and a plain a - b would wrap
// when b is ahead.
std::uint32_t distance(std::uint32_t a, std::uint32_t b) noexcept { return a > b ? a - b : b - a; }

// Leaves setloc_pending alone, so a caller that moves the head to this address clears the flag
// itself.
std::uint32_t setloc_lba(const CdRom& cd) noexcept {
    return msf_to_lba(cd.setloc_target[0], cd.setloc_target[1], cd.setloc_target[2]);
}

// Spin-up delay of a read or seek; turns the motor on and leaves audio mode.
Cycle spin_up_delay(CdRom& cd, Cycle now) {
    Cycle r = 0;
    // The spin-down test comes first because command_stop clears motor_on at once while
    // spin_down_until is still ahead; tested the other way round, a slowing disc would be charged
    // as a stopped one.
    if (cd.spin_down_until) {
        r = sat_add(sat_sub(*cd.spin_down_until, now), kSpinFromSpinDown);
        cd.spin_down_until.reset();
        // The motor is starting again, so the second response that command_stop attached must not
        // arrive.
        cancel_responses(cd, kCmdStop, 2);
    } else if (!cd.motor_on) {
        r = kSpinFromStopped;
    } else if (cd.audio_switch_pending) {
        r = kSpinFromAudio;
    }
    // These changes are made whatever the caller does with the delay: a fast read or seek drops
    // the returned cycles but still needs the motor on.
    cd.motor_on = true;
    cd.audio_switch_pending = false;
    return r;
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

void count_drop(CdRom& cd, std::uint32_t lba) {
    cd.dropped_sectors = sat_add(cd.dropped_sectors, std::uint64_t{1});
    cd.last_dropped_lba = lba;
}

}  // namespace

// Each spread point pairs a position out of 1000 with a delay in cycles. Two points at the same
// position make a jump, so at single speed nothing falls between 47,000 and 105,000.
Cycle read_ack_delay(const CdRom& cd) noexcept {
    // The console's drive answers a read either soon or about 70,000 cycles
    // later: two in five of its reads late at single speed, three in five
    // at double speed.
    static constexpr SpreadPoint kSingle[] = {{0, 34'400}, {600, 47'000}, {600, 105'000}, {1000, 113'000}};
    static constexpr SpreadPoint kDouble[] = {{0, 34'400}, {400, 47'000}, {400, 105'000}, {1000, 131'300}};
    const Cycle ack =
        (cd.mode & 0x80) ? spread_delay(cd, kDouble, kSpreadRead) : spread_delay(cd, kSingle, kSpreadRead);
    // The flag is needed because command_read has already cleared the play bit 0x80 from
    // status_bits by the time it asks for this delay.
    return ack + (cd.playing_at_command ? 112'896 : 0);
}

// Used by command_pause only when it stops a running read with the motor on and no play in
// progress; other pauses take the ordinary acknowledge delay.
Cycle pause_read_ack_delay(const CdRom& cd) noexcept {
    static constexpr SpreadPoint kSingle[] = {{0, 28'600}, {1000, 34'600}};
    static constexpr SpreadPoint kDouble[] = {{0, 33'900}, {300, 38'500}, {1000, 43'700}};
    return (cd.mode & 0x80) ? spread_delay(cd, kDouble, kSpreadRead) : spread_delay(cd, kSingle, kSpreadRead);
}

Cycle sector_period(const CdRom& cd) noexcept {
    if (fast_read_applies(cd)) {
        return kFastPeriod;
    }
    // The console's sectors come 416,000 to 470,000 cycles apart at single
    // speed and 186,500 to 249,800 at double speed, each early or late by a
    // little but on average at the drive's clock (75 and 150 a second here,
    // so XA audio keeps pace with the sound processor): sector n comes
    // `sector_jitter` after its tick of the clock, so a period is at most
    // 18,400 (23,500) cycles off and the periods of a read add up to the
    // clock's.
    const bool twice = (cd.mode & 0x80) != 0;
    const Cycle reach = twice ? 11'750 : 9'200;
    // With n = 0 there is no earlier sector, so the reach stands in for its jitter. The periods
    // then telescope: the first k of them sum to k clock periods plus the jitter of sector k - 1
    // minus the reach, and no error builds up.
    const std::uint32_t n = cd.sectors_since_read_start;
    const Cycle late = sector_jitter(cd, n, reach);
    const Cycle before = n > 0 ? sector_jitter(cd, n - 1, reach) : reach;
    // The jitter of this sector can be smaller than that of the one before, so it is added to the
    // period first; late minus before on its own could fall below zero.
    return sat_sub(sat_add(twice ? kDoublePeriod : kSinglePeriod, late), before);
}

// Shared by Play, Seek, Stop, Pause and disc insertion. Callers that need the old reading flag or
// status bits must save them first, as command_pause does. Buffered data is dropped by a separate
// clear_data call, which Seek, Stop and Pause do not make.
void stop_reading(CdRom& cd) {
    cd.reading = false;
    cd.reading_status_until = 0;
    cancel_data_ready(cd);
    cd.read_seek_pending = false;
    // Drops 0x80, set once play has started, and 0x40, set while play is still on its way there.
    cd.status_bits &= 0x3F;
    cd.play_start_at.reset();
    cd.cdda_frame_offset = 0;
}

void note_drop_from_queue(CdRom& cd, std::uint32_t lba) {
    // Tested before count_drop raises the counter, so the first lost sector is the one remembered
    // and the trace prints for that one alone.
    if (cd.dropped_sectors == 0) {
        cd.first_dropped_lba = lba;
        static const bool trace = switches::trace_sector_drop();
        if (trace) {
            // sector_step calls this before it pops the queue, so the dropped sector is still at
            // the front and size() - 1 counts the others. The queue must not be empty here, or the
            // subtraction wraps.
            std::fprintf(stderr,
                         "[drop] lba=%u read_lba=%u waiting=%zu reading=%s mode=0x%02X irq_flag=%u fifo=%zu "
                         "last_cmd=0x%02X scheduling_cycle=%llu\n",
                         lba, cd.position, cd.sector_queue.size() - 1, yes_no(cd.reading), cd.mode,
                         cd.interrupt_flag, cd.data_fifo.size(), cd.last_command,
                         static_cast<unsigned long long>(cd.last_command_at));
        }
    }
    count_drop(cd, lba);
}

// Same first-drop rule as note_drop_from_queue, but the caller passes the newest sector and the
// backlog instead of having them read from the queue.
void note_drop_at_handover(CdRom& cd, std::uint32_t lba, std::uint32_t newest, std::size_t backlog) {
    if (cd.dropped_sectors == 0) {
        cd.first_dropped_lba = lba;
        static const bool trace = switches::trace_sector_drop();
        if (trace) {
            std::fprintf(stderr, "[drop/snap] lba=%u newest=%u backlog=%zu reading=%s fifo=%zu\n", lba, newest,
                         backlog, yes_no(cd.reading), cd.data_fifo.size());
        }
    }
    count_drop(cd, lba);
}

// Every refusal returns before the position, the read state or the motor is changed, so a rejected
// Play leaves a running read going.
void command_play(CdRom& cd, std::span<const std::uint8_t> p, Cycle now) {
    const Cycle d = ack_delay(cd);
    const auto err = static_cast<std::uint8_t>(reported_status(cd) | 1);
    if (!cd.disc_present) {
        respond(cd, 5, {err, 0x80}, d);
        return;
    }
    // disc_present and disc are separate fields: a drive marked as loaded but holding no disc
    // object answers with the error status alone, without the 0x80 byte.
    if (!cd.disc) {
        respond(cd, 5, {err}, d);
        return;
    }
    static const bool trace = switches::trace_cdda_play();
    if (trace) {
        if (!p.empty()) {
            std::fprintf(stderr, "[cdda] play track bcd=0x%02X (decimal %u)\n", p[0], (p[0] >> 4) * 10u + (p[0] & 15u));
        } else {
            std::fprintf(stderr, "[cdda] play resume (no track parameter)\n");
        }
    }
    // Kept because the position is overwritten below and the seek time depends on how far the head
    // moves.
    const std::uint32_t before = cd.position;
    if (!p.empty()) {
        if (!is_bcd(p[0])) {
            respond(cd, 5, {err}, d);
            return;
        }
        // BCD to binary: 0x12 gives 1 * 10 + 2 = 12. Track 0 selects nothing, so the position and
        // a pending Setloc stay as they are.
        const auto number = static_cast<std::uint8_t>((p[0] >> 4) * 10 + (p[0] & 15));
        if (number != 0) {
            const auto start = track_start(*cd.disc, number);
            if (!start) {
                respond(cd, 5, {err}, d);
                return;
            }
            cd.position = *start;
            // An explicit track wins over an earlier Setloc, which must not redirect the next
            // read.
            cd.setloc_pending = false;
        }
    } else if (cd.setloc_pending || cd.setloc_target != std::array<std::uint8_t, 3>{}) {
        // A target other than 00:00:00 is used even when it is no longer pending, so a repeated
        // Play without a parameter starts from the last Setloc again.
        cd.position = setloc_lba(cd);
        cd.setloc_pending = false;
    } else if (cd.position == 0) {
        cd.position = cd.disc->tracks.empty() ? 0 : cd.disc->tracks.front().start;
    }
    cd.motor_on = true;
    stop_reading(cd);
    clear_data(cd);
    xa_reset(cd);
    // Must follow stop_reading, which clears this bit along with play_start_at. run_timers swaps
    // it for 0x80 when the start time arrives.
    cd.status_bits |= 0x40;
    cd.spin_down_until.reset();
    Cycle t = sat_add(now, cd_seek_cycles(distance(cd.position, before)));
    if (!cd.audio_switch_pending) {
        // 675 ms more when the drive is not yet in audio mode; a Play that follows another Play
        // pays only for the seek.
        t = sat_add(t, Cycle{22'860'900});
    }
    cd.play_start_at = t;
    cd.audio_switch_pending = true;
    respond(cd, 3, {reported_status(cd)}, d);
}

void command_read(CdRom& cd, Cycle now) {
    if (!cd.disc_present) {
        const std::uint8_t s = reported_status(cd);
        respond(cd, 3, {s}, ack_delay(cd));
        // Without a disc the command is still acknowledged normally, and the error comes as the
        // second response.
        attach_second_response(cd, 5, {static_cast<std::uint8_t>(reported_status(cd) | 1), 0x80}, 2'048);
        return;
    }
    cancel_data_ready(cd);
    cd.reading_status_until = 0;
    // Restarts the jitter sequence of sector_period, which indexes it by this count.
    cd.sectors_since_read_start = 0;
    cd.long_seek = false;
    clear_data(cd);
    cd.status_bits &= 0x3F;
    cd.play_start_at.reset();
    cd.cdda_frame_offset = 0;
    cd.reading = true;
    cd.near_setloc = true;
    cd.xa_stream_state = 1;
    respond(cd, 3, {reported_status(cd)}, read_ack_delay(cd));
    const bool fast = fast_read_applies(cd);
    // Called even for a fast read, for its side effects on the motor and on a pending Stop.
    const Cycle r = spin_up_delay(cd, now);
    Cycle t = fast ? 0 : r;
    bool seeks = false;
    if (cd.setloc_pending) {
        const std::uint32_t target = setloc_lba(cd);
        // Measured before the position moves to the target below.
        const std::uint32_t d = distance(target, cd.position);
        seeks = true;
        cd.long_seek = d > 511;
        t = sat_add(t, fast ? kFastPeriod : cd_seek_cycles(d));
        cd.stats.seeks = sat_add(cd.stats.seeks, std::uint64_t{1});
        cd.header_valid = false;
        cd.header_valid_at.reset();
        cd.position = target;
        cd.setloc_pending = false;
        // While this is set, command_pause refuses with an error and lets the read go on.
        cd.read_seek_pending = true;
    } else if (cd.position == 0) {
        // A head at 0 with no pending Setloc goes to the stored target without a seek: no seek
        // time, no seek counted.
        cd.position = setloc_lba(cd);
    }
    // About 20 ms at double speed and 40 ms at single speed from the head arriving to the first
    // sector.
    const Cycle start = fast ? kFastPeriod : ((cd.mode & 0x80) ? 677'376 : 1'354'752);
    Cycle first = sat_add(t, start);
    if (!fast && r == 0 && seeks) {
        // A seek with the motor spinning. The console's first sector comes
        // 668,500 to 984,100 cycles after the acknowledge at single speed
        // and 554,000 to 1,024,000 at double speed (about 784,100 and
        // 865,200) when the read Setlocs back over the hundred sectors it has
        // just read: a seek that is not long takes those times. A long one
        // takes the seek time and the read start, spread as much around
        // them.
        static constexpr SpreadPoint kSingle[] = {{0, 669'000}, {750, 810'000}, {1000, 983'000}};
        static constexpr SpreadPoint kDouble[] = {{0, 555'000}, {200, 800'000}, {1000, 1'023'000}};
        const std::span<const SpreadPoint> spread = (cd.mode & 0x80) ? std::span(kDouble) : std::span(kSingle);
        const Cycle near = spread_delay(cd, spread, kSpreadCompletion);
        // The long case adds the drawn time and takes off the average of its spread, so the total
        // varies around seek plus start. The other case throws that sum away and uses the drawn
        // time alone.
        first = cd.long_seek ? sat_sub(sat_add(first, near), spread_average(spread)) : near;
    }
    attach_second_response(cd, 1, {reported_status(cd)}, first);
}

void command_seek(CdRom& cd, Cycle now) {
    // Runs before the acknowledge is built, so the reported status no longer carries the play and
    // seek bits.
    stop_reading(cd);
    const Cycle d = ack_delay(cd);
    respond(cd, 3, {reported_status(cd)}, d);
    const std::uint8_t s = reported_status(cd);
    const std::uint32_t target = setloc_lba(cd);
    const bool fast = fast_read_applies(cd);
    const Cycle seek = fast ? kFastPeriod : cd_seek_cycles(distance(target, cd.position));
    const Cycle f = spin_up_delay(cd, now);
    const Cycle j = fast ? seek : sat_add(seek, f);
    cd.stats.seeks = sat_add(cd.stats.seeks, std::uint64_t{1});
    cd.header_valid = false;
    cd.header_valid_at.reset();
    if (cd.disc) {
        const Track* t = find_track(*cd.disc, target);
        if (t != nullptr && !t->audio) {
            // The header is copied now but only counts from header_valid_at, acknowledge delay
            // plus seek time from now, when the second response is due. An audio track or an
            // unreadable sector leaves that time empty.
            if (const auto h = disc_read_header(*cd.disc, target)) {
                std::copy_n(h->begin(), 4, cd.last_header.begin());
                std::copy_n(h->begin() + 4, 4, cd.last_subheader.begin());
                cd.header_valid_at = sat_add(now, sat_add(d, j));
            }
        }
    }
    cd.position = target;
    cd.setloc_pending = false;
    attach_second_response(cd, 2, {static_cast<std::uint8_t>(s & ~0x40)}, j);
    cd.near_setloc = true;
}

void command_stop(CdRom& cd, Cycle now) {
    // The old spin-down deadline and motor state are read before the lines below clear the motor
    // flag; they decide how long this Stop takes.
    const bool s = cd.spin_down_until.has_value();
    Cycle t = cd.spin_down_until.value_or(0);
    const bool w = cd.motor_on;
    cd.motor_on = false;
    cd.drive_state = DriveState::Stopped;
    cd.drive_deadline.reset();
    cd.reset_spinup_pending = false;
    stop_reading(cd);
    cd.audio_switch_pending = false;
    xa_reset(cd);
    const Cycle d = ack_delay(cd);
    Cycle u = 1'806'336;
    if (s || w) {
        // A Stop during a spin-down keeps the existing deadline. From a running motor the
        // spin-down takes 606 ms.
        if (!s) {
            t = sat_add(now, Cycle{20'524'008});
        }
        cd.spin_down_until = t;
        // The second response is timed from the acknowledge, so its delay is taken off and
        // completion lands on the spin-down deadline itself.
        u = sat_sub(t, sat_add(now, d));
    }
    respond(cd, 3, {reported_status(cd)}, d);
    const bool hold = cd.reading || cd.last_command_at < cd.reading_status_until;
    attach_second_response(cd, 2, {static_cast<std::uint8_t>((cd.status_bits & 0xDD) | (hold ? 0x20 : 0))}, u);
}

void command_pause(CdRom& cd, Cycle now) {
    const Cycle x = (cd.disc_present && !cd.playing_at_command) ? 13'636 : 0;
    const bool m = cd.motor_on;
    const Cycle d = ack_delay(cd);
    const bool motor_shown = cd.motor_on || cd.spin_down_until;
    // A read whose seek has not finished cannot be paused: the answer is an error, and the read
    // continues because stop_reading has not run yet.
    if (cd.reading && cd.read_seek_pending) {
        respond(cd, 5, {static_cast<std::uint8_t>((cd.status_bits & 0xDC) | (motor_shown ? 0x02 : 0) | 0x01), 0x80},
                sat_add(d, x));
        return;
    }
    // Saved because stop_reading clears the bits that the first response still has to show.
    const std::uint8_t before = cd.status_bits;
    const bool r = cd.reading;
    stop_reading(cd);
    xa_reset(cd);
    // Bits 0x02 and 0x20 are rebuilt from the motor and the read just stopped. With status bits 0,
    // the motor on and a read running, the reply is 0x22.
    const auto first = static_cast<std::uint8_t>((before & 0xDD) | ((m || cd.spin_down_until) ? 0x02 : 0) | (r ? 0x20 : 0));
    const bool stops_read = r && cd.motor_on && !cd.playing_at_command;
    const Cycle ack = stops_read ? pause_read_ack_delay(cd) : sat_add(d, x);
    respond(cd, 3, {first}, ack);
    Cycle a = 0;
    if (cd.playing_at_command) {
        // The acknowledge comes d cycles after the command here, since x is 0 during play, so
        // completion falls 4,169,150 cycles after the command whatever d was.
        a = sat_sub(Cycle{4'169'150}, d);
    } else if (cd.motor_on) {
        a = 8'300;
        if (r) {
            // Has to come after stop_reading, which sets this time to 0.
            cd.reading_status_until = sat_add(now, Cycle{150'000});
            // Pausing a read completes 1,006,500 to 1,022,500 cycles after
            // the acknowledge at single speed and 1,028,800 to 1,046,300 at
            // double speed as on the console, whatever the read had done.
            static constexpr SpreadPoint kSingle[] = {{0, 1'007'000}, {800, 1'012'500}, {1000, 1'022'000}};
            static constexpr SpreadPoint kDouble[] = {{0, 1'029'300}, {800, 1'038'000}, {1000, 1'045'800}};
            a = (cd.mode & 0x80) ? spread_delay(cd, kDouble, kSpreadCompletion)
                                 : spread_delay(cd, kSingle, kSpreadCompletion);
        }
    } else {
        a = (cd.mode & 0x80) ? 2'000'000 : 1'000'000;
    }
    attach_second_response(cd, 2, {reported_status(cd)}, a);
}

void run_timers(CdRom& cd, Cycle now) {
    // At most one drive step is taken per call, and its follow-up is timed from now, not from the
    // old deadline, so a late call moves the later steps back too. With a disc in, the path is
    // LidOpen, 1.4 s, Closing, 2 s, SpinningUp, about 0.35 s, Ready.
    if (cd.drive_deadline && *cd.drive_deadline < now) {
        std::optional<Cycle> next;
        switch (cd.drive_state) {
            case DriveState::Stopped:
                break;
            case DriveState::Ready:
                if (cd.disc_present) {
                    cd.status_bits &= static_cast<std::uint8_t>(~0x40);
                } else {
                    cd.status_bits = static_cast<std::uint8_t>((cd.status_bits & 0xAF) | 0x10);
                    cd.drive_state = DriveState::LidOpen;
                }
                break;
            case DriveState::LidOpen:
                if (cd.disc_present) {
                    cd.drive_state = DriveState::Closing;
                    next = sat_add(now, Cycle{47'416'320});
                } else {
                    // No disc yet: look again in about 40 ms.
                    next = sat_add(now, Cycle{1'354'752});
                }
                break;
            case DriveState::Closing:
                cd.motor_on = true;
                cd.drive_state = DriveState::SpinningUp;
                next = sat_add(now, Cycle{67'737'600});
                break;
            case DriveState::SpinningUp:
                cd.status_bits |= 0x40;
                cd.drive_state = DriveState::Ready;
                next = sat_add(now, Cycle{11'741'184});
                break;
        }
        // A step that set no follow-up clears the deadline, which ends the sequence.
        cd.drive_deadline = next;
    }
    if (cd.spin_down_until && now >= *cd.spin_down_until) {
        cd.spin_down_until.reset();
    }
    if (cd.play_start_at && now >= *cd.play_start_at) {
        cd.play_start_at.reset();
        // Play has reached its start: 0x40 gives way to 0x80.
        cd.status_bits = static_cast<std::uint8_t>((cd.status_bits & 0x3F) | 0x80);
    }
    // Comes last, after the timers it depends on have been moved or cleared.
    refresh_next_event(cd);
}

// Returns whether the sector calls for a data interrupt. That is so for a data sector and for a
// failed read, but not for CD audio or for XA sectors sent to the audio path.
bool sector_step(CdRom& cd) {
    const std::uint32_t l = cd.position;
    // Moves on before the read, so the position has advanced even when the sector turns out to be
    // unreadable.
    cd.position = sat_add(l, std::uint32_t{1});
    const auto raw = cd.disc ? disc_read_sector(*cd.disc, l) : std::nullopt;
    bool irq = false;
    if (!raw) {
        // Past the end of the disc, or with no disc, the read stops and buffered data is dropped,
        // yet the step still returns true so that the caller gets an interrupt.
        cd.reading = false;
        cd.read_seek_pending = false;
        cd.data_fifo.clear();
        cd.data_ready = false;
        cd.data_requested = false;
        irq = true;
    } else if (const Track* t = find_track(*cd.disc, l); t != nullptr && t->audio) {
        cd.data_fifo.clear();
        cd.data_ready = false;
        cd.data_requested = false;
    } else {
        const RawSectorBytes& s = *raw;
        std::copy_n(s.begin() + 12, 4, cd.last_header.begin());
        std::copy_n(s.begin() + 16, 4, cd.last_subheader.begin());
        cd.header_valid = true;
        cd.header_valid_at.reset();
        // Both submode bits 0x04 and 0x40 must be set, so 0x64 passes and 0x24 does not; the mode
        // register must have XA enabled by 0x40, and the sector must be mode 2.
        const bool xa = (s[18] & 0x44) == 0x44 && (cd.mode & 0x40) && s[15] == 2;
        if (!xa) {
            // The whole sector after its 12 sync bytes: 12 + 2340 = 2352.
            std::size_t from = 12;
            std::size_t size = 2340;
            if (!(cd.mode & 0x20)) {
                // User data starts after the 4-byte header in a mode 1 sector (12 + 4 = 16), and
                // after the 8 subheader bytes as well in mode 2 (24).
                from = s[15] == 1 ? 16 : 24;
                size = 2048;
            }
            std::vector<std::uint8_t> payload(s.begin() + static_cast<std::ptrdiff_t>(from),
                                              s.begin() + static_cast<std::ptrdiff_t>(from + size));
            // Both must be empty. With sectors still queued, filling the FIFO directly would let
            // this one overtake them.
            if (cd.sector_queue.empty() && cd.data_fifo.empty()) {
                cd.data_fifo.assign(payload.begin(), payload.end());
                cd.data_ready = true;
            } else {
                // Leaves at most 6 entries, so the push below makes 7 at most. The oldest sector
                // goes first, and the loop also trims a queue that was already longer.
                while (cd.sector_queue.size() > 6) {
                    const std::uint32_t dropped = cd.sector_queue.front().lba;
                    note_drop_from_queue(cd, dropped);
                    cd.sector_queue.pop_front();
                }
                cd.sector_queue.push_back(QueuedSector{l, std::move(payload)});
            }
            cd.stats.data_sectors = sat_add(cd.stats.data_sectors, std::uint64_t{1});
            irq = true;
        } else {
            cd.stats.xa_sectors_seen = sat_add(cd.stats.xa_sectors_seen, std::uint64_t{1});
            xa_audio_sector(cd, s);
        }
    }
    // Counts each step, audio and failed reads included, since sector_period uses the count to
    // choose the jitter.
    cd.sectors_since_read_start = sat_add(cd.sectors_since_read_start, std::uint32_t{1});
    return irq;
}

}  // namespace cdrom_detail

using namespace cdrom_detail;

// A disc put in (or taken out) stops whatever the drive was reading or
// playing, as every command that stops a read does, and leaves the drive
// spun up with the new disc (or stopped without one). It keeps the head's
// position (a boot sets it before the disc goes in), the mode, the
// registers and the responses already on their way other than data ready.
void cdrom_insert_disc(CdRom& cd, std::optional<Disc> disc) {
    // Taken before the disc is moved into the drive.
    const bool present = disc.has_value();
    stop_reading(cd);
    cd.disc = std::move(disc);
    cd.cdda_sector_lba.reset();
    cd.disc_present = present;
    cd.motor_on = present;
    // Ready without a deadline: the lid and spin-up steps of run_timers are skipped, and the disc
    // can be read at once.
    cd.drive_state = present ? DriveState::Ready : DriveState::Stopped;
    cd.spin_down_until.reset();
    cd.drive_deadline.reset();
    cd.header_valid_at.reset();
    cd.audio_switch_pending = false;
    cd.reset_spinup_pending = false;
    clear_data(cd);
    cd.audio_samples.frames.clear();
    cd.last_header = {};
    cd.last_subheader = {};
    cd.header_valid = false;
    cd.xa_stream_state = 0;
    // Decoder history and resampler start from zero, so samples of the old disc do not leak into
    // the first sound of the new one.
    cd.adpcm_history_left = {};
    cd.adpcm_history_right = {};
    cd.xa_resampler = {};
    refresh_next_event(cd);
}

// Straight lines between measured distances: 12 ms below 2 sectors, 85 ms at 16, 148 ms at 128 and
// 335 ms at 512. For 72 sectors it gives 85 + 56 * 63 / 112 = 116.5 ms, or 3,945,622 cycles.
std::uint64_t cd_seek_cycles(std::uint32_t d) noexcept {
    constexpr std::uint64_t kCyclesPerMs = 33'868;
    // 324,000 sectors are 72 minutes at 75 a second. Longer distances cost the same as that one,
    // 34,169,216 cycles.
    const std::uint64_t m = std::min<std::uint32_t>(d, 324'000);
    // Taken out first, so m - 1 below cannot wrap for a distance of 0.
    if (d < 2) {
        return 12 * kCyclesPerMs;
    }
    if (d <= 16) {
        return 12 * kCyclesPerMs + (m - 1) * (85 - 12) * kCyclesPerMs / 15;
    }
    if (d <= 128) {
        return 85 * kCyclesPerMs + (m - 16) * (148 - 85) * kCyclesPerMs / 112;
    }
    if (d <= 512) {
        return 148 * kCyclesPerMs + (m - 128) * (335 - 148) * kCyclesPerMs / 384;
    }
    // The subtracted constant is 512 * 23,707,600. Only distances above 512 get here, so the
    // unsigned difference stays positive, and the line starts from 10,499,080 cycles, which is 310
    // ms.
    return 10'499'080 + (m * 23'707'600 - 12'138'291'200ULL) / 324'000;
}

}  // namespace corvane
