#pragma once
// An outside tool's mesh as one TMD object the game draws: positions in game
// units with the game's Y axis, merged vertex and normal tables, and one
// packet per face of the twenty polygon classes the model renderer takes.
// When the mesh keeps its vertex order and the target model exists, faces
// that match an old polygon get back the per-corner colours an exchange
// format does not carry.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tw-core/edit/meshin/imported_mesh.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"

namespace tw::core::edit::model {

// "auto": faces whose corners all carry normals are lit by the console;
// "prelit": every face is unlit and shows its colours as they are.
enum class Lighting : std::uint8_t { Auto, Prelit };
constexpr auto json_enum_names(Lighting) {
  return std::to_array<json::EnumName<Lighting>>({{Lighting::Auto, "auto"}, {Lighting::Prelit, "prelit"}});
}

struct ImportOptions {
  float scale = 1.0f;  // mesh units to game units
  Lighting lighting = Lighting::Auto;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ImportOptions>("ImportOptions", field("scale", &ImportOptions::scale, defaulted),
                                 field("lighting", &ImportOptions::lighting, defaulted));
  }
};

// tmd_model_stats of a model holding only the new object.
struct ImportSizes {
  std::uint32_t vertices = 0, normals = 0, primitives = 0, file = 0, built = 0;
  friend bool operator==(const ImportSizes&, const ImportSizes&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ImportSizes>("ImportSizes", field("vertices", &ImportSizes::vertices),
                               field("normals", &ImportSizes::normals), field("primitives", &ImportSizes::primitives),
                               field("file", &ImportSizes::file), field("built", &ImportSizes::built));
  }
};

struct ImportReport {
  ImportSizes sizes;
  std::map<std::string, std::uint32_t> classes;  // packets per class key ("2400": mode, flag)
  std::uint32_t triangles = 0;
  std::uint32_t quads = 0;
  std::uint32_t dropped = 0;      // faces with two corners on one vertex
  std::uint32_t clamped_uvs = 0;  // corners whose texel fell outside the page
  bool large = false;             // a coordinate beyond ±4096 after scaling
  std::uint32_t vertices_before = 0;  // filled in by the model import
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ImportReport>("ImportReport", field("sizes", &ImportReport::sizes),
                                field("classes", &ImportReport::classes), field("triangles", &ImportReport::triangles),
                                field("quads", &ImportReport::quads), field("dropped", &ImportReport::dropped),
                                field("clampedUvs", &ImportReport::clamped_uvs), field("large", &ImportReport::large),
                                field("verticesBefore", &ImportReport::vertices_before));
  }
};

struct ConvertedMesh {
  tw::core::model::TmdObject object;  // scale 0: the import sets it
  ImportReport report;
  std::vector<std::uint16_t> vertex_of;  // the object's vertex of each mesh position
};

// Errors: MODEL_TOO_BIG, MESH_EMPTY "No usable faces.", MODEL_ENCODE.
EditResult<ConvertedMesh> convert_mesh_to_tmd(const meshin::ImportedMesh& mesh,
                                              const std::optional<tw::core::model::TextureBinding>& binding,
                                              const ImportOptions& options,
                                              const tw::core::model::TmdObject* old_object);

}  // namespace tw::core::edit::model
