// The remaster's per-frame draw work. One synthetic tick (60 chunk draws of
// two groups, 8 sky cells, 4 characters of 10 parts) and the tick before it,
// drawn as at 120 frames a second with the lit look on: four draw-list
// builds (the tick, then three frames between it and the previous one), three
// tick interpolations, the frame lighting and the 2D layer's translation of
// 1,000 packets, against the 1/60 s a tick may take: "draw tick R x" (goal
// 0.1 or less), the median of rounds of a tenth of a second each (the
// machine's other work moves a single round's figure). The 2D layer's
// translation of 1,000 GP0 packets (flat, shaded and textured triangles and
// quads, sprites, rectangles, lines and state words), one packet per call as
// the frame code calls it (one packet in sixteen a polyline, whose diagonal
// segments cost two triangles a pixel), against the emulator drawing the same
// packets into VRAM in the same run: "layer2d translate R x" (goal 0.5 or
// less).
//
//   tw_bench_remaster_draw

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "native/draw/lists/interpolate.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/layer2d/translator.hpp"
#include "native/light/frame/frame_lighting.hpp"
#include "run_timing.hpp"
#include "testing/draw_tick.hpp"

namespace {

using namespace tw::remaster::layer2d;

std::uint32_t xy(int x, int y) { return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF); }

std::vector<std::vector<std::uint32_t>> build_packets(unsigned seed) {
    std::mt19937 engine(seed);
    auto rng = [&]() { return static_cast<std::uint32_t>(engine()); };
    auto coord = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); };
    std::vector<std::vector<std::uint32_t>> out{
        {0xE1000000 | 10u | (1u << 7) | (1u << 9)}, {0xE3000000}, {0xE4000000 | (239u << 10) | 319u}, {0xE5000000}};
    while (out.size() < 1000) {
        const int x = coord(0, 280), y = coord(0, 200);
        const std::uint32_t c = rng() & 0xFFFFFF;
        switch (out.size() % 16 / 2) {
            case 0:
                out.push_back({0x20000000 | c, xy(x, y), xy(x + 12, y), xy(x, y + 12)});
                break;
            case 1:
                out.push_back({0x30000000 | c, xy(x, y), rng() & 0xFFFFFF, xy(x + 10, y + 3), rng() & 0xFFFFFF, xy(x + 2, y + 11)});
                break;
            case 2:
                out.push_back({0x7C808080, xy(x, y), 0x7FC00000});
                break;
            case 3:
                out.push_back({0x2C808080, xy(x, y), 0x7FC00000, xy(x + 16, y), 0x000A0010, xy(x, y + 16), 0x1000,
                               xy(x + 16, y + 16), 0x1010});
                break;
            case 4:
                out.push_back({0x3E808080, xy(x, y), 0x7FC00000, c, xy(x + 20, y + 2), 0x002A0014, c, xy(x + 1, y + 18),
                               0x1200, rng() & 0xFFFFFF, xy(x + 22, y + 21), 0x1414});
                break;
            case 5:
                out.push_back({0x60000000 | c, xy(x, y), 0x00060008});
                break;
            case 6:
                // One in sixteen a polyline, the rest of its pair a sprite.
                if (out.size() % 2 == 0)
                    out.push_back({0x48000000 | c, xy(x, y), xy(x + 30, y + 7), xy(x + 5, y + 20), 0x55555555});
                else
                    out.push_back({0x7C808080, xy(x, y), 0x7FC00000});
                break;
            default:
                out.push_back({0x24808080, xy(x, y), 0x7FC00000, xy(x + 14, y + 1), 0x000A000E, xy(x + 3, y + 13), 0x0D00});
                break;
        }
    }
    return out;
}

namespace remaster = tw::remaster;

struct TickSeconds {
    double median = -1;  // of the rounds
    double best = -1;
    std::size_t rounds = 0;
};

// Seconds for one tick's draw work at 120 frames a second, and what it drew.
TickSeconds draw_tick_seconds(std::span<const Gp0Packet> packets, std::uint64_t& drawn, std::uint64_t& rejected) {
    auto fixture = remaster::testing::draw_tick_set();
    if (!fixture) return {};
    const remaster::assets::AssetSet& set = fixture->set;
    const remaster::testing::DrawTick previous = remaster::testing::draw_tick(*fixture, 0);
    const remaster::testing::DrawTick current = remaster::testing::draw_tick(*fixture, 1);

    remaster::light::ModelCache cache;
    remaster::draw::LampsContext lamps{cache, {}, {}};
    Translator translator = new_translator();
    const auto tick = [&] {
        remaster::draw::SceneListOptions options;
        options.fine_projection = true;
        options.lamps = &lamps;
        auto lists = remaster::draw::build_scene_draw_lists(current.capture, current.scene, set, options);
        drawn = lists.drawn;
        rejected = lists.rejected;
        auto lighting = remaster::light::frame_lighting(current.capture, lists);
        for (const double t : {0.25, 0.5, 0.75}) {
            const auto between =
                remaster::draw::interpolate_tick(previous.capture, previous.scene, current.capture, current.scene, t);
            if (!between) continue;
            options.interpolated = &*between;
            lists = remaster::draw::build_scene_draw_lists(current.capture, current.scene, set, options);
        }
        translator.state = DrawState{};
        for (const Gp0Packet& p : packets) (void)translate_packets(translator, std::span<const Gp0Packet>(&p, 1));
        return lighting.has_value();
    };
    if (!tick()) return {};  // the cache warms up
    std::vector<double> rounds;
    for (int r = 0; r < tw::bench::rounds(15); ++r) rounds.push_back(tw::bench::seconds_per_run(tick, 0.1));
    std::sort(rounds.begin(), rounds.end());
    return {rounds[rounds.size() / 2], rounds.front(), rounds.size()};
}

}  // namespace

int main() {
    const auto words = build_packets(28);
    std::vector<Gp0Packet> packets;
    for (const auto& w : words) packets.push_back(make_packet(w));

    Translator translator = new_translator();
    std::size_t vertices = 0;
    const double translate = tw::bench::best_of(200, [&] {
        translator.state = DrawState{};
        vertices = 0;
        for (const Gp0Packet& p : packets) vertices += translate_packets(translator, std::span<const Gp0Packet>(&p, 1)).vertices.size();
    });

    corvane::Gpu gpu = corvane::new_gpu();
    const double emulate = tw::bench::best_of(200, [&] {
        for (const auto& w : words)
            for (const std::uint32_t word : w) corvane::gp0_process_word(gpu, word, false);
    });

    std::printf("remaster_draw: %zu packets, %zu vertices; translate %.1f us, emulator %.1f us\n", packets.size(),
                vertices, translate * 1e6, emulate * 1e6);
    std::printf("layer2d translate %.3f x (goal <= 0.5)\n", translate / emulate);
    tw::bench::judge_goal(translate / emulate <= 0.5, "layer2d translate within half the emulator's drawing");

    std::uint64_t drawn = 0, rejected = 0;
    const TickSeconds tick = draw_tick_seconds(packets, drawn, rejected);
    if (tick.rounds == 0) return 1;
    std::printf("remaster_draw: %llu primitives drawn, %llu refused; tick %.1f us (median of %zu rounds; "
                "best %.1f us)\n",
                static_cast<unsigned long long>(drawn), static_cast<unsigned long long>(rejected), tick.median * 1e6,
                tick.rounds, tick.best * 1e6);
    std::printf("draw tick %.4f x (goal <= 0.1)\n", tick.median * 60.0);
    tw::bench::judge_goal(tick.median * 60.0 <= 0.1, "draw tick within 0.1 of a tick");
    return 0;
}
