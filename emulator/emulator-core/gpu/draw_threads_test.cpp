// Drawing on worker threads leaves exactly the VRAM inline drawing leaves:
// random streams of every drawing command mixed with drawing-state changes,
// fills, copies, uploads and reads (GPUREAD), interlaced fields, mask bits
// and semi-transparency, with primitives that draw into their own texture
// page and palette area, are run inline and with 1, 2 and 3 workers; VRAM,
// what GPUREAD gave, the palette cache and GPUSTAT must agree. The streams
// also move the GPU while draws are queued, change the worker count and
// switch the pixel-owner buffer on and off. The rule that chooses, frame by
// frame, between the workers and inline drawing is run on made-up hosts,
// and a stream cut into frames switches between them mid-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <condition_variable>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

enum class StreamOpKind : std::uint8_t { Gp0, Gp1, GpuRead, VerticalBlank, Workers, MoveGpu, OwnerBuffer, Wireframe };

struct StreamOp {
    StreamOpKind kind;
    std::uint32_t word = 0;
};

// Where a stream draws and reads. A tight layout puts frame, pages and
// palettes on the same few hundred pixels, so most textured draws meet
// their own page; a spread one keeps them apart, as a game's frame buffers
// and texture pages are, so long runs of draws stay queued; rendering to
// pages draws each object into one 4-bit page (the draw area) from another
// page and a palette in a third, all among four pages with a page's width
// between them (what a filler's groups may touch past a row stays apart), so queued draws read what earlier ones
// wrote and write what earlier ones read.
struct StreamLayout {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t page_columns;  // texture pages 0 .. n-1 (x 64 columns)
    bool pages_beside;           // pages and palettes from column 384 on
    bool render_to_pages = false;
};

class DrawStreamMaker {
public:
    DrawStreamMaker(unsigned seed, StreamLayout layout) : rng_(seed), layout_(layout) {}

    std::vector<StreamOp> make(int commands) {
        // Random texels and palettes to start from.
        for (int i = 0; i < 6; ++i) {
            upload(uniform(0, 1023), uniform(0, 511), uniform(16, 200), uniform(16, 200));
        }
        gp0(0xE3000000);
        gp0(0xE4000000 | static_cast<std::uint32_t>(layout_.height - 1) << 10 |
            static_cast<std::uint32_t>(layout_.width - 1));
        for (int i = 0; i < commands; ++i) {
            command();
        }
        return std::move(ops_);
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return uniform(0, 99) < percent; }
    std::uint32_t bits(int n) { return static_cast<std::uint32_t>(uniform(0, (1 << n) - 1)); }

    void gp0(std::uint32_t w) { ops_.push_back(StreamOp{StreamOpKind::Gp0, w}); }
    void gp1(std::uint32_t w) { ops_.push_back(StreamOp{StreamOpKind::Gp1, w}); }
    void op(StreamOpKind k, std::uint32_t w = 0) { ops_.push_back(StreamOp{k, w}); }

    static std::uint32_t xy(int x, int y) {
        return (static_cast<std::uint32_t>(x) & 0x7FF) | (static_cast<std::uint32_t>(y) & 0x7FF) << 16;
    }
    std::uint32_t vertex() {
        // Mostly near a point, sometimes anywhere (large, clipped, oversized).
        if (chance(8)) {
            return xy(uniform(-200, layout_.width + 200), uniform(-200, layout_.height + 200));
        }
        return xy(cx_ + uniform(-reach_, reach_), cy_ + uniform(-reach_, reach_));
    }
    std::uint32_t colour() { return bits(24); }
    // One of the four pages drawn into when rendering to pages, not this object's.
    std::uint32_t other_block() {
        std::uint32_t p = bits(2);
        while (p == block_) {
            p = bits(2);
        }
        return p;
    }
    std::uint32_t page() {
        if (layout_.render_to_pages) {
            // A 4-bit or 8-bit page other than the one drawn into.
            return other_block() * 2 | bits(2) << 5 | (chance(80) ? 0u : 1u << 7);
        }
        const std::uint32_t x = layout_.pages_beside ? 6 + bits(3) % 10 : bits(4) % layout_.page_columns;
        return x | bits(1) << 4 | bits(2) << 5 | static_cast<std::uint32_t>(uniform(0, 3)) << 7 |
               (chance(10) ? 1u << 11 : 0u);
    }
    std::uint32_t clut() {
        if (layout_.render_to_pages) {
            return (other_block() * 8 + bits(2)) | bits(8) << 6;
        }
        const int x = layout_.pages_beside ? uniform(24, 63) : uniform(0, layout_.width / 16 - 1);
        const int y = layout_.pages_beside ? uniform(0, 511) : uniform(0, layout_.height - 1);
        return static_cast<std::uint32_t>(x | y << 6);
    }
    std::uint32_t uv(std::uint32_t upper) { return bits(16) | upper << 16; }

    void upload(int x, int y, int w, int h) {
        gp0(0xA0000000);
        gp0(xy(x, y) & 0x01FF03FF);
        gp0(static_cast<std::uint32_t>(w) | static_cast<std::uint32_t>(h) << 16);
        for (int i = 0; i < (w * h + 1) / 2; ++i) {
            // Some texels transparent, some with the mask bit.
            const auto half = [&] { return chance(10) ? 0u : bits(16); };
            gp0(half() | half() << 16);
        }
    }

    void polygon() {
        const std::uint32_t c = 0x20 | bits(5);
        const bool shaded = (c & 0x10) != 0;
        const bool quad = (c & 0x08) != 0;
        const bool textured = (c & 0x04) != 0;
        // Axis-aligned quads take the rectangle path.
        const bool aligned = quad && textured && !shaded && chance(40);
        const int ax = cx_ + uniform(-reach_, 0), ay = cy_ + uniform(-reach_, 0);
        const int bx = ax + uniform(1, 2 * reach_), by = ay + uniform(1, 2 * reach_);
        const std::uint32_t corners[4] = {xy(ax, ay), xy(bx, ay), xy(ax, by), xy(bx, by)};
        for (int v = 0; v < (quad ? 4 : 3); ++v) {
            if (v == 0) {
                gp0(c << 24 | colour());
            } else if (shaded) {
                gp0(colour());
            }
            gp0(aligned ? corners[v] : vertex());
            if (textured) {
                gp0(uv(v == 0 ? clut() : v == 1 ? page() : 0));
            }
        }
    }

    void line() {
        const std::uint32_t c = 0x40 | (bits(5) & 0x1A);
        const bool shaded = (c & 0x10) != 0;
        const bool poly = (c & 0x08) != 0;
        gp0(c << 24 | colour());
        gp0(vertex());
        const int more = poly ? uniform(1, 5) : 1;
        for (int i = 0; i < more; ++i) {
            if (shaded) {
                gp0(colour());
            }
            gp0(vertex());
        }
        if (poly) {
            gp0(0x55555555);
        }
    }

    void rect() {
        const std::uint32_t c = 0x60 | bits(5);
        const std::uint32_t size = (c >> 3) & 3;
        gp0(c << 24 | colour());
        gp0(xy(cx_ + uniform(-reach_, reach_), cy_ + uniform(-reach_, reach_)));
        if ((c & 4) != 0) {
            gp0(uv(clut()));
        }
        if (size == 0) {
            gp0(static_cast<std::uint32_t>(uniform(0, 3 * reach_)) | static_cast<std::uint32_t>(uniform(0, 2 * reach_))
                                                                         << 16);
        }
    }

    void state() {
        switch (uniform(0, 7)) {
            case 0:
                gp0(0xE1000000 | page() | bits(1) << 9 | (chance(20) ? 1u << 10 : 0u) | bits(2) << 12);
                break;
            case 1:
                gp0(0xE2000000 | (chance(50) ? bits(20) : 0u));
                break;
            case 2: {
                if (layout_.render_to_pages) {
                    break;
                }
                const int l = uniform(0, layout_.width / 2), t = uniform(0, layout_.height / 2);
                gp0(0xE3000000 | static_cast<std::uint32_t>(t) << 10 | static_cast<std::uint32_t>(l));
                gp0(0xE4000000 | static_cast<std::uint32_t>(uniform(t, layout_.height - 1)) << 10 |
                    static_cast<std::uint32_t>(uniform(l, layout_.width - 1)));
                break;
            }
            case 3:
                if (layout_.render_to_pages) {
                    break;
                }
                gp0(0xE5000000 | (static_cast<std::uint32_t>(uniform(-20, 20)) & 0x7FF) |
                    (static_cast<std::uint32_t>(uniform(-20, 20)) & 0x7FF) << 11);
                break;
            case 4:
                gp0(0xE6000000 | bits(2));
                break;
            case 5:
                // Interlaced 480-line display, or not; the texture-disable permission.
                gp1(0x08000000 | (chance(50) ? 0x24u : 0u) | bits(2));
                gp1(0x09000000 | bits(1));
                break;
            case 6:
                op(StreamOpKind::VerticalBlank);
                break;
            default:
                gp0(0x01000000);
                break;
        }
    }

    void transfer() {
        const int x = uniform(0, layout_.width), y = uniform(0, layout_.height);
        switch (uniform(0, 3)) {
            case 0:
                gp0(0x02000000 | colour());
                gp0(xy(x, y) & 0x01FF03FF);
                gp0(static_cast<std::uint32_t>(uniform(0, 100)) | static_cast<std::uint32_t>(uniform(0, 60)) << 16);
                break;
            case 1:
                gp0(0x80000000);
                gp0(xy(x, y) & 0x01FF03FF);
                gp0(xy(uniform(0, layout_.width), uniform(0, layout_.height)) & 0x01FF03FF);
                gp0(static_cast<std::uint32_t>(uniform(1, 80)) | static_cast<std::uint32_t>(uniform(1, 60)) << 16);
                break;
            case 2:
                upload(x, y, uniform(1, 40), uniform(1, 30));
                break;
            default: {
                const int w = uniform(1, 40), h = uniform(1, 20);
                gp0(0xC0000000);
                gp0(xy(x, y) & 0x01FF03FF);
                gp0(static_cast<std::uint32_t>(w) | static_cast<std::uint32_t>(h) << 16);
                // Part of the read now, the rest after more drawing.
                const int words = (w * h + 1) / 2;
                for (int i = 0; i < words / 2; ++i) op(StreamOpKind::GpuRead);
                polygon();
                for (int i = words / 2; i < words; ++i) op(StreamOpKind::GpuRead);
                break;
            }
        }
    }

    void command() {
        if (chance(12)) {
            // A new object: its own place and size.
            cx_ = uniform(0, layout_.width - 1);
            cy_ = uniform(0, layout_.height - 1);
            const int r = uniform(0, 99);
            reach_ = r < 50 ? 6 : r < 85 ? 16 : r < 97 ? 40 : 120;
            if (layout_.render_to_pages) {
                block_ = bits(2);
                const auto left = static_cast<int>(block_ * 128), top = 0;
                gp0(0xE3000000 | static_cast<std::uint32_t>(top) << 10 | static_cast<std::uint32_t>(left));
                gp0(0xE4000000 | static_cast<std::uint32_t>(top + 255) << 10 | static_cast<std::uint32_t>(left + 63));
                gp0(0xE5000000);
                cx_ = left + uniform(0, 63);
                cy_ = top + uniform(0, 255);
                // Large, so that what a page's readers see is mostly drawn.
                reach_ = uniform(20, 120);
            }
        }
        const int pick = uniform(0, 99);
        if (pick < 50) {
            polygon();
        } else if (pick < 62) {
            line();
        } else if (pick < 77) {
            rect();
        } else if (pick < 93) {
            state();
        } else if (pick < 97) {
            transfer();
        } else if (chance(20)) {
            op(StreamOpKind::Workers, static_cast<std::uint32_t>(uniform(0, 3)));
        } else if (chance(50)) {
            op(StreamOpKind::MoveGpu);
        } else if (!watching_) {
            // The owner buffer or wireframe for a few commands.
            watching_ = true;
            const StreamOpKind watch = chance(50) ? StreamOpKind::OwnerBuffer : StreamOpKind::Wireframe;
            op(watch, 1);
            for (int i = uniform(1, 12); i > 0; --i) {
                command();
            }
            op(watch, 0);
            watching_ = false;
        }
    }

    std::mt19937 rng_;
    StreamLayout layout_;
    std::vector<StreamOp> ops_;
    int cx_ = 100, cy_ = 100, reach_ = 10;
    std::uint32_t block_ = 0;  // the page drawn into when rendering to pages
    bool watching_ = false;
};

struct StreamOutcome {
    std::vector<std::uint16_t> vram;
    std::vector<std::uint32_t> reads;
    std::array<std::uint16_t, 256> palette{};
    std::uint32_t status = 0;
    std::vector<std::uint32_t> owners;
};

// FNV-1a over VRAM.
std::uint64_t draw_stream_vram_digest(const Gpu& gpu) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    const std::uint16_t* words = gpu.vram.get();
    for (std::size_t i = 0; i < kVramWords; ++i) {
        h = (h ^ words[i]) * 0x100000001B3ull;
    }
    return h;
}

// A stream cut into frames of `ops_per_frame` ops, each begun and ended as
// the frame loop does, the rule given `figures`' figures; what each frame
// left in VRAM and where it drew.
struct StreamFrames {
    std::size_t ops_per_frame = 0;
    std::function<DrawFrameFigures(const Gpu&, DrawFrameFigures)> figures;
    std::vector<std::uint64_t> digests;
    std::vector<bool> on_workers;
};

// Runs the stream on a GPU drawing inline (workers 0) or with `workers`
// workers, holding queued draws until each drain or not; the stream's own
// worker changes apply only when it has some.
StreamOutcome run_draw_stream(const std::vector<StreamOp>& ops, unsigned workers, bool hold,
                              StreamFrames* frames = nullptr) {
    auto gpu = std::make_unique<Gpu>(new_gpu());
    gpu_set_draw_workers(*gpu, workers);
    gpu_hold_draws(*gpu, hold);
    if (frames != nullptr && frames->figures) {
        const Gpu* seen = gpu.get();
        gpu_set_frame_figures(*gpu, [seen, frames](DrawFrameFigures measured) {
            return frames->figures(*seen, measured);
        });
    }
    StreamOutcome out;
    std::size_t in_frame = 0;
    for (const StreamOp& op : ops) {
        if (frames != nullptr && in_frame == 0) {
            gpu_begin_frame(*gpu);
        }
        switch (op.kind) {
            case StreamOpKind::Gp0:
                gp0_process_word(*gpu, op.word, false);
                break;
            case StreamOpKind::Gp1:
                (void)gpu_write_register(*gpu, kGpuGp1, op.word, 0);
                break;
            case StreamOpKind::GpuRead:
                out.reads.push_back(gpu_read_register(*gpu, kGpuGp0, 0).value_or(0));
                break;
            case StreamOpKind::VerticalBlank:
                gpu_vblank(*gpu);
                break;
            case StreamOpKind::Workers:
                if (workers != 0) {
                    gpu_set_draw_workers(*gpu, std::max(1u, op.word));
                    gpu_hold_draws(*gpu, hold);
                }
                break;
            case StreamOpKind::MoveGpu: {
                // Out and back, the queue still full.
                Gpu moved = std::move(*gpu);
                *gpu = std::move(moved);
                break;
            }
            case StreamOpKind::OwnerBuffer:
                if (op.word != 0) {
                    gpu->pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
                    ++gpu->owner_mark;
                } else if (gpu->pixel_owner) {
                    gpu_finish_drawing(*gpu);
                    out.owners.insert(out.owners.end(), gpu->pixel_owner.get(), gpu->pixel_owner.get() + kVramWords);
                    gpu->pixel_owner.reset();
                }
                break;
            case StreamOpKind::Wireframe:
                gpu->wireframe = op.word != 0;
                break;
        }
        if (frames != nullptr && ++in_frame == frames->ops_per_frame) {
            in_frame = 0;
            frames->on_workers.push_back(gpu_draws_on_workers(*gpu));
            gpu_end_frame(*gpu);
            frames->digests.push_back(draw_stream_vram_digest(*gpu));
        }
    }
    gpu_finish_drawing(*gpu);
    out.vram.assign(gpu->vram.get(), gpu->vram.get() + kVramWords);
    out.palette = gpu->clut_cache;
    out.status = gpu_status(*gpu);
    return out;
}

// Where the first VRAM difference is, for the failure message.
std::string first_vram_difference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    if (at.first == a.end()) {
        return "none";
    }
    const auto i = static_cast<std::size_t>(at.first - a.begin());
    return "(" + std::to_string(i % kVramWidth) + ", " + std::to_string(i / kVramWidth) + ")";
}

TEST(DrawThreads, RandomStreamsLeaveTheVramInlineDrawingLeaves) {
    const StreamLayout layouts[] = {
        {384, 300, 6, false}, {320, 240, 0, true}, {640, 480, 10, false}, {512, 512, 8, false, true}};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const StreamLayout& layout = layouts[seed % 4];
        const std::vector<StreamOp> ops = DrawStreamMaker(seed, layout).make(layout.render_to_pages ? 1500 : 500);
        const StreamOutcome inline_run = run_draw_stream(ops, 0, false);
        struct Variant {
            unsigned workers;
            bool hold;
        };
        for (const Variant v : {Variant{1, false}, Variant{2, false}, Variant{3, false}, Variant{1, true},
                                Variant{2, true}, Variant{3, true}}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << v.workers << " workers"
                                              << (v.hold ? ", held" : ""));
            const StreamOutcome threaded = run_draw_stream(ops, v.workers, v.hold);
            EXPECT_TRUE(threaded.vram == inline_run.vram)
                << "first difference at " << first_vram_difference(threaded.vram, inline_run.vram);
            EXPECT_EQ(threaded.reads, inline_run.reads);
            EXPECT_EQ(threaded.palette, inline_run.palette);
            EXPECT_EQ(threaded.status, inline_run.status);
            EXPECT_TRUE(threaded.owners == inline_run.owners);
        }
    }
}

// The orders a queue must keep, each between two primitives on different
// rows: the second reads a page the first wrote, writes (untextured or
// textured) a page the first read, or takes its palette from a row the
// first wrote. Held, with
// three workers drawing in turn, a queue that let either through would read
// rows another worker had not drawn yet, or had already drawn over.
TEST(DrawThreads, HazardsBetweenQueuedDrawsKeepTheirOrder) {
    // A 64 x 64 opaque rectangle at (x, y) of one colour.
    const auto fill_rect = [](std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
        return std::vector<std::uint32_t>{0x60000000 | colour, x | y << 16, 64 | 64u << 16};
    };
    // A 64 x 64 4-bit sprite at (x, y) from page 4 (column 256) or 8 (column
    // 512), palette at (0, 300).
    const auto sprite = [](std::uint32_t x, std::uint32_t y, std::uint32_t page = 4) {
        return std::vector<std::uint32_t>{0xE1000000 | page, 0x64808080, x | y << 16, (300u << 6) << 16,
                                          64 | 64u << 16};
    };
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> commands;
    };
    const Case cases[] = {
        {"reads a page just drawn", {fill_rect(256, 0, 0x123456), sprite(0, 100)}},
        {"draws over a page just read", {sprite(0, 100), fill_rect(256, 0, 0x654321)}},
        {"draws a page over a page just read", {sprite(0, 100), sprite(256, 0, 8)}},
        {"takes a palette just drawn", {fill_rect(0, 290, 0x0F0F0F), sprite(0, 100)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StreamOp> ops;
        // Texels and palette entries all different, then the draw area.
        for (const std::uint32_t column : {256u, 512u}) {
            for (const std::uint32_t w : {0xA0000000u, column, 64u | 256u << 16}) ops.push_back({StreamOpKind::Gp0, w});
            for (std::uint32_t i = 0; i < 64 * 256 / 2; ++i) {
                ops.push_back({StreamOpKind::Gp0, (i * 2654435761u + column) | 0x11111111});
            }
        }
        for (const std::uint32_t w : {0xA0000000u, 300u << 16, 16u | 1u << 16}) ops.push_back({StreamOpKind::Gp0, w});
        for (std::uint32_t i = 0; i < 8; ++i) ops.push_back({StreamOpKind::Gp0, 0x00010001u * (2 * i + 1) + 0x00010000u});
        for (const std::uint32_t w : {0xE3000000u, 0xE4000000u | 511u << 10 | 1023u}) ops.push_back({StreamOpKind::Gp0, w});
        for (const auto& command : c.commands) {
            for (const std::uint32_t w : command) ops.push_back({StreamOpKind::Gp0, w});
        }
        const StreamOutcome inline_run = run_draw_stream(ops, 0, false);
        const StreamOutcome threaded = run_draw_stream(ops, 3, true);
        EXPECT_TRUE(threaded.vram == inline_run.vram)
            << "first difference at " << first_vram_difference(threaded.vram, inline_run.vram);
    }
}

TEST(DrawThreads, WorkerCountIsASettingOfTheRunningGpu) {
    Gpu gpu = new_gpu();
    EXPECT_EQ(gpu_draw_workers(gpu), 0u);
    gpu_set_draw_workers(gpu, 3);
    EXPECT_EQ(gpu_draw_workers(gpu), 3u);
    gpu_set_draw_workers(gpu, kMaxDrawWorkers + 5);
    EXPECT_EQ(gpu_draw_workers(gpu), kMaxDrawWorkers);
    // Moving takes the workers along; the moved-from GPU draws inline.
    Gpu moved = std::move(gpu);
    EXPECT_EQ(gpu_draw_workers(moved), kMaxDrawWorkers);
    EXPECT_EQ(gpu_draw_workers(gpu), 0u);
    // Assigning a new GPU over a drawing one ends its workers.
    gp0_process_word(moved, 0x30FFFFFF, false);
    for (const std::uint32_t w : {0x00000000u, 0x0000FF00u, 0x01000100u, 0x00FF0000u, 0x00F00010u}) {
        gp0_process_word(moved, w, false);
    }
    moved = new_gpu();
    EXPECT_EQ(gpu_draw_workers(moved), 0u);
    gpu_set_draw_workers(moved, 0);
    EXPECT_EQ(gpu_draw_workers(moved), 0u);
}

// How a round of drawing ends: drawn while held, held again or let go, or
// settled with draws still held.
enum class RoundEnd { HeldAgain, LetGo, Settled };

// Holding draws again, letting them go, or settling VRAM right after held
// draws: each time the queue is drained and the turns start again. A
// round's last worker passes its turn on after its head shows its draws
// done, here as late as it can (once the writer has gone on): that pass
// must not take the next round's first turn away (the next drain would then
// wait for ever; with one worker the late pass meets that turn every time).
// Run on a thread of its own, so that a queue that stops is a failure (no
// round done in a minute), not a hang.
TEST(DrawThreads, HoldingAgainAfterHeldDrawsNeverStops) {
    using enum RoundEnd;
    // Each way of ending follows a held round, and a held round follows each.
    static constexpr RoundEnd kRounds[] = {HeldAgain, Settled, Settled, LetGo, HeldAgain,
                                           HeldAgain, Settled, LetGo,   HeldAgain, Settled};
    constexpr std::uint32_t kCount = std::size(kRounds);
    for (const unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        // What the drawing thread has done, told as it happens; shared, so a
        // thread left behind by a stopped drain touches nothing of the test's.
        struct Progress {
            std::mutex m;
            std::condition_variable cv;
            std::uint32_t rounds = 0;
            bool finished = false;
            std::vector<std::uint16_t> drawn;
        };
        const auto progress = std::make_shared<Progress>();
        std::thread run([progress, workers] {
            const auto tell = [&progress](auto change) {
                {
                    std::lock_guard lock(progress->m);
                    change(*progress);
                }
                progress->cv.notify_all();
            };
            auto gpu = std::make_unique<Gpu>(new_gpu());
            gpu_set_draw_workers(*gpu, workers);
            gpu_hold_draws(*gpu, true);
            gpu_pass_turns_late(*gpu, true);
            for (const std::uint32_t w : {0xE3000000u, 0xE4000000u | 511u << 10 | 1023u}) gp0_process_word(*gpu, w, false);
            for (std::uint32_t k = 0; k < kCount; ++k) {
                for (const std::uint32_t w : {0x60000000u | (0x1000 + k), (20 * k) << 16, 16u | 16u << 16}) {
                    gp0_process_word(*gpu, w, false);  // a 16 x 16 rectangle
                }
                if (kRounds[k] == Settled) {
                    gpu_finish_drawing_slow(*gpu);
                } else {
                    gpu_hold_draws(*gpu, kRounds[k] == HeldAgain);
                }
                tell([](Progress& p) { ++p.rounds; });
            }
            gpu_finish_drawing_slow(*gpu);
            std::vector<std::uint16_t> drawn;
            for (std::uint32_t k = 0; k < kCount; ++k) drawn.push_back(gpu->vram.get()[20 * k * 1024 + 8]);
            tell([&drawn](Progress& p) {
                p.drawn = std::move(drawn);
                p.finished = true;
            });
        });
        // A minute for each next round at least.
        bool stopped = false;
        std::vector<std::uint16_t> drawn;
        {
            std::unique_lock lock(progress->m);
            std::uint32_t seen = 0;
            while (!progress->finished) {
                if (!progress->cv.wait_for(lock, std::chrono::minutes(1),
                                           [&] { return progress->finished || progress->rounds != seen; })) {
                    ADD_FAILURE() << "the drawing workers stopped after " << seen << " rounds: a drain waited for ever";
                    stopped = true;
                    break;
                }
                seen = progress->rounds;
            }
            drawn = progress->drawn;
        }
        if (stopped) {
            run.detach();
            continue;
        }
        run.join();
        ASSERT_EQ(drawn.size(), kCount);
        for (std::uint32_t k = 0; k < kCount; ++k) {
            EXPECT_EQ(drawn[k], 0x0040 + (k >> 3)) << "round " << k << "'s rectangle";
        }
    }
}

// ---- Choosing between the workers and inline drawing -------------------------

// A made-up host: from frame `from` on, a frame takes `workers_ns` on the
// workers (`wait_ns` of it waiting for them) and `inline_ns` inline.
struct MadeUpHost {
    int from;
    std::uint64_t workers_ns;
    std::uint64_t wait_ns;
    std::uint64_t inline_ns;
};

struct WorkerRuleRun {
    std::uint64_t total_ns = 0;    // as the rule drew
    std::uint64_t fastest_ns = 0;  // each frame the faster way
    std::uint64_t workers_ns = 0;  // all on the workers
    std::uint64_t inline_ns = 0;   // all inline
    std::vector<bool> on_workers;  // where each frame drew
    // The frames after which the rule switched to the workers and to inline.
    std::vector<int> to_workers;
    std::vector<int> to_inline;
};

WorkerRuleRun run_worker_rule(std::initializer_list<MadeUpHost> phases, int frames) {
    DrawWorkerRule rule;
    WorkerRuleRun run;
    for (int f = 0; f < frames; ++f) {
        const MadeUpHost* host = nullptr;
        for (const MadeUpHost& p : phases) {
            if (p.from <= f) {
                host = &p;
            }
        }
        const bool workers = rule.on_workers();
        run.on_workers.push_back(workers);
        const DrawFrameFigures figures = workers ? DrawFrameFigures{host->workers_ns, host->wait_ns}
                                                 : DrawFrameFigures{host->inline_ns, 0};
        run.total_ns += figures.frame_ns;
        run.fastest_ns += std::min(host->workers_ns, host->inline_ns);
        run.workers_ns += host->workers_ns;
        run.inline_ns += host->inline_ns;
        if (rule.frame_done(figures) != workers) {
            (workers ? run.to_inline : run.to_workers).push_back(f);
        }
    }
    return run;
}

// Frames between one switch and the next trial: the gaps from each frame
// in `from` to the first frame after it in `to`.
std::vector<int> worker_rule_gaps(const std::vector<int>& from, const std::vector<int>& to) {
    std::vector<int> out;
    for (const int f : from) {
        const auto next = std::upper_bound(to.begin(), to.end(), f);
        if (next != to.end()) {
            out.push_back(*next - f);
        }
    }
    return out;
}

// Whatever the host, drawing as the rule chooses costs little more than
// drawing each frame the faster way: the trials of the slower way are few.
TEST(DrawWorkerRule, CostsLittleMoreThanTheFasterWay) {
    struct Case {
        const char* host;
        MadeUpHost figures;
        bool ends_on_workers;
    };
    const Case cases[] = {
        {"workers with their cores, hardly waited for", {0, 60'000, 1'000, 100'000}, true},
        {"a drawing-bound frame: long waits, the workers still faster", {0, 60'000, 30'000, 100'000}, true},
        {"every core busy: the workers slower", {0, 130'000, 70'000, 100'000}, false},
        {"every core busy, the workers barely slower", {0, 104'000, 40'000, 100'000}, false},
        {"no drawing at all", {0, 50'000, 0, 50'000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const WorkerRuleRun run = run_worker_rule({c.figures}, 5000);
        EXPECT_LE(run.total_ns, run.fastest_ns + run.fastest_ns / 50);
        EXPECT_LE(run.total_ns, std::min(run.workers_ns, run.inline_ns) + run.fastest_ns / 50);
        EXPECT_EQ(run.on_workers.back(), c.ends_on_workers);
        // Of the last 1000 frames, hardly any the slower way.
        const auto late_on_workers = std::count(run.on_workers.end() - 1000, run.on_workers.end(), true);
        EXPECT_LE(c.ends_on_workers ? 1000 - late_on_workers : late_on_workers, 10);
    }
}

// The trials of the slower way come further and further apart: the first
// after kFirstBackOff frames, then twice as long each time, at most
// kLastBackOff; and the frames waited for cheaply never start one.
TEST(DrawWorkerRule, TrialsOfTheSlowerWayBackOff) {
    constexpr int first = static_cast<int>(DrawWorkerRule::kFirstBackOff);
    constexpr int last = static_cast<int>(DrawWorkerRule::kLastBackOff);
    std::vector<int> expected;
    for (int gap = first; expected.size() < 6; gap = std::min(2 * gap, last)) {
        expected.push_back(gap);
    }
    {
        SCOPED_TRACE("every core busy: trials of the workers");
        const WorkerRuleRun run = run_worker_rule({{0, 130'000, 70'000, 100'000}}, 2 * last + 1500);
        // Inline after the first trial, once the workers' first frames were timed.
        ASSERT_FALSE(run.to_inline.empty());
        EXPECT_EQ(run.to_inline.front(), static_cast<int>(DrawWorkerRule::kTrialFrames) - 1);
        const std::vector<int> got = worker_rule_gaps(run.to_inline, run.to_workers);
        ASSERT_GE(got.size(), expected.size());
        // The first inline trial's frames are not part of the wait.
        EXPECT_EQ(got.front(), first + static_cast<int>(DrawWorkerRule::kTrialFrames));
        EXPECT_EQ(std::vector<int>(got.begin() + 1, got.begin() + 6),
                  std::vector<int>(expected.begin() + 1, expected.end()));
    }
    {
        SCOPED_TRACE("a drawing-bound frame: trials of inline drawing");
        const WorkerRuleRun run = run_worker_rule({{0, 60'000, 30'000, 100'000}}, 2 * last + 1500);
        const std::vector<int> got = worker_rule_gaps(run.to_workers, run.to_inline);
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 6), expected);
    }
    {
        SCOPED_TRACE("the workers waited for just under a tenth of each frame, and just a tenth");
        EXPECT_TRUE(run_worker_rule({{0, 60'000, 5'999, 100'000}}, 3000).to_inline.empty());
        EXPECT_FALSE(run_worker_rule({{0, 60'000, 6'000, 100'000}}, 3000).to_inline.empty());
    }
}

// The host changes under the rule: a load that comes and goes, workers that
// grow slower while a trial they won is still fresh.
TEST(DrawWorkerRule, FollowsAHostThatChanges) {
    {
        SCOPED_TRACE("the other cores busy from frame 300 to 1500");
        const WorkerRuleRun run = run_worker_rule(
            {{0, 60'000, 2'000, 100'000}, {300, 160'000, 90'000, 100'000}, {1500, 60'000, 2'000, 100'000}}, 4000);
        // Inline within two trials of the load, back on the workers at most
        // the longest back-off after it goes.
        ASSERT_FALSE(run.to_inline.empty());
        EXPECT_GE(run.to_inline.front(), 300);
        EXPECT_LT(run.to_inline.front(), 300 + 2 * static_cast<int>(DrawWorkerRule::kTrialFrames));
        ASSERT_FALSE(run.to_workers.empty());
        EXPECT_LT(run.to_workers.back(), 1500 + static_cast<int>(DrawWorkerRule::kLastBackOff));
        EXPECT_TRUE(std::all_of(run.on_workers.begin() + 1500 + DrawWorkerRule::kLastBackOff + 20,
                                run.on_workers.end(), [](bool w) { return w; }));
    }
    {
        SCOPED_TRACE("workers a third slower soon after they won a trial");
        // Drawing-bound: a trial of inline drawing that the workers win, then
        // from frame 20 they take 80 us where inline drawing now takes 70 us.
        const WorkerRuleRun run = run_worker_rule({{0, 60'000, 30'000, 100'000}, {20, 80'000, 40'000, 70'000}}, 200);
        ASSERT_GE(run.to_inline.size(), 2u);
        ASSERT_GE(run.to_workers.size(), 1u);
        EXPECT_LT(run.to_workers[0], 20);  // the first trial, lost by inline drawing
        // The next starts once the workers' last frames are all slow ones,
        // not a back-off later, and inline drawing stays.
        EXPECT_GT(run.to_inline[1], 20);
        EXPECT_LE(run.to_inline[1], 20 + static_cast<int>(DrawWorkerRule::kTrialFrames));
        EXPECT_FALSE(run.on_workers.back());
        EXPECT_LE(std::count(run.on_workers.begin() + 40, run.on_workers.end(), true),
                  static_cast<int>(DrawWorkerRule::kTrialFrames));
    }
}

// A trial's slowest frame is left out: one inline frame the scheduler held
// up does not send the rule back to the workers that lag; two do, as the
// trial then says inline drawing is slower.
TEST(DrawWorkerRule, OneHeldUpFrameDecidesNothing) {
    struct Case {
        std::vector<unsigned> held;  // the trial's frames held up
        bool back_on_workers;
    };
    for (const Case& c : {Case{{0}, false}, Case{{2}, false}, Case{{4}, false}, Case{{0, 1}, true}, Case{{1, 3}, true}}) {
        SCOPED_TRACE(::testing::Message() << "held up from inline frame " << c.held.front() << ", "
                                          << c.held.size() << " of them");
        DrawWorkerRule rule;
        for (unsigned f = 0; f < DrawWorkerRule::kTrialFrames; ++f) {
            (void)rule.frame_done({130'000, 70'000});
        }
        ASSERT_FALSE(rule.on_workers());
        for (unsigned f = 0; f < DrawWorkerRule::kTrialFrames && !rule.on_workers(); ++f) {
            const bool held = std::find(c.held.begin(), c.held.end(), f) != c.held.end();
            (void)rule.frame_done({held ? 5'000'000u : 100'000u, 0});
        }
        EXPECT_EQ(rule.on_workers(), c.back_on_workers);
    }
}

// A trial of the workers ends at the first frame after its first (which
// wakes the workers) that is twice as long as inline ones, a trial of
// inline drawing only once its frames are sure to lose.
TEST(DrawWorkerRule, ATrialOfTheWorkersEndsAtItsFirstFrameTwiceTooLong) {
    DrawWorkerRule rule;
    for (unsigned f = 0; f < 2 * DrawWorkerRule::kTrialFrames; ++f) {
        (void)rule.frame_done(rule.on_workers() ? DrawFrameFigures{130'000, 70'000} : DrawFrameFigures{100'000, 0});
    }
    ASSERT_FALSE(rule.on_workers());
    for (std::uint32_t f = 0; f < DrawWorkerRule::kFirstBackOff; ++f) {
        (void)rule.frame_done({100'000, 0});
    }
    ASSERT_TRUE(rule.on_workers());  // the first trial of the workers
    EXPECT_TRUE(rule.frame_done({900'000, 100'000}));  // the workers waking: on
    EXPECT_TRUE(rule.frame_done({200'000, 100'000}));  // twice as long: on
    EXPECT_FALSE(rule.frame_done({200'001, 100'000}));
    // Inline drawing tried from the workers goes on through such a frame.
    DrawWorkerRule drawing_bound;
    for (unsigned f = 0; f < DrawWorkerRule::kTrialFrames; ++f) {
        (void)drawing_bound.frame_done({60'000, 30'000});
    }
    ASSERT_FALSE(drawing_bound.on_workers());
    EXPECT_FALSE(drawing_bound.frame_done({130'000, 0}));
}

// A stream cut into frames switches between the workers and inline drawing
// as the rule is told, mid-run, and every frame leaves the VRAM the same
// stream leaves drawn inline throughout.
TEST(DrawThreads, SwitchingBetweenWorkersAndInlineChangesNoPixel) {
    const StreamLayout layout{320, 240, 0, true};
    for (unsigned seed = 31; seed <= 33; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::vector<StreamOp> ops = DrawStreamMaker(seed, layout).make(2400);
        // The worker count stays: a new count would start the rule afresh.
        std::erase_if(ops, [](const StreamOp& op) { return op.kind == StreamOpKind::Workers; });
        // Frames 20 to 99 on a host whose other cores are busy.
        int frame = 0;
        const auto host = [&frame](const Gpu& gpu, DrawFrameFigures) {
            const bool busy = frame >= 20 && frame < 100;
            ++frame;
            if (!gpu_draws_on_workers(gpu)) {
                return DrawFrameFigures{100'000, 0};
            }
            return busy ? DrawFrameFigures{160'000, 90'000} : DrawFrameFigures{60'000, 2'000};
        };
        // About 250 frames.
        const std::size_t ops_per_frame = ops.size() / 250;
        StreamFrames inline_frames{ops_per_frame, nullptr, {}, {}};
        StreamFrames threaded_frames{ops_per_frame, host, {}, {}};
        const StreamOutcome inline_run = run_draw_stream(ops, 0, false, &inline_frames);
        const StreamOutcome threaded = run_draw_stream(ops, 3, false, &threaded_frames);
        ASSERT_EQ(threaded_frames.digests.size(), inline_frames.digests.size());
        ASSERT_GE(threaded_frames.digests.size(), 200u);
        // Inline once the host was busy, back on the workers after it.
        const auto& on = threaded_frames.on_workers;
        EXPECT_TRUE(on[10]);
        EXPECT_FALSE(on[40]);
        EXPECT_TRUE(on.back());
        EXPECT_GE(std::count(on.begin(), on.end(), false), 40);
        const auto differs = std::mismatch(threaded_frames.digests.begin(), threaded_frames.digests.end(),
                                           inline_frames.digests.begin());
        EXPECT_TRUE(differs.first == threaded_frames.digests.end())
            << "VRAM differs after frame " << (differs.first - threaded_frames.digests.begin());
        EXPECT_TRUE(threaded.vram == inline_run.vram)
            << "first difference at " << first_vram_difference(threaded.vram, inline_run.vram);
        EXPECT_EQ(threaded.reads, inline_run.reads);
        EXPECT_EQ(threaded.palette, inline_run.palette);
        EXPECT_EQ(threaded.status, inline_run.status);
    }
}

// The frame loop times each frame for the rule: a machine whose frames say
// the workers lag draws inline once a trial shows inline drawing faster.
TEST(DrawThreads, TheFrameLoopTimesEachFrameForTheRule) {
    testing::TestMachine m;
    m.program({testing::mips::beq(0, 0, -1), testing::mips::nop});  // spin to each vertical blank
    gpu_set_draw_workers(m.bus.gpu, 3);
    std::vector<std::uint64_t> measured;
    gpu_set_frame_figures(m.bus.gpu, [&](DrawFrameFigures figures) {
        measured.push_back(figures.frame_ns);
        return gpu_draws_on_workers(m.bus.gpu) ? DrawFrameFigures{160'000, 90'000} : DrawFrameFigures{100'000, 0};
    });
    for (unsigned f = 0; f < 2 * DrawWorkerRule::kTrialFrames; ++f) {
        EXPECT_EQ(gpu_draws_on_workers(m.bus.gpu), f < DrawWorkerRule::kTrialFrames) << "frame " << f;
        ASSERT_TRUE(cpu_run_frame(m.cpu, m.bus));
    }
    EXPECT_FALSE(gpu_draws_on_workers(m.bus.gpu));
    EXPECT_EQ(gpu_draw_workers(m.bus.gpu), 3u);
    ASSERT_EQ(measured.size(), 2 * DrawWorkerRule::kTrialFrames);
    EXPECT_TRUE(std::all_of(measured.begin(), measured.end(), [](std::uint64_t ns) { return ns > 0; }));
    // Settling outside a frame's marks feeds the rule nothing.
    gpu_end_frame(m.bus.gpu);
    EXPECT_EQ(measured.size(), 2 * DrawWorkerRule::kTrialFrames);
}

}  // namespace
}  // namespace corvane
