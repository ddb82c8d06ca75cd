/*
 * Checks the scene draw lists against hand-worked numbers, and against the GTE projection and
 * colour replay called directly. Small builders make corners, meshes, a capture and resolved
 * draws; each test puts its meshes in a local asset set, runs build_scene_draw_lists and reads the
 * returned record. The builders fix a simple camera, so most expected screen positions follow from
 * 256 x / z + 160. The lit tests also pass a model cache, which the build fills and the test
 * inspects afterwards. Since the draws name their assets by chunk number or key, an asset must be
 * in the set before the build runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "native/draw/lists/list_build.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/gte/replay.hpp"

namespace tw::remaster::draw::scene_list_tests {
namespace {

using assets::RenderCorner;
using assets::RenderMesh;

// The texture u doubles as a corner's identity: tests read it back from the lists to see which
// record was emitted and in what order. v is always u + 100, so a mixed-up pair shows too.
RenderCorner rc(std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t u = 0, std::uint8_t flags = 0) {
    RenderCorner c;
    c.position = {x, y, z};
    c.u = u;
    c.v = static_cast<std::uint16_t>(u + 100);
    c.colour = {10, 20, 30};
    c.flags = flags;
    return c;
}

// A triangle facing the camera at depth z, shifted by dx, its corners' u from `u`.
std::vector<RenderCorner> triangle(std::int16_t z, std::int16_t dx = 0, std::uint16_t u = 0, std::uint8_t flags = 0) {
    // The side grows with depth, so the triangle keeps its size on screen: with a projection
    // distance of 256 it spans 256 * (z / 10) / z = 25.6 pixels at z 1000 and at z 8000 alike.
    const auto s = static_cast<std::int16_t>(z / 10);
    return {rc(dx, 0, z, u, flags), rc(static_cast<std::int16_t>(dx + s), 0, z, u + 1, flags),
            rc(dx, s, z, u + 2, flags)};
}

// Joins the groups into one corner array. Each range is a first corner and a count, and has to be
// pushed before its corners are inserted, while the array's size is still the group's first index:
// two triangles give {0, 3} and {3, 3}.
RenderMesh mesh_of(std::vector<std::vector<RenderCorner>> groups) {
    RenderMesh m;
    for (auto& g : groups) {
        m.group_ranges.push_back({static_cast<std::uint32_t>(m.corners.size()), static_cast<std::uint32_t>(g.size())});
        m.corners.insert(m.corners.end(), g.begin(), g.end());
    }
    return m;
}

// Rotation entries are fixed point with 4096 as 1.0, so this diagonal is the identity; the
// translation is left as the record's default.
scene::FixedTransform identity_fixed() {
    scene::FixedTransform f;
    f.rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    return f;
}

// The display mode sets the width: the tests expect 320 for mode 0, 512 for mode 1 and no scene
// for mode 2. The offsets stay at the centre of a 320 by 224 picture in every mode, so a point on
// the axis lands at x 160 on a 512 wide display too.
scene::CaptureRecord capture_of(std::uint8_t mode = 0) {
    scene::CaptureRecord c;
    c.display_mode = mode;
    c.camera = identity_fixed();
    c.screen_offset_x = 160;
    c.screen_offset_y = 112;
    c.projection_distance = 256;
    return c;
}

// The transform takes model space straight to view space, as the GTE wants it; the lit test relies
// on this when it gives a draw the same translation as the camera. Group numbers are not checked
// here, so a test may name one the mesh lacks.
assets::SceneDraw chunk_draw(std::uint16_t chunk, std::vector<std::uint32_t> groups) {
    assets::SceneDraw d;
    d.asset = assets::ChunkRef{chunk, 0};
    d.transform = identity_fixed();
    d.groups = std::move(groups);
    d.id = chunk;
    d.atlas = 77;
    return d;
}

assets::SceneDraw sky_draw(std::uint64_t key) {
    assets::SceneDraw d;
    d.asset = assets::SkyCellRef{key};
    d.transform = identity_fixed();
    d.groups = {0};
    d.id = 0xF001;
    d.tag = 255;
    return d;
}

// Owns the assets that the draws refer to by number or key. The chunk number is written both as
// the map key and in the entry, so the two agree.
struct World {
    assets::AssetSet set;
    void chunk(std::uint16_t n, RenderMesh mesh) {
        assets::ChunkEntry e;
        e.mesh = std::move(mesh);
        e.chunk = n;
        set.chunks[n] = std::move(e);
    }
    void sky(std::uint64_t key, RenderMesh mesh) { set.sky_cells[key] = assets::SkyCellEntry{std::move(mesh), 0}; }
    void model(std::uint64_t key, RenderMesh mesh) {
        assets::ModelRecord r;
        r.render_mesh = std::move(mesh);
        r.key = key;
        set.models[key] = std::move(r);
    }
};

// The order of the draws matters to a caller that also passes an interpolated tick, whose list of
// draws has to be as long as this one.
assets::ResolvedScene scene_of(std::vector<assets::SceneDraw> draws, std::vector<assets::CharacterDraw> chars = {}) {
    assets::ResolvedScene s;
    s.scene_draws = std::move(draws);
    s.character_draws = std::move(chars);
    return s;
}

// The chunk would be drawable in mode 0. In mode 2 even the margin and label options are not
// echoed, so a reader can't take a nonzero margin as given without first looking at the width.
TEST(SceneDrawLists, NoSceneGivesTheEmptyRecord) {
    World w;
    w.chunk(1, mesh_of({triangle(1000)}));
    SceneListOptions o;
    o.margin = 40;
    o.keep_labels = true;
    const SceneDrawLists lists = build_scene_draw_lists(capture_of(2), scene_of({chunk_draw(1, {0})}), w.set, o);
    EXPECT_FALSE(lists.lit_view.has_value());
    EXPECT_TRUE(lists.objects.empty());
    EXPECT_TRUE(lists.labels.empty());
    EXPECT_EQ(lists.drawn + lists.rejected, 0u);
    EXPECT_EQ(lists.width, 0u);
    EXPECT_EQ(lists.height, 0u);
    EXPECT_EQ(lists.margin, 0u);
    EXPECT_EQ(lists.keep_labels, 0u);
}

TEST(SceneDrawLists, DisplayWidthClipWindowAndFarLimits) {
    // A triangle on screen x 544 to 570: outside 320 and 512 wide displays,
    // inside 512 + 64.
    World w;
    // Its x runs from 1500 to 1600, which projects to 256 * 1500 / 1000 + 160 = 544 and 256 * 1600
    // / 1000 + 160 = 569.6. A 320 wide display with a margin of 64 ends at 384 and still misses
    // it.
    w.chunk(1, mesh_of({triangle(1000, 1500)}));
    w.chunk(2, mesh_of({triangle(8000)}));  // depth 8000
    w.sky(5, mesh_of({triangle(8000)}));
    // Depth 8000 lies beyond the sky cell limit of 7168 but within the default 12288. The sky
    // cases show that the shorter limit holds at exactly the default distance and gives way at
    // 12289. The last case shows that the far limit is exclusive: depth 8000 with far 8000 is
    // refused.
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint32_t margin, far;
        assets::SceneDraw draw;
        std::uint64_t drawn;
        std::uint32_t width;
    } cases[] = {
        {"320 wide", 0, 64, kDefaultFar, chunk_draw(1, {0}), 0, 320},
        {"512 wide", 1, 0, kDefaultFar, chunk_draw(1, {0}), 0, 512},
        {"512 wide with a margin", 1, 64, kDefaultFar, chunk_draw(1, {0}), 1, 512},
        {"sky cell at the default distance", 0, 0, 12288, sky_draw(5), 0, 320},
        {"sky cell one unit further", 0, 0, 12289, sky_draw(5), 1, 320},
        {"chunk at the default distance", 0, 0, 12288, chunk_draw(2, {0}), 1, 320},
        {"chunk nearer", 0, 0, 8000, chunk_draw(2, {0}), 0, 320},
    };
    for (const Case& c : cases) {
        SceneListOptions o;
        o.margin = c.margin;
        o.far = c.far;
        const SceneDrawLists lists = build_scene_draw_lists(capture_of(c.mode), scene_of({c.draw}), w.set, o);
        EXPECT_EQ(lists.drawn, c.drawn) << c.name;
        // Each case holds a single primitive, so whatever is not drawn has to be counted as
        // rejected.
        EXPECT_EQ(lists.rejected, 1 - c.drawn) << c.name;
        EXPECT_EQ(lists.width, c.width) << c.name;
        EXPECT_EQ(lists.height, 224u) << c.name;
        EXPECT_EQ(lists.margin, c.margin) << c.name;
        // A draw whose primitives are all refused still leaves its object in the list, with no
        // corners. Code that walks the objects has to accept an empty one.
        ASSERT_EQ(lists.objects.size(), 1u) << c.name;
        EXPECT_EQ(lists.objects[0].corners.size(), 3 * c.drawn) << c.name;
    }
}

TEST(SceneDrawLists, SharedCornersProjectAsTheirPrimitivesAlone) {
    // Triangles and quads whose corners come from a pool of 12 positions, so
    // that most positions are shared, under a turned transform: each
    // primitive's projection, corners and verdict are those of projecting
    // it alone.
    std::mt19937 rng(58);
    // Positions span x -600 to 599, y -450 to 449 and z -200 to 2799. Under the transform below,
    // depth stays between about 427 and 3624, so no corner falls behind the eye or past the far
    // limit, and refusals come from other tests such as facing and the window.
    std::vector<RenderCorner> pool;
    for (int k = 0; k < 12; ++k) {
        pool.push_back(rc(static_cast<std::int16_t>(static_cast<int>(rng() % 1200) - 600),
                          static_cast<std::int16_t>(static_cast<int>(rng() % 900) - 450),
                          static_cast<std::int16_t>(static_cast<int>(rng() % 3000) - 200)));
    }
    std::vector<RenderCorner> group;
    for (int k = 0; k < 300; ++k) {
        // About one primitive in three is a quad of six records. The picks are independent, so a
        // primitive can repeat a position and collapse to no area, and a quad's records 3 and 5
        // need not match records 1 and 2 as they would in real data.
        const bool quad = rng() % 3 == 0;
        for (int c = 0; c < (quad ? 6 : 3); ++c) {
            RenderCorner corner = pool[rng() % pool.size()];
            if (quad) corner.flags = 0x80;
            group.push_back(corner);
        }
    }
    World w;
    w.chunk(12, mesh_of({group}));
    assets::SceneDraw draw = chunk_draw(12, {0});
    // A turn of 30 degrees about the y axis: 4096 * cos 30 is 3547 and 4096 * sin 30 is 2048.
    draw.transform.rotation = {3547, 0, 2048, 0, 4096, 0, -2048, 0, 3547};
    draw.transform.translation = {40, -30, 900};
    const scene::CaptureRecord capture = capture_of();
    for (const bool fine : {false, true}) {
        SceneListOptions o;
        o.keep_labels = true;
        o.fine_projection = fine;
        o.margin = 16;
        const SceneDrawLists lists = build_scene_draw_lists(capture, scene_of({draw}), w.set, o);
        // The window the build is expected to derive from the capture and options: 320 columns
        // widened by the margin of 16 on both sides, and the screen offsets with 16 fraction bits.
        // If the build's own derivation changes, this copy has to follow.
        gte::ProjectionWindow window;
        window.left = -16.0f;
        window.right = 336.0f;
        window.far = o.far;
        window.ofx = 160 << 16;
        window.ofy = 112 << 16;
        window.h = 256;
        const gte::ProjectionTransform projection = projection_of(draw.transform, capture);
        std::size_t at = 0, label = 0, accepted = 0;
        while (at + 3 <= group.size()) {
            const bool quad = (group[at].flags & kCornerOfQuad) != 0;
            // A quad's four distinct corners are its records 0, 1, 2 and 4. For a triangle the
            // fourth index is not read, which matters at the end of the group, where it would lie
            // past the last corner.
            const std::array<std::size_t, 4> records{at, at + 1, at + 2, at + 4};
            std::vector<Float3> corners;
            for (std::size_t k = 0; k < (quad ? 4u : 3u); ++k) {
                const ShortVector& q = group[records[k]].position;
                corners.push_back({float(q[0]), float(q[1]), float(q[2])});
            }
            const gte::ProjectedPrimitive want = gte::project_primitive(corners, gte::ProjectorMode::World, fine,
                                                                        projection, window);
            ASSERT_LT(label, lists.labels.size());
            const LabelledPrimitive& got = lists.labels[label++];
            EXPECT_EQ(got.status, want.status) << "primitive at " << at << (fine ? ", fine" : "");
            // Only the first `count` entries of the projected corners belong to the primitive, 3
            // or 4, so the comparison is cut to them.
            EXPECT_EQ(got.corners, std::vector<gte::ScreenCorner>(want.corners.begin(), want.corners.begin() +
                                                                                          static_cast<std::ptrdiff_t>(want.count)))
                << "primitive at " << at << (fine ? ", fine" : "");
            if (want.status == gte::kProjectionAccepted) ++accepted;
            at += quad ? 6 : 3;
        }
        EXPECT_EQ(label, lists.labels.size());
        EXPECT_EQ(lists.drawn, accepted);
        // Keeps the test from passing on one-sided data: the random group has to give both
        // accepted and refused primitives.
        EXPECT_GT(accepted, 0u);
        EXPECT_LT(accepted, label);
    }
}

TEST(SceneDrawLists, PrimitivesQuadsLabelsAndCounts) {
    // Group 0: a quad (six records, corner 3 the fifth) then a triangle and
    // two records left over; group 1: a facing-away triangle; group 3 is
    // labelled; group 9 does not exist.
    std::vector<RenderCorner> quad{rc(0, 0, 1000, 0, 0x80), rc(100, 0, 1000, 1, 0x80), rc(0, 100, 1000, 2, 0x80),
                                   rc(100, 0, 1000, 3, 0x80), rc(100, 100, 1000, 4, 0x80), rc(0, 100, 1000, 5, 0x80)};
    std::vector<RenderCorner> g0 = quad;
    for (const RenderCorner& c : triangle(1000, 0, 10)) g0.push_back(c);
    g0.push_back(rc(0, 0, 1000));
    g0.push_back(rc(0, 0, 1000));
    std::vector<RenderCorner> away = triangle(1000);
    // Swapping two corners reverses the winding, which turns the triangle's face away from the
    // camera without moving it.
    std::swap(away[1], away[2]);
    World w;
    // Group 2 is in the mesh but not in the draw's list below, so it must add nothing to the
    // corners, counts or labels.
    w.chunk(12, mesh_of({g0, away, triangle(1000), triangle(1000, 0, 20)}));
    SceneListOptions o;
    o.keep_labels = true;
    const SceneDrawLists lists =
        build_scene_draw_lists(capture_of(), scene_of({chunk_draw(12, {0, 1, 3, 9}), chunk_draw(13, {0})}), w.set, o);
    // A quad counts once: the quad, the triangle after it and group 3 are drawn, and group 1 is
    // the one refused. The two leftover records and the missing group 9 are in neither count.
    EXPECT_EQ(lists.drawn, 3u);
    EXPECT_EQ(lists.rejected, 1u);
    ASSERT_EQ(lists.objects.size(), 1u);  // chunk 13 has no asset
    const DrawObject& object = lists.objects[0];
    EXPECT_EQ(object.atlas, 77u);
    EXPECT_EQ(object.character, 0u);
    std::vector<std::uint16_t> us;
    for (const SceneCorner& c : object.corners) us.push_back(c.texture[0]);
    // The quad comes out as triangles 0, 1, 2 and 1, 4, 2. Its second triangle takes u 1 and 2
    // from the first rather than 3 and 5 from its own records, so both triangles share one
    // projection of the common edge.
    EXPECT_EQ(us, (std::vector<std::uint16_t>{0, 1, 2, 1, 4, 2, 10, 11, 12, 20, 21, 22}));
    // Screen positions as the GTE gives them (no fine projection): 256 x / z + 160.
    EXPECT_EQ(object.corners[1].screen, (std::array<float, 3>{185, 112, 1000}));
    // The bucket is a quarter of the depth here: 1000 / 4 = 250.
    EXPECT_EQ(object.corners[1].bucket, 250u);
    EXPECT_EQ(object.corners[1].colour, (Rgb8{10, 20, 30}));
    EXPECT_EQ(object.corners[1].texture[1], 101u);
    for (const SceneCorner& c : object.corners) {
        // Without the lit view, the world position and water stay zero and every shore stretch
        // holds the far-off kNoShore.
        for (const auto& stretch : c.shore) EXPECT_EQ(stretch, (std::array<float, 4>{kNoShore, kNoShore, kNoShore, kNoShore}));
        EXPECT_EQ(c.world, (Float3{0, 0, 0}));
        EXPECT_EQ(c.water, 0u);
    }
    ASSERT_EQ(lists.labels.size(), 4u);  // every primitive seen
    EXPECT_EQ(lists.labels[0].label, "chunk 12 group 0");
    // A label keeps the primitive's own corners, four for a quad, not the six emitted for its two
    // triangles.
    EXPECT_EQ(lists.labels[0].corners.size(), 4u);
    EXPECT_EQ(lists.labels[2].label, "chunk 12 group 1");
    EXPECT_EQ(lists.labels[2].status, gte::kProjectionFacingAway);
    EXPECT_EQ(lists.labels[3].label, "chunk 12 group 3");
    EXPECT_EQ(lists.labels[3].status, gte::kProjectionAccepted);
    EXPECT_EQ(lists.labels[3].red_green, 10 | 20 << 8);
    EXPECT_EQ(lists.labels[3].blue, 30u);

    o.keep_labels = false;
    o.fine_projection = true;
    const SceneDrawLists fine = build_scene_draw_lists(capture_of(), scene_of({chunk_draw(12, {3})}), w.set, o);
    EXPECT_TRUE(fine.labels.empty());
    // 256 * 100 / 1000 + 160 is 185.6; the fine projection keeps the fraction that the plain one
    // above cuts to 185.
    EXPECT_EQ(fine.objects[0].corners[1].screen, (std::array<float, 3>{185.6f, 112, 1000}));
}

TEST(SceneDrawLists, LitViewWaterShoreAndCasters) {
    World w;
    std::vector<RenderCorner> both = triangle(1000);
    for (const RenderCorner& c : triangle(1000, 0, 10)) both.push_back(c);
    w.chunk(3, mesh_of({both}));
    light::ModelCache cache;
    LampsContext lamps{cache,
                       [](std::span<const RenderCorner> c, const assets::Atlas*) {
                           std::vector<std::uint8_t> water(c.size(), 0);
                           // Record 4 is the second corner of the second triangle, records 3 to 5.
                           // The first triangle stays dry, so the checks can tell which of the two
                           // receives shore data.
                           water[4] = 1;  // a corner of the second triangle
                           return water;
                       },
                       [](std::span<const RenderCorner> c, std::span<const std::uint8_t>) {
                           std::vector<water::ShoreRecord> r(c.size());
                           // Every corner is given a record, dry ones included, so a missing shore
                           // in the result comes from the list build and not from this data.
                           for (auto& s : r) s = {1, {1, 2, 3, 4}, 5};
                           return r;
                       }};
    SceneListOptions o;
    o.lamps = &lamps;
    scene::CaptureRecord capture = capture_of();
    capture.camera.translation = {0, 0, -10};  // the eye at z 10
    assets::SceneDraw d = chunk_draw(3, {0});
    // The same translation as the camera cancels out, which makes model to world the identity.
    // Corner 1 therefore has world z 1000, though its view depth is 990.
    d.transform.translation = {0, 0, -10};
    const SceneDrawLists lists = build_scene_draw_lists(capture, scene_of({d}), w.set, o);
    ASSERT_TRUE(lists.lit_view.has_value());
    EXPECT_EQ(lists.lit_view->eye, (Float3{0, 0, 10}));
    EXPECT_EQ(lists.lit_view->h, 256.0f);
    ASSERT_EQ(lists.lit_view->casters.size(), 1u);
    EXPECT_EQ(lists.lit_view->casters[0].mesh->size(), 2 * 3 * light::kCasterWordsPerVertex);
    EXPECT_EQ(lists.lit_view->casters[0].model_to_world, kIdentityTransform);
    const auto& corners = lists.objects.at(0).corners;
    ASSERT_EQ(corners.size(), 6u);
    EXPECT_EQ(corners[1].world, (Float3{100, 0, 1000}));
    // Only the normal's axis is checked; its sign is left open.
    EXPECT_NEAR(std::fabs(corners[1].normal[2]), 1.0f, 1e-6);
    EXPECT_EQ(corners[0].shore[0][0], kNoShore);  // no water corner in the first triangle
    // Every corner carries the stretches of all three corners of its triangle, so index 1 here is
    // the stretch of corner 4, read from corner 3.
    EXPECT_EQ(corners[3].shore[1], (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(corners[4].water, 1u);
    EXPECT_EQ(corners[4].shore_distance, 5.0f);
    EXPECT_EQ(cache.water_size(), 1u);
    EXPECT_EQ(cache.lamps_size(), 1u);
}

TEST(SceneDrawLists, SkyCellColoursReplayTheGame) {
    World w;
    w.sky(5, mesh_of({triangle(4000)}));
    scene::CaptureRecord capture = capture_of();
    capture.gte_captured = 1;
    // Gives each control register a different value first; the projection registers are then
    // overwritten, so this loop has to come before those lines.
    for (std::uint32_t k = 0; k < 32; ++k) capture.gte_control[k] = 0x00300000u + k * 0x1111u;
    // Registers 24 and 25 are the screen offsets with 16 fraction bits, and 26 is the projection
    // distance. They repeat the capture's own 160, 112 and 256.
    capture.gte_control[24] = 160u << 16;
    capture.gte_control[25] = 112u << 16;
    capture.gte_control[26] = 256;
    capture.gte_control[27] = static_cast<std::uint32_t>(-100);  // DQA
    capture.gte_control[28] = 0x00800000;                        // DQB
    capture.sky_vertex_xy = 0x00100020;
    capture.sky_vertex_z = 0x0800;
    // The same replay by hand.
    gte::ReplayGte replay = gte::replay_gte_from_capture(capture.gte_control, capture.sky_vertex_xy, capture.sky_vertex_z);
    const scene::FixedTransform t = identity_fixed();
    // The draw's own transform replaces the captured one before any colour is replayed. Registers
    // 0 to 4 hold the rotation with two 16-bit entries to a word, so the diagonal falls in the low
    // halves of 0, 2 and 4; registers 5 to 7 hold the translation.
    corvane::gte_write_control(replay.gte, 0, 4096);
    corvane::gte_write_control(replay.gte, 1, 0);
    corvane::gte_write_control(replay.gte, 2, 4096);
    corvane::gte_write_control(replay.gte, 3, 0);
    corvane::gte_write_control(replay.gte, 4, 4096);
    for (std::uint32_t k = 0; k < 3; ++k) corvane::gte_write_control(replay.gte, 5 + k, static_cast<std::uint32_t>(t.translation[k]));
    const auto tri = triangle(4000);
    std::array<gte::VertexWords, 3> positions{};
    std::array<std::uint32_t, 3> colours{};
    for (std::size_t k = 0; k < 3; ++k) {
        positions[k] = gte::vertex_words(tri[k].position);
        colours[k] = pack_rgb(tri[k].colour);
    }
    const gte::PrimitiveColours want = gte::replay_primitive_colours(replay, positions, colours);
    // If the replay left the colours alone, the checks below could not tell replayed colours from
    // the mesh's own.
    ASSERT_NE(want.colours[0], tri[0].colour);  // the replay changes them

    SceneListOptions o;
    SceneDrawLists lists = build_scene_draw_lists(capture, scene_of({sky_draw(5)}), w.set, o);
    ASSERT_EQ(lists.objects.at(0).corners.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lists.objects[0].corners[k].colour, want.colours[k]);
        EXPECT_EQ(lists.objects[0].corners[k].fog, 0.0f);
    }
    light::ModelCache cache;
    // With both builds empty there is no water, but the lit view is still made. In it a corner
    // keeps the mesh's own colour and carries the replayed fog separately, where the plain lists
    // have the replayed colour and fog 0.
    LampsContext lamps{cache, {}, {}};
    o.lamps = &lamps;
    lists = build_scene_draw_lists(capture, scene_of({sky_draw(5)}), w.set, o);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lists.objects[0].corners[k].colour, tri[k].colour);
        EXPECT_EQ(lists.objects[0].corners[k].fog, want.fog);
    }
    EXPECT_EQ(cache.lamps_size(), 0u);  // a sky cell has no painted lamps
}

TEST(SceneDrawLists, TablesThatDisagreeSkipTheirGroup) {
    World w;
    RenderMesh m = mesh_of({triangle(1000), triangle(1000, 0, 10)});
    // The range would end at 3 + 300 = 303 in a mesh of 6 corners. Group 0 stays valid, so a
    // release build can show that only the bad group is dropped.
    m.group_ranges[1] = {3, 300};  // past the mesh's corners
    w.chunk(1, m);
    const SceneListOptions o;
#ifdef NDEBUG
    const SceneDrawLists lists = build_scene_draw_lists(capture_of(), scene_of({chunk_draw(1, {0, 1})}), w.set, o);
    EXPECT_EQ(lists.drawn, 1u);
    EXPECT_EQ(lists.objects.at(0).corners.size(), 3u);
    // Zero interpolated draws against one scene draw is a length mismatch, and the draw is left
    // out altogether: no empty object appears, unlike for a draw whose primitives are refused.
    InterpolatedTick tick;  // made for another scene: no draws
    SceneListOptions blended;
    blended.interpolated = &tick;
    EXPECT_TRUE(build_scene_draw_lists(capture_of(), scene_of({chunk_draw(1, {0})}), w.set, blended).objects.empty());
#else
    // The debug build stops at its check, so the call runs in a child process, and the message it
    // prints must contain this text.
    EXPECT_DEATH((void)build_scene_draw_lists(capture_of(), scene_of({chunk_draw(1, {0, 1})}), w.set, o),
                 "corner range");
#endif
}

TEST(SceneDrawLists, InterpolatedDrawsUseTheirTransformAndGroups) {
    World w;
    w.chunk(1, mesh_of({triangle(1000), triangle(1000, 0, 10)}));
    InterpolatedTick tick;
    tick.camera = kIdentityTransform;
    InterpolatedDraw d;
    d.transform = kIdentityTransform;
    d.transform.translation = {10, 0, 0};
    // Differs from the scene draw's group 0 on purpose: a first corner with u 10 rather than 0
    // proves that the interpolated list was used.
    d.groups = {1};
    tick.draws.push_back(d);
    SceneListOptions o;
    o.interpolated = &tick;
    o.fine_projection = true;
    const SceneDrawLists lists = build_scene_draw_lists(capture_of(), scene_of({chunk_draw(1, {0})}), w.set, o);
    ASSERT_EQ(lists.objects.at(0).corners.size(), 3u);
    EXPECT_EQ(lists.objects[0].corners[0].texture[0], 10u);
    // The shift of 10 gives 256 * 10 / 1000 + 160 = 162.56. The sum is done in double and rounded
    // once to float, because the comparison is exact.
    EXPECT_EQ(lists.objects[0].corners[0].screen[0], static_cast<float>(256.0 * 10.0 / 1000.0 + 160.0));
}

}  // namespace
}  // namespace tw::remaster::draw::scene_list_tests
