// Scene play over a synthetic 40-actor pack whose scene talks and then waits
// out the 9000-frame limit: the whole play with every frame captured, the
// report and the playback document written, against the anchor of the same
// world and machine stepped bare for the same frames in the same run (goal:
// at most 4 times it; the play also places the actors, captures every frame
// and writes the document), and per 100 frames as a share of a 1/60 s frame
// (goal: at most 1).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/scene/play.hpp"
#include "tw-core/scene/vm.hpp"
#include "tw-core/scene/world.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::scene;

constexpr std::size_t kBenchActors = 40;
const int kRounds = tw::bench::rounds(5);

std::shared_ptr<const SceneTables> bench_tables() {
  auto t = std::make_shared<SceneTables>();
  for (std::size_t i = 0; i < kTrigEntries; ++i) {
    t->sine[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(static_cast<double>(i) * M_PI / 2048.0)));
    t->arctangent[i] =
        static_cast<std::int16_t>(std::lround(std::atan(static_cast<double>(i) / 1024.0) * 2048.0 / M_PI));
  }
  t->talk_radius_sq = {0, 10000, 22500, 40000};
  t->half_size = {0, 24, 32, 48};
  t->knight_poses.assign(kKnightPoseLists, Animation{0x1001, 0x1002, 0x1003, 0x1004});
  t->baby_poses.assign(kBabyPoseLists, Animation{0x1001, 0x1002});
  t->item_names.assign(kItemNames, "Herb");
  t->toy_names.assign(kToyNames, "Ball");
  return t;
}

testing::BuiltPack bench_pack() {
  testing::PackSpec spec;
  spec.texts = {Bytes{'E', 'l', 'd', 'e', 'r'},
                Bytes{'T', 'h', 'e', ' ', 'r', 'o', 'a', 'd', ' ', 'n', 'o', 'r', 't', 'h', ' ', 'i', 's', ' ', 'c', 'l',
                      'o', 's', 'e', 'd', '.'}};
  Bytes placeholder(6 + 2 * 40 + 1, 0);  // speaker, say, 40 waits, end
  spec.programs = {placeholder};
  testing::PackActor a;
  a.home = 7;
  a.program = 0;
  spec.actors.assign(kBenchActors, a);
  spec.table2_place = testing::Table2Place::None;
  return testing::build_with_programs(spec, [](const testing::BuiltPack& first) {
    const auto op = [](std::uint8_t code, std::uint32_t at) {
      return Bytes{code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
    };
    Bytes p = op(0x1F, first.text_at[0]);
    const Bytes say = op(0x01, first.text_at[1]);
    p.insert(p.end(), say.begin(), say.end());
    for (int i = 0; i < 40; ++i) p.insert(p.end(), {0x27, 0xFF});
    p.push_back(0x00);
    return std::vector<Bytes>{p};
  });
}

template <class F>
double best_of(F&& run) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const testing::BuiltPack pack = bench_pack();
  PlaySetup s;
  s.names = name_inserts(PlayRequest{});
  s.tables = bench_tables();
  s.header = *npc::parse_npc_pack_header(pack.bytes);
  s.pack = pack.bytes;
  s.slot = 2;
  s.chunk = 7;

  std::uint64_t frames = 0, bytes = 0;
  const double t_play = best_of([&] {
    const PlayReport r = play_scene_report(s, {});
    const auto doc = write_playback(r);
    frames = r.frames;
    bytes = doc ? doc->size() : 0;
  });

  // The anchor: the same world and machine, stepped bare for the same frames.
  const ByteSpan dsec = npc::npc_pack_d_section(s.header, s.pack);
  const double t_bare = best_of([&] {
    SceneWorld w = new_scene_world(std::vector<std::uint16_t>(kGridCells, 0xFFFF), s.tables,
                                   Bytes(dsec.begin(), dsec.end()), s.chunk);
    w.actors.resize(kBenchActors);
    for (std::size_t i = 0; i < w.actors.size(); ++i) {
      w.actors[i].flags = actor_flag::shown;
      w.actors[i].chunk = s.chunk;
      w.actors[i].program_offset = s.header.actors[i].script;
    }
    std::vector<Bytes> sources;
    SceneInputs in;
    in.sources = &sources;
    in.hold_frames = [](std::uint32_t n) { return 20 + n; };
    SceneVm m = new_scene_vm(w, 2);
    for (std::uint32_t f = 0; f < frames; ++f) {
      w.frame = f;
      move_knight(w);
      update_camera(w);
      follow_baby(w);
      update_actors(w);
      scene_vm_frame(m, w, in);
    }
  });

  const double ratio = t_play / t_bare;
  const double per_100 = t_play / (static_cast<double>(frames) / 100.0);
  std::printf("anchor: %llu bare frames of %zu actors %.3f ms\n", static_cast<unsigned long long>(frames),
              kBenchActors, t_bare * 1e3);
  std::printf("scene play, %llu frames, %.1f MiB document: %.3f ms, ratio %.2f (goal <= 4)\n",
              static_cast<unsigned long long>(frames), static_cast<double>(bytes) / (1 << 20), t_play * 1e3, ratio);
  tw::bench::judge_goal(ratio <= 4, "scene play within 4 x");
  std::printf("scene play per 100 frames: %.3f frames of 1/60 s (goal <= 1)\n", per_100 * 60.0);
  tw::bench::judge_goal(per_100 * 60.0 <= 1, "100 played frames within a frame");
  return 0;
}
