// The remaster's scene capture and asset reading.
//
// One synthetic game tick (60 chunk draws of two groups each, 4 characters
// of 10 parts, 8 sky cells) fired through the capture's hook handlers on the
// test machine, then resolved against a warm asset set, against the 1/60 s a
// tick may take: "capture tick R x" (goal 0.03 or less).
// The disc model scan of a builder disc with all 325 scanned files, against
// reading the same files from the image: "scan R x" (goal 4 or less).
//
//   tw_bench_remaster_capture

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "assets/disc_files.hpp"
#include "assets/disc_scan.hpp"
#include "assets/resolve.hpp"
#include "assets/vram_source.hpp"
#include "run_timing.hpp"
#include "testing/guest_scene.hpp"
#include "testing/sky_groups.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace {

using namespace tw::remaster;
using Bytes = std::vector<std::uint8_t>;

// Numbers handed to GuestScene::fire. A tick fires kTickStart first and kTickEnd last; between
// them each kChunk comes before its kChunkMesh calls, and each kNpc before its ten kModel calls.
enum Hook : std::uint32_t { kTickStart = 0, kTickEnd = 1, kChunk = 2, kChunkMesh = 3, kNpc = 4, kModel = 6, kSky = 9 };

// Slot n holds its chunk at kSlotBase + n * kSlotBytes and its chunk number as a halfword at
// kSlotTable + 2 * n. Slots 1 to 3 run from 0x8003E000 up to 0x800C8000, which stays below
// kSkyGroups.
constexpr std::uint32_t kSlotBase = 0x80010000;
constexpr std::uint32_t kSlotBytes = 0x2E000;
constexpr std::uint32_t kSlotTable = 0x801CE800;
constexpr std::uint32_t kInsideNpc = 0x801E9E90 + 0x100;
constexpr std::uint32_t kInsideChunkDraw = 0x801E090C;
// Forty part records of 60 bytes, indexed by character * 10 + part, end at 0x80150960, well before
// the vertices that all of them share.
constexpr std::uint32_t kParts = 0x80150000;
constexpr std::uint32_t kPartVertices = 0x80158000;
constexpr std::uint32_t kModels = 0x80170000;
constexpr std::uint32_t kSkyGroups = 0x80100000;

// A character model: ten objects of 24 + o vertices, each twelve packets of one class.
Bytes character_model(std::uint32_t seed) {
  // Object o depends only on o + seed: object 1 of seed 0 and object 0 of seed 1 both have 25
  // vertices and packets of class 1. Single objects therefore repeat between characters, and only
  // the whole run of ten differs.
  tw::core::testing::TmdSpec spec;
  for (std::uint32_t o = 0; o < 10; ++o) {
    tw::core::testing::TmdObjectSpec object;
    object.vertices = 24 + o + seed;
    object.normals = object.vertices;
    for (int p = 0; p < 12; ++p) {
      tw::core::testing::PacketSpec packet;
      packet.cls = static_cast<std::uint8_t>((o + seed) % 20);
      object.primitives.push_back(tw::core::testing::tmd_packet(packet));
    }
    spec.objects.push_back(object);
  }
  return tw::core::testing::tmd_file(spec);
}

// Every file the scan reads: the character models among them, each file
// some 16 KiB with its model after a header.
tw::core::testing::DiscBuilder scan_disc(const std::vector<Bytes>& characters) {
  tw::core::testing::DiscBuilder disc;
  // Counts across all kinds while k restarts for each, so the first four files scanned are the
  // characters whatever their kind.
  std::uint32_t n = 0;
  for (std::uint8_t kind : assets::kScannedKinds) {
    const assets::FileKindRecord& record = assets::file_kind_record(kind);
    for (std::uint32_t k = 0; k < record.count; ++k, ++n) {
      // The model starts at byte 4096, after a header of one repeated byte. The resize below pads
      // with 0x5A, but would also cut off the end of a model longer than 12,288 bytes.
      Bytes file(4096, static_cast<std::uint8_t>(n));
      const Bytes model = n < characters.size() ? characters[n] : tw::core::testing::tmd_every_class(false, 8 + n);
      file.insert(file.end(), model.begin(), model.end());
      file.resize(16384, 0x5A);
      disc.file(fmt::format("{}/{}", record.prefix, k), std::move(file));
    }
  }
  // These are the chunks main places in slots 1 to 3. Both sides call varied_world_chunk with the
  // same number, so guest memory and disc hold the same chunk.
  for (std::uint32_t c = 401; c <= 403; ++c) disc.chunk(c, tw::core::testing::varied_world_chunk(c));
  return disc;
}

// Fills only the fields used here: twenty packet counts from byte 0, the vertex address at byte 44
// and the vertex count at byte 56.
void put_part_record(testing::GuestScene& g, std::uint32_t at, const assets::ObjectSignature& s) {
  for (std::uint32_t k = 0; k < 20; ++k) g.put_u16(at + 2 * k, s.counts[k]);
  g.put_u32(at + 44, kPartVertices);
  g.put_u16(at + 56, static_cast<std::uint16_t>(s.vertices));
}

}  // namespace

int main() {
  std::vector<Bytes> characters;
  for (std::uint32_t c = 0; c < 4; ++c) characters.push_back(character_model(c));
  const auto built = scan_disc(characters).build();
  const auto opened = tw::core::testing::open_built_disc(built);
  if (!opened) return 1;
  const auto source = std::make_shared<assets::DiscFileSource>(opened);

  // The scan against reading the same files.
  std::vector<std::string> names;
  // Walks the same table as scan_disc, so every name here exists on the built disc.
  for (std::uint8_t kind : assets::kScannedKinds) {
    const assets::FileKindRecord& record = assets::file_kind_record(kind);
    for (std::uint32_t k = 0; k < record.count; ++k) names.push_back(fmt::format("{}/{}", record.prefix, k));
  }
  // The two take turns, so that a busy machine slows both alike.
  std::size_t bytes_read = 0;
  // Kept outside the rounds because the last round's result becomes the asset set's scan.
  assets::DiscModelScan scan;
  double read = 1e30, scanning = 1e30;
  for (int round = 0; round < 20; ++round) {
    read = std::min(read, tw::bench::best_of(1, [&] {
      // Reset on each pass, so the printed total is for one reading of the files; a file that
      // fails to read adds 0.
      bytes_read = 0;
      for (const std::string& name : names) bytes_read += source->read_game_file(name).value_or(Bytes{}).size();
    }));
    scanning = std::min(scanning, tw::bench::best_of(1, [&] { scan = assets::scan_disc_models(*source); }));
  }

  // The tick's memory.
  testing::GuestScene g;
  g.put_capture_guards();
  g.put_matrix(0x1F800098, tw::remaster::scene::FixedTransform{{0, -200, 3000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
  g.put_matrix(0x1F80011C, tw::remaster::scene::FixedTransform{{10, 20, 30}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
  g.set_projection(160, 120, 0x150);
  // The scan is moved from here, so the model count printed at the end comes from set.scan.
  assets::AssetSet set = assets::new_asset_set(source, std::move(scan));
  // Indexed directly by slot; entry 0 stays empty.
  std::vector<std::vector<std::uint32_t>> group_offsets(4);
  for (std::uint16_t slot = 1; slot <= 3; ++slot) {
    const std::uint16_t chunk = static_cast<std::uint16_t>(400 + slot);
    g.put_u16(kSlotTable + 2 * slot, chunk);
    const Bytes file = tw::core::testing::varied_world_chunk(chunk);
    // Capped at the slot size, so a long chunk can't run into the next slot.
    g.put_bytes(kSlotBase + slot * kSlotBytes, std::span(file).first(std::min<std::size_t>(file.size(), kSlotBytes)));
    // Loads the chunk ahead of the timing, and must come before the lookup below, which throws for
    // a chunk not in the set.
    if (!assets::chunk_entry_or_load(set, chunk)) return 1;
    for (const auto& [offset, span] : set.chunks.at(chunk)->group_index) {
      if (group_offsets[slot].size() < 2) group_offsets[slot].push_back(offset);
    }
  }
  // The largest part has 24 + 9 + 3 = 36 vertices, so 64 cover every part record.
  std::vector<tw::remaster::scene::ShortVector> vertices(64, {1, 2, 3});
  g.put_short_vectors(kPartVertices, vertices);
  for (std::uint32_t c = 0; c < 4; ++c) {
    const std::uint32_t tmd = kModels + c * 0x8000;
    g.put_scattered_tmd(tmd, characters[c], tmd + 0x1000, 8, true);
    // The signatures come from the same bytes as the disc's model, so the part records agree with
    // it. Character 2, part 3 is record 23, at kParts + 1380.
    const auto record = assets::build_model_record(0, assets::RamOrigin{}, characters[c]);
    for (std::uint32_t p = 0; p < 10; ++p) put_part_record(g, kParts + (c * 10 + p) * 60, record->object_signatures[p]);
  }
  for (std::uint32_t c = 0; c < 8; ++c) {
    // Each sky cell takes 0x1000 bytes, its group in the first half and its pool in the second.
    g.put_bytes(kSkyGroups + c * 0x1000, testing::sky_group_bytes(20 + c));
    g.put_bytes(kSkyGroups + c * 0x1000 + 0x800, testing::sky_pool_bytes(24 + c));
  }
  const std::vector<std::uint16_t> vram(1024 * 512, 0x4210);

  // Lives across ticks, so each tick has to empty the completed captures it has used.
  tw::remaster::scene::CaptureState state = tw::remaster::scene::new_capture_state();
  const auto reader = g.reader();
  assets::ResolvedScene resolved;
  const auto tick = [&] {
    g.set_call(0x80000000, {});
    g.fire(state, kTickStart);
    for (std::uint32_t d = 0; d < 60; ++d) {
      // Cycles through slots 1, 2, 3, so each chunk is drawn twenty times a tick.
      const std::uint32_t slot = 1 + d % 3;
      const std::uint32_t base = kSlotBase + slot * kSlotBytes;
      g.set_call(0x80000000, {base});
      g.fire(state, kChunk);
      for (std::uint32_t offset : group_offsets[slot]) {
        // Group offsets count from the start of the chunk, so adding the slot's base gives the
        // group's guest address.
        g.set_call(kInsideChunkDraw, {base + offset, 0});
        g.fire(state, kChunkMesh);
      }
    }
    for (std::uint32_t c = 0; c < 4; ++c) {
      g.set_call(0x80000000, {0x80146700 + 56 * c, 0x10000 | (c + 1), kModels + c * 0x8000});
      g.fire(state, kNpc);
      for (std::uint32_t p = 0; p < 10; ++p) {
        g.set_call(kInsideNpc, {kParts + (c * 10 + p) * 60});
        g.fire(state, kModel);
      }
    }
    for (std::uint32_t c = 0; c < 8; ++c) {
      g.set_call(0x80000000, {kSkyGroups + c * 0x1000, kSkyGroups + c * 0x1000 + 0x800});
      g.fire(state, kSky);
    }
    g.set_call(0x80000000, {});
    g.fire(state, kTickEnd);
    // Resolving is part of the timed tick. If no capture was completed, resolved keeps its earlier
    // value.
    if (!state.completed.empty()) {
      resolved = assets::resolve_capture(set, state.completed.back(), reader, vram);
      state.completed.clear();
    }
  };
  // In a smoke run seconds_per_run times its first call, so this is then the only warm-up.
  tick();  // the asset set warms up
  const double per_tick = tw::bench::seconds_per_run(tick);

  // Each tick fires at most 120 chunk mesh hooks and exactly 40 part hooks, figures to hold these
  // totals against.
  std::size_t groups = 0, parts = 0;
  for (const assets::SceneDraw& d : resolved.scene_draws) groups += d.groups.size();
  for (const assets::CharacterDraw& d : resolved.character_draws) parts += d.parts.size();
  std::printf(
      "remaster_capture: %zu scene draws (%zu groups), %zu characters (%zu parts), %zu report lines; tick %.1f us\n",
      resolved.scene_draws.size(), groups, resolved.character_draws.size(), parts, resolved.reports.size(),
      per_tick * 1e6);
  std::printf("remaster_capture: %zu files, %zu bytes; read %.2f ms, scan %.2f ms, %zu models\n", names.size(),
              bytes_read, read * 1e3, scanning * 1e3, set.scan.models.size());
  // Multiplying by 60 divides by the 1/60 s tick: 500 us gives 0.03, exactly the goal.
  std::printf("capture tick %.4f x (goal <= 0.03)\n", per_tick * 60.0);
  std::printf("scan %.3f x (goal <= 4)\n", scanning / read);
  tw::bench::judge_goal(per_tick * 60.0 <= 0.03, "capture tick within 0.03 of a tick");
  tw::bench::judge_goal(scanning / read <= 4, "model scan within 4 x reading the files");
  return 0;
}
