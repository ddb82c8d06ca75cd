#pragma once
// What the crowd reads of the game's people in game memory: a model (a TMD
// the game keeps in RAM) with its parts' points, the native model the asset
// set files for it, and the game's pose data (vertex deltas per pose)
// blended between two poses.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/tmd.hpp"
#include "tw-core/model/anim/pose_block.hpp"

namespace tw::remaster::assets {

using CrowdPoint = std::array<std::int16_t, 3>;

struct GameModelPart {
  std::uint32_t point_count = 0;
  std::uint64_t offset = 0;  // of its points in the model's bytes, 8 bytes a point
  friend bool operator==(const GameModelPart&, const GameModelPart&) = default;
};

struct GameModel {
  std::uint32_t address = 0;
  std::vector<GameModelPart> parts;  // the TMD's objects in order
  std::vector<std::uint8_t> bytes;   // gathered and relocated
};

// The model at a PS1 address, or none when it is not a TMD the remaster reads.
[[nodiscard]] std::optional<GameModel> read_game_model(const GuestReader& read, std::uint32_t address);

// Each part's points: three 16-bit values at the part's offset + 8 i, for i
// below its point count (a part whose points leave the bytes is cut short).
[[nodiscard]] std::vector<std::vector<CrowdPoint>> game_model_points(const GameModel& model);

struct CrowdModel {
  std::vector<std::vector<CrowdPoint>> parts;  // each part's vertices
  AssetRef asset;                              // the model as the asset set files it
  std::string label;                           // where it came from
  std::uint16_t chunk = 0;                     // the area its atlas is baked for
};

// The native model of a game model, filed in the asset set as its RAM
// model; none when the set cannot build it or it has no parts.
[[nodiscard]] std::shared_ptr<const CrowdModel> build_crowd_model(AssetSet& set, const GameModel& model,
                                                                  std::vector<std::vector<CrowdPoint>> points,
                                                                  std::uint16_t chunk);

inline constexpr std::uint32_t kPoseDataBytes = 65536;

struct PoseSet {
  std::vector<core::model::Pose> poses;  // pose k is entry k - 1; pose 0 the rest shape
};

// The pose data read from game memory, or none when it does not parse.
[[nodiscard]] std::shared_ptr<const PoseSet> parse_pose_set(std::span<const std::uint8_t> bytes);

// The vertices with pose a added at weight wa and pose b at weight wb (out
// of 256, the two adding up to 256); pose 0, a pose the set lacks or a
// weight of 0 adds nothing.
[[nodiscard]] std::vector<CrowdPoint> blend_pose(std::span<const CrowdPoint> vertices, const PoseSet& poses,
                                                 std::uint8_t a, std::uint16_t wa, std::uint8_t b, std::uint16_t wb);

}  // namespace tw::remaster::assets
