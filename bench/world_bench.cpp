// The world map sheets and the world index on a synthetic game of 524
// chunks and 50 packs. The sheets (overview at k 128, interiors at tile 256)
// are drawn with the job's workers and with one worker in the same run:
// "sheets speed-up S (N threads)", goal S >= 3 with 4 or more threads. The
// index is built against reading the same files through the same source:
// "index ratio R", goal R <= 3.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/world/chunk_read.hpp"
#include "tw-core/world/map/parallel_chunk_job.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::core;

// Times map drawing, plain file reads and index building over one generated disc. dense_chunk and
// pack_with_doors derive their file contents from an id alone, so each run works on the same data,
// and the later stages reach it through a single WorldSource. Building the disc and loading the
// texture base happen before the first timer starts. The lambdas in main take a worker count and
// return seconds, and the ratios of those seconds go to judge_goal. A stage whose result has the
// wrong size aborts, so a run that did no work can't report a good time.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Discards what f returns. Objects local to f are destroyed before the clock is read again, so
// freeing the pictures or the index counts in the measured time.
template <class F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return seconds_since(start);
}

// 24 x 24 textured quads over a lattice of the whole chunk, in 24 groups, with
// a 64 x 64 4-bit page; the seed varies heights and texture coordinates.
Bytes dense_chunk(std::uint32_t seed) {
  testing::ChunkSpec spec;
  constexpr int kSide = 25;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      // Columns and rows run from 0 to 24, so x and z go from -2040 to 24 * 170 - 2040 = 2040,
      // centred on the origin. The height is 0 down to -199.
      spec.vertices.push_back({static_cast<std::int16_t>(c * 170 - 2040),
                               static_cast<std::int16_t>(-static_cast<int>((seed * 31 + r * 7 + c * 13) % 200)),
                               static_cast<std::int16_t>(r * 170 - 2040)});
    }
  }
  for (int r = 0; r + 1 < kSide; ++r) {
    testing::ChunkSpecGroup group;
    for (int c = 0; c + 1 < kSide; ++c) {
      world::ChunkPolygon p;
      p.kind = 3;
      p.code = 0x2C;
      p.corners = 4;
      // Vertices were pushed row by row, so the index is row * 25 + column. The quad at r 1, c 2
      // gets 27, 28, 52, 53: both corners of one row, then both of the next. The largest index is
      // 624.
      const auto at = [&](int rr, int cc) { return static_cast<std::uint16_t>(rr * kSide + cc); };
      p.indices = {at(r, c), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)};
      p.colours = {world::Rgb{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}};
      p.uv = {0x0000, 0x003F, 0x3F00, 0x3F3F};
      p.clut = 0x7802;
      p.tpage = 10;
      group.polygons.push_back(p);
    }
    spec.groups.push_back(std::move(group));
  }
  spec.image_rect = {640, 0, 16, 64};
  // 16 sixteen-bit words by 64 rows is 2048 bytes, which is 64 x 64 pixels at 4 bits each. The
  // size has to agree with the width and height in image_rect.
  spec.image = Bytes(16 * 64 * 2);
  for (std::size_t i = 0; i < spec.image.size(); ++i) spec.image[i] = static_cast<std::uint8_t>(i * 7 + seed);
  for (std::size_t i = 0; i < spec.clut_entries.size(); ++i) {
    // The cast keeps the low 16 bits, and the set top bit means no entry is zero, whatever the
    // seed.
    spec.clut_entries[i] = static_cast<std::uint16_t>(0x8000 | (i * 2111 + seed));
  }
  return testing::chunk_file(spec);
}

// Pack n names chunks n * 10 to n * 10 + 5, so no two packs share a chunk: pack 3 names 30 to 35.
// With 50 packs the highest is 495, below the 524 chunks on the disc.
Bytes pack_with_doors(std::uint16_t n) {
  testing::PackSpec spec;
  spec.actors.assign(8, testing::PackActor{});
  for (std::uint16_t g = 0; g < 6; ++g) {
    spec.table1.push_back({.chunk = static_cast<std::uint16_t>(n * 10 + g),
                           .lists = {{.flag = 0,
                                      .records = {testing::door_words(0, 0, 0, static_cast<std::uint16_t>(g + 1), 5, 5),
                                                  testing::short_words(1, 1, 10, 0)}}}});
  }
  return testing::build_npc_pack(spec).bytes;
}

}  // namespace

int main() {
  testing::DiscBuilder builder;
  for (std::uint32_t id = 0; id < world::kRetailChunks; ++id) builder.chunk(id, dense_chunk(id));
  for (std::uint16_t n = 0; n < world::kIndexedPacks; ++n) builder.file("npc/" + std::to_string(n), pack_with_doors(n));
  const testing::BuiltDisc built = builder.build();
  const auto disc = testing::open_built_disc(built);
  if (!disc) return 1;
  // The source keeps the address of this object, so it must live as long as the source does.
  const overlay::StagedFiles staged;
  const world::WorldSource source{{disc->image, *disc->table, &staged}, disc->exe};
  const world::TextureBase base = world::load_texture_base(source);
  const std::uint32_t threads = world::chunk_job_threads();
  std::printf("synthetic game: %u chunks, %u packs\n", world::kRetailChunks, world::kIndexedPacks);

  const auto sheets = [&](std::uint32_t n) {
    return timed([&] {
      const auto overview = world::overview_picture(source, base, 128, n);
      const auto interiors = world::interiors_picture(source, base, 256, 20, n);
      // 5120 is 20 * 256, the two figures passed to interiors_picture, and 2304 is 18 * 128.
      // Changing a scale above means changing the width expected here.
      if (overview.width != 2304 || interiors.width != 5120) std::abort();
    });
  };
  const double one = sheets(1);
  const double many = sheets(threads);
  std::printf("sheets: %.3f s with one worker, %.3f s with %u\n", one, many, threads);
  std::printf("sheets speed-up %.2f (%u threads)\n", one / many, threads);
  // With fewer than 4 threads the condition holds whatever the ratio is. With 8 threads, 6.0 s
  // against 1.5 s gives 4.0 and meets the goal.
  tw::bench::judge_goal(threads < 4 || one / many >= 3, "sheets at least 3 x faster on 4 or more threads");

  const double reads = timed([&] {
    std::size_t bytes = 0;
    for (std::uint32_t id = 0; id < world::kRetailChunks; ++id) {
      // A file that can't be read adds nothing and doesn't stop the loop; the run aborts further
      // down if the total is still zero.
      if (auto b = world::read_chunk_file(source.files, id)) bytes += b->size();
    }
    for (std::uint32_t n = 0; n < world::kIndexedPacks; ++n) {
      if (auto b = fs::read_game_file(source.files, "npc/" + std::to_string(n))) bytes += b->size();
    }
    if (bytes == 0) std::abort();
  });
  const auto build_index = [&](std::uint32_t n) {
    return timed([&] {
      const auto built_index = world::build_world_index(source, n);
      if (built_index.chunks.size() != world::kRetailChunks) std::abort();
    });
  };
  // The one-worker time is just printed. The goal compares the threaded build with the reads,
  // which ran one after another on this thread: 0.25 s over 0.10 s is 2.5 and meets it.
  const double index_one = build_index(1);
  const double index = build_index(threads);
  std::printf("index: %.3f s with %u threads (%.3f s with one), reading its files %.3f s\n", index, threads,
              index_one, reads);
  std::printf("index ratio %.2f (goal <= 3)\n", index / reads);
  tw::bench::judge_goal(index / reads <= 3, "world index within 3 x reading its files");
  return 0;
}
