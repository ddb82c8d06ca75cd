// Lines as the software rasteriser walks them, in 32.32 fixed point,
// collected into runs of one colour.

#include <algorithm>
#include <cstdlib>

#include "native/layer2d/translator.hpp"

namespace tw::remaster::layer2d {

namespace {

constexpr std::int64_t kOne = std::int64_t{1} << 32;

void add_pixel(std::vector<LineRun>& runs, std::int32_t x, std::int32_t y, const std::array<std::uint8_t, 3>& colour) {
    const auto same = [](const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    if (!runs.empty() && same(runs.back().colour, colour)) {
        LineRun& last = runs.back();
        if (last.y0 == y && last.y1 == y && x == last.x1 + 1) {
            last.x1 = x;
            return;
        }
        if (last.x0 == x && last.x1 == x) {
            if (y == last.y1 + 1) {
                last.y1 = y;
                return;
            }
            if (y == last.y0 - 1) {
                last.y0 = y;
                return;
            }
        }
    }
    runs.push_back({x, y, x, y, colour});
}

}  // namespace

void walk_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour0,
               std::uint32_t colour1, std::vector<LineRun>& runs) {
    x0 = sign_extend_11(static_cast<std::uint32_t>(x0));
    y0 = sign_extend_11(static_cast<std::uint32_t>(y0));
    x1 = sign_extend_11(static_cast<std::uint32_t>(x1));
    y1 = sign_extend_11(static_cast<std::uint32_t>(y1));
    const std::int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    if (dx > 1023 || dy > 511) return;
    const std::int64_t k = std::max(dx, dy);
    if (x0 >= x1 && k > 0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(colour0, colour1);
    }
    const std::int64_t ex = x1 - x0, ey = y1 - y0;
    const std::int64_t x_step = (k == 0 || ex == 0) ? 0 : (ex * kOne + (k - 1)) / k;
    std::int64_t y_step = 0;
    if (k != 0) {
        const std::int64_t bias = ey > 0 ? k - 1 : ey < 0 ? -(k - 1) : 0;
        y_step = (ey * kOne + bias) / k;
    }
    std::int64_t px = x0 * kOne + 0x7FFFFC00;
    std::int64_t py = y0 * kOne + 0x80000000LL - (y_step < 0 ? 0x400 : 0);
    std::int64_t c[3], c_step[3];
    for (int i = 0; i < 3; ++i) {
        const std::int64_t start = (colour0 >> (8 * i)) & 0xFF, end = (colour1 >> (8 * i)) & 0xFF;
        c[i] = start * 4096 + 2048;
        c_step[i] = ((end - start) * 4096) / (k == 0 ? 1 : k);
    }
    // A channel moves from its start towards its end by steps that never
    // pass it (n x step is (end - start) x 4096 x n / k at most, rounded
    // towards zero), so c >> 12 stays between the two, inside 0..255.
    for (std::int64_t n = 0; n <= k; ++n) {
        const std::int32_t x = sign_extend_11(static_cast<std::uint32_t>(px >> 32));
        const std::int32_t y = sign_extend_11(static_cast<std::uint32_t>(py >> 32));
        add_pixel(runs, x, y,
                  {static_cast<std::uint8_t>(c[0] >> 12), static_cast<std::uint8_t>(c[1] >> 12),
                   static_cast<std::uint8_t>(c[2] >> 12)});
        px += x_step;
        py += y_step;
        for (int i = 0; i < 3; ++i) c[i] += c_step[i];
    }
}

void draw_line(Translator& t, std::int32_t x0, std::int32_t y0, std::uint32_t colour0, std::int32_t x1,
               std::int32_t y1, std::uint32_t colour1, BlendKind blend) {
    t.runs.clear();
    walk_line(x0, y0, x1, y1, colour0, colour1, t.runs);
    if (t.runs.empty()) return;
    // What emit_shaded_triangle gives a triangle that is not a polygon's:
    // no planes, coordinates or texture window; built once per segment.
    const ClipRect clip = state_clip(t.state);
    // Every run's two triangles land in one batch, appended at once.
    HwVertex v;
    v.flags = t.state.dither != 0 ? DITHER : 0;
    if (t.polygon != 0 && t.sprite == 0) v.flags |= CORNER_SAMPLED;
    const auto held = static_cast<std::uint32_t>(t.vertices.size());
    const auto count = static_cast<std::uint32_t>(6 * t.runs.size());
    t.vertices.resize(held + count, v);
    HwVertex* out = t.vertices.data() + held;
    const auto corner = [&](std::int32_t x, std::int32_t y, const std::array<std::uint8_t, 4>& colour) {
        out->x = static_cast<std::int16_t>(x);
        out->y = static_cast<std::int16_t>(y);
        out->colour = colour;
        ++out;
    };
    for (const LineRun& r : t.runs) {
        const std::array<std::uint8_t, 4> colour{r.colour[0], r.colour[1], r.colour[2], 0xFF};
        corner(r.x0, r.y0, colour);
        corner(r.x1 + 1, r.y0, colour);
        corner(r.x0, r.y1 + 1, colour);
        corner(r.x1 + 1, r.y0, colour);
        corner(r.x1 + 1, r.y1 + 1, colour);
        corner(r.x0, r.y1 + 1, colour);
    }
    extend_batch(t, blend, clip, held, count);
}

}  // namespace tw::remaster::layer2d
