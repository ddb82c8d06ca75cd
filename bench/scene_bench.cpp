// Plays a synthetic 87-actor scene in the preview machine: the Knight, the
// Baby and 85 NPCs that walk their loops, with a program that talks, waits,
// moves the camera, turns an actor and loops. Prints the time per frame and
// the ratio to the game's own 30 frames a second (goal: at least 1000).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "run_timing.hpp"
#include "tw-core/scene/vm.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::scene;

constexpr std::size_t kActors = 87;
constexpr std::uint32_t kFrames = 9000;  // scene play's frame limit

std::shared_ptr<const SceneTables> make_tables() {
  auto t = std::make_shared<SceneTables>();
  for (std::size_t i = 0; i < kTrigEntries; ++i) {
    t->sine[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(static_cast<double>(i) * M_PI / 2048.0)));
    t->arctangent[i] = static_cast<std::int16_t>(std::lround(std::atan(static_cast<double>(i) / 1024.0) * 2048.0 / M_PI));
  }
  t->talk_radius_sq = {0, 10000, 22500, 40000};
  t->half_size = {0, 24, 32, 48};
  t->item_names.assign(kItemNames, "Herb");
  t->toy_names.assign(kToyNames, "Ball");
  t->knight_poses.assign(kKnightPoseLists, Animation{0x1001, 0x1002, 0x1003, 0x1004});
  return t;
}

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put(Bytes& b, std::size_t at, std::string_view text) {
  if (b.size() < at + text.size() + 1) b.resize(at + text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
  b[at + text.size()] = 0;
}

Bytes scene_data() {
  Bytes d(0x400, 0);
  // The program at 0x10: say; cam_actor 30; wait 20; turn 40; sfx; set a flag; say; cam_last; goto 0x10.
  const std::uint8_t program[] = {
      0x01, 0x00, 0x02,  // say @0x200
      0x26, 30,          // cam_actor 30
      0x27, 20,          // wait 20
      0x36, 40,          // turn 40
      0x12, 0x05, 0x00,  // sfx 5
      0x04, 0x81, 0x00,  // set 0x081
      0x02, 0x40, 0x02,  // say2 @0x240
      0x15,              // cam_last
      0x2F, 0x10, 0x00,  // goto 0x10
  };
  std::copy(std::begin(program), std::end(program), d.begin() + 0x10);
  put(d, 0x200, "Welcome to the village,\x07traveller.\x06The road north is closed.");
  put(d, 0x240, "Take care out there!");
  // Walk loops at 0x300: face each way in turn and walk 40 steps.
  const std::uint16_t walk[] = {0x8003, 0x1000, 0x2028, 0x1002, 0x2028, 0x1004, 0x2028, 0x1006, 0x2028, 0x4000};
  for (std::size_t i = 0; i < std::size(walk); ++i) put16(d, 0x300 + 2 * i, walk[i]);
  return d;
}

SceneWorld make_world(const std::shared_ptr<const SceneTables>& tables, const Bytes& data) {
  SceneWorld w = new_scene_world(std::vector<std::uint16_t>(kGridCells, 100), tables, data, 78);
  w.bits = world_bit::scene_running | world_bit::overworld;
  w.actors.resize(kActors);
  for (std::size_t i = 0; i < kActors; ++i) {
    SceneActor& a = w.actors[i];
    a.chunk = 78;
    a.flags = actor_flag::shown;
    a.model = 0;
    a.pose_set = 0;
    a.animations = tables->knight_poses;
    a.x = static_cast<std::int16_t>(-1500 + static_cast<std::int32_t>(i % 10) * 300);
    a.z = static_cast<std::int16_t>(-1500 + static_cast<std::int32_t>(i / 10) * 300);
    a.y = 100;
    a.size_class = static_cast<std::uint8_t>(1 + i % 3);
    if (i >= 2) {
      a.walk_pointer = 0x300;
      a.program_offset = 0x10;
    }
  }
  w.actors[0].x = w.actors[0].z = 0;
  start_baby_trail(w);
  return w;
}

}  // namespace

int main() {
  const auto tables = make_tables();
  const Bytes data = scene_data();
  std::vector<Bytes> sources;
  SceneInputs in;
  in.sources = &sources;
  in.hold_frames = [](std::uint32_t n) { return 10 + n; };

  std::uint64_t frames = 0;
  std::uint64_t scenes = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < 2.0) {
    SceneWorld w = make_world(tables, data);
    SceneVm m = new_scene_vm(w, 2);
    sources.clear();
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      w.frame = f;
      move_knight(w);
      update_camera(w);
      follow_baby(w);
      update_actors(w);
      scene_vm_frame(m, w, in);
      ++frames;
      if (m.finishing && m.finish_frame <= f) break;
    }
    ++scenes;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double per_frame = elapsed / static_cast<double>(frames);
  const double ratio = (1.0 / 30.0) / per_frame;
  std::printf("scene preview, %zu actors: %llu frames in %llu scenes, %.2f us a frame\n", kActors,
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(scenes), per_frame * 1e6);
  std::printf("ratio to the game's 30 frames a second: %.0f x (goal: at least 1000 x)\n", ratio);
  tw::bench::judge_goal(ratio >= 1000.0, "scene preview at least 1000 x the game's 30 frames a second");
  return 0;
}
