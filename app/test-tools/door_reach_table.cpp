// Writes, for every walk layer of the given disc images, the back end's door
// rule on every cell: whether the Knight reaches a door's box at the cell's
// middle, and when not how far the walls keep him and the nearest point he
// stands on. The World editor page's copy of the rule is compared with it
// cell by cell. One JSON line per distinct layer (a chunk's walk heights, and
// whether it is on the overworld), in the order met, naming the images and
// the chunk it was first read from; heights and answers are runs of
// in cell order ([value, count] for heights, {answer, count} for answers),
// an answer being "reaches", "nofloor" or "far gap nx nz". The rule is asked on the whole walk map and on the door
// command's window over the same floor, which must agree.
//
//   tw_door_reach_table <image.cue>...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/helper_options.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/walk_map.hpp"

namespace {

namespace world = tw::core::world;
namespace json = tw::core::json;

constexpr std::uint32_t kChunks = 524;
constexpr std::uint32_t kCells = 16384;

using Runs = std::vector<std::vector<std::int32_t>>;

struct ReachRun {
  std::string answer;
  std::uint32_t count = 0;

  static constexpr auto json_record() {
    using namespace json;
    return record<ReachRun>("ReachRun", field("answer", &ReachRun::answer), field("count", &ReachRun::count));
  }
};

struct LayerReach {
  std::vector<std::string> images;
  std::uint32_t chunk = 0;
  Runs heights;
  std::vector<ReachRun> reach;

  static constexpr auto json_record() {
    using namespace json;
    return record<LayerReach>("LayerReach", field("images", &LayerReach::images), field("chunk", &LayerReach::chunk),
                              field("heights", &LayerReach::heights), field("reach", &LayerReach::reach));
  }
};

std::string answer_text(const world::RegionsNear& near) {
  if (std::holds_alternative<world::probe::Outside>(near)) return "outside";
  if (std::holds_alternative<std::vector<std::uint32_t>>(near)) return "reaches";
  const auto& far = std::get<world::NoFloorNear>(near);
  if (!far.nearest) return "nofloor";
  return fmt::format("far {} {} {}", far.distance.value_or(0), far.nearest->x, far.nearest->z);
}

std::int32_t middle(std::uint32_t index) { return static_cast<std::int32_t>(index) * 32 - 2048 + 16; }

// The rule on every cell; fails when the whole map and the window disagree.
bool layer_answers(std::uint32_t chunk, const std::vector<std::uint16_t>& heights, std::vector<std::string>& out) {
  const world::WalkMap map = world::build_walk_map_from_heights(chunk, heights, {});
  world::WalkFloorWindow window(chunk, heights, {});
  out.clear();
  for (std::uint32_t cell = 0; cell < kCells; ++cell) {
    const std::int32_t x = middle(cell % 128);
    const std::int32_t z = middle(cell / 128);
    std::string whole = answer_text(world::floor_regions_near(map, x, z));
    const std::string windowed = answer_text(world::door_reach(window, x, z, x, z).box);
    if (whole != windowed) {
      std::fprintf(stderr, "chunk %u, cell %u, %u: the walk map answers %s, the door window %s\n", chunk, cell % 128,
                   cell / 128, whole.c_str(), windowed.c_str());
      return false;
    }
    out.push_back(std::move(whole));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_door_reach_table <image.cue>...";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  // Distinct layers by (overworld, heights), in the order met.
  std::map<std::pair<bool, std::vector<std::uint16_t>>, std::size_t> seen;
  std::vector<LayerReach> layers;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> firsts;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    auto binary = tw::core::disc::resolve_cue_binary(path);
    if (!binary) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), binary.error().message().c_str());
      return 1;
    }
    auto image = tw::core::disc::DiscImage::open(*binary);
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), image.error().message().c_str());
      return 1;
    }
    auto exe = tw::core::release::open_release(*image);
    if (!exe) continue;  // no game here: no layers
    auto table = tw::core::fs::read_file_table(*exe, image->sector_count());
    if (!table) continue;
    const std::string name = std::filesystem::path(path).stem().string();
    for (std::uint32_t chunk = 0; chunk < kChunks; ++chunk) {
      auto bytes = tw::core::fs::read_chunk_slot(*image, *table, chunk);
      if (!bytes) continue;  // past the world archive's end
      std::vector<std::uint16_t> heights = world::decode_walk_heights(*bytes);
      heights.resize(kCells, 0xFFFF);
      auto key = std::make_pair(world::is_overworld_chunk(chunk), heights);
      auto [at, fresh] = seen.emplace(std::move(key), layers.size());
      if (fresh) {
        LayerReach layer;
        layer.chunk = chunk;
        layers.push_back(std::move(layer));
        firsts.emplace_back(chunk, std::move(heights));
      }
      auto& images = layers[at->second].images;
      if (images.empty() || images.back() != name) images.push_back(name);
    }
  }
  std::vector<std::string> answers;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& [chunk, heights] = firsts[i];
    if (!layer_answers(chunk, heights, answers)) return 1;
    LayerReach& layer = layers[i];
    for (const std::uint16_t h : heights) {
      const auto v = static_cast<std::int32_t>(static_cast<std::int16_t>(h));
      if (!layer.heights.empty() && layer.heights.back()[0] == v) {
        ++layer.heights.back()[1];
      } else {
        layer.heights.push_back({v, 1});
      }
    }
    for (std::string& a : answers) {
      if (!layer.reach.empty() && layer.reach.back().answer == a) {
        ++layer.reach.back().count;
      } else {
        layer.reach.push_back({std::move(a), 1});
      }
    }
    std::printf("%s\n", json::to_text(layer).c_str());
  }
  return 0;
}
