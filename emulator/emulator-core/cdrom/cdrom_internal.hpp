#pragma once
// Shared by the controller (cdrom.cpp) and the drive's moving parts
// (timing.cpp); not for other units.

#include <initializer_list>
#include <span>

#include "emulator-core/cdrom/cdrom.hpp"

namespace corvane::cdrom_detail {

inline constexpr std::uint8_t kCmdPlay = 0x03;
inline constexpr std::uint8_t kCmdReadN = 0x06;
inline constexpr std::uint8_t kCmdStop = 0x08;
inline constexpr std::uint8_t kCmdPause = 0x09;
inline constexpr std::uint8_t kCmdInit = 0x0A;
inline constexpr std::uint8_t kReissuedDataReady = 0xFF;

// Status with bit 1 = motor on or spinning down, bit 5 = reading or read hold.
[[nodiscard]] std::uint8_t reported_status(const CdRom& cd) noexcept;
// 15000 without a disc; with one, the console's spread of an ordinary
// command's acknowledge (27,200 to 137,000 cycles, mostly short, about
// 48,000 on average); plus 112896 when Play was set at the command.
[[nodiscard]] Cycle ack_delay(const CdRom& cd) noexcept;

// The kinds of delay a command can take, each with its own spread: the
// acknowledge, the second delay (its completion or first sector), and the
// acknowledges of a read's commands (ReadN, ReadS and a Pause that stops a
// read), apart from the other commands' spread.
inline constexpr std::uint64_t kSpreadAck = 0;
inline constexpr std::uint64_t kSpreadCompletion = 1;
inline constexpr std::uint64_t kSpreadRead = 2;
// The time from one sector of a read to the next.
inline constexpr std::uint64_t kSpreadPeriod = 3;

// One point of a delay's spread as the console's drive gives it: the delay
// `cycles` at `share` thousandths of the way through the spread (the first
// point at 0, the last at 1000), straight lines between points; two points
// at the same share make a step.
struct SpreadPoint {
    std::uint32_t share;
    Cycle cycles;
};

// The delay of the current command for a delay of kind `kind`: the place in
// the spread is a mix of the command's cycle and number, so the same
// machine state gives the same delay.
[[nodiscard]] Cycle spread_delay(const CdRom& cd, std::span<const SpreadPoint> spread, std::uint64_t kind) noexcept;
// How late sector `sector` of a read comes after the drive's clock: 0 to
// 2 × `reach` cycles, evenly spread. Its place is a mix of the sector's
// number and the last command's cycle, saved fields alone, so a state saved
// in the middle of a read goes on with the same sectors.
[[nodiscard]] Cycle sector_jitter(const CdRom& cd, std::uint32_t sector, Cycle reach) noexcept;
// The average of a spread's delays.
[[nodiscard]] Cycle spread_average(std::span<const SpreadPoint> spread) noexcept;
// ReadN and ReadS with a disc: the console's drive acknowledges them later
// than other commands, either 34,400 to 47,000 cycles after the command or
// 105,000 to 113,000 at single speed (131,300 at double speed), late more
// often at double speed (about 68,000 on average at single speed, 87,200 at
// double), plus 112896 when Play was set at the command.
[[nodiscard]] Cycle read_ack_delay(const CdRom& cd) noexcept;
// A Pause that stops a read is acknowledged sooner than other commands:
// 28,600 to 34,600 cycles after it at single speed, about 31,600 on
// average, and 33,900 to 43,700 at double speed, about 39,700.
[[nodiscard]] Cycle pause_read_ack_delay(const CdRom& cd) noexcept;
// The time to the next sector of a read: the fast-read period, or the
// speed's period give or take the console's spread.
[[nodiscard]] Cycle sector_period(const CdRom& cd) noexcept;
[[nodiscard]] bool fast_read_applies(const CdRom& cd) noexcept;

void queue_response(CdRom& cd, PendingResponse r);
// A response of the current command due `delay` after the command time.
void respond(CdRom& cd, std::uint8_t kind, std::vector<std::uint8_t> bytes, Cycle delay);
void attach_second_response(CdRom& cd, std::uint8_t kind, std::vector<std::uint8_t> bytes, Cycle delay);
bool cancel_responses(CdRom& cd, std::uint8_t command, std::uint8_t kind);
void cancel_data_ready(CdRom& cd);
void refresh_next_event(CdRom& cd) noexcept;

// Ends a read and CD-DA play: reading and read hold off, no data-ready
// pending, no seek for a read, play and seek status bits and the play timer
// cleared, CD-DA back to its sector's first frame. Every command that stops
// the drive's reading (Play, SeekL/SeekP, Stop, Pause, Init, Reset) starts
// with it.
void stop_reading(CdRom& cd);
// Empties the data FIFO and the sector queue and clears data ready/request.
void clear_data(CdRom& cd) noexcept;
// XA state, format, decoder history, resampler and audio ring back to start.
void xa_reset(CdRom& cd) noexcept;
void clear_header(CdRom& cd) noexcept;

// Counts one sector dropped unread (and traces the first drop ever).
void note_drop_from_queue(CdRom& cd, std::uint32_t lba);
void note_drop_at_handover(CdRom& cd, std::uint32_t lba, std::uint32_t newest, std::size_t backlog);

// Command handlers of the drive's moving parts.
void command_play(CdRom& cd, std::span<const std::uint8_t> params, Cycle now);
void command_read(CdRom& cd, Cycle now);
void command_seek(CdRom& cd, Cycle now);
void command_stop(CdRom& cd, Cycle now);
void command_pause(CdRom& cd, Cycle now);

// Drive-state, motor and play timers (the first steps of the service).
void run_timers(CdRom& cd, Cycle now);
// Reads the sector at the head; true when it yields a data-ready interrupt.
bool sector_step(CdRom& cd);
// Where XA audio sectors go: the audio path decodes them.
void xa_audio_sector(CdRom& cd, const RawSectorBytes& sector);

}  // namespace corvane::cdrom_detail
