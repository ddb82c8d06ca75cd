#pragma once
// The CD-ROM drive: the controller the CPU sees at 0x1F801800-0x1F801803
// (index, parameter/response/data FIFOs, IE/IF, status and mode, the command
// set), its queue of timed responses, and the moving parts behind it (drive
// states, motor and play timers, seeks, the sector step and its 7-deep queue).
// All times are CPU cycles (33,868,800 a second) and saturate.
//
// The saved fields come first, in wire order; the unsaved ones follow.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "emulator-core/cdrom/disc.hpp"
#include "emulator-core/common/types.hpp"
#include "emulator-core/spu/spu.hpp"

namespace corvane {

inline constexpr std::uint32_t kCdromBase = 0x1F801800;

// Responses still queued and not delivered. Every command queues at least one,
// so a guest that writes commands without ever letting time pass (or without
// acknowledging) would grow the queue without bound; past this many the
// oldest non-data response is dropped. A real guest never has more than a
// handful in flight.
inline constexpr std::size_t kMaxPendingResponses = 64;

enum class DriveState : std::uint8_t { Stopped = 0, Ready = 1, LidOpen = 2, Closing = 3, SpinningUp = 4 };

struct FollowUpResponse {
    std::uint8_t command = 0;
    std::uint64_t delay = 0;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> bytes;
};

struct PendingResponse {
    std::uint8_t command = 0;  // 0xFF: a re-issued data ready
    std::uint64_t deliver_at = 0;
    std::uint8_t kind = 0;  // 1 data ready, 2 complete, 3 acknowledge, 5 error
    std::vector<std::uint8_t> bytes;
    std::optional<FollowUpResponse> follow_up;
};

struct QueuedSector {
    std::uint32_t lba = 0;
    std::vector<std::uint8_t> data;
};

struct XaFormat {
    bool stereo = false;
    std::uint32_t sample_rate = 0;
    std::uint8_t bits_per_sample = 0;
};

// CD audio (CD-DA and decoded XA) at 44.1 kHz waiting for the SPU, oldest
// first, at most `kCdAudioRingFrames` (one second). The bus takes every frame
// at each SPU catch-up, so a plain buffer serves: appends go at the end
// (`cd_audio_append`, cdrom/cd_audio.hpp) and only an overflow drops frames
// from the front. Its capacity is reserved once, so appends never allocate.
inline constexpr std::size_t kCdAudioRingFrames = 44100;
struct CdAudioRing {
    std::vector<SamplePair> frames;
};

struct AdpcmHistory {
    std::int32_t most_recent = 0;
    std::int32_t one_before = 0;
};

// The 37.8 kHz to 44.1 kHz resampler (cdrom/xa_resampler.hpp): the last 32
// input samples of each channel, the next write position in them, the pushes
// left to the next burst of seven outputs, and the previous decoded frame
// that 18.9 kHz audio is doubled with.
struct XaResampler {
    std::array<std::int16_t, 32> ring_left{};
    std::array<std::int16_t, 32> ring_right{};
    std::uint32_t ring_pos = 0;
    std::uint32_t six_step = 6;
    std::array<std::int16_t, 2> prev_sample{};
};

// Statistics; only the dropped-sector fields (saved above) are read elsewhere.
struct CdStats {
    std::uint64_t commands = 0;
    std::array<std::uint64_t, 32> per_command{};
    std::array<std::uint64_t, 6> interrupts{};
    std::uint64_t data_bytes_read = 0;
    std::uint64_t data_sectors = 0;
    std::uint64_t xa_sectors_decoded = 0;
    std::uint64_t xa_sectors_seen = 0;
    std::uint64_t cdda_sectors = 0;
    std::uint64_t cdda_unreadable = 0;
    std::uint64_t seeks = 0;
    std::uint64_t data_ready_scheduled = 0;
    std::uint64_t stalls = 0;
    std::vector<std::uint32_t> getlocp_log;  // kept while below 4096 entries
};

struct CdRom {
    // ---- saved, in this order ----
    std::uint8_t index = 0;
    std::uint8_t status_bits = 0;
    std::vector<std::uint8_t> parameter_fifo;  // at most 16
    std::deque<std::uint8_t> response_fifo;    // at most 16
    bool busy = false;
    std::uint8_t interrupt_enable = 0x1F;
    std::uint8_t interrupt_flag = 0;
    std::vector<PendingResponse> pending_responses;  // due-time order
    std::optional<Cycle> drive_deadline;
    bool reset_spinup_pending = false;
    DriveState drive_state = DriveState::Stopped;
    bool motor_on = false;
    std::optional<Cycle> spin_down_until;  // the motor timer
    Cycle reading_status_until = 0;        // read hold
    std::uint32_t sectors_since_read_start = 0;
    bool long_seek = false;
    bool audio_switch_pending = false;  // the head was last positioned by Play
    bool disc_present = false;
    std::array<std::uint8_t, 3> setloc_target{};  // BCD minute, second, frame
    bool setloc_pending = false;
    std::uint64_t getstat_count = 0;
    Cycle last_command_at = 0;
    bool playing_at_command = false;
    std::deque<std::uint8_t> data_fifo;
    std::deque<QueuedSector> sector_queue;  // at most 7
    std::uint64_t dropped_sectors = 0;
    std::uint32_t first_dropped_lba = 0;
    std::uint32_t last_dropped_lba = 0;
    bool data_ready = false;
    bool data_requested = false;
    std::array<std::uint8_t, 4> last_header{};
    std::array<std::uint8_t, 4> last_subheader{};
    bool header_valid = false;
    std::optional<Cycle> header_valid_at;
    bool int1_deferred = false;  // a data-ready held back while IF was set
    std::vector<std::uint32_t> getlocp_skip_list;
    bool reading = false;
    bool delivery_mark = false;  // always written 0
    std::uint32_t position = 0;  // current LBA
    std::uint64_t cdda_frame_offset = 0;
    std::optional<Cycle> play_start_at;  // the play timer
    bool near_setloc = false;
    bool read_seek_pending = false;  // seeking for read
    std::uint8_t mode = 0x80;
    bool muted = false;
    std::uint8_t filter_file = 1;
    std::uint8_t filter_channel = 1;
    std::uint8_t xa_stream_state = 0;
    std::optional<XaFormat> xa_format;
    std::uint8_t volume_left_to_left = 0x80;
    std::uint8_t volume_left_to_right = 0;
    std::uint8_t volume_right_to_left = 0;
    std::uint8_t volume_right_to_right = 0x80;
    std::uint8_t pending_volume_left_to_left = 0;
    std::uint8_t pending_volume_left_to_right = 0;
    std::uint8_t pending_volume_right_to_left = 0;
    std::uint8_t pending_volume_right_to_right = 0;
    CdAudioRing audio_samples;
    AdpcmHistory adpcm_history_left;
    AdpcmHistory adpcm_history_right;
    XaResampler xa_resampler;

    // ---- not saved ----
    std::optional<Disc> disc;
    bool fast_read = false;  // set only by the bus
    bool stalled = false;
    std::uint8_t last_command = 0;  // stamped on new responses
    std::uint8_t xa_submode_seen = 0;
    // The audio sector CD-DA plays from and its LBA (dropped by an insert).
    std::optional<std::uint32_t> cdda_sector_lba;
    RawSectorBytes cdda_sector{};
    Cycle next_event = kNever;
    CdStats stats;
};

// ---- Controller ---------------------------------------------------------------

[[nodiscard]] CdRom new_cdrom();
// Register read (`phys` low two bits select the register).
[[nodiscard]] std::uint8_t cdrom_read_byte(CdRom& cd, std::uint32_t phys, Cycle now);
// Register write; true when an interrupt-enable write leaves IE & IF non-zero.
bool cdrom_write_byte(CdRom& cd, std::uint32_t phys, std::uint8_t value, Cycle now);
// Runs the due timers and delivers at most one due response; true when one was
// delivered (the bus then raises the CD-ROM interrupt when IF & IE != 0).
bool cdrom_service(CdRom& cd, Cycle now);
// True when IF & IE is non-zero.
[[nodiscard]] bool cdrom_irq_asserted(const CdRom& cd) noexcept;

// Puts a disc into the drive (or empties it); keeps the head position, the
// Setloc target, the mode, the XA format and the pending responses.
void cdrom_insert_disc(CdRom& cd, std::optional<Disc> disc);

// Data FIFO: bytes waiting, and one byte as DMA channel 3 takes it (no
// want-data test, same refill as the CPU's read).
[[nodiscard]] std::size_t cdrom_data_fifo_size(const CdRom& cd) noexcept;
std::uint8_t cdrom_dma_read_byte(CdRom& cd);

// Seek time in cycles for a seek over `distance` sectors.
[[nodiscard]] std::uint64_t cd_seek_cycles(std::uint32_t distance) noexcept;

// Sector periods in cycles.
inline constexpr Cycle kSinglePeriod = 451'584;
inline constexpr Cycle kDoublePeriod = 225'792;
inline constexpr Cycle kFastPeriod = 28'224;

}  // namespace corvane
