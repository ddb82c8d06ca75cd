/*
 * Decodes the raw bytes of a chunk into draw groups, polygons, vertices, walk heights and zones.
 * Geometry takes two passes: the first walks every list and adds up the counts, the second decodes
 * without further list checks because the first has passed. Heights and zones are run-length rows
 * reached through a table of row offsets, and short input leaves default cells instead of failing.
 * chunk_sections_end walks those same rows just to measure them, so a change to the row format has
 * to be made in both places.
 */
#include "tw-core/world/chunk_geometry.hpp"

#include <algorithm>

namespace tw::core::world {

namespace {

// Does no bounds check; the caller must know that word i is inside the data.
std::uint32_t word_at(const std::uint8_t* p, std::uint32_t i) { return load_u32le(p + 4 * static_cast<std::size_t>(i)); }

// Reads one packet, which must have all kKindWords[kind] words present. Textured kinds begin with
// a word per corner, then come one or `corners` colour words, then two index words. Kind 7 thus
// takes 4 + 4 + 2 = 10 words and kind 0 takes 0 + 1 + 2 = 3.
ChunkPolygon decode_packet(const std::uint8_t* p, std::uint8_t kind) {
  ChunkPolygon poly;
  poly.kind = kind;
  poly.corners = kind_corners(kind);
  std::uint32_t w = 0;
  if (kind_textured(kind)) {
    // The low half of each word is the texture coordinate; the high halves of the first two carry
    // the CLUT and the page.
    for (std::uint32_t i = 0; i < poly.corners; ++i) poly.uv[i] = static_cast<std::uint16_t>(word_at(p, i));
    poly.clut = static_cast<std::uint16_t>(word_at(p, 0) >> 16);
    poly.tpage = static_cast<std::uint16_t>(word_at(p, 1) >> 16);
    w = poly.corners;
  }
  const std::uint32_t colours = kind_gouraud(kind) ? poly.corners : 1;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::uint32_t c = word_at(p, w + i);
    poly.colours[i] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)};
  }
  if (colours == 1)
    for (std::uint32_t i = 1; i < poly.corners; ++i) poly.colours[i] = poly.colours[0];
  // The command byte is the top byte of the first colour word, so it is read before w moves past
  // the colours.
  poly.code = static_cast<std::uint8_t>(word_at(p, w) >> 24);
  w += colours;
  const std::uint32_t i0 = word_at(p, w);
  const std::uint32_t i1 = word_at(p, w + 1);
  poly.indices[0] = static_cast<std::uint16_t>(i0);
  poly.indices[1] = static_cast<std::uint16_t>(i0 >> 16);
  poly.indices[2] = static_cast<std::uint16_t>(i1);
  // For triangles the high half of the second index word is ignored and index 3 stays 0.
  if (poly.corners == 4) poly.indices[3] = static_cast<std::uint16_t>(i1 >> 16);
  return poly;
}

// The end of a group's eight lists starting at `at`, their counts in `counts`;
// none when a count word or a list passes the geometry section.
std::optional<std::uint64_t> walk_lists(const std::uint8_t* b, std::uint64_t at, std::array<std::uint32_t, 8>& counts) {
  for (std::uint8_t kind = 0; kind < 8; ++kind) {
    if (at + 4 > kGeometryBytes) return std::nullopt;
    counts[kind] = load_u32le(b + at);
    // The 64-bit sum cannot wrap, even with a count of 0xFFFFFFFF. Two polygons of kind 0 advance
    // by 4 + 4 * 3 * 2 = 28 bytes; an empty list still takes its count word.
    at += 4 + 4ull * kKindWords[kind] * counts[kind];
    if (at > kGeometryBytes) return std::nullopt;
  }
  return at;
}

// Appends the polygons of the lists at `at`, whose counts are known to fit.
void append_group_polygons(const std::uint8_t* b, std::uint64_t at, const std::array<std::uint32_t, 8>& counts,
                           std::vector<ChunkPolygon>& out) {
  // Must step exactly as walk_lists does, or the packets would be read from the wrong place.
  for (std::uint8_t kind = 0; kind < 8; ++kind) {
    const std::uint64_t record = 4ull * kKindWords[kind];
    for (std::uint32_t i = 0; i < counts[kind]; ++i) out.push_back(decode_packet(b + at + 4 + record * i, kind));
    at += 4 + record * counts[kind];
  }
}

}  // namespace

// The same walk as walk_lists, but bounded by the size of `bytes` instead of the geometry section.
// When it returns none, `counts` may already hold the counts read so far.
std::optional<std::vector<ChunkPolygon>> decode_group_lists(ByteSpan bytes, std::uint64_t at,
                                                            std::array<std::uint32_t, 8>& counts) {
  std::uint64_t end = at;
  std::uint64_t total = 0;
  for (std::uint8_t kind = 0; kind < 8; ++kind) {
    if (end + 4 > bytes.size()) return std::nullopt;
    counts[kind] = load_u32le(bytes.data() + end);
    total += counts[kind];
    end += 4 + 4ull * kKindWords[kind] * counts[kind];
    if (end > bytes.size()) return std::nullopt;
  }
  std::vector<ChunkPolygon> polygons;
  // Reserved after the lists are known to fit; a packet takes at least 12 bytes, so the data's
  // size bounds the total.
  polygons.reserve(static_cast<std::size_t>(total));
  append_group_polygons(bytes.data(), at, counts, polygons);
  return polygons;
}

std::optional<std::uint64_t> count_chunk_polygons(ByteSpan bytes) {
  if (bytes.size() < kGeometryBytes) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  const std::uint32_t n = load_u32le(b);
  // At 400 groups the table ends at byte 4 + 16 * 400 = 6404, well inside the section, so the
  // records below need no check of their own.
  if (n > kReaderMaxGroups) return std::nullopt;
  std::uint64_t total = 0;
  for (std::uint32_t g = 0; g < n; ++g) {
    std::array<std::uint32_t, 8> counts{};
    if (!walk_lists(b, load_u32le(b + 4 + 16 * std::size_t{g}), counts)) return std::nullopt;
    for (std::uint32_t c : counts) total += c;
  }
  return total;
}

// The refusal carries the count as it came: none for lists that don't parse, the number when there
// are too many polygons.
std::expected<ChunkGeometry, GeometryRefusal> decode_chunk_geometry(ByteSpan bytes) {
  const std::optional<std::uint64_t> total = count_chunk_polygons(bytes);
  if (!total || *total > kReaderMaxPolygons) return std::unexpected(GeometryRefusal{total});
  const std::uint8_t* b = bytes.data();
  const std::uint32_t n = load_u32le(b);

  ChunkGeometry geo;
  geo.groups.reserve(n);
  geo.polygons.reserve(static_cast<std::size_t>(*total));
  // Starts at the end of the group table, so a chunk without groups reports 4.
  geo.lists_end = 4 + 16 * n;
  std::uint64_t least_lists = UINT64_MAX;
  std::uint64_t least_pool = UINT64_MAX;
  std::uint32_t largest_index = 0;
  for (std::uint32_t g = 0; g < n; ++g) {
    const std::uint8_t* rec = b + 4 + 16 * static_cast<std::size_t>(g);
    DrawGroup group;
    group.index = g;
    group.meshOfs = load_u32le(rec);
    const std::uint32_t pool = load_u32le(rec + 4);
    group.centre = {static_cast<std::int16_t>(load_u16le(rec + 8)), static_cast<std::int16_t>(load_u16le(rec + 10)),
                    static_cast<std::int16_t>(load_u16le(rec + 12))};
    least_lists = std::min<std::uint64_t>(least_lists, group.meshOfs);
    least_pool = std::min<std::uint64_t>(least_pool, pool);
    group.first = static_cast<std::uint32_t>(geo.polygons.size());
    // The counting pass has checked every list against the section.
    const std::uint64_t end = *walk_lists(b, group.meshOfs, group.lists);
    append_group_polygons(b, group.meshOfs, group.lists, geo.polygons);
    // Looks at just the polygons this group appended; the largest index over all groups sizes the
    // vertex array below.
    for (std::size_t p = group.first; p < geo.polygons.size(); ++p) {
      const ChunkPolygon& poly = geo.polygons[p];
      for (std::uint32_t k = 0; k < poly.corners; ++k) largest_index = std::max<std::uint32_t>(largest_index, poly.indices[k]);
    }
    geo.lists_end = std::max<std::uint32_t>(geo.lists_end, static_cast<std::uint32_t>(end));
    group.count = static_cast<std::uint32_t>(geo.polygons.size()) - group.first;
    geo.groups.push_back(group);
  }

  std::uint64_t count = 0;
  // Vertices take 8 bytes each and are counted from the lowest pool offset to the lowest list.
  // With the pool at 20 and lists at 100 that is 10 vertices.
  if (n > 0 && least_lists > least_pool) count = (least_lists - least_pool) / 8;
  // An index past that estimate raises the count, so index 12 would make it 13. The box loop
  // relies on this to index the vertices without a check.
  if (!geo.polygons.empty() && std::uint64_t{largest_index} + 1 > count) count = std::uint64_t{largest_index} + 1;
  geo.vertices.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = least_pool + 8 * i;
    // Three coordinates fill 6 of the 8 bytes, so a last vertex without its final two bytes is
    // still read.
    if (at + 6 > kGeometryBytes) break;  // this and every later vertex stay (0, 0, 0)
    geo.vertices[i] = {static_cast<std::int16_t>(load_u16le(b + at)), static_cast<std::int16_t>(load_u16le(b + at + 2)),
                       static_cast<std::int16_t>(load_u16le(b + at + 4))};
  }

  // Boxes need a pass of their own: where the vertices start and how many there are is known once
  // every group has been read.
  for (DrawGroup& group : geo.groups) {
    if (group.count == 0) continue;
    // Starts inside out so that the first corner sets all six values. Groups without polygons were
    // skipped above and keep zeros instead of this.
    std::array<std::int16_t, 6> box = {0x7FFF, 0x7FFF, 0x7FFF, -0x8000, -0x8000, -0x8000};
    for (std::uint32_t p = group.first; p < group.first + group.count; ++p) {
      const ChunkPolygon& poly = geo.polygons[p];
      for (std::uint32_t k = 0; k < poly.corners; ++k) {
        const Vertex& v = geo.vertices[poly.indices[k]];
        const std::array<std::int16_t, 3> c = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
          box[a] = std::min(box[a], c[a]);
          box[3 + a] = std::max(box[3 + a], c[a]);
        }
      }
    }
    group.bbox = box;
  }
  return geo;
}

std::vector<std::uint16_t> decode_walk_heights(ByteSpan bytes) {
  std::vector<std::uint16_t> out(kCells);
  for (std::uint32_t r = 0; r < kGridSide; ++r) decode_walk_height_row(bytes, r, out.data() + r * kGridSide);
  return out;
}

// Fills the row with kNoHeight first, so every early exit leaves the remaining cells without
// height. A positive word w is followed by a height for w + 1 cells; a word of zero or less is
// itself the value of one cell. The words 3, 500, -1 give four cells of 500 and one without
// height.
void decode_walk_height_row(ByteSpan bytes, std::uint32_t r, std::uint16_t* row) {
  std::fill_n(row, kGridSide, kNoHeight);
  const std::uint64_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  const std::uint64_t slot = kHeightTable + 4ull * r;
  if (slot + 4 > size) return;  // a short input without its row table: the row stays -1
  // Row offsets count 16-bit words, hence the doubling.
  std::uint64_t at = kHeightData + 2ull * load_u32le(b + slot);
  std::uint32_t cells = 0;
  while (cells < kGridSide) {
    if (at + 2 > size) break;
    const std::int16_t w = static_cast<std::int16_t>(load_u16le(b + at));
    if (w <= 0) {
      row[cells++] = static_cast<std::uint16_t>(w);
      at += 2;
      continue;
    }
    if (at + 4 > size) break;
    const std::uint16_t v = load_u16le(b + at + 2);
    // Cut to the cells left, since a longer run would write past the row.
    const std::uint32_t run = std::min<std::uint32_t>(static_cast<std::uint32_t>(w) + 1, kGridSide - cells);
    std::fill_n(row + cells, run, v);
    cells += run;
    at += 4;
  }
}

std::vector<std::uint8_t> decode_zones(ByteSpan bytes) {
  std::vector<std::uint8_t> out(kCells, 0);
  const std::uint64_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  for (std::uint32_t r = 0; r < kGridSide; ++r) {
    // The table runs in the opposite order to the rows: row 0 uses entry 127.
    const std::uint64_t slot = kZoneTable + 4ull * (kGridSide - 1 - r);
    // Goes on instead of stopping, because later rows use earlier table entries, which a short
    // input may still hold.
    if (slot + 4 > size) continue;  // a short input without this table entry: the row stays 0
    // Unlike the height offsets, these count bytes.
    std::uint64_t at = kZoneData + std::uint64_t{load_u32le(b + slot)};
    std::uint8_t* row = out.data() + r * kGridSide;
    std::uint32_t cells = 0;
    while (cells < kGridSide && at + 2 <= size) {
      // Each pair is a run length less one and a zone value, so the bytes 4, 2 set five cells to
      // 2.
      const std::uint32_t run = std::min<std::uint32_t>(b[at] + 1u, kGridSide - cells);
      std::fill_n(row + cells, run, b[at + 1]);
      cells += run;
      at += 2;
    }
  }
  return out;
}

SectionEnds chunk_sections_end(ByteSpan bytes) {
  const std::uint64_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  std::uint64_t height_end = kHeightData;
  std::uint64_t zone_end = kZoneData;
  for (std::uint32_t r = 0; r < kGridSide; ++r) {
    const std::uint64_t slot = kHeightTable + 4ull * r;
    // Entries are visited in rising order here, so once one is missing all later ones are too.
    if (slot + 4 > size) break;
    std::uint64_t at = kHeightData + 2ull * load_u32le(b + slot);
    if (at + 2 > size) continue;  // a row that starts past the file uses none of it
    std::uint32_t cells = 0;
    while (cells < kGridSide && at + 2 <= size) {
      const std::int16_t w = static_cast<std::int16_t>(load_u16le(b + at));
      if (w > 0) {
        at += 4;
        // Not cut to the row as in the decoder, since nothing is written and an overshoot just
        // ends the loop.
        cells += static_cast<std::uint32_t>(w) + 1;
      } else {
        at += 2;
        cells += 1;
      }
    }
    // Keeps the furthest end of any row, so rows that share data add nothing and gaps between rows
    // count as used.
    height_end = std::max(height_end, at);
  }
  // Takes the table in stored order, as the greatest end is the same whichever row an entry
  // belongs to.
  for (std::uint32_t s = 0; s < kGridSide; ++s) {
    const std::uint64_t slot = kZoneTable + 4ull * s;
    if (slot + 4 > size) break;
    std::uint64_t at = kZoneData + std::uint64_t{load_u32le(b + slot)};
    if (at + 2 > size) continue;
    std::uint32_t cells = 0;
    while (cells < kGridSide && at + 2 <= size) {
      cells += b[at] + 1u;
      at += 2;
    }
    zone_end = std::max(zone_end, at);
  }
  // Turns the ends into lengths from the start of each data area; both are 0 when no row could be
  // read.
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(height_end - kHeightData, UINT32_MAX)),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(zone_end - kZoneData, UINT32_MAX))};
}

}  // namespace tw::core::world
