#pragma once
// A chunk's geometry as files ordinary 3D tools open: map.obj (with vertex
// colours after x y z), map.mtl, meta.json, and one PNG of the texture page
// per palette the chunk's own polygons use. Everything an OBJ cannot hold of
// a polygon is spelled into its material name, so the import reads it back.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::edit {

struct ChunkObjExport {
  std::string obj;
  std::string mtl;
  std::string meta;
  std::vector<std::pair<std::string, Bytes>> pictures;  // (file name, PNG), ascending CLUT
};

// Works in memory only; cannot fail.
ChunkObjExport export_chunk_obj(const ChunkModel& model, std::uint32_t chunk_id);

}  // namespace tw::core::edit
