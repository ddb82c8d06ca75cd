#pragma once
// The sound processor: 512 KiB of sound RAM, 24 ADPCM voices with pitch,
// envelope and stereo volume, the reverb unit, the CD-audio input and an
// output of one stereo frame per 768 CPU cycles.
//
// The saved fields of `VolumeSweep`, `SpuVoice` and `Spu` are declared in the
// order the machine snapshot stores them (see emulator/README.md for the
// snapshot names of each field). What follows the saved fields of `Spu`
// (`active_voices`, the output queue) is rebuilt after a load.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

inline constexpr std::uint32_t kSpuBase = 0x1F801C00;
inline constexpr std::uint32_t kSpuEnd = 0x1F801DFF;
inline constexpr std::size_t kSpuRamBytes = 512 * 1024;
inline constexpr std::uint32_t kSpuVoices = 24;
inline constexpr std::uint32_t kSpuAllVoices = 0xFFFFFF;
inline constexpr std::uint64_t kSpuCyclesPerSample = 768;
// CD audio waiting for the SPU never exceeds this many stereo pairs after an
// append: the oldest are dropped first.
inline constexpr std::size_t kCdInputPairs = 22050;
// The output queue and the CD queue hold at most two seconds of frames.
inline constexpr std::size_t kSpuQueueFrames = 88200;
inline constexpr std::size_t kSpuFifoCapacity = 32;

struct SamplePair {
    std::int16_t left = 0;
    std::int16_t right = 0;
    bool operator==(const SamplePair&) const = default;
};

// A fixed-capacity ring of stereo pairs: it never allocates after
// construction.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : buf_(std::make_unique<SamplePair[]>(capacity)), cap_(capacity) {}
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::size_t capacity() const noexcept { return cap_; }
    void drop_front(std::size_t n) noexcept {
        n = n < size_ ? n : size_;
        head_ = (head_ + n) % cap_;
        size_ -= n;
    }
    // Appends, dropping the oldest pair when full.
    void push(SamplePair p) noexcept {
        if (size_ == cap_) {
            drop_front(1);
        }
        buf_[(head_ + size_) % cap_] = p;
        ++size_;
    }
    SamplePair pop_front() noexcept {
        const SamplePair p = buf_[head_];
        drop_front(1);
        return p;
    }
    [[nodiscard]] SamplePair at(std::size_t i) const noexcept { return buf_[(head_ + i) % cap_]; }
    void clear() noexcept { head_ = size_ = 0; }

private:
    std::unique_ptr<SamplePair[]> buf_;
    std::size_t cap_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// One volume register with its sweep state.
struct VolumeSweep {
    std::uint16_t raw = 0;
    std::int16_t level = 0;
    bool active = false;
    std::uint8_t shift = 0;
    std::int8_t step = 0;
    bool exponential = false;
    std::uint32_t counter = 0;
    bool phase_negative = false;
    bool decrease = false;
};

enum class AdsrPhase : std::uint8_t { Off = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct SpuVoice {
    VolumeSweep volume_left;
    VolumeSweep volume_right;
    std::uint16_t pitch = 0;
    std::uint32_t start_address = 0;
    std::uint16_t start_register = 0;
    std::uint32_t repeat_address = 0;
    std::uint16_t repeat_register = 0;
    bool repeat_written = false;
    std::uint16_t adsr_low = 0;
    std::uint16_t adsr_high = 0;
    AdsrPhase phase = AdsrPhase::Off;
    std::int32_t envelope_level = 0;
    std::uint32_t envelope_counter = 0;
    std::uint32_t current_address = 0;
    std::array<std::int32_t, 28> decoded{};
    std::uint64_t sample_index = 28;
    std::uint32_t pitch_counter = 0x3000;
    std::array<std::int16_t, 4> history{};
    std::int32_t adpcm_old1 = 0;
    std::int32_t adpcm_old2 = 0;
    bool stop_pending = false;
    bool endx_pending = false;
    std::uint32_t blocks_decoded = 0;
    std::int16_t output = 0;
    std::uint8_t key_on_delay = 0;
};

struct PendingMode {
    std::uint16_t mode = 0;
    std::uint64_t due = 0;
};

struct ReverbState {
    std::uint32_t address = 0;  // halfword index
    std::int32_t out_left = 0;
    std::int32_t out_right = 0;
    bool right_turn = false;
};

// The 32-halfword transfer FIFO, oldest first.
struct SpuFifo {
    std::array<std::uint16_t, kSpuFifoCapacity> data{};
    std::uint8_t count = 0;
};

struct Spu {
    std::unique_ptr<std::uint8_t[]> ram;  // 262,144 little-endian halfwords
    std::array<SpuVoice, kSpuVoices> voices{};
    std::uint16_t control = 0;
    std::uint16_t status = 0;
    std::uint16_t applied_mode = 0;
    std::optional<PendingMode> pending_mode;
    bool dma_seen = false;
    std::uint8_t last_transfer_mode = 0;
    bool timed_control = false;
    std::uint32_t irq_address = 0;
    std::uint32_t transfer_address = 0;
    std::uint16_t transfer_register = 0;
    std::uint16_t transfer_control = 4;
    SpuFifo fifo;
    VolumeSweep main_left;
    VolumeSweep main_right;
    std::uint16_t current_main_left = 0;
    std::uint16_t current_main_right = 0;
    VolumeSweep reverb_out_left;
    VolumeSweep reverb_out_right;
    VolumeSweep cd_left;
    VolumeSweep cd_right;
    VolumeSweep ext_left;
    VolumeSweep ext_right;
    std::uint16_t reverb_base_register = 0;
    std::uint32_t reverb_base = 0;
    ReverbState reverb;
    std::uint32_t key_on = 0;
    std::uint32_t key_on_pending = 0;
    std::uint32_t key_off = 0;
    std::uint32_t key_off_pending = 0;
    std::uint32_t pitch_mod = 0;
    std::uint32_t noise_on = 0;
    std::uint32_t reverb_on = 0;
    std::uint32_t end_flags = 0;
    std::array<std::uint16_t, 32> reverb_registers{};
    SampleRing cd_queue{kSpuQueueFrames};
    SamplePair cd_last;
    std::uint8_t cd_hold = 4;
    std::uint64_t sample_cycle = 0;
    std::uint32_t capture_position2 = 0;
    std::uint16_t capture_position = 0;
    bool irq_pending = false;
    std::uint16_t noise_level = 1;
    std::int32_t noise_timer = 0;

    // Not saved.
    std::uint32_t active_voices = kSpuAllVoices;
    SampleRing output{kSpuQueueFrames};
};

// The SPU as a machine is built: sound RAM zeroed, every voice waiting for
// its first block, all voices visited at the first sample.
[[nodiscard]] Spu new_spu();

// Register access at the given CPU cycle (0x1F801C00-0x1F801DFF; bit 0 of
// the address is ignored). Reads have no side effects.
[[nodiscard]] std::uint16_t spu_read_register(const Spu& spu, std::uint32_t addr, std::uint64_t cycle) noexcept;
// The same as of the latest sample, for inspection.
[[nodiscard]] inline std::uint16_t spu_read_register(const Spu& spu, std::uint32_t addr) noexcept {
    return spu_read_register(spu, addr, spu.sample_cycle);
}
[[nodiscard]] std::uint32_t spu_read_register32(const Spu& spu, std::uint32_t addr, std::uint64_t cycle) noexcept;
void spu_write_register(Spu& spu, std::uint32_t addr, std::uint16_t value, std::uint64_t cycle) noexcept;
void spu_write_register32(Spu& spu, std::uint32_t addr, std::uint32_t value, std::uint64_t cycle) noexcept;

// The volume decode of the voice and main volume registers, and one sweep
// step.
void write_volume_register(VolumeSweep& v, std::uint16_t value) noexcept;
void sweep_step(VolumeSweep& v) noexcept;

// SPUCNT, the data port and DMA.
void spu_write_control(Spu& spu, std::uint16_t value, std::uint64_t cycle) noexcept;
void spu_fifo_push(Spu& spu, std::uint16_t value, std::uint64_t cycle) noexcept;
void spu_fifo_flush(Spu& spu) noexcept;
// One halfword of a DMA transfer into sound RAM at the transfer address (an
// IRQ test point); the address advances by 2. The caller sets the transfer
// register at the end with `spu_transfer_done`.
void spu_dma_store(Spu& spu, std::uint16_t value) noexcept;
void spu_transfer_done(Spu& spu) noexcept;
// Fills dst for a transfer from the SPU: with `plain` clear and a non-zero
// block, each piece of `block` halfwords starts with 0xFFFF and skips one
// halfword of sound RAM at its end.
void spu_dma_read(Spu& spu, std::span<std::uint16_t> dst, std::uint32_t block, bool plain) noexcept;
// The DMA controller starts a channel-4 transfer (control bit 5 set).
void spu_dma_started(Spu& spu, std::uint64_t cycle) noexcept;

// One output frame at the given CPU cycle.
void spu_tick(Spu& spu, std::uint64_t cycle) noexcept;
// Every queued output frame, oldest first; the queue is left empty.
[[nodiscard]] std::vector<SamplePair> spu_take_samples(Spu& spu);
// CD audio at 44.1 kHz into the SPU's CD input, keeping at most 22,050
// frames waiting after the append unless the batch itself is larger.
void spu_feed_cd_audio(Spu& spu, std::span<const SamplePair> frames) noexcept;

// One side of the reverb (0 left, 1 right).
[[nodiscard]] std::int32_t reverb_step(Spu& spu, int side, std::int32_t input, std::int16_t out_volume) noexcept;

// Decodes one 16-byte ADPCM block with the filter memory old1/old2 into 28
// samples; returns the flags byte.
std::uint8_t spu_decode_adpcm_block(const std::uint8_t* block, std::int32_t& old1, std::int32_t& old2,
                                    std::span<std::int32_t, 28> out) noexcept;

// The 512-entry four-point interpolation table.
extern const std::array<std::int16_t, 512> kSpuGaussTable;

// The registers as the BIOS shell leaves them when a game starts (volumes,
// reverb set-up, SPUCNT 0xC085, transfer control 4).
void spu_set_after_bios_state(Spu& spu) noexcept;

}  // namespace corvane
