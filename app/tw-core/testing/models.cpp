/*
 * Builds test models as bytes, from single polygon packets up to whole model files. A constant
 * table of class rows drives tmd_packet, whose packets are gathered into object specs that
 * tmd_file turns into a model. model_file and party_models_file then set that model beside
 * textures, poses and sequences behind a table of offsets. Multi-byte numbers written here go low
 * byte first.
 */
#include "tw-core/testing/models.hpp"

#include "tw-core/testing/containers.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tw::core::testing {
namespace {

void model_put_u32(Bytes& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// The first argument takes the low half, so it comes first when the word is stored low byte first:
// halves(1, 2) is 0x00020001, or the bytes 01 00 02 00.
std::uint32_t halves(std::uint16_t lo, std::uint16_t hi) { return lo | (std::uint32_t{hi} << 16); }

// `textures` and `colours` count the words that come before the indices, and `index` picks how
// tmd_packet pairs normals with vertices after them.
struct ClassRow {
  std::uint8_t mode, flag, textures, colours;
  enum Index { LitFlat, LitGouraud, Unlit } index;
};

// A row's position is its class number, so rows can't be reordered. Mode bit 0x08 marks a quad,
// and bit 0x02 is clear in these rows because tmd_packet adds it for `semi`. The mode alone
// doesn't identify a class: classes 8 and 12 both have 0x20 and differ only in the flag, 0 against
// 4.
constexpr std::array<ClassRow, 20> kRows{{
    {0x24, 0, 3, 0, ClassRow::LitFlat},    {0x2C, 0, 4, 0, ClassRow::LitFlat},
    {0x34, 0, 3, 0, ClassRow::LitGouraud}, {0x3C, 0, 4, 0, ClassRow::LitGouraud},
    {0x25, 1, 3, 1, ClassRow::Unlit},      {0x2D, 1, 4, 1, ClassRow::Unlit},
    {0x35, 1, 3, 3, ClassRow::Unlit},      {0x3D, 1, 4, 4, ClassRow::Unlit},
    {0x20, 0, 0, 1, ClassRow::LitFlat},    {0x28, 0, 0, 1, ClassRow::LitFlat},
    {0x30, 0, 0, 1, ClassRow::LitGouraud}, {0x38, 0, 0, 1, ClassRow::LitGouraud},
    {0x20, 4, 0, 3, ClassRow::LitFlat},    {0x28, 4, 0, 4, ClassRow::LitFlat},
    {0x30, 4, 0, 3, ClassRow::LitGouraud}, {0x38, 4, 0, 4, ClassRow::LitGouraud},
    {0x21, 1, 0, 1, ClassRow::Unlit},      {0x29, 1, 0, 1, ClassRow::Unlit},
    {0x31, 1, 0, 3, ClassRow::Unlit},      {0x39, 1, 0, 4, ClassRow::Unlit},
}};

}  // namespace

std::pair<std::uint8_t, std::uint8_t> packet_class_key(std::uint8_t cls) {
  if (cls >= kRows.size()) throw std::invalid_argument("packet_class_key: class past 19");
  return {kRows[cls].mode, kRows[cls].flag};
}

// The class fixes the word count: class 0 gives 3 texture words and 2 index words, 5 in all, while
// class 15 gives 4 colour words and 4 normal-vertex pairs, 8 in all. Indices aren't checked here
// against any object, so the caller keeps them below its vertex and normal counts.
TmdPrimitive tmd_packet(const PacketSpec& s) {
  if (s.cls >= kRows.size()) throw std::invalid_argument("tmd_packet: class past 19");
  const ClassRow& row = kRows[s.cls];
  const std::uint8_t mode = static_cast<std::uint8_t>(row.mode | (s.semi ? 0x02 : 0));
  const bool quad = row.mode & 0x08;
  const std::size_t n = quad ? 4 : 3;
  std::vector<std::uint32_t> w;
  for (std::size_t k = 0; k < row.textures; ++k) {
    // The colour table rides in the first corner's word and the texture page in the second's;
    // later corners carry zero. With the defaults, corner 1 at (15, 0) on page 0x0008 becomes
    // 0x0008000F.
    const std::uint16_t high = k == 0 ? s.clut : k == 1 ? s.tpage : 0;
    w.push_back(halves(static_cast<std::uint16_t>(s.uv[k][0] | (s.uv[k][1] << 8)), high));
  }
  for (std::size_t k = 0; k < row.colours; ++k) {
    const auto& c = s.colour[k];
    // The mode is repeated in the top byte of the first colour word, with the semi bit included.
    // Classes without colour words carry it only in the packet's header field.
    const std::uint32_t code = k == 0 ? mode : 0;
    w.push_back(c[0] | (c[1] << 8) | (c[2] << 16) | (code << 24));
  }
  switch (row.index) {
    case ClassRow::LitFlat:
      // One normal serves the whole face and shares a word with the first vertex. The default
      // indices give 0x00000000, 0x00020001 and, for a quad, 0x00000003.
      w.push_back(halves(s.normal[0], s.vertex[0]));
      w.push_back(halves(s.vertex[1], s.vertex[2]));
      if (quad) w.push_back(halves(s.vertex[3], 0));
      break;
    case ClassRow::LitGouraud:
      for (std::size_t k = 0; k < n; ++k) w.push_back(halves(s.normal[k], s.vertex[k]));
      break;
    case ClassRow::Unlit:
      w.push_back(halves(s.vertex[0], s.vertex[1]));
      // Two words are enough for both shapes, since there are no normals; a triangle leaves the
      // upper half of the second one zero.
      w.push_back(halves(s.vertex[2], quad ? s.vertex[3] : 0));
      break;
  }
  for (std::uint8_t k = 0; k < s.extra_words; ++k) w.push_back(0);
  TmdPrimitive p;
  // Both lengths are read before `w` is moved from, and after the padding, so extra_words raises
  // them too.
  p.output_length = static_cast<std::uint8_t>(w.size());
  p.input_words = static_cast<std::uint8_t>(w.size());
  p.flag = row.flag;
  p.mode = mode;
  p.words = std::move(w);
  return p;
}

// The packets keep the default indices, which reach 3, so `vertices` has to be at least 4 for them
// to stay inside the object. The page cycles through 0x0008, 0x0009 and 0x000A; class 4, for
// example, gets 0x0009.
Bytes tmd_every_class(bool absolute_pointers, std::uint32_t vertices) {
  TmdObjectSpec object;
  object.vertices = vertices;
  object.normals = vertices;
  object.scale = 0;
  for (std::uint8_t c = 0; c < 20; ++c) {
    PacketSpec spec;
    spec.cls = c;
    spec.tpage = static_cast<std::uint16_t>(0x0008 + (c % 3));
    object.primitives.push_back(tmd_packet(spec));
  }
  return tmd_file({absolute_pointers, {object}});
}

namespace {

Bytes model_filler(std::uint8_t tag) { return Bytes{tag, 0, 0, 0, 0, 0, 0, 0}; }

// The offset table of `sections`, then the sections, each on a 4-byte boundary.
Bytes sectioned_file(const std::vector<Bytes>& sections) {
  // The table is reserved as zeros first, because an offset is known only once the sections before
  // it are in place. Four 8-byte sections land at 16, 24, 32 and 40.
  Bytes out(4 * sections.size(), 0);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    while (out.size() % 4) out.push_back(0);
    // Taken after the padding, so the table points at the section and not at the zeros before it.
    // Nothing pads the end of the last section.
    const auto at = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(at >> (8 * k));
    out.insert(out.end(), sections[i].begin(), sections[i].end());
  }
  return out;
}

}  // namespace

Bytes party_models_file(const ModelFileSpec& knight, const ModelFileSpec& baby) {
  auto part = [](const Bytes& b, std::uint8_t tag) { return b.empty() ? model_filler(tag) : b; };
  return sectioned_file({part(knight.model, 0xA7), part(baby.model, 0xA7), part(knight.pose_block, 0xA2),
                         part(baby.pose_block, 0xA3)});
}

// Parts that a kind has no section for are dropped silently: kind 2 ignores the effect model, and
// kinds 5 and 6 write only the model and the poses.
Bytes model_file(std::uint8_t kind, const ModelFileSpec& spec) {
  auto filler = model_filler;
  const Bytes model = spec.model.empty() ? filler(0xA7) : spec.model;
  // This layout bypasses sectioned_file. An empty texture gets no filler here, so both offsets are
  // then 8.
  if (kind == 4) {  // Bf: two offsets, texture then model
    Bytes out;
    model_put_u32(out, 8);
    model_put_u32(out, static_cast<std::uint32_t>(8 + spec.texture.size()));
    out.insert(out.end(), spec.texture.begin(), spec.texture.end());
    out.insert(out.end(), model.begin(), model.end());
    return out;
  }
  std::vector<Bytes> sections;
  auto part = [&](const Bytes& b, std::uint8_t tag) { return b.empty() ? filler(tag) : b; };
  switch (kind) {
    case 0:  // pose, sequences, 2, 3, effect, 5, texture, model
      sections = {part(spec.pose_block, 0xA0), part(spec.sequences, 0xA1), filler(0xA2), filler(0xA3),
                  part(spec.effect_model, 0xA4), filler(0xA5), part(spec.texture, 0xA6), model};
      break;
    case 1:  // pose, effect, 2, texture, 4, model, sequences
      sections = {part(spec.pose_block, 0xA0), part(spec.effect_model, 0xA1), filler(0xA2), part(spec.texture, 0xA3),
                  filler(0xA4), model, part(spec.sequences, 0xA6)};
      break;
    case 2:  // pose, model, texture, sequences
      sections = {part(spec.pose_block, 0xA0), model, part(spec.texture, 0xA2), part(spec.sequences, 0xA3)};
      break;
    case 3:  // pose, effect, 2, 3, model, 5
      sections = {part(spec.pose_block, 0xA0), part(spec.effect_model, 0xA1), filler(0xA2), filler(0xA3), model,
                  filler(0xA5)};
      break;
    case 5:  // knight model, baby model, knight poses, baby poses
      sections = {model, filler(0xA1), part(spec.pose_block, 0xA2), filler(0xA3)};
      break;
    case 6:
      sections = {filler(0xA0), model, filler(0xA2), part(spec.pose_block, 0xA3)};
      break;
    default: throw std::invalid_argument("model_file: kind past 6");
  }
  return sectioned_file(sections);
}

Bytes one_sequence_section(std::initializer_list<std::uint8_t> sequence) {
  // The six little-endian slots from byte 144 hold 20, their high bytes staying zero. The sequence
  // starts at 168 + 20 = 188 of 192 bytes, so it may be at most four bytes long.
  constexpr std::size_t kData = 168, kAt = 20;
  Bytes out(kData + 24, 0);
  for (int i = 0; i < 6; ++i) out[144 + 2 * i] = kAt;
  std::ranges::copy(sequence, out.begin() + kData + kAt);
  return out;
}

Bytes posed_toy_file(Bytes pose_block, std::uint32_t vertices) {
  ModelFileSpec spec;
  spec.model = tmd_every_class(false, vertices);
  spec.pose_block = std::move(pose_block);
  // The fourth byte stays zero from the section's initial fill, which completes the second pair as
  // [2, 0].
  spec.sequences = one_sequence_section({7, 8, 2});
  return model_file(0, spec);
}

// A record takes 12 bytes of header plus 6 per delta, so one pose of two records with one delta
// each comes to 4 + 2 * 18 = 40 bytes. A pose without records still counts in the leading word but
// adds nothing after it.
Bytes pose_block(const std::vector<PoseSpec>& poses, std::uint32_t continuation) {
  Bytes out;
  model_put_u32(out, static_cast<std::uint32_t>(poses.size()));
  for (const PoseSpec& pose : poses) {
    for (std::size_t r = 0; r < pose.size(); ++r) {
      model_put_u32(out, r + 1 < pose.size() ? continuation : 0);
      model_put_u32(out, pose[r].first);
      model_put_u32(out, static_cast<std::uint32_t>(pose[r].deltas.size()));
      for (const auto& d : pose[r].deltas)
        for (std::int16_t c : d) {
          out.push_back(static_cast<std::uint8_t>(c));
          out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(c) >> 8));
        }
    }
  }
  return out;
}

ModelFileSpec textured_model_2000_parts() {
  ModelFileSpec spec;
  spec.model = textured_tmd_2000();
  // The 32 colours form two tables of 16, and a width of 64 halfwords holds 256 four-bit texels,
  // hence 64 * 256 * 2 bytes of pixels.
  spec.texture =
      tim_file({8, {0, 480, 32, 1}, std::vector<std::uint16_t>(32, 0x7C1F), {640, 0, 64, 256}, Bytes(64 * 256 * 2, 0x35)});
  return spec;
}

// The four objects are identical. Classes cycle through 0 to 7, the textured ones, so the 500
// packets of an object split into 63 each for classes 0 to 3 and 62 each for classes 4 to 7.
Bytes textured_tmd_2000() {
  std::vector<TmdObjectSpec> objects;
  for (int o = 0; o < 4; ++o) {
    TmdObjectSpec spec{300, 300, {}, 0};
    for (int i = 0; i < 500; ++i) {
      PacketSpec p;
      p.cls = static_cast<std::uint8_t>(i % 8);
      // The base is at most 295, so base + 3 is at most 298 and stays inside the 300 vertices, and
      // the 300 normals that reuse the same indices.
      const auto base = static_cast<std::uint16_t>((i * 7) % 296);
      p.vertex = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                  static_cast<std::uint16_t>(base + 3)};
      p.normal = p.vertex;
      // Kept below 200 so that adding 40 gives at most 239 and can't wrap in a byte.
      const auto u = static_cast<std::uint8_t>((i * 13) % 200), v = static_cast<std::uint8_t>((i * 29) % 200);
      p.uv = {{{u, v}, {static_cast<std::uint8_t>(u + 40), v}, {u, static_cast<std::uint8_t>(v + 40)},
               {static_cast<std::uint8_t>(u + 40), static_cast<std::uint8_t>(v + 40)}}};
      p.tpage = 0x000A;
      // Row 480 sits above the low six bits, which select the column in steps of 16. As i % 2
      // matches the class's parity, triangles use the first table and quads the second.
      p.clut = static_cast<std::uint16_t>((480 << 6) | (i % 2));
      spec.primitives.push_back(tmd_packet(p));
    }
    objects.push_back(spec);
  }
  return tmd_file({false, objects});
}

}  // namespace tw::core::testing
