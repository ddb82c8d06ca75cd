// VRAM fills, transfers, copies and monochrome rectangles.
#include "emulator-core/gpu/transfer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <limits>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Numbers the trace lines across all Gpu objects in the process. It counts each rectangle that
// passes the area test, including those beyond the limit that are not printed.
std::atomic<std::uint64_t> g_mono_rect_trace_lines{0};

// Decodes a position and a size word into a transfer, x and width in the low half, y and height in
// the high half. A size field of zero means the full extent, 1024 columns or 512 rows.
VramTransfer transfer_of(std::uint32_t position, std::uint32_t size) {
    VramTransfer t;
    t.x = static_cast<std::uint16_t>(position & 0x3FF);
    t.y = static_cast<std::uint16_t>((position >> 16) & 0x1FF);
    t.width = static_cast<std::uint16_t>((size & 0x3FF) == 0 ? 1024 : (size & 0x3FF));
    t.height = static_cast<std::uint16_t>(((size >> 16) & 0x1FF) == 0 ? 512 : ((size >> 16) & 0x1FF));
    // Two pixels travel in each word, so an odd count rounds up: 3 x 3 = 9 pixels need 5 words.
    // The largest product, 1024 * 512, fits easily in 32 bits.
    t.words_left = (static_cast<std::uint32_t>(t.width) * t.height + 1) / 2;
    return t;
}

void store_transfer_pixel(Gpu& gpu, VramTransfer& t, std::uint16_t half) {
    // With an odd pixel count the last word carries one half too many; it arrives when row has
    // already reached height and is dropped here.
    if (t.row >= t.height) {
        return;
    }
    std::uint16_t& p = gpu.vram.at(static_cast<std::uint32_t>(t.x) + t.column, static_cast<std::uint32_t>(t.y) + t.row);
    // A protected pixel keeps its value, but the position below still advances, so the data that
    // follows stays aligned with its columns.
    if (!(gpu.mask_check && (p & 0x8000))) {
        p = static_cast<std::uint16_t>(half | set_mask_word(gpu));
    }
    if (++t.column == t.width) {
        t.column = 0;
        ++t.row;
    }
}

// Inclusive corners; the box is empty when x1 < x0 or y1 < y0.
struct ClipBox {
    std::int64_t x0, y0, x1, y1;
};

// The sums are made in 64 bits so that a large unsigned size cannot overflow them. With x = -5, w
// = 10 and a draw area from column 0 to 319, the columns become 0 to 4. A width of 0 gives x1 = x
// - 1, an empty box.
ClipBox clip_to_area(const Gpu& gpu, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    return ClipBox{std::max<std::int64_t>(x, gpu.draw_area_left), std::max<std::int64_t>(y, gpu.draw_area_top),
                   std::min<std::int64_t>(std::int64_t{x} + w - 1, gpu.draw_area_right),
                   std::min<std::int64_t>(std::int64_t{y} + h - 1, gpu.draw_area_bottom)};
}

// Common path of both rectangle commands: decodes into a MonoRectTrace, offers it to the trace,
// then draws from the same values. words[2] is read only with has_size, so a fixed-size command
// needs just two words.
void mono_rect(Gpu& gpu, std::span<const std::uint32_t> words, const char* kind, bool has_size,
               std::uint32_t width, std::uint32_t height) {
    MonoRectTrace t;
    t.kind = kind;
    t.command = words[0];
    t.position = words[1];
    t.has_size = has_size;
    t.size = has_size ? words[2] : 0;
    t.x = sign_extend11(words[1]) + gpu.draw_offset_x;
    t.y = sign_extend11(words[1] >> 16) + gpu.draw_offset_y;
    t.width = width;
    t.height = height;
    t.colour = colour15(words[0]);
    // Bit 25 of the command turns blending on; the mode itself comes from the current GPU state.
    t.blend = (words[0] & (1u << 25)) ? gpu.semi_transparency : BlendMode::Opaque;
    trace_mono_rect(gpu, t);
    draw_mono_rect(gpu, t.x, t.y, t.width, t.height, t.colour, t.blend);
}

}  // namespace

void gp0_fill_vram(Gpu& gpu, std::span<const std::uint32_t> words) {
    // The start column is rounded down to a multiple of 16 and the width up to one, so a width of
    // 17 fills 32 columns. A width or height of 0 fills nothing, unlike in transfer_of. Neither
    // mask setting is consulted.
    const std::uint32_t x0 = words[1] & 0x3F0;
    const std::uint32_t y = words[1] >> 16;
    const std::uint32_t w = ((words[2] & 0x3FF) + 15) & ~15u;
    const std::uint32_t h = (words[2] >> 16) & 0x1FF;
    const std::uint16_t value = colour15(words[0]);
    const bool interlaced = interlaced_drawing(gpu);
    const std::uint32_t field = gpu.status >> 31;
    // Splits a row that crosses the right edge: x0 = 1008 and w = 32 give 16 words at the end of
    // the row and the other 16 from column 0 of the same row.
    const std::uint32_t first = std::min(kVramWidth - x0, w);
    // Earlier draws must land in VRAM before this writes to it directly, or they could end up on
    // top of the fill.
    gpu_finish_drawing(gpu);
    for (std::uint32_t i = 0; i < h; ++i) {
        // While interlaced drawing is on, rows whose parity equals status bit 31 are left alone.
        // The parity is that of the VRAM row, not of the offset in the rectangle.
        if (interlaced && ((y + i) & 1) == field) {
            continue;
        }
        std::uint16_t* row = gpu.vram.get() + ((y + i) & 0x1FF) * kVramWidth;
        std::fill(row + x0, row + x0 + first, value);
        if (w > first) {
            std::fill(row, row + (w - first), value);
        }
    }
}

void gp0_cpu_to_vram_start(Gpu& gpu, std::span<const std::uint32_t> words) {
    gpu_finish_drawing(gpu);
    gpu.vram_write = transfer_of(words[1], words[2]);
}

// Needs an active transfer in vram_write. The low half is the earlier pixel, and the mask settings
// are read anew for each word.
void gp0_cpu_to_vram_word(Gpu& gpu, std::uint32_t word) {
    VramTransfer& t = *gpu.vram_write;
    store_transfer_pixel(gpu, t, static_cast<std::uint16_t>(word));
    store_transfer_pixel(gpu, t, static_cast<std::uint16_t>(word >> 16));
    const std::uint32_t left = t.words_left;
    t.words_left = left > 0 ? left - 1 : 0;
    // The last word ends the transfer. t refers into vram_write, so it must not be used after the
    // reset.
    if (left <= 1) {
        gpu.vram_write.reset();
    }
}

void gp0_vram_to_cpu_start(Gpu& gpu, std::span<const std::uint32_t> words) {
    gpu.vram_read = transfer_of(words[1], words[2]);
}

void gp0_vram_copy(Gpu& gpu, std::span<const std::uint32_t> words) {
    const std::uint32_t sx = words[1] & 0x3FF;
    const std::uint32_t sy = words[1] >> 16;
    const std::uint32_t dx = words[2] & 0x3FF;
    const std::uint32_t dy = words[2] >> 16;
    // Only the size is wanted, so the position is passed as 0; a zero field again means the full
    // 1024 or 512.
    const VramTransfer size = transfer_of(0, words[3]);
    const std::uint16_t set = set_mask_word(gpu);
    // Each source row is read whole before any of it is written, so an overlap within a row copies
    // the old pixels. Rows go one after another, though: copying from row 0 to row 1 makes the
    // second step read what the first wrote. Width is at most 1024, the size of this buffer.
    std::array<std::uint16_t, kVramWidth> line{};
    gpu_finish_drawing(gpu);
    for (std::uint32_t j = 0; j < size.height; ++j) {
        const std::uint16_t* src = gpu.vram.get() + ((sy + j) & 0x1FF) * kVramWidth;
        for (std::uint32_t i = 0; i < size.width; ++i) {
            // Columns wrap within the row: with sx = 1020, i = 4 reads column 0.
            line[i] = src[(sx + i) & 0x3FF];
        }
        std::uint16_t* dst = gpu.vram.get() + ((dy + j) & 0x1FF) * kVramWidth;
        for (std::uint32_t i = 0; i < size.width; ++i) {
            std::uint16_t& p = dst[(dx + i) & 0x3FF];
            if (!(gpu.mask_check && (p & 0x8000))) {
                p = static_cast<std::uint16_t>(line[i] | set);
            }
        }
    }
}

void gp0_mono_rect_fixed(Gpu& gpu, std::span<const std::uint32_t> words, std::uint32_t size) {
    mono_rect(gpu, words, "fixed", false, size, size);
}

// Width and height are full 16-bit fields, and a zero stays zero, which draw_mono_rect treats as
// nothing to draw.
void gp0_mono_rect_variable(Gpu& gpu, std::span<const std::uint32_t> words) {
    mono_rect(gpu, words, "var", true, words[2] & 0xFFFF, words[2] >> 16);
}

void draw_mono_rect(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                    std::uint16_t colour, BlendMode blend) {
    if (width == 0 || height == 0) {
        return;
    }
    const ClipBox c = clip_to_area(gpu, x, y, width, height);
    if (c.x0 > c.x1 || c.y0 > c.y1) {
        return;
    }
    const std::int32_t parity = skip_parity(gpu);
    const std::uint16_t set = set_mask_word(gpu);
    // Narrowing loses nothing: a box that is not empty lies wholly inside the draw area.
    const FillRect rect{static_cast<std::int32_t>(c.x0), static_cast<std::int32_t>(c.y0),
                        static_cast<std::int32_t>(c.x1), static_cast<std::int32_t>(c.y1)};
    // A queued rectangle returns before gpu_finish_drawing, so queueing does not force a wait. A
    // direct draw must wait, to keep its place after the draws already queued.
    if (queue_draws(gpu)) {
        queue_mono_rect(gpu, rect, parity, colour, blend);
        return;
    }
    gpu_finish_drawing(gpu);
    if (gpu.pixel_owner) {
        // Pixel by pixel, so each written pixel records its owner.
        fill_mono_rect_pixels(gpu.vram.get(), PixelWriteControl{gpu.pixel_owner.get(), gpu.owner_mark, set, gpu.mask_check},
                              rect.left, rect.top, rect.right, rect.bottom, parity, colour, blend);
        return;
    }
    fill_mono_rect(gpu.vram.get(), rect, parity, colour, blend, set, gpu.mask_check);
}

// ---- Trace ----------------------------------------------------------------------

std::optional<std::int32_t> mono_rect_trace_area(const Gpu& gpu, const MonoRectTrace& t) {
    const ClipBox c = clip_to_area(gpu, t.x, t.y, t.width, t.height);
    if (c.x1 < c.x0 || c.y1 < c.y0) {
        return std::nullopt;
    }
    // Both corners are inclusive, hence the + 1: columns 10 to 19 and rows 0 to 4 give 10 * 5 =
    // 50.
    const std::int64_t area = (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(area, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string mono_rect_trace_text(const Gpu& gpu, const MonoRectTrace& t, std::uint64_t n) {
    const ClipBox c = clip_to_area(gpu, t.x, t.y, t.width, t.height);
    // An empty clip prints as area 0, though its printed clip width or height may be zero or
    // negative.
    const std::int32_t area = mono_rect_trace_area(gpu, t).value_or(0);
    char size[16];
    if (t.has_size) {
        std::snprintf(size, sizeof size, "0x%08x", t.size);
    } else {
        std::snprintf(size, sizeof size, "-");
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "[gpu-trace] mono_rect #%llu kind=%s op=0x%02x cmd=0x%08x pos=0x%08x size=%s xy=(%d,%d) wh=%ux%u "
                  "clip=(%lld,%lld) %lldx%lld area=%d color=0x%04x mode=%s draw_area=(%u,%u..%u, %u) offset=(%d, %d)\n",
                  static_cast<unsigned long long>(n), t.kind, t.command >> 24, t.command, t.position, size, t.x, t.y,
                  t.width, t.height, static_cast<long long>(c.x0), static_cast<long long>(c.y0),
                  static_cast<long long>(c.x1 - c.x0 + 1), static_cast<long long>(c.y1 - c.y0 + 1), area, t.colour,
                  blend_mode_name(t.blend), gpu.draw_area_left, gpu.draw_area_top, gpu.draw_area_right,
                  gpu.draw_area_bottom, gpu.draw_offset_x, gpu.draw_offset_y);
    return line;
}

void trace_mono_rect(const Gpu& gpu, const MonoRectTrace& t) {
    // Both switches are read once, on the first call, and then hold for the whole process. No
    // minimum area means tracing is off.
    static const std::optional<std::int32_t> min_area = switches::trace_mono_rect_min_area();
    static const std::uint64_t limit = switches::trace_mono_rect_limit();
    if (!min_area) {
        return;
    }
    const std::optional<std::int32_t> area = mono_rect_trace_area(gpu, t);
    if (!area || *area < *min_area) {
        return;
    }
    const std::uint64_t n = g_mono_rect_trace_lines.fetch_add(1, std::memory_order_relaxed);
    if (n >= limit) {
        return;
    }
    std::fputs(mono_rect_trace_text(gpu, t, n).c_str(), stderr);
}

}  // namespace corvane
