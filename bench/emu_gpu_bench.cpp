// Rasteriser throughput: a fixed stream of the primitives of a 3D scene
// (Gouraud-shaded textured triangles and quads in 4-, 8- and 15-bit pages,
// flat-textured and untextured polygons, sprites and screen-aligned quads)
// drawn into a 320 x 240 frame, replayed frame after frame through the GP0
// entry points. The frames are timed in slices against the host clock; the
// ratio to the 59.29 Hz real-time rate is printed for the median slice (the
// one the goal is judged on) and the best (the one the machine's other work
// disturbed least).
// The scene is drawn twice: with the drawing workers a machine in real use
// has (host_draw_workers; the line with the goal), then inline on one
// thread; both must leave the same VRAM.
// Then the scene as a machine draws it, each frame begun and settled by the
// frame loop's marks (gpu_begin_frame, gpu_end_frame), three ways taking
// turns slice by slice: inline, with the workers as their rule chooses, and
// with the workers always (ends only), each after the frames of a machine's
// start-up (untimed); once on this machine as it is and once with every
// core kept busy by spinning threads of this program, the workers' rule
// beside inline drawing as a ratio pooled over the slices, judged against
// the rule's stated cost (kRuleCost) and the run's own spread of it.
// Where the processor has AVX2, the textured triangle fillers' AVX2 and
// SSE2 builds then draw one set of shaded, dithered triangles per texture
// depth in turn, and the ratio of their best times is printed.
//
//   tw_bench_emu_gpu [slices] [frames per slice] [drawing workers]

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/textured_spans.hpp"
#include "run_timing.hpp"

namespace {

using namespace corvane;

constexpr double kRealTimeHz = 59.29;
constexpr int kScreenW = 320;
constexpr int kScreenH = 240;

enum class Kind { ShadedTexturedTri, ShadedTexturedQuad, TexturedQuad, ShadedTri, ShadedQuad, FlatTri, Sprite };

struct Primitive {
    Kind kind;
    std::array<std::uint32_t, 12> words{};
    std::uint32_t size = 0;  // sprites 8 or 16; 0 = the size word
};

// Objects of 8-40 primitives around one place on screen, each drawn from
// one texture page and palette, as the models and scenery of a frame are.
class StreamBuilder {
public:
    explicit StreamBuilder(unsigned seed) : rng_(seed) {}

    std::vector<Primitive> build(double& area) {
        struct Share {
            Kind kind;
            int count;
        };
        Share shares[] = {{Kind::ShadedTexturedTri, 1100},
                          {Kind::ShadedTexturedQuad, 250},
                          {Kind::TexturedQuad, 290},
                          {Kind::ShadedTri, 300},
                          {Kind::ShadedQuad, 80},
                          {Kind::FlatTri, 150},
                          {Kind::Sprite, 200}};
        std::vector<Primitive> out;
        area = 0;
        for (;;) {
            int left = 0;
            for (const Share& s : shares) left += s.count;
            if (left == 0) break;
            int pick = uniform(0, left - 1);
            Share* share = shares;
            while (pick >= share->count) pick -= (share++)->count;
            new_object();
            const int n = std::min(share->count, uniform(8, 40));
            share->count -= n;
            for (int i = 0; i < n; ++i) out.push_back(make(share->kind, area));
        }
        return out;
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return uniform(0, 99) < percent; }

    void new_object() {
        cx_ = uniform(0, kScreenW - 1);
        cy_ = uniform(0, kScreenH - 1);
        spread_ = uniform(10, 60);
        // Pages at columns 384-1023 of either half; 4-bit mostly, some 8- and 15-bit.
        const int d = uniform(0, 99);
        const std::uint32_t depth = d < 70 ? 0 : d < 92 ? 1 : 2;
        const std::uint32_t x =
            depth == 2 ? static_cast<std::uint32_t>(uniform(6, 12)) : static_cast<std::uint32_t>(uniform(6, 14));
        page_ = x | static_cast<std::uint32_t>(uniform(0, 1)) << 4 | static_cast<std::uint32_t>(uniform(0, 3)) << 5 |
                depth << 7;
        // Palettes on rows 480-511 from column 320.
        clut_ = static_cast<std::uint32_t>(uniform(20, 63) | uniform(480, 511) << 6);
        tu_ = uniform(0, 150);
        tv_ = uniform(0, 150);
    }

    Primitive make(Kind kind, double& area) {
        switch (kind) {
            case Kind::ShadedTexturedTri:
                return shaded_textured(false, area);
            case Kind::ShadedTexturedQuad:
                return shaded_textured(true, area);
            case Kind::TexturedQuad:
                return textured_quad(chance(15), area);
            case Kind::ShadedTri:
                return shaded(false, area);
            case Kind::ShadedQuad:
                return shaded(true, area);
            case Kind::FlatTri:
                return flat(area);
            case Kind::Sprite:
                break;
        }
        return sprite(area);
    }

    // Mostly small triangles, as a model seen at a distance, with a few
    // large floor and wall pieces.
    int reach() {
        const int r = uniform(0, 99);
        return r < 45 ? 5 : r < 80 ? 10 : r < 96 ? 18 : 36;
    }
    std::array<std::array<int, 2>, 4> points(int count, double& area) {
        const int r = reach();
        const int cx = cx_ + uniform(-spread_, spread_), cy = cy_ + uniform(-spread_, spread_);
        std::array<std::array<int, 2>, 4> p{};
        for (int i = 0; i < count; ++i) p[static_cast<std::size_t>(i)] = {cx + uniform(-r, r), cy + uniform(-r, r)};
        const auto tri = [&](std::size_t a, std::size_t b, std::size_t c) {
            return std::abs((p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[c][0] - p[a][0]) * (p[b][1] - p[a][1])) /
                   2.0;
        };
        area += tri(0, 1, 2) + (count == 4 ? tri(1, 3, 2) : 0.0);
        return p;
    }
    static std::uint32_t xy(int x, int y) {
        return (static_cast<std::uint32_t>(x) & 0x7FF) | (static_cast<std::uint32_t>(y) & 0x7FF) << 16;
    }
    std::uint32_t colour() {
        return static_cast<std::uint32_t>(uniform(40, 255) | uniform(40, 255) << 8 | uniform(40, 255) << 16);
    }
    static std::uint32_t uv(int u, int v, std::uint32_t upper) {
        return static_cast<std::uint32_t>(u & 0xFF) | static_cast<std::uint32_t>(v & 0xFF) << 8 | upper << 16;
    }
    std::uint32_t op(std::uint32_t base, int semi_percent) { return (base | (chance(semi_percent) ? 2u : 0u)) << 24; }
    static std::uint32_t rgb128() { return 0x808080; }

    Primitive shaded_textured(bool quad, double& area) {
        const auto p = points(quad ? 4 : 3, area);
        Primitive m{quad ? Kind::ShadedTexturedQuad : Kind::ShadedTexturedTri};
        auto& w = m.words;
        const std::uint32_t upper[4] = {clut_, page_, 0, 0};
        // About one texel per pixel, as a texture mapped onto a model is.
        const int u = tu_ + uniform(0, 40), v = tv_ + uniform(0, 40);
        for (std::size_t i = 0; i < (quad ? 4u : 3u); ++i) {
            w[3 * i] = colour();
            w[3 * i + 1] = xy(p[i][0], p[i][1]);
            w[3 * i + 2] = uv(std::clamp(u + p[i][0] - p[0][0] + uniform(-2, 2), 0, 255),
                              std::clamp(v + p[i][1] - p[0][1] + uniform(-2, 2), 0, 255), upper[i]);
        }
        w[0] |= op(quad ? 0x3C : 0x34, 8);
        return m;
    }
    Primitive textured_quad(bool rectangle, double& area) {
        Primitive m{Kind::TexturedQuad};
        auto& w = m.words;
        w[0] = op(0x2C, 10) | (chance(50) ? rgb128() : colour());
        std::array<std::array<int, 2>, 4> p{};
        if (rectangle) {
            const int x = uniform(0, kScreenW - 64), y = uniform(0, kScreenH - 32);
            const int wd = uniform(16, 64), ht = uniform(8, 32);
            p = {{{x, y}, {x + wd, y}, {x, y + ht}, {x + wd, y + ht}}};
            area += wd * ht;
        } else {
            p = points(4, area);
        }
        const std::uint32_t upper[4] = {clut_, page_, 0, 0};
        for (std::size_t i = 0; i < 4; ++i) {
            w[1 + 2 * i] = xy(p[i][0], p[i][1]);
            w[2 + 2 * i] = uv(std::clamp(tu_ + p[i][0] - p[0][0], 0, 255), std::clamp(tv_ + p[i][1] - p[0][1], 0, 255),
                              upper[i]);
        }
        return m;
    }
    Primitive shaded(bool quad, double& area) {
        const auto p = points(quad ? 4 : 3, area);
        Primitive m{quad ? Kind::ShadedQuad : Kind::ShadedTri};
        for (std::size_t i = 0; i < (quad ? 4u : 3u); ++i) {
            m.words[2 * i] = colour();
            m.words[2 * i + 1] = xy(p[i][0], p[i][1]);
        }
        m.words[0] |= op(quad ? 0x38 : 0x30, 5);
        return m;
    }
    Primitive flat(double& area) {
        const auto p = points(3, area);
        Primitive m{Kind::FlatTri};
        m.words[0] = colour() | (chance(10) ? 1u << 25 : 0u);
        for (std::size_t i = 0; i < 3; ++i) m.words[1 + i] = xy(p[i][0], p[i][1]);
        return m;
    }
    Primitive sprite(double& area) {
        Primitive m{Kind::Sprite};
        const int s = uniform(0, 99);
        m.size = s < 40 ? 8 : s < 80 ? 16 : 0;
        const auto wd = static_cast<std::uint32_t>(uniform(8, 40)), ht = static_cast<std::uint32_t>(uniform(8, 24));
        const std::uint32_t base = m.size == 8 ? 0x74 : m.size == 16 ? 0x7C : 0x64;
        m.words[0] = op(base, 20) | (chance(60) ? rgb128() : colour());
        m.words[1] = xy(std::clamp(cx_ + uniform(-spread_, spread_), 0, kScreenW - 16),
                        std::clamp(cy_ + uniform(-spread_, spread_), 0, kScreenH - 16));
        m.words[2] = uv(tu_ + uniform(0, 60), tv_ + uniform(0, 60), clut_);
        m.words[3] = wd | ht << 16;
        area += m.size != 0 ? m.size * m.size : wd * ht;
        return m;
    }

    std::mt19937 rng_;
    int cx_ = 0, cy_ = 0, spread_ = 0, tu_ = 0, tv_ = 0;
    std::uint32_t page_ = 0, clut_ = 0;
};

void draw(Gpu& gpu, const Primitive& p) {
    const std::span<const std::uint32_t> w(p.words);
    switch (p.kind) {
        case Kind::ShadedTexturedTri:
            gp0_shaded_textured_triangle(gpu, w.first(9));
            break;
        case Kind::ShadedTexturedQuad:
            gp0_shaded_textured_quad(gpu, w);
            break;
        case Kind::TexturedQuad:
            gp0_textured_quad(gpu, w.first(9));
            break;
        case Kind::ShadedTri:
            gp0_shaded_triangle(gpu, w.first(6));
            break;
        case Kind::ShadedQuad:
            gp0_shaded_quad(gpu, w.first(8));
            break;
        case Kind::FlatTri: {
            const auto v = [&](std::size_t i) { return ScreenPoint{sign_extend11(w[i]), sign_extend11(w[i] >> 16)}; };
            const BlendMode blend = (w[0] & (1u << 25)) != 0 ? gpu.semi_transparency : BlendMode::Opaque;
            draw_flat_triangle(gpu, {v(1), v(2), v(3)}, colour15(w[0]), blend);
            break;
        }
        case Kind::Sprite:
            if (p.size == 0) {
                gp0_textured_rect(gpu, w.first(4));
            } else {
                gp0_textured_rect_fixed(gpu, w.first(3), p.size);
            }
            break;
    }
}

// FNV-1a over VRAM: the printed value lets two builds be compared for
// identical pictures on the same stream.
std::uint64_t vram_digest(const Gpu& gpu) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < kVramWords; ++i) {
        h = (h ^ gpu.vram[i]) * 0x100000001B3ull;
    }
    return h;
}

// AVX2 time over SSE2 time for the textured triangle member of one depth
// (Gouraud, dithered, write-only) on 3,000 triangles of the stream's sizes,
// the builds taking turns and each keeping its best of the rounds.
double textured_build_ratio(TextureDepth depth) {
    std::mt19937 rng(11);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::uint16_t> vram(kVramWords);
    for (auto& w : vram) w = static_cast<std::uint16_t>(rng() % 16 == 0 ? 0 : rng() & 0xFFFF);
    std::uint16_t clut[256];
    for (auto& c : clut) c = static_cast<std::uint16_t>(rng() | 1);
    std::vector<TriangleSetup> triangles;
    while (triangles.size() < 3000) {
        const int cx = uniform(20, kScreenW - 20), cy = uniform(20, kScreenH - 20), reach = uniform(4, 30);
        const int u0 = uniform(0, 200), v0 = uniform(0, 200);
        std::array<TriangleVertex, 3> v{};
        for (auto& p : v) {
            p = TriangleVertex{cx + uniform(-reach, reach), cy + uniform(-reach, reach), uniform(0, 255),
                               uniform(0, 255),             uniform(0, 255),             u0 + uniform(0, 40),
                               v0 + uniform(0, 40)};
        }
        TriangleSetup setup;
        if (prepare_triangle(v, true, setup)) triangles.push_back(setup);
    }
    const SpanClip clip{0, kScreenH - 1, 0, kScreenW - 1, -1};
    const TextureParams texture = make_texture_params(0, 0, 0, 0, 512, 256);
    SpanColour colour;
    colour.r = 100;
    colour.g = 128;
    colour.b = 200;
    const TexturedSpansFn member[2] = {
        textured_spans_member(depth, ShadeMode::Gouraud, true, false, LaneBackend::Sse2),
        textured_spans_member(depth, ShadeMode::Gouraud, true, false, LaneBackend::Avx2)};
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 60; ++round) {
        for (int b = 0; b < 2; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            for (const TriangleSetup& t : triangles) member[b](vram.data(), clut, t, clip, texture, colour, 0, false);
            best[b] = std::min(best[b], std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    return best[1] / best[0];
}

// The scene's GPU: the frame's draw area, dithering on, and random texels
// beside the frame buffer (one in sixteen transparent) for textures and
// palettes.
Gpu scene_gpu(unsigned workers) {
    Gpu gpu = new_gpu();
    gpu_set_draw_workers(gpu, workers);
    gpu.draw_area_left = 0;
    gpu.draw_area_top = 0;
    gpu.draw_area_right = kScreenW - 1;
    gpu.draw_area_bottom = kScreenH - 1;
    gpu.dither = true;
    std::mt19937 rng(7);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 320; x < 1024; ++x)
            gpu.vram[y * 1024 + x] = static_cast<std::uint16_t>(rng() % 16 == 0 ? 0 : rng() & 0xFFFF);
    return gpu;
}

struct SceneRun {
    double best = 0;    // x real time
    double median = 0;
    std::uint64_t first_frame = 0;  // VRAM digests
    std::uint64_t last_frame = 0;
};

// A warm-up frame, then the timed slices; each slice ends once its frames
// are in VRAM.
SceneRun run_scene(const std::vector<Primitive>& stream, unsigned workers, int slices, int frames) {
    Gpu gpu = scene_gpu(workers);
    for (const Primitive& p : stream) draw(gpu, p);
    gpu_finish_drawing(gpu);
    SceneRun run;
    run.first_frame = vram_digest(gpu);
    std::vector<double> ratios;
    for (int s = 0; s < slices; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            for (const Primitive& p : stream) draw(gpu, p);
        }
        gpu_finish_drawing(gpu);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ratios.push_back(frames / seconds / kRealTimeHz);
    }
    std::sort(ratios.begin(), ratios.end());
    run.best = ratios.back();
    run.median = ratios[ratios.size() / 2];
    run.last_frame = vram_digest(gpu);
    return run;
}

// Frames as a machine draws them: inline, with the workers' rule, and with
// the workers always (each frame settled, the rule never asked).
struct MarkedRuns {
    SceneRun ways[3];
    std::vector<double> seconds[3];  // each way's time per slice, in slice order
    int frames_on_workers = 0;  // of the rule's
    int frames = 0;
};

MarkedRuns run_marked_scene(const std::vector<Primitive>& stream, unsigned workers, int slices, int frames) {
    Gpu gpus[3] = {scene_gpu(0), scene_gpu(workers), scene_gpu(workers)};
    // Untimed, the frames a machine draws once after it starts: the rule's
    // first figures of the workers and its first trial.
    for (int way = 0; way < 3; ++way) {
        Gpu& gpu = gpus[way];
        for (unsigned f = 0; f < 2 * DrawWorkerRule::kTrialFrames; ++f) {
            if (way != 2) gpu_begin_frame(gpu);
            for (const Primitive& p : stream) draw(gpu, p);
            gpu_end_frame(gpu);
        }
    }
    std::vector<double> ratios[3];
    MarkedRuns runs;
    for (int s = 0; s < slices; ++s) {
        // Every order in turn: on a busy machine the scheduler favours the
        // thread for a while after the workers' slice let it sleep, so no
        // way may always come after that one.
        static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        for (const int way : kOrders[s % 6]) {
            Gpu& gpu = gpus[way];
            const auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) {
                if (way != 2) gpu_begin_frame(gpu);
                if (way == 1) {
                    runs.frames_on_workers += gpu_draws_on_workers(gpu) ? 1 : 0;
                    ++runs.frames;
                }
                for (const Primitive& p : stream) draw(gpu, p);
                gpu_end_frame(gpu);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ratios[way].push_back(frames / seconds / kRealTimeHz);
            runs.seconds[way].push_back(seconds);
        }
    }
    for (int way = 0; way < 3; ++way) {
        std::sort(ratios[way].begin(), ratios[way].end());
        runs.ways[way].best = ratios[way].back();
        runs.ways[way].median = ratios[way][ratios[way].size() / 2];
        runs.ways[way].last_frame = vram_digest(gpus[way]);
    }
    return runs;
}

// The workers' rule beside inline drawing, pooled over the slices: inline's
// time over the rule's, all slices together, and the run's own spread of that
// figure, twice the standard error of the slices' paired ratios (each slice
// times both ways by turns, so a pair shares the machine's state).
struct RuleAgainstInline {
    double pooled = 0;
    double spread = 0;
};

RuleAgainstInline rule_against_inline(const MarkedRuns& r) {
    double inline_total = 0, rule_total = 0;
    std::vector<double> paired;
    for (std::size_t s = 0; s < r.seconds[0].size(); ++s) {
        inline_total += r.seconds[0][s];
        rule_total += r.seconds[1][s];
        paired.push_back(r.seconds[0][s] / r.seconds[1][s]);
    }
    RuleAgainstInline out;
    out.pooled = inline_total / rule_total;
    if (paired.size() > 1) {
        double mean = 0;
        for (const double x : paired) mean += x;
        mean /= static_cast<double>(paired.size());
        double var = 0;
        for (const double x : paired) var += (x - mean) * (x - mean);
        var /= static_cast<double>(paired.size() - 1);
        out.spread = 2 * std::sqrt(var / static_cast<double>(paired.size()));
    }
    return out;
}

// What the workers' rule may cost against inline drawing where the workers
// don't pay (a quiet machine, frames they keep up with): handing each frame
// to them costs about 2.5 % there, and the rule only learns it by drawing
// inline, which it tries when the workers lag, never while they keep up, so
// as not to spend trial frames inline on the busy machines where the workers
// draw several times faster. A rule that chose badly costs far more (a rule
// 3 to 5 times slower is far below).
constexpr double kRuleCost = 0.05;

// Prints the three ways and judges the rule against inline drawing: the goal
// is that the rule is not slower than inline beyond its stated cost and the
// run's own spread (pooled figure + spread at least 1 - kRuleCost). False
// when their pictures differ.
bool print_marked(const char* host, const MarkedRuns& r, unsigned workers) {
    const RuleAgainstInline rule = rule_against_inline(r);
    std::printf("emu_gpu: 3D scene settled each frame, %s: inline %6.2f x real time (median %6.2f), "
                "%u workers always %6.2f (median %6.2f), the workers' rule %6.2f (median %6.2f; %d of %d frames "
                "on the workers); the rule's speed over inline's, pooled over %zu slices, %.3f +- %.3f, "
                "goal: not below %.2f (the rule's stated cost) beyond that spread\n",
                host, r.ways[0].best, r.ways[0].median, workers, r.ways[2].best, r.ways[2].median, r.ways[1].best,
                r.ways[1].median, r.frames_on_workers, r.frames, r.seconds[0].size(), rule.pooled, rule.spread,
                1 - kRuleCost);
    const std::string missed =
        std::string("the workers' rule not slower than inline drawing beyond its stated cost and the run's spread, ") + host;
    tw::bench::judge_goal(rule.pooled + rule.spread >= 1 - kRuleCost, missed.c_str());
    if (r.ways[1].last_frame != r.ways[0].last_frame || r.ways[2].last_frame != r.ways[0].last_frame) {
        std::printf("emu_gpu: %s, the workers' VRAM differs from inline drawing's\n", host);
        return false;
    }
    return true;
}

// The marked runs with every hardware thread kept busy by a spinning thread.
MarkedRuns run_marked_scene_loaded(const std::vector<Primitive>& stream, unsigned workers, int slices, int frames) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        spinners.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    const MarkedRuns runs = run_marked_scene(stream, workers, slices, frames);
    stop.store(true);
    for (std::thread& t : spinners) t.join();
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_gpu",
                                                         {{"slices"}, {"frames per slice"}, {"drawing workers", 0}});
    if (line.exit) return *line.exit;
    const int slices = line.number(0, 40);
    const int frames = line.number(1, 20);

    double area = 0;
    const std::vector<Primitive> stream = StreamBuilder(42).build(area);
    // As a machine in real use draws (host_draw_workers), then inline.
    const unsigned workers = line.number(2, host_draw_workers());
    const SceneRun threaded = run_scene(stream, workers, slices, frames);
    const SceneRun inline_run = run_scene(stream, 0, slices, frames);

    std::printf("emu_gpu: %zu primitives per frame, about %.0f pixels (%.1f screens)\n", stream.size(), area,
                area / (kScreenW * kScreenH));
    std::printf("emu_gpu: %d slices of %d frames, best %.1f frames per host second, %.2f M primitives per second\n",
                slices, frames, threaded.best * kRealTimeHz,
                threaded.best * kRealTimeHz * static_cast<double>(stream.size()) / 1e6);
    std::printf("emu_gpu: VRAM digest %016llx after the first frame, %016llx after all %d\n",
                static_cast<unsigned long long>(threaded.first_frame),
                static_cast<unsigned long long>(threaded.last_frame), 1 + slices * frames);
    std::printf("emu_gpu: 3D scene inline, one thread %6.2f x real time (best slice; median %6.2f)\n",
                inline_run.best, inline_run.median);
    std::printf("emu_gpu: 3D scene %6.2f x real time (median slice; best %6.2f; %.2f Hz; %u drawing workers); "
                "goal 40 x, judged on the median\n",
                threaded.median, threaded.best, kRealTimeHz, workers);
    tw::bench::judge_goal(threaded.median >= 40, "3D scene at least 40 x real time (median slice)");
    if (threaded.first_frame != inline_run.first_frame || threaded.last_frame != inline_run.last_frame) {
        std::printf("emu_gpu: the %u drawing workers' VRAM differs from inline drawing's (%016llx, %016llx)\n",
                    workers, static_cast<unsigned long long>(inline_run.first_frame),
                    static_cast<unsigned long long>(inline_run.last_frame));
        return 1;
    }
    if (!print_marked("this machine as it is",
                      run_marked_scene(stream, workers, tw::bench::sized(slices, 3), frames), workers)) {
        return 1;
    }
    if (!tw::bench::smoke_run() &&
        !print_marked("every core busy", run_marked_scene_loaded(stream, workers, slices, frames), workers)) {
        return 1;
    }
    if (textured_spans_backend_available(LaneBackend::Avx2)) {
        std::printf("emu_gpu: textured triangles, AVX2 build's time over SSE2 build's: 4-bit %.3f, 8-bit %.3f, "
                    "15-bit %.3f\n",
                    textured_build_ratio(TextureDepth::Clut4), textured_build_ratio(TextureDepth::Clut8),
                    textured_build_ratio(TextureDepth::Direct15));
    }
    return 0;
}
