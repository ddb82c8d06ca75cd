#pragma once
// Game models as Wavefront OBJ text with a material file: one material per
// combination of texture page, colour table and polygon attributes, named so
// that an import reads the attributes back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::edit::model {

// A picture the materials point to: the texture page word in bits 0-15, the
// colour table id in bits 16-31.
struct TextureFile {
  std::uint32_t key = 0;
  std::string file;  // file name, no folder
};

// Where the model's texture picture lies in its page, in texels.
struct TexturePlacement {
  std::uint32_t key = 0;
  std::int16_t origin_u = 0, origin_v = 0, width = 256, height = 256;
};
std::optional<TexturePlacement> texture_placement(const std::optional<tw::core::model::TextureBinding>& binding);

struct ObjExport {
  std::string obj;
  std::string mtl;
};

// Positions with Y negated, normals in units of 4096, quads in loop order.
ObjExport write_model_obj(std::span<const tw::core::model::TmdObject> objects,
                          const std::optional<TexturePlacement>& placement, std::span<const TextureFile> textures,
                          std::string_view stem);
// With the picture stem + ".png" for the placement's page when there is one.
ObjExport obj_with_texture(std::span<const tw::core::model::TmdObject> objects,
                           const std::optional<TexturePlacement>& placement, std::string_view stem);

struct ModelFileObj {
  ObjExport text;
  std::optional<TexturePlacement> placement;
  tw::core::model::TmdModel model;
};
// The model reader's errors.
EditResult<ModelFileObj> obj_for_model_file(tw::core::model::ModelFileKind kind, ByteSpan file, std::string_view stem);

// A pack model's OBJ text and its texture pages drawn from the video-memory
// image: the binding's page first, then every other page and colour table a
// textured face uses, each a 256 x 256 PNG (stem + ".png" for the first,
// stem + "_t{page}_c{clut}.png" after). PNG_WRITE when a page can't be encoded.
struct PackModelObj {
  ObjExport text;
  std::vector<std::pair<std::string, Bytes>> pages;  // file name, PNG bytes
};
EditResult<PackModelObj> obj_for_pack_model(const tw::core::model::TmdModel& model,
                                            const tw::core::vram::MarkedVram& image, std::string_view stem);

// The PNG of the file's texture TIM, none for a kind without a texture; the
// picture export's errors.
EditResult<std::optional<Bytes>> model_texture_png(tw::core::model::ModelFileKind kind, ByteSpan file);

// The object moved by the pose: deltas past its vertices are left out,
// coordinates wrap at 16 bits.
tw::core::model::TmdObject posed_object(const tw::core::model::TmdObject& object, const tw::core::model::Pose& pose);

}  // namespace tw::core::edit::model
