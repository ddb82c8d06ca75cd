// One chunk's roster (the serving pack's actors, triggers, room, budget and
// the project's edits) as a share of a 1/60 s frame (goal: at most 0.1), and
// the character sources over 49 synthetic packs against the anchor of a
// CRC-32 over the same pack bytes, measured in the same run (goal: at most
// 30 times it).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/commands/scripts/chars.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;
// About 16.7 ms, so the roster goal of 0.1 is about 1.67 ms.
constexpr double kFrame = 1.0 / 60.0;
constexpr std::uint32_t kPacks = 49;

// Returns the seconds of one call: each round times reps calls together and divides by reps, and
// the fastest round wins, which filters out interruptions by other work. A round of 20 calls
// taking 40 ms counts as 2 ms. reps must be above zero.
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

// Twenty people wearing four looks, two of them posed, and a door to chunk 2.
core::Bytes crowd_pack(std::uint16_t chunk) {
  core::testing::PackSpec spec = core::testing::people_spec(chunk, 20);
  spec.models.assign(4, core::testing::character_model());
  spec.pose_blocks = {core::testing::character_poses()};
  spec.pose_sets = {{{1, 2}, {3}}};
  for (std::size_t i = 0; i < spec.actors.size(); ++i) {
    spec.actors[i].model = static_cast<std::uint8_t>(i % 4);
    // Looks 0 and 1 take the one pose set and looks 2 and 3 get 0xFF, for none; with twenty people
    // that is ten posed and ten unposed.
    spec.actors[i].pose_set = i % 4 < 2 ? 0 : 0xFF;
  }
  // Relies on people_spec having made at least one group with one list in the first table.
  spec.table1[0].lists[0].records.push_back(core::testing::door_words(0, 0, 0, 2, 0, 0));
  return core::testing::build_npc_pack(spec).bytes;
}

}  // namespace

int main() {
  core::testing::place_tables_by_builtin_layouts();
  core::testing::DiscBuilder builder;
  std::vector<core::Bytes> packs;
  for (std::uint32_t n = 0; n < kPacks; ++n) {
    // The chunks cycle through 1, 2 and 3, so of 49 packs 17 are for chunk 1, the one whose roster
    // is timed, and 16 for each of the others.
    packs.push_back(crowd_pack(static_cast<std::uint16_t>(1 + n % 3)));
    builder.file("npc/" + std::to_string(n), packs.back());
  }
  const auto image = [](std::uint16_t x) {
    // 64 × 256 units of two bytes each make 32768 bytes of pixels. The two images placed below, at
    // x = 512 and 576, touch without overlapping.
    return core::testing::tim_file(
        {.flags = 2, .clut_rect = {}, .clut = {}, .image_rect = {x, 0, 64, 256}, .pixels = core::Bytes(64 * 2 * 256, 0)});
  };
  builder.file("sys/2", image(512)).file("sys/7", image(576));
  // Chunk 2 is where the door in each crowd pack leads.
  builder.chunk(2, core::testing::walk_layer_chunk(core::testing::height_layer(-100)));
  editor::state::AppState app;
  app.set_disc(core::testing::open_built_disc(builder.build()));
  // Volatile, so the results added to it count as used and the timed work cannot be dropped.
  volatile std::size_t sink = 0;

  const double t_roster = best_seconds(5, 20, [&] {
    auto r = editor::commands::build_chunk_roster(app, 1, {}, 0);
    // A failed build ends the program, so a refusal is never timed as a fast roster.
    if (!r) std::exit(1);
    sink = sink + r->actors.size();
  });
  std::printf("roster of one chunk %.4f ms, %.4f of a frame (goal <= 0.1)\n", t_roster * 1e3, t_roster / kFrame);
  tw::bench::judge_goal(t_roster / kFrame <= 0.1, "roster of one chunk within 0.1 of a frame");

  const double t_crc = best_seconds(5, 5, [&] {
    uLong crc = crc32_z(0, nullptr, 0);
    // Feeding each CRC into the next gives one checksum over the packs as if joined end to end,
    // without copying them.
    for (const core::Bytes& p : packs) crc = crc32_z(crc, p.data(), p.size());
    sink = sink + crc;
  });
  // Two calls a round against five for the CRC; both times are per call, so the ratio still
  // compares one pass with one pass.
  const double t_sources = best_seconds(5, 2, [&] {
    auto s = editor::commands::chars_sources(app);
    if (!s) std::exit(1);
    sink = sink + s->size();
  });
  std::printf("anchor: CRC-32 of %u packs %.3f ms\n", kPacks, t_crc * 1e3);
  std::printf("sources of %u packs %.3f ms, ratio %.2f (goal <= 30)\n", kPacks, t_sources * 1e3, t_sources / t_crc);
  tw::bench::judge_goal(t_sources / t_crc <= 30, "pack sources within 30 x the CRC");
  return 0;
}
