// The compositor on the machine's Vulkan device (lavapipe here) drawing one
// synthetic frame of 3,000 native triangles over a 320 x 224 display
// picture, at scale 1 and 4, against the emulator's own GPU drawing the
// same 3,000 triangles as GP0 packets in the same run. Prints the ratios
// "composite s1 R x" (goal at most 3) and "composite s4 R x" (goal at most
// 25). The 2D layer's packets are not drawn yet: the compositor has no 2D
// layer pass so far.
//
//   tw_bench_remaster_composite [frames]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "native/composite/compositor.hpp"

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

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    corvane::Gpu gpu = corvane::new_gpu();
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f)
        for (std::uint32_t w : words) corvane::gpu_gp0_write(gpu, w);
    const double emulator = seconds_since(t0) / frames;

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

    auto device = tw::gpu::Device::create({});
    if (!device) {
        std::fprintf(stderr, "remaster_composite: %s\n", device.error().c_str());
        return 1;
    }
    std::printf("remaster_composite: device %s, emulator frame %.3f ms\n", (*device)->description().c_str(),
                emulator * 1e3);
    composite::Compositor compositor(*device);
    for (std::uint32_t s : {1u, 4u}) {
        (void)compositor.render(&lists, frame, s, 0);  // targets made outside the timing
        t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) (void)compositor.render(&lists, frame, s, 0);
        const double native = seconds_since(t0) / frames;
        std::printf("remaster_composite: scale %u frame %.3f ms\n", s, native * 1e3);
        std::printf("composite s%u %.1f x\n", s, native / emulator);
    }
    return 0;
}
