/*
 * Turns a TMD held in game memory into what the crowd draws. A model is first copied out of RAM
 * with its object table, its points are then read from that copy, and both go into the build,
 * which files the model in the asset set under its content key. Poses take a separate path: a
 * block is parsed once and then blended onto a part's points. Failures come back as none or null.
 */
#include "assets/crowd_model.hpp"

#include "assets/model_record.hpp"
#include "tw-core/model/mesh/posed_mesh.hpp"

namespace tw::remaster::assets {

std::optional<GameModel> read_game_model(const GuestReader& read, std::uint32_t address) {
  auto bytes = copy_guest_tmd(read, address);
  if (!bytes) return std::nullopt;
  const auto objects = tmd_objects(*bytes);
  if (!objects) return std::nullopt;
  GameModel model;
  model.address = address;
  // The parts are taken from the object table before the bytes are moved into the model, and their
  // offsets count from the start of those bytes.
  for (const TmdObjectSpan& o : *objects) model.parts.push_back({o.n_vert, o.vertex_offset});
  model.bytes = std::move(*bytes);
  return model;
}

std::vector<std::vector<CrowdPoint>> game_model_points(const GameModel& model) {
  std::vector<std::vector<CrowdPoint>> out;
  // Joins two bytes, low byte first, then casts to get the sign back: 0xFB and 0xFF give 0xFFFB,
  // which is -5. It does no bounds check; the loop below does.
  const auto i16 = [&](std::uint64_t at) {
    return static_cast<std::int16_t>(model.bytes[at] | model.bytes[at + 1] << 8);
  };
  for (const GameModelPart& part : model.parts) {
    // Added before its points are read, so a part with none still keeps its place and indices
    // match the model's parts.
    std::vector<CrowdPoint>& points = out.emplace_back();
    for (std::uint64_t i = 0; i < part.point_count; ++i) {
      const std::uint64_t at = part.offset + 8 * i;
      // Six of a point's 8 bytes are used, so a last point lacking its final two still counts: 14
      // bytes from offset 0 give two points.
      if (at + 6 > model.bytes.size()) break;
      points.push_back({i16(at), i16(at + 2), i16(at + 4)});
    }
  }
  return out;
}

std::shared_ptr<const CrowdModel> build_crowd_model(AssetSet& set, const GameModel& model,
                                                    std::vector<std::vector<CrowdPoint>> points, std::uint16_t chunk) {
  if (points.empty()) return nullptr;
  const auto key = tmd_content_key(model.bytes);
  if (!key) return nullptr;
  // The record belongs to the set; only its key and label are carried into the result.
  const ModelRecord* record = model_entry_or_build(set, *key, RamTmd{model.address, model.bytes});
  if (record == nullptr) return nullptr;
  auto out = std::make_shared<CrowdModel>();
  out->parts = std::move(points);
  out->asset = ModelRef{*key};
  out->label = model_origin_label(record->origin);
  out->chunk = chunk;
  return out;
}

std::shared_ptr<const PoseSet> parse_pose_set(std::span<const std::uint8_t> bytes) {
  auto poses = core::model::parse_pose_block(bytes);
  if (!poses) return nullptr;
  auto out = std::make_shared<PoseSet>();
  out->poses = std::move(*poses);
  return out;
}

std::vector<CrowdPoint> blend_pose(std::span<const CrowdPoint> vertices, const PoseSet& poses, std::uint8_t a,
                                   std::uint16_t wa, std::uint8_t b, std::uint16_t wb) {
  return core::model::apply_pose_frames(vertices, poses.poses, a, wa, b, wb);
}

}  // namespace tw::remaster::assets
