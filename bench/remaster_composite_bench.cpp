// The compositor on the machine's Vulkan device (lavapipe here) drawing one
// synthetic frame of 3,000 native triangles over a 320 x 224 display
// picture and 800 2D packets over them (textured rectangles and sprites,
// shaded triangles; the 2D layer built from the packets inside the timing),
// at scale 1 and 4, against the emulator's own GPU drawing the same 3,000
// triangles and 800 packets as GP0 words in the same run. Prints the ratios
// "composite s1 R x" (goal at most 3) and "composite s4 R x" (goal at most
// 25), then the same ratios in CPU time ("composite s1 CPU R x").
//
//   tw_bench_remaster_composite [frames]

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "native/composite/compositor.hpp"
#include "native/layer2d/frame/build.hpp"
#include "run_timing.hpp"

namespace {

struct Triangle {
    int x[3], y[3];
    std::uint8_t r, g, b;
    float depth;
};

std::vector<Triangle> triangles(unsigned seed) {
    std::mt19937 engine(seed);
    auto coord = [&](int lo, int hi) { return lo + static_cast<int>(engine() % static_cast<unsigned>(hi - lo)); };
    std::vector<Triangle> out;
    for (int i = 0; i < 3000; ++i) {
        const int x = coord(0, 296), y = coord(0, 200);
        out.push_back({{x, x + 24, x}, {y, y + 4, y + 24}, static_cast<std::uint8_t>(engine()),
                       static_cast<std::uint8_t>(engine()), static_cast<std::uint8_t>(engine()),
                       static_cast<float>(coord(100, 60000))});
    }
    return out;
}

std::uint32_t xy(int x, int y) {
    return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF);
}

// 800 packets of the game's 2D kinds over the display, in buckets 0 .. 99.
std::vector<std::vector<std::uint32_t>> layer_packets(unsigned seed) {
    std::mt19937 engine(seed);
    auto coord = [&](int lo, int hi) { return lo + static_cast<int>(engine() % static_cast<unsigned>(hi - lo)); };
    const std::uint32_t page = 640 / 64 | 1u << 7, clut = (512 / 16 | 500u << 6) << 16;
    std::vector<std::vector<std::uint32_t>> out{{0xE1000000 | page}};
    for (int i = 0; i < 800; ++i) {
        const int x = coord(0, 288), y = coord(0, 192);
        const std::uint32_t tint = engine() & 0xFFFFFF;
        switch (i % 4) {
            case 0:  // a 16 x 16 textured rectangle
                out.push_back({0x7C000000 | tint, xy(x, y), clut | 0x1010u});
                break;
            case 1:  // a 32 x 24 textured rectangle
                out.push_back({0x64000000 | tint, xy(x, y), clut | 0x2020u, 0x00180020u});
                break;
            case 2:  // a sprite-shaped textured quad
                out.push_back({0x2C000000 | tint, xy(x, y), clut, xy(x + 32, y), (page << 16) | 32u, xy(x, y + 32),
                               0x2000u, xy(x + 32, y + 32), 0x2020u});
                break;
            default:  // a shaded triangle
                out.push_back({0x30000000 | tint, xy(x, y), static_cast<std::uint32_t>(engine() & 0xFFFFFF),
                               xy(x + 30, y + 8), static_cast<std::uint32_t>(engine() & 0xFFFFFF), xy(x + 6, y + 30)});
                break;
        }
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's CPU time (every thread, the CPU device's workers included).
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tw::remaster;
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::vector<Triangle> tris = triangles(7);

    // The emulator's frame: the same triangles as flat GP0 packets.
    std::vector<std::uint32_t> words{0xE1000000 | 10u | (2u << 7), 0xE3000000, 0xE4000000 | (223u << 10) | 319u,
                                     0xE5000000};
    for (const Triangle& t : tris)
        words.insert(words.end(), {0x20000000u | t.r | (std::uint32_t(t.g) << 8) | (std::uint32_t(t.b) << 16),
                                   xy(t.x[0], t.y[0]), xy(t.x[1], t.y[1]), xy(t.x[2], t.y[2])});
    const std::vector<std::vector<std::uint32_t>> packets = layer_packets(11);
    for (const auto& p : packets) words.insert(words.end(), p.begin(), p.end());
    corvane::Gpu gpu = corvane::new_gpu();
    auto t0 = std::chrono::steady_clock::now();
    const double e0 = cpu_seconds();
    for (int f = 0; f < frames; ++f)
        for (std::uint32_t w : words) corvane::gpu_gp0_write(gpu, w);
    const double emulator = seconds_since(t0) / frames;
    const double emulator_cpu = (cpu_seconds() - e0) / frames;

    // The compositor's frame.
    draw::SceneDrawLists lists;
    lists.width = 320;
    lists.height = 224;
    draw::DrawObject object;
    for (const Triangle& t : tris)
        for (int k = 0; k < 3; ++k) {
            draw::SceneCorner c;
            c.screen = {static_cast<float>(t.x[k]), static_cast<float>(t.y[k]), t.depth};
            c.colour = {t.r, t.g, t.b};
            object.corners.push_back(c);
        }
    lists.objects.push_back(std::move(object));
    takeover::TakeoverFrame frame;
    frame.vram.assign(takeover::kVramPixels, 0x3DEF);
    frame.display_width = 320;
    frame.visible_height = 224;
    frame.draw_env = {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | (223u << 10) | 319u, 0xE5000000, 0xE6000000};
    for (std::size_t i = 0; i < packets.size(); ++i)
        frame.packets.push_back({packets[i], 0x80100000u + 64u * static_cast<std::uint32_t>(i),
                                 static_cast<std::uint32_t>(i % 100), 0});

    auto device = tw::gpu::Device::create({});
    if (!device) {
        std::fprintf(stderr, "remaster_composite: %s\n", device.error().c_str());
        return 1;
    }
    std::printf("remaster_composite: device %s, emulator frame %.3f ms (CPU %.3f ms)\n",
                (*device)->description().c_str(), emulator * 1e3, emulator_cpu * 1e3);
    composite::Compositor compositor(*device);
    const auto draw = [&](std::uint32_t s) {
        const layer2d::Layer2dOutput layer = layer2d::build_layer2d(frame, {}, s, 0);
        (void)compositor.render(&lists, frame, &layer, s, 0);
    };
    for (std::uint32_t s : {1u, 4u}) {
        draw(s);  // targets made outside the timing
        t0 = std::chrono::steady_clock::now();
        double c0 = cpu_seconds();
        for (int f = 0; f < frames; ++f) draw(s);
        const double native = seconds_since(t0) / frames;
        const double native_cpu = (cpu_seconds() - c0) / frames;
        t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) (void)layer2d::build_layer2d(frame, {}, s, 0);
        const double build = seconds_since(t0) / frames;
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds();
        for (int f = 0; f < frames; ++f) (void)compositor.render(&lists, frame, s, 0);
        const double without = seconds_since(t0) / frames;
        const double without_cpu = (cpu_seconds() - c0) / frames;
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds();
        for (int f = 0; f < frames; ++f) (void)compositor.render(nullptr, frame, s, 0);
        const double empty = seconds_since(t0) / frames;
        const double empty_cpu = (cpu_seconds() - c0) / frames;
        std::printf("remaster_composite: scale %u frame %.3f ms (2D layer built in %.3f ms; %.3f ms without it, "
                    "%.3f ms without the layer and the 3D)\n",
                    s, native * 1e3, build * 1e3, without * 1e3, empty * 1e3);
        std::printf("remaster_composite: scale %u CPU time a frame %.3f ms (%.3f ms without the layer, %.3f ms "
                    "without the layer and the 3D)\n",
                    s, native_cpu * 1e3, without_cpu * 1e3, empty_cpu * 1e3);
        std::printf("composite s%u %.1f x (goal <= %g)\n", s, native / emulator, s == 1 ? 3.0 : 25.0);
        tw::bench::judge_goal(native / emulator <= (s == 1 ? 3.0 : 25.0),
                              s == 1 ? "composite at scale 1 within 3 x the emulator's GPU"
                                     : "composite at scale 4 within 25 x the emulator's GPU");
        // The same in CPU time, every thread of the CPU device counted, which
        // a busy machine stretches less than wall time.
        std::printf("composite s%u CPU %.1f x\n", s, native_cpu / emulator_cpu);
    }
    return 0;
}
