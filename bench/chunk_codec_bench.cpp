// Chunk codec and walk-map speed against anchors measured in the same run:
// parse + encode of a dense chunk near its budgets against copying its 256000
// bytes (goal: at most 300 times the copy), and walk maps of 524 chunks
// against zlib's crc32_z over the same bytes (goal: within 25 times).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/walk_map.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;

// Times reps calls together and divides, so that a call much shorter than the clock's step can
// still be measured. The lowest average of the rounds is kept, as other work on the machine only
// adds time. Both counts must be at least 1.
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

// Builds the same chunk each time from a fixed seed: a flat chunk whose mesh is replaced by random
// geometry and whose heights and zones are overwritten with short runs.
edit::ChunkModel dense_chunk() {
  std::mt19937 rng(11);
  edit::ChunkModel m = edit::new_flat_ground_chunk(1);
  m.groups.clear();
  m.vertices.clear();
  for (int i = 0; i < 8000; ++i)
    m.vertices.push_back({static_cast<std::int16_t>(rng() % 4096 - 2048), static_cast<std::int16_t>(-(rng() % 512)),
                          static_cast<std::int16_t>(rng() % 4096 - 2048)});
  // 256 groups of GT4 and G3 polygons: geometry close to 174080 bytes.
  const std::size_t room = 174080 - 4 - 256 * 16 - 8000 * 8 - 256 * 32;
  // room is what the fixed parts leave: 174080 - 4 - 4096 - 64000 - 8192 = 97788 bytes. At 40
  // bytes a polygon that is 2444, less 10 as a margin: 2434 polygons.
  const std::size_t polys = room / 40 - 10;
  m.groups.resize(256);
  for (std::size_t i = 0; i < polys; ++i) {
    world::ChunkPolygon p;
    p.kind = i % 5 == 0 ? 4 : 7;
    p.corners = world::kind_corners(p.kind);
    // The shift binds before the or: kind 7 gives 0x3C and kind 4 gives 0x30.
    p.code = static_cast<std::uint8_t>(0x20 | p.kind << 2);
    for (auto& idx : p.indices) idx = static_cast<std::uint16_t>(rng() % 8000);
    for (auto& c : p.colours) c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    for (auto& uv : p.uv) uv = static_cast<std::uint16_t>(rng());
    p.clut = 0x7802;
    p.tpage = 0x1A;
    // Dealt out in turn, 2434 polygons put 10 in each of the first 130 groups and 9 in each of the
    // rest.
    m.groups[i % 256].polygons.push_back(p);
  }
  // Walk heights of about 11000 bytes (21 runs a row), zones of about 1300.
  for (std::uint32_t r = 0; r < 128; ++r)
    for (std::uint32_t c = 0; c < 128; ++c) {
      // The heights run from -100 to -148 in steps of 8 and are stored as their 16-bit pattern,
      // -100 as 0xFF9C. Adding r shifts the pattern by one step from row to row, so neighbouring
      // rows differ.
      m.heights[r * 128 + c] = static_cast<std::uint16_t>(-100 - static_cast<int>((c / 6 + r) % 7) * 8);
      m.zones[r * 128 + c] = static_cast<std::uint8_t>((c / 26 + r) % 5);
    }
  return m;
}

}  // namespace

int main() {
  const edit::ChunkModel dense = dense_chunk();
  // Encoded once before the timing, so that a chunk over its budgets stops the bench with a
  // message; the timed loop uses its results unchecked.
  auto encoded = edit::encode_chunk(dense);
  if (!encoded) {
    std::fprintf(stderr, "dense chunk does not encode: %s\n", encoded.error().message.c_str());
    return 1;
  }
  const Bytes file = *encoded;
  const auto sizes = edit::measure_chunk(dense).value();
  std::printf("dense chunk: mesh %u, vertices %u, polygons %u, layerA %u, layerB %u, texture %u\n", sizes.mesh,
              sizes.vertices, sizes.polygons, sizes.layerA, sizes.layerB, sizes.texture);

  Bytes copy(file.size());
  // Results are fed into a volatile so the compiler can't drop the work being timed.
  volatile std::uint8_t sink = 0;
  const double t_copy = best_seconds(5, 2000, [&] {
    std::memcpy(copy.data(), file.data(), file.size());
    // The byte read depends on the last value of sink, and the modulo keeps the index inside the
    // copy.
    sink = sink + copy[static_cast<std::size_t>(sink) * 7 % copy.size()];
  });
  // 20 calls a round against 2000 for the copy: best_seconds returns the time of one call, so the
  // two can still be divided.
  const double t_codec = best_seconds(5, 20, [&] {
    auto m = edit::parse_chunk(file);
    auto b = edit::encode_chunk(*m);
    sink = sink + (*b)[100];
  });
  std::printf("parse + encode: %.1f us; copy of 256000 bytes: %.2f us; ratio %.0f x (goal <= 300 x)\n", t_codec * 1e6,
              t_copy * 1e6, t_codec / t_copy);
  tw::bench::judge_goal(t_codec / t_copy <= 300, "chunk parse + encode within 300 x the copy");

  // 524 synthetic chunks with floors, raised blocks and no-floor holes.
  std::vector<Bytes> chunks;
  chunks.reserve(524);
  for (std::uint32_t id = 0; id < 524; ++id) {
    // The id varies the arguments: id 250 passes -100, 50, 70, 70, 100 and -400. The first is
    // worked out unsigned and wraps, and the cast brings it back to a small negative number, -107
    // for id 7.
    auto h = testing::height_layer(static_cast<std::int16_t>(-100 - id % 50), id % 100, id % 90, id % 100 + 20,
                                   id % 90 + 30, static_cast<std::int16_t>(-400));
    // Eight cells of one row, columns 0, 17 and so on to 119, become holes; the row is id % 128.
    for (std::uint32_t c = 0; c < 128; c += 17) h[(id % 128) * 128 + c] = 0xFFFF;
    chunks.push_back(testing::walk_layer_chunk(h));
  }
  const double t_crc = best_seconds(3, 3, [&] {
    uLong crc = 0;
    // The CRC is carried from chunk to chunk, so one value depends on the bytes of all of them.
    for (const Bytes& c : chunks) crc = crc32_z(crc, c.data(), c.size());
    sink = sink + static_cast<std::uint8_t>(crc);
  });
  const double t_walk = best_seconds(3, 1, [&] {
    for (std::uint32_t id = 0; id < chunks.size(); ++id) {
      const auto map = world::build_walk_map(id, chunks[id], {{0, 0}});
      sink = sink + static_cast<std::uint8_t>(map.stand[1000]);
    }
  });
  std::printf("walk maps of 524 chunks: %.1f ms; crc32_z over the same bytes: %.2f ms; ratio %.1f x (goal <= 25 x)\n",
              t_walk * 1e3, t_crc * 1e3, t_walk / t_crc);
  tw::bench::judge_goal(t_walk / t_crc <= 25, "walk maps within 25 x crc32_z");
  return 0;
}
