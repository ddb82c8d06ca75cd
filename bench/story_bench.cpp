// The event pack pass and the story graph over a synthetic game of 49 packs
// (npc/0 to npc/48, random programs), in frames of 1/60 s: the pack list
// with its flag index on a cache miss (goal: at most 2 frames), one story
// graph (at most 2 frames) and a cache hit (at most 0.01 frame). The anchor,
// measured in the same run, is a plain read of the same 49 packs from the
// image; each figure is also given as a ratio to it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/commands/scripts/events.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/story/graph.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/script_programs.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;
constexpr std::uint16_t kPacks = 49;

template <class F>
double best_seconds(int rounds, int reps, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    const std::chrono::duration<double> d = Clock::now() - t0;
    best = std::min(best, d.count() / reps);
  }
  return best;
}

void report(const char* what, double seconds, double anchor, double goal_frames) {
  std::printf("%s %.4f frames (%.4f ms; %.2f x the plain read; goal <= %g frames)\n", what, seconds / kFrame,
              seconds * 1e3, seconds / anchor, goal_frames);
  tw::bench::judge_goal(seconds / kFrame <= goal_frames, what);
}

}  // namespace

int main() {
  core::testing::place_tables_by_builtin_layouts();
  core::testing::DiscBuilder builder;
  std::vector<core::Bytes> packs;
  for (std::uint16_t n = 0; n < kPacks; ++n) {
    packs.push_back(core::testing::build_script_pack(1000 + n, 12, 40).pack.bytes);
    builder.file("npc/" + std::to_string(n), packs.back());
  }
  const auto disc = core::testing::open_built_disc(builder.build());
  volatile std::size_t sink = 0;

  const double t_read = best_seconds(5, 5, [&] {
    for (std::uint16_t n = 0; n < kPacks; ++n) {
      auto bytes = core::fs::read_disc_file(*disc, "npc/" + std::to_string(n));
      if (!bytes) std::exit(1);
      sink = sink + bytes->size();
    }
  });
  std::printf("anchor: plain read of %u packs %.3f ms\n", kPacks, t_read * 1e3);

  const double t_miss = best_seconds(5, 3, [&] {
    const editor::commands::EventsSnapshot s = editor::commands::compute_events_snapshot(*disc, {});
    sink = sink + s.flags.sites.size();
  });
  report("flag index (pack list and flag index, cache miss)", t_miss, t_read, 2);

  std::vector<core::story::StoryPackInput> inputs;
  for (std::uint16_t n = 0; n < kPacks; ++n) inputs.push_back({packs[n], packs.size(), n, {}});
  const double t_story = best_seconds(5, 3, [&] {
    const core::story::StoryGraph g = core::story::build_story_graph(inputs);
    sink = sink + g.pages.size();
  });
  report("story graph", t_story, t_read, 2);

  editor::state::AppState app;
  app.set_disc(disc);
  editor::commands::EventsCache cache;
  const auto run = [](const editor::commands::SnapshotJob& job) {
    return core::CommandResult<editor::commands::SharedEventsSnapshot>(job());
  };
  if (!editor::commands::events_snapshot(app, cache, run)) std::exit(1);
  const double t_hit = best_seconds(5, 1000, [&] {
    auto s = editor::commands::events_snapshot(app, cache, run);
    sink = sink + (*s)->packs.size();
  });
  report("cache hit", t_hit, t_read, 0.01);
  return 0;
}
