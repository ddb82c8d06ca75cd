/*
 * Writes chunk files straight from their byte layout, and damaged or extreme variants of them for
 * reader tests. chunk_file() lays the sections of a ChunkSpec over its base bytes: group table,
 * vertex pool and polygon lists, then walk heights, zones and the texture page. The other builders
 * either fill in a spec and call it, or take its blank result and overwrite chosen words. Writer
 * does not check bounds, so a spec's sections must fit their regions.
 */
#include "tw-core/testing/chunks.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tw::core::testing {

namespace {

using world::ChunkPolygon;

// A little-endian cursor over a buffer that already has its full size. Several writers can work on
// one buffer at once, each with its own position, as the height data and its table do.
struct Writer {
  Bytes& out;
  std::size_t at;
  void u16(std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    at += 2;
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
};

// Packet size in 32-bit words by kind, where bit 0 is texture, bit 1 four corners and bit 2 a
// colour per corner. Kind 7 has 4 texture, 4 colour and 2 index words, 10 in all. These must agree
// with what packet() writes, since list offsets are worked out from them beforehand.
constexpr std::uint32_t kPacketWords[8] = {3, 6, 3, 7, 5, 8, 6, 10};

// Eight count words, there even for empty lists, plus the packets: a group with one flat triangle
// takes 32 + 12 = 44 bytes.
std::size_t block_bytes(const ChunkSpecGroup& g) {
  std::size_t n = 8 * 4;
  for (const ChunkPolygon& p : g.polygons) n += 4 * kPacketWords[p.kind & 7];
  return n;
}

void packet(Writer& w, const ChunkPolygon& p) {
  const bool textured = p.kind & 1;
  const bool quad = p.kind & 2;
  const bool gouraud = p.kind & 4;
  const int corners = quad ? 4 : 3;
  if (textured) {
    w.u16(p.uv[0]);
    w.u16(p.clut);
    w.u16(p.uv[1]);
    w.u16(p.tpage);
    for (int i = 2; i < corners; ++i) {
      w.u16(p.uv[i]);
      w.u16(0);
    }
  }
  for (int i = 0; i < (gouraud ? corners : 1); ++i) {
    w.out[w.at] = p.colours[i][0];
    w.out[w.at + 1] = p.colours[i][1];
    w.out[w.at + 2] = p.colours[i][2];
    // The first colour's fourth byte is the command, rebuilt from the kind: kind 2 gives 0x28.
    // Only the low two bits of the polygon's own code are used.
    w.out[w.at + 3] = i == 0 ? static_cast<std::uint8_t>(0x20 + 4 * p.kind + (p.code & 3)) : 0;
    w.at += 4;
  }
  w.u16(p.indices[0]);
  w.u16(p.indices[1]);
  w.u16(p.indices[2]);
  w.u16(quad ? p.indices[3] : 0);
}

}  // namespace

Bytes chunk_file(const ChunkSpec& spec) {
  Bytes out = spec.base;
  out.resize(world::kChunkBytes, 0);
  const auto n = static_cast<std::uint32_t>(spec.groups.size());
  // A record is 16 bytes: two offsets, three centre words and one word of padding. Five groups put
  // the pool at 84; with three vertices of 8 bytes the first lists start at 108, and if that group
  // holds one flat triangle the second's start at 152.
  const std::size_t pool = 4 + 16 * std::size_t{n};
  std::size_t lists = pool + 8 * spec.vertices.size();
  Writer w{out, 0};
  w.u32(n);
  for (const ChunkSpecGroup& g : spec.groups) {
    w.u32(static_cast<std::uint32_t>(lists));
    // Every group names the same pool, so polygon indices count over the whole chunk.
    w.u32(static_cast<std::uint32_t>(pool));
    for (std::int16_t c : g.centre) w.u16(static_cast<std::uint16_t>(c));
    w.u16(0);
    lists += block_bytes(g);
  }
  for (const world::Vertex& v : spec.vertices) {
    w.u16(static_cast<std::uint16_t>(v.x));
    w.u16(static_cast<std::uint16_t>(v.y));
    w.u16(static_cast<std::uint16_t>(v.z));
    w.u16(0);
  }
  for (const ChunkSpecGroup& g : spec.groups) {
    // The eight lists carry no kind of their own; their order tells it, so an empty one still
    // needs its count of 0.
    for (std::uint8_t kind = 0; kind < 8; ++kind) {
      const auto count = std::count_if(g.polygons.begin(), g.polygons.end(), [&](const ChunkPolygon& p) { return p.kind == kind; });
      w.u32(static_cast<std::uint32_t>(count));
      for (const ChunkPolygon& p : g.polygons)
        if (p.kind == kind) packet(w, p);
    }
  }

  // Walk heights: all rows first, then the table, sharing a row equal to the one before.
  std::vector<std::vector<std::uint16_t>> rows(128);
  for (int r = 0; r < 128; ++r) {
    const std::uint16_t* c = spec.heights.data() + 128 * r;
    int i = 0;
    while (i < 128) {
      int j = i;
      while (j < 128 && c[j] == c[i]) ++j;
      // A longer run is its length less one, then the height; a lone cell is the height by itself.
      // A positive lone height would read as a run length, so it becomes 0. A row of 40 cells at
      // -100, 20 at -400 and 68 at -100 gives 39, -100, 19, -400, 67, -100.
      if (j - i == 1) {
        rows[r].push_back(static_cast<std::int16_t>(c[i]) > 0 ? 0 : c[i]);
      } else {
        rows[r].push_back(static_cast<std::uint16_t>(j - i - 1));
        rows[r].push_back(c[i]);
      }
      i = j;
    }
  }
  Writer data{out, world::kHeightData};
  Writer table{out, world::kHeightTable};
  std::uint32_t last = 0;
  for (int r = 0; r < 128; ++r) {
    // Only the row just before is compared, so an equal row further back is written again. Table
    // entries count 16-bit words, not bytes: after a first row of one run, the next different row
    // starts at 2.
    if (r == 0 || rows[r] != rows[r - 1]) {
      last = static_cast<std::uint32_t>((data.at - world::kHeightData) / 2);
      for (std::uint16_t v : rows[r]) data.u16(v);
    }
    table.u32(last);
  }

  // Zones: rows 127 down to 0; slot 127 - r names row r.
  Writer zdata{out, world::kZoneData};
  std::vector<std::uint8_t> prev;
  std::uint32_t zlast = 0;
  for (int r = 127; r >= 0; --r) {
    std::vector<std::uint8_t> row;
    const std::uint8_t* c = spec.zones.data() + 128 * r;
    for (int i = 0; i < 128;) {
      int j = i;
      while (j < 128 && c[j] == c[i]) ++j;
      // Unlike heights, a lone cell is a pair too, with a count of 0. A whole row of zone 100 is
      // the two bytes 127, 100.
      row.push_back(static_cast<std::uint8_t>(j - i - 1));
      row.push_back(c[i]);
      i = j;
    }
    if (r == 127 || row != prev) {
      // Zone offsets are in bytes. Writing starts at row 127, so that row's data is at offset 0
      // and its entry in slot 0.
      zlast = static_cast<std::uint32_t>(zdata.at - world::kZoneData);
      for (std::uint8_t b : row) out[zdata.at++] = b;
      prev = row;
    }
    Writer slot{out, world::kZoneTable + 4 * std::size_t(127 - r)};
    slot.u32(zlast);
  }

  Writer page{out, world::kPageOffset};
  page.u32(0x10);
  // Bit 3 says that a CLUT block follows, so it is forced to agree with has_clut whatever
  // page_flags holds.
  page.u32(spec.has_clut ? (spec.page_flags | 8) : (spec.page_flags & ~8u));
  if (spec.has_clut) {
    // Block lengths include the length word and the rectangle, 12 bytes: 16 entries give 44.
    page.u32(static_cast<std::uint32_t>(12 + 2 * spec.clut_entries.size()));
    for (std::uint16_t v : spec.clut_rect) page.u16(v);
    for (std::uint16_t v : spec.clut_entries) page.u16(v);
  }
  page.u32(static_cast<std::uint32_t>(12 + spec.image.size()));
  for (std::uint16_t v : spec.image_rect) page.u16(v);
  std::memcpy(out.data() + page.at, spec.image.data(), spec.image.size());
  return out;
}

ChunkSpec many_groups_spec(std::uint32_t groups) {
  ChunkSpec spec;
  spec.vertices = {{0, 0, 0}, {32, 0, 0}, {0, 0, 32}};
  for (std::uint32_t g = 0; g < groups; ++g) {
    ChunkPolygon p;
    p.kind = 0;
    p.corners = 3;
    p.indices = {0, 1, 2, 0};
    // The red value marks the group, and repeats from group 256 on. The centre is the mean of the
    // three corners, 32 / 3 cut to 10.
    p.colours[0] = p.colours[1] = p.colours[2] = {static_cast<std::uint8_t>(g), 2, 3};
    p.code = 0x20;
    spec.groups.push_back({{p}, {10, 0, 10}});
  }
  return spec;
}

Bytes chunk_with_groups(std::uint32_t groups) {
  ChunkSpec spec;
  Bytes out = chunk_file(spec);
  // Every record points at one shared block of eight empty lists after the table.
  const std::uint32_t lists = 4 + 16 * groups;
  Writer w{out, 0};
  w.u32(groups);
  for (std::uint32_t g = 0; g < groups; ++g) {
    w.u32(lists);
    w.u32(lists);
    w.u32(0);
    w.u32(0);
  }
  for (int k = 0; k < 8; ++k) w.u32(0);
  return out;
}

Bytes chunk_sharing_lists(const std::vector<std::uint32_t>& f3_per_group) {
  Bytes out = chunk_file(ChunkSpec{});
  const std::uint32_t n = static_cast<std::uint32_t>(f3_per_group.size());
  const std::uint32_t pool = 4 + 16 * n;
  Writer v{out, pool};
  // Three vertices of four words each: (0, 0, 0), (32, 0, 0) and (0, 0, 32). The list blocks start
  // right behind them.
  for (std::uint16_t x : {0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 32, 0}) v.u16(x);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // F3 count, offset
  Writer l{out, v.at};
  Writer g{out, 0};
  g.u32(n);
  for (std::uint32_t count : f3_per_group) {
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.first == count; });
    if (it == blocks.end()) {
      // The offset is noted before the block is written, while l.at is still its start. The
      // iterator is then taken afresh, as emplace_back may have moved the elements. Counts of
      // {1000, 1000, 1000} make one block of 12032 bytes that decodes to 3000 triangles.
      blocks.emplace_back(count, static_cast<std::uint32_t>(l.at));
      it = blocks.end() - 1;
      l.u32(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        // One flat triangle in 12 bytes: command 0x20 over a grey colour, indices 0 and 1 in one
        // word, then index 2 and a zero.
        l.u32(0x20000000u | 0x808080u);
        l.u32(0x00010000u);
        l.u32(2);
      }
      for (int k = 1; k < 8; ++k) l.u32(0);
    }
    g.u32(it->second);
    g.u32(pool);
    g.u32(0);
    g.u32(0);
  }
  return out;
}

Bytes chunk_list_past_section() {
  ChunkSpec spec;
  Bytes out = chunk_file(spec);
  // One group whose lists 0..6 are empty and whose list 7 (40-byte packets)
  // ends at 0x2A801.
  const std::uint32_t end = world::kGeometryBytes + 1;
  const std::uint32_t count = 10;
  // Worked back from the end: 400 bytes of packets, the count word, then seven empty counts. With
  // the end at 174081 the block starts at 173649, an odd offset. The packets keep the blank
  // chunk's bytes.
  const std::uint32_t list7 = end - 4 - 40 * count;
  const std::uint32_t start = list7 - 7 * 4;
  Writer w{out, 0};
  w.u32(1);
  w.u32(start);
  w.u32(20);
  w.u32(0);
  w.u32(0);
  Writer l{out, start};
  for (int k = 0; k < 7; ++k) l.u32(0);
  l.u32(count);
  return out;
}

Bytes chunk_clut_past_region() {
  Bytes out = chunk_file(ChunkSpec{});
  // Eight bytes in, past the magic and the flags, is the CLUT block's length.
  Writer w{out, world::kPageOffset + 8};
  w.u32(world::kPageBytes - 8);  // the image block would start 8 bytes before the end: no room for its header
  return out;
}

Bytes chunk_clut_too_large() {
  Bytes out = chunk_file(ChunkSpec{});
  // Overwrites only the rectangle (x, y, w, h). The block length stays at 44, which is room for 16
  // entries.
  Writer w{out, world::kPageOffset + 12};
  w.u16(0);
  w.u16(480);
  w.u16(33783);
  w.u16(1);
  return out;
}

Bytes walk_layer_chunk(const std::vector<std::uint16_t>& heights) {
  ChunkSpec spec;
  spec.heights = heights;
  // chunk_file() reads all 128 x 128 cells, so a short layer is filled up with 0 and a long one
  // cut.
  spec.heights.resize(world::kCells, 0);
  return chunk_file(spec);
}

std::vector<std::uint16_t> height_layer(std::int16_t floor, std::uint32_t c0, std::uint32_t r0, std::uint32_t c1,
                                        std::uint32_t r1, std::int16_t block) {
  // The end column and row are not included; with the default arguments the block is empty and the
  // layer is flat.
  std::vector<std::uint16_t> h(world::kCells, static_cast<std::uint16_t>(floor));
  for (std::uint32_t r = r0; r < r1; ++r)
    for (std::uint32_t c = c0; c < c1; ++c) h[r * 128 + c] = static_cast<std::uint16_t>(block);
  return h;
}

Bytes fuzz_base_chunk() {
  ChunkSpec spec = many_groups_spec(5);
  spec.heights = height_layer(-100, 40, 40, 60, 60, -400);
  return chunk_file(spec);
}

Bytes patched_fuzz_chunk(ByteSpan input) {
  static const Bytes base = fuzz_base_chunk();
  Bytes file = base;
  // The offset is below the file size, so there is room for at least one byte. An offset of 255998
  // with 8 bytes of data writes 2 and drops 6.
  const std::uint32_t at = load_u32le(input.data()) % world::kChunkBytes;
  const std::size_t n = std::min<std::size_t>(input.size() - 4, world::kChunkBytes - at);
  std::memcpy(file.data() + at, input.data() + 4, n);
  return file;
}

Bytes varied_world_chunk(std::uint32_t id) {
  constexpr int kSide = 8;
  ChunkSpec spec;
  const int half = id >= 324 ? 1024 : 2048;
  const int step = 2 * half / kSide;
  const int level = -static_cast<int>((id * 37) % 300);  // y grows downward
  const int tilt = static_cast<int>(id % 5) - 2;
  for (int r = 0; r <= kSide; ++r) {
    for (int c = 0; c <= kSide; ++c) {
      // The tilt runs along the diagonal and moves a corner by at most 2 * 8 * 8 = 128. Id 10 has
      // level -70 and tilt -2, so its corner at column 8, row 0 is at -198.
      spec.vertices.push_back({static_cast<std::int16_t>(-half + c * step), static_cast<std::int16_t>(level + tilt * (c - r) * 8),
                               static_cast<std::int16_t>(-half + r * step)});
    }
  }
  spec.groups.resize(4);
  for (int g = 0; g < 4; ++g) {
    spec.groups[g].centre = {static_cast<std::int16_t>((g % 2 ? 1 : -1) * half / 2), static_cast<std::int16_t>(level),
                             static_cast<std::int16_t>((g / 2 ? 1 : -1) * half / 2)};
  }
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      world::ChunkPolygon quad;
      const auto at = [&](int rr, int cc) { return static_cast<std::uint16_t>(rr * (kSide + 1) + cc); };
      // Facing up (smaller y): corners 0-1-2 run clockwise seen from above.
      quad.indices = {at(r, c), at(r + 1, c), at(r, c + 1), at(r + 1, c + 1)};
      quad.corners = 4;
      quad.kind = 2;
      quad.code = 0x28;
      // Must number the quadrants as the centres above do: 1 for the right half, 2 for the half
      // with larger z.
      const int g = (r >= kSide / 2 ? 2 : 0) + (c >= kSide / 2 ? 1 : 0);
      // The shade stays between 60 and 209, so green (70 to 144) and blue (96 to 170) fit a byte.
      const auto shade = static_cast<std::uint8_t>(60 + (id * 13 + g * 50 + (r + c) * 6) % 150);
      const world::Rgb colour = {shade, static_cast<std::uint8_t>(shade / 2 + 40), static_cast<std::uint8_t>(200 - shade / 2)};
      quad.colours = {colour, colour, colour, colour};
      spec.groups[g].polygons.push_back(quad);
    }
  }
  const auto floor = static_cast<std::int16_t>(level);
  // The walk floor is flat and ignores the tilt. The raised block is id % 40 columns wide: id 10
  // covers columns 40 to 49, and a multiple of 40 has none.
  spec.heights = height_layer(floor, 40, 40, 40 + id % 40, 60, static_cast<std::int16_t>(floor - 100));
  if (id % 3 == 0) spec.zones.assign(world::kCells, 100);
  return chunk_file(spec);
}

Bytes middle_quad_chunk() {
  ChunkSpec spec;
  // 2048 units along both sides of a 4096-unit chunk, a quarter of its area.
  spec.vertices = {{-1024, -10, -1024}, {1024, -10, -1024}, {-1024, -10, 1024}, {1024, -10, 1024}};
  world::ChunkPolygon quad;
  quad.indices = {0, 1, 2, 3};
  quad.corners = 4;
  quad.kind = 2;
  quad.code = 0x28;
  quad.colours = {world::Rgb{100, 100, 100}, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}};
  spec.groups.push_back({{quad}, {0, 0, 0}});
  return chunk_file(spec);
}

}  // namespace tw::core::testing
