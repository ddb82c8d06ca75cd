/*
 * Tests the chunk codec from both ends: error codes and messages, limits, the exact words of the
 * row encoding, and round trips through files. Models come from small builders here, from chunk
 * builders elsewhere and from a random generator; fixture files come from tt::chunk_file, a
 * separate writer. Because writing sorts polygons by kind and drops values a packet has no room
 * for, models that are compared after reading must already have that form. Later tests rely on the
 * helpers poly, model_of and small_model for this.
 */
#include "tw-core/edit/area/chunk_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::core::edit {
namespace {

namespace tt = tw::core::testing;
using world::kChunkBytes;

// Builds a polygon in the form the reader returns, so that a written and reread one compares
// equal. The code combines 0x20, the kind and the two flag bits: kind 7 with flags 1 gives 0x3D.
ChunkPolygon poly(std::uint8_t kind, std::array<std::uint16_t, 4> idx, std::uint8_t flags = 0) {
  ChunkPolygon p;
  p.kind = kind;
  p.corners = world::kind_corners(kind);
  p.code = static_cast<std::uint8_t>(0x20 | kind << 2 | flags);
  p.indices = idx;
  // The writer stores zero in a triangle's fourth index, so any other value would not come back.
  if (p.corners == 3) p.indices[3] = 0;
  for (int k = 0; k < p.corners; ++k) p.colours[k] = {static_cast<std::uint8_t>(10 + k), 20, 30};
  // A flat packet holds one colour, so the other corners must repeat the first to match what is
  // read.
  if (!world::kind_gouraud(kind))
    for (int k = 1; k < p.corners; ++k) p.colours[k] = p.colours[0];
  if (world::kind_textured(kind)) {
    // A different value per corner (0x0101, 0x0202 and so on) shows up any mix-up in their order.
    for (int k = 0; k < p.corners; ++k) p.uv[k] = static_cast<std::uint16_t>(0x0101 * (k + 1));
    p.clut = 0x7800;
    p.tpage = 0x001A;
  }
  return p;
}

// The model a spec describes, as parse_chunk would give it.
ChunkModel model_of(const tt::ChunkSpec& spec) {
  ChunkModel m;
  for (const auto& g : spec.groups) {
    DrawGroup d;
    d.centre = g.centre;
    // Collects the polygons kind by kind and keeps their order within a kind, as the file's lists
    // do.
    for (std::uint8_t k = 0; k < 8; ++k)
      for (const auto& p : g.polygons)
        if (p.kind == k) d.polygons.push_back(p);
    m.groups.push_back(d);
  }
  // The reader returns no vertices for a chunk without groups, so the expected model must have
  // none either.
  m.vertices = spec.groups.empty() ? std::vector<Vertex>{} : spec.vertices;
  m.heights = spec.heights;
  m.zones = spec.zones;
  // The palette bit follows has_clut, as in the codec.
  m.page.flags = spec.has_clut ? (spec.page_flags | 8) : spec.page_flags;
  if (spec.has_clut)
    m.page.clut = PageClut{{spec.clut_rect[0], spec.clut_rect[1], spec.clut_rect[2], spec.clut_rect[3]}, spec.clut_entries};
  m.page.image_rect = {spec.image_rect[0], spec.image_rect[1], spec.image_rect[2], spec.image_rect[3]};
  m.page.image = spec.image;
  m.raw = tt::chunk_file(spec);
  return m;
}

// One group over four vertices, with polygons of kinds 7, 0 and 2. They are out of file order, so
// a round trip has to reorder them.
ChunkModel small_model() {
  ChunkModel m = new_blank_chunk(0);
  m.vertices = {{0, 0, 0}, {64, -10, 0}, {0, 0, 64}, {64, 5, 64}};
  DrawGroup g;
  g.polygons = {poly(7, {0, 1, 2, 3}), poly(0, {0, 1, 2, 0}), poly(2, {0, 1, 2, 3})};
  m.groups.push_back(g);
  return m;
}

// Every sentence and code of the codec, one row each.
template <class T>
std::optional<EditError> fail_of(const EditResult<T>& r) {
  // A success becomes nullopt, which the table test reports as a missing error.
  if (r) return std::nullopt;
  return r.error();
}

struct ErrorCase {
  const char* name;
  // A function and not a ready result, so the case runs inside the loop, under its own trace.
  std::function<std::optional<EditError>()> run;
  const char* code;
  const char* message;
};

TEST(ChunkCodec, ErrorTable) {
  const std::vector<ErrorCase> cases = {
      {"short file", [] { return fail_of(parse_chunk(Bytes(kChunkBytes - 1, 0))); },
       "CHUNK_SIZE", "A chunk is 0x3e800 bytes; this file is 0x3e7ff."},
      {"long file", [] { return fail_of(parse_chunk(Bytes(kChunkBytes + 1, 0))); },
       "CHUNK_SIZE", "A chunk is 0x3e800 bytes; this file is 0x3e801."},
      {"401 groups", [] { return fail_of(parse_chunk(tt::chunk_with_groups(401))); },
       "CHUNK_BAD_MESH", "The chunk's draw groups don't parse."},
      {"list past section",
       [] { return fail_of(parse_chunk(tt::chunk_list_past_section())); },
       "CHUNK_BAD_MESH", "The chunk's draw groups don't parse."},
      {"groups sharing one list",
       [] { return fail_of(parse_chunk(tt::chunk_sharing_lists(std::vector<std::uint32_t>(400, 13000)))); },
       "CHUNK_POLYGONS", "The chunk's draw groups add up to 5200000 polygons; a chunk holds at most 65536."},
      {"clut past region", [] { return fail_of(parse_chunk(tt::chunk_clut_past_region())); },
       "CHUNK_BAD_TIM", "No texture page (TIM) at 0x2e000."},
      {"clut too large", [] { return fail_of(parse_chunk(tt::chunk_clut_too_large())); },
       "CHUNK_BAD_TIM", "No texture page (TIM) at 0x2e000."},
      {"no TIM id",
       [] {
         // A valid fixture in which only the low byte of the page id is wrong, so the geometry
         // passes and the page test is the one that fails.
         Bytes b = tt::chunk_file({});
         b[world::kPageOffset] = 0x11;
         return fail_of(parse_chunk(b));
       },
       "CHUNK_BAD_TIM", "No texture page (TIM) at 0x2e000."},
      {"base size",
       [] {
         ChunkModel m = new_blank_chunk(0);
         return fail_of(replace_chunk_bytes(m, Bytes(100, 0)));
       },
       "CHUNK_SIZE", "A chunk is 0x3e800 bytes; the base is 0x64."},
      {"layer A size",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.heights.resize(16000);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_LAYER_SIZE", "Layer A has 16000 cells; it must be 128 × 128 (16384)."},
      {"layer B size",
       [] {
         ChunkModel m = new_blank_chunk(0);
         // One cell too many is refused just like too few.
         m.zones.resize(16385);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_LAYER_SIZE", "Layer B has 16385 cells; it must be 128 × 128 (16384)."},
      {"65537 vertices",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.vertices.resize(65537);
         m.groups.push_back({{poly(9, {0, 0, 0, 0})}, {}});  // checked before any geometry
         return fail_of(encode_chunk(m));
       },
       "CHUNK_VERTICES", "65537 vertices; a chunk holds at most 65536."},
      {"kind 9 in group 3",
       [] {
         ChunkModel m = small_model();
         // Group 0 stays, groups 1 and 2 are empty, and the message must name group 3.
         m.groups.resize(4);
         m.groups[3].polygons = {poly(0, {0, 1, 2, 0}), poly(9, {0, 1, 2, 0})};
         m.groups[3].polygons[0].indices[0] = 99;  // the kind test of a group comes before its indices
         return fail_of(encode_chunk(m));
       },
       "CHUNK_BAD_PRIM", "Group 3 has a polygon in list 9; lists are 0–7 (F3 … GT4)."},
      {"quad fourth index",
       [] {
         ChunkModel m = small_model();
         // With four vertices the highest valid index is 3. Index 4 in the last corner shows that
         // the bound excludes the count itself and that a quad's fourth corner is tested.
         m.groups.push_back({{poly(2, {0, 1, 2, 4})}, {}});
         return fail_of(encode_chunk(m));
       },
       "CHUNK_BAD_INDEX", "Group 1 uses vertex 4, but the pool has 4."},
      {"pixels",
       [] {
         ChunkModel m = new_blank_chunk(0);
         // One byte short of 64 × 256 × 2 = 32768.
         m.page.image.resize(32767);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_TIM_SHAPE", "The texture page's pixels hold 32767 entries; its 64 × 256 rectangle needs 32768."},
      {"palettes",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.page.clut->entries.resize(255);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_TIM_SHAPE", "The texture page's palettes hold 255 entries; its 16 × 16 rectangle needs 256."},
      {"hand-made model without base bytes",
       [] {
         ChunkModel m = new_blank_chunk(0);
         // All sections are valid here, so the missing base is the only thing left to fail.
         m.raw.clear();
         return fail_of(encode_chunk(m));
       },
       "CHUNK_SIZE", "A chunk is 0x3e800 bytes; the base is 0x0."},
      {"257 groups",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.groups.resize(257);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_GROUPS", "257 draw groups; a chunk takes at most 256."},
      {"geometry before page",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.vertices.resize(21760);  // 4 + 174080 bytes of pool alone
         // The page is made too large as well, yet the geometry error must be the one returned,
         // because its budget is tested first.
         m.page.image_rect.h = 512;
         m.page.image.resize(65536);
         m.page.clut->rect.w = 256;
         m.page.clut->entries.resize(256 * 16);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_MESH_BUDGET",
       "The geometry needs 174084 bytes; a chunk has room for 174080 (0x2a800). Remove polygons or vertices."},
      {"alternating heights",
       [] {
         ChunkModel m = new_blank_chunk(0);
         // Neighbouring cells always differ and all are negative, so each takes one word: 128 ×
         // 128 × 2 = 32768 bytes. The row term makes adjacent rows differ too; otherwise they
         // would share one stored row and fit.
         for (std::size_t i = 0; i < m.heights.size(); ++i) m.heights[i] = static_cast<std::uint16_t>(-2 - int(i % 2) - int(i / 128 % 2));
         return fail_of(encode_chunk(m));
       },
       "CHUNK_LAYER_A_BUDGET", "The walk heights need 32768 bytes; there is room for 11776. Use longer runs of one height."},
      {"alternating zones",
       [] {
         ChunkModel m = new_blank_chunk(0);
         // No two neighbours are equal, so each cell costs a pair of bytes, and the row term again
         // prevents sharing: 128 × 256 = 32768.
         for (std::size_t i = 0; i < m.zones.size(); ++i) m.zones[i] = static_cast<std::uint8_t>(i % 2 + i / 128 % 2);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_LAYER_B_BUDGET", "The zones need 32768 bytes; there is room for 1536. Use longer runs of one zone."},
      {"page",
       [] {
         ChunkModel m = new_blank_chunk(0);
         m.page.image_rect.h = 512;
         m.page.image.resize(65536);
         // The total is 8 bytes of header, 12 + 8192 for the palettes and 12 + 65536 for the
         // pixels, which makes 73760.
         m.page.clut->rect.w = 256;
         m.page.clut->entries.resize(256 * 16);
         return fail_of(encode_chunk(m));
       },
       "CHUNK_TIM_BUDGET", "The texture page needs 73760 bytes; there is room for 67584 (0x10800)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = c.run();
    // Stops here if the case succeeded, since the lines below dereference the error.
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->message, c.message);
  }
}

TEST(ChunkCodec, LimitsIncludeEquality) {
  ChunkModel m = new_blank_chunk(0);
  m.groups.resize(256);
  EXPECT_TRUE(encode_chunk(m).has_value());
  // Above the 256 groups encode_chunk takes, but measure_chunk has no such limit.
  m.groups.resize(300);
  auto sizes = measure_chunk(m);
  ASSERT_TRUE(sizes.has_value());
  // Each empty group costs a 16-byte record and eight zero counts of 4 bytes.
  EXPECT_EQ(sizes->mesh, 4u + 16 * 300 + 300 * 32);
  // The reader accepts more groups than the writer. The error table covers 401, the first count it
  // refuses.
  EXPECT_EQ(parse_chunk(tt::chunk_with_groups(400)).value().groups.size(), 400u);

  ChunkModel v = new_blank_chunk(0);
  v.vertices.resize(65536);
  auto r = encode_chunk(v);
  ASSERT_FALSE(r.has_value());
  // 65536 vertices are allowed as a count but need 524288 bytes, so the failure has to come from
  // the geometry budget.
  EXPECT_EQ(r.error().code, "CHUNK_MESH_BUDGET");  // past the vertex check

  // Geometry of exactly 174080 bytes passes: 4 + 8 V + 16 n + 32 n.
  ChunkModel e = new_blank_chunk(0);
  e.groups.push_back({{poly(0, {0, 1, 2, 0})}, {}});
  // The fixed part is 4 + 16 + 32 and 12 bytes for the one triangle, together 64. The remaining
  // 174016 bytes hold exactly 21752 vertices.
  e.vertices.resize((174080 - 4 - 16 - 32 - 12) / 8);
  ASSERT_EQ(measure_chunk(e)->mesh, 174080u);
  EXPECT_TRUE(encode_chunk(e).has_value());
}

TEST(ChunkCodec, TriangleFourthIndexIsNotChecked) {
  ChunkModel m = small_model();
  m.groups[0].polygons.push_back(poly(0, {0, 1, 2, 0}));
  // Far outside the pool of four vertices, but a triangle neither draws nor stores this index.
  m.groups[0].polygons.back().indices[3] = 500;
  EXPECT_TRUE(encode_chunk(m).has_value());
}

TEST(ChunkCodec, RowsAreSharedWithThePreviousRowOnly) {
  ChunkModel flat = new_flat_ground_chunk(5);
  auto s = encode_chunk_sections(flat).value();
  ASSERT_EQ(s.height_data.size(), 16u);
  // Row 0 is 128 zeros: 127, 0. Row 1 is a lone 0, a run of 126 cells of 0xFF7F and a lone 0: 0,
  // 125, 0xFF7F, 0. Row 127 is all zeros again: 127, 0.
  const std::vector<std::uint16_t> words = {127, 0, 0, 125, 0xFF7F, 0, 127, 0};
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(load_u16le(s.height_data.data() + 2 * i), words[i]) << i;
  EXPECT_EQ(s.height_table[0], 0u);
  for (int r = 1; r < 127; ++r) EXPECT_EQ(s.height_table[r], 2u);
  // Row 127 equals row 0 but not row 126, so it is stored a second time, after the 2 + 4 words
  // before it.
  EXPECT_EQ(s.height_table[127], 6u);
  // All zones are 0, so a single pair serves all 128 rows.
  EXPECT_EQ(s.zone_data, (Bytes{127, 0}));
  EXPECT_EQ(s.page.size(), 66592u);
  auto sizes = measure_chunk(flat).value();
  // The mesh is the count, 64 records, 81 vertices and, for each group, 32 bytes of counts plus
  // one 12-byte polygon: 4492 bytes in all.
  EXPECT_EQ(sizes, (ChunkSizes{4 + 64 * 16 + 81 * 8 + 64 * (32 + 12), 81, 64, 16, 2, 66592}));
  EXPECT_TRUE(encode_chunk(flat).has_value());

  // Alternating -5, 7: every 7 is a lone positive cell written as 0.
  ChunkModel m = new_blank_chunk(0);
  // No two neighbours are equal, so row 0 takes 128 single words.
  for (int c = 0; c < 128; ++c) m.heights[c] = c % 2 ? 7 : static_cast<std::uint16_t>(-5);
  auto alt = encode_chunk_sections(m).value();
  for (int c = 0; c < 128; ++c) EXPECT_EQ(load_u16le(alt.height_data.data() + 2 * c), c % 2 ? 0 : 0xFFFB);
  // Runs are cut from the cells as they are; a lone positive cell is then its
  // own word 0, even beside a run of 0. Written again after reading, the row
  // keeps its heights and may take fewer words.
  struct RowCase {
    const char* name;
    std::vector<std::array<std::int16_t, 3>> cells;  // column, height over a row of `floor`, height read back
    std::int16_t floor;
    std::vector<std::uint16_t> words;
  };
  // In the first case columns 0 and 1 are lone cells and give 0 and 0, and the 126 zeros after
  // them give 125, 0. In the second, four cells of -3 give 3, 0xFFFD, three lone cells give three
  // zeros, and the last 121 cells give 120, 0xFFFD.
  const std::vector<RowCase> rows = {
      {"0, 7, 0, 0, ...", {{1, 7, 0}}, 0, {0, 0, 125, 0}},
      {"0 then 9 then 0 inside -3", {{4, 0, 0}, {5, 9, 0}, {6, 0, 0}}, -3, {3, 0xFFFD, 0, 0, 0, 120, 0xFFFD}},
      {"7 last", {{127, 7, 0}}, -2, {126, 0xFFFE, 0}},
      {"7, 7 last", {{126, 7, 7}, {127, 7, 7}}, -2, {125, 0xFFFE, 1, 7}},
  };
  for (const RowCase& rc : rows) {
    SCOPED_TRACE(rc.name);
    ChunkModel j = new_blank_chunk(0);
    std::fill(j.heights.begin(), j.heights.end(), static_cast<std::uint16_t>(rc.floor));
    std::vector<std::uint16_t> read = j.heights;
    // Sets the height to write and the height expected back side by side; they differ only for a
    // lone positive cell.
    for (auto [c, h, back] : rc.cells) {
      j.heights[c] = static_cast<std::uint16_t>(h);
      read[c] = static_cast<std::uint16_t>(back);
    }
    auto js = encode_chunk_sections(j).value();
    ASSERT_GE(js.height_data.size(), 2 * rc.words.size());
    for (std::size_t i = 0; i < rc.words.size(); ++i)
      EXPECT_EQ(load_u16le(js.height_data.data() + 2 * i), rc.words[i]) << i;
    // The offset of row 1 equals the length of row 0, which proves that row 0 took exactly these
    // words and no more.
    EXPECT_EQ(js.height_table[1], rc.words.size());  // row 1 (all `floor`) follows
    EXPECT_EQ(measure_chunk(j)->layerA, 2 * (rc.words.size() + 2));  // rows 1..127 share one run
    const ChunkModel once = parse_chunk(encode_chunk(j).value()).value();
    EXPECT_EQ(once.heights, read);
    // The heights must be stable after the first reading even where the words change. In the first
    // case row 0 reads back as all zeros and is then written as 127, 0 instead of four words.
    EXPECT_EQ(parse_chunk(encode_chunk(once).value())->heights, read);
  }
  // 128 different zone values: 256 bytes; zone row 127 comes first in the data.
  ChunkModel z = new_blank_chunk(0);
  // Every cell of row 127 is a run of one and takes two bytes. The other rows are all zero and
  // share one more pair.
  for (int c = 0; c < 128; ++c) z.zones[127 * 128 + c] = static_cast<std::uint8_t>(c);
  auto zs = encode_chunk_sections(z).value();
  EXPECT_EQ(zs.zone_data.size(), 256u + 2);
  EXPECT_EQ(zs.zone_table[0], 0u);    // slot 0 is row 127
  EXPECT_EQ(zs.zone_table[1], 256u);  // row 126 differs from row 127
  EXPECT_EQ(zs.zone_table[127], 256u);
}

TEST(ChunkCodec, ReadBackGivesTheModelWithPolygonsByKind) {
  ChunkModel m = small_model();
  Bytes file = encode_chunk(m).value();
  ChunkModel back = parse_chunk(file).value();
  ASSERT_EQ(back.groups.size(), 1u);
  std::vector<std::uint8_t> kinds;
  for (const auto& p : back.groups[0].polygons) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{0, 2, 7}));
  // The kind 7 polygon was first in the model and comes back last, with all its fields intact.
  EXPECT_EQ(back.groups[0].polygons[2], m.groups[0].polygons[0]);
  EXPECT_EQ(back.vertices, m.vertices);
  EXPECT_EQ(back.page, m.page);

  // Vertices without groups are written but do not read back.
  ChunkModel lone = new_blank_chunk(0);
  lone.vertices = {{1, 2, 3}};
  EXPECT_TRUE(parse_chunk(encode_chunk(lone).value()).value().vertices.empty());
}

// Fixture files (a second writer) parse and re-encode to the same bytes,
// bytes no section covers included; the encoder writes the fixture's bytes.
TEST(ChunkCodec, FixtureRoundTrips) {
  // A fixed seed gives the same bytes on each run.
  std::mt19937 rng(7);
  Bytes base(kChunkBytes);
  // With noise under the sections, an encoder that cleared or moved uncovered bytes would fail the
  // comparison with the file.
  for (auto& b : base) b = static_cast<std::uint8_t>(rng());

  std::vector<tt::ChunkSpec> specs;
  tt::ChunkSpec one;
  one.base = base;
  one.vertices = {{0, 0, 0}, {64, -10, 0}, {0, 0, 64}, {64, 5, 64}};
  // One group per kind, each with two polygons of differing flags and corner order, so swapped
  // polygons or lost flag bits would be noticed.
  for (std::uint8_t k = 0; k < 8; ++k) one.groups.push_back({{poly(k, {0, 1, 2, 3}, k % 4), poly(k, {3, 2, 1, 0})}, {k, -1, 2}});
  // Heights change only at row boundaries (512 cells are four rows), so no positive cell stands
  // alone and all values survive. The zones below change inside rows.
  for (std::size_t i = 0; i < 16384; ++i) one.heights[i] = static_cast<std::uint16_t>(i / 512 % 3 == 0 ? -200 : i / 2048);
  for (std::size_t i = 0; i < 16384; ++i) one.zones[i] = static_cast<std::uint8_t>(i / 700);
  specs.push_back(one);
  // 256 groups, the most the writer accepts.
  tt::ChunkSpec many = tt::many_groups_spec(256);
  many.base = base;
  specs.push_back(many);
  tt::ChunkSpec noclut;
  // Covers the page layout in which the image block follows the flags directly.
  noclut.has_clut = false;
  noclut.page_flags = 0x2;
  noclut.base = base;
  specs.push_back(noclut);

  for (const auto& spec : specs) {
    const Bytes file = tt::chunk_file(spec);
    auto m = parse_chunk(file);
    ASSERT_TRUE(m.has_value()) << m.error().message;
    auto again = encode_chunk(*m);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_TRUE(*again == file);
    ChunkModel expected = model_of(spec);
    EXPECT_EQ(m->groups, expected.groups);
    EXPECT_EQ(m->heights, expected.heights);
    EXPECT_EQ(m->zones, expected.zones);
    EXPECT_EQ(m->page, expected.page);
    // The parsed model's raw already holds the finished file, so its round trip could hide a
    // section left unwritten. Starting from the bare noise, the encoder has to produce every
    // section itself.
    expected.raw = base;
    EXPECT_TRUE(encode_chunk(expected).value() == file);
  }

  // Builder chunks: encode, parse, encode to the same bytes.
  for (const ChunkModel& m : {new_blank_chunk(3), new_flat_ground_chunk(2), small_model(), tt::prop_on_grid_chunk(),
                              tt::stacked_pieces_chunk(0), tt::t_junction_wall_chunk(), tt::furnished_room_chunk(),
                              tt::shared_decal_chunk()}) {
    auto encoded = encode_chunk(m);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
    Bytes a = *encoded;
    // Compares files and not models, because the builders' polygons need not be in kind order.
    Bytes b = encode_chunk(parse_chunk(a).value()).value();
    EXPECT_TRUE(a == b);
  }
}

// Random models through the writer, then the section readers.
TEST(ChunkCodec, ReadersAgreeWithWritersOnRandomModels) {
  // The seed alone decides a model, so the traced number is enough to repeat a failure.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    ChunkModel m = new_blank_chunk(seed);
    // At least one vertex, since pick(nv) takes a remainder by nv.
    const std::uint32_t nv = 1 + pick(300);
    for (std::uint32_t i = 0; i < nv; ++i)
      m.vertices.push_back({static_cast<std::int16_t>(rng()), static_cast<std::int16_t>(rng()), static_cast<std::int16_t>(rng())});
    // At least one group, because the vertices would not be read back without one.
    const std::uint32_t ng = 1 + pick(40);
    for (std::uint32_t g = 0; g < ng; ++g) {
      DrawGroup d;
      d.centre = {static_cast<std::int16_t>(rng()), static_cast<std::int16_t>(rng()), static_cast<std::int16_t>(rng())};
      for (std::uint32_t i = pick(12); i > 0; --i) {
        const auto kind = static_cast<std::uint8_t>(pick(8));
        ChunkPolygon p = poly(kind, {static_cast<std::uint16_t>(pick(nv)), static_cast<std::uint16_t>(pick(nv)),
                                     static_cast<std::uint16_t>(pick(nv)), static_cast<std::uint16_t>(pick(nv))},
                              static_cast<std::uint8_t>(pick(4)));
        // Randomises only what a packet stores: the corner colours of gouraud kinds or the single
        // flat colour, and texture coordinates for textured kinds.
        for (int k = 0; k < p.corners; ++k) {
          if (world::kind_gouraud(kind) || k == 0)
            p.colours[k] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
          if (world::kind_textured(kind)) p.uv[k] = static_cast<std::uint16_t>(rng());
        }
        if (!world::kind_gouraud(kind))
          for (int k = 1; k < p.corners; ++k) p.colours[k] = p.colours[0];
        d.polygons.push_back(p);
      }
      // Puts the polygons in the order of the file's lists, so the comparison below can go index
      // by index. The sort must be stable, as the order within a kind is kept.
      std::stable_sort(d.polygons.begin(), d.polygons.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
      m.groups.push_back(d);
    }
    // Heights in runs (some rows repeated), no lone positive cells; zones in runs.
    for (std::uint32_t r = 0; r < 128; ++r) {
      // About a third of the rows repeat the one before, which exercises row sharing in both
      // layers.
      if (r > 0 && pick(3) == 0) {
        std::copy_n(m.heights.begin() + (r - 1) * 128, 128, m.heights.begin() + r * 128);
        std::copy_n(m.zones.begin() + (r - 1) * 128, 128, m.zones.begin() + r * 128);
        continue;
      }
      for (std::uint32_t c = 0; c < 128;) {
        const std::uint32_t len = std::min<std::uint32_t>(128 - c, 1 + pick(20));
        auto v = static_cast<std::uint16_t>(pick(2) ? -static_cast<int>(pick(2000)) : pick(500));
        // A lone positive height would read back as 0, so it is replaced before it can cause a
        // mismatch.
        if (len == 1 && static_cast<std::int16_t>(v) > 0) v = 0;
        for (std::uint32_t k = 0; k < len; ++k) m.heights[r * 128 + c + k] = v;
        c += len;
      }
      // From 0 to 128, so a row may also consist of one value only. At most two runs make 4 bytes
      // a row, 512 in all, well under the 1536 bytes for zones.
      const std::uint32_t split = pick(129);
      for (std::uint32_t c = 0; c < 128; ++c) m.zones[r * 128 + c] = static_cast<std::uint8_t>(c < split ? r : 255 - r);
    }
    auto encoded = encode_chunk(m);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
    const Bytes& file = *encoded;
    auto geo = world::decode_chunk_geometry(file).value();
    ASSERT_EQ(geo.groups.size(), m.groups.size());
    EXPECT_EQ(geo.vertices, m.vertices);
    // Runs through all groups without a reset, since the decoder puts their polygons one after
    // another in a single array.
    std::size_t at = 0;
    for (std::size_t g = 0; g < m.groups.size(); ++g) {
      EXPECT_EQ(geo.groups[g].first, at);
      ASSERT_EQ(geo.groups[g].count, m.groups[g].polygons.size());
      EXPECT_EQ(geo.groups[g].centre, m.groups[g].centre);
      for (const auto& p : m.groups[g].polygons) {
        EXPECT_EQ(geo.polygons[at], p);
        // The kind is the low byte and the code the one above it: kind 7 with code 0x3C gives
        // 0x3C07.
        EXPECT_EQ(geo.polygons[at].flags(), p.kind | p.code << 8);
        ++at;
      }
    }
    EXPECT_EQ(world::decode_walk_heights(file), m.heights);
    EXPECT_EQ(world::decode_zones(file), m.zones);
    const auto sizes = measure_chunk(m).value();
    // The reader finds these ends by decoding and the writer by counting what it wrote; the two
    // must agree. The same holds for the end of the lists below.
    EXPECT_EQ(world::chunk_sections_end(file), (world::SectionEnds{sizes.layerA, sizes.layerB}));
    EXPECT_EQ(geo.lists_end, sizes.mesh);
  }
}

TEST(ChunkCodec, UncoveredBytesAndFailuresLeaveThingsAlone) {
  ChunkModel m = new_flat_ground_chunk(0);
  // A marker value in the whole base shows which bytes the encoder left alone.
  m.raw.assign(kChunkBytes, 0xAB);
  const ChunkModel before = m;
  Bytes file = encode_chunk(m).value();
  const auto sizes = measure_chunk(m).value();
  // The first byte after each section must still hold the marker, so no section is padded or
  // cleared up to its limit.
  EXPECT_EQ(file[sizes.mesh], 0xAB);
  EXPECT_EQ(file[world::kGeometryBytes - 1], 0xAB);
  EXPECT_EQ(file[world::kHeightData + sizes.layerA], 0xAB);
  EXPECT_EQ(file[world::kZoneData + sizes.layerB], 0xAB);
  EXPECT_EQ(file[world::kPageOffset + sizes.texture], 0xAB);
  // Too many groups make the encode fail. Cutting back to the original 64 must then give a model
  // equal to the copy taken before, raw included.
  m.groups.resize(300);
  EXPECT_FALSE(encode_chunk(m).has_value());
  m.groups.resize(64);
  EXPECT_EQ(m, before);
}

}  // namespace
}  // namespace tw::core::edit
