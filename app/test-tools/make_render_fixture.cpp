// Writes the scene of the page renderer's comparison test into a folder:
// a textured chunk of 4 × 4 flat quads at height 0 as the chunk view's mesh
// reply (mesh.tw3d), and the top-down rasteriser's picture of the same chunk
// (top.rgba, 398 × 224 RGBA rows from the top) at the scale the page's
// console mode gives it from 5000 units straight above with focal length 512.
//
//   tw_make_render_fixture <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "editor/commands/models/render3d.hpp"
#include "tw-core/raster/raster.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/vram/vram.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

using tw::core::Bytes;
namespace ct = tw::core::testing;
namespace world = tw::core::world;

constexpr std::uint32_t kWidth = 398, kHeight = 224;
constexpr float kScale = 512.0f / 5000.0f;

// 64 × 64 texels of 4 bits, each texel's colour index (x + 3 y) mod 16, over
// sixteen colours far apart; each quad shows its top-left 4 × 4.
Bytes checker_chunk() {
  ct::ChunkSpec spec;
  spec.page_flags = 0x08;
  spec.clut_rect = {32, 480, 16, 1};
  spec.clut_entries.clear();
  for (std::uint16_t i = 0; i < 16; ++i) {
    const auto r = static_cast<std::uint16_t>((i * 7) % 32), g = static_cast<std::uint16_t>((i * 13 + 5) % 32),
               b = static_cast<std::uint16_t>((31 - 2 * i) % 32);
    spec.clut_entries.push_back(static_cast<std::uint16_t>(r | g << 5 | b << 10));
  }
  spec.image_rect = {640, 0, 16, 64};
  spec.image.assign(16 * 64 * 2, 0);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; x += 2) {
      const auto lo = static_cast<std::uint8_t>((x + 3 * y) % 16), hi = static_cast<std::uint8_t>((x + 1 + 3 * y) % 16);
      spec.image[y * 32 + x / 2] = static_cast<std::uint8_t>(lo | hi << 4);
    }
  }
  ct::ChunkSpecGroup group;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      const auto first = static_cast<std::uint16_t>(spec.vertices.size());
      const auto x0 = static_cast<std::int16_t>(-1024 + 512 * col), z0 = static_cast<std::int16_t>(1024 - 512 * row);
      // Top-left, top-right, bottom-left, bottom-right as seen from above.
      spec.vertices.push_back({x0, 0, z0});
      spec.vertices.push_back({static_cast<std::int16_t>(x0 + 512), 0, z0});
      spec.vertices.push_back({x0, 0, static_cast<std::int16_t>(z0 - 512)});
      spec.vertices.push_back({static_cast<std::int16_t>(x0 + 512), 0, static_cast<std::int16_t>(z0 - 512)});
      world::ChunkPolygon quad;
      quad.indices = {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2),
                      static_cast<std::uint16_t>(first + 3)};
      quad.corners = 4;
      quad.kind = 3;  // FT4
      quad.code = 0x2C;
      quad.uv = {0x0000, 0x0004, 0x0400, 0x0404};
      quad.tpage = 10;      // column 640, 4-bit
      quad.clut = 0x7802;   // (32, 480)
      quad.colours = {world::Rgb{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}};
      group.polygons.push_back(quad);
    }
  }
  spec.groups.push_back(group);
  return ct::chunk_file(spec);
}

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_make_render_fixture <folder>";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const Bytes chunk = checker_chunk();
  const auto mesh = tw::editor::commands::chunk_mesh_reply(chunk, std::nullopt, std::nullopt, {});
  const auto geometry = world::decode_chunk_geometry(chunk);
  if (!mesh || !geometry) {
    std::fprintf(stderr, "the fixture chunk does not decode\n");
    return 1;
  }
  const auto image = tw::core::vram::chunk_view_vram_for_meshes(std::nullopt, std::nullopt, {}, chunk);
  auto target = tw::core::raster::new_raster_target(kWidth, kHeight, 0xFF000000u);
  const tw::core::raster::TopDownView view{kScale, -(kWidth / 2.0f) / kScale, (kHeight / 2.0f) / kScale};
  tw::core::raster::rasterize_chunk_mesh(target, *geometry, &image->words, view, false);
  if (!write(folder / "mesh.tw3d", *mesh) || !write(folder / "top.rgba", target.colour)) {
    std::fprintf(stderr, "could not write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
