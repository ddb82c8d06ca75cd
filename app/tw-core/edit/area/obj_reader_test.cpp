/*
 * Pins the behaviour of the OBJ and meta.json readers on inline text, without touching any file.
 * The error tables fix codes, messages and line numbers exactly, so rewording a message in the
 * reader means changing them too. The number and index parsers are tested directly, the rest
 * through read_chunk_obj and read_chunk_meta, with one large scene that covers how groups,
 * materials and indices carry over from line to line.
 */
#include "tw-core/edit/area/obj_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tw::core::edit {
namespace {

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 0 1\n";

// If the text is accepted after all, the failure is recorded and an empty EditError returned, so
// the table goes on to its next case.
EditError obj_error(std::string_view text) {
  auto r = read_chunk_obj(text);
  EXPECT_FALSE(r) << text;
  return r ? EditError{} : r.error();
}

TEST(ObjReader, ErrorTable) {
  struct Case {
    std::string text;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"v 1 2 x3\n", "CHUNK_OBJ_SYNTAX", "map.obj line 1: \u201cx3\u201d is not a number"},
      {"v 1 2\n", "CHUNK_OBJ_SYNTAX", "map.obj line 1: a vertex needs x y z"},
      {"# c\nvt 0.5\n", "CHUNK_OBJ_SYNTAX", "map.obj line 2: a texture coordinate needs u v"},
      // Hexadecimal is not a number here, though strtod would take it.
      {"v 0x10 0 0\n", "CHUNK_OBJ_SYNTAX", "map.obj line 1: \u201c0x10\u201d is not a number"},
      {"v 1 2 3 0.5 0.5 oops\n", "CHUNK_OBJ_SYNTAX", "map.obj line 1: \u201coops\u201d is not a number"},
      {kTriangle + "f 1 2 x\n", "CHUNK_OBJ_SYNTAX", "map.obj line 4: bad vertex index \u201cx\u201d"},
      {kTriangle + "f 1 2 -\n", "CHUNK_OBJ_SYNTAX", "map.obj line 4: bad vertex index \u201c-\u201d"},
      {kTriangle + "f 1 2 +-3\n", "CHUNK_OBJ_SYNTAX", "map.obj line 4: bad vertex index \u201c+-3\u201d"},
      {kTriangle + "f 1 2 99999999999999999999\n", "CHUNK_OBJ_SYNTAX",
       "map.obj line 4: bad vertex index \u201c99999999999999999999\u201d"},
      {kTriangle + "vt 0 0\nf 1/1 2/q 3/1\n", "CHUNK_OBJ_SYNTAX",
       "map.obj line 5: bad texture coordinate index \u201cq\u201d"},
      {kTriangle + "f 1 /2 3\n", "CHUNK_OBJ_SYNTAX", "map.obj line 4: a face corner needs a vertex"},
      {kTriangle + "f 0 1 2\n", "CHUNK_OBJ_INDEX", "map.obj line 4: vertex 0 doesn't exist"},
      {kTriangle + "f 1 2 4\n", "CHUNK_OBJ_INDEX", "map.obj line 4: vertex 4 doesn't exist"},
      {kTriangle + "f -4 1 2\n", "CHUNK_OBJ_INDEX", "map.obj line 4: vertex -4 doesn't exist"},
      {kTriangle + "f 1/1 2/1 3/1\n", "CHUNK_OBJ_INDEX", "map.obj line 4: texture coordinate 1 doesn't exist"},
      // A vertex defined below the face does not exist yet.
      {"v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 0 1\n", "CHUNK_OBJ_INDEX", "map.obj line 3: vertex 3 doesn't exist"},
      // A trailing comment is a fourth corner.
      {kTriangle + "f 1 2 3 # roof\n", "CHUNK_OBJ_SYNTAX", "map.obj line 4: bad vertex index \u201c#\u201d"},
      {kTriangle + "f 1 2\n", "CHUNK_OBJ_NGON", "map.obj line 4: a face has 2 corners; triangulate or use quads"},
      {kTriangle + "f\n", "CHUNK_OBJ_NGON", "map.obj line 4: a face has 0 corners; triangulate or use quads"},
      {kTriangle + "f 1 2 3 1 2\n", "CHUNK_OBJ_NGON", "map.obj line 4: a face has 5 corners; triangulate or use quads"},
      {kTriangle, "CHUNK_OBJ_EMPTY", "map.obj has no faces"},
      {"", "CHUNK_OBJ_EMPTY", "map.obj has no faces"},
  };
  // The input text is streamed into each check, since a failure in a loop would not otherwise tell
  // which case it was.
  for (const auto& c : cases) {
    const auto e = obj_error(c.text);
    EXPECT_EQ(e.code, c.code) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
  }
}

TEST(ObjReader, Numbers) {
  // "1e400" and "1e-400" lie beyond the range of a double on either side and take the separate
  // overflow and underflow path. Exact comparison works because the parser gives the nearest
  // double, the same one as the literal.
  const std::pair<std::string_view, double> good[] = {
      {"1", 1},      {"+1.5", 1.5}, {"-2.", -2},     {".25", 0.25}, {"1e3", 1000},
      {"1E+2", 100}, {"-3e-1", -0.3}, {"0", 0},      {"1e400", INFINITY}, {"-1e400", -INFINITY},
      {"1e-400", 0}, {"INF", INFINITY}, {"-Infinity", -INFINITY},
  };
  for (const auto& [text, value] : good) {
    const auto n = parse_obj_number(text);
    ASSERT_TRUE(n) << text;
    EXPECT_EQ(*n, value) << text;
  }
  // NaN is unequal even to itself, so it can't be in the table above.
  EXPECT_TRUE(std::isnan(*parse_obj_number("NaN")));
  EXPECT_TRUE(std::isnan(*parse_obj_number("-nan")));
  // Several of these, such as "0x1p3" and "nan(1)", are valid for strtod. "in" is a cut-off "inf",
  // and "1e+" has an exponent without digits.
  for (std::string_view bad : {"", "+", "-", ".", "e5", "1e", "1e+", "0x1p3", "1.2.3", "nan(1)", "1f", "--1", "in"}) {
    EXPECT_FALSE(parse_obj_number(bad)) << bad;
  }
}

TEST(ObjReader, Indices) {
  // With ten entries, 3 is entry 2 counted from 0, -1 the last one and -10 the first.
  EXPECT_EQ(*parse_obj_index("+3", 10, "vertex", 1), 2u);
  EXPECT_EQ(*parse_obj_index("-1", 10, "vertex", 1), 9u);
  EXPECT_EQ(*parse_obj_index("-10", 10, "vertex", 1), 0u);
  // The lowest int64 is still read as a number and fails only for lack of such an entry; one less
  // no longer fits and counts as bad syntax.
  EXPECT_EQ(parse_obj_index("-9223372036854775808", 10, "vertex", 7).error().message,
            "map.obj line 7: vertex -9223372036854775808 doesn't exist");
  EXPECT_EQ(parse_obj_index("-9223372036854775809", 10, "vertex", 7).error().code, "CHUNK_OBJ_SYNTAX");
  EXPECT_EQ(parse_obj_index("+", 10, "vertex", 7).error().code, "CHUNK_OBJ_SYNTAX");
}

TEST(ObjReader, Scene) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "v " + std::to_string(i) + " 0 0\n";
  text +=
      "vt 0.1 0.2 0.3\n"
      "vt 0.4 0.5\n"
      "v 1 2 3 0.1 0.2 0.3\n"     // vertex 10: colour
      "v 1 2 3 4\n"               // vertex 11: grey
      "v 1 2 3 4 5\n"             // vertex 12: grey
      "v 1 2 3 0.1 0.2 0.3 9\r\n"  // vertex 13: seventh number read, unused
      "f -3 -2 -1\n"              // group00, material flat
      "mtllib ../../etc/passwd\n"
      "g walls extra words\n"
      "usemtl c7800\n"
      "f 1/1/1 2/2/2 3/1/3 4\n"
      "usemtl\n"
      "f 1//1 2//2 3//3\n"
      "o\n"
      "g\tgroup00\n"
      "f\u00a01\u3000 2 3\n"
      "g walls\n"
      "f 1 2 3";  // no final line end
  auto scene = read_chunk_obj(text);
  ASSERT_TRUE(scene) << scene.error().message;
  ASSERT_EQ(scene->vertices.size(), 14u);
  // Vertices 10 and 13 have at least six numbers and get a colour; 11 and 12 have four and five
  // and keep the grey.
  EXPECT_DOUBLE_EQ(scene->vertices[10].g, 0.2);
  EXPECT_DOUBLE_EQ(scene->vertices[11].r, 128.0 / 255.0);
  EXPECT_DOUBLE_EQ(scene->vertices[12].b, 128.0 / 255.0);
  EXPECT_DOUBLE_EQ(scene->vertices[13].b, 0.3);
  ASSERT_EQ(scene->texcoords.size(), 2u);
  EXPECT_DOUBLE_EQ(scene->texcoords[1][1], 0.5);
  // "group00" comes first because the first face precedes any "g" line. The later explicit
  // "group00" joins the same entry, and "walls" is listed once although two faces use it at
  // different places.
  EXPECT_EQ(scene->group_names, (std::vector<std::string>{"group00", "walls"}));
  ASSERT_EQ(scene->faces.size(), 5u);
  const auto& f0 = scene->faces[0];
  EXPECT_EQ(f0.material, "flat");
  EXPECT_EQ(f0.group, 0u);
  // Fourteen vertices are defined at that point, so -3, -2 and -1 become 11, 12 and 13.
  EXPECT_EQ(f0.corners, (std::vector<ObjCorner>{{11, {}}, {12, {}}, {13, {}}}));
  EXPECT_EQ(f0.line, 17u);
  const auto& f1 = scene->faces[1];
  EXPECT_EQ(f1.material, "c7800");
  EXPECT_EQ(f1.group, 1u);
  // The last corner is written as a plain 4, so it has no texture coordinate although the other
  // three do; the reader allows such a mix.
  EXPECT_EQ(f1.corners, (std::vector<ObjCorner>{{0, 0}, {1, 1}, {2, 0}, {3, {}}}));
  // The bare "usemtl" before this face has put the material back to "flat".
  EXPECT_EQ(scene->faces[2].material, "flat");
  EXPECT_EQ(scene->faces[2].corners, (std::vector<ObjCorner>{{0, {}}, {1, {}}, {2, {}}}));
  EXPECT_EQ(scene->faces[3].group, 0u);
  // This line separates its tokens with a no-break space and an ideographic space, which must
  // split like ordinary blanks.
  EXPECT_EQ(scene->faces[3].corners.size(), 3u);
  EXPECT_EQ(scene->faces[4].group, 1u);
  // The last line has no line end and must still be read.
  EXPECT_EQ(scene->faces[4].line, 28u);
}

TEST(ObjReader, CarriageReturnLinesReadAlike) {
  const std::string lf = "v 0 0 0\nv 1 0 0\nv 0 0 1\ng a\nf 1 2 3\n";
  std::string crlf;
  // Builds the same text with each line feed turned into a CR LF pair. A carriage return left on
  // the "g a" line would otherwise show up in the group name.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = read_chunk_obj(lf);
  auto b = read_chunk_obj(crlf);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->group_names, b->group_names);
  EXPECT_EQ(a->faces[0].line, b->faces[0].line);
}

TEST(ChunkMeta, ReadsObjectAndArrayForms) {
  auto m = read_chunk_meta(R"({"chunk": 7, "groups": [{"name": "group00", "center": [1, 2, 3]}], "notes": "n", "x": 1})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->chunk, 7u);
  ASSERT_EQ(m->groups.size(), 1u);
  EXPECT_FALSE(m->groups[0].bbox);
  // A record may also be written as an array, its values in the order of the fields in
  // json_record: chunk, groups, notes.
  auto a = read_chunk_meta(R"([7, [], "n"])");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->chunk, 7u);
}

TEST(ChunkMeta, Errors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"chunk": 7, "groups": []})", "meta.json doesn't parse: missing field `notes`"},
      {R"({"chunk": 7, "groups": [], "notes": "", "chunk": 8})", "meta.json doesn't parse: duplicate field `chunk`"},
      {R"("x")", "meta.json doesn't parse: invalid type: string \"x\", expected struct Meta"},
      {R"({"chunk": 7, "groups": [3], "notes": ""})", "meta.json doesn't parse: invalid type: integer `3`, expected struct MetaGroup"},
      {R"({"chunk": -1, "groups": [], "notes": ""})", "meta.json doesn't parse: invalid value: integer `-1`, expected u32"},
  };
  for (const auto& [text, message] : cases) {
    auto m = read_chunk_meta(text);
    ASSERT_FALSE(m) << text;
    EXPECT_EQ(m.error().code, "CHUNK_OBJ_META");
    // Only the beginning is compared, as the message ends with the output of to_string(), which
    // may say more than the table does.
    EXPECT_TRUE(m.error().message.starts_with(message)) << m.error().message;
  }
  // The object itself is complete here, so this shows that the text after it is refused too.
  auto trailing = read_chunk_meta(R"({"chunk": 7, "groups": [], "notes": ""} x)");
  ASSERT_FALSE(trailing);
  EXPECT_TRUE(trailing.error().message.starts_with("meta.json doesn't parse: trailing characters"))
      << trailing.error().message;
}

}  // namespace
}  // namespace tw::core::edit
