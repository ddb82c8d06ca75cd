/*
 * Runs the scene list builder over a small hand-made model and checks what comes out for
 * characters: which parts turn into corners, how those are coloured, what the lit view receives
 * and how interpolated poses replace a part's own. The helpers nest: part goes into character,
 * character into scene_of, and capture_of supplies the camera, while Fixture holds the one model
 * that kModel finds. Each of the mesh's three groups stands for one condition, so the object
 * number passed to part picks the behaviour under test. Expected colours come from calling the
 * lighting functions directly, so they can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "native/draw/lists/scene_lists.hpp"
#include "native/gte/replay.hpp"

namespace tw::remaster::draw::character_list_tests {
namespace {

using assets::RenderCorner;
using assets::RenderMesh;

constexpr std::uint64_t kModel = 0x5151;

// The three colour channels differ, so a swapped channel would show up in a comparison. The flags
// decide per corner whether the stored normal counts and whether the corner casts a shadow.
RenderCorner rc(std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t vertex, std::uint8_t flags) {
    RenderCorner c;
    c.position = {x, y, z};
    c.relative_vertex = vertex;
    c.u = vertex;
    c.colour = {100, 110, 120};
    c.flags = flags;
    return c;
}

// Object 0: a lit triangle (normals in the mesh); object 1: a triangle
// that casts no shadow; object 2: a triangle facing away.
RenderMesh model_mesh() {
    RenderMesh m;
    // The range is pushed before the corners, because its start is the corner count so far: the
    // three calls give starts 0, 3 and 6 with 3 corners each. Normals are pushed in step with the
    // corners, so both arrays share one index.
    const auto add = [&](std::vector<RenderCorner> g, std::array<std::int16_t, 3> n) {
        m.group_ranges.push_back({static_cast<std::uint32_t>(m.corners.size()), static_cast<std::uint32_t>(g.size())});
        for (const RenderCorner& c : g) {
            m.corners.push_back(c);
            m.corner_normals.push_back(n);
        }
    };
    // The third corner lacks kCornerHasNormal although a normal is stored for it too, so one
    // triangle exercises both the mesh's normal and the smoothed one.
    add({rc(0, 0, 1000, 0, kCornerHasNormal), rc(100, 0, 1000, 1, kCornerHasNormal), rc(0, 100, 1000, 2, 0)},
        {0, 0, -4096});
    add({rc(0, 0, 1000, 0, kCornerCastsNoShadow), rc(100, 0, 1000, 1, kCornerCastsNoShadow),
         rc(0, 100, 1000, 2, kCornerCastsNoShadow)},
        {0, 0, 0});
    // Vertices run 0, 2, 1 instead of 0, 1, 2; the reversed winding is what turns this triangle
    // away from the camera.
    add({rc(0, 0, 1000, 0, 0), rc(0, 100, 1000, 2, 0), rc(100, 0, 1000, 1, 0)}, {0, 0, 0});
    return m;
}

scene::FixedTransform identity_fixed() {
    scene::FixedTransform f;
    // Rotation entries carry 12 fraction bits, so 4096 is 1.0. With this as both camera and part
    // transform, vertex coordinates are also camera and world coordinates.
    f.rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    return f;
}

scene::CaptureRecord capture_of() {
    scene::CaptureRecord c;
    c.display_mode = 0;
    c.camera = identity_fixed();
    // With offset 160 and distance 256, a point at x = 0, z = 1000 lands on screen x 160, and one
    // at x = 100 on 256 * 100 / 1000 + 160 = 185.6.
    c.screen_offset_x = 160;
    c.screen_offset_y = 112;
    c.projection_distance = 256;
    return c;
}

scene::GteLighting some_lighting() {
    scene::GteLighting l;
    l.background = {400, 300, 200};
    l.light = {0, 0, 4096, 0, 4096, 0, 4096, 0, 0};
    l.light_colour = {3000, 0, 0, 2000, 0, 0, 1000, 0, 0};
    return l;
}

// The vertices repeat the positions in model_mesh, in relative_vertex order, so a part drawn from
// its own pose has the shape of the mesh.
assets::PartDraw part(std::uint16_t object, std::uint32_t lit = 1) {
    assets::PartDraw p;
    p.object = object;
    p.gte_transform = identity_fixed();
    p.vertices = {{0, 0, 1000}, {100, 0, 1000}, {0, 100, 1000}};
    p.lit = lit;
    p.lighting = some_lighting();
    return p;
}

// Owner 5 and atlas 9 are arbitrary marks that the tests look for in the label, the object and the
// shadow caster.
assets::CharacterDraw character(std::vector<assets::PartDraw> parts, assets::AssetRef asset = assets::ModelRef{kModel}) {
    assets::CharacterDraw c;
    c.asset = asset;
    c.atlas = 9;
    c.owner = 5;
    c.parts = std::move(parts);
    return c;
}

assets::ResolvedScene scene_of(std::vector<assets::CharacterDraw> chars) {
    assets::ResolvedScene s;
    s.character_draws = std::move(chars);
    return s;
}

struct Fixture {
    assets::AssetSet set;
    Fixture() {
        assets::ModelRecord r;
        r.render_mesh = model_mesh();
        set.models[kModel] = std::move(r);
    }
};

// Three characters go in: one with a good part, a part without a group and another good part; one
// whose asset is not a model; and one whose only triangle faces away.
TEST(CharacterDrawLists, OnlyModelsAndTheirObjectsAreDrawn) {
    Fixture f;
    SceneListOptions o;
    o.keep_labels = true;
    const SceneDrawLists lists = build_scene_draw_lists(
        capture_of(),
        scene_of({character({part(0), part(3), part(1)}), character({part(0)}, assets::ChunkRef{1, 0}),
                  character({part(2)})}),
        f.set, o);
    ASSERT_EQ(lists.objects.size(), 2u);  // the chunk-asset character is not drawn
    EXPECT_EQ(lists.objects[0].character, 1u);
    EXPECT_EQ(lists.objects[0].atlas, 9u);
    EXPECT_EQ(lists.objects[0].corners.size(), 6u);  // object 3 is past the groups
    EXPECT_TRUE(lists.objects[1].corners.empty());   // all refused, still drawn
    EXPECT_EQ(lists.drawn, 2u);
    EXPECT_EQ(lists.rejected, 1u);
    ASSERT_EQ(lists.labels.size(), 3u);
    // Object 3 stands between objects 0 and 1 in the part list, so finding object 1 at index 1
    // shows that the part without a group left no label.
    EXPECT_EQ(lists.labels[1].label, "character 5 object 1");
    for (const SceneCorner& c : lists.objects[0].corners) {
        EXPECT_EQ(c.shore[2][3], kNoShore);
        EXPECT_EQ(c.water, 0u);
    }
}

// Builds the same part three ways, and the order matters: the first two builds need options
// without lamps, which are set only before the third.
TEST(CharacterDrawLists, ColoursFollowTheGamesLighting) {
    Fixture f;
    const RenderMesh mesh = model_mesh();
    const std::span<const RenderCorner> corners = std::span(mesh.corners).first(3);
    const std::vector<ShortVector> normals(mesh.corner_normals.begin(), mesh.corner_normals.begin() + 3);
    SceneListOptions o;

    // Lit by NCS / NCCS on the part's lighting.
    corvane::Gte gte = gte::replay_gte_from_lighting(some_lighting());
    const std::vector<Rgb8> lit = gte_normal_colours(corners, normals, gte);
    // Guards the loop below: if lighting left the colour unchanged, a builder that just copied the
    // corner colours would pass as well.
    ASSERT_NE(lit[0], corners[0].colour);
    SceneDrawLists lists = build_scene_draw_lists(capture_of(), scene_of({character({part(0)})}), f.set, o);
    ASSERT_EQ(lists.objects[0].corners.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(lists.objects[0].corners[k].colour, lit[k]) << k;

    // Not lit: its own colours, with or without a lamp.
    assets::PartDraw unlit = part(0, 0);
    unlit.has_lamp = 1;
    lists = build_scene_draw_lists(capture_of(), scene_of({character({unlit})}), f.set, o);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(lists.objects[0].corners[k].colour, corners[k].colour) << k;

    // With the lit look: tinted by the arena's light over the part's.
    light::ModelCache cache;
    LampsContext lamps{cache, {}, {}};
    o.lamps = &lamps;
    scene::CaptureRecord arena = capture_of();
    arena.arena_lighting_valid = 1;
    arena.arena_lighting = some_lighting();
    // Only the background differs from the part's lighting, at twice its value, so the tint comes
    // from that difference alone.
    arena.arena_lighting.background = {800, 600, 400};
    const Float3 tint = gte::lighting_ratio(arena.arena_lighting, some_lighting());
    const std::vector<Rgb8> tinted = tinted_colours(corners, tint);
    lists = build_scene_draw_lists(arena, scene_of({character({part(0)})}), f.set, o);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(lists.objects[0].corners[k].colour, tinted[k]) << k;
}

// One lit part with a lamp and one part that casts no shadow are built for each case, so lamp
// conversion, casters and normals are checked on the same lists.
TEST(CharacterDrawLists, LitViewNormalsCastersAndPartLamps) {
    Fixture f;
    light::ModelCache cache;
    LampsContext lamps{cache, {}, {}};
    SceneListOptions o;
    o.lamps = &lamps;
    // The expected reach follows sqrt((255 + radius) * 1024), with 1 as the result where that is
    // zero: radius 16 gives sqrt(271 * 1024), radius -255 gives 1. The inner radius for 16 is 16 *
    // 8 = 128. The lamp's x is the negated offset, and -32768 becomes 32767 because its negation
    // does not fit 16 bits.
    struct Case {
        std::int32_t radius;
        std::array<std::int16_t, 3> offset;
        float reach, inner, x;
    } cases[] = {{-255, {-32768, 0, 0}, 1.0f, 0.0f, 32767.0f},
                 {0, {10, 0, 0}, static_cast<float>(std::sqrt(255.0 * 1024.0)), 0.0f, -10.0f},
                 {16, {0, 0, 0}, static_cast<float>(std::sqrt(271.0 * 1024.0)), 128.0f, 0.0f}};
    for (const Case& c : cases) {
        assets::PartDraw lamp_part = part(0);
        lamp_part.has_lamp = 1;
        lamp_part.lamp_radius = c.radius;
        lamp_part.lamp_offset = c.offset;
        lamp_part.lamp_colour = {255, 0, 128};
        const SceneDrawLists lists =
            build_scene_draw_lists(capture_of(), scene_of({character({lamp_part, part(1)})}), f.set, o);
        ASSERT_TRUE(lists.lit_view.has_value());
        ASSERT_EQ(lists.lit_view->lamps.size(), 1u);
        const light::LampPoint& lamp = lists.lit_view->lamps[0];
        EXPECT_EQ(lamp.reach, c.reach) << c.radius;
        EXPECT_EQ(lamp.inner_radius, c.inner) << c.radius;
        EXPECT_EQ(lamp.x, c.x) << c.radius;
        EXPECT_EQ(lamp.count, 0u);
        EXPECT_EQ(lamp.g, 0.0f);  // the lamp's green is below the lighting's
        // Casters: the first object's three corners; the second casts none.
        ASSERT_EQ(lists.lit_view->character_casters.size(), 1u);
        EXPECT_EQ(lists.lit_view->character_casters[0].atlas, 9u);
        ASSERT_EQ(lists.lit_view->character_casters[0].corners.size(), 3u);
        EXPECT_EQ(lists.lit_view->character_casters[0].corners[1].world, (Float3{100, 0, 1000}));
        // The mesh's normal where the corner has one, else the smoothed one.
        const auto& corners = lists.objects[0].corners;
        EXPECT_EQ(corners[0].normal, (Float3{0, 0, -1}));
        // The sign is left open by taking the absolute value; only the axis of the smoothed normal
        // is checked, with a small tolerance.
        EXPECT_NEAR(std::fabs(corners[2].normal[2]), 1.0f, 1e-6);
        EXPECT_EQ(corners[1].world, (Float3{100, 0, 1000}));
    }
}

// The character has two parts but the interpolated one has a single entry, so both sources of a
// pose meet in one object.
TEST(CharacterDrawLists, InterpolatedPartsTakeTheirPoseAndTransform) {
    Fixture f;
    InterpolatedTick tick;
    tick.camera = kIdentityTransform;
    InterpolatedCharacter moved;
    InterpolatedPart p;
    p.transform = kIdentityTransform;
    p.transform.translation = {0, 0, 1000};
    // These vertices sit around z = 0 and the translation adds 1000, so a right result needs the
    // interpolated vertices and transform together; x is moved by 10 to tell them from the part's
    // own.
    p.vertices = {{10, 0, 0}, {110, 0, 0}, {10, 100, 0}};
    moved.parts.push_back(p);
    tick.characters.push_back(moved);
    SceneListOptions o;
    o.interpolated = &tick;
    o.fine_projection = true;
    const SceneDrawLists lists =
        build_scene_draw_lists(capture_of(), scene_of({character({part(1), part(1)})}), f.set, o);
    ASSERT_EQ(lists.objects.at(0).corners.size(), 6u);
    // 256 * 10 / 1000 + 160 = 162.56: the fraction survives because fine projection is on and this
    // part has an interpolated entry.
    EXPECT_EQ(lists.objects[0].corners[0].screen[0], static_cast<float>(256.0 * 10.0 / 1000.0 + 160.0));
    // The second part has no interpolated entry: its own pose, whole pixels.
    EXPECT_EQ(lists.objects[0].corners[3].screen[0], 160.0f);
}

}  // namespace
}  // namespace tw::remaster::draw::character_list_tests
