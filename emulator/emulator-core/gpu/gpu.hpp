#pragma once
// The GPU: its state record, the two ports (GP0/GPUREAD at 0x1F801810,
// GP1/GPUSTAT at 0x1F801814), the GP0 command machine with its modelled FIFO
// and busy time, VRAM transfers, the displayed picture and the vertical-blank
// work. The rasteriser (gpu/raster, gpu/span) draws the complete primitives
// handed to it through draw_entry.hpp.
//
// Public API:
//   new_gpu()                                   construction state
//   gpu_read_register / gpu_write_register      the ports as the bus sees them
//   gpu_apply_due_status                        delayed GP1 0x02/0x04 and GP0 0x1F
//   gpu_gp0_write                               a GP0 word from DMA
//   gpu_advance / gpu_run_for                   GPU time
//   gpu_dma_ready / gpu_fifo_make_room          DMA pacing
//   gpu_next_event_delay                        when the GPU next needs looking at
//   gpu_display_picture / display_x_offset      the displayed picture
//   gpu_vblank                                  the vertical-blank work
//   gpu_set_draw_workers / gpu_finish_drawing   drawing on worker threads
//
// GPUSTAT bits 25-28 are never stored: every read computes them from the
// FIFO, the parser state and the busy counters. The interrupt line is not
// driven from here: the GPU sets `irq_raise_pending` / `irq_ack_pending` and
// the bus takes them after each register access.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "emulator-core/gpu/draw_threads.hpp"
#include "emulator-core/gpu/gpu_types.hpp"
#include "emulator-core/gpu/vram/vram.hpp"

namespace corvane {

inline constexpr std::uint32_t kGpuGp0 = 0x1F801810;
inline constexpr std::uint32_t kGpuGp1 = 0x1F801814;
inline constexpr std::uint32_t kGpuStatusReset = 0x94802000;
inline constexpr std::uint32_t kClutNone = 0xFFFFFFFF;

// One GP0 word on its way to the command machine.
struct FifoEntry {
    std::uint32_t word = 0;
    bool via_dma = false;  // came from DMA rather than a CPU store
};

// A delayed port effect: GP1 0x02/0x04 or 0x1F000000 for a GP0 interrupt
// request, applied once the clock reaches `due_cycle`.
struct PendingStatus {
    std::uint64_t due_cycle = 0;
    std::uint32_t word = 0;
};
// The pending queue's length never exceeds this (see gpu_queue_status).
inline constexpr std::size_t kPendingStatusLimit = 128;

// A CPU-to-VRAM or VRAM-to-CPU rectangle in progress.
struct VramTransfer {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;   // 1..1024
    std::uint16_t height = 0;  // 1..512
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::uint32_t words_left = 0;
    std::optional<std::uint64_t> log_entry;
};

// An open polyline: one-colour (GP0 0x48-0x4F) or shaded (0x58-0x5F).
struct MonochromePolyline {
    std::uint16_t colour15 = 0;
    std::uint32_t colour = 0;  // 24-bit, used for dithered segments
    BlendMode mode = BlendMode::Opaque;
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
};
struct ShadedPolyline {
    BlendMode mode = BlendMode::Opaque;
    std::uint32_t last_colour = 0;
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    bool expect_colour = true;
    std::uint32_t pending_colour = 0;
};
using PolylineState = std::variant<MonochromePolyline, ShadedPolyline>;

struct PixelPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// Wireframe journal entry of one pixel (key y * 65536 + x in the map).
struct TracedPixel {
    std::uint16_t before = 0;  // the word before the first traced plot
    std::uint16_t latest = 0;  // the latest word plotted
};

struct VramRect {
    std::uint16_t x1 = 0;  // left
    std::uint16_t y1 = 0;  // top
    std::uint16_t x2 = 0;  // right (inclusive)
    std::uint16_t y2 = 0;  // bottom (inclusive)
};

// The GP0 FIFO: a ring that grows only when a word would not fit, so steady
// use allocates nothing. The acceptance limit keeps it short.
class FifoRing {
public:
    FifoRing() : slots_(kInitialCapacity) {}
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const FifoEntry& front() const noexcept { return slots_[head_]; }
    [[nodiscard]] const FifoEntry& operator[](std::size_t i) const noexcept {
        return slots_[(head_ + i) & (slots_.size() - 1)];
    }
    void push_back(FifoEntry e);
    FifoEntry pop_front() noexcept {
        const FifoEntry e = slots_[head_];
        head_ = (head_ + 1) & (slots_.size() - 1);
        --size_;
        return e;
    }
    void clear() noexcept {
        head_ = 0;
        size_ = 0;
    }

private:
    static constexpr std::size_t kInitialCapacity = 64;  // a power of two
    std::vector<FifoEntry> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// Up to 12 GP0 words inline, more on the heap: the native renderer's copy of
// a command.
class Gp0Words {
public:
    static constexpr std::size_t kInline = 12;
    [[nodiscard]] bool on_heap() const noexcept { return heap_.has_value(); }
    [[nodiscard]] std::size_t capacity() const noexcept { return heap_ ? heap_->capacity() : kInline; }

    friend Gp0Words gp0_words_copy(std::span<const std::uint32_t> words);
    friend std::span<const std::uint32_t> gp0_words_slice(const Gp0Words& w) noexcept;
    friend void gp0_words_push(Gp0Words& w, std::uint32_t word);

private:
    std::uint8_t count_ = 0;
    std::array<std::uint32_t, kInline> inline_{};
    std::optional<std::vector<std::uint32_t>> heap_;
};

[[nodiscard]] Gp0Words gp0_words_copy(std::span<const std::uint32_t> words);
[[nodiscard]] std::span<const std::uint32_t> gp0_words_slice(const Gp0Words& w) noexcept;
void gp0_words_push(Gp0Words& w, std::uint32_t word);

struct Gpu {
    Gpu() = default;
    Gpu(Gpu&&) noexcept = default;
    Gpu& operator=(Gpu&&) noexcept = default;
    // The workers stop before any member goes, VRAM first of all.
    ~Gpu() { draw_threads.stop(); }

    // Not saved: the drawing workers (draw_threads.hpp). First, so that an
    // assignment stops this GPU's workers before its VRAM is replaced.
    DrawThreads draw_threads;

    // ---- Saved, in this order -------------------------------------------
    Vram vram;
    std::uint32_t status = kGpuStatusReset;  // bits 25-28 computed on read
    std::vector<std::uint32_t> command_words;  // the command being gathered
    bool fifo_model = false;
    FifoRing fifo;
    std::optional<FifoEntry> held_command;  // the deferred word slot (a GP0 0x1F)
    std::uint64_t command_length = 0;       // words expected; 0 = waiting for a command
    std::int32_t draw_offset_x = 0;
    std::int32_t draw_offset_y = 0;
    std::uint16_t draw_area_left = 0;
    std::uint16_t draw_area_top = 0;
    std::uint16_t draw_area_right = 1023;
    std::uint16_t draw_area_bottom = 511;
    std::optional<VramTransfer> vram_write;  // CPU to VRAM
    std::optional<VramTransfer> vram_read;   // VRAM to CPU
    std::uint32_t read_latch = 0;
    std::uint32_t texture_window_bits = 0;           // last E2, bits 0-19
    std::uint32_t draw_area_top_left_bits = 0;       // last E3, bits 0-19
    std::uint32_t draw_area_bottom_right_bits = 0;   // last E4, bits 0-19
    std::uint32_t draw_offset_bits = 0;              // last E5, bits 0-21
    std::uint16_t texture_page_x = 0;                // multiple of 64
    std::uint16_t texture_page_y = 0;                // 0, 256; 512/768 = textures disabled
    bool texture_disable_allowed = false;
    std::uint8_t texture_depth = 0;                  // TextureDepth, stored as written
    std::array<std::uint16_t, 256> clut_cache{};
    std::uint32_t clut16_id = kClutNone;   // CLUT word of entries 0-15
    std::uint32_t clut256_id = kClutNone;  // CLUT word of entries 0-255
    BlendMode semi_transparency = BlendMode::Average;
    std::uint8_t texture_window_mask_x = 0;    // E2 field x 8
    std::uint8_t texture_window_mask_y = 0;
    std::uint8_t texture_window_offset_x = 0;
    std::uint8_t texture_window_offset_y = 0;
    bool mask_set = false;
    bool mask_check = false;
    bool dither = false;
    bool rect_flip_x = false;
    bool rect_flip_y = false;
    std::optional<PolylineState> polyline;
    std::optional<std::uint64_t> polyline_log_entry;
    bool wireframe = false;
    std::vector<PixelPoint> wireframe_pixels;
    std::vector<PixelPoint> wireframe_pixels_previous;
    std::vector<PixelPoint> wireframe_pixels_older;
    std::unordered_map<std::uint32_t, TracedPixel> wireframe_journal;
    bool wireframe_was_on = false;
    std::optional<std::vector<std::uint16_t>> wireframe_vram_backup;
    std::vector<VramRect> wireframe_cleared_rects;
    std::uint64_t busy_cycles = 0;
    std::uint64_t ready_delay_cycles = 0;
    std::uint64_t dma_busy_cycles = 0;
    std::uint16_t display_start_x = 0;
    std::uint16_t display_start_y = 0;
    std::uint16_t display_width = 320;
    bool vertical_480 = false;
    std::uint16_t display_range_y1 = 0;
    std::uint16_t display_range_y2 = 0;
    std::uint16_t display_range_x1 = 0;
    std::uint16_t display_range_x2 = 0;
    bool colour_24bit = false;
    bool display_mode_written = false;
    bool irq_raise_pending = false;
    bool irq_ack_pending = false;
    std::vector<PendingStatus> delayed_writes;  // oldest first; appended through gpu_queue_status
    bool irq_cancelled_by_ack = false;
    bool dma_read_direction_seen = false;
    bool dma_after_read_direction = false;

    // ---- Not saved ------------------------------------------------------
    // Hot-path summary of the FIFO model for the bus's cycle charging: the
    // number of queued words and whether the deferred slot is full. Kept by
    // the FIFO code beside `fifo` and `held_command`.
    std::uint32_t fifo_words = 0;
    bool deferred_word_full = false;
    bool strict_fifo = false;             // CORVANE_STRICT_GP0_FIFO present
    bool timing_free = false;             // the "gpu" limits oracle: commands cost 0
    std::uint64_t fifo_overflows = 0;     // FIFO words refused
    std::uint32_t gp0_burst = 0;          // CPU stores to GP0 while busy, in a row
    std::uint64_t gp0_burst_overflows = 0;
    // Cost model: accumulators of the command being costed, and the texture
    // state of the last textured command.
    std::uint64_t cost_pixels = 0;
    std::uint64_t cost_area = 0;
    bool texture_state_valid = false;
    std::uint16_t last_texture_attr = 0;
    std::uint16_t last_clut = 0;
    // Interlace: the last finished field and how many interlaced vertical
    // blanks have passed (0-2).
    std::unique_ptr<std::uint16_t[]> field_buffer;
    std::uint8_t field_count = 0;
    // Pixel-owner buffer: when present, every pixel a primitive writes
    // records `owner_mark`, the index of the command being drawn.
    std::unique_ptr<std::uint32_t[]> pixel_owner;
    std::uint32_t owner_mark = 0;
};

// The displayed picture, RGBA bytes, rows top to bottom.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

[[nodiscard]] Gpu new_gpu();

// Waits until every draw queued on the workers is in VRAM; nothing to do
// when the GPU draws inline or nothing is queued (draw_threads.hpp).
inline void gpu_finish_drawing(const Gpu& gpu) noexcept {
    if (gpu.draw_threads.pending()) {
        gpu_finish_drawing_slow(gpu);
    }
}

// Register read at a physical address; nothing when the GPU does not claim it.
// `dma_feeding`: DMA channel 2 is moving words from RAM to the GPU
// (gpu_dma_feeding), which GPUSTAT shows as below.
[[nodiscard]] std::optional<std::uint32_t> gpu_read_register(Gpu& gpu, std::uint32_t phys, std::uint64_t now,
                                                             bool dma_feeding = false);
// Register write; false when the GPU does not claim the address. GP0 stores
// take the interrupt-request rule; GP1 0x02 and 0x04 act `now` + 5 or 12.
bool gpu_write_register(Gpu& gpu, std::uint32_t phys, std::uint32_t value, std::uint64_t now);
// Applies, oldest first, every pending status effect due at `now`.
void gpu_apply_due_status(Gpu& gpu, std::uint64_t now);
// GPUSTAT as a read sees it (after gpu_apply_due_status). While the GPU
// draws, bit 26 (ready for a command) reads 0, and so does bit 28 (ready for
// a DMA block) while it draws what DMA brought; bit 25 follows them. While
// `dma_feeding` both read 0 from the transfer's start: the processor runs
// only where the transfer waits for the GPU, and the GPU takes what it
// brings, however far the walk or the drawing has come.
[[nodiscard]] std::uint32_t gpu_status(const Gpu& gpu, bool dma_feeding = false);
// The DMA request (GPUSTAT bit 25 by the DMA direction) that paces the GPU's
// DMA channel: from the FIFO's room alone, drawing or not, so that DMA
// keeps the FIFO filled while the GPU draws.
[[nodiscard]] bool gpu_dma_request(const Gpu& gpu);

// The command machine: one GP0 word in execution order.
void gp0_process_word(Gpu& gpu, std::uint32_t word, bool from_dma);
// The words of each GP0 command, indexed by the command byte.
[[nodiscard]] std::uint32_t gp0_word_count(std::uint8_t command) noexcept;

// Texture page attribute of a textured polygon loaded into the draw mode.
void apply_texture_page(Gpu& gpu, std::uint16_t attribute);

// ---- FIFO and busy time --------------------------------------------------

// A GP0 word from DMA.
void gpu_gp0_write(Gpu& gpu, std::uint32_t word);
void gp0_fifo_push(Gpu& gpu, std::uint32_t word, bool from_dma);
// Appends without running anything (the DMA walk's payload burst).
void gp0_fifo_append(Gpu& gpu, FifoEntry entry);
// Runs what may run now without advancing time.
void gp0_fifo_run(Gpu& gpu);
void gpu_advance(Gpu& gpu, std::uint64_t n);
void gpu_run_for(Gpu& gpu, std::uint64_t n);
// The FIFO accepts another word.
[[nodiscard]] bool gpu_dma_ready(const Gpu& gpu);
// Advances GPU time until the FIFO accepts a word; returns the cycles spent.
[[nodiscard]] std::uint64_t gpu_fifo_make_room(Gpu& gpu);
// Cycles until the GPU's next event; all ones = none.
[[nodiscard]] std::uint64_t gpu_next_event_delay(const Gpu& gpu, std::uint64_t now);
// The FIFO's acceptance limit L and head limit H.
[[nodiscard]] std::size_t gp0_fifo_limit(const Gpu& gpu);
[[nodiscard]] std::size_t gp0_fifo_head_limit(const Gpu& gpu);
// Ready for a DMA block: no polyline open, and the FIFO empty or, with no
// transfer active, holding fewer than the head limit.
[[nodiscard]] bool gp0_fifo_ready_for_block(const Gpu& gpu);
// The CPU's 32-bit store to GP0 after the burst rule: the stall to charge
// before the store (the store is done by the call), or nothing when strict
// mode drops it.
[[nodiscard]] std::optional<std::uint64_t> gpu_cpu_gp0_burst(Gpu& gpu, bool wedge);

// Nothing queued and no deferred word: GPU time is plain subtraction.
[[nodiscard]] inline bool gpu_fifo_idle(const Gpu& gpu) noexcept {
    return !gpu.fifo_model || (gpu.fifo_words == 0 && !gpu.deferred_word_full);
}

// ---- Picture and vertical blank -------------------------------------------

[[nodiscard]] Picture gpu_display_picture(const Gpu& gpu, std::uint8_t deinterlace_mode);
[[nodiscard]] std::int32_t display_x_offset(const Gpu& gpu);
void gpu_vblank(Gpu& gpu);

// ---- Drawing-state helpers shared with the rasteriser ---------------------

// Interlaced drawing: 480 lines, vertical interlace, drawing to the
// displayed field not allowed.
[[nodiscard]] inline bool interlaced_drawing(const Gpu& gpu) noexcept {
    return (gpu.status & 0x480400) == 0x480000;
}
// Rows of this parity are skipped (0 or 1), or -1 when none is.
[[nodiscard]] inline std::int32_t skip_parity(const Gpu& gpu) noexcept {
    return interlaced_drawing(gpu) ? static_cast<std::int32_t>(gpu.status >> 31) : -1;
}
[[nodiscard]] inline std::uint16_t set_mask_word(const Gpu& gpu) noexcept {
    return gpu.mask_set ? 0x8000 : 0;
}
// 15-bit colour of a command word's 24-bit colour.
[[nodiscard]] constexpr std::uint16_t colour15(std::uint32_t c) noexcept {
    return static_cast<std::uint16_t>(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10));
}
// An 11-bit signed vertex field.
[[nodiscard]] constexpr std::int32_t sign_extend11(std::uint32_t v) noexcept {
    return static_cast<std::int32_t>((v & 0x7FF) ^ 0x400) - 0x400;
}

}  // namespace corvane
