#pragma once
// VRAM fills, CPU/VRAM transfers, VRAM copies and monochrome rectangles.
// Transfers, fills and copies ignore the draw area and the drawing offset
// and wrap around VRAM's edges; monochrome rectangles are clipped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

// GP0 0x02 with its three words.
void gp0_fill_vram(Gpu& gpu, std::span<const std::uint32_t> words);
void gp0_cpu_to_vram_start(Gpu& gpu, std::span<const std::uint32_t> words);
// One data word of the active CPU-to-VRAM transfer: two pixels.
void gp0_cpu_to_vram_word(Gpu& gpu, std::uint32_t word);
void gp0_vram_to_cpu_start(Gpu& gpu, std::span<const std::uint32_t> words);
void gp0_vram_copy(Gpu& gpu, std::span<const std::uint32_t> words);
// 0x68-0x7B with their size (1, 8 or 16) and 0x60-0x63.
void gp0_mono_rect_fixed(Gpu& gpu, std::span<const std::uint32_t> words, std::uint32_t size);
void gp0_mono_rect_variable(Gpu& gpu, std::span<const std::uint32_t> words);

// A monochrome rectangle at (x, y) (offset applied), clipped to the draw area.
void draw_mono_rect(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                    std::uint16_t colour, BlendMode blend);

// The opt-in monochrome-rectangle trace line; nothing unless switched on.
struct MonoRectTrace {
    const char* kind = "fixed";  // "fixed" or "var"
    std::uint32_t command = 0;
    std::uint32_t position = 0;
    bool has_size = false;
    std::uint32_t size = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t colour = 0;
    BlendMode blend = BlendMode::Opaque;
};
void trace_mono_rect(const Gpu& gpu, const MonoRectTrace& t);
// The clipped area the trace compares with its minimum, or nothing when the
// clip is empty.
[[nodiscard]] std::optional<std::int32_t> mono_rect_trace_area(const Gpu& gpu, const MonoRectTrace& t);
// The trace line (with its line break) for line number n.
[[nodiscard]] std::string mono_rect_trace_text(const Gpu& gpu, const MonoRectTrace& t, std::uint64_t n);

}  // namespace corvane
