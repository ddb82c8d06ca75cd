// The compositor's 2D layer pass over the background and the native 3D.
#include "native/composite/compositor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"
#include "native/layer2d/frame/build.hpp"
#include "testing/validated_device.hpp"

namespace tw::remaster::composite::layer_test {
namespace {

using corvane::raster_testing::command;
using corvane::raster_testing::rgb;
using corvane::raster_testing::uv;
using corvane::raster_testing::xy;

constexpr std::uint32_t kWidth = 320, kHeight = 240;
// Each channel is a multiple of 8, so cutting the colour to the console's five bits a channel
// drops nothing: 40 is 5 * 8, 80 is 10 * 8, 120 is 15 * 8.
constexpr std::array<std::uint8_t, 3> kClear{40, 80, 120};

// The bytes are returned by value, four to a pixel, so they stay as they were when a later render
// draws into the compositor's pictures.
std::vector<std::uint8_t> read(const std::shared_ptr<gpu::Device>& d, gpu::Texture& t) {
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    return t.read_back(staging);
}

// A frame whose game clears the background and draws `packets` over it,
// its VRAM holding textures right of x = 512; and the emulator's picture of
// the same frame.
struct Case {
    takeover::TakeoverFrame frame;
    takeover::DisplayPicture software;
};

// Describes one scene twice: as the takeover frame the compositor takes, and as GP0 words run
// through the emulator. The tests compare the two, so a change to the environment, the clear or
// the packets has to reach both.
Case frame_of(const std::vector<std::vector<std::uint32_t>>& packets) {
    Case c;
    takeover::TakeoverFrame& f = c.frame;
    f.vram.assign(takeover::kVramPixels, 0);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 512; x < 1024; ++x) {
            // The products wrap at 32 bits, giving the same scattered texels on each run. About
            // one in 17 is forced to 0, the transparent texel, so textured packets also have holes
            // for the background to show through.
            const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u);
            f.vram[y * 1024 + x] = h % 17 == 0 ? 0 : static_cast<std::uint16_t>(h >> 5);
        }
    f.display_width = kWidth;
    f.visible_height = kHeight;
    f.background = {1, kClear[0], kClear[1], kClear[2]};
    // The last two corner fields are inclusive: 319 and 239 close a drawing area of 320 x 240 that
    // starts at (0, 0), with a drawing offset of zero.
    f.draw_env = {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | 239u << 10 | 319u, 0xE5000000, 0xE6000000};
    std::uint32_t bucket = 100;
    // Higher buckets lie farther back, so counting down keeps list order as paint order: the first
    // packet gets 100, the next 99. The braces evaluate left to right, so the address uses the
    // bucket before it is decremented: 64 * 100, then 64 * 99.
    for (const auto& words : packets) f.packets.push_back({words, 0x80100000 + 64 * bucket, bucket--, 0});

    corvane::Gpu emulator = corvane::new_gpu();
    // The emulator draws into its own copy; the frame's VRAM keeps the textures and never receives
    // the drawn picture.
    std::copy(f.vram.begin(), f.vram.end(), emulator.vram.get());
    for (const std::uint32_t w : f.draw_env) corvane::gp0_process_word(emulator, w, false);
    // The clear is sent to the emulator alone. It is not among the frame's packets, because the
    // compositor takes it from `background`.
    for (const std::uint32_t w : {command(0x02, rgb(kClear[0], kClear[1], kClear[2])), xy(0, 0), xy(kWidth, kHeight)})
        corvane::gp0_process_word(emulator, w, false);
    for (const auto& words : packets)
        for (const std::uint32_t w : words) corvane::gp0_process_word(emulator, w, false);
    c.software = takeover::display_picture_rgba(emulator.vram.get(), 0, 0, kWidth, kHeight, false);
    return c;
}

// Counts the pixels whose red, green or blue differ; alpha is ignored. Both pictures are indexed
// with the wanted width, so `got` must have that width and at least that height. `first` is
// written at the first mismatch and otherwise left alone.
std::size_t differing(const std::vector<std::uint8_t>& got, const takeover::DisplayPicture& want, std::string& first) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < want.height; ++y)
        for (std::uint32_t x = 0; x < want.width; ++x) {
            const std::size_t k = 4 * (std::size_t{y} * want.width + x);
            if (std::equal(got.begin() + k, got.begin() + k + 3, want.rgba.begin() + k)) continue;
            if (n++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
        }
    return n;
}

// The page number is 640 / 64 = 10 with the 8-bit colour mode in bit 7; the palette starts at
// (512, 500). Both lie in the half of VRAM that frame_of fills.
const std::uint32_t kPage8 = 640 / 64 | 1u << 7, kClut8 = 512 / 16 | 500u << 6;
// Order matters here: the 0xE1 packet sets the page and additive blending for the rectangles after
// it, which carry no page of their own, whereas the textured quad brings its page in its second uv
// word. The textured rectangle starts at (200, 230) and is 100 x 80, so its coordinates run past
// 255 and wrap within the page.
const std::vector<std::vector<std::uint32_t>> kPackets{
    {command(0x30, rgb(255, 0, 0)), xy(10, 10), rgb(0, 255, 0), xy(150, 30), rgb(0, 0, 255), xy(40, 200)},
    {command(0x2C, rgb(200, 90, 160)), xy(160, 10), uv(0, 0, kClut8), xy(300, 10), uv(120, 0, kPage8), xy(160, 120),
     uv(0, 100), xy(300, 120), uv(120, 100)},
    {0xE1000000 | kPage8 | 1u << 5},
    {command(0x66, rgb(128, 128, 128)), xy(100, 100), uv(200, 230, kClut8), 0x00500064u},
    {command(0x62, rgb(255, 255, 255)), xy(20, 150), 0x00400080u},
    {command(0x40, rgb(250, 250, 0)), xy(0, 239), xy(319, 0)},
};

TEST(CompositorLayer2d, AtScaleOneTheLayerOverTheClearColourIsTheSoftwarePicture) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const Case k = frame_of(kPackets);
    const layer2d::Layer2dOutput layer = layer2d::build_layer2d(k.frame, {}, 1, 0);
    ASSERT_FALSE(layer.draws.empty());
    const RenderedFrame r = c.render(nullptr, k.frame, &layer, 1, 0);
    // The comparison below steps through rows of the software picture's width, so another width
    // has to stop the test here.
    ASSERT_EQ(r.width, kWidth);
    std::string first;
    EXPECT_EQ(differing(read(g.device, *r.picture), k.software, first), 0u) << "first at " << first;
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// The shapes are axis-aligned and flat, so a larger scale has no finer edge or gradient to show.
// The second rectangle is semi-transparent and overlaps the first, which covers blending as well.
TEST(CompositorLayer2d, AtScaleFourFlatPrimitivesAreBlocksOfTheScaleOnePixel) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const Case k = frame_of({{command(0x60, rgb(200, 40, 10)), xy(10, 10), 0x00300040u},
                             {command(0x62, rgb(20, 90, 250)), xy(40, 30), 0x00300040u},
                             {command(0x02, rgb(9, 200, 9)), xy(160, 100), xy(32, 16)}});
    const layer2d::Layer2dOutput layer = layer2d::build_layer2d(k.frame, {}, 4, 0);
    const RenderedFrame r = c.render(nullptr, k.frame, &layer, 4, 0);
    ASSERT_EQ(r.width, 4 * kWidth);
    const std::vector<std::uint8_t> px = read(g.device, *r.picture);
    std::size_t off = 0;
    for (std::uint32_t y = 0; y < 4 * kHeight; ++y)
        for (std::uint32_t x = 0; x < 4 * kWidth; ++x) {
            const std::uint8_t* got = px.data() + 4 * (std::size_t{y} * r.width + x);
            // Integer division maps a 4 x 4 block to one software pixel: (43, 41) is checked
            // against (10, 10).
            const std::uint8_t* want = k.software.rgba.data() + 4 * (std::size_t{y / 4} * kWidth + x / 4);
            off += std::equal(got, got + 3, want) ? 0 : 1;
        }
    EXPECT_EQ(off, 0u);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(CompositorLayer2d, TheLayerStandsBehindNativePolygonsOfTheSameOrANearerBucket) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    // A native red triangle over the top-left of the display, in bucket n;
    // packets of buckets n + 1, n and n - 1 over it, at both scales. The
    // last of an OT of 1,048,576 links tells its neighbours apart too.
    for (const std::uint32_t n : {1u, 50u, 1048575u})
        for (const std::uint32_t s : {1u, 4u}) {
            draw::SceneDrawLists lists;
            lists.width = kWidth;
            lists.height = kHeight;
            draw::DrawObject o;
            // Pixel centres lie on whole coordinates, so the half-pixel shift puts the edges on
            // pixel borders. The slanted edge is x + y = 99, which leaves all four points probed
            // below inside the triangle.
            for (const auto& [x, y] : {std::pair{-0.5f, -0.5f}, {99.5f, -0.5f}, {-0.5f, 99.5f}}) {
                draw::SceneCorner corner;
                corner.screen = {x, y, 100};
                corner.colour = {255, 0, 0};
                corner.bucket = n;
                o.corners.push_back(corner);
            }
            lists.objects.push_back(o);
            Case k = frame_of({{command(0x60, rgb(0, 0, 255)), xy(0, 0), 0x00100010u},
                               {command(0x60, rgb(0, 255, 0)), xy(20, 0), 0x00100010u},
                               {command(0x60, rgb(255, 255, 0)), xy(40, 0), 0x00100010u}});
            // These replace the buckets frame_of gave out and must be set before the layer is
            // built. The rectangles do not overlap one another, so each point tests one packet
            // against the polygon.
            k.frame.packets[0].bucket = n;      // the same bucket: the native polygon is drawn after it
            k.frame.packets[1].bucket = n - 1;  // nearer: drawn over the polygon
            k.frame.packets[2].bucket = n + 1;  // farther: behind it
            const layer2d::Layer2dOutput layer = layer2d::build_layer2d(k.frame, {}, s, 0);
            const RenderedFrame r = c.render(&lists, k.frame, &layer, s, 0);
            const std::vector<std::uint8_t> px = read(g.device, *r.picture);
            // Takes display coordinates and reads the top-left pixel of the block they cover: at
            // scale 4, (25, 5) is read at (100, 20).
            const auto at = [&](std::uint32_t x, std::uint32_t y) {
                const std::uint8_t* q = px.data() + 4 * (std::size_t{s * y} * r.width + s * x);
                return std::array<std::uint8_t, 3>{q[0], q[1], q[2]};
            };
            EXPECT_EQ(at(5, 5), (std::array<std::uint8_t, 3>{255, 0, 0})) << n << " at scale " << s;
            EXPECT_EQ(at(25, 5), (std::array<std::uint8_t, 3>{0, 255, 0})) << n << " at scale " << s;
            EXPECT_EQ(at(45, 5), (std::array<std::uint8_t, 3>{255, 0, 0})) << n << " at scale " << s;
            // No packet reaches this row, so it shows that the polygon itself was drawn.
            EXPECT_EQ(at(5, 60), (std::array<std::uint8_t, 3>{255, 0, 0})) << n << " at scale " << s;
        }
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(CompositorLayer2d, BlendKindsPastFourDrawAsAddAQuarter) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const Case k = frame_of({{0xE1000000 | 3u << 5}, {command(0x62, rgb(255, 200, 100)), xy(10, 10), 0x00400040u}});
    layer2d::Layer2dOutput layer = layer2d::build_layer2d(k.frame, {}, 1, 0);
    // Two packets give one draw: the 0xE1 word only sets the state, and its blend mode 3 arrives
    // in the draw as kind 4.
    ASSERT_EQ(layer.draws.size(), 1u);
    ASSERT_EQ(layer.draws[0].blend, 4u);
    // Read back before the second render, since a render returns one of the compositor's own
    // pictures and not a copy.
    const std::vector<std::uint8_t> four = read(g.device, *c.render(nullptr, k.frame, &layer, 1, 0).picture);
    layer.draws[0].blend = 7;
    const std::vector<std::uint8_t> seven = read(g.device, *c.render(nullptr, k.frame, &layer, 1, 0).picture);
    EXPECT_EQ(seven, four);
    std::string first;
    // Equal pictures could both be wrong, so the result is also held against the emulator's.
    EXPECT_EQ(differing(seven, k.software, first), 0u) << "first at " << first;
    // The streamed `front()` is evaluated only when the check fails, that is when there is a
    // message to take.
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster::composite::layer_test
