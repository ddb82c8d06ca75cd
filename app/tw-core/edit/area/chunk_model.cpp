/*
 * Turns the fixed-size bytes of a chunk into an editable model and back. parse_chunk checks the
 * size, decodes geometry, texture page, heights and zones, and keeps the whole input in raw.
 * encode_chunk_sections builds the sections without placing them or testing their byte budgets;
 * measure_chunk reports their sizes, while encode_chunk tests the budgets and lays the sections
 * over a copy of raw. Errors come back as values, so a failed encode yields no partial file.
 */
#include "tw-core/edit/area/chunk_model.hpp"

#include <algorithm>
#include <cstring>

namespace tw::core::edit {

namespace {

using namespace tw::core::world;

// Low byte first, to match load_u16le on the reading side.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Leaves the top byte zero, because write_packet puts the command there in a packet's first colour
// word.
std::uint32_t colour_word(const Rgb& c) {
  return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
         (static_cast<std::uint32_t>(c[2]) << 16);
}

// Needs a file that reaches the end of the page section, which parse_chunk ensures by testing the
// size first. Gives nullopt for a wrong id, too many palette entries or an image that runs past
// the section.
std::optional<TexturePage> read_page(ByteSpan file) {
  const ByteSpan r = file.subspan(kPageOffset, kPageBytes);
  const std::uint8_t* b = r.data();
  if (load_u32le(b) != 0x10) return std::nullopt;
  TexturePage page;
  page.flags = load_u32le(b + 4);
  // Kept in 64 bits because a block length read from the file can be close to 2^32, and adding 8
  // must not wrap before the range test.
  std::uint64_t image_at = 8;
  if ((page.flags & 0x08) != 0) {
    PageClut clut;
    const std::uint32_t length = load_u32le(b + 8);
    clut.rect = {load_u16le(b + 12), load_u16le(b + 14), load_u16le(b + 16), load_u16le(b + 18)};
    const std::uint64_t entries = std::uint64_t{clut.rect.w} * clut.rect.h;
    // The limit is what the section can hold after the 20 bytes before the entries: 20 + 2 × 33782
    // = 67584, the size of the section. The loop below therefore can't read past it.
    if (entries > kMaxClutEntries) return std::nullopt;
    clut.entries.resize(entries);
    for (std::uint64_t i = 0; i < entries; ++i) clut.entries[i] = load_u16le(b + 0x14 + 2 * i);
    page.clut = std::move(clut);
    // The image block is found through the stored block length. For 256 entries write_page stores
    // 12 + 512 = 524, which puts the image block at 532.
    image_at = 8 + std::uint64_t{length};
  }
  // The 12-byte block header has to lie inside the section before its rectangle is read.
  if (!fits(kPageBytes, image_at, 12)) return std::nullopt;
  const std::uint8_t* h = b + image_at;
  page.image_rect = {load_u16le(h + 4), load_u16le(h + 6), load_u16le(h + 8), load_u16le(h + 10)};
  // The width counts 16-bit units, hence the factor 2: a 64 × 256 rectangle holds 32768 bytes.
  const std::uint64_t data = std::uint64_t{page.image_rect.w} * page.image_rect.h * 2;
  if (!fits(kPageBytes, image_at + 12, data)) return std::nullopt;
  page.image.assign(h + 12, h + 12 + data);
  return page;
}

// Writes one polygon as texture words (textured kinds only), then colours, then two words of
// indices. A flat untextured polygon takes 12 bytes and a textured gouraud quad 16 + 16 + 8 = 40.
// The indices must have been checked by the caller.
void write_packet(Bytes& out, const ChunkPolygon& p) {
  const std::uint8_t corners = kind_corners(p.kind);
  if (kind_textured(p.kind)) {
    for (std::uint32_t i = 0; i < corners; ++i) {
      // The upper halves of the first two texture words carry the palette and page attributes; the
      // later ones stay zero.
      const std::uint32_t upper = i == 0 ? p.clut : i == 1 ? p.tpage : 0;
      put_u32(out, p.uv[i] | (upper << 16));
    }
  }
  // The kind decides the command bits and only the low two bits of code are kept, so a stale code
  // can't contradict the list the polygon is in. Kind 7 with both bits clear gives 0x3C.
  const std::uint32_t command = 0x20u | (static_cast<std::uint32_t>(p.kind) << 2) | (p.code & 3u);
  // A flat polygon stores colours[0] alone; its other corner colours are not written.
  const std::uint32_t colours = kind_gouraud(p.kind) ? corners : 1;
  for (std::uint32_t i = 0; i < colours; ++i) put_u32(out, colour_word(p.colours[i]) | (i == 0 ? command << 24 : 0));
  put_u32(out, p.indices[0] | (static_cast<std::uint32_t>(p.indices[1]) << 16));
  put_u32(out, p.indices[2] | (corners == 4 ? static_cast<std::uint32_t>(p.indices[3]) << 16 : 0));
}

// Lays out the group count, a 16-byte record per group, 8 bytes per vertex and then the polygon
// lists. The lists are built first, since the records need their offsets.
EditResult<Bytes> write_geometry(const ChunkModel& m) {
  const std::uint32_t n = static_cast<std::uint32_t>(m.groups.size());
  const std::uint32_t vcount = static_cast<std::uint32_t>(m.vertices.size());
  Bytes lists;
  std::vector<std::uint32_t> starts(n);
  for (std::uint32_t g = 0; g < n; ++g) {
    const DrawGroup& group = m.groups[g];
    // The kinds of the whole group are tested before any is used as an index into counts, which
    // has eight slots.
    for (const ChunkPolygon& p : group.polygons)
      if (p.kind > 7) return edit_error("CHUNK_BAD_PRIM", "Group {} has a polygon in list {}; lists are 0–7 (F3 … GT4).", g, p.kind);
    // Relative to the start of the lists for now; head is added when the records are written.
    starts[g] = static_cast<std::uint32_t>(lists.size());
    std::array<std::uint32_t, 8> counts{};
    for (const ChunkPolygon& p : group.polygons) ++counts[p.kind];
    for (std::uint8_t kind = 0; kind < 8; ++kind) {
      // An empty list still gets its zero count, so a group without polygons takes 8 × 4 = 32
      // bytes here.
      put_u32(lists, counts[kind]);
      if (counts[kind] == 0) continue;
      for (const ChunkPolygon& p : group.polygons) {
        if (p.kind != kind) continue;
        // Only the corners the kind draws are tested. A triangle's fourth index is neither checked
        // nor written.
        for (std::uint32_t k = 0; k < kind_corners(kind); ++k)
          if (p.indices[k] >= vcount)
            return edit_error("CHUNK_BAD_INDEX", "Group {} uses vertex {}, but the pool has {}.", g, p.indices[k], vcount);
        write_packet(lists, p);
      }
    }
  }
  Bytes out;
  // The size of everything before the lists. One group and four vertices give 4 + 16 + 32 = 52, so
  // the first group's lists start at byte 52.
  const std::uint64_t head = 4 + 16ull * n + 8ull * vcount;
  out.reserve(head + lists.size());
  put_u32(out, n);
  for (std::uint32_t g = 0; g < n; ++g) {
    put_u32(out, static_cast<std::uint32_t>(head + starts[g]));
    // All records point at the same vertex pool, which begins right after the last record.
    put_u32(out, 4 + 16 * n);
    for (std::int16_t c : m.groups[g].centre) put_u16(out, static_cast<std::uint16_t>(c));
    // Fills the record up to 16 bytes: two offsets, three centre values and this word.
    put_u16(out, 0);
  }
  for (const Vertex& v : m.vertices) {
    put_u16(out, static_cast<std::uint16_t>(v.x));
    put_u16(out, static_cast<std::uint16_t>(v.y));
    put_u16(out, static_cast<std::uint16_t>(v.z));
    put_u16(out, 0);
  }
  out.insert(out.end(), lists.begin(), lists.end());
  return out;
}

// Fails when the pixel or palette data doesn't match its rectangle, because read_page works out
// both amounts from the rectangles alone.
EditResult<Bytes> write_page(const TexturePage& page) {
  const std::uint64_t pixels = std::uint64_t{page.image_rect.w} * page.image_rect.h * 2;
  if (page.image.size() != pixels)
    return edit_error("CHUNK_TIM_SHAPE", "The texture page's pixels hold {} entries; its {} × {} rectangle needs {}.",
                      page.image.size(), page.image_rect.w, page.image_rect.h, pixels);
  if (page.clut) {
    const std::uint64_t needed = std::uint64_t{page.clut->rect.w} * page.clut->rect.h;
    if (page.clut->entries.size() != needed)
      return edit_error("CHUNK_TIM_SHAPE", "The texture page's palettes hold {} entries; its {} × {} rectangle needs {}.",
                        page.clut->entries.size(), page.clut->rect.w, page.clut->rect.h, needed);
  }
  Bytes out;
  put_u32(out, 0x10);
  // read_page looks for a palette block only if this bit is set, so the bit must follow the
  // presence of clut and not the stored flags.
  put_u32(out, page.clut ? (page.flags | 0x08u) : (page.flags & ~0x08u));
  if (page.clut) {
    // The 12 covers the length word itself and the four 16-bit rectangle values; the image block
    // below counts the same way.
    put_u32(out, static_cast<std::uint32_t>(12 + 2 * page.clut->entries.size()));
    const PageRect& c = page.clut->rect;
    for (std::uint16_t v : {c.x, c.y, c.w, c.h}) put_u16(out, v);
    for (std::uint16_t e : page.clut->entries) put_u16(out, e);
  }
  put_u32(out, static_cast<std::uint32_t>(12 + page.image.size()));
  const PageRect& r = page.image_rect;
  for (std::uint16_t v : {r.x, r.y, r.w, r.h}) put_u16(out, v);
  out.insert(out.end(), page.image.begin(), page.image.end());
  return out;
}

}  // namespace

// Needs 16384 heights. A run of two or more equal cells becomes its length minus one and the
// value, and a lone zero or negative cell is its own word: 7, 7, 7, -5 gives 2, 7, 0xFFFB. Offsets
// count from the start of data.
void encode_height_rows(const std::vector<std::uint16_t>& heights, std::array<std::uint32_t, 128>& table, Bytes& data) {
  std::vector<std::uint16_t> row;
  std::vector<std::uint16_t> previous;
  std::uint32_t previous_at = 0;
  for (std::uint32_t r = 0; r < kGridSide; ++r) {
    row.clear();
    const std::uint16_t* cells = heights.data() + r * kGridSide;
    for (std::uint32_t c = 0; c < kGridSide;) {
      std::uint32_t end = c + 1;
      while (end < kGridSide && cells[end] == cells[c]) ++end;
      const std::uint32_t run = end - c;
      if (run >= 2) {
        row.push_back(static_cast<std::uint16_t>(run - 1));
        row.push_back(cells[c]);
      } else {
        // A lone positive value has no literal form: it is written as 0, in
        // its own word. The row reads back with a 0 there, and a row read
        // back writes again to the same heights (not always the same words).
        row.push_back(static_cast<std::int16_t>(cells[c]) <= 0 ? cells[c] : std::uint16_t{0});
      }
      c = end;
    }
    // Only the row written last is compared. A row equal to an earlier one, with a different row
    // between them, is stored again.
    if (r > 0 && row == previous) {
      table[r] = previous_at;
      continue;
    }
    // Taken before the row is appended, and halved because this table counts 16-bit words.
    previous_at = static_cast<std::uint32_t>(data.size() / 2);
    table[r] = previous_at;
    for (std::uint16_t w : row) put_u16(data, w);
    previous.swap(row);
  }
}

// Needs 16384 zones. Unlike the heights, a lone cell also takes a pair of bytes, so any value can
// be stored and a row takes at most 256 bytes. A run of 128 gives 127, which fits the byte.
void encode_zone_rows(const std::vector<std::uint8_t>& zones, std::array<std::uint32_t, 128>& table, Bytes& data) {
  Bytes row;
  Bytes previous;
  std::uint32_t previous_at = 0;
  for (std::uint32_t i = 0; i < kGridSide; ++i) {
    // Rows are written from 127 down to 0, so the table slot 127 - r equals i and the slots fill
    // in rising order.
    const std::uint32_t r = kGridSide - 1 - i;
    row.clear();
    const std::uint8_t* cells = zones.data() + r * kGridSide;
    for (std::uint32_t c = 0; c < kGridSide;) {
      std::uint32_t end = c + 1;
      while (end < kGridSide && cells[end] == cells[c]) ++end;
      row.push_back(static_cast<std::uint8_t>(end - c - 1));
      row.push_back(cells[c]);
      c = end;
    }
    if (i > 0 && row == previous) {
      table[kGridSide - 1 - r] = previous_at;
      continue;
    }
    // This table counts bytes, not words as the height table does.
    previous_at = static_cast<std::uint32_t>(data.size());
    table[kGridSide - 1 - r] = previous_at;
    data.insert(data.end(), row.begin(), row.end());
    previous.swap(row);
  }
}

EditResult<ChunkModel> parse_chunk(ByteSpan bytes) {
  // Must come first: the readers below work at fixed offsets in the chunk.
  if (bytes.size() != kChunkBytes)
    return edit_error("CHUNK_SIZE", "A chunk is {:#x} bytes; this file is {:#x}.", kChunkBytes, bytes.size());
  auto geo = decode_chunk_geometry(bytes.first(kGeometryBytes));
  if (!geo) {
    // The error carries a polygon total only when the groups add up to too many, which gets its
    // own message.
    if (const auto total = geo.error().polygons)
      return edit_error("CHUNK_POLYGONS", "The chunk's draw groups add up to {} polygons; a chunk holds at most {}.", *total,
                        kReaderMaxPolygons);
    return edit_error("CHUNK_BAD_MESH", "The chunk's draw groups don't parse.");
  }
  auto page = read_page(bytes);
  if (!page) return edit_error("CHUNK_BAD_TIM", "No texture page (TIM) at {:#x}.", kPageOffset);
  ChunkModel m;
  m.groups.reserve(geo->groups.size());
  for (const world::DrawGroup& g : geo->groups) {
    DrawGroup group;
    group.centre = g.centre;
    // The decoder returns one flat polygon array with a range for each group; here each group
    // receives its own copy, so it can be edited alone.
    group.polygons.assign(geo->polygons.begin() + g.first, geo->polygons.begin() + g.first + g.count);
    m.groups.push_back(std::move(group));
  }
  m.vertices = std::move(geo->vertices);
  m.page = std::move(*page);
  m.heights = decode_walk_heights(bytes);
  m.zones = decode_zones(bytes);
  // Keeps the whole input, so that encode_chunk can give back bytes that no section covers.
  m.raw.assign(bytes.begin(), bytes.end());
  return m;
}

EditResult<ChunkSections> encode_chunk_sections(const ChunkModel& m) {
  // The row encoders index the cells without a bounds test, so both layers must have their full
  // size before they run.
  if (m.heights.size() != kCells)
    return edit_error("CHUNK_LAYER_SIZE", "Layer A has {} cells; it must be 128 × 128 ({}).", m.heights.size(), kCells);
  if (m.zones.size() != kCells)
    return edit_error("CHUNK_LAYER_SIZE", "Layer B has {} cells; it must be 128 × 128 ({}).", m.zones.size(), kCells);
  // Polygon indices are 16 bits wide, so vertex 65535 is the last one they can name.
  if (m.vertices.size() > kMaxVertices)
    return edit_error("CHUNK_VERTICES", "{} vertices; a chunk holds at most {}.", m.vertices.size(), kMaxVertices);
  ChunkSections s;
  auto geometry = write_geometry(m);
  if (!geometry) return std::unexpected(geometry.error());
  s.geometry = std::move(*geometry);
  encode_height_rows(m.heights, s.height_table, s.height_data);
  encode_zone_rows(m.zones, s.zone_table, s.zone_data);
  auto page = write_page(m.page);
  if (!page) return std::unexpected(page.error());
  s.page = std::move(*page);
  return s;
}

// The first failing test decides the error: section errors, then groups, geometry, heights, zones,
// page and base size. A section that fills its room exactly is accepted.
EditResult<Bytes> encode_chunk(const ChunkModel& m) {
  auto s = encode_chunk_sections(m);
  if (!s) return std::unexpected(s.error());
  if (m.groups.size() > kWriterMaxGroups)
    return edit_error("CHUNK_GROUPS", "{} draw groups; a chunk takes at most {}.", m.groups.size(), kWriterMaxGroups);
  if (s->geometry.size() > kGeometryBytes)
    return edit_error("CHUNK_MESH_BUDGET",
                      "The geometry needs {} bytes; a chunk has room for {} ({:#x}). Remove polygons or vertices.",
                      s->geometry.size(), kGeometryBytes, kGeometryBytes);
  if (s->height_data.size() > kHeightDataBytes)
    return edit_error("CHUNK_LAYER_A_BUDGET",
                      "The walk heights need {} bytes; there is room for {}. Use longer runs of one height.",
                      s->height_data.size(), kHeightDataBytes);
  if (s->zone_data.size() > kZoneDataBytes)
    return edit_error("CHUNK_LAYER_B_BUDGET", "The zones need {} bytes; there is room for {}. Use longer runs of one zone.",
                      s->zone_data.size(), kZoneDataBytes);
  if (s->page.size() > kPageBytes)
    return edit_error("CHUNK_TIM_BUDGET", "The texture page needs {} bytes; there is room for {} ({:#x}).", s->page.size(),
                      kPageBytes, kPageBytes);
  // A model assembled by hand may carry no base bytes of the right size.
  if (m.raw.size() != kChunkBytes)
    return edit_error("CHUNK_SIZE", "A chunk is {:#x} bytes; the base is {:#x}.", kChunkBytes, m.raw.size());
  // Each section overwrites only as many bytes as it needs, and what lies behind it keeps the
  // value from raw. The tests above keep each copy inside its own section.
  Bytes out = m.raw;
  std::memcpy(out.data(), s->geometry.data(), s->geometry.size());
  for (std::uint32_t r = 0; r < kGridSide; ++r) store_u32le(out.data() + kHeightTable + 4 * r, s->height_table[r]);
  std::memcpy(out.data() + kHeightData, s->height_data.data(), s->height_data.size());
  for (std::uint32_t r = 0; r < kGridSide; ++r) store_u32le(out.data() + kZoneTable + 4 * r, s->zone_table[r]);
  std::memcpy(out.data() + kZoneData, s->zone_data.data(), s->zone_data.size());
  std::memcpy(out.data() + kPageOffset, s->page.data(), s->page.size());
  return out;
}

// Also works for a model over the group or byte limits, so a caller can learn by how much it is
// too large. Errors from building the sections are passed on.
EditResult<ChunkSizes> measure_chunk(const ChunkModel& m) {
  auto s = encode_chunk_sections(m);
  if (!s) return std::unexpected(s.error());
  ChunkSizes z;
  z.mesh = static_cast<std::uint32_t>(s->geometry.size());
  z.vertices = static_cast<std::uint32_t>(m.vertices.size());
  for (const DrawGroup& g : m.groups) z.polygons += static_cast<std::uint32_t>(g.polygons.size());
  z.layerA = static_cast<std::uint32_t>(s->height_data.size());
  z.layerB = static_cast<std::uint32_t>(s->zone_data.size());
  z.texture = static_cast<std::uint32_t>(s->page.size());
  return z;
}

EditResult<void> replace_chunk_bytes(ChunkModel& model, ByteSpan bytes) {
  if (bytes.size() != kChunkBytes)
    return edit_error("CHUNK_SIZE", "A chunk is {:#x} bytes; the base is {:#x}.", kChunkBytes, bytes.size());
  // Only the base changes. The decoded groups, layers and page stay as they are, and the next
  // encode_chunk writes them over the new bytes.
  model.raw.assign(bytes.begin(), bytes.end());
  return {};
}

ChunkModel clone_chunk_model(const ChunkModel& model) { return model; }

}  // namespace tw::core::edit
