#pragma once
// The movie decoder (MDEC): a command processor behind two 32-bit registers
// (0x1F801820 data/command, 0x1F801824 control/status) that takes run-level
// coded macroblocks from the CPU or DMA channel 0 and hands out pixels to the
// CPU or DMA channel 1.
//
// Decoding is lazy: input halfwords are stored and macroblocks are decoded
// only when output is wanted (a data read, a DMA-out transfer), after a DMA-in
// transfer or after the last parameter word of a decode command, each time
// only until a little output waits.
//
// Commands (bits 29-31 of a command word written while `remaining` is 0):
//   1 decode macroblocks: bits 0-15 word count; 25 sets bit 15 of 15-bit
//     pixels; 26 signed output; 27-28 depth (0 4-bit, 1 8-bit, 2 24-bit,
//     3 15-bit)
//   2 quantisation tables: 16 words (luminance) or, with bit 0, 32
//   3 scale table: 32 words, 64 signed entries, low half first
//   0, 4-7: nothing
//
// Public API:
//   mdec_read_register / mdec_write_register   the bus's register access
//   mdec_dma_in / mdec_dma_in_bytes            a whole channel-0 transfer
//   mdec_dma_out / mdec_dma_out_bytes          fill a channel-1 transfer
//   mdec_decode_pending                        decode until 2n halfwords wait
//   mdec_prepare_matrix, mdec_idct             the IDCT and its matrix
//   mdec_requests_input, mdec_decoding, mdec_can_output, mdec_last_command,
//   mdec_input_state                           what the DMA channels look at

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::uint32_t kMdecBase = 0x1F801820;
inline constexpr std::uint32_t kMdecEnd = 0x1F801827;
inline constexpr std::uint32_t kMdecData = 0x1F801820;
inline constexpr std::uint32_t kMdecControl = 0x1F801824;

inline constexpr std::uint32_t kMdecStatusAfterReset = 0x80040000;
inline constexpr std::uint32_t kMdecBusy = 1u << 29;
inline constexpr std::uint32_t kMdecInputTaken = 1u << 23;
inline constexpr std::uint16_t kMdecEndCode = 0xFE00;

// The input queue holds at most one RAM's worth of halfwords (2 MiB): a DMA
// transfer larger than RAM can only repeat data, and a guest-sized block
// count must not make the queue grow without bound. Words beyond the cap are
// dropped.
inline constexpr std::size_t kMdecInputCapacity = 0x100000;
inline constexpr std::size_t kMdecCommandLogSize = 64;

// A queue of halfwords read from the front; the consumed prefix is dropped
// now and then. Only the unconsumed entries are state.
class MdecQueue {
public:
    [[nodiscard]] std::size_t size() const noexcept { return items_.size() - head_; }
    [[nodiscard]] bool empty() const noexcept { return head_ == items_.size(); }
    [[nodiscard]] std::uint16_t at(std::size_t i) const noexcept { return items_[head_ + i]; }
    [[nodiscard]] std::span<const std::uint16_t> pending() const noexcept {
        return std::span<const std::uint16_t>(items_).subspan(head_);
    }
    void push(std::uint16_t h) { items_.push_back(h); }
    // Consumes n entries (at most all); an emptied queue is reset.
    void drop(std::size_t n) noexcept;
    void clear() noexcept {
        items_.clear();
        head_ = 0;
    }
    void reserve_more(std::size_t n) { items_.reserve(items_.size() + n); }

private:
    std::vector<std::uint16_t> items_;
    std::size_t head_ = 0;
};

struct Mdec {
    // ---- Saved, in this order --------------------------------------------
    std::uint32_t command = 0;
    // Stored bits: 29 busy, 23 input taken by DMA, 16-22 as a reset sets
    // them; the others are computed on read.
    std::uint32_t status = kMdecStatusAfterReset;
    std::array<std::uint8_t, 64> quant_luma{};
    std::array<std::uint8_t, 64> quant_chroma{};
    // Scale entries divided by 8 (arithmetic), stored transposed.
    std::array<std::int16_t, 64> scale{};
    MdecQueue input;
    MdecQueue output;
    std::uint32_t remaining = 0;    // parameter words still expected
    std::uint32_t param_index = 0;  // parameter words received
    bool dma_in_enabled = false;    // control bit 30
    bool dma_out_enabled = false;   // control bit 29
    std::uint64_t reset_latch_until = 0;
    std::uint64_t reset_window_until = 0;
    std::uint32_t latched_status = 0;
    bool dma_in_waiting = false;  // owned by the channel-0 code
    bool idle = true;             // since the last reset (or power-on)

    // ---- Not saved --------------------------------------------------------
    // The last 64 command words; the newest is at (log_head - 1) mod 64.
    std::array<std::uint32_t, kMdecCommandLogSize> command_log{};
    std::uint32_t command_log_head = 0;
    std::uint32_t command_log_size = 0;
    std::uint64_t macroblocks = 0;        // output, saturating
    std::array<std::int16_t, 64> matrix{};  // P[u * 8 + x]
    bool matrix_ready = false;
};

[[nodiscard]] std::uint32_t mdec_read_register(Mdec& mdec, std::uint32_t addr, std::uint64_t cycle);
void mdec_write_register(Mdec& mdec, std::uint32_t addr, std::uint32_t value, std::uint64_t cycle);

// A whole channel-0 transfer: 32-bit words, or RAM bytes read as
// little-endian words (a trailing partial word is ignored).
void mdec_dma_in(Mdec& mdec, std::span<const std::uint32_t> words);
void mdec_dma_in_bytes(Mdec& mdec, std::span<const std::uint8_t> bytes);
// Fills a channel-1 transfer from the output, decoding as needed; words the
// MDEC cannot produce are 0.
void mdec_dma_out(Mdec& mdec, std::span<std::uint32_t> dst);
void mdec_dma_out_bytes(Mdec& mdec, std::span<std::uint8_t> dst);

// Decodes macroblocks until the output holds at least 2n halfwords or
// decoding stops.
void mdec_decode_pending(Mdec& mdec, std::size_t n);

// One block from input position `pos` on, dequantised with `table` into
// `block` (zigzag positions filled); false when the input ends first. `pos`
// is left after the block's last halfword.
bool mdec_decode_block(const MdecQueue& input, std::size_t& pos, const std::uint8_t* table,
                       std::array<std::int16_t, 64>& block);
// P[u * 8 + x] = scale[x * 8 + u]; sets matrix_ready.
void mdec_prepare_matrix(Mdec& mdec) noexcept;
// The two-pass fixed-point IDCT with matrix P, in place.
void mdec_idct(const std::array<std::int16_t, 64>& p, std::array<std::int16_t, 64>& block) noexcept;

// Control bit 30 set, busy and parameter words expected.
[[nodiscard]] bool mdec_requests_input(const Mdec& mdec) noexcept;
// A decode command (1) is busy.
[[nodiscard]] bool mdec_decoding(const Mdec& mdec) noexcept;
// Output waits, or can be decoded from the input.
[[nodiscard]] bool mdec_can_output(const Mdec& mdec) noexcept;
// The newest command word written, 0 when none was.
[[nodiscard]] std::uint32_t mdec_last_command(const Mdec& mdec) noexcept;
// "Idle", "AwaitingData" or "DecodeReady".
[[nodiscard]] std::string_view mdec_input_state(const Mdec& mdec) noexcept;

}  // namespace corvane
