#pragma once
// A chunk's geometry replaced by the polygons of an exchanged map.obj, with
// the group centres kept in meta.json. Everything else of the chunk is kept.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/obj_reader.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct ObjImportReport {
  std::uint32_t groups = 0;
  std::uint32_t polygons = 0;
  std::uint32_t vertices = 0;
  std::uint32_t recentred = 0;  // groups whose centre was recomputed
  ChunkSizes sizes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ObjImportReport>("ObjImportReport", field("groups", &ObjImportReport::groups),
                                   field("polygons", &ObjImportReport::polygons),
                                   field("vertices", &ObjImportReport::vertices),
                                   field("recentred", &ObjImportReport::recentred),
                                   field("sizes", &ObjImportReport::sizes));
  }
  friend bool operator==(const ObjImportReport&, const ObjImportReport&) = default;
};

// A material name taken apart.
struct ObjMaterial {
  bool textured = false;
  bool explicit_page = false;  // the "t" form
  std::uint16_t tpage = 0;     // explicit page only
  std::uint16_t clut = 0;
  std::uint8_t mode = 0;       // semi-transparency 0..3
  bool gouraud = false;
  std::uint8_t flags = 0;      // bit 0 raw texture, bit 1 semi-transparent
  friend bool operator==(const ObjMaterial&, const ObjMaterial&) = default;
};

// Nothing when the name is not one of cXXXX, tYYYY_cXXXX or flat with
// _aN, _st, _raw, _g parts.
std::optional<ObjMaterial> decode_obj_material(std::string_view name);

struct ObjImport {
  ChunkModel model;
  ObjImportReport report;
};

// The existing model is only read; on failure nothing is built.
EditResult<ObjImport> import_chunk_obj(const ChunkModel& existing, std::string_view obj,
                                       std::optional<std::string_view> meta);

}  // namespace tw::core::edit
