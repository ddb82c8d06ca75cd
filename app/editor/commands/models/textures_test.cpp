/*
 * Runs the texture commands through the command handler with JSON arguments and compares the
 * answers, against a small disc built in memory from synthetic TIMs. The first fixture has a disc
 * but no project, and puts changed files straight into the overlay. The second adds a project in a
 * temporary directory, so that export, import and colour picks can stage for real. Expected values
 * are worked out by hand from the words the two TIM builders write, so changing a builder means
 * changing the expectations.
 */
#include "editor/commands/models/textures.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "editor/commands/startup.hpp"
#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
namespace ct = core::testing;

// A 16 x 8 picture of 16-bit words without a CLUT.
Bytes direct_tim() {
  ct::TimSpec spec;
  spec.flags = 0x02;
  spec.image_rect = {100, 200, 16, 8};
  spec.pixels = Bytes(16 * 8 * 2, 0);
  // Writes the low byte of each word, so word n holds the value n: 0 to 127, with the high bytes
  // left 0. Word 31 is therefore full red.
  for (std::size_t i = 0; i < spec.pixels.size(); i += 2) spec.pixels[i] = static_cast<std::uint8_t>(i / 2);
  return ct::tim_file(spec);
}

// A 4-bit TIM whose CLUT is 64 words wide and 2 rows high.
Bytes four_bit_tim() {
  ct::TimSpec spec;
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 64, 2};
  // The words set apart below are a zero, white, a black with only the top bit set, and, at index
  // 64, the start of the second row.
  spec.clut = std::vector<std::uint16_t>(128, 0x1234);
  spec.clut[0] = 0;
  spec.clut[1] = 0x7FFF;
  spec.clut[2] = 0x8000;
  spec.clut[64] = 0x001F;
  // Four words wide is 16 pixels at 4 bpp.
  spec.image_rect = {512, 0, 4, 8};
  // The two nibbles of 0x21 make the pixels alternate between colours 1 and 2.
  spec.pixels = Bytes(4 * 8 * 2, 0x21);
  return ct::tim_file(spec);
}

// The disc is opened by each test and not in a SetUp, which leaves room to test the answer without
// one.
class TextureCommands : public ::testing::Test {
 protected:
  void open_disc() {
    ct::ModelFileSpec toy;
    toy.model = ct::tmd_every_class(false, 8);
    toy.texture = four_bit_tim();
    built = ct::DiscBuilder()
                .file("sys/19", direct_tim())
                .file("sys/7", four_bit_tim())
                .file("toy/3", ct::model_file(0, toy))
                .build();
    // The handle is kept as a member too, because global() looks ids up in its table.
    disc = ct::open_built_disc(built);
    ASSERT_TRUE(disc);
    app_state().set_disc(disc);
  }
  state::AppState& app_state() { return *app->states.find<state::AppState>(); }
  // The entry is not checked for null: call this after open_disc and with an id the table has.
  std::uint16_t global(const char* id) { return core::fs::find_file_entry(*disc->table, id)->global; }
  // Bytes put in the overlay hide the disc's copy of the same id, and need no project.
  void stage(const std::string& id, Bytes bytes) { testing::put_in_overlay(app_state(), id, std::move(bytes)); }
  Answer call(const std::string& command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  }

  // Must stay above handler: members are initialised in the order of declaration, and the handler
  // is made from app.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  ct::BuiltDisc built;
  state::DiscHandle disc;
};

TEST_F(TextureCommands, TimInfoDescribesRectanglesAndPalettes) {
  // The row number does not matter here, since the missing disc is found before the table is used.
  EXPECT_EQ(call("tim_info", R"({"global":1})").text, R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  const Answer direct = call("tim_info", fmt::format(R"({{"global":{}}})", global("sys/19")));
  // The length of 276 is 8 bytes of file header, 12 of block header and 16 * 8 * 2 = 256 of
  // pixels.
  EXPECT_EQ(direct.text,
            R"({"info":{"flags":2,"bpp":16,"image":{"x":100,"y":200,"w":16,"h":8},"clut":null,"width":16,)"
            R"("height":8,"len":276},"palettesPerRow":0,"palettes":[],"words":[]})");

  const Answer four = call("tim_info", fmt::format(R"({{"global":{},"offset":0}})", global("sys/7")));
  ASSERT_EQ(four.kind, Answer::Kind::Resolve) << four.text;
  // Each colour is "#" and two lower-case hexadecimal digits a channel (0x1234 is "#a58c21").
  const std::string first_palette = R"([null,"#ffffff","#000000","#a58c21")";
  // 0x1234 is red 20, green 17, blue 4, and a 5-bit value x widens to 8x + x/4: 165, 140, 33, or
  // a5, 8c, 21. 0x8000 has no colour bits but is not the word 0, so it reads as black and not as
  // null.
  EXPECT_NE(four.text.find(R"("palettesPerRow":4,"palettes":[[)" + first_palette), std::string::npos) << four.text;
  // The raw words in decimal: 32767 is 0x7FFF, 32768 is 0x8000 and 4660 is 0x1234.
  EXPECT_NE(four.text.find(R"("words":[[0,32767,32768,4660,)"), std::string::npos) << four.text;
  EXPECT_NE(four.text.find(R"(],[31,4660,)"), std::string::npos) << four.text;  // row 1, palette 0
  // 2 rows of 4 palettes of 16 colours.
  std::size_t colours = 0;
  // Counts the opening quote together with the hash, which begins each colour text; null entries
  // are not counted.
  for (std::size_t at = four.text.find("\"#"); at != std::string::npos; at = four.text.find("\"#", at + 1)) ++colours;
  EXPECT_EQ(colours + 1, 2u * 4 * 16);  // one word is 0
}

TEST_F(TextureCommands, RefusalsAndPictures) {
  open_disc();
  const std::uint16_t sys19 = global("sys/19");
  const Answer picture = call("tim_rgba", fmt::format(R"({{"global":{}}})", sys19));
  ASSERT_EQ(picture.kind, Answer::Kind::ResolveBytes) << picture.text;
  ASSERT_EQ(picture.bytes.size(), 8u + 16 * 8 * 4);
  // Both sizes are little-endian and below 256, so the first byte of each holds the whole value.
  EXPECT_EQ(picture.bytes[0], 16);
  EXPECT_EQ(picture.bytes[4], 8);
  // Word 1 (red 1 of 31) at the second pixel, opaque.
  EXPECT_EQ((std::vector<std::uint8_t>(picture.bytes.begin() + 12, picture.bytes.begin() + 16)),
            (std::vector<std::uint8_t>{8, 0, 0, 255}));

  // Used as an offset, this is exactly the end of the staged file: the parser gets an empty span.
  // The offset 99999 below lies past the end and covers the other branch.
  const std::size_t length = direct_tim().size();
  // The disc's file ends in sector padding; staged, it ends with the TIM.
  stage("sys/19", direct_tim());
  struct Case {
    const char* command;
    std::string args;
    std::string text;
  };
  // An image block holding half the words its rectangle names.
  ct::TimSpec half;
  half.flags = 0x02;
  half.image_rect = {0, 0, 1024, 512};
  // 524288 bytes, where 1024 x 512 words need 1048576.
  half.pixels = Bytes(1024 * 256 * 2, 1);
  // open_disc gives this id no contents, but the table has a row for it, so the command reads the
  // staged bytes.
  stage("sys/2", ct::tim_file(half));
  for (const Case& c : std::initializer_list<Case>{
           {"tim_info", fmt::format(R"({{"global":{},"offset":{}}})", sys19, length),
            fmt::format(R"({{"code":"NOT_A_TIM","message":"no TIM at offset {:#x}"}})", length)},
           {"tim_rgba", fmt::format(R"({{"global":{},"offset":99999}})", sys19),
            R"({"code":"NOT_A_TIM","message":"no TIM at offset 0x1869f"})"},
           {"tim_rgba", fmt::format(R"({{"global":{}}})", global("sys/2")),
            R"({"code":"NOT_A_TIM","message":"no TIM at offset 0x0"})"},
           {"asset_toy", R"({"index":200})", R"({"code":"TABLE_UNKNOWN_ENTRY","message":"no toy/200"})"}}) {
    EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command << " " << c.args;
  }
  const Answer asset = call("asset_toy", R"({"index":3})");
  ASSERT_EQ(asset.kind, Answer::Kind::Resolve) << asset.text;
  EXPECT_NE(asset.text.find(R"("texture":{"flags":8,"bpp":4,)"), std::string::npos) << asset.text;
  // Three bytes are too short for a section header, and they now stand in front of the good file
  // read just above.
  stage("toy/3", Bytes{1, 2, 3});
  EXPECT_EQ(call("asset_toy", R"({"index":3})").text,
            R"({"code":"TOY_BAD_HEADER","message":"toy/3 has no section header"})");
}

// With a project open: export, import and palette picks stage through it.
class TextureEdits : public TextureCommands {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    // The project is created with a reference to this disc, so the disc has to be open first.
    open_disc();
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / "p", "Tex", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app_state().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Follows the setting of the project, so that the overlay is the new project's and not what
    // was there before.
    ASSERT_TRUE(project::reload_overlay(app_state()));
  }
  std::string path_arg(const std::string& name) { return "\"" + (dir / name).string() + "\""; }
  // The extra text is spliced in as raw JSON members after a comma, so it must not be empty.
  // Offset and column are fixed at 0.
  std::string args(const char* file, std::uint64_t row, const std::string& extra) {
    return fmt::format(R"({{"global":{},"offset":0,"row":{},"col":0,{}}})", global(file), row, extra);
  }
  core::testing::TempDir dir;
};

TEST_F(TextureEdits, ExportThenImportUnchangedIsLossless) {
  const Answer exported = call("tex_export_png", args("sys/7", 1, R"("path":)" + path_arg("a.png")));
  ASSERT_EQ(exported.kind, Answer::Kind::Resolve) << exported.text;
  // The answer is a bare JSON number, the size of the PNG in bytes.
  EXPECT_EQ(exported.text, std::to_string(std::filesystem::file_size(dir / "a.png")));
  // The second pass imports over what the first one staged. Colours 1 and 2 of this palette are
  // both 0x1234, so the picture has a single colour, and still no pixel may count as changed.
  for (const char* mode : {"keep", "newPalette"}) {
    const Answer back =
        call("tex_import_png", args("sys/7", 1, R"("path":)" + path_arg("a.png") + R"(,"mode":")" + mode + "\""));
    ASSERT_EQ(back.kind, Answer::Kind::Resolve) << back.text;
    EXPECT_NE(back.text.find(R"("report":{"width":16,"height":8,"bpp":4,"lossless":true,)"), std::string::npos)
        << back.text;
    EXPECT_NE(back.text.find(R"("pixelsChanged":0,"otherPalettes":0})"), std::string::npos) << back.text;
  }
  // Any other mode is refused, not taken for "keep"; nothing is staged.
  const auto staged_before = project::list_manifest(app_state());
  // A different case, an empty string and a mere part of a name, because the match is exact.
  for (const char* mode : {"Keep", "", "new"}) {
    const Answer odd =
        call("tex_import_png", args("sys/7", 1, R"("path":)" + path_arg("a.png") + R"(,"mode":")" + mode + "\""));
    EXPECT_EQ(odd.text, fmt::format(R"({{"code":"TEX_BAD_MODE","message":"There is no import mode “{}”: )"
                                    R"(the modes are “keep” and “newPalette”."}})",
                                    mode));
  }
  EXPECT_EQ(project::list_manifest(app_state()).size(), staged_before.size());
  // A failed export writes nothing: no palette 0/9.
  const Answer refused = call("tex_export_png", fmt::format(R"({{"global":{},"offset":0,"row":0,"col":9,"path":{}}})",
                                                             global("sys/7"), path_arg("b.png")));
  EXPECT_EQ(refused.text, R"({"code":"TIM_CLUT_RANGE","message":"The TIM has no palette 0/9."})");
  // The palette error comes before the output step, so the file is never created.
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
}

TEST_F(TextureEdits, AnImportShowsInTheDecodedPicture) {
  // The 16-bit picture repainted in one colour.
  Bytes rgba;
  for (int i = 0; i < 16 * 8; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
  const auto png = core::edit::encode_png_rgba(16, 8, rgba);
  // The stream is a temporary and closes at the end of this statement, so the picture is complete
  // on disk before the import reads it.
  std::ofstream(dir / "red.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  const Answer imported = call("tex_import_png", args("sys/19", 0, R"("path":)" + path_arg("red.png") + R"(,"mode":"keep")"));
  ASSERT_EQ(imported.kind, Answer::Kind::Resolve) << imported.text;
  // Word 31 of the picture was pure red already.
  EXPECT_NE(imported.text.find(R"("pixelsChanged":127,)"), std::string::npos) << imported.text;
  const Answer picture = call("tim_rgba", fmt::format(R"({{"global":{}}})", global("sys/19")));
  ASSERT_EQ(picture.bytes.size(), 8u + 16 * 8 * 4);
  // Equality holds to the byte because 255 reduces to 31 and 31 widens back to 255; a channel
  // value such as 100 would not come back the same.
  EXPECT_EQ(Bytes(picture.bytes.begin() + 8, picture.bytes.end()), rgba);

  const Answer missing = call("tex_import_png", args("sys/19", 0, R"("path":)" + path_arg("none.png") + R"(,"mode":"keep")"));
  EXPECT_NE(missing.text.find(R"({"code":"IO")"), std::string::npos) << missing.text;
}

TEST_F(TextureEdits, PalettePicksNeedAProject) {
  *app_state().project().lock() = nullptr;
  // The disc stays open, so the call gets past NO_DISC and it is the project check that answers.
  const std::string pick = fmt::format(R"({{"global":{},"offset":0,"row":0,"entry":3,"color":"#ffffff"}})", global("sys/7"));
  EXPECT_EQ(call("edits_tim_color", pick).text,
            R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})");
}

// Two pages picking colours of one palette at once: every pick is kept.
TEST_F(TextureEdits, OverlappingPalettePicksAllLand) {
  const std::uint16_t sys7 = global("sys/7");
  // Picks 0 to 15 go to row 0 and 16 to 29 to row 1, at entries 16 to 31. Pick n has red 8 * (n +
  // 1), from 8 to 240, which is stored as n + 1, so each pick leaves its own mark.
  constexpr std::uint32_t kPicks = 30;
  std::vector<std::shared_ptr<TestLink>> links{std::make_shared<TestLink>(), std::make_shared<TestLink>()};
  std::vector<std::thread> pages;
  for (std::uint32_t page = 0; page < 2; ++page) {
    // page is captured by value, since the loop changes it while the thread runs; the rest may be
    // references because the threads are joined before those locals end.
    pages.emplace_back([&, page] {
      // One thread sends the even picks and the other the odd ones, so neighbouring entries of one
      // file are changed from both sides. Without the lock, a staging could put back bytes read
      // before the other thread's pick.
      for (std::uint32_t n = page; n < kPicks; n += 2) {
        const std::string pick = fmt::format(R"({{"global":{},"offset":0,"row":{},"entry":{},"color":"#{:02x}0000"}})",
                                             sys7, n / 16, 16 + n % 16, 8 * (n + 1));
        // The pick's number is also the id of the answer, by which it is waited for below.
        handler(dispatch::testing::json_call(links[page], "edits_tim_color", pick), shell::Responder(links[page], n));
      }
    });
  }
  for (std::thread& t : pages) t.join();
  for (std::uint32_t n = 0; n < kPicks; ++n) {
    // n % 2 is the page that sent the pick, and so the link its answer arrives on.
    const auto answer = links[n % 2]->wait(n, std::chrono::minutes(1));
    ASSERT_TRUE(answer) << n;
    EXPECT_EQ(answer->kind, Answer::Kind::Resolve) << answer->text;
  }
  auto bytes = app_state().read_file_overlay_first(*disc, "sys/7");
  ASSERT_TRUE(bytes);
  std::vector<std::uint32_t> lost;
  for (std::uint32_t n = 0; n < kPicks; ++n) {
    // The CLUT words start at byte 20, after 8 bytes of file header and 12 of block header, with
    // 64 words to a row. Pick 17 is row 1, entry 17: word 81, byte 182.
    const std::uint16_t word = core::load_u16le(bytes->data() + 20 + 2 * ((n / 16) * 64 + 16 + n % 16));
    // The mask ignores the top bit, which is not part of the colour. Green and blue are 0, so the
    // rest is the red value alone.
    if ((word & 0x7FFF) != n + 1) lost.push_back(n);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << kPicks << " picks were lost";
}

}  // namespace
}  // namespace tw::editor::commands
