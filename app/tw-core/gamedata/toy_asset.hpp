#pragma once
// A toy file split into its sections for the model viewer: the eight sections
// of its offset table, the model, effect model and texture in them, the pose
// block and the action sequences after the ability block.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint32_t kToySectionCount = 8;
inline constexpr std::uint32_t kToySequenceSlots = 6;
inline constexpr std::uint32_t kToySequenceMaxPairs = 32;

struct ToySection {
  std::uint32_t index = 0;
  std::uint32_t offset = 0;
  std::uint32_t len = 0;
  friend bool operator==(const ToySection&, const ToySection&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToySection>("ToySection", field("index", &ToySection::index), field("offset", &ToySection::offset),
                              field("len", &ToySection::len));
  }
};

// A TMD model in numbers.
struct ModelSummary {
  std::uint32_t objects = 0;
  std::uint64_t vertices = 0;
  std::uint64_t normals = 0;
  std::uint64_t primitives = 0;
  friend bool operator==(const ModelSummary&, const ModelSummary&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ModelSummary>("ModelSummary", field("objects", &ModelSummary::objects),
                                field("vertices", &ModelSummary::vertices), field("normals", &ModelSummary::normals),
                                field("primitives", &ModelSummary::primitives));
  }
};

// A rectangle of video memory, x and w in 16-bit words.
struct VramArea {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  friend bool operator==(const VramArea&, const VramArea&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<VramArea>("VramArea", field("x", &VramArea::x), field("y", &VramArea::y), field("w", &VramArea::w),
                            field("h", &VramArea::h));
  }
};

// A TIM image in numbers; `len` is the byte offset just past its image block.
struct TextureSummary {
  std::uint32_t flags = 0;
  std::uint8_t bpp = 0;
  VramArea image;
  std::optional<VramArea> clut;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t len = 0;
  friend bool operator==(const TextureSummary&, const TextureSummary&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using T = TextureSummary;
    return record<T>("TextureSummary", field("flags", &T::flags), field("bpp", &T::bpp), field("image", &T::image),
                     field("clut", &T::clut), field("width", &T::width), field("height", &T::height),
                     field("len", &T::len));
  }
};

// A parsed TIM in those numbers.
TextureSummary summarize_tim(const container::Tim& tim);

struct PoseOutline {
  std::uint32_t pose = 0;  // from 1
  std::uint32_t first_vertex = 0;
  std::uint32_t count = 0;
  std::uint32_t records = 0;
  std::uint16_t max_delta = 0;
  friend bool operator==(const PoseOutline&, const PoseOutline&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PoseOutline>("PoseOutline", field("pose", &PoseOutline::pose),
                               field("firstVertex", &PoseOutline::first_vertex), field("count", &PoseOutline::count),
                               field("records", &PoseOutline::records), field("maxDelta", &PoseOutline::max_delta));
  }
};

// The pose block's poses and the bytes it uses.
struct PoseOutlines {
  std::vector<PoseOutline> poses;
  std::uint64_t len = 0;
  friend bool operator==(const PoseOutlines&, const PoseOutlines&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PoseOutlines>("PoseOutlines", field("poses", &PoseOutlines::poses),
                                field("len", &PoseOutlines::len));
  }
};

struct ToySequence {
  std::uint32_t index = 0;  // its slot, 0 to 5
  std::vector<std::array<std::uint8_t, 2>> entries;
  friend bool operator==(const ToySequence&, const ToySequence&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToySequence>("ToySequence", field("index", &ToySequence::index),
                               field("entries", &ToySequence::entries));
  }
};

struct ToyAsset {
  std::uint64_t size = 0;
  std::vector<ToySection> sections;
  std::optional<ModelSummary> model;         // section 7
  std::optional<ModelSummary> effect_model;  // section 4
  std::optional<TextureSummary> texture;     // section 6
  std::optional<PoseOutlines> poses;         // section 0
  std::vector<ToySequence> sequences;        // after the ability block of section 1
  friend bool operator==(const ToyAsset&, const ToyAsset&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToyAsset>("ToyAsset", field("size", &ToyAsset::size), field("sections", &ToyAsset::sections),
                            field("model", &ToyAsset::model), field("effectModel", &ToyAsset::effect_model),
                            field("texture", &ToyAsset::texture), field("poses", &ToyAsset::poses),
                            field("sequences", &ToyAsset::sequences));
  }
};

// The sections of a toy file, or none when its section table is unusable (under
// 32 bytes, or an offset below 32 or past the end).
std::optional<ToyAsset> read_toy_asset(ByteSpan file);

}  // namespace tw::core::gamedata
