// One dry run of a dialogue stage on the library's side, as edits_text_stage
// runs it on each change the Text page sends: a synthetic pack of about
// 200 KB (models, pose blocks, 300 actors, 40 programs quoting a 400-line
// pool, both trigger tables) with 20 edited lines, half of them moved; the
// pack rebuilt from its layers with the text layer replaced and its text
// read back against what was sent, which gives the reply's changed lines. The best of a
// few rounds is printed as a share of a 1/60 s frame; the whole text state
// of the result (a second rebuild) follows for comparison.
// Goal: F <= 0.5.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace {

using namespace tw::core;

const int kRounds = tw::bench::rounds(7);
constexpr int kPrograms = 40;
constexpr int kLines = 400;

testing::BuiltPack make_pack(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  testing::PackSpec spec;
  testing::TmdSpec tmd;
  tmd.objects.push_back({600, 300, std::vector<testing::TmdPrimitive>(400, {4, 5, 0, 0x34}), 0});
  for (int m = 0; m < 9; ++m) spec.models.push_back(testing::tmd_file(tmd));
  for (int s = 0; s < 6; ++s) {
    spec.pose_blocks.push_back(Bytes(2000, static_cast<std::uint8_t>(s + 1)));
    spec.pose_sets.push_back({{1, 2, 3, 4}, {5, 6}});
  }
  for (int l = 0; l < 150; ++l) spec.ladders.push_back({0xA000, 50, 0, 60, 0, 0x3001, 0});
  for (int a = 0; a < 300; ++a) {
    testing::PackActor actor;
    actor.model = static_cast<std::uint8_t>(a % 6);
    actor.pose_set = static_cast<std::uint8_t>(a % 6);
    actor.ladder = static_cast<std::size_t>(a % 150);
    actor.program = static_cast<std::size_t>(a % kPrograms);
    spec.actors.push_back(actor);
  }
  auto table = [&](int groups) {
    std::vector<testing::PackTriggerGroup> t;
    for (int g = 0; g < groups; ++g) {
      testing::PackTriggerGroup group{static_cast<std::uint16_t>(g + 10), {}};
      for (int l = 0; l < 3; ++l) {
        testing::PackTriggerList list{static_cast<std::uint16_t>(l == 2 ? 0 : pick(1, 400)), {}};
        list.records.push_back(testing::door_words(1, 2, 3, 4, 5, 6, 0, 1, 2));
        list.records.push_back(testing::short_words(1, 2, 10, 3));
        group.lists.push_back(list);
      }
      t.push_back(group);
    }
    return t;
  };
  spec.table1 = table(20);
  spec.table2 = table(10);
  spec.table2_place = testing::Table2Place::AfterTable1;
  for (int s = 0; s < kLines; ++s) spec.texts.push_back(Bytes(static_cast<std::size_t>(pick(8, 30)), 0x41));
  spec.programs.assign(kPrograms, Bytes(30 * 3 + 1, 0));
  return testing::build_with_programs(spec, [](const testing::BuiltPack& first) {
    std::vector<Bytes> programs;
    for (int p = 0; p < kPrograms; ++p) {
      Bytes program;
      for (int k = 0; k < 30; ++k) {
        const std::uint32_t line = first.text_at[static_cast<std::size_t>((p * 30 + k) % kLines)];
        program.insert(program.end(), {0x01, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8)});
      }
      program.push_back(0x00);
      programs.push_back(std::move(program));
    }
    return programs;
  });
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::mt19937 rng(4007);
  const testing::BuiltPack pack = make_pack(rng);
  std::map<std::uint32_t, std::string> edits;
  for (int i = 0; i < 20; ++i) {
    edits[pack.text_at[static_cast<std::size_t>(i * 19)]] =
        i % 2 ? std::string("Short") : std::string("A line grown well past the room it had{nl}in the pool");
  }
  const auto strip = edit::character::pack_without_added_characters;

  std::uint64_t sink = 0;
  double best = 1e9, best_state = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    auto rebuilt = edit::text::pack_with_text_edits(pack.bytes, pack.bytes, edits);
    if (!rebuilt) {
      std::fprintf(stderr, "%s: %s\n", rebuilt.error().code.c_str(), rebuilt.error().message.c_str());
      return 1;
    }
    best = std::min(best, seconds_since(start));
    if (rebuilt->lines.size() != edits.size()) {
      std::fprintf(stderr, "the dry run did not read back its %zu lines\n", edits.size());
      return 1;
    }
    start = std::chrono::steady_clock::now();
    auto state = edit::text::pack_text_changes(pack.bytes, rebuilt->pack.bytes, strip);
    auto report = state ? edit::text::pack_with_text_edits(pack.bytes, rebuilt->pack.bytes, edit::text::text_layer(*state))
                        : decltype(rebuilt)(std::unexpected(state.error()));
    best_state = std::min(best_state, seconds_since(start));
    if (!report) return 1;
    sink += report->pack.bytes.size() + rebuilt->pack.bytes.size();
  }
  const double frame = 1.0 / 60.0;
  std::printf("pack of %zu B, %zu edited lines: dry run %.2f ms, text state of the result %.2f ms\n", pack.bytes.size(),
              edits.size(), best * 1000.0, best_state * 1000.0);
  std::printf("text stage %.2f of a frame (goal <= 0.5)\n", best / frame);
  tw::bench::judge_goal(best / frame <= 0.5, "text stage within half a frame");
  std::printf("(%llu)\n", static_cast<unsigned long long>(sink & 1));
  return 0;
}
