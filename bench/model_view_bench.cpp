// A model view's work on a 2,000-polygon textured model: decoding the TMD,
// loading its texture into a copy of the image and writing the TW3D reply,
// against copying one marked video-memory image (which every view does) in the
// same run. Goal: at most 10 times the copy. The atlas, which samples every
// texel of its tiles, is timed beside it without a goal of its own yet.

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/blob.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/vram/vram.hpp"

namespace {

using namespace tw::core;

using tw::bench::best_of;

}  // namespace

int main() {
  const Bytes tmd = testing::textured_tmd_2000();
  std::vector<std::uint16_t> clut(32, 0x7C1F);
  const Bytes tim = testing::tim_file({8, {0, 480, 32, 1}, clut, {640, 0, 64, 256}, Bytes(64 * 256 * 2, 0x35)});
  const auto base = std::make_unique<vram::MarkedVram>();
  vram::load_tim_into_vram_marked(*base, testing::tim_file({2, {}, {}, {0, 0, 512, 256}, Bytes(512 * 256 * 2, 7)}));

  std::size_t sink = 0;
  const double copy = best_of(20, [&] {
    auto image = std::make_unique<vram::MarkedVram>(*base);
    sink += image->words.words[12345];
  });
  const double decode = best_of(20, [&] { sink += model::decode_tmd_mesh(tmd)->polygons.size(); });
  const double image = best_of(20, [&] {
    auto copy_of = std::make_unique<vram::MarkedVram>(*base);
    sink += vram::load_tim_into_vram_marked(*copy_of, tim);
  });
  auto mesh = *model::decode_tmd_mesh(tmd);
  const double atlas = best_of(20, [&] {
    model::ViewMesh m = mesh;
    sink += model::build_mesh_atlas(m, *base).tiles.size();
  });
  model::ViewMesh with_atlas = mesh;
  const model::MeshAtlas built = model::build_mesh_atlas(with_atlas, *base);
  const double reply = best_of(20, [&] { sink += model::write_mesh_blob(with_atlas, built).size(); });
  const double whole = decode + image + reply;
  std::printf("polygons %zu, atlas %u x %u (sink %zu)\n", mesh.polygons.size(), built.width, built.height, sink % 7);
  std::printf("copy of one MarkedVram  %8.3f ms  (anchor)\n", copy * 1e3);
  std::printf("decode_tmd_mesh         %8.3f ms  %5.2f x\n", decode * 1e3, decode / copy);
  std::printf("image (copy + TIM load) %8.3f ms  %5.2f x\n", image * 1e3, image / copy);
  std::printf("atlas                   %8.3f ms  %5.2f x\n", atlas * 1e3, atlas / copy);
  std::printf("TW3D reply              %8.3f ms  %5.2f x\n", reply * 1e3, reply / copy);
  std::printf("decode + image + TW3D   %8.3f ms  %5.2f x  (goal <= 10 x)\n", whole * 1e3, whole / copy);
  tw::bench::judge_goal(whole / copy <= 10.0, "decode + image + TW3D within 10 x the copy");
  return 0;
}
