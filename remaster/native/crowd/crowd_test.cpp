/*
 * Checks the crowd from its single steps up to its whole path: which actors are taken, how an
 * animation state moves on, how a script is found in memory, who lands on the widened screen, and
 * which models and poses they get. Actor tables are byte buffers that `put` fills from the records
 * `actor` makes, and guest memory is a lambda or a GuestScene. Where a test steps one CrowdState
 * several times, each call advances the timers, so adding, removing or reordering calls changes
 * the values expected further down.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "native/crowd/crowd.hpp"
#include "native/gte/fixed_maths.hpp"
#include "testing/game_files.hpp"
#include "testing/guest_scene.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::remaster::crowd {
namespace {

// The smallest record crowd_takes accepts; tests then change one thing at a time. Its chunk stays
// 0, so it is taken in any current chunk below 325 but not from 325 up. Position and facing stay
// 0, which puts it straight ahead of the test cameras and gives it the pose rotation_y(2048).
ActorRecord actor() {
    ActorRecord a;
    a.flags = 0x40;
    a.model = 3;
    a.pose_set = 1;
    a.kind = 0;
    return a;
}

// Writes the fields the crowd reads into a 56-byte record.
void put(std::vector<std::uint8_t>& table, std::uint32_t index, const ActorRecord& a) {
    // Values go in low byte first, as the PS1 stores them. Bytes not named here keep what the
    // table held, and the table must already reach past record `index`.
    std::uint8_t* r = table.data() + std::size_t{index} * kActorRecordBytes;
    auto u16 = [&](std::size_t at, std::uint16_t v) { r[at] = std::uint8_t(v), r[at + 1] = std::uint8_t(v >> 8); };
    auto u32 = [&](std::size_t at, std::uint32_t v) { u16(at, std::uint16_t(v)), u16(at + 2, std::uint16_t(v >> 16)); };
    for (std::size_t i = 0; i < 3; ++i) u16(2 * i, static_cast<std::uint16_t>(a.position[i]));
    u16(6, a.chunk);
    u16(12, static_cast<std::uint16_t>(a.facing));
    r[18] = a.flags;
    r[20] = a.animation;
    r[22] = a.model;
    r[23] = a.pose_set;
    u32(24, a.pose_data);
    r[28] = a.pose, r[29] = a.next_pose, r[30] = a.speed, r[31] = a.timer;
    u32(32, a.animation_table);
    r[48] = a.first_step;
    r[50] = a.kind;
    r[52] = a.excluded;
}

TEST(Crowd, WhichActorsAreTaken) {
    struct Case {
        const char* what;
        void (*change)(ActorRecord&);
        std::uint16_t current;
        bool taken;
    };
    // Each row breaks or bends a single condition, so a failure names its rule. 0xC0 AND 0x44 is
    // still 0x40, so the bit 7 row passes the mask test and is refused by bit 7 alone. The rows at
    // 324 and 325 pin both sides of the chunk boundary with the same actor.
    const Case cases[] = {
        {"a plain actor", [](ActorRecord&) {}, 10, true},
        {"flag bit 6 clear", [](ActorRecord& a) { a.flags = 0x00; }, 10, false},
        {"flag bit 2 set", [](ActorRecord& a) { a.flags = 0x44; }, 10, false},
        {"flag bit 7 set", [](ActorRecord& a) { a.flags = 0xC0; }, 10, false},
        {"no model", [](ActorRecord& a) { a.model = 0xFF; }, 10, false},
        {"kind 1", [](ActorRecord& a) { a.kind = 1; }, 10, false},
        {"kind 3", [](ActorRecord& a) { a.kind = 3; }, 10, true},
        {"kind 4", [](ActorRecord& a) { a.kind = 4; }, 10, false},
        {"byte 52 is 2", [](ActorRecord& a) { a.excluded = 2; }, 10, false},
        {"another chunk below 325", [](ActorRecord& a) { a.chunk = 7; }, 324, true},
        {"another chunk from 325", [](ActorRecord& a) { a.chunk = 7; }, 325, false},
        {"its own chunk from 325", [](ActorRecord& a) { a.chunk = 325; }, 325, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActorRecord a = actor();
        c.change(a);
        EXPECT_EQ(crowd_takes(a, c.current), c.taken);
    }
    // The record's bytes read back as written.
    std::vector<std::uint8_t> table(kActorRecordBytes, 0);
    ActorRecord a = actor();
    a.position = {-5, 6, 700};
    a.facing = -1024;
    a.pose_data = 0x80123456;
    a.first_step = 9;
    put(table, 0, a);
    table[50] = 0xA3;  // the kind is the low nibble
    const ActorRecord b = parse_actor(std::span<const std::uint8_t, kActorRecordBytes>(table.data(), kActorRecordBytes));
    EXPECT_EQ(b.position, a.position);
    EXPECT_EQ(b.facing, -1024);
    EXPECT_EQ(b.pose_data, 0x80123456u);
    EXPECT_EQ(b.first_step, 9);
    EXPECT_EQ(b.kind, 3);
}

TEST(Crowd, AnimationStates) {
    ActorRecord a = actor();
    a.timer = 5, a.pose = 1, a.next_pose = 2, a.speed = 30, a.first_step = 4, a.animation = 6;
    const AnimationState fresh = advance_animation(std::nullopt, a, std::nullopt, 0);
    // The braces follow the member order of AnimationState: timer 5, model 3, pose set 1,
    // animation 6, step 4 (from first_step), shown 1, target 2, speed 30. Reordering the members
    // changes what this means.
    EXPECT_EQ(fresh, (AnimationState{5, 3, 1, 6, 4, 1, 2, 30}));  // from the record, no advance

    // Equal shown and target poses keep the timer.
    AnimationState still = fresh;
    still.target = still.shown;
    // With different poses this tick would have given 5 + 30 = 35.
    EXPECT_EQ(advance_animation(still, a, std::nullopt, 0).timer, 5);
    // 200 + 100 passes 255: the target is shown and the timer restarts.
    AnimationState fast = fresh;
    fast.timer = 200;
    fast.speed = 100;
    const AnimationState done = advance_animation(fast, a, std::nullopt, 0);
    EXPECT_EQ(done.timer, 0);
    EXPECT_EQ(done.shown, 2);
    // A new model number starts afresh from the record.
    ActorRecord other = a;
    other.model = 4;
    EXPECT_EQ(advance_animation(fast, other, std::nullopt, 0), (AnimationState{5, 4, 1, 6, 4, 1, 2, 30}));

    // With a script, at timer 0 and no hold, the step moves on and wraps.
    const std::vector<std::uint8_t> script{2, 7, 40, 8, 50};
    // The script has 2 steps: step 0 aims at pose 7 with speed 40, step 1 at pose 8 with speed 50.
    // From step 1 the next is step 0 again, and its speed is added in the same tick, so the timer
    // reads 40 and not 0.
    AnimationState at = fresh;
    at.timer = 0;
    at.step = 1;
    const AnimationState next = advance_animation(at, a, script, 0);
    EXPECT_EQ(next.step, 0);
    EXPECT_EQ(next.target, 7);
    EXPECT_EQ(next.speed, 40);
    EXPECT_EQ(next.timer, 40);
    EXPECT_EQ(advance_animation(at, a, script, 1).step, 1);  // held
    // A changed animation number restarts the steps at 0 before moving on.
    ActorRecord changed = a;
    changed.animation = 9;
    at.step = 0;
    const AnimationState restarted = advance_animation(at, changed, script, 0);
    EXPECT_EQ(restarted.animation, 9);
    EXPECT_EQ(restarted.step, 1);
    EXPECT_EQ(restarted.target, 8);
}

TEST(Crowd, ScriptsFromGameMemory) {
    ActorRecord a = actor();
    a.animation_table = 0x80100000;
    a.animation = 2;
    const std::vector<std::uint8_t> script{2, 1, 10, 2, 20};
    // Entry 2 of the pointer table lies at 0x80100000 + 2 x 4 = 0x80100008, and its bytes, low
    // first, give 0x80100200. The script is 1 + 2 x 2 = 5 bytes long; a request for more gets
    // nothing, so animation_script may not ask for a larger block than the step count calls for.
    const MemoryReader read = [&](std::uint32_t address, std::uint32_t length) -> std::vector<std::uint8_t> {
        if (address == 0x80100008 && length == 4) return {0x00, 0x02, 0x10, 0x80};
        if (address == 0x80100200 && length <= script.size()) return {script.begin(), script.begin() + length};
        return {};
    };
    EXPECT_EQ(animation_script(a, read), (std::vector<std::uint8_t>{2, 1, 10, 2, 20}));
    a.kind = 2;
    EXPECT_FALSE(animation_script(a, read));
    a.kind = 0;
    a.pose_set = 0xFF;
    EXPECT_FALSE(animation_script(a, read));
    a.pose_set = 1;
    a.animation = 3;  // an unreadable pointer: no script
    EXPECT_FALSE(animation_script(a, read));
}

TEST(Crowd, LimitsOfTheWidenedScreen) {
    const ScreenLimits narrow = crowd_limits(16.0 / 9, 1, false, true);
    // The limits lie evenly about the screen's middle: -113 + 433 = 320 and -149 + 661 = 512, the
    // two display widths.
    EXPECT_EQ(narrow.left, -113);
    EXPECT_EQ(narrow.right, 433);
    EXPECT_TRUE(narrow.drawing);
    const ScreenLimits wide = crowd_limits(16.0 / 9, 1, true, true);
    EXPECT_EQ(wide.left, -149);
    EXPECT_EQ(wide.right, 661);
    // Either a wider aspect or a greater distance is enough to start drawing, but neither helps
    // when the capture does not allow the crowd.
    EXPECT_FALSE(crowd_limits(4.0 / 3, 1, false, true).drawing);
    EXPECT_TRUE(crowd_limits(4.0 / 3, 2, false, true).drawing);
    EXPECT_FALSE(crowd_limits(16.0 / 9, 2, false, false).drawing);
}

struct World {
    std::vector<std::uint8_t> table = std::vector<std::uint8_t>(kActorTableRecords * kActorRecordBytes, 0);
    CrowdTick tick;
    // The camera is unturned (4096 is 1.0) and adds 1000 to z, so an actor at the origin stands at
    // depth 1000 and lands on column 160. The zeroed records have flag bit 6 clear and are not
    // taken until a test fills them.
    World() {
        tick.display_mode = 0;
        tick.actor_count = 87;
        tick.crowd_allowed = true;
        tick.camera = {{0, 0, 1000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
        tick.screen_x = 160;
        tick.screen_y = 112;
        tick.h = 256;
    }
    // The reader gives nothing, so no actor has a script and the timers run on the record's own
    // speed. The table span is set at each step, so it refers to this World's table.
    std::vector<PlacedActor> step(CrowdState& s, double aspect, double distance) {
        tick.actor_table = table;
        return step_crowd(s, tick, [](std::uint32_t, std::uint32_t) { return std::vector<std::uint8_t>{}; }, aspect,
                          distance);
    }
};

TEST(Crowd, PlacingActors) {
    World w;
    ActorRecord a = actor();
    a.pose = 0, a.next_pose = 1, a.speed = 10;
    put(w.table, 0, a);  // records 0 and 1 are never taken
    put(w.table, 3, a);
    a.position = {2000, 0, 0};  // 160 + 2000 x 256 / 1000 = 672: beyond 16:9's right edge
    put(w.table, 4, a);
    a.position = {0, 1000, 0};  // 256 + 112 + 40 is past 340
    put(w.table, 5, a);
    a.position = {0, 0, -1000};  // at the camera's plane
    put(w.table, 6, a);
    // Back in plain view, so that only its index can keep record 80 out.
    a.position = {0, 0, 0};
    put(w.table, 80, a);  // beyond the records looked at

    CrowdState s;
    {
        SCOPED_TRACE("4:3 at distance 1: nothing placed, but the states are kept");
        EXPECT_TRUE(w.step(s, 4.0 / 3, 1).empty());
        // Records 3 to 6 are taken. Being off screen or behind the camera stops an actor from
        // being placed, not from being animated, so it does not restart when it comes into view.
        EXPECT_EQ(s.animations.size(), 4u);
        // The first tick only copies the record; the speed of 10 is added from the second tick on.
        EXPECT_EQ(s.animations.at(3).timer, 0);
        (void)w.step(s, 4.0 / 3, 1);
        EXPECT_EQ(s.animations.at(3).timer, 10);  // advanced
    }
    const std::vector<PlacedActor> placed = w.step(s, 16.0 / 9, 1);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].index, 3u);
    EXPECT_EQ(placed[0].screen_x, 160);
    // Third step on the same state: 0, 10, 20.
    EXPECT_EQ(placed[0].animation.timer, 20);
    EXPECT_EQ(placed[0].pose.rotation, gte::rotation_y(2048).rotation);
    EXPECT_EQ(placed[0].model_view, gte::compose_rotation(w.tick.camera, placed[0].pose));

    // An actor no longer taken loses its state; no world view, no crowd.
    w.table[3 * kActorRecordBytes + 22] = 0xFF;
    (void)w.step(s, 16.0 / 9, 1);
    // Were the actor taken again, it would start afresh from its record.
    EXPECT_FALSE(s.animations.contains(3));
    w.tick.display_mode = 2;
    EXPECT_TRUE(w.step(s, 16.0 / 9, 2).empty());
    w.tick.display_mode = 0;
    w.tick.camera_chunk_state = 2;
    EXPECT_TRUE(w.step(s, 16.0 / 9, 2).empty());
}

TEST(Crowd, TheTickOfACaptureRecord) {
    scene::CaptureRecord r;
    r.display_mode = 1;
    r.actor_table.assign(kActorTableRecords * kActorRecordBytes, 0);
    put(r.actor_table, 2, actor());
    r.area_word = 400;
    // The chunk at origin zero comes second and differs from area_word's 400, so the expected 330
    // can come neither from taking the first chunk nor from reading the area word.
    for (const auto& [origin, id] : {std::pair{scene::Vec3i{2048, 0, -4096}, 401}, std::pair{scene::Vec3i{}, 330}}) {
        scene::ChunkDraw draw;
        draw.origin = origin;
        draw.chunk_id = static_cast<std::uint16_t>(id);
        r.chunks.push_back(draw);
    }
    r.camera = {{1, 2, 3}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
    r.screen_offset_x = 256;
    r.screen_offset_y = 120;
    r.projection_distance = 300;
    struct Case {
        std::array<std::uint32_t, 3> words;  // actor count, mode word, hold word
        bool crowd_allowed;
    };
    // 0x4 sets bit 2 alone and 0xFB sets the other seven low bits, so the answer must depend on
    // that bit and no other of them.
    for (const Case& c : {Case{{40, 0x4, 0}, true}, Case{{3, 0xFB, 7}, false}}) {
        SCOPED_TRACE(c.words[1]);
        r.tick_end_words = c.words;
        const CrowdTick t = crowd_tick(r);
        EXPECT_EQ(t.display_mode, 1);
        // The same pointer, not merely equal bytes: the tick borrows the record's table.
        EXPECT_EQ(t.actor_table.data(), r.actor_table.data());
        EXPECT_EQ(t.actor_table.size(), r.actor_table.size());
        EXPECT_EQ(t.actor_count, c.words[0]);
        EXPECT_EQ(t.crowd_allowed, c.crowd_allowed);
        EXPECT_EQ(t.hold, c.words[2]);
        EXPECT_EQ(t.current_chunk, 330);  // the loaded chunk at the camera
        EXPECT_EQ(t.camera_chunk_state, 0);
        EXPECT_EQ(t.camera, r.camera);
        EXPECT_EQ(t.screen_x, 256);
        EXPECT_EQ(t.screen_y, 120);
        EXPECT_EQ(t.h, 300);
    }
    r.tick_start_byte = 2;  // a battle
    // With this value step_crowd places no one, whatever the view.
    EXPECT_EQ(crowd_tick(r).camera_chunk_state, 2);
}

// A model of `parts` objects (4, 3, ... vertices, one triangle each).
std::vector<std::uint8_t> model_file(std::uint32_t parts) {
    core::testing::TmdSpec spec;
    for (std::uint32_t p = 0; p < parts; ++p) {
        core::testing::TmdObjectSpec o;
        // Unequal counts, 4 and then 3, keep the body and the second part from passing for each
        // other in the comparisons. The subtraction is unsigned, so `parts` has to stay small.
        o.vertices = 4 - p;
        o.primitives.push_back(core::testing::TmdPrimitive{4, 3, 0, 0x20, {0x11111111u * (p + 1)}});
        spec.objects.push_back(o);
    }
    return core::testing::tmd_file(spec);
}

TEST(Crowd, PlacedActorsGetTheirModelsAndPoses) {
    testing::GuestScene ram;
    // Model 3 has two parts, model 4 one; model 5's pointer leads nowhere
    // readable; model 6's to bytes that are no model.
    ram.put_scattered_tmd(0x80100000, model_file(2), 0x80110000, 8, true);
    ram.put_scattered_tmd(0x80120000, model_file(1), 0x80130000, 8, true);
    // A pointer is 4 bytes, so model 3 is at offset 12, model 4 at 16, model 5 at 20 and model 6
    // at 24.
    ram.put_u32(kModelPointerTable + 12, 0x80100000);
    ram.put_u32(kModelPointerTable + 16, 0x80120000);
    ram.put_u32(kModelPointerTable + 20, 0x80170000);
    ram.put_u32(kModelPointerTable + 24, 0x80160000);
    ram.put_u32(0x80160000, 0x12345678);
    // Pose 1 moves vertex 0 by 256 along x.
    const std::vector<core::model::Pose> poses{{0, {{256, 0, 0}}, 0, {}}};
    ram.put_bytes(0x80140000, core::model::write_pose_block(poses));
    std::uint32_t model_header_reads = 0;
    const auto guest = ram.reader();
    const MemoryReader read = [&](std::uint32_t address, std::uint32_t length) -> std::vector<std::uint8_t> {
        if (address == 0x80170000) return {};
        // Counts only the 12-byte reads of model 3's header. Reading the 64 bytes of a cache key
        // has another length and is not counted, so the total tells how often the model was built.
        if (address == 0x80100000 && length == 12) ++model_header_reads;
        return guest(address, length);
    };

    scene::CaptureRecord capture;
    capture.display_mode = 0;
    capture.actor_table.assign(kActorTableRecords * kActorRecordBytes, 0);
    capture.tick_end_words = {87, 0x4, 0};  // 87 actors, the crowd allowed, no hold
    capture.camera = {{0, 0, 1000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
    capture.screen_offset_x = 160;
    capture.screen_offset_y = 112;
    capture.projection_distance = 256;
    capture.area_word = 300;  // below 325: actors of any chunk
    ActorRecord a = actor();
    a.pose_data = 0x80140000;
    // Shown pose 0 moves towards pose 1 by 64 a tick, starting from timer 0.
    a.next_pose = 1;
    a.speed = 64;
    put(capture.actor_table, 3, a);  // posed, kind 0
    ActorRecord tall = actor();
    tall.kind = 3;
    tall.first_step = 5;
    tall.position = {10, -20, 30};
    put(capture.actor_table, 4, tall);  // body and second part
    tall.model = 4;
    put(capture.actor_table, 5, tall);  // kind 3 with one part: not drawn
    ActorRecord other = actor();
    for (const std::uint8_t model : {5, 6}) {
        other.model = model;
        put(capture.actor_table, model + 1u, other);  // actors 6 and 7: no model
    }

    assets::AssetSet set = assets::new_asset_set(std::make_shared<testing::GameFiles>(), {});
    CrowdState state = new_crowd_state();
    const auto first = build_crowd(state, capture, read, set, 16.0 / 9, 1);
    // Five actors stand in view, but 5 lacks the second part its kind needs, and 6 and 7 have no
    // model.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].actor, 3u);
    EXPECT_EQ(first[1].actor, 4u);
    ASSERT_NE(first[0].model, nullptr);
    EXPECT_EQ(first[0].model->label, "RAM 0x80100000");
    EXPECT_EQ(first[0].model->chunk, 300);
    // Both actors use model 3 and share one object through the cache.
    EXPECT_EQ(first[0].model, first[1].model);
    // A reference into the model, which `first` keeps alive to the end of the test.
    const std::vector<assets::CrowdPoint>& rest = first[0].model->parts[0];

    // Actor 3: one instance at the body's rest shape (pose 0 at 256 this tick).
    ASSERT_EQ(first[0].instances.size(), 1u);
    const CrowdInstance& body = first[0].instances[0];
    EXPECT_EQ(body.vertices, rest);
    EXPECT_EQ(body.part, 0);
    EXPECT_EQ(body.flag, 0);
    EXPECT_EQ(body.pose.rotation, gte::rotation_y(2048).rotation);
    EXPECT_EQ(body.model_view, gte::compose_rotation(capture.camera, body.pose));

    // Actor 4: the body unposed (flag 1), then the second part over it.
    ASSERT_EQ(first[1].instances.size(), 2u);
    EXPECT_EQ(first[1].instances[0].vertices, rest);
    EXPECT_EQ(first[1].instances[0].flag, 1);
    const CrowdInstance& second = first[1].instances[1];
    EXPECT_EQ(second.vertices, first[1].model->parts[1]);
    EXPECT_EQ(second.part, 1);
    EXPECT_EQ(second.flag, 1);
    EXPECT_EQ(second.pose.rotation, gte::rotation_y(160).rotation);
    // The second part has its own turn, 160 against the body's 2048, and is moved up by 50, since
    // y grows downwards: -20 becomes -70. Both come from first_step, here 5.
    EXPECT_EQ(second.pose.translation, (scene::FixedPoint3{10, -20 - 50, 30}));
    EXPECT_EQ(second.model_view, gte::compose_rotation(capture.camera, second.pose));

    // The next tick the timer is 64: a quarter of pose 1. Models and pose
    // data are read once, failures included.
    const auto next = build_crowd(state, capture, read, set, 16.0 / 9, 1);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(state.animations.at(3).timer, 64);
    // Vertex 0 is moved by 256 x 64 / 256 = 64 along x; the other vertices stay at rest.
    std::vector<assets::CrowdPoint> quarter = rest;
    quarter[0][0] = static_cast<std::int16_t>(quarter[0][0] + 64);
    EXPECT_EQ(next[0].instances[0].vertices, quarter);
    EXPECT_EQ(model_header_reads, 1u);
    // A failure is kept only where the 64 bytes of its key could be read, as for model 6.
    EXPECT_EQ(state.models.size(), 3u);  // models 3, 4 and 6 (none); 5's header could not be read
    // Only actor 3 gets as far as pose data: actor 4 is of kind 3 and stays unposed, and the
    // others are left out.
    EXPECT_EQ(state.poses.size(), 1u);

    // A 4:3 view at the game's distance draws no one.
    EXPECT_TRUE(build_crowd(state, capture, read, set, 4.0 / 3, 1).empty());
}

}  // namespace
}  // namespace tw::remaster::crowd
