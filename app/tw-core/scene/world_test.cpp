/*
 * Exercises the scene world one function at a time: each case builds a small world from the shared
 * fixtures, pokes a few actor, flag or camera fields, calls a motion or query function and checks
 * the fields it changed. Expected numbers follow from made-up tables, flat ground and short
 * hand-written data words, so no real game data is needed. The engine profile is the one piece of
 * state that outlives a case, and new worlds take their flag count from it.
 */
#include "tw-core/scene/world.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::scene {
namespace {

using test::make_tables;
using test::make_world;
using test::scene_exe;
using test::le16s;

TEST(SceneTables, LoadFromTheRetailAddresses) {
  const auto want = make_tables();
  // Besides the normal tables, 2050 bytes of 7 are planted 0x10000 above the arctangent table.
  // That is room for 1025 16-bit entries, index 0 to 1024, so a shifted read can be told apart
  // from the normal one.
  const auto built = scene_exe(*want).exe_bytes_at(exe_address::arctangent + 0x10000, Bytes(2050, 7)).build();
  const auto t = load_exe_trig_tables(built.exe, built.load_address, nullptr);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->sine, want->sine);
  EXPECT_EQ(t->arctangent, want->arctangent);
  EXPECT_EQ(t->talk_radius_sq, want->talk_radius_sq);
  EXPECT_EQ(t->half_size, want->half_size);
  ASSERT_EQ(t->knight_poses.size(), 18u);
  ASSERT_EQ(t->baby_poses.size(), 8u);
  EXPECT_EQ(t->knight_poses[2], (Animation{2, 0x102}));
  EXPECT_EQ(t->knight_poses[3], Animation{});
  EXPECT_EQ(t->baby_poses[1], (Animation{19}));  // list 19 has one frame
  ASSERT_EQ(t->item_names.size(), 215u);
  EXPECT_EQ(t->item_names[7], "Herb");
  EXPECT_EQ(t->item_names[8], "") << "a pointer past the file";
  EXPECT_EQ(t->toy_names[5], "Ball");

  // A layout that moves the arctangent table: the read follows it; a range's end is exclusive.
  layout::Layout moved;
  // A one-byte range is enough, because the table's start address decides the shift. Entry 0 then
  // reads two bytes of 7, giving 0x0707, while the sine table lies outside the range and is read
  // from its usual place.
  moved.main.push_back({exe_address::arctangent, exe_address::arctangent + 1, 0x10000});
  const auto shifted = load_exe_trig_tables(built.exe, built.load_address, &moved);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->arctangent[0], 0x0707);
  EXPECT_EQ(shifted->sine, want->sine);
  // Now the range ends exactly at the table's start. With an exclusive end the address is not
  // covered, so the unshifted table must come back.
  moved.main[0] = {exe_address::arctangent - 1, exe_address::arctangent, 0x10000};
  EXPECT_EQ(load_exe_trig_tables(built.exe, built.load_address, &moved)->arctangent, want->arctangent);
  // The delta carries the read past the loaded file. The error names the address after the shift,
  // not the one before it.
  moved.main[0] = {exe_address::arctangent, exe_address::arctangent + 1, 0x1000000};
  const auto outside = load_exe_trig_tables(built.exe, built.load_address, &moved);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "address 0x81175828 is outside the executable");

  // A table the file does not hold.
  const Bytes cut(built.exe.begin(), built.exe.begin() + 0x8000);
  const auto short_exe = load_exe_trig_tables(cut, built.load_address, nullptr);
  ASSERT_FALSE(short_exe);
  EXPECT_EQ(short_exe.error().code(), "EXE_ADDRESS");
}

TEST(SceneGeometry, PointAlongAndDirections) {
  const auto t = make_tables();
  // Results are (x, z) pairs, so a quarter turn of 1024 moves the whole length from z to x.
  EXPECT_EQ(point_along(*t, 0, 100), std::make_pair(0, 100));
  EXPECT_EQ(point_along(*t, 1024, 100), std::make_pair(100, 0));
  EXPECT_EQ(point_along(*t, 2048, 100), std::make_pair(0, -100));
  EXPECT_EQ(point_along(*t, 3072, 100), std::make_pair(-100, 0));
  // Two zero lengths have no direction. The answer is fixed at 0, so callers need not check for it
  // first.
  EXPECT_EQ(direction_angle(*t, 0, 0), 0);
  EXPECT_EQ(direction_angle(*t, 5, 5), t->arctangent[1024]);  // A = B: index 1024
  EXPECT_EQ(direction_toward(*t, 0, 50), 0);
  EXPECT_EQ(direction_toward(*t, 50, 0), 1024);
  EXPECT_EQ(direction_toward(*t, 0, -50), 2048);
  EXPECT_EQ(direction_toward(*t, -50, 0), 3072);

  // One chunk spans 128 cells of 32 units, 4096 in all. Offsets between chunks can include half a
  // chunk, as the 2048 here shows, and a chunk seen from itself leaves the point unchanged.
  EXPECT_EQ(chunk_offset(5, 7, 0, 0), std::make_pair(4096 - 2048, -4096));
  EXPECT_EQ(chunk_offset(7, 4, 0, 0), std::make_pair(-4096, 0));
  EXPECT_EQ(chunk_offset(7, 7, 3, 4), std::make_pair(3, 4));

  SceneWorld w = make_world({}, 2, 100);
  // The first term is zero, so the index is 64 * 128 + 64 = 8256: z picks the row and x the
  // column, each moved by 2048 and divided by 32. Valid positions run from -2048 to 2047, which is
  // why 2048 and -2049 below give the fallback.
  w.heights[(10 >> 0) * 0 + ((0 + 2048) >> 5) * 128 + ((0 + 2048) >> 5)] = 77;
  EXPECT_EQ(ground_height(w, 0, 0, 5), 77);
  EXPECT_EQ(ground_height(w, 2048, 0, 5), 5);
  EXPECT_EQ(ground_height(w, -2049, 0, 5), 5);
  // Cell 8256 is now past the end of the grid, so a short height list must also give the fallback
  // rather than be read out of bounds.
  w.heights.resize(100);
  EXPECT_EQ(ground_height(w, 0, 0, 5), 5);
}

TEST(SceneFlags, TheEngineRules) {
  engine::set_engine_profile(nullptr);
  SceneWorld w = make_world({});
  EXPECT_EQ(w.flag_count, 512u);
  // Flag 0 tests as set in a fresh world, yet the listing below leaves it out. Setting 248 has no
  // effect, and 511 is the last flag a count of 512 accepts.
  EXPECT_TRUE(flag_test(w, 0));
  flag_set(w, 248);
  EXPECT_FALSE(flag_test(w, 248));
  flag_set(w, 700);
  EXPECT_FALSE(flag_test(w, 700));
  flag_set(w, 511);
  flag_set(w, 512);
  flag_set(w, 3);
  EXPECT_EQ(list_set_flags(w, 0, 672), (std::vector<std::uint16_t>{3, 511}));
  flag_clear(w, 3);
  EXPECT_EQ(list_set_flags(w, 0, 672), (std::vector<std::uint16_t>{511}));

  auto wide = std::make_shared<engine::EngineProfile>(engine::default_engine_profile());
  // 900 is more than the 21 words of 32 bits can hold, so the world's count is held to 672.
  wide->flag_count = 900;
  engine::set_engine_profile(wide);
  EXPECT_EQ(make_world({}).flag_count, 672u);
  // The profile is global. Leaving the wide one in place would change the flag count of worlds
  // built by later tests.
  engine::set_engine_profile(nullptr);
}

TEST(SceneCollisions, TheKnightMeetsTalkersAndNpcsKeepOut) {
  SceneWorld w = make_world({}, 3);
  SceneActor& npc = w.actors[2];
  npc.x = 50;
  npc.flags = 0xC0;
  npc.size_class = 1;  // talk radius 100
  npc.program_offset = 4;
  // The result is the slot that was hit, with 0 for none. The NPC is 50 away, inside its radius of
  // 100, but it counts only while it has a program. Kind 2 is passed over too, unless the Knight
  // carries keeps_speed.
  EXPECT_EQ(collides(w, 0, 0, 0), 2u);
  npc.program_offset = 0;
  EXPECT_EQ(collides(w, 0, 0, 0), 0u);
  npc.program_offset = 4;
  npc.kind = 2;
  EXPECT_EQ(collides(w, 0, 0, 0), 0u);
  w.actors[0].flags |= actor_flag::keeps_speed;
  EXPECT_EQ(collides(w, 0, 0, 0), 2u);
  // An NPC (half size 24 for class 1) keeps out of the square round the Knight and the Baby.
  w.actors[1].x = 200;
  // The Knight at x 0 is the one met here, the Baby being at 200, yet the answer is 1: slot 0
  // already means no hit. The edge is exclusive, so 23 collides and 24 does not.
  EXPECT_EQ(collides(w, 23, 0, 2), 1u);
  EXPECT_EQ(collides(w, 24, 0, 2), 0u);
  EXPECT_EQ(collides(w, 210, 0, 2), 1u);
  EXPECT_EQ(collides(w, 210, 0, 1), 0u) << "the Baby does not bump into herself";
}

// Walk words at D offset 0 for actor 2, its facing already on its target.
SceneWorld walker(std::vector<std::int32_t> words, std::int8_t speed = 4) {
  SceneWorld w = make_world(le16s(words), 3);
  SceneActor& a = w.actors[2];
  a.speed = speed;
  a.x = 500;
  return w;
}

TEST(SceneWalker, WalkWords) {
  {
    SceneWorld w = walker({0x0000, 0x2001});  // wait for flag 0: never
    for (int i = 0; i < 3; ++i) step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].walk_index, 0);
  }
  {
    SceneWorld w = walker({0x2000, 0x2002, 0xF000});  // n = 0 passes at once, then two steps of 4
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].walk_index, 1);
    EXPECT_EQ(w.actors[2].z, 4);
    // Two more calls add only one step: 4 + 4 = 8. The index then rests on 0xF000, which does not
    // move the actor.
    step_walker(w, 2, 2);
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].z, 8);
    EXPECT_EQ(w.actors[2].walk_index, 2);
  }
  {
    SceneWorld w = walker({0xC003}, 0);  // part angle 1 to 3 x 512 at once
    // The call that reaches the angle leaves the index alone. Only the next call finds the target
    // met and moves on, so even an immediate turn takes two calls.
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].part_angle1, 1536);
    EXPECT_EQ(w.actors[2].walk_index, 0);
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].walk_index, 1);
  }
  {
    SceneWorld w = walker({0xD002}, 100);  // facing toward 1024 by at most the speed
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].facing, 100);
  }
  {
    // This word jumps to itself without using up a frame, so an unbounded loop would hang here.
    // Returning at all is part of what is tested.
    SceneWorld w = walker({0x4000});  // back to the first word: bounded per call
    step_walker(w, 2, 2);
    EXPECT_EQ(w.actors[2].walk_index, 0);
  }
}

TEST(SceneLadders, EntriesPlaceOrHide) {
  // Entry 1: flag 5 (clear) -> skipped; entry 2: flag 0 -> marker.
  const Bytes data = le16s({0, 0xA005, 10, 20, 30, 1024, 0xA000, 0x7FFF, -7, 8, 9, 2048});
  {
    // An entry is a word 0xA000 plus the flag number, then x, y, z and facing. After the marker
    // 0x7FFF the position starts one word later, at -7. An actor of kind 3 is still placed and
    // shown there, though the result is -1.
    SceneWorld w = make_world(data, 3);
    w.actors[2].ladder_offset = 2;
    w.actors[2].kind = 3;
    EXPECT_EQ(place_by_ladder(w, 2, -1), -1);
    EXPECT_EQ(w.actors[2].kind, 15);
    EXPECT_NE(w.actors[2].flags & actor_flag::shown, 0);
    EXPECT_EQ(std::make_tuple(w.actors[2].x, w.actors[2].y, w.actors[2].z), std::make_tuple(-7, 8, 9));
    EXPECT_EQ(w.actors[2].facing, 2048);
  }
  {
    // The same marker without kind 3 hides the actor and puts it in state 3.
    SceneWorld w = make_world(data, 3);
    w.actors[2].ladder_offset = 2;
    w.actors[2].flags = actor_flag::shown;
    EXPECT_EQ(place_by_ladder(w, 2, -1), -1);
    EXPECT_EQ(w.actors[2].ladder_state, 3);
    EXPECT_EQ(w.actors[2].flags & actor_flag::shown, 0);
  }
  {
    SceneWorld w = make_world(data, 3);
    // With flag 5 set the first entry wins. It starts at byte 2 and is five words long, so the
    // walk pointer lands on 2 + 10 = 12.
    flag_set(w, 5);
    w.actors[2].ladder_offset = 2;
    EXPECT_EQ(place_by_ladder(w, 2, -1), 0);
    EXPECT_EQ(std::make_tuple(w.actors[2].x, w.actors[2].y, w.actors[2].z, w.actors[2].facing),
              std::make_tuple(10, 20, 30, 1024));
    EXPECT_EQ(w.actors[2].flags, 0xC0) << "no model: shown and on screen";
    EXPECT_EQ(w.actors[2].walk_pointer, 12u);
  }
  {
    SceneWorld w = make_world(le16s({0, 0xA009, 1}), 3);  // nothing matches
    w.actors[2].ladder_offset = 2;
    EXPECT_EQ(place_by_ladder(w, 2, -1), -1);
    EXPECT_EQ(w.actors[2].ladder_state, 3);
  }
}

TEST(SceneKnight, WalksBackwardsUpAStep) {
  SceneWorld w = make_world({}, 2, 100);
  // Ground four units higher from z < -32 on (the Knight faces +z and walks back toward -z).
  for (std::size_t row = 0; row < 63; ++row) {
    // Row 62 ends at 63 * 32 - 2048 = -32, which puts the edge of the step there. A rise of 4 is
    // climbed, not treated as a wall.
    for (std::size_t col = 0; col < 128; ++col) w.heights[row * 128 + col] = 104;
  }
  SceneActor& k = w.actors[0];
  k.flags = actor_flag::shown | actor_flag::busy;
  k.speed = -6;
  w.yaw = 0;
  w.knight_input = 0x1000;  // up
  for (int i = 0; i < 20; ++i) move_knight(w);
  EXPECT_EQ(k.animation, 5);
  EXPECT_LT(k.z, -32);
  EXPECT_EQ(k.y, 104);

  // Here the speed is left as the fixture gives it. The same input now carries the Knight toward
  // +z, 6 units a frame: 5 * 6 = 30.
  SceneWorld flat = make_world({}, 2, 100);
  flat.actors[0].flags = actor_flag::shown | actor_flag::busy;
  flat.yaw = 0;
  flat.knight_input = 0x1000;
  for (int i = 0; i < 5; ++i) move_knight(flat);
  EXPECT_EQ(flat.actors[0].y, 100);
  EXPECT_EQ(flat.actors[0].z, 30);
}

TEST(SceneCamera, FocusLockFramesOrFollows) {
  SceneWorld w = make_world({}, 6);
  w.actors[5].x = 300;
  w.actors[5].z = 300;
  // The low bits name the actor in focus, slot 5, and 0x80 also turns the camera to frame it.
  // Without 0x80 the yaw stays put. Either way the distance is held, and only a lock of 0 lets it
  // move again, by distance_step: 1234 + 40 = 1274.
  w.focus_lock = 0x85;
  w.camera_distance = 1234;
  update_camera(w);
  EXPECT_EQ(w.yaw, static_cast<std::uint16_t>(direction_angle(*w.tables, 300, -300) + 1024));
  EXPECT_EQ(w.camera_distance, 1234);
  w.focus_lock = 5;
  const std::uint16_t yaw = w.yaw;
  update_camera(w);
  EXPECT_EQ(w.yaw, yaw);
  EXPECT_EQ(w.camera_distance, 1234);
  w.focus_lock = 0;
  update_camera(w);
  EXPECT_EQ(w.camera_distance, 1274) << "one step toward home";
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

TEST(SceneActors, TheReportsActorList) {
  Bytes data(0x20, 0);
  const Bytes program = {0x1A, 0x1F, 0x10, 0x00, 0x00};  // nop1a ; speaker @0x10 ; end
  std::copy(program.begin(), program.end(), data.begin() + 4);
  const std::string name = "Amos";
  std::copy(name.begin(), name.end(), data.begin() + 0x10);
  std::vector<SceneActor> actors(5);
  // Offset 0 means no program, so this one starts at 4. Its operand 0x0010 is the little-endian
  // offset of the text, which ends at the zero fill after "Amos".
  actors[2].program_offset = 4;
  actors[2].model = 3;
  actors[3].program_offset = 0;
  actors[4].program_offset = 0x18;  // a program with no text
  const std::uint32_t records[] = {0, 0, 12, 7, 100};
  const auto list = list_scene_actors(actors, data, records);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (SceneActorEntry{"Knight", 0, 0, true, false}));
  EXPECT_EQ(list[1].name, "Baby");
  EXPECT_EQ(list[2], (SceneActorEntry{"Amos", 2, 12, false, true}));
  EXPECT_EQ(list[3].name, "Actor 07");
  EXPECT_EQ(list[4].name, "Actor 100");
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

TEST(SceneCamera, ProjectionOfAPointAtTheEyeStaysInRange) {
  SceneWorld w = make_world({});
  w.camera.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A depth this small sends 1000 * 892 / depth to about 8.9e35. Converting that to a 32-bit
  // integer is undefined in C++, so the result has to be clamped first.
  w.camera.translation = {0, 0, 1e-30f};
  w.camera.projection = 892;
  const Projected far_off = project_point(w, 1000, 1000, 0);
  EXPECT_EQ(far_off.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(far_off.y, std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(far_off.too_near);
  w.camera.translation = {0, 0, 0};
  EXPECT_TRUE(project_point(w, 0, 0, 0).too_near);
  w.camera.translation = {0, 0, 1000};
  const Projected centre = project_point(w, 0, 0, 0);
  EXPECT_EQ(std::make_pair(centre.x, centre.y), std::make_pair(160, 112));
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

TEST(SceneBaby, TheTrailFillsAndShifts) {
  SceneWorld w = make_world({});
  w.actors[0].x = 120;
  w.actors[0].facing = 1024;
  w.actors[1].facing = 7;
  start_baby_trail(w);
  // Points 8 to 19 divide the 120 units between Baby and Knight into twelve parts of 10, so point
  // 19 is 110 and the Knight's own 120 comes next.
  EXPECT_EQ(w.trail[8], (Position{0, 100, 0}));
  EXPECT_EQ(w.trail[19], (Position{110, 100, 0}));
  EXPECT_EQ(w.trail_facing[20], 1024);
  follow_baby(w);  // the Knight stands: she stays and idles
  EXPECT_EQ(w.actors[1].x, 0);
  w.actors[0].x = 130;
  w.actors[0].animation = 2;
  // Point 8 is read before the shift, so she still gets 0. The Knight's previous position, 120,
  // enters at the end and 130 waits in knight_last, so the next call gives her the old point 9,
  // which is 10.
  follow_baby(w);
  EXPECT_EQ(w.actors[1].x, 0) << "she takes point 8 before the shift";
  EXPECT_EQ(w.actors[1].animation, 2);
  EXPECT_EQ(w.trail[18], (Position{110, 100, 0}));
  EXPECT_EQ(w.trail[19], (Position{120, 100, 0}));
  EXPECT_EQ(w.knight_last, (Position{130, 100, 0}));
  w.actors[0].x = 140;
  follow_baby(w);
  EXPECT_EQ(w.actors[1].x, 10);
}

TEST(SceneActorsFrame, APlacedNpcWaitsForTheViewToLetGo) {
  Bytes data(0x20, 0);
  data[0x10] = 0x05;  // walk 5 steps
  data[0x11] = 0x20;
  SceneWorld w = make_world(data, 3);
  w.actors[0].flags = actor_flag::shown;
  SceneActor& npc = w.actors[2];
  npc.model = 0;
  npc.flags = actor_flag::shown;
  npc.ladder_state = 2;
  npc.walk_pointer = 0x10;
  npc.speed = 4;
  npc.x = 50;
  // The camera has to be worked out first, since whether the NPC is in view depends on it.
  update_camera(w);
  update_actors(w);
  EXPECT_EQ(npc.ladder_state, 2) << "held while in view";
  EXPECT_EQ(npc.z, 0);
  npc.x = 2000;
  // The frame that releases the NPC takes no step. Walking starts on the following call, which is
  // why z is 4 and not 8 afterwards.
  update_actors(w);
  EXPECT_EQ(npc.ladder_state, 0) << "let go once out of view";
  update_actors(w);
  EXPECT_EQ(npc.z, 4) << "and walks";

  // Back in view, the NPC would be held again. A fade of 31 counts as a fully dark screen and
  // releases it all the same.
  npc.x = 50;
  npc.ladder_state = 2;
  w.fade = 31;
  update_actors(w);
  EXPECT_EQ(npc.ladder_state, 0) << "a faded screen lets go too";
}

}  // namespace
}  // namespace tw::core::scene
