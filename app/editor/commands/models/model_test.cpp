/*
 * Drives the model commands end to end: a fixture builds a small synthetic disc, the tests call
 * commands by name with JSON arguments, and they compare the JSON answers, the files written to a
 * temporary folder and the bytes the project now holds. Imports are tried dry first and then
 * staged, so a test has to open the disc and then a project before an edit can be saved. Exports
 * are checked by their exact file lists, by texts inside the files and, when two outside tools are
 * configured, by what those tools report. The last test runs two lists of edits against one file
 * to show that neither list loses the other's work.
 */
#include "editor/commands/models/model.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "editor/commands/models/model_commands_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/anim/sequences.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
namespace ct = core::testing;
namespace cm = core::model;

// A 4-bit 16 x 16 texture with one palette row of 16 colours.
Bytes model_cmd_texture() {
  // The image rectangle counts 16-bit words across, and a word holds four 4-bit pixels, so a width
  // of 4 gives 16 pixels. The pixel buffer follows from that: 4 words * 16 rows * 2 bytes = 128
  // bytes. The import test expects the same 16 x 16 at 4 bpp in its answer.
  ct::TimSpec spec;
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 16, 1};
  spec.clut = std::vector<std::uint16_t>(16, 0x1234);
  spec.image_rect = {512, 0, 4, 16};
  spec.pixels = Bytes(4 * 16 * 2, 0x11);
  return ct::tim_file(spec);
}

// Builds one model file of the given kind around the same 8-vertex model. The poses are identical
// copies, so only their number differs between files, and `pose_count` 0 still passes through the
// pose block builder. A sequence section is added for kind 0 alone, which is what the sequence
// edits on toy/3 work on.
Bytes model_cmd_file(std::uint8_t kind, std::size_t pose_count = 3, bool texture = true) {
  ct::ModelFileSpec spec;
  spec.model = ct::tmd_every_class(false, 8);
  if (texture) spec.texture = model_cmd_texture();
  std::vector<ct::PoseSpec> poses(pose_count, ct::PoseSpec{{1, {{1, 2, 3}}}});
  spec.pose_block = ct::pose_block(poses);
  if (kind == 0) spec.sequences = ct::one_sequence_section({1});
  return ct::model_file(kind, spec);
}

// A pack whose one model has a packet of every class; two actors wear it.
Bytes model_cmd_pack() {
  // With the second table left out there are no pose sets in the pack, so its model can only
  // appear unposed. Both actors name model 0, which makes npc/4#0 the sole valid model reference.
  ct::PackSpec spec;
  spec.models = {ct::tmd_every_class(false, 8)};
  spec.actors = {ct::PackActor{.model = 0}, ct::PackActor{.model = 0}};
  spec.table2_place = ct::Table2Place::None;
  return ct::build_npc_pack(spec).bytes;
}

class ModelCommands : public testing::ModelFileCommandsTest {
 protected:
  // The files differ in the one property a test needs: toy/3 has a texture and three poses, toy/4
  // no poses, toy/5 two poses but no texture. The specs for pb/0, enemy/0 and sys/6 ask for a
  // texture as well, yet the tests expect pb/0 to export as untextured, because that depends on
  // the kind.
  void SetUp() override {
    built = ct::DiscBuilder()
                .file("toy/3", model_cmd_file(0))
                .file("enemy/0", model_cmd_file(2))
                .file("sys/6", model_cmd_file(5))
                .file("pb/0", model_cmd_file(3))
                .file("toy/4", model_cmd_file(0, 0))
                .file("toy/5", model_cmd_file(0, 2, false))
                .file("npc/4", model_cmd_pack())
                .build();
  }
  // An OBJ of `n` vertices in a fan of triangles, shifted by `shift` on x.
  std::string mesh_file(const std::string& name, std::size_t n, int shift = 0) {
    // Vertex i is (10i + shift, i % 3, i * i % 7), so vertex 1 of an unshifted mesh is (10, 1, 1).
    // OBJ indices start at 1, hence `i, i + 1` from i = 2: eight vertices give six triangles, the
    // first being "f 1 2 3". The stream closes when the function returns, so a command finds the
    // whole file on disk.
    std::ofstream out(dir / name);
    for (std::size_t i = 0; i < n; ++i) out << fmt::format("v {} {} {}\n", int(i) * 10 + shift, int(i % 3), int(i * i % 7));
    for (std::size_t i = 2; i < n; ++i) out << fmt::format("f 1 {} {}\n", i, i + 1);
    return (dir / name).string();
  }
  // The path goes into the JSON as it stands, without escaping, so it must hold no quote or
  // backslash. The two flags print as bare true or false.
  std::string import_args(const std::string& id, const std::string& path, bool texture, bool dry) {
    return fmt::format(R"({{"id":"{}","path":"{}","options":null,"texture":{},"dryRun":{}}})", id, path, texture, dry);
  }
};

// The calls climb through the preconditions in order: no disc, disc but no project, then both. A
// dry run needs the disc alone, while a real import is refused until a project can take the edit.
TEST_F(ModelCommands, DryRunThenImport) {
  const std::string mesh = mesh_file("m.obj", 8);
  EXPECT_EQ(call("model_import", import_args("toy/3", mesh, false, true)).text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  // Measured before anything is staged, since `file_now` returns the imported file later on. The
  // last check of this test needs the disc's own size.
  const std::size_t retail = file_now("toy/3").size();
  // The texture is asked for, but there is no m.png beside m.obj, so the answer reports null and
  // not available instead of an error. The mesh has 8 vertices like the model it replaces, which
  // is why the three poses are kept.
  const Answer dry = call("model_import", import_args("toy/3", mesh, true, true));
  EXPECT_TRUE(dry.text.starts_with(R"({"project":null,"replaced":{"report":{"sizes":{"vertices":8,)")) << dry.text;
  EXPECT_NE(dry.text.find(fmt::format(R"("retailBytes":{},"posesKept":true,"poses":3,"morphs":null,)", retail)),
            std::string::npos)
      << dry.text;
  EXPECT_TRUE(dry.text.ends_with(R"("texture":null,"textureAvailable":false,"field":false,"saved":false})")) << dry.text;
  EXPECT_EQ(call("model_import", import_args("toy/3", mesh, false, false)).text,
            R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})");
  // This is a dry run, so the missing project can't be what stops it and the unknown id is the
  // reason reported.
  EXPECT_EQ(call("model_import", import_args("zz/3", mesh, false, true)).text,
            R"({"code":"MODEL_UNKNOWN","message":"zz/3 has no model reader"})");
  open_project();
  const Bytes before = file_now("toy/3");
  const Answer real = call("model_import", import_args("toy/3", mesh, false, false));
  ASSERT_TRUE(real.text.starts_with(R"({"project":{)")) << real.text;
  EXPECT_TRUE(real.text.ends_with(R"("field":false,"saved":true})")) << real.text;
  const Bytes after = file_now("toy/3");
  EXPECT_NE(after, before);
  auto model = cm::read_model_file(cm::ModelFileKind::Toy, after);
  ASSERT_TRUE(model);
  // The OBJ line for this vertex is "v 10 1 1"; the stored y is -1, so the import flips the y
  // axis. The fourth value is padding to the record's four numbers.
  EXPECT_EQ(model->model.objects[0].vertices[1], (cm::TmdRecord{10, -1, 1, 0}));
  // The import must change the mesh without touching the pose block, so the two blocks are
  // compared as parsed, before and after.
  EXPECT_EQ(cm::read_pose_block(cm::ModelFileKind::Toy, after), cm::read_pose_block(cm::ModelFileKind::Toy, before));
  // A second import measures the retail size against the disc's file, not the staged one.
  const Answer again = call("model_import", import_args("toy/3", mesh_file("n.obj", 9), false, true));
  EXPECT_NE(again.text.find(fmt::format(R"("retailBytes":{},"posesKept":false,)", retail)), std::string::npos)
      << again.text;
}

TEST_F(ModelCommands, TargetsTexturesAndFieldModels) {
  open_disc();
  open_project();
  const std::string mesh = mesh_file("knight.obj", 8);
  // The knight/1 model lives in enemy/0.
  const Answer knight = call("model_import", import_args("knight/1", mesh, false, false));
  ASSERT_TRUE(knight.text.starts_with(R"({"project":{)")) << knight.text;
  // The manifest lists the disc file that was staged and not the model id in the call, so knight/1
  // shows up as enemy/0.
  const auto rows = project::list_manifest(app_state());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "enemy/0");
  // The field models: unlit, staged under sys/6.
  const Answer field = call("model_import", import_args("sys/6#knight", mesh, false, false));
  ASSERT_TRUE(field.text.ends_with(R"("field":true,"saved":true})")) << field.text;
  EXPECT_EQ(field.text.find(R"(00":)"), std::string::npos) << field.text;  // no lit class key (flag byte 00)
  // The field import added sys/6 as a second row, and the enemy/0 row is still there.
  EXPECT_EQ(project::list_manifest(app_state()).size(), 2u);

  // A PNG beside the mesh paints the toy's texture when asked.
  const std::string toy_mesh = mesh_file("toy.obj", 8);
  // An opaque red picture of the texture's own size, 16 * 16 pixels at four bytes each, 1024 bytes
  // in all.
  Bytes rgba;
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
  const auto png = core::edit::encode_png_rgba(16, 16, rgba);
  std::ofstream(dir / "toy.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  // With the flag off, the picture is only announced: `textureAvailable` is true while `texture`
  // stays null. The next call differs in the flag alone and gets the texture report.
  const Answer without = call("model_import", import_args("toy/3", toy_mesh, false, true));
  EXPECT_TRUE(without.text.ends_with(R"("texture":null,"textureAvailable":true,"field":false,"saved":false})"))
      << without.text;
  const Answer with = call("model_import", import_args("toy/3", toy_mesh, true, true));
  EXPECT_NE(with.text.find(R"("texture":{"width":16,"height":16,"bpp":4,)"), std::string::npos) << with.text;
  // A picture past the cap is refused before it is read.
  const std::string big_mesh = mesh_file("big.obj", 8);
  // One byte creates the file and the resize takes it one byte past the cap. The content is no
  // PNG, so the check is on the size and on the path that opens the message.
  std::ofstream(dir / "big.png").put('x');
  std::filesystem::resize_file(dir / "big.png", kMeshTexturePngCap + 1);
  const Answer big = call("model_import", import_args("toy/3", big_mesh, true, true));
  EXPECT_TRUE(big.text.starts_with(fmt::format(R"({{"code":"IO","message":"{}: )", (dir / "big.png").string()))) << big.text;
  // A folder of the picture's name is no picture.
  std::filesystem::create_directory(dir / "other.png");
  const Answer folder = call("model_import", import_args("toy/3", mesh_file("other.obj", 8), true, true));
  EXPECT_TRUE(folder.text.ends_with(R"("texture":null,"textureAvailable":false,"field":false,"saved":false})"))
      << folder.text;
}

#if defined(TW_ASSIMP_PROGRAM) && defined(TW_PNGCHECK)
// The output of an outside tool run on `args`, through a file.
std::string model_tool_output(const core::testing::TempDir& dir, const std::string& program, const std::string& args) {
  const std::string cmd = "\"" + program + "\" " + args + " > \"" + (dir / "tool.txt").string() + "\" 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(dir / "tool.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return status == 0 ? text : "failed: " + text;
}
#endif

TEST_F(ModelCommands, ExportsWriteWholeSets) {
  open_disc();
  const std::string out = (dir / "toy_3").string();
  // The path ends in .dae on purpose: the export drops that ending and builds its own names on the
  // stem, as the .obj, .mtl and .png in the answer show.
  const Answer exported = call("model_export_obj", fmt::format(R"({{"id":"toy/3","path":"{}.dae"}})", out));
  EXPECT_EQ(exported.text, fmt::format(R"({{"files":["{0}.obj","{0}.mtl","{0}.png"],"vertices":8,"primitives":20,)"
                                       R"("textured":true}})",
                                       out))
      << exported.text;
  // Textured faces but no picture in the file: the materials name none.
  const std::string bare = (dir / "toy_5").string();
  EXPECT_EQ(call("model_export_obj", fmt::format(R"({{"id":"toy/5","path":"{}.obj"}})", bare)).text,
            fmt::format(R"({{"files":["{0}.obj","{0}.mtl"],"vertices":8,"primitives":20,"textured":false}})", bare));
  EXPECT_EQ(core::testing::file_text(dir / "toy_5.mtl").find("map_Kd"), std::string::npos);
  EXPECT_EQ(call("anim_export_poses", fmt::format(R"({{"id":"toy/5","path":"{}"}})", bare)).text,
            fmt::format(R"({{"files":["{0}.obj","{0}.mtl","{0}_pose01.obj","{0}_pose02.obj"],"poses":2}})", bare));
  EXPECT_EQ(core::testing::file_text(dir / "toy_5.mtl").find("map_Kd"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "toy_5.png"));
  const Answer poses = call("anim_export_poses", fmt::format(R"({{"id":"toy/3","path":"{}"}})", out));
  EXPECT_EQ(poses.text, fmt::format(R"({{"files":["{0}.obj","{0}.mtl","{0}.png","{0}_pose01.obj","{0}_pose02.obj",)"
                                    R"("{0}_pose03.obj"],"poses":3}})",
                                    out))
      << poses.text;
#if defined(TW_ASSIMP_PROGRAM) && defined(TW_PNGCHECK)
  // The 20 primitives are 10 triangles and 10 quads, and the tool counts triangles: 10 + 2 * 10 =
  // 30. A pose file must give the same counts as the rest model, as it shares the faces and
  // materials.
  for (const char* obj : {"toy_3.obj", "toy_3_pose02.obj"}) {
    const std::string info = model_tool_output(dir, TW_ASSIMP_PROGRAM, "info \"" + (dir / obj).string() + "\"");
    // One mesh per material, each with its own corners: only the faces compare (10 quads as two triangles each).
    EXPECT_NE(info.find("Faces:              30\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Materials:          4\n"), std::string::npos) << info;
  }
  const std::string png = model_tool_output(dir, TW_PNGCHECK, "\"" + (dir / "toy_3.png").string() + "\"");
  EXPECT_TRUE(png.starts_with("OK: ")) << png;
#endif
  // Importing the exported frames again changes nothing.
  open_project();
  std::string frames;
  // Builds a JSON list of the three pose files just exported, with a comma before each one but the
  // first. The two-digit number has to match the export's names, so k = 2 gives "_pose02.obj".
  for (int k = 1; k <= 3; ++k) frames += fmt::format(R"({}"{}_pose{:02}.obj")", k > 1 ? "," : "", out, k);
  const Answer back = call("anim_import_poses", fmt::format(R"({{"id":"toy/3","paths":[{}],"dryRun":false}})", frames));
  // A null project in the answer and an empty manifest both say that nothing was staged: the
  // frames survive the trip out to OBJ and back unchanged.
  EXPECT_TRUE(back.text.starts_with(R"({"project":null,"frames":{"poses":3,)")) << back.text;
  EXPECT_TRUE(project::list_manifest(app_state()).empty());
  // A file that can't be written takes the files this export made with it.
  std::filesystem::create_directory(dir / "b_pose02.obj");
  const Answer refused = call("anim_export_poses", fmt::format(R"({{"id":"toy/3","path":"{}"}})", (dir / "b").string()));
  EXPECT_TRUE(refused.text.starts_with(R"({"code":)")) << refused.text;
  for (const char* name : {"b.obj", "b.mtl", "b.png", "b_pose01.obj", "b_pose03.obj"})
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  EXPECT_EQ(call("model_export_obj", R"({"id":"zz/1","path":"x.obj"})").text,
            R"({"code":"MODEL_UNKNOWN","message":"zz/1 has no model reader"})");

  // A pack model: its pages drawn from the image its view uses (nothing
  // loaded here, so each page is clear), the most used page first.
  const std::string npc = (dir / "npc_4_0").string();
  const Answer pack = call("model_export_obj", fmt::format(R"({{"id":"npc/4#0","path":"{}.obj"}})", npc));
  EXPECT_EQ(pack.text, fmt::format(R"({{"files":["{0}.obj","{0}.mtl","{0}.png","{0}_t009_c7800.png",)"
                                   R"("{0}_t00a_c7800.png"],"vertices":8,"primitives":20,)"
                                   R"("textured":true}})",
                                   npc))
      << pack.text;
  EXPECT_NE(core::testing::file_text(dir / "npc_4_0.mtl").find("map_Kd npc_4_0.png"), std::string::npos);
#if defined(TW_ASSIMP_PROGRAM) && defined(TW_PNGCHECK)
  const std::string info = model_tool_output(dir, TW_ASSIMP_PROGRAM, "info \"" + npc + ".obj\"");
  EXPECT_NE(info.find("Faces:              30\n"), std::string::npos) << info;
  for (const char* page : {".png", "_t009_c7800.png", "_t00a_c7800.png"}) {
    const std::string checked = model_tool_output(dir, TW_PNGCHECK, "\"" + npc + page + "\"");
    EXPECT_TRUE(checked.starts_with("OK: ")) << checked;
  }
#endif
  // Model numbers start at 0 and this pack holds one model, so 1 is the first number out of range.
  EXPECT_EQ(call("model_export_obj", R"({"id":"npc/4#1","path":"x.obj"})").text,
            R"({"code":"MODEL_RANGE","message":"npc/4 has no model 1"})");
}

// A kind without a texture writes no picture and offers none; a block of no poses exports the rest model alone.
TEST_F(ModelCommands, KindsWithoutATextureOrPoses) {
  open_disc();
  struct Case {
    const char* id;
    const char* command;
    std::vector<std::string> suffixes;  // of the files written, after the stem
    std::string tail;                   // the answer after "files"
  } cases[] = {
      {"pb/0", "model_export_obj", {".obj", ".mtl"}, R"("vertices":8,"primitives":20,"textured":false})"},
      {"pb/0", "anim_export_poses", {".obj", ".mtl", "_pose01.obj", "_pose02.obj", "_pose03.obj"}, R"("poses":3})"},
      {"toy/4", "anim_export_poses", {".obj", ".mtl", ".png"}, R"("poses":0})"},
  };
  for (const Case& c : cases) {
    // The command name is part of the stem, so the two pb/0 cases write separate sets. Otherwise
    // the check for a .png could see files left by an earlier case.
    const std::string stem = fmt::format("{}_{}", c.command, c.id[0] == 'p' ? "pb_0" : "toy_4");
    const std::string out = (dir / stem).string();
    std::string files;
    for (const std::string& suffix : c.suffixes) files += fmt::format(R"({}"{}{}")", files.empty() ? "" : ",", out, suffix);
    EXPECT_EQ(call(c.command, fmt::format(R"({{"id":"{}","path":"{}.obj"}})", c.id, out)).text,
              fmt::format(R"({{"files":[{}],{})", files, c.tail))
        << c.id << " " << c.command;
    const bool picture = std::ranges::find(c.suffixes, ".png") != c.suffixes.end();
    EXPECT_EQ(std::filesystem::exists(out + ".png"), picture) << c.id << " " << c.command;
  }
  // The pose files name the rest model's materials.
  EXPECT_NE(core::testing::file_text(dir / "anim_export_poses_pb_0_pose02.obj").find("mtllib anim_export_poses_pb_0.mtl"),
            std::string::npos);
  // A picture beside the mesh is no texture for a kind without one.
  const std::string mesh = mesh_file("baby.obj", 8);
  // These bytes are not a PNG, so an attempt to decode them would show as an error. The answer is
  // a normal one with no texture, though the flag asks for it.
  std::ofstream(dir / "baby.png") << "not read";
  const Answer baby = call("model_import", import_args("pb/0", mesh, true, true));
  EXPECT_TRUE(baby.text.ends_with(R"("texture":null,"textureAvailable":false,"field":false,"saved":false})")) << baby.text;
}

// A model import and sequence edits of the same toy from two pages at once: both kept.
TEST_F(ModelCommands, OverlappingImportAndSequenceEditsAllLand) {
  open_disc();
  open_project();
  constexpr std::uint32_t kEdits = 8;
  std::vector<std::string> meshes;
  // The shift is n + 1 and vertex 0 sits at x = 0 before it, so vertex 0 tells which mesh came
  // last: mesh 7 leaves it at 8, which is `kEdits`.
  for (std::uint32_t n = 0; n < kEdits; ++n) meshes.push_back(mesh_file(fmt::format("o{}.obj", n), 8, int(n) + 1));
  Calls first, second;
  for (std::uint32_t n = 0; n < kEdits; ++n) {
    first.emplace_back("model_import", import_args("toy/3", meshes[n], false, false));
    // Slots run 1 to 4 and poses 1 to 3, so each slot is written twice, with a different pose the
    // second time. Slot 1 gets pose 1 from n = 0 and pose 2 from n = 4.
    second.emplace_back("anim_set_sequence", fmt::format(R"({{"id":"toy/3","slot":{},"pairs":[[{},0]]}})", n % 4 + 1, n % 3 + 1));
  }
  side_by_side(first, second);
  const Bytes now = file_now("toy/3");
  auto model = cm::read_model_file(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->model.objects[0].vertices[0][0], static_cast<std::int16_t>(kEdits));
  auto table = cm::read_sequence_table(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(table);
  // The last four edits are the final writers of slots 1 to 4, and they leave poses 2, 3, 1 and 2.
  // If an import had staged a file read before one of these edits, that slot would show an older
  // value.
  for (std::uint32_t n = kEdits - 4; n < kEdits; ++n)
    EXPECT_EQ(table->slots[n % 4 + 1].pairs, (std::vector<cm::SequencePair>{{std::uint8_t(n % 3 + 1), 0}})) << n;
}

}  // namespace
}  // namespace tw::editor::commands
