/*
 * Checks the exported text line by line on small hand-built objects, the pages drawn for pack
 * models pixel by pixel, and the pose offset at its limits. Packets come from the testing library
 * and are converted to the codec's primitive type, so the exporter decodes real packet words. The
 * last part closes the loop by writing an export to disk, reading it as a mesh and importing it
 * over the file it came from. Where an importer program is configured at build time, its counts
 * are compared as well.
 */
#include "tw-core/edit/model/obj_export.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/edit/model/model_import.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::model {
namespace {

namespace cm = ::tw::core::model;

// Copies field by field because the testing library and the codec each have their own primitive
// type.
cm::TmdPrimitive export_packet(testing::PacketSpec spec) {
  const testing::TmdPrimitive p = testing::tmd_packet(spec);
  return cm::TmdPrimitive{p.output_length, p.flag, p.mode, p.words};
}

testing::PacketSpec export_spec(std::uint8_t cls, std::array<std::uint16_t, 4> vertex = {0, 1, 2, 3}) {
  testing::PacketSpec s;
  s.cls = cls;
  s.vertex = vertex;
  s.normal = {0, 1, 0, 1};
  // The same grey on all corners gives flat faces a material name ending in _k808080, which the
  // tests look for.
  for (auto& c : s.colour) c = {0x80, 0x80, 0x80};
  return s;
}

cm::TmdObject export_object(std::size_t vertices) {
  cm::TmdObject o;
  // Only X differs, 10, 11, 12 and so on, so the first number of a v line tells which vertex it
  // is.
  for (std::size_t i = 0; i < vertices; ++i) o.vertices.push_back({std::int16_t(10 + i), 20, -5, 0});
  // The first normal points to negative Y and is exported as 0 1 0; the second points along X.
  o.normals = {{0, -4096, 0, 0}, {4096, 0, 0, 0}};
  return o;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Compares whole lines, so "v 10 -20 -5" doesn't match a line that goes on with colours.
bool has_line(const std::string& text, std::string_view line) {
  const auto lines = lines_of(text);
  return std::ranges::find(lines, line) != lines.end();
}

TEST(ObjExport, NumbersAndCorners) {
  cm::TmdObject o = export_object(4);
  testing::PacketSpec tex = export_spec(4);  // textured unlit flat triangle
  // The extreme texels show the half-texel shift: 0 gives 0.5 / 256 = 0.00195 and 255 gives 255.5
  // / 256 = 0.99805, with V counted from the other end.
  tex.uv = {{{0, 0}, {255, 0}, {0, 255}, {0, 0}}};
  o.primitives = {export_packet(export_spec(8)), export_packet(export_spec(9)), export_packet(tex)};
  const ObjExport e = write_model_obj(std::span(&o, 1), std::nullopt, {}, "toy_3");
  const auto lines = lines_of(e.obj);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# Tarnwick model export: toy_3");
  EXPECT_EQ(lines[2], "mtllib toy_3.mtl");
  struct Case {
    std::string_view line;
  } cases[] = {
      {"v 10 -20 -5"},
      {"vn 0.00000 1.00000 0.00000"},
      {"vn 1.00000 -0.00000 0.00000"},
      {"usemtl flat_lit_k808080"},
      {"f 1//1 2//1 3//1"},
      {"f 1//1 2//1 4//1 3//1"},  // quad corners 0, 1, 3, 2
      {"vt 0.00195 0.99805"},
      {"vt 0.99805 0.99805"},
      {"vt 0.00195 0.00195"},
      {"f 1/1 2/2 3/3"},
  };
  for (const Case& c : cases) EXPECT_TRUE(has_line(e.obj, c.line)) << c.line << "\n" << e.obj;
  // Two faces of one material: one usemtl.
  EXPECT_EQ(std::ranges::count(lines, std::string("usemtl flat_lit_k808080")), 1);
  EXPECT_TRUE(has_line(e.mtl, "newmtl flat_lit_k808080"));
  // Without a texture the colour is divided by 255, so 0x80 gives 0.5020; the textured material
  // below divides by 128 and gets 1.0.
  EXPECT_TRUE(has_line(e.mtl, "Kd 0.5020 0.5020 0.5020"));
  EXPECT_FALSE(e.mtl.contains("map_Kd"));
  const std::string textured = fmt::format("newmtl t{:03x}_c{:04x}_k808080", tex.tpage, tex.clut);
  EXPECT_TRUE(e.mtl.contains(textured + "\nKd 1.0000 1.0000 1.0000\n")) << e.mtl;
}

TEST(ObjExport, ObjectsShareTheVertexPool) {
  std::vector<cm::TmdObject> objects{export_object(4), export_object(6)};
  // The pool holds 4 + 6 vertices. Index 7 in the first object reaches into the second and is
  // written as 8, while index 10 is one past the end.
  objects[0].primitives = {export_packet(export_spec(16, {0, 1, 7, 0})), export_packet(export_spec(16, {0, 1, 10, 0}))};
  // The second object's indices start after the first object's four vertices, so 0, 1, 2 become 5,
  // 6, 7.
  objects[1].primitives = {export_packet(export_spec(16, {0, 1, 2, 0})), export_packet(export_spec(15, {0, 1, 2, 3}))};
  objects[1].primitives.push_back(cm::TmdPrimitive{4, 0, 0x20, {}});  // too short to decode
  const ObjExport e = write_model_obj(objects, std::nullopt, {}, "m");
  for (std::string_view line : {"f 1 2 8", "# left out: polygon 1 of object0 indexes past the vertex pool", "o object1",
                                "f 5 6 7", "# left out: polygon 2 of object1 doesn't decode"}) {
    EXPECT_TRUE(has_line(e.obj, line)) << line << "\n" << e.obj;
  }
  // Each object names its first material again.
  EXPECT_EQ(std::ranges::count(lines_of(e.obj), std::string("usemtl flat_k808080")), 2) << e.obj;
  // A face with a colour per corner colours the second object's vertices, the first object's stay plain.
  EXPECT_TRUE(has_line(e.obj, "v 10 -20 -5 0.5020 0.5020 0.5020")) << e.obj;
  // This line can only come from the first object, as the second one's v lines carry colours.
  EXPECT_TRUE(has_line(e.obj, "v 10 -20 -5")) << e.obj;
}

TEST(ObjExport, PlacementMapsUvsAndNamesThePicture) {
  cm::TmdObject o = export_object(3);
  testing::PacketSpec tex = export_spec(4);
  tex.uv = {{{64, 32}, {127, 32}, {64, 95}, {0, 0}}};
  o.primitives = {export_packet(tex)};
  // A 64 x 64 picture at texel (64, 32) of its page, the corner where the first uv lies.
  const TexturePlacement placement{tex.tpage | std::uint32_t{tex.clut} << 16, 64, 32, 64, 64};
  const ObjExport e = obj_with_texture(std::span(&o, 1), placement, "toy_3");
  // (64 - 64 + 0.5) / 64 = 0.00781, and row 32 is the picture's top row, so V is 1 - 0.00781 =
  // 0.99219.
  EXPECT_TRUE(has_line(e.obj, "vt 0.00781 0.99219")) << e.obj;
  EXPECT_TRUE(has_line(e.mtl, "map_Kd toy_3.png")) << e.mtl;
}

// A pack model's pages: the most used page and colour table first, then the
// others by page and colour table; each page sampled through its table, clear
// where the texel is 0 or nothing was loaded.
TEST(ObjExport, PackModelPagesFromTheImage) {
  cm::TmdModel model;
  model.objects.push_back(export_object(4));
  const auto face = [](std::uint16_t tpage, std::uint16_t clut) {
    testing::PacketSpec s = export_spec(4);
    s.tpage = tpage;
    s.clut = clut;
    return export_packet(s);
  };
  // Page 8 with table 0x7800 is used three times and the others once. It is neither the first face
  // nor the lowest key, so its first place must come from the use count.
  model.objects[0].primitives = {face(0x0008, 0x7810), face(0x0008, 0x7800), face(0x0005, 0x7840),
                                 face(0x0008, 0x7800), face(0x0008, 0x7800)};
  vram::MarkedVram image;
  // Colour table 0x7800 at (0, 480): entry 1 red; page 8 at x 512, 4-bit texels.
  image.words.set(1, 480, 0x001F);
  // Marks the table's 16 words as loaded, since texels that count as never loaded are drawn clear.
  image.mark_rect(0, 480, 16, 1);
  image.words.set(512, 0, 0x0011);  // texels 1, 1, 0, 0
  // Only row 0 is marked, so the pixel checked in row 1 stands for memory nothing was loaded into.
  image.mark_rect(512, 0, 64, 1);
  auto made = obj_for_pack_model(model, image, "npc_4_2");
  ASSERT_TRUE(made) << made.error().message;
  std::vector<std::string> names;
  for (const auto& [name, png] : made->pages) names.push_back(name);
  // After the bound page the rest follow by page word: page 5 comes before page 8 although its
  // colour table number is higher.
  EXPECT_EQ(names, (std::vector<std::string>{"npc_4_2.png", "npc_4_2_t005_c7840.png", "npc_4_2_t008_c7810.png"}));
  EXPECT_TRUE(made->text.mtl.contains("map_Kd npc_4_2.png\n")) << made->text.mtl;
  EXPECT_TRUE(made->text.mtl.contains("map_Kd npc_4_2_t005_c7840.png\n")) << made->text.mtl;
  auto first = teximport::decode_png_rgba(made->pages[0].second);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->width * first->height, 256u * 256u);
  const auto pixel = [&](std::uint32_t u, std::uint32_t v) {
    const std::uint8_t* p = first->rgba.data() + 4 * (256 * v + u);
    // Puts the four bytes back together with red lowest, the layout of the colour words they are
    // compared with.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  };
  // Texel 1 selects the red table entry, and the export makes it fully opaque whatever alpha the
  // sampled colour had.
  EXPECT_EQ(pixel(0, 0), vram::colour_of_word(0x001F) | 0xFF000000u);
  EXPECT_EQ(pixel(1, 0), pixel(0, 0));
  EXPECT_EQ(pixel(2, 0), 0u);    // the table's entry 0 is transparent black
  EXPECT_EQ(pixel(0, 1), 0u);    // nothing loaded there
  EXPECT_EQ(pixel(200, 0), 0u);  // past the loaded words
  // A model without textured faces has no pages and no pictures in its materials.
  model.objects[0].primitives = {export_packet(export_spec(8))};  // lit, flat, no texture
  made = obj_for_pack_model(model, image, "plain");
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->pages.empty());
  EXPECT_FALSE(made->text.mtl.contains("map_Kd"));
}

TEST(ObjExport, PosedObjectWrapsAndStopsAtTheLastVertex) {
  cm::TmdObject o = export_object(3);
  // The largest 16-bit value, so that a delta of 1 has to wrap to -32768.
  o.vertices[1][0] = 32767;
  // The pose starts at vertex 1, so its deltas fall on vertices 1, 2 and 3; the object ends at
  // vertex 2 and the 9s are dropped.
  const cm::TmdObject posed = posed_object(o, cm::Pose{1, {{1, 0, 0}, {0, 2, 0}, {9, 9, 9}}, 0, {}});
  EXPECT_EQ(posed.vertices[0], o.vertices[0]);
  EXPECT_EQ(posed.vertices[1], (cm::TmdRecord{-32768, 20, -5, 0}));
  EXPECT_EQ(posed.vertices[2], (cm::TmdRecord{12, 22, -5, 0}));
}

// Export then import the same model: the same vertices, gouraud colours back, poses kept.
TEST(ObjExport, RoundTripThroughTheImport) {
  testing::TempDir dir;
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  // Two poses with different start vertices and deltas, so a block reset to rest poses would fail
  // the comparison at the end.
  spec.pose_block = testing::pose_block({{{0, {{1, 2, 3}}}}, {{2, {{0, 0, -3}}}}});
  const Bytes file = testing::model_file(0, spec);
  auto exported = obj_for_model_file(cm::ModelFileKind::Toy, file, "toy");
  ASSERT_TRUE(exported);
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // mesh reader opens the file. A named stream would have to be closed first.
  std::ofstream(dir / "toy.obj") << exported->text.obj;
  // The name must be the stem plus ".mtl", since that is what the OBJ's mtllib line refers to.
  std::ofstream(dir / "toy.mtl") << exported->text.mtl;
  auto mesh = meshin::read_mesh_file(dir / "toy.obj");
  ASSERT_TRUE(mesh) << mesh.error().message;
  // The mesh goes back over the file it was exported from; its vertex count is therefore
  // unchanged, which is the condition for keeping the poses.
  auto imported = import_model_into_file(cm::ModelFileKind::Toy, file, *mesh, {}, 1u << 20);
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_TRUE(imported->result.posesKept);
  auto before = cm::read_model_file(cm::ModelFileKind::Toy, file);
  auto after = cm::read_model_file(cm::ModelFileKind::Toy, imported->file);
  ASSERT_TRUE(before && after);
  // Leaves out the record's fourth value, which the OBJ text doesn't carry.
  auto positions = [](const cm::TmdObject& o) {
    std::vector<std::array<std::int16_t, 3>> out;
    for (const auto& v : o.vertices) out.push_back({v[0], v[1], v[2]});
    return out;
  };
  EXPECT_EQ(positions(after->model.objects[0]), positions(before->model.objects[0]));
  // Collected in primitive order, so the comparison also fails if the gouraud faces come back in
  // another order.
  auto gouraud_colours = [](const cm::TmdObject& o) {
    std::vector<std::array<cm::Rgb, 4>> out;
    for (const auto& p : o.primitives) {
      const cm::TmdFace f = cm::decode_tmd_primitive(p);
      if (f.gouraud) out.push_back(f.colours);
    }
    return out;
  };
  EXPECT_EQ(gouraud_colours(after->model.objects[0]), gouraud_colours(before->model.objects[0]));
  EXPECT_EQ(cm::read_pose_block(cm::ModelFileKind::Toy, imported->file), cm::read_pose_block(cm::ModelFileKind::Toy, file));
}

#ifdef TW_ASSIMP_PROGRAM
// The reference importer reads what we write with the model's counts.
TEST(ObjExport, ReferenceImporterCounts) {
  testing::TempDir dir;
  cm::TmdObject o = export_object(6);
  // A triangle, a quad and a triangle that together use all six vertices; split up, they make 1 +
  // 2 + 1 = 4 faces.
  o.primitives = {export_packet(export_spec(16, {0, 1, 2, 0})), export_packet(export_spec(17, {2, 3, 4, 5})),
                  export_packet(export_spec(16, {3, 4, 5, 0}))};
  const ObjExport e = write_model_obj(std::span(&o, 1), std::nullopt, {}, "m");
  std::ofstream(dir / "m.obj") << e.obj;
  std::ofstream(dir / "m.mtl") << e.mtl;
  // The quotes keep paths with spaces whole, and error output goes to the same file as the normal
  // output.
  const std::string cmd = std::string("\"") + TW_ASSIMP_PROGRAM + "\" info \"" + (dir / "m.obj").string() + "\" > \"" +
                          (dir / "info.txt").string() + "\" 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string info = testing::file_text(dir / "info.txt");
  EXPECT_TRUE(info.contains("Vertices:           6\n")) << info;
  EXPECT_TRUE(info.contains("Faces:              4\n")) << info;  // the quad as two triangles
  EXPECT_TRUE(info.contains("'flat_k808080'")) << info;
}
#endif

}  // namespace
}  // namespace tw::core::edit::model
