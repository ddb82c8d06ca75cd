#pragma once
// The drawable form of one TMD model: its decoded mesh kept untextured for
// later baking, its objects' signatures and its render mesh laid out in the
// atlas layout the texturing gives it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/disc_scan.hpp"
#include "assets/render_mesh.hpp"

namespace tw::remaster::assets {

struct ModelRecord {
  ModelOrigin origin;
  core::model::ViewMesh decoded;
  std::vector<ObjectSignature> object_signatures;
  RenderMesh render_mesh;
  std::uint64_t key = 0;
};

// None when the bytes are no relocated TMD of 1 to 64 objects or do not decode.
std::optional<ModelRecord> build_model_record(std::uint64_t key, ModelOrigin origin, std::span<const std::uint8_t> tmd);

// "sys/3@0x1a0", "npc/7#2" or "RAM 0x80100000".
std::string model_origin_label(const ModelOrigin& origin);

}  // namespace tw::remaster::assets
