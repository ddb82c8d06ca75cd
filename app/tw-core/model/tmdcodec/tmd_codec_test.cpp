/*
 * Checks the TMD codec on models from the testing builders: parsing, writing back at the old
 * offsets, laying out afresh, statistics and decoding single packets. Several tests patch a built
 * file in place, parse it and compare the encoded bytes or the error sentence. Object entries
 * start at byte 12 and take 28 bytes each, with offset and count pairs for vertices at +0 and +4,
 * normals at +8 and +12 and primitives at +16 and +20, so field positions appear as sums like 12 +
 * 28 + 8.
 */
#include "tw-core/model/tmdcodec/tmd_codec.hpp"

#include <gtest/gtest.h>

#include "tw-core/container/tmd.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

using testing::PacketSpec;
using testing::TmdObjectSpec;
using testing::TmdSpec;

// Overwrites four bytes in place, little-endian. The buffer must already reach `at` + 4, because a
// bare pointer is passed on and nothing grows.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { store_u32le(b.data() + at, v); }

// Models the builders make: every class, several objects, empty tables.
std::vector<Bytes> builder_models(bool absolute) {
  std::vector<Bytes> out;
  out.push_back(testing::tmd_every_class(absolute));
  TmdObjectSpec a{5, 2, {}, 7};
  TmdObjectSpec b{3, 0, {}, 1};
  for (std::uint8_t c : {0, 9, 19}) {
    PacketSpec s;
    s.cls = c;
    s.extra_words = c == 9 ? 2 : 0;
    a.primitives.push_back(testing::tmd_packet(s));
    b.primitives.push_back(testing::tmd_packet(s));
  }
  out.push_back(testing::tmd_file({absolute, {a, b}}));
  out.push_back(testing::tmd_file({absolute, {TmdObjectSpec{}, TmdObjectSpec{4, 4, {}, 0}}}));
  return out;
}

TEST(TmdCodec, BuilderModelsComeBackByteForByteWithTrailingBytes) {
  for (bool absolute : {false, true}) {
    for (const Bytes& file : builder_models(absolute)) {
      Bytes with_tail = file;
      for (std::uint8_t t : {0xDE, 0xAD, 0xBE}) with_tail.push_back(t);
      auto model = parse_tmd(with_tail);
      ASSERT_TRUE(model) << model.error().message;
      EXPECT_EQ(model->flags & 1, absolute ? 1u : 0u);
      EXPECT_EQ(model->trailing, (Bytes{0xDE, 0xAD, 0xBE}));
      EXPECT_TRUE(tmd_keeps_layout(*model));
      EXPECT_EQ(encode_tmd(*model), with_tail);
      EXPECT_EQ(reencode_tmd(*model), file);
    }
  }
}

TEST(TmdCodec, GapsBetweenTablesComeBackAsZeros) {
  Bytes file = testing::tmd_file({false, {TmdObjectSpec{2, 0, {}, 0}}});
  // Move the vertex table 8 bytes on, leaving a gap of filler before it.
  Bytes moved(file.begin(), file.begin() + 40);
  // Byte 40 is where the 12-byte header and the single 28-byte object entry end, so the filler
  // lands directly before the vertex records.
  moved.insert(moved.end(), 8, 0x77);
  moved.insert(moved.end(), file.begin() + 40, file.end());
  put_u32(moved, 12, load_u32le(moved.data() + 12) + 8);
  put_u32(moved, 20, load_u32le(moved.data() + 20) + 24);
  put_u32(moved, 28, load_u32le(moved.data() + 28) + 24);
  auto model = parse_tmd(moved);
  ASSERT_TRUE(model);
  Bytes expected = moved;
  // The model holds records and trailing bytes but no filler, so the eight 0x77 bytes can't come
  // back; encoding writes zeros there and keeps the rest.
  std::fill(expected.begin() + 40, expected.begin() + 48, 0);
  EXPECT_EQ(encode_tmd(*model), expected);
}

// An empty table past every filled one still counts as a table: the encoded
// file reaches it, so it parses again (it used to end early and fail with
// "Vertices past the end.").
TEST(TmdCodec, EmptyTableAtTheEndStaysInside) {
  Bytes file = testing::tmd_file({false, {TmdObjectSpec{2, 1, {testing::tmd_packet({})}, 0}, TmdObjectSpec{}}});
  file.insert(file.end(), 8, 0x55);
  // The second object's three offsets move on by 8 so that its empty tables sit at the new end of
  // the file, behind the eight 0x55 bytes.
  for (std::size_t field : {0u, 8u, 16u}) put_u32(file, 12 + 28 + field, load_u32le(file.data() + 12 + 28 + field) + 8);
  auto model = parse_tmd(file);
  ASSERT_TRUE(model) << model.error().message;
  // The empty tables end at the last byte, so the filler counts as a gap before them and not as
  // trailing data; that is why it turns to zeros below.
  EXPECT_TRUE(model->trailing.empty());
  const Bytes encoded = encode_tmd(*model);
  Bytes expected = file;
  std::fill(expected.end() - 8, expected.end(), 0);
  EXPECT_EQ(encoded, expected);
  auto again = parse_tmd(encoded);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->objects, model->objects);

  // An empty normal table 8 bytes past the vertices, one byte before the end:
  // the byte after it stays trailing through every rewrite.
  Bytes normals = testing::tmd_file({false, {TmdObjectSpec{2, 0, {}, 0}}});
  normals.insert(normals.end(), 9, 0x66);
  put_u32(normals, 12 + 8, load_u32le(normals.data() + 12 + 8) + 8);
  model = parse_tmd(normals);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->trailing, Bytes{0x66});
  const Bytes once = encode_tmd(*model);
  EXPECT_EQ(once.size(), normals.size());
  EXPECT_EQ(encode_tmd(*parse_tmd(once)), once);
}

TEST(TmdCodec, ParseFailuresHaveTheirSentences) {
  // The cases after the first are spoiled copies of this file, which itself has to parse, as
  // checked after the loop; otherwise a refusal would prove nothing about the changed field.
  const Bytes good = testing::tmd_file({false, {TmdObjectSpec{2, 2, {testing::tmd_packet({})}, 0}}});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* sentence;
  };
  std::vector<Case> cases;
  cases.push_back({"short", Bytes(11, 0), "Not a TMD (ID 0x41)."});
  Bytes id = good;
  id[0] = 0x40;
  cases.push_back({"id", id, "Not a TMD (ID 0x41)."});
  Bytes zero = good;
  put_u32(zero, 8, 0);
  cases.push_back({"zero objects", zero, "0 objects don't fit."});
  Bytes many = good;
  put_u32(many, 8, 257);
  cases.push_back({"257 objects", many, "257 objects don't fit."});
  Bytes table = good;
  put_u32(table, 8, 3);
  // Three entries need 12 + 3 × 28 = 96 bytes; the file gets 95, so the last entry lacks one byte.
  table.resize(12 + 28 * 3 - 1);
  cases.push_back({"table past end", table, "3 objects don't fit."});
  Bytes counts = good;
  put_u32(counts, 12 + 12, 65537);
  cases.push_back({"normals", counts, "Object counts out of range."});
  Bytes vertices = good;
  put_u32(vertices, 12 + 4, 100);
  cases.push_back({"vertices", vertices, "Vertices past the end."});
  Bytes header = good;
  // The builder puts the packets last, so a second one would have to start where the file ends.
  put_u32(header, 12 + 20, 2);
  cases.push_back({"primitive header", header, "Primitive past the end."});
  Bytes data = good;
  data.resize(data.size() - 1);
  cases.push_back({"primitive data", data, "Primitive data past the end."});
  for (const Case& c : cases) {
    auto r = parse_tmd(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code, "TMD_BAD") << c.name;
    EXPECT_EQ(r.error().message, c.sentence) << c.name;
  }
  EXPECT_TRUE(parse_tmd(good));
  Bytes max_counts = good;  // 65,536 is still in range (and then runs past the end)
  put_u32(max_counts, 12 + 4, 65536);
  EXPECT_EQ(parse_tmd(max_counts).error().message, "Vertices past the end.");
}

TEST(TmdCodec, ShortNormalTableKeepsItsDeclaredCount) {
  Bytes file = testing::tmd_file({false, {TmdObjectSpec{1, 4, {}, 0}}});
  file.resize(file.size() - 12);  // one and a half normals missing
  auto model = parse_tmd(file);
  ASSERT_TRUE(model) << model.error().message;
  // The full file is 12 + 28 + 8 + 32 = 80 bytes and the cut one 68. Normals start at byte 48, so
  // 20 bytes are left: two whole records and 4 bytes over, which end up in neither the normals nor
  // the trailing bytes.
  EXPECT_EQ(model->objects[0].normals.size(), 2u);
  EXPECT_EQ(model->declared_normals, std::vector<std::uint32_t>{4});
  EXPECT_TRUE(model->trailing.empty());
  Bytes again = encode_tmd(*model);
  EXPECT_EQ(load_u32le(again.data() + 12 + 12), 4u);
  EXPECT_EQ(again.size(), file.size() - 4);  // the half normal is not written
  EXPECT_TRUE(std::equal(again.begin(), again.end(), file.begin()));
}

TEST(TmdCodec, ChangingASizeLaysTheFileOutFreshAndClearsFlagBitZero) {
  for (bool absolute : {false, true}) {
    Bytes file = builder_models(absolute)[1];
    file.push_back(0xEE);
    auto model = parse_tmd(file);
    ASSERT_TRUE(model);
    model->objects[0].vertices[0][0] = 99;  // moving a vertex keeps the layout
    EXPECT_TRUE(tmd_keeps_layout(*model));
    // A fourth vertex makes the second object's table larger than its parsed size, which is what
    // drops the old layout.
    model->objects[1].vertices.push_back({1, 2, 3, 0});
    EXPECT_FALSE(tmd_keeps_layout(*model));
    const Bytes fresh = encode_tmd(*model);
    // Fresh offsets count from byte 12, so the absolute flag of the second round has to go.
    EXPECT_EQ(load_u32le(fresh.data() + 4), 0u);
    EXPECT_EQ(fresh, reencode_tmd(*model));
    // Primitive tables first, then vertices and normals object by object.
    const std::uint32_t prim0 = load_u32le(fresh.data() + 12 + 16);
    EXPECT_EQ(prim0, 2u * 28);
    const std::uint32_t prim1 = load_u32le(fresh.data() + 12 + 28 + 16);
    const std::uint32_t vert0 = load_u32le(fresh.data() + 12);
    EXPECT_LT(prim1, vert0);
    EXPECT_EQ(load_u32le(fresh.data() + 12 + 8), vert0 + 8 * 5);
    auto back = parse_tmd(fresh);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objects, model->objects);
    EXPECT_TRUE(back->trailing.empty());
  }
}

TEST(TmdCodec, EmptyModelEncodesToAHeaderThatDoesNotParse) {
  TmdModel empty;
  const Bytes bytes = encode_tmd(empty);
  EXPECT_EQ(bytes, (Bytes{0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The writer accepts zero objects and the parser refuses them, so this model has no round trip.
  EXPECT_EQ(parse_tmd(bytes).error().message, "0 objects don't fit.");
}

TEST(TmdCodec, WorkBytesAndWeights) {
  TmdModel m;
  TmdObject o;
  o.vertices.resize(10);
  o.normals.resize(4);
  o.primitives = {TmdPrimitive{0, 0x00, 0x24, {0, 0, 0, 0, 0}}, TmdPrimitive{0, 0x00, 0x26, {0, 0, 0, 0, 0}}};
  m.objects.push_back(o);
  const TmdStats s = tmd_model_stats(m);
  EXPECT_EQ(s.work_bytes, 412u);
  EXPECT_EQ(s.vertices, 10u);
  EXPECT_EQ(s.normals, 4u);
  EXPECT_EQ(s.primitives, 2u);
  // A built model has no offsets, so the count is that of a fresh layout: 12 + 28 + 2 × 24 + 10 ×
  // 8 + 4 × 8 = 200.
  EXPECT_EQ(s.bytes, encode_tmd(m).size());
  // Keys hold the mode in the high byte and the flag in the low one. The last two have flag 2 and
  // weigh 0, as unknown classes do.
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> table{
      {0x2000, 60},  {0x2004, 84},  {0x2101, 52}, {0x2400, 80},  {0x2501, 76},  {0x2800, 72},  {0x2804, 108},
      {0x2901, 64},  {0x2C00, 100}, {0x2D01, 96}, {0x3000, 84},  {0x3004, 92},  {0x3101, 68},  {0x3400, 104},
      {0x3501, 92},  {0x3800, 108}, {0x3804, 120}, {0x3901, 88}, {0x3C00, 136}, {0x3D01, 120}, {0x2002, 0},
      {0x2402, 0}};
  for (auto [key, weight] : table) {
    EXPECT_EQ(tmd_primitive_weight(key >> 8, key & 0xFF), weight) << std::hex << key;
    EXPECT_EQ(tmd_primitive_weight((key >> 8) | 2, key & 0xFF), weight) << "semi " << std::hex << key;
  }
}

TEST(TmdCodec, DecodePrimitiveEdges) {
  EXPECT_EQ(decode_tmd_primitive({0, 0, 0x24, {}}).kind, TmdFaceKind::Undecodable);
  // Traced by halves: word 0 gives uv (3, 4) and clut 5, word 1 tpage 9, word 3 the single normal
  // 2 and vertex 1, word 4 vertices 3 and 4. The one normal is copied to all four slots, and the
  // unused fourth vertex stays 0.
  TmdFace five = decode_tmd_primitive({0, 0, 0x24, {0x00050403, 0x00090201, 0x0706, 0x00010002, 0x00040003}});
  EXPECT_EQ(five.kind, TmdFaceKind::Lit);
  EXPECT_TRUE(five.textured);
  EXPECT_EQ(five.colour_count, 0);
  EXPECT_EQ(five.colours[0], (Rgb{0x80, 0x80, 0x80}));
  EXPECT_EQ(five.clut, 5);
  EXPECT_EQ(five.tpage, 9);
  EXPECT_EQ(five.uv[0], (std::array<std::uint8_t, 2>{3, 4}));
  EXPECT_EQ(five.normal_index, (std::array<std::uint16_t, 4>{2, 2, 2, 2}));
  EXPECT_EQ(five.vertex_index, (std::array<std::uint16_t, 4>{1, 3, 4, 0}));
  EXPECT_EQ(decode_tmd_primitive({0, 0, 0x24, {0, 0, 0, 0}}).kind, TmdFaceKind::Undecodable);
  // A lit gradation quad carries four colours.
  TmdFace grad = decode_tmd_primitive(
      {0, 4, 0x28, {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x00010000, 0x00030002, 0x0004}});
  // The first four words are colours, lowest byte first, so 0x0C0B0A gives 10, 11, 12; the fifth
  // holds normal 0 and vertex 1, and the rest vertices 2 to 4.
  EXPECT_EQ(grad.colour_count, 4);
  EXPECT_TRUE(grad.gouraud);
  EXPECT_EQ(grad.colours[3], (Rgb{10, 11, 12}));
  EXPECT_EQ(grad.vertex_index, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
}

TEST(TmdCodec, AgreesWithTheContainerReader) {
  for (bool absolute : {false, true}) {
    for (const Bytes& file : builder_models(absolute)) {
      auto model = parse_tmd(file);
      auto summary = container::tmd_summary(file);
      ASSERT_TRUE(model && summary);
      ASSERT_EQ(model->objects.size(), summary->objects.size());
      for (std::size_t i = 0; i < model->objects.size(); ++i) {
        const TmdObject& o = model->objects[i];
        EXPECT_EQ(o.vertices.size(), summary->objects[i].vertex_count);
        EXPECT_EQ(o.normals.size(), summary->objects[i].normal_count);
        EXPECT_EQ(o.primitives.size(), summary->objects[i].primitive_count);
        EXPECT_EQ(o.scale, summary->objects[i].scale);
        std::uint64_t counted = 0;
        for (const TmdPrimitive& p : o.primitives) {
          // Keys are mode and flag in hex, such as 2400; count gives 1 when the key exists, not
          // how often the packet occurs.
          EXPECT_EQ(summary->objects[i].tally.count(fmt::format("{:02X}{:02X}", p.mode, p.flag)), 1u);
          ++counted;
        }
        // Summing the tallies catches packets the container reader counted that the codec doesn't
        // hold, which the key lookup above can't see.
        std::uint64_t tallied = 0;
        for (const auto& [k, n] : summary->objects[i].tally) tallied += n;
        EXPECT_EQ(counted, tallied);
      }
      EXPECT_EQ(container::tmd_content_end(file), file.size() - model->trailing.size());
    }
  }
}

}  // namespace
}  // namespace tw::core::model
