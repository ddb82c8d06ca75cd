/*
 * Renders small made-up scenes and checks their pixels, coverage and upload counts, and checks the
 * crowd and water steps without a device. A World holds the assets and tick_scene the camera with
 * one draw; the two meet through chunk 1 and kAtlas, so a change to one has to be made in the
 * other. The triangle they give covers screen point (165, 115) and leaves (300, 200) free, which
 * is why these two points are probed again and again. The tests that render end by asking that the
 * validation messages are empty.
 */
#include "native/play/frame/tick_scene.hpp"

#include <gtest/gtest.h>

#include "native/crowd/crowd_draws.hpp"
#include "native/draw/lists/interpolate.hpp"
#include "testing/game_files.hpp"
#include "testing/guest_scene.hpp"
#include "testing/validated_device.hpp"
#include "tw-core/testing/containers.hpp"

#include <cmath>
#include <vector>

namespace tw::remaster::play {
namespace {

using Gpu = testing::ValidatedDevice;

constexpr std::uint64_t kAtlas = 77;

// A 320 x 224 display of one colour at (0, 0).
takeover::TakeoverFrame display_frame(std::uint16_t colour = 0x7C00) {
    takeover::TakeoverFrame f;
    // The whole VRAM gets the colour, so the display shows it wherever it is placed. 0x7C00 sets
    // bits 10 to 14, the blue ones of a 15-bit pixel.
    f.vram.assign(takeover::kVramPixels, colour);
    f.display_width = 320;
    f.visible_height = 224;
    return f;
}

scene::FixedTransform identity() {
    scene::FixedTransform t;
    // 4096 is 1.0 in the rotation's fixed point, so corners keep their own coordinates and their z
    // is the depth.
    t.rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    return t;
}

assets::RenderCorner corner(std::int16_t x, std::int16_t y, std::uint16_t u, std::uint16_t v, std::uint8_t flags) {
    assets::RenderCorner c;
    // The depth is fixed at 1000; with tick_scene's projection distance of 256, 100 units span 100
    // * 256 / 1000 = 25.6 pixels.
    c.position = {x, y, 1000};
    c.u = u;
    c.v = v;
    c.colour = {128, 128, 128};
    c.flags = flags;
    return c;
}

// Chunk 1: a triangle facing the camera at depth 1000 over screen x 160 to
// 185 and y 112 to 137, reading texel (1, 1) of a 4 x 4 atlas.
struct World {
    assets::AssetSet set;
    explicit World(std::uint8_t flags = 0) {
        assets::ChunkEntry e;
        e.chunk = 1;
        // With the default flags of 0 the corners are untextured, although the draw still names an
        // atlas. A test that depends on the texels has to pass the texture flags.
        e.mesh.corners = {corner(0, 0, 1, 1, flags), corner(100, 0, 1, 1, flags), corner(0, 100, 1, 1, flags)};
        e.mesh.group_ranges.push_back({0, 3});
        set.chunks[1] = std::move(e);
        assets::Atlas a;
        a.width = a.height = 4;
        a.pixels.assign(4 * 16, 0);
        for (std::size_t k = 0; k < a.pixels.size(); k += 4) a.pixels[k] = a.pixels[k + 3] = 255;  // red
        set.atlases[kAtlas] = std::move(a);
    }
};

// Camera and draw are both the identity, so the model's origin lands on the screen offset (160,
// 112). Mode 0 has the world drawn, mode 2 leaves it out, and mode 1 serves as a mode that differs
// from the current tick's.
TickScene tick_scene(std::uint8_t mode = 0, takeover::TakeoverFrame frame = display_frame()) {
    TickScene t;
    t.tick.frame = std::move(frame);
    t.tick.capture.display_mode = mode;
    t.tick.capture.camera = identity();
    t.tick.capture.screen_offset_x = 160;
    t.tick.capture.screen_offset_y = 112;
    t.tick.capture.projection_distance = 256;
    assets::SceneDraw d;
    d.asset = assets::ChunkRef{1, 0};
    d.transform = identity();
    d.groups = {0};
    d.id = 1;
    d.atlas = kAtlas;
    t.scene.scene_draws.push_back(d);
    return t;
}

std::vector<std::uint8_t> read(const std::shared_ptr<gpu::Device>& d, gpu::Texture& t) {
    // The staging buffer lives for this one call; the texels are returned in a vector of their
    // own.
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    return t.read_back(staging);
}

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x,
                                  std::uint32_t y) {
    // Four bytes a pixel in rows of `width`: at width 320, (165, 115) starts at byte 4 * (320 *
    // 115 + 165) = 147860.
    const std::uint8_t* p = px.data() + 4 * (std::size_t{width} * y + x);
    return {p[0], p[1], p[2], p[3]};
}

TEST(TickScene, PageChangedDisplayModeTwoAndTheSceneAlone) {
    Gpu g;
    ASSERT_TRUE(g.device);
    composite::Compositor c(g.device);
    World w;
    // The page changed: no native picture, the display picture scaled.
    TickScene changed = tick_scene();
    changed.tick.frame.page_changed = true;
    // This case has to come first, while the compositor is empty. The renders below upload kAtlas,
    // display mode 2 included, and has_atlas would then tell nothing about the changed page.
    const FramePicture software = render_frame(nullptr, changed, 1.0, {.scale = 2}, w.set, c);
    EXPECT_FALSE(software.rendered.has_value());
    EXPECT_EQ(software.software, software_picture(changed.tick.frame, 2));
    EXPECT_FALSE(c.has_atlas(kAtlas));  // nothing drawn, nothing uploaded

    // Display mode 2: the display picture alone (blue 0x7C00), no coverage.
    const FramePicture none = render_frame(nullptr, tick_scene(2), 1.0, {}, w.set, c);
    ASSERT_TRUE(none.rendered.has_value());
    const auto np = read(g.device, *none.rendered->picture);
    const auto nm = read(g.device, *none.rendered->mask);
    EXPECT_EQ(pixel(np, none.rendered->width, 165, 115), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // The mask has two bytes a pixel, and the first is the coverage: 255 where the scene was
    // drawn, 0 where the display picture shows.
    EXPECT_EQ(nm[2 * (none.rendered->width * 115 + 165)], 0);

    // The scene: the triangle covers (165, 115), not (300, 200); its atlas
    // is uploaded once.
    const FramePicture drawn = render_frame(nullptr, tick_scene(), 1.0, {}, w.set, c);
    ASSERT_TRUE(drawn.rendered.has_value());
    EXPECT_EQ(drawn.blend_status, kBlendDone);
    EXPECT_TRUE(c.has_atlas(kAtlas));
    const auto dm = read(g.device, *drawn.rendered->mask);
    EXPECT_EQ(dm[2 * (drawn.rendered->width * 115 + 165)], 255);
    EXPECT_EQ(dm[2 * (drawn.rendered->width * 200 + 300)], 0);
    // The renders above already brought the atlas up, so another call for the same scene finds its
    // key and makes none.
    EXPECT_EQ(update_atlas(c, w.set, tick_scene().scene).atlases_made, 0u);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(TickScene, LiveAtlasRectanglesAreWrittenIntoTheKeptAtlas) {
    Gpu g;
    ASSERT_TRUE(g.device);
    World w(1u << 0 | 1u << 2);  // textured, raw texels
    composite::Compositor c(g.device);
    TickScene first = tick_scene();
    // The red atlas is uploaded before the rectangles exist, so the green can only arrive by being
    // written into the kept atlas.
    EXPECT_EQ(update_atlas(c, w.set, first.scene).atlases_made, 1u);

    // Texel (1, 1) turns green through a 2 x 2 rectangle at (1, 1); a
    // rectangle leaving the atlas, one of an unknown atlas and one with
    // short texels are left out.
    TickScene second = tick_scene();
    std::vector<std::uint8_t> green(4 * 4, 0);
    for (std::size_t k = 0; k < green.size(); k += 4) green[k + 1] = green[k + 3] = 255;
    // The sums for a 4 x 4 atlas, in order: 1 + 2 = 3 fits; 3 + 2 = 5 does not; key 5 was never
    // uploaded; 4 bytes are short of the 16 that 2 x 2 texels take.
    second.scene.atlas_updates = {{green, kAtlas, 0, 1, 1, 2, 2},
                                  {green, kAtlas, 0, 3, 3, 2, 2},
                                  {green, 5, 0, 0, 0, 2, 2},
                                  {std::vector<std::uint8_t>(4), kAtlas, 0, 0, 0, 2, 2}};
    const AtlasUploads uploads = update_atlas(c, w.set, second.scene);
    EXPECT_EQ(uploads.atlases_made, 0u);
    EXPECT_EQ(uploads.rectangles, 1u);
    EXPECT_EQ(uploads.bytes, 16u);
    // render_frame calls update_atlas itself, so the rectangle is written a second time; equal
    // texels leave the atlas unchanged.
    const FramePicture after = render_frame(nullptr, second, 1.0, {}, w.set, c);
    ASSERT_TRUE(after.rendered.has_value());

    // The same picture as a compositor given the changed atlas whole.
    World changed(1u << 0 | 1u << 2);
    // The 2 x 2 rectangle at (1, 1) in rows of four: 4 * 1 + 1 = 5 and 6, then 4 * 2 + 1 = 9 and
    // 10. Red goes to 0 and green to 255, while alpha is already 255.
    for (const std::uint32_t at : {5u, 6u, 9u, 10u}) {
        changed.set.atlases[kAtlas].pixels[4 * at] = 0;
        changed.set.atlases[kAtlas].pixels[4 * at + 1] = 255;
    }
    // A compositor of its own, since the first one already has kAtlas and would skip the changed
    // pixels.
    composite::Compositor reference(g.device);
    const FramePicture want = render_frame(nullptr, tick_scene(), 1.0, {}, changed.set, reference);
    ASSERT_TRUE(want.rendered.has_value());
    const auto got = read(g.device, *after.rendered->picture);
    EXPECT_EQ(got, read(g.device, *want.rendered->picture));
    EXPECT_EQ(pixel(got, after.rendered->width, 165, 115)[1], 255);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(TickScene, BlendsBetweenTicksOrFallsBackToTheCurrentScene) {
    Gpu g;
    ASSERT_TRUE(g.device);
    World w;
    composite::Compositor c(g.device);
    const TickScene current = tick_scene();
    // The current scene alone at scale 2 draws in fine detail, as every blend does.
    const FramePicture alone = render_frame(nullptr, current, 1.0, {.scale = 2}, w.set, c);
    ASSERT_TRUE(alone.rendered.has_value());
    const auto alone_px = read(g.device, *alone.rendered->picture);

    // Whatever the case, the picture must equal `alone`: a scene blended with its like gives
    // itself, x 1 ignores the previous scene, and a refusal falls back to the current one. The
    // second case uses a previous scene whose mode would be refused below x 1, so kBlendDone there
    // shows that no blend was tried.
    struct Case {
        const char* name;
        TickScene previous;
        double x;
        std::uint8_t status;
    } cases[] = {
        {"the same tick halfway", tick_scene(), 0.5, kBlendDone},
        {"at x 1 the current scene alone", tick_scene(1), 1.0, kBlendDone},
        {"another display mode", tick_scene(1), 0.5, draw::kRefusedModeChange},
    };
    for (const Case& k : cases) {
        const FramePicture p = render_frame(&k.previous, current, k.x, {.scale = 2}, w.set, c);
        ASSERT_TRUE(p.rendered.has_value()) << k.name;
        EXPECT_EQ(p.blend_status, k.status) << k.name;
        EXPECT_EQ(read(g.device, *p.rendered->picture), alone_px) << k.name;
    }
    // A changed page is never blended.
    TickScene changed = tick_scene();
    changed.tick.frame.page_changed = true;
    const FramePicture p = render_frame(&current, changed, 0.5, {.scale = 2}, w.set, c);
    EXPECT_FALSE(p.rendered.has_value());
    // The status keeps its default because the blend was never tried, not because it succeeded.
    EXPECT_EQ(p.blend_status, kBlendDone);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// Packs a screen point into one packet word: x in the low 11 bits, y in the 11 bits from bit 16.
// The mask keeps a negative number's low bits, so x -1 becomes 0x7FF.
std::uint32_t xy(int x, int y) {
    return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF);
}

// The display frame with a green flat quad over screen x `left` to `right`,
// rows 110 to 130, from the packet at 0x80100000 (flag: hidden or not).
takeover::TakeoverFrame quad_frame(int left, int right, std::uint8_t flag = 0) {
    takeover::TakeoverFrame f = display_frame();
    // The 0xE4 word sets the lower right corner of the drawing area, x 319 with y 223 shifted up
    // by 10, so the quad's rows 110 to 130 are not clipped.
    f.draw_env = {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | (223u << 10) | 319u, 0xE5000000, 0xE6000000};
    f.packets.push_back(
        {{0x2800FF00, xy(left, 110), xy(right, 110), xy(left, 130), xy(right, 130)}, 0x80100000u, 5, flag});
    return f;
}

// A particle's capture of that quad: camera-space corners at depth 1000
// whose screen x (160 + 256 x / 1000) is `left` and `left` + 40.
smoke::BillboardCapture particle(double left) {
    smoke::BillboardCapture c;
    c.routine = "Dust_DrawPuffs";
    c.return_address = 0x80123450;
    // The screen offsets are in 16.16 fixed point and, like `h`, have to match the capture's 160,
    // 112 and 256 in tick_scene.
    c.ofx = 160 << 16;
    c.ofy = 112 << 16;
    c.h = 256;
    for (std::uint32_t k = 0; k < 4; ++k) {
        // Corner k follows the packet's order: bit 0 picks the right side and k of 2 or more the
        // lower row, so k = 3 is (left + 40, 130).
        const double sx = left + 40.0 * (k & 1), sy = k < 2 ? 110.0 : 130.0;
        // The places of the quad's corner words, the first 8 bytes into the packet at 0x80100000;
        // these addresses tie the capture to quad_frame's packet, so the two must change together.
        c.out_addr[k] = 0x80100008u + 4 * k;
        // The projection run backwards: a screen x of 149.76 gives (149.76 - 160) * 1000 / 256 =
        // -40 in camera space.
        c.camera[k] = {(sx - 160) * 1000 / 256, (sy - 112) * 1000 / 256, 1000};
        // The floats keep the exact place, while the packed word holds it rounded as in the
        // packet: 149.76 becomes 150, the left edge given to quad_frame.
        c.corner[k] = {static_cast<float>(sx), static_cast<float>(sy),
                       xy(static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))), 1000};
    }
    return c;
}

TEST(TickScene, BetweenTicksParticlesStandWhereTheyAreAtThatMoment) {
    Gpu g;
    ASSERT_TRUE(g.device);
    World w;
    composite::Compositor c(g.device);
    // The particle moved from x 149.76 (world x -40 from here) to 160.
    TickScene previous = tick_scene(0, quad_frame(150, 190));
    previous.tick.frame.billboards = {particle(149.76)};
    TickScene current = tick_scene(0, quad_frame(160, 200));
    current.tick.frame.billboards = {particle(160)};
    // Green of 255 marks the quad against the blue display. The columns asked about below keep
    // clear of the World's triangle, which at row 120 runs from x 160 to about 177.
    const auto green_at = [&](const FramePicture& p, std::uint32_t x) {
        const auto px = read(g.device, *p.rendered->picture);
        return pixel(px, p.rendered->width, x, 120)[1] == 255;
    };
    const FramePicture alone = render_frame(nullptr, current, 1.0, {}, w.set, c);
    ASSERT_TRUE(alone.rendered.has_value());
    EXPECT_FALSE(green_at(alone, 158));
    EXPECT_TRUE(green_at(alone, 198));
    // Halfway it spans x 154.88 to 194.88.
    const FramePicture half = render_frame(&previous, current, 0.5, {}, w.set, c);
    ASSERT_TRUE(half.rendered.has_value());
    EXPECT_EQ(half.blend_status, kBlendDone);
    // Camera x goes from -40 to 0, so halfway it is -20, and 160 - 20 * 256 / 1000 = 154.88. A
    // pixel counts by its centre: 154.5 and 195.5 fall outside the span, 155.5 and 194.5 inside.
    EXPECT_FALSE(green_at(half, 154));
    EXPECT_TRUE(green_at(half, 155));
    EXPECT_TRUE(green_at(half, 194));
    EXPECT_FALSE(green_at(half, 195));
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(TickScene, TheGamesOwnShadowsAreLeftOutWhereTheLitLookDrawsShadows) {
    Gpu g;
    ASSERT_TRUE(g.device);
    World w;
    composite::Compositor c(g.device);
    LitStores stores;
    // The hidden packet stands for one of the game's shadow overlays. It lies at x 20 to 60, away
    // from the triangle, so the probe at (40, 120) sees the overlay or the bare display.
    const TickScene current = tick_scene(0, quad_frame(20, 60, takeover::kPacketHidden));
    const auto overlay_drawn = [&](const ViewInputs& v, LitStores* lit) {
        const FramePicture p = render_frame(nullptr, current, 1.0, v, w.set, c, lit);
        EXPECT_TRUE(p.rendered.has_value());
        // ASSERT_* returns without a value and so cannot be used in this lambda; the test here
        // keeps an empty picture from being read.
        if (!p.rendered) return false;
        return pixel(read(g.device, *p.rendered->picture), p.rendered->width, 40, 120)[1] == 255;
    };
    EXPECT_TRUE(overlay_drawn({}, nullptr)) << "the game's own look";
    EXPECT_FALSE(overlay_drawn({.lit = true}, &stores)) << "lit, with shadows";
    // The switch has to bring the overlay back, or the frame would have neither kind of shadow.
    EXPECT_TRUE(overlay_drawn({.lit = true, .shadows = false}, &stores)) << "lit, shadows off";
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(TickScene, TheLitLookLightsTheSceneOnlyWithItsStores) {
    Gpu g;
    ASSERT_TRUE(g.device);
    World w;
    composite::Compositor c(g.device);
    LitStores stores;
    const TickScene current = tick_scene();
    const auto picture = [&](const ViewInputs& v, LitStores* lit) {
        const FramePicture p = render_frame(nullptr, current, 1.0, v, w.set, c, lit);
        EXPECT_TRUE(p.rendered.has_value());
        return p.rendered ? read(g.device, *p.rendered->picture) : std::vector<std::uint8_t>{};
    };
    // The reference for the next two checks: the lamps context is made only when the look is on
    // and stores are given, so either one alone must leave each byte as it is here.
    const auto own = picture({}, nullptr);
    EXPECT_EQ(picture({}, &stores), own);                // the look off: the game's own colours
    EXPECT_EQ(picture({.lit = true}, nullptr), own);     // no stores: the game's own colours
    const auto lit = picture({.lit = true}, &stores);
    ASSERT_EQ(lit.size(), own.size());
    // The pictures are indexed as 320 wide, the display's width at scale 1 in the default 4:3
    // view.
    EXPECT_NE(pixel(lit, 320, 165, 115), pixel(own, 320, 165, 115));  // the triangle, lit
    EXPECT_EQ(pixel(lit, 320, 300, 200), pixel(own, 320, 300, 200));  // the display picture beside it
    // One upright triangle shows no difference with the three switches off, so the change seen
    // above comes from the remaining light.
    EXPECT_EQ(picture({.lit = true, .shadows = false, .lamps = false, .water = false}, &stores), lit);
    EXPECT_GT(stores.cache.normals_size(), 0u);  // the chunk's normals and water are kept for the next frames
    // An entry is kept even for a model without water: the upright triangle has none, yet the
    // store is not empty.
    EXPECT_GT(stores.cache.water_size(), 0u);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(TickScene, TheTicksCrowdIsBuiltWithTheCrowdState) {
    // Actor 3 of the table stands before the camera with model 3, a model in RAM.
    testing::GuestScene ram;
    core::testing::TmdSpec spec;
    spec.objects.push_back({4, 0, {core::testing::TmdPrimitive{4, 3, 0, 0x20, {0x11111111u}}}, 0});
    ram.put_scattered_tmd(0x80100000, core::testing::tmd_file(spec), 0x80110000, 8, true);
    // The table has one 4-byte pointer for each model, so model 3's is 12 bytes in; it has to name
    // the address where the model was put.
    ram.put_u32(crowd::kModelPointerTable + 12, 0x80100000);
    TickScene base = tick_scene();
    scene::CaptureRecord& capture = base.tick.capture;
    capture.actor_table.assign(crowd::kActorTableRecords * crowd::kActorRecordBytes, 0);
    // The table is zero apart from this record, which is why exactly one crowd record is expected
    // below.
    std::uint8_t* actor = capture.actor_table.data() + 3 * crowd::kActorRecordBytes;
    actor[18] = 0x40;  // flags
    actor[22] = 3;     // model
    actor[23] = 0xFF;  // no pose set
    capture.tick_end_words = {87, 0x4, 0};
    capture.camera.translation = {0, 0, 1000};
    World w;
    w.set.source = std::make_shared<testing::GameFiles>();  // the wide view asks for chunks it lacks
    crowd::CrowdState state;
    // build_tick_scene takes the tick by value, so `base.tick` is copied and can be used again in
    // the two calls at the end.
    const TickScene with = build_tick_scene(base.tick, ram.reader(), w.set, 16.0 / 9, 1, &state);
    ASSERT_EQ(with.crowd.size(), 1u);
    EXPECT_EQ(with.crowd[0].actor, 3u);
    EXPECT_EQ(with.crowd[0].screen_x, 0);  // kept without its place on screen
    EXPECT_EQ(with.crowd[0].instances.size(), 1u);
    ASSERT_EQ(with.crowd_scene.character_draws.size(), 1u);  // and drawn as a character
    EXPECT_EQ(with.crowd_scene.character_draws[0].owner, 3);
    // The wide view gives no crowd without a state, and the next line shows that a state gives
    // none in the 4:3 view at distance 1.
    EXPECT_TRUE(build_tick_scene(base.tick, ram.reader(), w.set, 16.0 / 9, 1).crowd.empty());
    EXPECT_TRUE(build_tick_scene(base.tick, ram.reader(), w.set, 4.0 / 3, 1, &state).crowd.empty());
}

TEST(TickScene, AModelsWaterFromItsCornersAndAtlas) {
    // A level triangle (y constant) of blue corners, one of grey textured
    // corners reading a blue atlas tile, and the World's upright triangle.
    std::vector<assets::RenderCorner> corners;
    // The y of 50 is the same for the three corners, which makes the triangle level; x and z alone
    // spread it out.
    for (const auto& [x, z] : {std::pair{0, 0}, {100, 0}, {0, 100}}) {
        assets::RenderCorner c;
        c.position = {static_cast<std::int16_t>(x), 50, static_cast<std::int16_t>(z)};
        c.colour = {30, 60, 200};
        corners.push_back(c);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // A copy of the blue triangle at the same place. Its corner colour becomes grey, so that
        // only the atlas can make it look like water.
        assets::RenderCorner c = corners[k];
        c.colour = {128, 128, 128};
        c.flags = 1;  // textured
        c.u = c.v = 1;
        corners.push_back(c);
    }
    const World w;
    for (const assets::RenderCorner& c : w.set.chunks.at(1)->mesh.corners) corners.push_back(c);
    assets::Atlas blue;
    blue.width = blue.height = 2;
    blue.pixels = std::vector<std::uint8_t>(16, 0);
    for (std::size_t k = 0; k < 16; k += 4) blue.pixels[k + 2] = blue.pixels[k + 3] = 255;
    // One tile over the whole 2 x 2 image, so the corners' texel (1, 1) lies in it and its mean
    // colour is pure blue.
    blue.tiles.push_back({0, 0, 0, 0, 2, 2, 0, 0});
    // Corners 0 to 2 are the blue triangle, 3 to 5 the textured one and 6 to 8 the upright one,
    // which is not level. Without an atlas the middle three drop out, as their own grey is not
    // blue.
    EXPECT_EQ(model_water_mask(corners, &blue), (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(model_water_mask(corners, nullptr), (std::vector<std::uint8_t>{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    // The two lake triangles share every edge; the upright triangle crosses
    // their level (y 50) along z 1000, from x 0 to 50.
    const auto shores = model_corner_shores(corners, model_water_mask(corners, &blue));
    ASSERT_EQ(shores.size(), corners.size());
    EXPECT_EQ(shores[0].found, 1u);
    EXPECT_EQ(shores[0].stretch, (water::ShoreStretch{50, 1000, 0, 1000}));
    // Corner 0 is at x 0, z 0, and the nearest point of the stretch is its end at x 0, z 1000,
    // hence 1000.
    EXPECT_EQ(shores[0].distance, 1000.0f);
    // Corner 6 is not water, so its record keeps the default values.
    EXPECT_EQ(shores[6], water::ShoreRecord{});
}

TEST(TickScene, TheCrowdIsDrawnUnlessTheGameDrawsTheActorItself) {
    Gpu g;
    ASSERT_TRUE(g.device);
    composite::Compositor c(g.device);
    World w;
    // A model of one triangle, filed as the crowd's models are; the crowd
    // places it where the World's chunk triangle would stand.
    constexpr std::uint64_t kModel = 0xC0;
    assets::ModelRecord model;
    model.key = kModel;
    const std::int16_t corners[3][2] = {{0, 0}, {100, 0}, {0, 100}};
    for (std::uint16_t k = 0; k < 3; ++k) {
        assets::RenderCorner corner;
        // The corners are at z 0 here; the instance's translation of 1000 gives the depth, and the
        // triangle lands on the same pixels as the World's.
        corner.position = {corners[k][0], corners[k][1], 0};
        // The index leads to the vertex of the same number, so `points` below has to list the
        // three places in this order.
        corner.relative_vertex = k;
        corner.colour = {200, 200, 200};
        model.render_mesh.corners.push_back(corner);
    }
    model.render_mesh.group_ranges.push_back({0, 3});
    w.set.models[kModel] = std::move(model);
    const std::vector<assets::CrowdPoint> points{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    crowd::CrowdRecord person;
    person.actor = 3;
    person.model = std::make_shared<const assets::CrowdModel>(
        assets::CrowdModel{{points}, assets::ModelRef{kModel}, "RAM 0x80100000", 1});
    crowd::CrowdInstance body;
    body.vertices = points;
    body.model_view = identity();
    body.model_view.translation = {0, 0, 1000};
    person.instances.push_back(body);
    crowd::CrowdRecord lost = person;  // its model gone from the set
    lost.actor = 4;
    // The set has no model under 0xDEAD, so actor 4 yields no draw and one of the two records is
    // left.
    lost.model = std::make_shared<const assets::CrowdModel>(
        assets::CrowdModel{{points}, assets::ModelRef{0xDEAD}, "RAM 0x80120000", 1});

    TickScene t = tick_scene();
    t.scene.scene_draws.clear();  // only the crowd stands there
    const std::vector<crowd::CrowdRecord> records{person, lost};
    // Reads the model from the set, so it has to come after the model is filed there.
    t.crowd_scene.character_draws = crowd::crowd_character_draws(records, t.tick.capture, w.set, t.tick.frame.vram);
    ASSERT_EQ(t.crowd_scene.character_draws.size(), 1u);
    EXPECT_EQ(t.crowd_scene.character_draws[0].owner, 3);
    const auto covered = [&](const TickScene& scene) {
        const FramePicture p = render_frame(nullptr, scene, 1.0, {}, w.set, c);
        EXPECT_TRUE(p.rendered.has_value());
        if (!p.rendered) return false;
        const auto mask = read(g.device, *p.rendered->mask);
        // Checked on each call, so that a mask covered from edge to edge could not pass for the
        // triangle.
        EXPECT_EQ(mask[2 * (p.rendered->width * 200 + 300)], 0);
        return mask[2 * (p.rendered->width * 115 + 165)] == 255;
    };
    EXPECT_TRUE(covered(t));
    // The crowd's atlas was uploaded by the render above, through the pass render_scene makes for
    // the crowd's own scene.
    EXPECT_TRUE(c.has_atlas(t.crowd_scene.character_draws[0].atlas));

    // The game draws actor 3 itself (a model group of its record, in either
    // segment's address): the crowd leaves it out.
    for (const std::uint32_t segment : {0x80000000u, 0x00000000u}) {
        scene::CaptureRecord capture = t.tick.capture;
        scene::ModelGroup own;
        // The mask strips the segment bits from the table's address and the loop puts its own in.
        // Records are 56 bytes apart, so actor 3's begins 168 bytes after the table's start.
        own.owner_record = ((scene::kActorTableAddress & 0x1FFFFF) | segment) + 3 * 56;
        own.draws.resize(1);
        capture.model_groups.push_back(own);
        // Both records fall away, each for its own reason: actor 3 because the game draws it,
        // actor 4 because its model is gone, as the next line confirms by finding no group of its
        // own.
        EXPECT_TRUE(crowd::crowd_character_draws(records, capture, w.set, t.tick.frame.vram).empty());
        EXPECT_FALSE(crowd::game_draws_actor(capture, 4));
    }
    t.crowd_scene.character_draws.clear();
    // With the crowd's draws removed nothing covers the point, which shows that the coverage found
    // earlier came from the crowd.
    EXPECT_FALSE(covered(t));
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster::play
