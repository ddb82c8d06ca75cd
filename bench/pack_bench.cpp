// Reading NPC packs: 50 synthetic packs of about 200 KB each, made at run
// time; per pack the header, both trigger tables, every actor's ladder in both
// forms and the text pool's strings. Printed as MB/s of pack bytes and as a
// ratio to zlib's crc32_z over the same bytes in the same run.
// Goal: reading takes at most 10 times the CRC's time.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace {

using namespace tw::core;
using testing::PackTriggerGroup;

const int kPacks = tw::bench::sized(50, 1);
const int kRounds = tw::bench::rounds(40);

Bytes make_pack(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  testing::PackSpec spec;
  testing::TmdSpec tmd;
  tmd.objects.push_back({600, 300, std::vector<testing::TmdPrimitive>(400, {4, 5, 0, 0x34}), 0});
  for (int m = 0; m < 7; ++m) spec.models.push_back(testing::tmd_file(tmd));  // about 130 KB
  for (int s = 0; s < 6; ++s) {
    spec.pose_blocks.push_back(Bytes(2000, static_cast<std::uint8_t>(s + 1)));
    spec.pose_sets.push_back({{1, 2, 3, 4}, {5, 6}, {7, 8, 9}});
  }
  for (int l = 0; l < 150; ++l) {
    std::vector<std::uint16_t> ladder;
    const int rungs = pick(0, 3);
    for (int r = 0; r < rungs; ++r) {
      ladder.insert(ladder.end(), {static_cast<std::uint16_t>(0xA000 | pick(1, 0xFFF)), 100, 0, 200, 1024,
                                   0x3005, 0x7010, static_cast<std::uint16_t>(0x0000 | pick(1, 0xFFF))});
      ladder.push_back(0);
    }
    ladder.insert(ladder.end(), {0xA000, 50, 0, 60, 0, 0x3001, 0});
    spec.ladders.push_back(ladder);
  }
  for (int a = 0; a < 300; ++a) {
    testing::PackActor actor;
    actor.model = static_cast<std::uint8_t>(a % 6);
    actor.pose_set = static_cast<std::uint8_t>(a % 6);
    actor.ladder = static_cast<std::size_t>(a % 150);  // ladders shared by two actors
    actor.program = static_cast<std::size_t>(a % 40);
    spec.actors.push_back(actor);
  }
  auto table = [&](int groups) {
    std::vector<PackTriggerGroup> t;
    for (int g = 0; g < groups; ++g) {
      PackTriggerGroup group{static_cast<std::uint16_t>(g + 10), {}};
      for (int l = 0; l < 3; ++l) {
        testing::PackTriggerList list{static_cast<std::uint16_t>(l == 2 ? 0 : pick(1, 4000)), {}};
        for (int r = 0; r < 4; ++r) {
          list.records.push_back(r % 2 ? testing::short_words(1, 2, 10, 3)
                                       : testing::door_words(1, 2, 3, 4, 5, 6, 0, 1, 2));
        }
        group.lists.push_back(list);
      }
      t.push_back(group);
    }
    return t;
  };
  spec.table1 = table(40);
  spec.table2 = table(12);
  spec.table2_place = testing::Table2Place::AfterTable1;
  for (int s = 0; s < 1200; ++s) spec.texts.push_back(Bytes(static_cast<std::size_t>(pick(8, 60)), 0x41));
  for (int p = 0; p < 40; ++p) spec.programs.push_back(Bytes(static_cast<std::size_t>(pick(40, 200)), 0x11));
  return testing::build_npc_pack(spec).bytes;
}

// Everything a pack view reads; the returned count keeps the work alive.
std::uint64_t read_pack(ByteSpan pack) {
  auto h = npc::parse_npc_pack_header(pack);
  if (!h) return 0;
  const ByteSpan dsec = npc::npc_pack_d_section(*h, pack);
  std::uint64_t seen = h->d_span;
  const auto groups = trigger::pack_trigger_tables(*h, pack);
  seen += groups.size() + trigger::count_long_trigger_records(groups);
  for (const npc::ActorRecord& a : h->actors) {
    seen += trigger::scan_ladder_rungs(dsec, a.placement).size();
    seen += trigger::read_placement_ladder(dsec, a.placement).size();
  }
  // The text pool: from the end of the tables up to the lowest program
  // entry, each string ended by 0x00 and padded to 4 from its start.
  const std::uint64_t t1 = 16 * h->actors.size() + 6;
  std::uint64_t at = t1 + trigger::trigger_table_size(dsec, t1).value_or(0);
  if (auto t2 = h->table2_offset(); t2 && *t2 >= at) at = *t2 + trigger::trigger_table_size(dsec, *t2).value_or(0);
  at = (at + 3) / 4 * 4;
  std::uint64_t end = dsec.size();
  for (const npc::ActorRecord& a : h->actors) end = std::min<std::uint64_t>(end, a.script);
  while (at < end) {
    std::uint64_t len = 0;
    while (at + len < end && dsec[at + len] != 0) ++len;
    seen += len;
    at += (len + 1 + 3) / 4 * 4;
  }
  return seen;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::mt19937 rng(1811);
  std::vector<Bytes> packs;
  std::uint64_t bytes = 0;
  for (int i = 0; i < kPacks; ++i) {
    packs.push_back(make_pack(rng));
    bytes += packs.back().size();
  }
  std::printf("%d packs, %.1f KB on average\n", kPacks, static_cast<double>(bytes) / kPacks / 1024.0);

  // Best of three each, alternating.
  double best_read = 1e9, best_crc = 1e9;
  std::uint64_t sink = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
      for (const Bytes& p : packs) sink += read_pack(p);
    }
    best_read = std::min(best_read, seconds_since(start));
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
      for (const Bytes& p : packs) sink += crc32_z(0, p.data(), p.size());
    }
    best_crc = std::min(best_crc, seconds_since(start));
  }
  const double mb = static_cast<double>(bytes) * kRounds / 1e6;
  const double ratio = best_read / best_crc;
  std::printf("pack reading: %.0f MB/s\n", mb / best_read);
  std::printf("crc32_z:      %.0f MB/s\n", mb / best_crc);
  std::printf("ratio: %.2fx the CRC time (goal: at most 10x)\n", ratio);
  tw::bench::judge_goal(ratio <= 10.0, "pack within 10 x the CRC time");
  std::printf("(%llu)\n", static_cast<unsigned long long>(sink & 1));
  return 0;
}
