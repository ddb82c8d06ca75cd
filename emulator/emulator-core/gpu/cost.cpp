// GP0 command cost model. Integer only; triangle areas are exact 128-bit
// shoelace sums over the clipped polygon in 16.16 fixed point.
#include "emulator-core/gpu/cost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "emulator-core/gpu/gp0_internal.hpp"

namespace corvane {

namespace {

// Estimates how many cycles a GP0 command takes. gp0_command_cost picks a formula from the command
// byte; polygons are split into triangles and go through triangle_cost, rectangles through
// rect_cost, and lines through line_length. Fills, copies, rectangles and triangles add what they
// cover to gpu.cost_pixels, and triangles also add to gpu.cost_area. gp0_texture_cost reads both
// sums, so it must run after gp0_command_cost for the same command. It also keeps the last page
// and CLUT in the Gpu, which makes its result depend on the textured command before it.
__extension__ using i128 = __int128;

// Turns a sum in 1/256 cycle into whole cycles, rounding up: 315136 gives 1231, and 1 gives 1.
std::uint64_t ceil256(std::uint64_t v) { return (v + 255) / 256; }

// Rows actually drawn of r rows starting at y0 under interlaced drawing.
std::uint64_t halved_rows(const Gpu& gpu, std::uint64_t r, std::int64_t y0) {
    // Rows whose parity equals status bit 31 are skipped. An even run loses exactly half; an odd
    // run keeps one more row when it starts on the drawn parity. With bit 31 set, rows 0 to 2 give
    // 1 + 1 = 2, and rows 1 to 3 give 1.
    const std::uint64_t odd = ((static_cast<std::uint64_t>(y0) & 1) != (gpu.status >> 31)) ? (r & 1) : 0;
    return r / 2 + odd;
}

std::uint64_t integer_sqrt(std::uint64_t q) {
    // A double cannot hold every 64-bit value, so the first guess may be slightly off. The two
    // loops step it down or up to the exact floor, which keeps the cost independent of
    // floating-point rounding.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(q)));
    while (r > 0 && r * r > q) {
        --r;
    }
    while ((r + 1) * (r + 1) <= q) {
        ++r;
    }
    return r;
}

std::uint64_t abs_diff(std::int64_t a, std::int64_t b) { return static_cast<std::uint64_t>(a > b ? a - b : b - a); }

struct TriFactors {
    std::uint64_t base, per_pixel, per_row;
};

// Each entry of `tris` holds three word positions in `w`, which must be long enough for them.
// Triangles are costed one by one, so a quad pays the base minimum and the rounding up twice.
std::uint64_t triangles(Gpu& gpu, std::span<const std::uint32_t> w, std::initializer_list<std::array<unsigned, 3>> tris,
                        TriFactors f) {
    std::uint64_t total = 0;
    for (const auto& t : tris) {
        total = sat_add_u64(total, triangle_cost(gpu, cost_vertices(gpu, w, t[0], t[1], t[2]), f.base, f.per_pixel,
                                                 f.per_row));
    }
    return total;
}

// A vertex word has x in its low half and y in its high half, both signed 11-bit. The drawing
// offset is added without wrapping back to 11 bits, so a point may lie outside that range;
// line_length wraps it again.
CostPoint point_of(const Gpu& gpu, std::uint32_t w) {
    return CostPoint{sign_extend11(w) + gpu.draw_offset_x, sign_extend11(w >> 16) + gpu.draw_offset_y};
}

}  // namespace

// Within 0x20 to 0x3F and 0x60 to 0x7F this is the same as testing bit 2. The lines in between can
// have that bit set too, so the bit alone is not enough.
bool gp0_is_textured(std::uint8_t c) noexcept {
    return (c >= 0x24 && c <= 0x27) || (c >= 0x2C && c <= 0x2F) || (c >= 0x34 && c <= 0x37) ||
           (c >= 0x3C && c <= 0x3F) || (c >= 0x64 && c <= 0x67) || (c >= 0x6C && c <= 0x6F) ||
           (c >= 0x74 && c <= 0x77) || (c >= 0x7C && c <= 0x7F);
}

std::array<CostPoint, 3> cost_vertices(const Gpu& gpu, std::span<const std::uint32_t> words, unsigned a, unsigned b,
                                       unsigned c) {
    return {point_of(gpu, words[a]), point_of(gpu, words[b]), point_of(gpu, words[c])};
}

// Intersects the rectangle with the drawing area and VRAM, then charges pixels and rows in 1/256
// cycle with `base` as the minimum. An empty or fully clipped rectangle therefore still costs
// `base`, but adds no pixels.
std::uint64_t rect_cost(Gpu& gpu, std::uint32_t position, std::uint32_t width, std::uint32_t height,
                        std::uint64_t base, std::uint64_t per_pixel, std::uint64_t per_row) {
    const CostPoint p = point_of(gpu, position);
    std::uint64_t pixels = 0;
    std::uint64_t rows = 0;
    std::int64_t y0 = 0;
    if (width != 0 && height != 0) {
        const std::int64_t x0 = std::max<std::int64_t>(p.x, gpu.draw_area_left);
        // The drawing area's right and bottom edges are inclusive, hence the + 1 to get an
        // exclusive end. The 64-bit arithmetic keeps position plus size from overflowing.
        const std::int64_t x1 = std::min<std::int64_t>({std::int64_t{gpu.draw_area_right} + 1, std::int64_t{p.x} + width, 1024});
        y0 = std::max<std::int64_t>(p.y, gpu.draw_area_top);
        const std::int64_t y1 =
            std::min<std::int64_t>({std::int64_t{gpu.draw_area_bottom} + 1, std::int64_t{p.y} + height, 512});
        if (x1 > x0 && y1 > y0) {
            rows = static_cast<std::uint64_t>(y1 - y0);
            pixels = static_cast<std::uint64_t>(x1 - x0) * rows;
        }
    }
    if (interlaced_drawing(gpu) && rows > 0) {
        // Only the pixel count shrinks; `rows` stays whole in the charge below. Ten columns by 3
        // rows with 2 drawn give 30 * 2 / 3 = 20 pixels and still 3 rows. The division is exact
        // because `pixels` is a multiple of `rows`.
        pixels = pixels * halved_rows(gpu, rows, y0) / rows;
    }
    gpu.cost_pixels = sat_add_u64(gpu.cost_pixels, pixels);
    return std::max(base, ceil256(per_pixel * pixels + per_row * rows));
}

// Walks the edges in order, emitting a crossing wherever an edge changes side and then the current
// vertex if it is inside. This keeps the winding order, which the area sum in triangle_cost relies
// on. Points on the bound count as inside.
ClipPolygon clip_polygon_edge(const ClipPolygon& in, ClipAxis axis, std::int64_t bound, bool keep_above) {
    ClipPolygon out;
    if (in.count == 0) {
        return out;
    }
    const auto& a = axis == ClipAxis::X ? in.x : in.y;  // the clipped coordinate
    const auto& o = axis == ClipAxis::X ? in.y : in.x;  // the other one
    const auto inside = [&](std::int64_t v) { return keep_above ? v >= bound : v <= bound; };
    const auto emit = [&](std::int64_t av, std::int64_t ov) {
        // Guards the fixed arrays. A triangle cut by four bounds gains at most one vertex per cut,
        // so it reaches 7 at most and nothing is dropped here.
        if (out.count < out.x.size()) {
            (axis == ClipAxis::X ? out.x : out.y)[out.count] = av;
            (axis == ClipAxis::X ? out.y : out.x)[out.count] = ov;
            ++out.count;
        }
    };
    // Starting with the last vertex as the previous one includes the closing edge.
    std::uint32_t prev = in.count - 1;
    for (std::uint32_t cur = 0; cur < in.count; prev = cur, ++cur) {
        const bool cur_in = inside(a[cur]);
        const bool prev_in = inside(a[prev]);
        if (cur_in != prev_in) {
            // The ends lie on different sides, so the divisor below cannot be zero. The product of
            // two fixed-point differences is formed in 128 bits before dividing. For the edge (10,
            // 0) to (0, 10) and bound 5: 10 * -5 / -10 = 5.
            const i128 num = static_cast<i128>(o[cur] - o[prev]) * (bound - a[prev]);
            const std::int64_t cross = o[prev] + static_cast<std::int64_t>(num / (a[cur] - a[prev]));
            emit(bound, cross);
        }
        if (cur_in) {
            emit(a[cur], o[cur]);
        }
    }
    return out;
}

std::uint64_t triangle_cost(Gpu& gpu, const std::array<CostPoint, 3>& p, std::uint64_t base, std::uint64_t per_pixel,
                            std::uint64_t per_row) {
    for (unsigned i = 0; i < 3; ++i) {
        const CostPoint& a = p[i];
        const CostPoint& b = p[(i + 1) % 3];
        // A triangle with an edge spanning more than 1023 columns or 511 rows is not drawn. It
        // returns before either sum is touched, so a texture term computed afterwards sees no
        // pixels from it.
        if (abs_diff(a.x, b.x) > 1023 || abs_diff(a.y, b.y) > 511) {
            return base;
        }
    }
    // Exclusive ends again, capped at the VRAM size. An inverted drawing area fails the X1 < X2 or
    // Y1 < Y2 test and leaves the area at 0.
    const std::int64_t right = std::min<std::int64_t>(gpu.draw_area_right, 1023) + 1;
    const std::int64_t bottom = std::min<std::int64_t>(gpu.draw_area_bottom, 511) + 1;
    const std::int64_t X1 = std::int64_t{gpu.draw_area_left} * 65536;
    const std::int64_t X2 = right * 65536;
    const std::int64_t Y1 = std::int64_t{gpu.draw_area_top} * 65536;
    const std::int64_t Y2 = bottom * 65536;
    std::uint64_t area = 0;
    if (X1 < X2 && Y1 < Y2) {
        ClipPolygon poly;
        bool all_inside = true;
        for (unsigned i = 0; i < 3; ++i) {
            poly.x[i] = std::int64_t{p[i].x} * 65536;
            poly.y[i] = std::int64_t{p[i].y} * 65536;
            all_inside = all_inside && poly.x[i] >= X1 && poly.x[i] <= X2 && poly.y[i] >= Y1 && poly.y[i] <= Y2;
        }
        poly.count = 3;
        // A triangle wholly inside needs no clipping; this shortcut gives the same polygon the
        // four cuts would.
        if (!all_inside) {
            poly = clip_polygon_edge(poly, ClipAxis::X, X1, true);
            poly = clip_polygon_edge(poly, ClipAxis::X, X2, false);
            poly = clip_polygon_edge(poly, ClipAxis::Y, Y1, true);
            poly = clip_polygon_edge(poly, ClipAxis::Y, Y2, false);
        }
        if (poly.count >= 3) {
            // The shoelace sum is twice the area, and its sign follows the winding, so the
            // magnitude is taken.
            i128 s = 0;
            for (std::uint32_t i = 0; i < poly.count; ++i) {
                const std::uint32_t j = (i + 1) % poly.count;
                s += static_cast<i128>(poly.x[i]) * poly.y[j] - static_cast<i128>(poly.x[j]) * poly.y[i];
            }
            const i128 mag = s < 0 ? -s : s;
            // Each product carries 32 fraction bits and the sum is doubled, so 33 bits are shifted
            // out; adding half of that first rounds to nearest. Legs of 64 give 4096 * 2^32, which
            // becomes 2048.
            area = static_cast<std::uint64_t>((mag + (i128{1} << 32)) >> 33);
        }
    }
    // Stored before the interlace halving: gp0_texture_cost compares this area with the texel
    // area, and that ratio must not depend on skipped rows.
    gpu.cost_area = sat_add_u64(gpu.cost_area, area);
    // Rows come from the unclipped vertices, limited only vertically. A triangle lying wholly to
    // the left of the drawing area has area 0 but is still charged for its rows.
    const std::int64_t top_row = std::max<std::int64_t>(std::min({p[0].y, p[1].y, p[2].y}), gpu.draw_area_top);
    const std::int64_t end_row = std::min<std::int64_t>(std::max({p[0].y, p[1].y, p[2].y}), bottom);
    const std::uint64_t rows = end_row > top_row ? static_cast<std::uint64_t>(end_row - top_row) : 0;
    if (interlaced_drawing(gpu) && rows > 0) {
        area = area * halved_rows(gpu, rows, top_row) / rows;
    }
    gpu.cost_pixels = sat_add_u64(gpu.cost_pixels, area);
    return std::max(base, ceil256(per_pixel * area + per_row * rows));
}

// Counts steps along the longer axis, without clipping to the drawing area. A line too long in
// either direction gives 0, so it costs only the constant part of its formula.
std::uint32_t line_length(CostPoint a, CostPoint b) noexcept {
    const std::int64_t x0 = sign_extend11(static_cast<std::uint32_t>(a.x));
    const std::int64_t y0 = sign_extend11(static_cast<std::uint32_t>(a.y));
    const std::int64_t x1 = sign_extend11(static_cast<std::uint32_t>(b.x));
    const std::int64_t y1 = sign_extend11(static_cast<std::uint32_t>(b.y));
    const std::uint64_t dx = abs_diff(x0, x1);
    const std::uint64_t dy = abs_diff(y0, y1);
    if (dx >= 1024 || dy >= 512) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::max(dx, dy));
}

std::uint64_t gp0_command_cost(Gpu& gpu, std::span<const std::uint32_t> w, std::uint8_t c) {
    const bool semi = (w[0] & (1u << 25)) != 0;
    // `semi` is bit 1 of the command byte. It raises both the pixel and the row factor of
    // untextured shapes.
    const TriFactors flat = semi ? TriFactors{44, 199, 1526} : TriFactors{44, 136, 572};
    if (c == 0x02) {
        std::uint64_t h = (w[2] >> 16) & 0x1FF;
        // The width is rounded up to a multiple of 16: 1 becomes 16 and 0x3F1 becomes 1024. A
        // 16x16 fill then costs (41 * 256 + 496) >> 9 = 21, plus 149.
        const std::uint64_t width = ((w[2] & 0x3FF) + 15) & ~std::uint64_t{15};
        if (interlaced_drawing(gpu)) {
            h = halved_rows(gpu, h, (w[1] >> 16) & 1);
        }
        const std::uint64_t pixels = h * width;
        gpu.cost_pixels = sat_add_u64(gpu.cost_pixels, pixels);
        return ((41 * pixels + 496) >> 9) + 149;
    }
    if (c == 0x1F) {
        return 12;
    }
    if (c >= 0x20 && c <= 0x23) {
        return triangles(gpu, w, {{1, 2, 3}}, flat);
    }
    if (c >= 0x24 && c <= 0x27) {
        return triangles(gpu, w, {{1, 3, 5}}, {134, 274, 572});
    }
    if (c >= 0x28 && c <= 0x2B) {
        // The indices are vertex words and depend on the packet layout: one word per vertex here,
        // two with either texture or shading, and three with both. The second triangle reuses the
        // last two vertices of the first.
        return triangles(gpu, w, {{1, 2, 3}, {2, 4, 3}}, flat);
    }
    if (c >= 0x2C && c <= 0x2F) {
        return triangles(gpu, w, {{1, 3, 5}, {3, 7, 5}}, {134, 274, 572});
    }
    if (c >= 0x30 && c <= 0x33) {
        return triangles(gpu, w, {{1, 3, 5}}, {195, 274, semi ? 1526u : 572u});
    }
    if (c >= 0x34 && c <= 0x37) {
        return triangles(gpu, w, {{1, 4, 7}}, {269, 274, 572});
    }
    if (c >= 0x38 && c <= 0x3B) {
        return triangles(gpu, w, {{1, 3, 5}, {3, 7, 5}}, {195, 274, semi ? 1526u : 572u});
    }
    if (c >= 0x3C && c <= 0x3F) {
        return triangles(gpu, w, {{1, 4, 7}, {4, 10, 7}}, {269, 274, 572});
    }
    if (c >= 0x40 && c <= 0x4F) {
        const std::uint64_t len = line_length(point_of(gpu, w[1]), point_of(gpu, w[2]));
        // 29/32 cycle per step, rounded up, plus 7: length 100 gives 91 + 7 = 98. Lines add
        // nothing to gpu.cost_pixels.
        return ((29 * len + 31) >> 5) + 7;
    }
    if (c >= 0x50 && c <= 0x5F) {
        const std::uint64_t len = line_length(point_of(gpu, w[1]), point_of(gpu, w[3]));
        return ((263 * len + 255) >> 8) + 16;
    }
    if (c >= 0x60 && c <= 0x7F) {
        static constexpr std::uint32_t kSizes[4] = {0, 1, 8, 16};
        const bool textured = (c & 4) != 0;
        const TriFactors f = textured ? TriFactors{134, 136, 572} : flat;
        // Bits 3 and 4 choose a fixed size; 0 means a size word follows, one place later when a
        // texture word comes first.
        const std::uint32_t size = kSizes[(c >> 3) & 3];
        if (size == 0) {
            const std::uint32_t s = w[textured ? 3 : 2];
            return rect_cost(gpu, w[1], s & 0xFFFF, s >> 16, f.base, f.per_pixel, f.per_row);
        }
        return rect_cost(gpu, w[1], size, size, f.base, f.per_pixel, f.per_row);
    }
    if (c >= 0x80 && c <= 0x9F) {
        // A size field of 0 stands for the full 1024 columns or 512 rows, so an all-zero size
        // copies the whole VRAM.
        const std::uint64_t width = (w[3] & 0x3FF) == 0 ? 1024 : (w[3] & 0x3FF);
        const std::uint64_t height = ((w[3] >> 16) & 0x1FF) == 0 ? 512 : ((w[3] >> 16) & 0x1FF);
        const std::uint64_t pixels = width * height;
        gpu.cost_pixels = sat_add_u64(gpu.cost_pixels, pixels);
        return ((171 * pixels + 127) >> 7) + 608;
    }
    return 0;
}

std::uint64_t gp0_texture_cost(Gpu& gpu, std::span<const std::uint32_t> w, std::uint8_t c) {
    const bool polygon = c < 0x60;
    std::uint16_t a;
    if (polygon) {
        // Polygons carry the page in the high half of their second texture word, at index 4 when
        // flat and 5 when shaded. Rectangles carry none, so the same bit layout is rebuilt from
        // the GPU state to make both comparable.
        a = static_cast<std::uint16_t>(w[c <= 0x2F ? 4 : 5] >> 16);
    } else {
        a = static_cast<std::uint16_t>(((gpu.texture_page_x / 64) & 0xF) | (gpu.texture_page_y >= 256 ? 0x10 : 0) |
                                       (gpu.texture_depth * 128));
    }
    const auto clut = static_cast<std::uint16_t>(w[2] >> 16);
    // Depth 3 is treated as 2, which also keeps the table lookups in range.
    const unsigned d = std::min<unsigned>((a >> 7) & 3, 2);
    const std::uint64_t n = gpu.cost_pixels;
    const std::uint64_t area = gpu.cost_area;

    // Per pixel and texture depth (4, 8, 15 bits), in 1/256 cycle; the
    // console draws a 4-bit textured rectangle in twice the time of an
    // untextured one.
    static constexpr std::uint64_t kPerPixel[3] = {136, 31, 38};
    const std::uint64_t per_pixel = interlaced_drawing(gpu) ? 0 : (kPerPixel[d] * n) >> 8;

    std::uint64_t footprint = 0;
    if (polygon && n > 0 && area > 0 && gpu.texture_window_mask_x == 0 && gpu.texture_window_mask_y == 0) {
        const bool quad = (c >= 0x2C && c <= 0x2F) || c >= 0x3C;
        const bool shaded = c >= 0x30;
        const unsigned ia = 2;
        const unsigned ib = shaded ? 5 : 4;
        const unsigned ic = shaded ? 8 : 6;
        const unsigned id = shaded ? 11 : 8;
        const auto u = [&](unsigned i) { return static_cast<std::int64_t>(w[i] & 0xFF); };
        const auto v = [&](unsigned i) { return static_cast<std::int64_t>((w[i] >> 8) & 0xFF); };
        const auto twice_area = [&](unsigned A, unsigned B, unsigned C) {
            const std::int64_t s = (v(C) - v(A)) * (u(B) - u(A)) + (u(A) - u(C)) * (v(B) - v(A));
            return static_cast<std::uint64_t>(s < 0 ? -s : s);
        };
        std::uint64_t p = twice_area(ia, ib, ic);
        if (quad) {
            p += twice_area(ib, ic, id);
        }
        // `p` is twice the texel area, so the root is 256 times the texels stepped per pixel along
        // one axis. It must be taken before `p` is scaled down below. With p = 65025 and area =
        // 2048 it is sqrt(1040400) = 1020.
        const std::uint64_t r = integer_sqrt(p * 32768 / area);
        std::uint64_t m;
        if (d == 0) {
            m = std::min<std::uint64_t>(((r / 2) * 307) >> 8, 2483);
            // Four 4-bit or two 8-bit texels share one VRAM halfword, so `p` is reduced to
            // halfwords for the ramp below.
            p /= 4;
        } else if (d == 1) {
            m = std::min<std::uint64_t>((r * 307) >> 8, 2483);
            p /= 2;
        } else {
            m = std::min<std::uint64_t>((r * 441) >> 8, 2483);
        }
        // A ramp in 1/256: 0 up to p = 1024, 128 at 1792, and full from 2560 on. Small textures
        // thus add no footprint cost.
        const std::uint64_t f = std::min<std::uint64_t>((p > 1024 ? p - 1024 : 0) * 256 / 1536, 256);
        footprint = (((m * n) >> 8) * f) >> 8;
    }

    std::uint64_t change = 0;
    // The first textured command has nothing to compare with, so it pays no change cost.
    if (gpu.texture_state_valid) {
        static constexpr std::uint64_t kPage[3] = {256, 397, 717};
        static constexpr std::uint64_t kClut[3] = {25, 270, 0};
        // The mask leaves out bits 5 and 6, so a difference there does not count as a page change.
        if ((a & 0x19F) != gpu.last_texture_attr) {
            change += ((n > 24 ? n - 24 : 0) * kPage[d]) >> 8;
        }
        if (clut != gpu.last_clut) {
            change += kClut[d];
        }
    }
    gpu.texture_state_valid = true;
    gpu.last_texture_attr = static_cast<std::uint16_t>(a & 0x19F);
    gpu.last_clut = clut;
    return per_pixel + footprint + change;
}

}  // namespace corvane
