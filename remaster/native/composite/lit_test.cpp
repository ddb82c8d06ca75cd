// The compositor's lit look: the scene shaded in linear light, with and
// without the shadow map.
#include "native/composite/compositor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/validated_device.hpp"

namespace tw::remaster::composite::lit_test {
namespace {

constexpr std::uint16_t kWidth = 32, kHeight = 16;

// A display-filling quad of flat colour (untextured), facing up, whose
// screen x 0..32 is world x -50..50 and screen y 0..16 world z -50..50 on
// the plane y = 0.
draw::SceneDrawLists ground_plane(std::array<std::uint8_t, 3> colour, std::uint8_t flags = 0, float fog = 0) {
    draw::SceneDrawLists lists;
    lists.width = kWidth;
    lists.height = kHeight;
    lists.lit_view.emplace();
    draw::DrawObject o;
    const auto corner = [&](float sx, float sy) {
        draw::SceneCorner c;
        c.screen = {sx - 0.5f, sy - 0.5f, 1000};
        c.world = {sx / kWidth * 100 - 50, 0, sy / kHeight * 100 - 50};
        c.normal = {0, -1, 0};
        c.colour = colour;
        c.flags = flags;
        c.fog = fog;
        c.texture = {0, 0};
        c.bucket = 10;
        return c;
    };
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}})
        o.corners.push_back(corner(float(x), float(y)));
    lists.objects.push_back(o);
    return lists;
}

light::FrameLighting sunlight() {
    light::FrameLighting l;
    l.rig.sun_dir = {0, 1, 0};  // straight down
    l.rig.sun = {0.6f, 0.55f, 0.5f};
    l.rig.sky = {0.25f, 0.3f, 0.35f};
    l.rig.ground = {0.05f, 0.05f, 0.05f};
    l.rig.baked_strength = 1;
    l.rig.de_light = 1;
    l.rig.exposure = 1.2f;
    l.eye = {0, -1000, 0};
    l.shadow_on = 0;
    return l;
}

// The lit colour of an untextured surface facing up, as the shading defines it.
std::array<int, 3> expected(const light::FrameLighting& l, std::array<std::uint8_t, 3> colour, float vis) {
    std::array<int, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double albedo = std::pow(std::min(colour[k] / 255.0, 1.0), 2.2);
        const double light = l.rig.sky[k] + l.rig.sun[k] * vis;  // up = 1, lambert = 1
        const double x = albedo * light * l.rig.exposure;
        const double aces = std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
        out[k] = static_cast<int>(std::lround(std::pow(aces, 1 / 2.2) * 255));
    }
    return out;
}

std::array<int, 3> pixel(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = px.data() + 4 * (std::size_t{y} * width + x);
    return {p[0], p[1], p[2]};
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, const char* what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << what << " channel " << k;
}

takeover::TakeoverFrame black_frame() {
    takeover::TakeoverFrame f;
    f.display_width = kWidth;
    f.visible_height = kHeight;
    f.background = {1, 0, 0, 0};
    return f;
}

std::vector<std::uint8_t> read(const std::shared_ptr<gpu::Device>& d, gpu::Texture& t) {
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    return t.read_back(staging);
}

TEST(CompositorLit, WithoutShadowsEverySurfaceIsLitBySkyAndSun) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const std::array<std::uint8_t, 3> colour{200, 120, 60};
    const draw::SceneDrawLists lists = ground_plane(colour);
    const light::FrameLighting l = sunlight();
    const RenderedFrame r = c.render(&lists, black_frame(), nullptr, 1, 0, &l);
    const std::vector<std::uint8_t> px = read(g.device, *r.picture);
    expect_near(pixel(px, r.width, 4, 8), expected(l, colour, 1), "left");
    expect_near(pixel(px, r.width, 28, 8), expected(l, colour, 1), "right");
    // The mask marks native coverage as in the original look.
    EXPECT_EQ(read(g.device, *r.mask)[2 * (8 * r.width + 4)], 255);
    // Debug view 2 shows the facing normal: (0, -1, 0) * 0.5 + 0.5.
    light::FrameLighting debug = l;
    debug.debug_view = 2;
    const RenderedFrame d = c.render(&lists, black_frame(), nullptr, 1, 0, &debug);
    expect_near(pixel(read(g.device, *d.picture), d.width, 10, 8), {128, 0, 128}, "normal view");
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(CompositorLit, ACastersShadowDarkensTheSurfaceUnderIt) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const std::array<std::uint8_t, 3> colour{180, 180, 180};
    draw::SceneDrawLists lists = ground_plane(colour);
    // A character's caster 100 units above the left half of the plane.
    draw::CharacterCasters caster;
    for (const auto& [x, z] : {std::pair{-60.f, -60.f}, {0.f, -60.f}, {-60.f, 60.f}, {0.f, -60.f}, {0.f, 60.f}, {-60.f, 60.f}})
        caster.corners.push_back({{x, -100, z}, 0, 0, 0});
    lists.lit_view->character_casters.push_back(caster);
    light::FrameLighting l = sunlight();
    l.shadow_on = 1;
    // The light looks down: map x from world x, map y from world z, depth
    // from the height (y = -500 at 0, y = 500 at 1).
    l.shadow = {};
    l.shadow[0] = {0.01f, 0, 0, 0};
    l.shadow[1] = {0, 0, 0.001f, 0};
    l.shadow[2] = {0, -0.01f, 0, 0};
    l.shadow[3] = {0, 0, 0.5f, 1};
    l.texel_size = 100.0f / 1024;
    const RenderedFrame r = c.render(&lists, black_frame(), nullptr, 1, 0, &l);
    const std::vector<std::uint8_t> px = read(g.device, *r.picture);
    expect_near(pixel(px, r.width, 6, 8), expected(l, colour, 0), "in the shadow");
    expect_near(pixel(px, r.width, 26, 8), expected(l, colour, 1), "in the sun");
    // Shadows off: the same caster casts nothing.
    l.shadow_on = 0;
    const RenderedFrame off = c.render(&lists, black_frame(), nullptr, 1, 0, &l);
    expect_near(pixel(read(g.device, *off.picture), off.width, 6, 8), expected(l, colour, 1), "shadows off");
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

light::FrameLighting shadowed_left() {
    light::FrameLighting l = sunlight();
    l.shadow_on = 1;
    l.shadow = {};
    l.shadow[0] = {0.01f, 0, 0, 0};
    l.shadow[1] = {0, 0, 0.001f, 0};
    l.shadow[2] = {0, -0.01f, 0, 0};
    l.shadow[3] = {0, 0, 0.5f, 1};
    l.texel_size = 100.0f / 1024;
    return l;
}

void cast_on_left(draw::SceneDrawLists& lists) {
    draw::CharacterCasters caster;
    for (const auto& [x, z] : {std::pair{-60.f, -60.f}, {0.f, -60.f}, {-60.f, 60.f}, {0.f, -60.f}, {0.f, 60.f}, {-60.f, 60.f}})
        caster.corners.push_back({{x, -100, z}, 0, 0, 0});
    lists.lit_view->character_casters.push_back(caster);
}

// The baked colour, fog and lamps of textured surfaces: a table of two
// renders whose given pixels must agree (or, `differ`, must not).
TEST(CompositorLit, BakedColourFogAndLamps) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const std::uint8_t grey[4] = {200, 200, 200, 255};
    c.add_atlas(0, 1, 1, grey);
    const auto render = [&](draw::SceneDrawLists lists, const light::FrameLighting& l, bool shadowed) {
        if (shadowed) cast_on_left(lists);
        const RenderedFrame r = c.render(&lists, black_frame(), nullptr, 1, 0, &l);
        return read(g.device, *r.picture);
    };
    const light::FrameLighting shade = shadowed_left();
    // A half-dark baked colour (64) in a real shadow is lifted to neutral (128).
    const auto dark = render(ground_plane({64, 64, 64}, 1), shade, true);
    const auto neutral = render(ground_plane({128, 128, 128}, 1), shade, true);
    expect_near(pixel(dark, kWidth, 6, 8), pixel(neutral, kWidth, 6, 8), "64 in the shadow is 128");
    EXPECT_LT(pixel(dark, kWidth, 26, 8)[0] + 10, pixel(neutral, kWidth, 26, 8)[0]) << "in the sun it stays dark";
    // A bright baked colour (200) keeps its brightening in the shadow.
    const auto bright = render(ground_plane({200, 200, 200}, 1), shade, true);
    EXPECT_GT(pixel(bright, kWidth, 6, 8)[0], pixel(neutral, kWidth, 6, 8)[0] + 10);

    // Fog: a textured polygon fades toward texel x fog colour; a raw one is not fogged.
    light::FrameLighting fogged = sunlight();
    fogged.fog = {1, 0, 0};
    const auto raw_clear = render(ground_plane({128, 128, 128}, 1 | 4, 0), fogged, false);
    const auto raw_fog = render(ground_plane({128, 128, 128}, 1 | 4, 1), fogged, false);
    expect_near(pixel(raw_fog, kWidth, 10, 8), pixel(raw_clear, kWidth, 10, 8), "raw texture");
    const auto tinted_fog = render(ground_plane({128, 128, 128}, 1, 1), fogged, false);
    expect_near(pixel(tinted_fog, kWidth, 10, 8), {std::min(255, 200 * 255 / 128), 0, 0}, "fogged");

    // A lamp with an inner radius lights everything within it fully, up to its reach.
    light::FrameLighting lamp = sunlight();
    lamp.rig.sun = {0, 0, 0};
    lamp.rig.sky = {0.1f, 0.1f, 0.1f};
    lamp.lamps.push_back({{0, -10, 0, 40}, {1, 0, 0, 30}});
    const auto lit = render(ground_plane({128, 128, 128}, 1), lamp, false);
    light::FrameLighting none = lamp;
    none.lamps.clear();
    const auto unlit = render(ground_plane({128, 128, 128}, 1), none, false);
    EXPECT_GT(pixel(lit, kWidth, 16, 8)[0], pixel(unlit, kWidth, 16, 8)[0] + 50) << "within the inner radius";
    expect_near(pixel(lit, kWidth, 16, 8), pixel(lit, kWidth, 19, 8), "the same within the inner radius");
    expect_near(pixel(lit, kWidth, 31, 8), pixel(unlit, kWidth, 31, 8), "beyond its reach");
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// The ground plane as water whose shore runs along its left edge (world x -50).
draw::SceneDrawLists lake() {
    draw::SceneDrawLists lists = ground_plane({40, 80, 200});
    for (draw::SceneCorner& c : lists.objects[0].corners) {
        c.water = 1;
        c.shore = {{{-50, -50, -50, 50}, {-50, -50, -50, 50}, {-50, -50, -50, 50}}};
        c.shore_distance = c.world[0] + 50;
    }
    return lists;
}

TEST(CompositorLit, WaterIsShadedAsWaterWithItsShore) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const draw::SceneDrawLists water = lake();
    const draw::SceneDrawLists land = ground_plane({40, 80, 200});
    const light::FrameLighting l = sunlight();
    const auto picture = [&](const draw::SceneDrawLists& lists, const light::FrameLighting& lighting) {
        const RenderedFrame r = c.render(&lists, black_frame(), nullptr, 1, 0, &lighting);
        return read(g.device, *r.picture);
    };
    // Water is shaded apart from land of its colour, unless the rig's water is off.
    const auto as_land = picture(land, l);
    EXPECT_NE(picture(water, l), as_land);
    light::FrameLighting dry = l;
    dry.water_on = 0;
    EXPECT_EQ(picture(water, dry), as_land);

    // Debug view 9: white at the shore, fading to black 512 units off; land black.
    light::FrameLighting view = l;
    view.debug_view = 9;
    const auto distance = picture(water, view);
    for (const std::uint32_t x : {0u, 7u, 20u, 31u}) {
        const double d = (x + 0.5) * 100.0 / kWidth;  // from world x -50
        const int want = static_cast<int>(std::lround((1 - d / 512) * 255));
        expect_near(pixel(distance, kWidth, x, 8), {want, want, want}, "shore distance");
    }
    EXPECT_EQ(pixel(picture(land, view), kWidth, 5, 8), (std::array<int, 3>{0, 0, 0}));

    // Debug view 10: foam only along the shore, none 90 units off it.
    view.debug_view = 10;
    const auto foam = picture(water, view);
    int near_shore = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        near_shore = std::max(near_shore, pixel(foam, kWidth, 0, y)[0]);
        EXPECT_EQ(pixel(foam, kWidth, 30, y), (std::array<int, 3>{0, 0, 0})) << "row " << y;
    }
    EXPECT_GT(near_shore, 60);
    // The water lies on its level, so a reflection is drawn; with nothing
    // above the water it is empty (views 6 and 7 black), and looking
    // straight down the mirror's share is 0.15 (view 8).
    for (const std::uint32_t v : {6u, 7u}) {
        view.debug_view = v;
        EXPECT_EQ(pixel(picture(water, view), kWidth, 10, 8), (std::array<int, 3>{0, 0, 0})) << "view " << v;
    }
    view.debug_view = 8;
    EXPECT_EQ(pixel(picture(water, view), kWidth, 10, 8), (std::array<int, 3>{38, 38, 38}));
    // With the rig's water off nothing is mirrored: view 8 is black.
    light::FrameLighting dry_view = view;
    dry_view.water_on = 0;
    EXPECT_EQ(pixel(picture(water, dry_view), kWidth, 10, 8), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// A camera at the origin looking along +z (y down): screen (16 + 40 x / z,
// 8 + 40 y / z). Water at y = 100 from z 200 to 3000, and a wall facing the
// camera at z 1000, x -200..200, between heights `top` and `bottom`.
constexpr float kLevel = 100;

draw::SceneDrawLists lake_and_wall(float top, float bottom) {
    draw::SceneDrawLists lists;
    lists.width = kWidth;
    lists.height = kHeight;
    draw::LitView& view = lists.lit_view.emplace();
    view.camera.rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    view.ofx = 16;
    view.ofy = 8;
    view.h = 40;
    const auto corner = [](draw::Float3 w, draw::Float3 n, std::array<std::uint8_t, 3> colour, std::uint8_t water) {
        draw::SceneCorner c;
        c.screen = {16 + 40 * w[0] / w[2], 8 + 40 * w[1] / w[2], w[2]};
        c.world = w;
        c.normal = n;
        c.colour = colour;
        c.water = water;
        c.shore_distance = 1024;
        c.bucket = 10;
        return c;
    };
    const auto quad = [&](std::array<draw::Float3, 4> w, draw::Float3 n, std::array<std::uint8_t, 3> colour,
                          std::uint8_t water) {
        draw::DrawObject o;
        for (const int k : {0, 1, 2, 1, 3, 2}) o.corners.push_back(corner(w[k], n, colour, water));
        lists.objects.push_back(o);
    };
    quad({{{-3000, kLevel, 3000}, {3000, kLevel, 3000}, {-3000, kLevel, 200}, {3000, kLevel, 200}}}, {0, -1, 0},
         {40, 80, 200}, 1);
    quad({{{-200, top, 1000}, {200, top, 1000}, {-200, bottom, 1000}, {200, bottom, 1000}}}, {0, 0, -1},
         {220, 40, 30}, 0);
    return lists;
}

// The mirrored picture's alpha (16-bit floats: 1.0 is 0x3C00) at (x, y).
std::uint16_t mirrored_alpha(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x,
                             std::uint32_t y) {
    const std::uint8_t* p = px.data() + 8 * (std::size_t{y} * width + x) + 6;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

TEST(CompositorLit, TheMirroredPassReflectsWhatStandsAboveTheWater) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    light::FrameLighting l = sunlight();
    l.eye = {0, 0, 0};
    const auto render = [&](const draw::SceneDrawLists& lists, std::uint32_t debug_view) {
        light::FrameLighting lighting = l;
        lighting.debug_view = debug_view;
        const RenderedFrame r = c.render(&lists, black_frame(), nullptr, 1, 0, &lighting);
        return read(g.device, *r.picture);
    };
    // The mirrored picture's texels, 8 bytes each.
    const auto read_mirrored = [&] {
        auto& t = const_cast<gpu::Texture&>(*c.mirrored_picture());
        const std::size_t bytes = 8ull * t.width() * t.height();
        gpu::Buffer staging(g.device, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        staging.reserve(bytes);
        g.device->run_commands([&](VkCommandBuffer cb) { t.record_copy_out(cb, staging); });
        return std::vector<std::uint8_t>(staging.data(), staging.data() + bytes);
    };
    // The wall stands on the water (screen rows 4 to 12, columns 8 to 24);
    // its reflection lies on the water below it (rows 12 to 20).
    const draw::SceneDrawLists standing = lake_and_wall(-100, kLevel);
    const auto shaded = render(standing, 0);
    ASSERT_NE(c.mirrored_picture(), nullptr);
    EXPECT_EQ(c.mirrored_picture()->width(), kWidth / 2u);
    EXPECT_EQ(c.mirrored_picture()->height(), kHeight / 2u);
    {
        const auto mirrored = read_mirrored();
        EXPECT_EQ(mirrored_alpha(mirrored, kWidth / 2, 8, 7), 0x3C00) << "the wall's reflection";
        EXPECT_EQ(mirrored_alpha(mirrored, kWidth / 2, 1, 7), 0) << "beside it, the water is not reflected";
    }
    // View 6: white where the mirrored scene lies on the water.
    const auto lies = render(standing, 6);
    EXPECT_EQ(pixel(lies, kWidth, 16, 14), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixel(lies, kWidth, 2, 14), (std::array<int, 3>{0, 0, 0}));
    // View 7: the reflection is the wall as the lit pass shades it.
    expect_near(pixel(render(standing, 7), kWidth, 16, 14), pixel(shaded, kWidth, 16, 8), "the wall's colour");
    // The water shows it: the reflection changes the water's colour there.
    const draw::SceneDrawLists open_water = lake_and_wall(-100, -99.9f);
    EXPECT_NE(pixel(shaded, kWidth, 16, 14), pixel(render(open_water, 0), kWidth, 16, 14));

    // A wall wholly below the plane leaves the mirrored picture transparent.
    const draw::SceneDrawLists sunk = lake_and_wall(kLevel + 1.5f, 300);
    (void)render(sunk, 0);
    {
        const auto mirrored = read_mirrored();
        for (std::uint32_t y = 0; y < kHeight / 2u; ++y)
            for (std::uint32_t x = 0; x < kWidth / 2u; ++x)
                EXPECT_EQ(mirrored_alpha(mirrored, kWidth / 2, x, y), 0) << x << ", " << y;
    }
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster::composite::lit_test
