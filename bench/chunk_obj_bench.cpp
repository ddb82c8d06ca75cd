// The OBJ exchange of a dense chunk: export_chunk_obj followed by
// import_chunk_obj of its map.obj and meta.json, against `assimp info` loading
// the same map.obj in the same run. Goal: ours takes no longer than assimp.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/obj_export.hpp"
#include "tw-core/edit/area/obj_import.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::core::edit;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 56 x 56 gouraud textured quads over a 57 x 57 lattice of varied heights,
// in 56 draw groups: about 151 KB of the 170 KB geometry budget.
ChunkModel dense_chunk() {
  ChunkModel m = new_blank_chunk(7);
  normalise_texture_page(m);
  std::mt19937 rng(7);
  constexpr int kSide = 57;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      // Columns and rows run from -1990 to 1930 in steps of 70, and the heights from 0 to -299.
      // The negation is unsigned and wraps; the cast turns it back into the negative height.
      m.vertices.push_back(Vertex{static_cast<std::int16_t>(c * 70 - 1990), static_cast<std::int16_t>(-(rng() % 300)),
                                  static_cast<std::int16_t>(r * 70 - 1990)});
    }
  }
  // The page number counts columns of 64: an image at x = 640 gives 10.
  const auto tpage = static_cast<std::uint16_t>(m.page.image_rect.x / 64);
  for (int r = 0; r + 1 < kSide; ++r) {
    DrawGroup g;
    for (int c = 0; c + 1 < kSide; ++c) {
      ChunkPolygon p{};
      p.kind = 7;
      p.code = 0x3C;
      p.corners = 4;
      // Vertices were added row by row, so row 1, column 2 is number 59. The highest, 3248, fits
      // the 16-bit index.
      const auto at = [&](int rr, int cc) { return static_cast<std::uint16_t>(rr * kSide + cc); };
      // The corners go left to right on one row and then on the next, not round the edge of the
      // quad.
      p.indices = {at(r, c), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)};
      for (auto& colour : p.colours) colour = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), 128};
      for (auto& uv : p.uv) uv = static_cast<std::uint16_t>(rng());
      p.clut = static_cast<std::uint16_t>(0x7800 | (rng() % 2) * 0x40);
      // The shift comes before the or, so half the polygons on average ask for bit 4: page 10
      // stays 10 or becomes 26.
      p.tpage = static_cast<std::uint16_t>(tpage | (rng() % 2) << 4);
      g.polygons.push_back(p);
    }
    m.groups.push_back(std::move(g));
    // Called after the push because it finds the group by its index in m; the vertices were all
    // added beforehand.
    refresh_group_bounds(m, m.groups.size() - 1);
  }
  return m;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const ChunkModel model = dense_chunk();
  const fs::path dir = fs::temp_directory_path() / ("tw-chunk-obj-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  int status = 0;
  {
    const auto e = export_chunk_obj(model, 7);
    // The temporary stream closes at the end of the statement, so map.obj is complete on disk
    // before assimp opens it.
    std::ofstream(dir / "map.obj", std::ios::binary) << e.obj;
    std::ofstream(dir / "map.mtl", std::ios::binary) << e.mtl;
    std::printf("dense chunk: %zu groups, %zu vertices, map.obj %zu bytes\n", model.groups.size(),
                model.vertices.size(), e.obj.size());
  }
  const std::string assimp = "assimp info '" + (dir / "map.obj").string() + "' > /dev/null 2>&1";
  // Without assimp there is nothing to compare with. The status becomes 1, and control still
  // reaches the removal of the folder at the end.
  if (std::system("command -v assimp > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "assimp is not installed (tools/deps.sh installs assimp-utils)\n");
    status = 1;
  } else {
    double best_ours = 1e9, best_theirs = 1e9;
    for (int round = 0; round < 5 && status == 0; ++round) {
      auto start = std::chrono::steady_clock::now();
      // This side works in memory only, while assimp's time also takes in starting a shell and a
      // process and reading the file.
      const auto e = export_chunk_obj(model, 7);
      auto r = import_chunk_obj(model, e.obj, e.meta);
      best_ours = std::min(best_ours, seconds_since(start));
      // All 56 x 56 = 3136 quads must come back. The check comes after the time is taken; a
      // failure sets status, which ends the loop after this round.
      if (!r || r->report.polygons != 56u * 56u) {
        std::fprintf(stderr, "import failed\n");
        status = 1;
      }
      start = std::chrono::steady_clock::now();
      if (std::system(assimp.c_str()) != 0) status = 1;
      best_theirs = std::min(best_theirs, seconds_since(start));
    }
    // The ratio is printed and judged only if each round passed on both sides, so a failed import
    // or assimp run gives no figure.
    if (status == 0) {
      std::printf("export + import: %.2f ms, assimp info: %.2f ms, ratio %.3f (goal <= 1)\n", best_ours * 1e3,
                  best_theirs * 1e3, best_ours / best_theirs);
      tw::bench::judge_goal(best_ours / best_theirs <= 1, "chunk export + import no slower than assimp info");
    }
  }
  fs::remove_all(dir);
  return status;
}
