// GP0 lines 0x50-0x5F, the polyline continuation, the two line walks and
// the wireframe plot. Lines are drawn one pixel at a time.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/raster/raster.hpp"

namespace corvane {
namespace {

// A word ends a polyline when bits 12-15 of both of its halves hold 5; the other bits are free, so
// 0x50005000 and 0x55555555 both end one.
constexpr std::uint32_t kPolylineEndMask = 0xF000F000;
constexpr std::uint32_t kPolylineEnd = 0x50005000;

// Steps 5.1-5.4 of a plotted pixel; returns nothing, writes at most one word.
void plot_pixel(std::uint16_t* vram, const LineParams& line, std::int32_t x, std::int32_t y, std::uint16_t colour) {
    // The skipped row is decided before VRAM is touched. After that the mask test has to look at
    // the stored pixel, since the write below may set that very bit.
    if (row_skipped(y, line.clip.skip_parity)) {
        return;
    }
    std::uint16_t& pixel = vram[vram_index(x, y)];
    if (line.check_mask && (pixel & kMaskBit) != 0) {
        return;
    }
    // The stored pixel is the blend's background and the new colour its foreground. The mask bit
    // is put on after blending: with Add, a stored 10 and a drawn 4 give 14, then 0x800E when
    // set_mask is 0x8000.
    const std::uint16_t value = line.blend == BlendMode::Opaque ? colour : blend_pixel(line.blend, pixel, colour);
    pixel = static_cast<std::uint16_t>(value | line.set_mask);
}

// A line accepted for drawing. n is the number of steps along the longer axis, so the walk visits
// n + 1 pixels. swapped tells the shaded path that the endpoints changed places, because the
// colours are not held here and must be exchanged with them.
struct LineWalk {
    std::int32_t x0, y0, x1, y1;
    std::int32_t n;
    bool swapped;
};

// Endpoints reduced to 11 bits and ordered so the walk never goes left;
// nothing when the line is too long.
std::optional<LineWalk> line_walk(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) noexcept {
    // The length is measured after the reduction, so it is the wrapped endpoints that count: 1100
    // becomes -948, and a line from 0 to 1024 becomes one from 0 to -1024, which is 1024 columns
    // long and is dropped.
    x0 = sign_extend11(static_cast<std::uint32_t>(x0));
    y0 = sign_extend11(static_cast<std::uint32_t>(y0));
    x1 = sign_extend11(static_cast<std::uint32_t>(x1));
    y1 = sign_extend11(static_cast<std::uint32_t>(y1));
    const std::int32_t dx = std::abs(x1 - x0);
    const std::int32_t dy = std::abs(y1 - y0);
    if (dx > 1023 || dy > 511) {
        return std::nullopt;
    }
    const std::int32_t n = std::max(dx, dy);
    // Equal columns swap too, so a vertical line is walked from its second endpoint: (3,3) to
    // (3,0) starts at (3,0). A single point (n = 0) stays unswapped and so keeps the first colour
    // when shaded.
    const bool swapped = x0 >= x1 && n > 0;
    if (swapped) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return LineWalk{x0, y0, x1, y1, n, swapped};
}

// Calls pixel(i, px, py) for every step i = 0..n whose pixel lies in the draw area.
template <class Pixel>
void walk_line(const SpanClip& clip, const LineWalk& w, Pixel&& pixel) {
    // Positions and steps are fixed point with 32 fraction bits. A single point has n = 0 and
    // takes zero steps, which keeps a zero length away from edge_step.
    const std::int64_t xs = w.n > 0 ? edge_step(w.x1 - w.x0, w.n) : 0;
    const std::int64_t ys = w.n > 0 ? edge_step(w.y1 - w.y0, w.n) : 0;
    // Each start carries a half so that the shift below rounds to the nearest pixel; the 1024
    // units taken off it settle the ties. A column position exactly halfway goes left. A row
    // position exactly halfway goes the way the line is heading: to the lower row number when ys
    // is negative, otherwise to the higher. From (0,0) to (2,1), column 1 lies at row 0.5 and is
    // drawn in row 1.
    std::int64_t x =
        wrap_add(static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{w.x0}) << 32), 0x7FFFFC00);
    std::int64_t y = wrap_add(static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{w.y0}) << 32),
                              ys < 0 ? 0x80000000LL - 1024 : 0x80000000LL);
    // The bound is inclusive so that the last endpoint is drawn. Steps outside the draw area still
    // advance x, y and i, so a line that enters the area later has the right position and colour
    // there.
    for (std::int32_t i = 0; i <= w.n; ++i) {
        const std::int32_t px = sign_extend11(static_cast<std::uint32_t>(x >> 32));
        const std::int32_t py = sign_extend11(static_cast<std::uint32_t>(y >> 32));
        if (px >= clip.left && px <= clip.right && py >= clip.top && py <= clip.bottom) {
            pixel(i, px, py);
        }
        x = wrap_add(x, xs);
        y = wrap_add(y, ys);
    }
}

// Calls plot(px, py, colour15) for every pixel of the line in the draw area.
template <class Plot>
void line_pixels(const LineParams& line, Plot&& plot) {
    // Both kinds of line share this walk and differ only in colour: unshaded lines carry a ready
    // 15-bit colour in colour0, shaded ones two 24-bit colours.
    const std::optional<LineWalk> walk = line_walk(line.x0, line.y0, line.x1, line.y1);
    if (!walk) {
        return;
    }
    if (!line.shaded) {
        const auto colour = static_cast<std::uint16_t>(line.colour0);
        walk_line(line.clip, *walk, [&](std::int32_t, std::int32_t px, std::int32_t py) { plot(px, py, colour); });
        return;
    }
    std::uint32_t colour0 = line.colour0;
    std::uint32_t colour1 = line.colour1;
    if (walk->swapped) {
        std::swap(colour0, colour1);
    }
    // Per channel: start value in 20.12 plus a half, and the step per pixel.
    std::int32_t start[3];
    // The division drops less than one unit per step, under 1023 over the longest line, which the
    // added half (2048) absorbs, so the last pixel gets the end colour exactly. From 0 to 255 in 4
    // steps the step is 261120 and the values are 0, 64, 128, 191, 255.
    std::int32_t step[3];
    for (int c = 0; c < 3; ++c) {
        const auto cs = static_cast<std::int32_t>((colour0 >> (8 * c)) & 0xFF);
        const auto ce = static_cast<std::int32_t>((colour1 >> (8 * c)) & 0xFF);
        start[c] = cs * 4096 + 2048;
        step[c] = ((ce - cs) * 4096) / std::max(walk->n, 1);
    }
    const bool dither = line.dither;
    walk_line(line.clip, *walk, [&](std::int32_t i, std::int32_t px, std::int32_t py) {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            // The colour depends on the step number and not on the pixels drawn so far, so
            // clipping the start of a line does not shift its gradient.
            int value = (start[c] + step[c] * i) >> 12;
            if (dither) {
                value += dither_offset(px, py);
            }
            // Dithering can push a value below 0 or above 255. Without the clamp it would spill
            // into the neighbouring channel when the 5-bit fields are packed, red lowest.
            out |= static_cast<std::uint32_t>(std::clamp(value, 0, 255) >> 3) << (5 * c);
        }
        plot(px, py, static_cast<std::uint16_t>(out));
    });
}

// Copies the drawing state of this moment into the record, so that draw_line_rows needs only the
// record and VRAM and does not read the GPU's registers.
LineParams line_params(const Gpu& gpu, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::uint32_t colour0, std::uint32_t colour1, bool shaded, BlendMode blend) {
    LineParams p;
    p.x0 = x0;
    p.y0 = y0;
    p.x1 = x1;
    p.y1 = y1;
    p.colour0 = colour0;
    p.colour1 = colour1;
    p.shaded = shaded;
    p.dither = gpu.dither;
    p.blend = blend;
    p.clip = raster_detail::span_clip(gpu);
    p.set_mask = set_mask_word(gpu);
    p.check_mask = gpu.mask_check;
    return p;
}

// Draws a line inline (traced with wireframe on) or queues it.
void draw_line_params(Gpu& gpu, const LineParams& line) {
    if (gpu.wireframe) {
        // Tracing reads the old pixel from VRAM and writes it at once, so draws still pending must
        // land first or the journal would record stale values.
        gpu_finish_drawing(gpu);
        line_pixels(line, [&](std::int32_t px, std::int32_t py, std::uint16_t c) {
            plot_traced_pixel(gpu, px, py, c, line.blend);
        });
        return;
    }
    if (queue_draws(gpu)) {
        // The rows and columns between the 11-bit endpoints, widened by a
        // pixel, within the draw area.
        const std::optional<LineWalk> walk = line_walk(line.x0, line.y0, line.x1, line.y1);
        // The walk is made here only for its bounds; a line that is too long leaves before
        // anything is queued.
        if (!walk) {
            return;
        }
        // A line from (2,5) to (10,5) gives columns 1..11 and rows 4..6 before the clip is
        // applied. Bounds that come out empty mean that no pixel can be drawn, and the line is
        // dropped.
        const FillRect bounds{std::max(std::min(walk->x0, walk->x1) - 1, line.clip.left),
                                std::max(std::min(walk->y0, walk->y1) - 1, line.clip.top),
                                std::min(std::max(walk->x0, walk->x1) + 1, line.clip.right),
                                std::min(std::max(walk->y0, walk->y1) + 1, line.clip.bottom)};
        if (bounds.left <= bounds.right && bounds.top <= bounds.bottom) {
            queue_line(gpu, line, bounds);
        }
        return;
    }
    // Earlier draws must be finished before this line writes VRAM directly, since blending and the
    // mask test depend on what they left there.
    gpu_finish_drawing(gpu);
    draw_line_rows(gpu.vram.get(), line, RowOwner{});
}

}  // namespace

// The whole line is walked whatever the owner, and rows it does not own are merely not plotted.
// Positions and colours therefore do not depend on how the rows are divided.
void draw_line_rows(std::uint16_t* vram, const LineParams& line, RowOwner owner) {
    line_pixels(line, [&](std::int32_t px, std::int32_t py, std::uint16_t c) {
        if (owner.owns(py)) {
            plot_pixel(vram, line, px, py, c);
        }
    });
}

// The colour is already 15-bit and is drawn without dithering, even when the GPU's dither flag is
// on.
void draw_line(Gpu& gpu, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint16_t colour,
               BlendMode blend) {
    draw_line_params(gpu, line_params(gpu, x0, y0, x1, y1, colour, 0, false, blend));
}

// Takes 24-bit colours, red in the low byte, and dithers when the GPU's flag is set.
void draw_shaded_line(Gpu& gpu, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      std::uint32_t colour0, std::uint32_t colour1, BlendMode blend) {
    draw_line_params(gpu, line_params(gpu, x0, y0, x1, y1, colour0, colour1, true, blend));
}

void plot_traced_pixel(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint16_t colour, BlendMode blend) {
    std::uint16_t& pixel = gpu.vram[vram_index(x, y)];
    const std::uint16_t before = pixel;
    // Only the fields plot_pixel reads are filled in; the position and colour go to it as
    // arguments.
    LineParams line;
    line.blend = blend;
    line.clip.skip_parity = skip_parity(gpu);
    line.set_mask = set_mask_word(gpu);
    line.check_mask = gpu.mask_check;
    plot_pixel(gpu.vram.get(), line, x, y, colour);
    const std::uint32_t key = (static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x & 0xFFFF);
    // try_emplace leaves an existing entry alone, so `before` stays the value from ahead of the
    // first trace of this pixel, and later traces renew only `latest`. The point is listed on
    // every call, even when the mask bit or a skipped row prevented the write.
    const auto [entry, inserted] = gpu.wireframe_journal.try_emplace(key, TracedPixel{before, pixel});
    if (!inserted) {
        entry->second.latest = pixel;
    }
    gpu.wireframe_pixels.push_back(PixelPoint{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)});
}

// ---- command entries ---------------------------------------------------------

void gp0_shaded_line(Gpu& gpu, std::span<const std::uint32_t> w) {
    // The words run colour, vertex, colour, vertex, so w needs at least four.
    const ScreenPoint a = command_vertex(gpu, w[1]);
    const ScreenPoint b = command_vertex(gpu, w[3]);
    draw_shaded_line(gpu, a.x, a.y, b.x, b.y, w[0] & 0xFFFFFF, w[2] & 0xFFFFFF, command_blend(gpu, w[0]));
}

void gp0_shaded_polyline(Gpu& gpu, std::span<const std::uint32_t> w) {
    gp0_shaded_line(gpu, w);
    const ScreenPoint last = command_vertex(gpu, w[3]);
    // The next segment starts at the second vertex with the second colour. A colour word comes
    // before each further vertex, hence expect_colour begins true.
    ShadedPolyline open;
    open.mode = command_blend(gpu, w[0]);
    open.last_colour = w[2] & 0xFFFFFF;
    open.last_x = last.x;
    open.last_y = last.y;
    open.expect_colour = true;
    open.pending_colour = 0;
    gpu.polyline = open;
}

void gp0_polyline_word(Gpu& gpu, std::uint32_t word) {
    if (!gpu.polyline) {
        return;
    }
    // Tested before the word is taken as a colour or a vertex, so a terminator works in either
    // place, and a colour word with this pattern ends the line as well.
    if ((word & kPolylineEndMask) == kPolylineEnd) {
        gpu.polyline.reset();
        return;
    }
    if (auto* mono = std::get_if<MonochromePolyline>(&*gpu.polyline)) {
        const ScreenPoint p = command_vertex(gpu, word);
        // Copies: drawing may not touch the polyline, but the values are used after.
        const MonochromePolyline line = *mono;
        // Only the shaded path dithers, so a dithered single-colour segment goes through it with
        // the same 24-bit colour at both ends.
        if (gpu.dither) {
            draw_shaded_line(gpu, line.last_x, line.last_y, p.x, p.y, line.colour, line.colour, line.mode);
        } else {
            draw_line(gpu, line.last_x, line.last_y, p.x, p.y, line.colour15, line.mode);
        }
        auto& still = std::get<MonochromePolyline>(*gpu.polyline);
        still.last_x = p.x;
        still.last_y = p.y;
        return;
    }
    auto& shaded = std::get<ShadedPolyline>(*gpu.polyline);
    // Words alternate: a colour is only stored, and the vertex after it draws the segment.
    if (shaded.expect_colour) {
        shaded.pending_colour = word & 0xFFFFFF;
        shaded.expect_colour = false;
        return;
    }
    const ScreenPoint p = command_vertex(gpu, word);
    const ShadedPolyline line = shaded;
    draw_shaded_line(gpu, line.last_x, line.last_y, p.x, p.y, line.last_colour, line.pending_colour, line.mode);
    auto& still = std::get<ShadedPolyline>(*gpu.polyline);
    still.last_x = p.x;
    still.last_y = p.y;
    // The end of this segment becomes the start of the next, in colour as well as position.
    still.last_colour = line.pending_colour;
    still.expect_colour = true;
}

}  // namespace corvane
