/*
 * Writes character files byte by byte for tests, together with the small model and pose block they
 * hold by default. character_file() puts the header from character_header_json() first, and both
 * fall back to the same character_model(), so the length in the header matches the bytes that
 * follow unless a test overrides it.
 */
#include "tw-core/testing/character_files.hpp"

#include <fmt/format.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::testing {
namespace {

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes character_model() {
  TmdSpec spec;
  spec.objects.push_back(TmdObjectSpec{.vertices = 3, .normals = 1, .primitives = {}, .scale = 0});
  return tmd_file(spec);
}

Bytes character_poses() { return model_object_extents({{ExtentBlock{7, {{1, 2, 3}, {-4, 5, -6}}}}}); }

// The default anims come out as [[[1,2],[3,4]],[]]. The label goes in unescaped, so it must hold
// no quote or backslash if the text is to parse.
std::string character_header_json(const CharacterFileSpec& spec) {
  const Bytes model = spec.model.empty() ? character_model() : spec.model;
  std::string anims = "[";
  for (std::size_t a = 0; a < spec.anims.size(); ++a) {
    anims += a ? ",[" : "[";
    for (std::size_t s = 0; s < spec.anims[a].size(); ++s) {
      anims += fmt::format("{}[{},{}]", s ? "," : "", spec.anims[a][s][0], spec.anims[a][s][1]);
    }
    anims += "]";
  }
  anims += "]";
  std::string vram = "[";
  for (std::size_t i = 0; i < spec.pieces.size(); ++i) {
    const auto& p = spec.pieces[i];
    vram += fmt::format("{}[{},{},{},{}]", i ? "," : "", p.x, p.y, p.w, p.h);
  }
  vram += "]";
  const std::uint32_t model_len = spec.model_len.value_or(static_cast<std::uint32_t>(model.size()));
  std::string poses_len = "null";
  // An override wins even when there are no poses; without either the value is null, not 0.
  if (spec.poses_len) {
    poses_len = std::to_string(*spec.poses_len);
  } else if (spec.poses) {
    poses_len = std::to_string(spec.poses->size());
  }
  return fmt::format(R"({{"label":"{}","looks":{},"anims":{},"modelLen":{},"posesLen":{},"vram":{}}})", spec.label,
                     spec.looks, anims, model_len, poses_len, vram);
}

Bytes character_file(const CharacterFileSpec& spec) {
  const std::string header = spec.header_text.value_or(character_header_json(spec));
  Bytes out{'T', 'W', 'C', 'H', 'A', 'R', 0x00, 0x01};
  // The length counts the header text alone, which starts at byte 12, after eight bytes of magic
  // and this word.
  put_u32(out, static_cast<std::uint32_t>(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  const Bytes model = spec.model.empty() ? character_model() : spec.model;
  out.insert(out.end(), model.begin(), model.end());
  if (spec.poses) out.insert(out.end(), spec.poses->begin(), spec.poses->end());
  // Words go out low byte first, with no count or padding between pieces.
  for (const auto& p : spec.pieces) {
    for (std::uint16_t w : p.words) {
      out.push_back(static_cast<std::uint8_t>(w));
      out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
  }
  out.insert(out.end(), spec.tail.begin(), spec.tail.end());
  return out;
}

}  // namespace tw::core::testing
