// Rebuilding NPC packs: 50 synthetic packs of about 170 KB each (models,
// pose blocks, 80 actors: as many characters as a pack may hold, 40 programs quoting a 400-line pool, both
// trigger tables), made at run time. Each rebuild writes 20 edited lines, 2
// edited programs, an added door and a brought character, and reads every
// layer back; its time is printed as a ratio to zlib's crc32_z over the same
// pack bytes in the same run. Then one staging of an actor's program from
// source, as a share of a 1/60 s frame.
// Goals: the rebuild takes at most 40 times the CRC's time; a staging at
// most a quarter of a frame.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace {

using namespace tw::core;

const int kPacks = tw::bench::sized(50, 1);
const int kRounds = tw::bench::rounds(5);
constexpr int kPrograms = 40;
constexpr int kLines = 400;

struct SyntheticPack {
  Bytes bytes;
  std::vector<std::uint32_t> text_at;
  std::vector<std::uint32_t> program_at;
};

SyntheticPack make_pack(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  testing::PackSpec spec;
  testing::TmdSpec tmd;
  tmd.objects.push_back({600, 300, std::vector<testing::TmdPrimitive>(400, {4, 5, 0, 0x34}), 0});
  for (int m = 0; m < 8; ++m) spec.models.push_back(testing::tmd_file(tmd));
  for (int s = 0; s < 6; ++s) {
    spec.pose_blocks.push_back(Bytes(2000, static_cast<std::uint8_t>(s + 1)));
    spec.pose_sets.push_back({{1, 2, 3, 4}, {5, 6}});
  }
  for (int l = 0; l < 150; ++l) spec.ladders.push_back({0xA000, 50, 0, 60, 0, 0x3001, 0});
  for (std::uint32_t a = 0; a < edit::placement::kMaxCharacters; ++a) {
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
  // Each program: 30 say lines, then end; lengths known before the offsets.
  spec.programs.assign(kPrograms, Bytes(30 * 3 + 1, 0));
  auto built = testing::build_with_programs(spec, [](const testing::BuiltPack& first) {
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
  return {std::move(built.bytes), std::move(built.text_at), std::move(built.program_at)};
}

edit::text::PackEdits edits_for(const SyntheticPack& pack) {
  edit::text::PackEdits e;
  for (int i = 0; i < 20; ++i) {
    // Half shrink in place, half grow past their slot and move.
    e.text[pack.text_at[static_cast<std::size_t>(i * 19)]] =
        i % 2 ? std::string("Short") : std::string("A line grown well past the room it had in the pool");
  }
  const auto program = script::parse_script_text("say \"Something new to say\"\nface_knight\nsay @0x" +
                                                 fmt::format("{:04X}", pack.text_at[5]) + "\n")
                           .program;
  e.scripts[pack.program_at[3]] = program;
  e.scripts[pack.program_at[17]] = program;
  edit::door::DoorEdit door;
  door.record.kind = trigger::TriggerKind::Door;
  door.record.x = 300;
  door.record.z = -300;
  door.record.to = 900;
  door.chunk = 12;
  e.doors = {door};
  testing::TmdSpec small;
  small.objects.push_back({40, 20, std::vector<testing::TmdPrimitive>(30, {4, 5, 0, 0x34}), 0});
  e.characters = {{"Visitor", testing::tmd_file(small), {{1, 2, 3}}, Bytes(600, 0x42), 0x0100}};
  return e;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::mt19937 rng(2207);
  std::vector<SyntheticPack> packs;
  std::vector<edit::text::PackEdits> edits;
  std::uint64_t bytes = 0;
  for (int i = 0; i < kPacks; ++i) {
    packs.push_back(make_pack(rng));
    edits.push_back(edits_for(packs.back()));
    bytes += packs.back().bytes.size();
  }
  // Every rebuild must succeed, or the figure measures a refusal.
  for (int i = 0; i < kPacks; ++i) {
    auto r = edit::text::rebuild_pack_text_section(packs[i].bytes, packs[i].bytes, edits[i]);
    if (!r) {
      std::fprintf(stderr, "pack %d: %s: %s\n", i, r.error().code.c_str(), r.error().message.c_str());
      return 1;
    }
  }

  std::uint64_t sink = 0;
  double best_rebuild = 1e9, best_crc = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const auto& p : packs) sink += crc32_z(0, p.bytes.data(), p.bytes.size());
    best_crc = std::min(best_crc, seconds_since(start));
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPacks; ++i) {
      auto r = edit::text::rebuild_pack_text_section(packs[i].bytes, packs[i].bytes, edits[i]);
      sink += r ? r->bytes.size() : 0;
    }
    best_rebuild = std::min(best_rebuild, seconds_since(start));
  }
  const double ratio = best_rebuild / best_crc;
  std::printf("rebuild with read-back: %d packs, %.1f MB, %.1f ms per pack, ratio R = %.1f (goal <= 40)\n", kPacks,
              static_cast<double>(bytes) / 1e6, best_rebuild * 1000.0 / kPacks, ratio);
  tw::bench::judge_goal(ratio <= 40, "rebuild with read-back within 40 x");

  // One staging of an actor's program from source.
  const SyntheticPack& pack = packs.front();
  const std::string source = "face_knight\nsay \"Welcome back, traveller\"\nsay @0x" +
                             fmt::format("{:04X}", pack.text_at[9]) + "\n";
  double best_stage = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    auto staged = edit::script_edit::stage_script_text(pack.bytes, pack.bytes, 4, source, {},
                                                       engine::default_engine_profile());
    best_stage = std::min(best_stage, seconds_since(start));
    if (!staged || !staged->check.plan) {
      std::fprintf(stderr, "staging failed\n");
      return 1;
    }
    sink += staged->pack->size();
  }
  const double frame = 1.0 / 60.0;
  std::printf("script stage: %.2f ms, F = %.2f of a frame (goal <= 0.25)\n", best_stage * 1000.0, best_stage / frame);
  tw::bench::judge_goal(best_stage / frame <= 0.25, "script stage within a quarter of a frame");
  std::printf("(%llu)\n", static_cast<unsigned long long>(sink & 1));
  return 0;
}
