/*
 * Splits a toy file by its offset table and reduces five of the eight sections to plain numbers
 * and pairs, through the container parsers and a local sequence reader. read_toy_asset drives it
 * all: an unusable table rejects the whole file, while a section that fails to parse leaves just
 * its own field empty. The sections are views into the caller's bytes; the result holds copies.
 */
#include "tw-core/gamedata/toy_asset.hpp"

#include "tw-core/container/model_extents.hpp"
#include "tw-core/container/offset_table.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/container/tmd.hpp"

namespace tw::core::gamedata {
namespace {

constexpr std::uint32_t kSlotsOffset = 144;
constexpr std::uint32_t kEmptyMarkOffset = 156;
constexpr std::uint32_t kSequenceData = 168;

std::optional<ModelSummary> model_summary(ByteSpan bytes) {
  auto tmd = container::tmd_summary(bytes);
  if (!tmd) return std::nullopt;
  ModelSummary s;
  s.objects = static_cast<std::uint32_t>(tmd->objects.size());
  for (const auto& o : tmd->objects) {
    s.vertices += o.vertex_count;
    s.normals += o.normal_count;
    s.primitives += o.primitive_count;
  }
  return s;
}

std::optional<TextureSummary> texture_summary(ByteSpan bytes) {
  auto tim = container::parse_tim(bytes);
  if (!tim) return std::nullopt;
  return summarize_tim(*tim);
}

std::optional<PoseOutlines> pose_outlines(ByteSpan bytes) {
  auto extents = container::parse_model_object_extents(bytes);
  if (!extents) return std::nullopt;
  PoseOutlines out;
  out.len = extents->length;
  for (const auto& o : extents->objects) {
    // Filled by position, so this order must match PoseOutline's fields: pose, first_vertex,
    // count, records, max_delta.
    out.poses.push_back({o.object, o.first_value, o.first_vertices, o.blocks, o.max_coordinate});
  }
  return out;
}

std::vector<ToySequence> sequences_of(ByteSpan section) {
  std::vector<ToySequence> out;
  // Also covers the two unchecked loads below, which stay under byte 158.
  if (section.size() < kSequenceData) return out;
  // The value that marks an unused slot is stored in the section itself, right after the six slots
  // (144 + 6 * 2 = 156).
  const std::uint16_t empty = load_u16le(section.data() + kEmptyMarkOffset);
  for (std::uint32_t slot = 0; slot < kToySequenceSlots; ++slot) {
    const std::uint16_t v = load_u16le(section.data() + kSlotsOffset + 2 * slot);
    if (v == empty) continue;
    ToySequence seq{slot, {}};
    // v counts bytes from 168, so 4 starts at byte 172. A lone last byte makes no pair and is
    // dropped.
    for (std::uint64_t at = std::uint64_t{kSequenceData} + v;
         seq.entries.size() < kToySequenceMaxPairs && fits(section.size(), at, 2); at += 2) {
      const std::array<std::uint8_t, 2> pair{section[at], section[at + 1]};
      seq.entries.push_back(pair);
      // Tested after the push, so the ending pair is part of the sequence.
      if (pair[0] == 0xFF || pair[1] == 0) break;
    }
    // A start past the end yields no pairs and the slot is omitted, so go by index, not by list
    // position.
    if (!seq.entries.empty()) out.push_back(std::move(seq));
  }
  return out;
}

}  // namespace

TextureSummary summarize_tim(const container::Tim& tim) {
  TextureSummary s;
  s.flags = tim.flags;
  s.bpp = tim.bpp;
  s.image = {tim.image.x, tim.image.y, tim.image.w, tim.image.h};
  if (tim.has_clut) s.clut = VramArea{tim.clut_rect.x, tim.clut_rect.y, tim.clut_rect.w, tim.clut_rect.h};
  s.width = tim.width;
  s.height = tim.height;
  s.len = tim.end;
  return s;
}

std::optional<ToyAsset> read_toy_asset(ByteSpan file) {
  auto sections = container::split_offset_table(file, kToySectionCount);
  if (!sections) return std::nullopt;
  ToyAsset out;
  out.size = file.size();
  for (const auto& s : *sections) out.sections.push_back({static_cast<std::uint32_t>(s.index), s.offset, s.size});
  auto section = [&](std::size_t i) { return file.subspan((*sections)[i].offset, (*sections)[i].size); };
  out.model = model_summary(section(7));
  out.effect_model = model_summary(section(4));
  out.texture = texture_summary(section(6));
  out.poses = pose_outlines(section(0));
  out.sequences = sequences_of(section(1));
  return out;
}

}  // namespace tw::core::gamedata
