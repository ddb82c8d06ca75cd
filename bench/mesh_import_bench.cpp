// Reading a 20,000-triangle mesh (OBJ and GLB) with read_mesh_file and
// converting it with convert_mesh_to_tmd, against `assimp info` on the same
// files in the same run. Goal: no slower than the
// reference tool (ratio ≤ 1). The tool's time includes starting its process,
// as a user importing one file also pays for one read.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "run_timing.hpp"
#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/edit/model/mesh_to_tmd.hpp"
#include "tw-core/testing/meshes.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
double best_of(int rounds, F&& f) {
  double best = 1e9;
  for (int i = 0; i < tw::bench::rounds(rounds); ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!f()) return -1;
    best = std::min(best, seconds_since(start));
  }
  return best;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  namespace t = tw::core::testing;
  const fs::path dir = fs::temp_directory_path() / ("tw-mesh-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // 100 × 100 quads, two triangles each.
  std::ofstream(dir / "grid.obj", std::ios::binary) << t::obj_grid(100, 100);
  const auto glb = t::gltf_grid(100, 100).glb();
  std::ofstream(dir / "grid.glb", std::ios::binary)
      .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));

  int status = 0;
  for (const char* name : {"grid.obj", "grid.glb"}) {
    const fs::path path = dir / name;
    std::size_t faces = 0;
    const double ours = best_of(5, [&] {
      auto mesh = tw::core::edit::meshin::read_mesh_file(path);
      if (!mesh) return false;
      tw::core::model::TextureBinding binding;
      auto tmd = tw::core::edit::model::convert_mesh_to_tmd(*mesh, binding, {}, nullptr);
      if (!tmd) return false;
      faces = tmd->object.primitives.size();
      return true;
    });
    const std::string cmd = "assimp info '" + path.string() + "' > /dev/null 2>&1";
    const double theirs = best_of(3, [&] { return std::system(cmd.c_str()) == 0; });
    if (ours < 0 || theirs < 0) {
      std::fprintf(stderr, "%s: a read failed (is assimp installed?)\n", name);
      status = 1;
      continue;
    }
    std::printf("%s: %zu packets, read and convert %.2f ms, assimp info %.2f ms, ratio %.3f (goal <= 1)\n", name, faces,
                ours * 1e3, theirs * 1e3, ours / theirs);
    tw::bench::judge_goal(ours / theirs <= 1, "mesh read and convert no slower than assimp info");
  }
  fs::remove_all(dir);
  return status;
}
