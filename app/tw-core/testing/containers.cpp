/*
 * Builds small binary files in memory for tests, appending little-endian fields to a byte vector
 * through a few local helpers. The builders work out block lengths and pointers from the
 * description they are given, and share no state between calls. Rectangles, flags and raw offsets
 * are written as given, so a test can describe a file whose fields disagree with its data.
 * Requests that would break the layout itself throw std::invalid_argument.
 */
#include "tw-core/testing/containers.hpp"

#include <algorithm>
#include <stdexcept>

namespace tw::core::testing {
namespace {

void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void container_put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_rect(Bytes& out, const VramRect& r) {
  for (std::uint16_t v : r) put_u16(out, v);
}

// Recognisable non-zero filler, so a trim that cuts into data shows.
void put_filler(Bytes& out, std::size_t n) {
  // The pattern restarts with each call and repeats every 64 bytes: 0x5B, 0x5B, 0x59, 0x59 and so
  // on.
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(0x5A ^ (i & 0x3F)) | 1);
}

}  // namespace

Bytes offset_table_file(const std::vector<Bytes>& sections) {
  Bytes out;
  // Offsets count from the file start, so the first equals the table's own length. Sections of 3
  // and 5 bytes get offsets 8 and 11 in a 16-byte file; an empty section shares its offset with
  // the next one.
  std::uint32_t at = static_cast<std::uint32_t>(4 * sections.size());
  for (const Bytes& s : sections) {
    container_put_u32(out, at);
    at += static_cast<std::uint32_t>(s.size());
  }
  for (const Bytes& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes offset_table_raw(const std::vector<std::uint32_t>& offsets, std::size_t size) {
  Bytes out;
  for (std::uint32_t o : offsets) container_put_u32(out, o);
  // Checked before the resize, which would otherwise cut the table short. The offsets may point
  // anywhere, even past `size`.
  if (out.size() > size) throw std::invalid_argument("offset_table_raw: table longer than the file");
  out.resize(size, 0);
  return out;
}

Bytes tim_file(const TimSpec& spec) {
  Bytes out;
  container_put_u32(out, 0x10);
  container_put_u32(out, spec.flags);
  if (spec.flags & 0x08) {
    // The length counts its own word and the 8-byte rectangle, hence 12: a 16-entry CLUT gives 12
    // + 32 = 44.
    container_put_u32(out, static_cast<std::uint32_t>(12 + 2 * spec.clut.size()));
    put_rect(out, spec.clut_rect);
    for (std::uint16_t c : spec.clut) put_u16(out, c);
  }
  container_put_u32(out, static_cast<std::uint32_t>(12 + spec.pixels.size()));
  put_rect(out, spec.image_rect);
  out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
  return out;
}

Bytes tmd_file(const TmdSpec& spec) {
  const std::uint32_t base = spec.absolute_pointers ? 0 : 12;
  Bytes table;
  Bytes body;
  // File offset of the next body byte, past the 12-byte header and seven words per object. It must
  // grow by exactly what goes into `body`. One object with 3 vertices and 1 normal has them at 40
  // and 64 and its primitives at 72, stored as 28, 52 and 60 when relative.
  std::uint32_t at = static_cast<std::uint32_t>(12 + 28 * spec.objects.size());
  for (const TmdObjectSpec& o : spec.objects) {
    const std::uint32_t vertices = at;
    put_filler(body, 8 * std::size_t{o.vertices});
    at += 8 * o.vertices;
    const std::uint32_t normals = at;
    put_filler(body, 8 * std::size_t{o.normals});
    at += 8 * o.normals;
    const std::uint32_t primitives = at;
    for (const TmdPrimitive& p : o.primitives) {
      body.push_back(p.output_length);
      body.push_back(p.input_words);
      body.push_back(p.flag);
      body.push_back(p.mode);
      // Words beyond `input_words` are dropped, so the body length agrees with the header byte.
      const std::size_t given = std::min<std::size_t>(p.words.size(), p.input_words);
      for (std::size_t w = 0; w < given; ++w) container_put_u32(body, p.words[w]);
      put_filler(body, 4 * (std::size_t{p.input_words} - given));
      at += 4 + 4 * p.input_words;
    }
    container_put_u32(table, vertices - base);
    container_put_u32(table, o.vertices);
    container_put_u32(table, normals - base);
    container_put_u32(table, o.normals);
    container_put_u32(table, primitives - base);
    container_put_u32(table, static_cast<std::uint32_t>(o.primitives.size()));
    container_put_u32(table, o.scale);
  }
  Bytes out;
  container_put_u32(out, 0x41);
  container_put_u32(out, spec.absolute_pointers ? 1 : 0);
  container_put_u32(out, static_cast<std::uint32_t>(spec.objects.size()));
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes index_block(std::uint32_t data_size, const std::vector<std::uint32_t>& offsets) {
  if (offsets.size() > 255) throw std::invalid_argument("index_block: too many offsets");
  Bytes out;
  for (std::uint32_t o : offsets) container_put_u32(out, o);
  // 255 offsets fill exactly 1020 bytes, which is why that is the limit and why the size lands in
  // word 255.
  out.resize(1020, 0);
  container_put_u32(out, data_size);
  out.resize(2048, 0);
  return out;
}

Bytes indexed_sound_file(std::uint32_t data_size) {
  Bytes out = index_block(data_size, {0, data_size / 2});
  put_filler(out, data_size);
  return out;
}

Bytes banked_file(std::uint32_t a, std::uint32_t b, std::uint32_t data_size) {
  // For a smaller `b` the unsigned `b - 8` would wrap to a huge filler length. At exactly 8 there
  // is no filler.
  if (b < 8) throw std::invalid_argument("banked_file: the block cannot start inside the header");
  Bytes out;
  container_put_u32(out, a);
  container_put_u32(out, b);
  put_filler(out, b - 8);
  const Bytes block = index_block(data_size, {0, data_size / 2});
  out.insert(out.end(), block.begin(), block.end());
  put_filler(out, data_size);
  return out;
}

Bytes model_object_extents(const std::vector<ExtentObject>& objects) {
  Bytes out;
  container_put_u32(out, static_cast<std::uint32_t>(objects.size()));
  for (const ExtentObject& object : objects) {
    // Only the link words separate objects, so an empty one would be counted yet leave no bytes.
    if (object.empty()) throw std::invalid_argument("model_object_extents: an object needs a block");
    for (std::size_t i = 0; i < object.size(); ++i) {
      const ExtentBlock& block = object[i];
      container_put_u32(out, i + 1 < object.size() ? 1 : 0);
      container_put_u32(out, block.value);
      container_put_u32(out, static_cast<std::uint32_t>(block.vertices.size()));
      for (const auto& v : block.vertices) {
        for (std::int16_t c : v) put_u16(out, static_cast<std::uint16_t>(c));
      }
    }
  }
  return out;
}

}  // namespace tw::core::testing
