#pragma once
// Model files: the model ids of the commands, the section layout of each kind,
// the model with its texture binding, section splits and rebuilds, and the
// budgets the game's memory sets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"

namespace tw::core::model {

enum class ModelFileKind : std::uint8_t { Toy = 0, Enemy = 1, Knight = 2, Pb = 3, Bf = 4, Sys6Knight = 5, Sys6Baby = 6 };

std::string_view model_kind_name(ModelFileKind kind);

// (file id, kind), or none when the id names no model file.
std::optional<std::pair<std::string, ModelFileKind>> parse_model_id(std::string_view id);

struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct ModelParts {
  std::optional<ByteRange> model, effect_model, texture, pose_block;
  friend bool operator==(const ModelParts&, const ModelParts&) = default;
};

struct KindLayout {
  std::optional<std::uint32_t> sections;  // none: no section table (Bf)
  std::optional<std::uint32_t> model, effect_model, texture, pose_block, sequences;
};

KindLayout model_kind_layout(ModelFileKind kind);

struct TextureBinding {
  std::uint16_t tpage = 0, clut = 0, origin_u = 0, origin_v = 0, width = 256, height = 256;
  friend bool operator==(const TextureBinding&, const TextureBinding&) = default;
};

struct LoadedModel {
  ModelParts parts;
  TmdModel model;
  std::optional<TextureBinding> binding;
};

struct Budget {
  std::string what;
  std::uint32_t used = 0;
  std::uint32_t cap = 0;
  friend bool operator==(const Budget&, const Budget&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Budget>("Budget", field("what", &Budget::what), field("used", &Budget::used),
                          field("cap", &Budget::cap));
  }
};

enum class ModelPart : std::uint8_t { Model, PoseBlock };

// A kind number above 6 reads with the toy layout.
std::optional<ModelParts> locate_model_parts(std::uint8_t kind, ByteSpan file);
EditResult<LoadedModel> read_model_file(ModelFileKind kind, ByteSpan file);
// The (tpage, clut) pair most textured primitives use; ties to the smaller.
std::optional<std::pair<std::uint16_t, std::uint16_t>> find_model_binding(const TmdModel& model);

struct ModelTexture {
  std::uint32_t offset = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  friend bool operator==(const ModelTexture&, const ModelTexture&) = default;
};
std::optional<ModelTexture> model_file_texture(ModelFileKind kind, ByteSpan file);

EditResult<std::vector<Bytes>> model_file_sections(ByteSpan file, std::size_t n);
// Sections keep their order and position modulo 4; the file ends padded to a
// multiple of 2048 bytes.
EditResult<Bytes> rebuild_model_file(ByteSpan old_file, std::size_t n, const std::vector<Bytes>& sections);
EditResult<Bytes> split_model_file(ModelFileKind kind, ByteSpan file, std::size_t index, ByteSpan section);
EditResult<Bytes> replace_model_part(ModelFileKind kind, ByteSpan file, ModelPart which, ByteSpan bytes);

// The limits a new file must keep, in the order a caller checks them. `retail`
// is the caller's cap for the kinds measured against the file they started
// from: the base file's size, not a copy an earlier import changed.
std::vector<Budget> model_file_budgets(ModelFileKind kind, ByteSpan file, std::uint32_t built, std::uint32_t retail);

}  // namespace tw::core::model
