/*
 * Emulates the CD-ROM controller's four byte-wide registers and the timing of the drive's answers.
 * A command write stamps its cycle, takes the parameters and queues responses in
 * pending_responses, sorted by due cycle. cdrom_service runs the timers and then delivers at most
 * one response, which fills the response FIFO and sets interrupt_flag; while that flag is set,
 * further responses wait. During a read, each data ready step takes one sector and queues the next
 * step. next_event tells the caller when service is needed, so changes to the queue or the timers
 * must be followed by refresh_next_event.
 */
#include "emulator-core/cdrom/cdrom.hpp"

#include <algorithm>

#include "emulator-core/cdrom/cdrom_internal.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

using namespace cdrom_detail;

namespace cdrom_detail {

// Bits 0x02 (motor) and 0x20 (reading) are masked out of status_bits and worked out afresh, so
// stale copies there never reach the guest. The motor bit stays up during spin-down, and the
// reading bit for commands issued before reading_status_until. With the motor on and a read
// running, status_bits 0x10 is reported as 0x32.
std::uint8_t reported_status(const CdRom& cd) noexcept {
    std::uint8_t s = cd.status_bits & 0xDD;
    if (cd.motor_on || cd.spin_down_until) {
        s |= 0x02;
    }
    if (cd.reading || cd.last_command_at < cd.reading_status_until) {
        s |= 0x20;
    }
    return s;
}

namespace {

// Each step can be undone (xor with a right shift, multiplication by an odd number), so two
// different seeds never give the same result.
std::uint64_t mix(std::uint64_t h) noexcept {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// With a disc, an ordinary command's acknowledge: 27,200 to 137,000 cycles,
// four in five below 51,500, about 48,000 on average, as the console's
// (whose hundred runs of a command average 46,000 to 49,500 and reach
// 137,000 to 182,000, from at least 24,000 to 27,100).
constexpr SpreadPoint kAckSpread[] = {{0, 27'200}, {800, 51'500}, {950, 92'000}, {1000, 137'000}};

// The delay `place` (thousandths with 32 fraction bits) of the way through
// a spread.
Cycle cdrom_spread_at(std::span<const SpreadPoint> spread, std::uint64_t place) noexcept {
    // Finds the segment that holds the place. The search stops at the last segment, so i stays a
    // valid index. In kAckSpread, place 400 lies halfway along the first segment and gives 27,200
    // + 24,300 / 2 = 39,350 cycles.
    std::size_t i = 1;
    while (i + 1 < spread.size() && std::uint64_t{spread[i].share} << 32 <= place) {
        ++i;
    }
    const SpreadPoint& a = spread[i - 1];
    const SpreadPoint& b = spread[i];
    const std::uint64_t from = std::uint64_t{a.share} << 32;
    const std::uint64_t width = (std::uint64_t{b.share} << 32) - from;
    // Two points with the same share would make the division below divide by zero, and a place
    // before the first share would wrap the subtraction.
    if (width == 0 || place <= from) {
        return a.cycles;
    }
    // The product stays below 2^64: delays are below 2^24 cycles apart and
    // the offset below 2^42 (the 32 fraction bits of 1000 shares), over 2^10.
    const std::uint64_t into = (place - from) >> 10;
    return a.cycles + (b.cycles - a.cycles) * into / (width >> 10);
}

// A place in a spread from a seed: thousandths with 32 fraction bits.
std::uint64_t cdrom_spread_place(std::uint64_t seed) noexcept {
    // The top 32 bits times 1000 stay below 1000 << 32, so a place never reaches the end of a
    // spread whose last share is 1000.
    return (mix(seed ^ 0x9E3779B97F4A7C15ull) >> 32) * 1000;
}

}  // namespace

// Reads last_command_at and last_command, so both must already belong to the current command;
// write_command sets them before it runs one.
Cycle spread_delay(const CdRom& cd, std::span<const SpreadPoint> spread, std::uint64_t kind) noexcept {
    // The place in the spread is a mix of the command's cycle and number and
    // the kind of delay: the same machine state gives the same delay, so a
    // loaded state runs on exactly as it was saved, and a command's second
    // delay is not tied to its acknowledge.
    return cdrom_spread_at(spread, cdrom_spread_place(cd.last_command_at ^ (std::uint64_t{cd.last_command} << 56) ^
                                                      (kind * 0xD6E8FEB86659FD93ull)));
}

// The result lies between 0 and 2 * reach and centres on reach, not on zero, so a caller that
// wants a swing to both sides has to allow for that offset.
Cycle sector_jitter(const CdRom& cd, std::uint32_t sector, Cycle reach) noexcept {
    // Only saved fields place it (the command's number is not saved).
    const SpreadPoint even[] = {{0, 0}, {1000, 2 * reach}};
    return cdrom_spread_at(even, cdrom_spread_place(cd.last_command_at ^ (sector * 0xA24BAED4963EE407ull) ^
                                                    (kSpreadPeriod * 0xD6E8FEB86659FD93ull)));
}

// Adds up the area under each straight segment: its share times the mean of its two ends. For
// kAckSpread that is 31,480,000 + 10,762,500 + 5,725,000 = 47,967,500, over 1000 gives 47,967
// cycles.
Cycle spread_average(std::span<const SpreadPoint> spread) noexcept {
    std::uint64_t sum = 0;  // in cycle-thousandths
    for (std::size_t i = 1; i < spread.size(); ++i) {
        sum += (spread[i].share - spread[i - 1].share) * (spread[i].cycles + spread[i - 1].cycles) / 2;
    }
    return sum / 1000;
}

// The extra for a playing drive depends on playing_at_command, latched before the command runs, so
// a command that itself ends playback still pays it. With no disc the base is fixed and has no
// spread.
Cycle ack_delay(const CdRom& cd) noexcept {
    const Cycle base = cd.disc_present ? spread_delay(cd, kAckSpread, kSpreadAck) : 15'000;
    return base + (cd.playing_at_command ? 112'896 : 0);
}

bool fast_read_applies(const CdRom& cd) noexcept { return cd.fast_read && !(cd.mode & 0x40); }

// The queue is sorted, so its front is its earliest entry. Spin-down and play start are moved one
// cycle earlier because next_event counts as passed only when now is greater than it, while a
// spin-down ends at now >= its cycle: one ending at 1000 gives 999, so service runs at 1000.
void refresh_next_event(CdRom& cd) noexcept {
    Cycle t = kNever;
    if (!cd.pending_responses.empty()) {
        t = cd.pending_responses.front().deliver_at;
    }
    if (cd.drive_deadline) {
        t = std::min(t, *cd.drive_deadline);
    }
    if (cd.spin_down_until) {
        t = std::min(t, sat_sub(*cd.spin_down_until, 1));
    }
    if (cd.play_start_at) {
        t = std::min(t, sat_sub(*cd.play_start_at, 1));
    }
    cd.next_event = t;
}

void queue_response(CdRom& cd, PendingResponse r) {
    auto& q = cd.pending_responses;
    if (q.size() >= kMaxPendingResponses) {
        // See kMaxPendingResponses: drop the oldest response that is not a
        // read's data ready, so a running read keeps its chain.
        auto victim = std::find_if(q.begin(), q.end(), [](const PendingResponse& p) { return p.kind != 1; });
        // If the whole queue is data ready, the front one goes after all, so the size limit holds
        // in either case.
        q.erase(victim == q.end() ? q.begin() : victim);
    }
    // Inserts before the first entry that is due strictly later, so responses due on the same
    // cycle keep the order in which they were queued.
    auto at = std::find_if(q.begin(), q.end(), [&](const PendingResponse& p) { return p.deliver_at > r.deliver_at; });
    q.insert(at, std::move(r));
    refresh_next_event(cd);
}

// The delay counts from the command's own cycle, not from the time of this call. The command
// number is stored so that cancel_responses can find the entry later.
void respond(CdRom& cd, std::uint8_t kind, std::vector<std::uint8_t> bytes, Cycle delay) {
    PendingResponse r;
    r.command = cd.last_command;
    r.deliver_at = sat_add(cd.last_command_at, delay);
    r.kind = kind;
    r.bytes = std::move(bytes);
    queue_response(cd, std::move(r));
}

// Hangs the second response on the latest queued acknowledge that has none yet. Its delay then
// counts from the moment that acknowledge is delivered, so it cannot overtake one held back by an
// unacknowledged interrupt. Commands must therefore call respond with kind 3 first; if no such
// entry is queued, the delay counts from the command.
void attach_second_response(CdRom& cd, std::uint8_t kind, std::vector<std::uint8_t> bytes, Cycle delay) {
    auto& q = cd.pending_responses;
    for (auto it = q.rbegin(); it != q.rend(); ++it) {
        if (it->kind == 3 && !it->follow_up) {
            it->follow_up = FollowUpResponse{cd.last_command, delay, kind, std::move(bytes)};
            return;
        }
    }
    respond(cd, kind, std::move(bytes), delay);
}

// Looks in both places a response can wait: as an entry of its own and as a follow-up on another
// entry. Erasing an entry also discards the follow-up it carries, and that one does not show in
// the result unless its kind matches too.
bool cancel_responses(CdRom& cd, std::uint8_t command, std::uint8_t kind) {
    bool removed = false;
    auto& q = cd.pending_responses;
    const auto old = q.size();
    std::erase_if(q, [&](const PendingResponse& p) { return p.command == command && p.kind == kind; });
    removed = q.size() != old;
    for (PendingResponse& p : q) {
        if (p.follow_up && p.follow_up->command == command && p.follow_up->kind == kind) {
            p.follow_up.reset();
            removed = true;
        }
    }
    refresh_next_event(cd);
    return removed;
}

// Ends a read's chain of responses. int1_deferred has to go as well, or the next acknowledge
// during a new read would reissue a data ready that belongs to the old one. Queued sectors stay;
// clear_data drops those.
void cancel_data_ready(CdRom& cd) {
    auto& q = cd.pending_responses;
    std::erase_if(q, [](const PendingResponse& p) { return p.kind == 1; });
    for (PendingResponse& p : q) {
        if (p.follow_up && p.follow_up->kind == 1) {
            p.follow_up.reset();
        }
    }
    cd.int1_deferred = false;
    cd.delivery_mark = false;
    refresh_next_event(cd);
}

void clear_data(CdRom& cd) noexcept {
    cd.data_fifo.clear();
    cd.sector_queue.clear();
    cd.data_ready = false;
    cd.data_requested = false;
}

// Also throws away decoded audio frames that have not been consumed yet, so nothing of the old
// stream is heard after the reset.
void xa_reset(CdRom& cd) noexcept {
    cd.xa_stream_state = 0;
    cd.xa_format.reset();
    cd.adpcm_history_left = {};
    cd.adpcm_history_right = {};
    cd.xa_resampler = {};
    cd.audio_samples.frames.clear();
}

// header_valid_at must be dropped too: command 0x10 turns header_valid back on once that cycle has
// passed, and would then report the zeroed header.
void clear_header(CdRom& cd) noexcept {
    cd.last_header = {};
    cd.last_subheader = {};
    cd.header_valid = false;
    cd.header_valid_at.reset();
}

}  // namespace cdrom_detail

namespace {

std::uint8_t err(const CdRom& cd) { return static_cast<std::uint8_t>(reported_status(cd) | 1); }

// Moves the oldest queued sector into the (empty) data FIFO, as a read that
// empties the FIFO does.
void refill_data_fifo(CdRom& cd) {
    // Each sector has to be requested anew: until bit 0x80 is written to register 3 again, reads
    // of register 2 return 0. DMA reads do not look at this flag.
    cd.data_requested = false;
    if (!cd.sector_queue.empty()) {
        QueuedSector s = std::move(cd.sector_queue.front());
        cd.sector_queue.pop_front();
        cd.data_fifo.assign(s.data.begin(), s.data.end());
        cd.data_ready = true;
    } else {
        cd.data_ready = false;
    }
}

// Makes a response visible to the guest: it replaces whatever was left in the response FIFO, cut
// to 16 bytes, and ends the busy state. The caller must have checked that no interrupt is pending,
// since interrupt_flag is overwritten. handover is set for data ready, which also brings a sector
// along.
void deliver(CdRom& cd, PendingResponse r, Cycle now, bool handover) {
    cd.response_fifo.clear();
    const std::size_t n = std::min<std::size_t>(r.bytes.size(), 16);
    cd.response_fifo.assign(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    cd.busy = false;
    if (handover) {
        cd.int1_deferred = false;
        if (!cd.sector_queue.empty()) {
            const std::uint32_t newest = cd.sector_queue.back().lba;
            // Only the newest sector is handed over. With 100, 101 and 102 queued, 100 is noted at
            // size 3 and 101 at size 2, then 102 replaces the FIFO's contents, even if they were
            // not fully read.
            while (cd.sector_queue.size() > 1) {
                note_drop_at_handover(cd, cd.sector_queue.front().lba, newest, cd.sector_queue.size());
                cd.sector_queue.pop_front();
            }
            QueuedSector s = std::move(cd.sector_queue.front());
            cd.sector_queue.pop_front();
            cd.data_fifo.assign(s.data.begin(), s.data.end());
            cd.data_ready = true;
        }
    }
    cd.interrupt_flag = r.kind;
    if (r.kind < cd.stats.interrupts.size()) {
        cd.stats.interrupts[r.kind] = sat_add(cd.stats.interrupts[r.kind], std::uint64_t{1});
    }
    // The second response starts its delay now, at the real delivery, so a late acknowledge pushes
    // it back by the same amount.
    if (r.follow_up) {
        FollowUpResponse& f = *r.follow_up;
        PendingResponse next;
        next.command = f.command;
        next.deliver_at = sat_add(now, f.delay);
        next.kind = f.kind;
        next.bytes = std::move(f.bytes);
        queue_response(cd, std::move(next));
    }
    // command_reset leaves the drive without a deadline; its spin-up starts only here, once an
    // acknowledge has reached the guest.
    if (cd.reset_spinup_pending && r.kind == 3) {
        cd.reset_spinup_pending = false;
        cd.drive_deadline = sat_add(now, Cycle{20'480});
    }
}

// Response delivery; true when a response was delivered.
bool deliver_due(CdRom& cd, Cycle now) {
    // Works through every entry due before now but returns after the first delivery, as the guest
    // has to clear that interrupt before the next. Data ready steps that raise no interrupt do not
    // end the loop, so a late call can catch up.
    auto& q = cd.pending_responses;
    while (!q.empty() && q.front().deliver_at < now) {
        if (q.front().kind != 1) {
            PendingResponse head = std::move(q.front());
            q.erase(q.begin());
            // An unacknowledged interrupt holds the response back: it is tried again 256 cycles
            // later. It was erased from the queue first, so putting it back cannot push out
            // another entry.
            if (cd.interrupt_flag != 0) {
                head.deliver_at = sat_add(now, Cycle{256});
                queue_response(cd, std::move(head));
                return false;
            }
            cd.stalled = false;
            deliver(cd, std::move(head), now, false);
            return true;
        }
        // The sector to be read next is not available from the disc's source yet. The entry stays
        // at the front with its old due cycle, so each later service tries again, and the stall is
        // counted once however many tries it takes. A reissued data ready is exempt because it
        // stands for a sector that was already read.
        if (q.front().command != kReissuedDataReady && cd.reading && cd.disc_present && cd.disc &&
            !sectors_available(*cd.disc, cd.position, 1)) {
            if (!cd.stalled) {
                cd.stalled = true;
                cd.stats.stalls = sat_add(cd.stats.stalls, std::uint64_t{1});
            }
            return false;
        }
        cd.stalled = false;
        PendingResponse head = std::move(q.front());
        q.erase(q.begin());
        // The read has ended, so its leftover entry is dropped and nothing new is queued: the
        // chain stops here.
        if (!cd.reading) {
            continue;
        }
        // Raises the interrupt again without calling sector_step, so the drive does not advance a
        // second time. If another interrupt got in first, it is deferred once more and waits for
        // the next acknowledge.
        if (head.command == kReissuedDataReady) {
            if (cd.interrupt_flag != 0) {
                cd.int1_deferred = true;
                continue;
            }
            deliver(cd, std::move(head), now, true);
            return true;
        }
        const Cycle previous_due = head.deliver_at;
        // The step runs even while an interrupt is unacknowledged: the disc keeps turning and only
        // the interrupt is deferred, to be reissued when the guest clears the flag.
        const bool irq = sector_step(cd);
        bool delivered = false;
        if (irq) {
            if (cd.interrupt_flag == 0) {
                deliver(cd, std::move(head), now, true);
                delivered = true;
            } else {
                cd.int1_deferred = true;
            }
        }
        // Tested again after the step, so the next data ready is queued only if the read is still
        // running.
        if (cd.reading) {
            cd.read_seek_pending = false;
            const bool motor = cd.motor_on || cd.spin_down_until;
            // The status bytes of the next data ready are fixed now, one period before it is
            // delivered, with the reading bit always set.
            const auto st = static_cast<std::uint8_t>((motor ? (cd.status_bits | 0x02) : (cd.status_bits & 0xDD)) | 0x20);
            const Cycle period = sector_period(cd);
            const Cycle chained = sat_add(previous_due, period);
            PendingResponse next;
            next.command = kCmdReadN;
            // Counting from the previous due cycle keeps late service from slowing the read. With
            // a period of 5,000, a step due at 1,000 and served at 1,300 is followed by one at
            // 6,000. If served at 7,000, that time has passed, so the next comes at 12,000.
            next.deliver_at = chained > now ? chained : sat_add(now, period);
            next.kind = 1;
            next.bytes = {st};
            queue_response(cd, std::move(next));
            cd.stats.data_ready_scheduled = sat_add(cd.stats.data_ready_scheduled, std::uint64_t{1});
        }
        if (delivered) {
            return true;
        }
    }
    return false;
}

void command_getstat(CdRom& cd) {
    ++cd.getstat_count;
    respond(cd, 3, {reported_status(cd)}, ack_delay(cd));
    // Bit 0x10 is cleared only after the response was built, so the guest sees it once more before
    // it goes. While the lid is open it stays.
    if (cd.drive_state != DriveState::LidOpen) {
        cd.status_bits &= static_cast<std::uint8_t>(~0x10);
    }
}

void command_setloc(CdRom& cd, std::span<const std::uint8_t> p) {
    // With fewer than three parameters the old target stays, yet the command is still
    // acknowledged.
    if (p.size() >= 3) {
        const std::uint32_t target = msf_to_lba(p[0], p[1], p[2]);
        // Position 0 is treated as no position, and the distance is then taken from the previous
        // target. From 100, a target of 116 leaves near_setloc as it is, while 117 clears it; no
        // distance sets it again.
        const std::uint32_t ref =
            cd.position != 0 ? cd.position : msf_to_lba(cd.setloc_target[0], cd.setloc_target[1], cd.setloc_target[2]);
        const std::uint32_t dist = target > ref ? target - ref : ref - target;
        if (dist > 16) {
            cd.near_setloc = false;
        }
        cd.setloc_target = {p[0], p[1], p[2]};
        cd.setloc_pending = true;
    }
    // At single speed its three parameters take the drive about 10,000
    // cycles more (the console's 105 Setlocs there average 58,150, its 405
    // other acknowledges 48,250, and its Setlocs at double speed 48,100, as
    // other commands do).
    respond(cd, 3, {reported_status(cd)}, ack_delay(cd) + (cd.disc_present && !(cd.mode & 0x80) ? 10'000 : 0));
}

void command_getlocp(CdRom& cd) {
    const Cycle d = ack_delay(cd);
    if (!cd.disc_present) {
        respond(cd, 5, {err(cd), 0x80}, d);
        return;
    }
    std::uint32_t n = cd.position;
    // During a read, position is the sector to be read next, so the one before it is reported.
    if (cd.reading && n > 0) {
        --n;
    }
    // The cap keeps a guest that polls without end from growing the log. It records the sector
    // before the skip list is applied.
    if (cd.stats.getlocp_log.size() < 4096) {
        cd.stats.getlocp_log.push_back(n);
    }
    // Steps back to the nearest sector not on the list, which must be sorted for the binary
    // search. With 100 and 101 listed, 101 becomes 99; the walk stops at 0.
    while (n > 0 && std::binary_search(cd.getlocp_skip_list.begin(), cd.getlocp_skip_list.end(), n)) {
        --n;
    }
    const auto pos = cd.disc ? disc_position(*cd.disc, n) : std::nullopt;
    if (!pos) {
        respond(cd, 5, {err(cd)}, d);
        return;
    }
    respond(cd, 3,
            {bcd_from_binary(pos->track), pos->index, bcd_from_binary(pos->rel_minute), bcd_from_binary(pos->rel_second),
             bcd_from_binary(pos->rel_frame), bcd_from_binary(pos->abs_minute), bcd_from_binary(pos->abs_second),
             bcd_from_binary(pos->abs_frame)},
            d);
}

void command_gettd(CdRom& cd, std::span<const std::uint8_t> p) {
    const Cycle d = ack_delay(cd);
    if (!cd.disc_present) {
        respond(cd, 5, {err(cd), 0x80}, d);
        return;
    }
    const std::uint8_t param = p.empty() ? 0 : p[0];
    if (!is_bcd(param) || !cd.disc || cd.disc->tracks.empty()) {
        respond(cd, 5, {err(cd)}, d);
        return;
    }
    // The track number arrives in BCD, checked above: 0x12 means track 12.
    const auto number = static_cast<std::uint8_t>((param >> 4) * 10 + (param & 15));
    std::uint64_t lba = 0;
    // Track 0 asks for the end of the disc. The sum is made in 64 bits so that start plus length
    // cannot wrap.
    if (number == 0) {
        const Track& last = cd.disc->tracks.back();
        lba = std::uint64_t{last.start} + last.length;
    } else if (const auto s = track_start(*cd.disc, number)) {
        lba = *s;
    } else {
        respond(cd, 5, {err(cd)}, d);
        return;
    }
    // Sector 0 lies at two seconds, 150 sectors of 1/75 second. Sector 9,000 gives 9,150: minute 2
    // and second 122 % 60 = 2, with the leftover frames dropped. The minute is capped before it is
    // narrowed to a byte.
    const std::uint64_t x = lba + 150;
    respond(cd, 3,
            {reported_status(cd), bcd_from_binary(static_cast<std::uint8_t>(std::min<std::uint64_t>(x / 4500, 255))),
             bcd_from_binary(static_cast<std::uint8_t>((x / 75) % 60)), 0x00},
            d);
}

void command_init(CdRom& cd) {
    // Two separate variables, so that both cancellations run. A cancelled acknowledge takes its
    // attached completion with it, so b is then false although a completion was lost.
    const bool a = cancel_responses(cd, kCmdInit, 3);
    const bool b = cancel_responses(cd, kCmdInit, 2);
    cd.response_fifo.clear();
    stop_reading(cd);
    cd.near_setloc = true;
    cd.setloc_pending = false;
    cd.status_bits &= 0x1A;
    clear_data(cd);
    xa_reset(cd);
    clear_header(cd);
    cd.mode = 0x20;
    cd.motor_on = true;
    cd.spin_down_until.reset();
    cd.audio_switch_pending = false;
    cd.drive_state = DriveState::Ready;
    cd.drive_deadline.reset();
    cd.reset_spinup_pending = false;
    cd.status_bits |= 0x02;
    cd.muted = false;
    const bool hold = cd.reading || cd.last_command_at < cd.reading_status_until;
    // One status byte serves both responses, so the completion repeats the reading bit as it stood
    // at the command.
    const auto s = static_cast<std::uint8_t>(hold ? (cd.status_bits | 0x22) : ((cd.status_bits & 0xDD) | 0x02));
    // Init's acknowledge takes 69,500 to 93,700 cycles on the console, most
    // of them short: about 75,100 on average.
    static constexpr SpreadPoint kInitAck[] = {{0, 69'600}, {750, 75'000}, {1000, 93'400}};
    // The completion comes 138,500 to 600,600 cycles after the acknowledge,
    // mostly late: about 476,000 on average.
    static constexpr SpreadPoint kInitDone[] = {{0, 138'800}, {100, 330'000}, {350, 480'000}, {1000, 600'000}};
    const Cycle init_ack = cd.disc_present ? spread_delay(cd, kInitAck, kSpreadAck) : ack_delay(cd);
    // Only an Init that was already acknowledged but not completed (a false, b true) is answered
    // by a completion alone. In the other cases the guest gets the full pair.
    if (a || !b) {
        respond(cd, 3, {s}, init_ack);
        attach_second_response(cd, 2, {s}, spread_delay(cd, kInitDone, kSpreadCompletion));
    } else {
        respond(cd, 2, {s}, init_ack);
    }
}

void command_reset(CdRom& cd) {
    stop_reading(cd);
    clear_data(cd);
    xa_reset(cd);
    cd.muted = false;
    cd.spin_down_until.reset();
    cd.audio_switch_pending = false;
    clear_header(cd);
    // Built before the lines below change the motor and bit 0x10, so the acknowledge shows the
    // state from before the spin-up.
    respond(cd, 3, {reported_status(cd)}, ack_delay(cd));
    cd.near_setloc = true;
    cd.motor_on = true;
    cd.status_bits |= 0x10;
    cd.drive_state = DriveState::Closing;
    cd.drive_deadline.reset();
    cd.reset_spinup_pending = true;
}

void run_command(CdRom& cd, std::uint8_t c, std::span<const std::uint8_t> p, Cycle now) {
    // The delay depends only on state that stays fixed during the command, so handlers that call
    // ack_delay themselves get the same value.
    const Cycle d = ack_delay(cd);
    switch (c) {
        case 0x02:
            command_setloc(cd, p);
            return;
        case 0x03:
            command_play(cd, p, now);
            return;
        case 0x06:
        case 0x1B:
            command_read(cd, now);
            return;
        case 0x07:
            cd.motor_on = true;
            cd.spin_down_until.reset();
            cd.drive_state = DriveState::Ready;
            respond(cd, 3, {reported_status(cd)}, d);
            return;
        case 0x08:
            command_stop(cd, now);
            return;
        case 0x09:
            command_pause(cd, now);
            return;
        case 0x0A:
            command_init(cd);
            return;
        case 0x0B:
        case 0x0C:
            cd.muted = c == 0x0B;
            respond(cd, 3, {reported_status(cd)}, d);
            return;
        case 0x0D:
            cd.filter_file = p.empty() ? 0 : p[0];
            cd.filter_channel = p.size() >= 2 ? p[1] : 0;
            respond(cd, 3, {reported_status(cd)}, d);
            return;
        case 0x0E:
            if (!p.empty()) {
                // Audio state is cleared only when bit 0x40 goes from off to on. Going from 0x20
                // to 0x60 starts afresh; sending 0x60 again leaves a running stream unbroken.
                if ((p[0] & 0x40) && !(cd.mode & 0x40)) {
                    cd.adpcm_history_left = {};
                    cd.adpcm_history_right = {};
                    cd.xa_resampler = {};
                }
                cd.mode = p[0];
            }
            respond(cd, 3, {reported_status(cd)}, d);
            return;
        case 0x0F:
            respond(cd, 3, {reported_status(cd), cd.mode, 0x00, cd.filter_file, cd.filter_channel}, d);
            return;
        case 0x10:
            if (cd.disc_present) {
                // No timer makes the header valid in this function's path; the waiting time is
                // checked here, when the guest asks.
                if (cd.header_valid_at && now >= *cd.header_valid_at) {
                    cd.header_valid_at.reset();
                    cd.header_valid = true;
                }
                if (cd.header_valid) {
                    std::vector<std::uint8_t> b(cd.last_header.begin(), cd.last_header.end());
                    b.insert(b.end(), cd.last_subheader.begin(), cd.last_subheader.end());
                    respond(cd, 3, std::move(b), d);
                    return;
                }
            }
            respond(cd, 5, {err(cd), 0x80}, d);
            return;
        case 0x11:
            command_getlocp(cd);
            return;
        case 0x12:
            if (cd.disc_present) {
                respond(cd, 3, {reported_status(cd)}, d);
                attach_second_response(cd, 2, {reported_status(cd)}, 33'868);
            } else {
                respond(cd, 5, {err(cd), 0x80}, d);
            }
            return;
        case 0x13:
            if (!cd.disc_present) {
                respond(cd, 5, {err(cd), 0x80}, d);
            } else if (!cd.disc || cd.disc->tracks.empty()) {
                respond(cd, 5, {err(cd)}, d);
            } else {
                respond(cd, 3,
                        {reported_status(cd), bcd_from_binary(cd.disc->tracks.front().number),
                         bcd_from_binary(cd.disc->tracks.back().number)},
                        d);
            }
            return;
        case 0x14:
            command_gettd(cd, p);
            return;
        case 0x15:
        case 0x16:
            command_seek(cd, now);
            return;
        case 0x19:
            // Other subcommands are answered as a status request, with its side effects: the count
            // goes up and bit 0x10 may be cleared.
            if (!p.empty() && p[0] == 0x20) {
                respond(cd, 3, {0x98, 0x06, 0x10, 0xC3}, d);
            } else {
                command_getstat(cd);
            }
            return;
        case 0x1A: {
            const std::uint8_t s = reported_status(cd);
            respond(cd, 3, {s}, d);
            if (cd.disc_present) {
                attach_second_response(cd, 2, {s, 0x00, 0x00, 0x00, 0x50, 0x43, 0x53, 0x58}, 20'480);
            } else {
                // Without a disc the command is still acknowledged first; the error arrives as the
                // second response.
                attach_second_response(cd, 5, {0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 20'480);
            }
            return;
        }
        case 0x1C:
            command_reset(cd);
            return;
        case 0x1E: {
            const std::uint8_t s = reported_status(cd);
            respond(cd, 3, {s}, d);
            attach_second_response(cd, 2, {s}, 33'868'800);
            return;
        }
        default:
            command_getstat(cd);
            return;
    }
}

void write_command(CdRom& cd, std::uint8_t c, Cycle now) {
    cd.stats.commands = sat_add(cd.stats.commands, std::uint64_t{1});
    // The timers may not have run up to this cycle yet, so an expired spin-down is ended here;
    // otherwise the motor bit would still show in this command's status.
    if (cd.spin_down_until && now >= *cd.spin_down_until) {
        cd.spin_down_until.reset();
    }
    cd.last_command = c;
    if (c < 32) {
        cd.stats.per_command[c] = sat_add(cd.stats.per_command[c], std::uint64_t{1});
    }
    cd.response_fifo.clear();
    cd.busy = true;
    // Read once per process. When set, the command is never answered and busy stays on, because
    // only a delivery clears it.
    static const bool wedged = switches::wedge_cd();
    if (wedged) {
        return;
    }
    // Any new command withdraws the completion a Pause still owes.
    cancel_responses(cd, kCmdPause, 2);
    // Must come before run_command: due cycles, spreads and the reported status all read
    // last_command_at, and the command itself may change bit 0x80.
    cd.last_command_at = now;
    cd.playing_at_command = (cd.status_bits & 0x80) != 0;
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly before the next
    // parameters arrive.
    const std::vector<std::uint8_t> params = std::move(cd.parameter_fifo);
    cd.parameter_fifo.clear();
    run_command(cd, c, params, now);
}

std::uint8_t read_data_byte(CdRom& cd) {
    cd.stats.data_bytes_read = sat_add(cd.stats.data_bytes_read, std::uint64_t{1});
    if (!cd.data_requested) {
        cd.data_ready = false;
        return 0;
    }
    std::uint8_t b = 0;
    if (!cd.data_fifo.empty()) {
        b = cd.data_fifo.front();
        cd.data_fifo.pop_front();
    }
    // Taking the last byte pulls in the next queued sector at once. A read from an empty FIFO
    // returns 0 but refills in the same way.
    if (cd.data_fifo.empty()) {
        refill_data_fifo(cd);
    }
    return b;
}

}  // namespace

CdRom new_cdrom() {
    CdRom cd{};
    // Reserved up front, so the ring does not reallocate while it fills to kCdAudioRingFrames.
    cd.audio_samples.frames.reserve(kCdAudioRingFrames);
    return cd;
}

bool cdrom_irq_asserted(const CdRom& cd) noexcept { return (cd.interrupt_flag & cd.interrupt_enable & 0x1F) != 0; }

std::uint8_t cdrom_read_byte(CdRom& cd, std::uint32_t phys, Cycle /*now*/) {
    switch (phys & 0xFF) {
        case 0: {
            // With index 0, empty FIFOs, no data and no command running, this reads 0x08 + 0x10 =
            // 0x18.
            std::uint8_t v = cd.index & 3;
            v |= cd.parameter_fifo.empty() ? 0x08 : 0;
            v |= cd.parameter_fifo.size() < 16 ? 0x10 : 0;
            v |= cd.response_fifo.empty() ? 0 : 0x20;
            v |= cd.data_ready ? 0x40 : 0;
            v |= cd.busy ? 0x80 : 0;
            return v;
        }
        case 1: {
            if (cd.response_fifo.empty()) {
                return 0;
            }
            const std::uint8_t b = cd.response_fifo.front();
            cd.response_fifo.pop_front();
            return b;
        }
        case 2: {
            const std::uint8_t b = read_data_byte(cd);
            refresh_next_event(cd);
            return b;
        }
        case 3:
            // The top three bits read as ones: a pending interrupt 3 reads as 0xE3 with an odd
            // index. An even index shows the enable mask instead.
            return static_cast<std::uint8_t>(((cd.index & 1) ? cd.interrupt_flag : cd.interrupt_enable) | 0xE0);
        default:
            return 0;
    }
}

// Returns true only when a write to the enable mask uncovers an interrupt that is already pending.
// Other writes return false, and responses they cause show up later through cdrom_service.
bool cdrom_write_byte(CdRom& cd, std::uint32_t phys, std::uint8_t v, Cycle now) {
    const std::uint32_t r = phys & 0xFF;
    bool raise = false;
    switch (r) {
        case 0:
            cd.index = v & 3;
            break;
        case 1:
            if (cd.index == 0) {
                write_command(cd, v, now);
            } else if (cd.index == 3) {
                cd.pending_volume_right_to_right = v;
            }
            break;
        case 2:
            switch (cd.index) {
                case 0:
                    if (cd.parameter_fifo.size() < 16) {
                        cd.parameter_fifo.push_back(v);
                    }
                    break;
                case 1:
                    cd.interrupt_enable = v & 0x1F;
                    raise = (cd.interrupt_enable & cd.interrupt_flag) != 0;
                    break;
                case 2:
                    // Volumes are only parked here; they take effect together when bit 0x20 is
                    // written to register 3 with index 3.
                    cd.pending_volume_left_to_left = v;
                    break;
                default:
                    cd.pending_volume_right_to_left = v;
                    break;
            }
            break;
        case 3:
            switch (cd.index) {
                case 0:
                    if (v & 0x40) {
                        cd.parameter_fifo.clear();
                    }
                    // A clear bit does not withdraw an earlier request.
                    if (v & 0x80) {
                        cd.data_requested = true;
                    }
                    break;
                case 1:
                    // Ones written clear the matching bits: a flag of 3 becomes 0 with 0x1F, but 2
                    // with 0x01.
                    cd.interrupt_flag &= static_cast<std::uint8_t>(~(v & 0x1F));
                    // Needs the flag to be fully clear. The deferred data ready is queued 500
                    // cycles ahead under its own command number, which tells deliver_due to hand
                    // over the newest queued sector without reading another.
                    if (cd.interrupt_flag == 0 && cd.int1_deferred && cd.reading) {
                        cd.int1_deferred = false;
                        PendingResponse p;
                        p.command = kReissuedDataReady;
                        p.deliver_at = sat_add(now, Cycle{500});
                        p.kind = 1;
                        p.bytes = {reported_status(cd)};
                        queue_response(cd, std::move(p));
                    }
                    if (v & 0x40) {
                        cd.parameter_fifo.clear();
                    }
                    break;
                case 2:
                    cd.pending_volume_left_to_right = v;
                    break;
                default:
                    if (v & 0x20) {
                        cd.volume_left_to_left = cd.pending_volume_left_to_left;
                        cd.volume_left_to_right = cd.pending_volume_left_to_right;
                        cd.volume_right_to_left = cd.pending_volume_right_to_left;
                        cd.volume_right_to_right = cd.pending_volume_right_to_right;
                    }
                    break;
            }
            break;
        default:
            break;
    }
    refresh_next_event(cd);
    return raise;
}

bool cdrom_service(CdRom& cd, Cycle now) {
    // Timers run first, so responses are judged against the drive's current state. As one call
    // delivers at most one response, next_event can still lie before now afterwards, and the
    // caller then has to call again.
    run_timers(cd, now);
    const bool delivered = deliver_due(cd, now);
    refresh_next_event(cd);
    return delivered;
}

std::size_t cdrom_data_fifo_size(const CdRom& cd) noexcept { return cd.data_fifo.size(); }

// Unlike a register read, this ignores data_requested, so a long transfer runs on from one queued
// sector into the next. With nothing left it returns 0, and the byte is counted all the same.
std::uint8_t cdrom_dma_read_byte(CdRom& cd) {
    cd.stats.data_bytes_read = sat_add(cd.stats.data_bytes_read, std::uint64_t{1});
    std::uint8_t b = 0;
    if (!cd.data_fifo.empty()) {
        b = cd.data_fifo.front();
        cd.data_fifo.pop_front();
    }
    if (cd.data_fifo.empty()) {
        refill_data_fifo(cd);
    }
    return b;
}

}  // namespace corvane
