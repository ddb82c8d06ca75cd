/*
 * Drives the world commands the way a page would: JSON arguments go into the real command handler,
 * and the test compares the reply that comes back over a test link. The fixture holds an app
 * without a disc, so a test sees the no-disc refusals until it opens a small built disc. Staged
 * files then go into the app's overlay on top of that disc, which is how the tests tell project
 * data from disc data. Much of what is pinned down is exact reply text and the order in which
 * refusals win, so rewording a message or moving a check in a command shows up here.
 */
#include "editor/commands/world/world.hpp"
#include "tw-core/testing/byte_reads.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
namespace cw = core::world;

using core::testing::u32_at;

// A chunk without polygons.
Bytes testing_flat_chunk() { return core::testing::walk_layer_chunk(core::testing::height_layer(-8)); }

// GoogleTest makes a new fixture object for each test, so the app, its overlay and its cached
// sheets do not carry over from one test to the next.
class WorldCommands : public ::testing::Test {
 protected:
  // Puts a chunk of its own choosing in slot 3 alone; tests that need other contents stage them or
  // build their own disc. The fatal assertion needs a void function, and it leaves this helper,
  // not the test that called it.
  void open_disc() {
    built = core::testing::DiscBuilder().chunk(3, core::testing::middle_quad_chunk()).build();
    disc = core::testing::open_built_disc(built);
    ASSERT_TRUE(disc);
    app_state().set_disc(disc);
  }
  state::AppState& app_state() { return *app->states.find<state::AppState>(); }
  world::WorldCache& cache() { return *app->states.find<world::WorldCache>(); }
  // Replaces the whole overlay with a copy of the present one plus this file. Files staged earlier
  // therefore stay, and staging the same id again swaps its bytes. The id is the name the commands
  // use, such as "chunk/3" or "npc/12".
  void stage(const std::string& id, Bytes bytes) {
    state::Overlay files;
    auto entry = app_state().overlay_file_source();
    files = entry->files;
    files[id] = std::make_shared<const Bytes>(std::move(bytes));
    app_state().replace_overlay(std::move(files));
  }

  // Sends one command and waits for its reply. The link is new for each call, so the request
  // number can be 1 every time without mixing up replies. A command that goes unanswered fails the
  // test and gives back an empty Answer, so the caller's comparisons fail too instead of reading
  // an empty optional.
  Answer call(const std::string& command, std::string args) {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
    auto a = link->wait(1);
    EXPECT_TRUE(a.has_value()) << command << " was not answered";
    return a.value_or(Answer{});
  }
  // The width and height of a picture reply, checking its length.
  std::pair<std::uint32_t, std::uint32_t> picture(const std::string& command, std::string args) {
    // A picture reply is two 32-bit numbers, width and height, followed by four bytes per pixel. A
    // 16 by 4 picture is thus 8 + 16 * 4 * 4 = 264 bytes.
    const Answer a = call(command, std::move(args));
    EXPECT_EQ(a.kind, Answer::Kind::ResolveBytes) << command << ": " << a.text;
    // Without eight bytes there is no header to read; the size 0 by 0 then fails the caller's
    // comparison.
    if (a.bytes.size() < 8) return {0, 0};
    const std::uint32_t w = u32_at(a.bytes, 0), h = u32_at(a.bytes, 4);
    // Widening the width first makes the whole product a size_t, so a large picture is not
    // multiplied in 32 bits.
    EXPECT_EQ(a.bytes.size(), 8 + std::size_t{w} * h * 4) << command;
    return {w, h};
  }

  // Must stay above the handler: members are initialised in the order they are declared, and the
  // handler is made from this app.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  core::testing::BuiltDisc built;
  state::DiscHandle disc;
};

// One requested number goes through three different rules. The overview size steps up to 32, 64 or
// 128 and stops there, the interiors tile is held between 32 and 256, and the top-down size
// between 32 and 2048. So 33 gives 64, 33 and 33, while 5000 gives 128, 256 and 2048. Leaving the
// number out picks a default, which is not the same as giving 0.
TEST(WorldArguments, Normalise) {
  struct Case {
    std::optional<std::uint32_t> given;
    std::uint32_t k, tile, size;
  };
  for (const Case& c : std::initializer_list<Case>{{std::nullopt, 128, 96, 1024},
                                                   {0, 32, 32, 32},
                                                   {10, 32, 32, 32},
                                                   {33, 64, 33, 33},
                                                   {64, 64, 64, 64},
                                                   {65, 128, 65, 65},
                                                   {100, 128, 100, 100},
                                                   {1000, 128, 256, 1000},
                                                   {5000, 128, 256, 2048}}) {
    // The 99999 merely labels the row without a number if it fails.
    EXPECT_EQ(overview_k(c.given), c.k) << c.given.value_or(99999);
    EXPECT_EQ(interiors_tile(c.given), c.tile) << c.given.value_or(99999);
    EXPECT_EQ(topdown_size(c.given), c.size) << c.given.value_or(99999);
  }
  // Style names are matched with their exact case, and a name that is not known falls back to the
  // textured style instead of being refused.
  EXPECT_EQ(topdown_style(std::string("groups")), cw::TopDownStyle::Groups);
  EXPECT_EQ(topdown_style(std::string("Groups")), cw::TopDownStyle::Textured);
  EXPECT_EQ(topdown_style(std::string("")), cw::TopDownStyle::Textured);
  EXPECT_EQ(topdown_style(std::nullopt), cw::TopDownStyle::Textured);
}

// Leaves the disc closed on purpose. Chunk 524 would also be out of range, so its row shows which
// of the two refusals wins.
TEST_F(WorldCommands, NoDiscComesFirst) {
  for (const auto& [command, args] : std::initializer_list<std::pair<const char*, const char*>>{
           {"world_index", "{}"},
           {"world_overview", "{}"},
           {"world_interiors", R"({"tile":64})"},
           {"world_topdown", R"({"id":524})"}}) {  // before the chunk range
    const Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << command;
    EXPECT_EQ(a.text, R"({"code":"NO_DISC","message":"No disc is open."})") << command;
  }
}

// Each pack view in its own order: world_triggers checks the chunk first,
// the others need the disc first; world_roster checks no range.
TEST_F(WorldCommands, PackViewsErrorsInTheirOrder) {
  // The raw string needs the delimiter x because the message itself holds a closing bracket
  // followed by a quote, which would end a plain raw string early.
  const std::string range =
      R"x({"code":"CHUNK_RANGE","message":"chunk/524 is out of range (0–523, new areas 1328–2499)"})x";
  const std::string no_disc = R"({"code":"NO_DISC","message":"No disc is open."})";
  // Still without a disc, the same command gives two refusals: 524 fails the range check before
  // the disc is looked at, while 3 passes it and then meets the missing disc.
  EXPECT_EQ(call("world_triggers", R"({"id":524})").text, range);
  EXPECT_EQ(call("world_triggers", R"({"id":3})").text, no_disc);
  EXPECT_EQ(call("world_roster", R"({"id":524})").text, no_disc);
  // A null for the flags gets past the argument reader, since the reply is about the disc and not
  // about the argument.
  EXPECT_EQ(call("world_contents", R"({"flags":null})").text, no_disc);
  EXPECT_EQ(call("world_pack_budgets", "{}").text, no_disc);

  open_disc();
  // Opening a disc does not change the range refusal, and giving flags does not get round it.
  EXPECT_EQ(call("world_triggers", R"({"id":524,"flags":[1]})").text, range);
  // No pair, no door: no pack, and the roster is empty with its cap.
  EXPECT_EQ(call("world_triggers", R"({"id":3})").text,
            R"({"chunk":3,"pack":null,"groups":[],"hotspots":[],"moved":[],"entries":[]})");
  EXPECT_EQ(call("world_roster", R"({"id":524})").text,
            R"({"chunk":524,"pack":null,"packBytes":0,"capBytes":200704,"actors":[],"triggers":0,"doors":null,)"
            R"("moved":[],"retailActors":0,"room":0,"copyable":[],"removed":[],"ladders":[],"budget":null,"doorRefusal":null})");
  const Answer contents = call("world_contents", R"({"flags":[247]})");
  ASSERT_EQ(contents.kind, Answer::Kind::Resolve) << contents.text;
  // The comma at the end matters: the first entry is compared in full, and more entries follow it.
  EXPECT_TRUE(contents.text.starts_with(R"([{"pack":null,"doors":null,"marks":[]},)")) << contents.text;
  EXPECT_EQ(call("world_pack_budgets", "{}").text, "[]");  // the builder disc has no packs
  // A pack the disc doesn't have: its read error.
  EXPECT_EQ(call("world_triggers", R"({"id":3,"pack":48})").kind, Answer::Kind::Reject);
}

// Shows the held sizes reaching the drawn picture. The overview comes out 18 cells a side: 100
// becomes 128 and 18 * 128 = 2304, while 0 becomes 32 and gives 576. The interiors sheet is 20 by
// 10 tiles: 1000 becomes 256 and gives 5120 by 2560, and the default of 96 gives 1920 by 960.
TEST_F(WorldCommands, PictureSizes) {
  open_disc();
  EXPECT_EQ(picture("world_overview", R"({"k":100})"), (std::pair<std::uint32_t, std::uint32_t>{2304, 2304}));
  EXPECT_EQ(picture("world_overview", R"({"k":0})"), (std::pair<std::uint32_t, std::uint32_t>{576, 576}));
  EXPECT_EQ(picture("world_interiors", R"({"tile":1000})"), (std::pair<std::uint32_t, std::uint32_t>{5120, 2560}));
  EXPECT_EQ(picture("world_interiors", "{}"), (std::pair<std::uint32_t, std::uint32_t>{1920, 960}));
  EXPECT_EQ(picture("world_topdown", R"({"id":3,"size":5000})"), (std::pair<std::uint32_t, std::uint32_t>{2048, 2048}));
  EXPECT_EQ(picture("world_topdown", R"({"id":3,"size":0})"), (std::pair<std::uint32_t, std::uint32_t>{32, 32}));
}

TEST_F(WorldCommands, TopDownStylesFramesAndErrors) {
  open_disc();
  // A thousand zero bytes do not parse as a chunk, which the CHUNK_BAD row further down relies on.
  stage("chunk/5", Bytes(1000, 0));
  // Gives the four bytes of the top-left pixel, which start right after the eight-byte header. A
  // reply too short to hold one pixel gives zeros instead of a read past its end.
  const auto corner = [&](std::string args) {
    const Answer a = call("world_topdown", std::move(args));
    EXPECT_EQ(a.kind, Answer::Kind::ResolveBytes) << a.text;
    return a.bytes.size() < 12 ? std::array<std::uint8_t, 4>{} : std::array<std::uint8_t, 4>{
        a.bytes[8], a.bytes[9], a.bytes[10], a.bytes[11]};
  };
  using Px = std::array<std::uint8_t, 4>;
  // The top-left pixel lies outside the quad, unless the frame puts it inside.
  EXPECT_EQ(corner(R"({"id":3,"size":64,"style":"groups"})"), (Px{20, 20, 20, 255}));
  // The capital letter makes this an unknown style, so the picture is the textured one with a
  // clear corner, not the opaque grey of the groups style.
  EXPECT_EQ(corner(R"({"id":3,"size":64,"style":"Groups"})"), (Px{0, 0, 0, 0}));
  EXPECT_EQ(corner(R"({"id":3,"size":64,"frame":null})"), (Px{0, 0, 0, 0}));
  // A frame whose third field is 0 gives the same corner as no frame. With 200 there the corner
  // falls on the quad, and just its opacity is compared, as the colour is not the point.
  EXPECT_EQ(corner(R"({"id":3,"size":64,"frame":[-100,100,0]})"), (Px{0, 0, 0, 0}));
  EXPECT_EQ(corner(R"({"id":3,"size":64,"frame":[-100,100,200]})")[3], 255);

  struct Refused {
    const char* args;
    Answer::Kind kind;
    const char* text;
  };
  // The expected words are looked for inside the reply, not compared with the whole of it. In the
  // last row the frame list has two values where three are needed, so the refusal names the shape
  // it takes and not the value it was given.
  for (const Refused& c : std::initializer_list<Refused>{
           {R"({"id":524})", Answer::Kind::Reject,
            R"x({"code":"CHUNK_RANGE","message":"chunk/524 is out of range (0–523, new areas 1328–2499)"})x"},
           {R"({"id":5})", Answer::Kind::Reject, R"({"code":"CHUNK_BAD","message":"chunk/5 did not parse"})"},
           {R"({"id":3,"frame":[1,2]})", Answer::Kind::Reject,
            "world_topdown's \u201Cframe\u201D takes an object or a list of its 3 fields."}}) {
    const Answer a = call("world_topdown", c.args);
    EXPECT_EQ(a.kind, c.kind) << c.args;
    EXPECT_NE(a.text.find(c.text), std::string::npos) << c.args << ": " << a.text;
  }
}

// Comparing the two handles asks whether the very same buffer came back, so equality means the
// sheet was kept and not merely drawn alike. Comparing what they point to asks about the picture.
TEST_F(WorldCommands, SheetsAreKeptUntilChunksChange) {
  open_disc();
  const auto drawn = [&] { return overview_body(*cache().entry(app_state(), disc), 32); };
  const core::SharedBytes first = drawn();
  EXPECT_EQ(drawn(), first);
  // A staged file that is not a chunk must not cost a redraw.
  stage("npc/3", Bytes{1, 2, 3});
  EXPECT_EQ(drawn(), first);
  stage("chunk/3", Bytes(1000, 0));
  const core::SharedBytes again = drawn();
  // Both checks are needed: the first shows a new buffer, the second that its pixels really
  // differ.
  EXPECT_NE(again, first);
  EXPECT_NE(*again, *first);  // chunk 3 is gone from the picture
}

TEST_F(WorldCommands, ChunkExport) {
  core::testing::TempDir out;
  // The folder "picked" is not made beforehand; the export has to create it.
  const std::string dir = R"({"id":3,"dir":)" + ("\"" + (out / "picked").string() + "\"}");
  EXPECT_EQ(call("world_chunk_export", dir).text, R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  // The range is refused before the output folder is touched, which is why the made-up folder must
  // still be absent afterwards.
  const Answer range = call("world_chunk_export", R"({"id":600,"dir":"/nowhere/at/all"})");
  EXPECT_EQ(range.text,
            R"x({"code":"CHUNK_RANGE","message":"chunk/600 is out of range (0–523, new areas 1328–2499)"})x");
  EXPECT_FALSE(std::filesystem::exists("/nowhere"));

  const Answer done = call("world_chunk_export", dir);
  ASSERT_EQ(done.kind, Answer::Kind::Resolve) << done.text;
  // The export goes into a subfolder named after the chunk, its number padded to three digits, so
  // chunk 3 lands in chunk-003.
  const std::string folder = (out / "picked" / "chunk-003").string();
  // The file list is left open at its end, so files after these three do not break the test.
  EXPECT_TRUE(done.text.starts_with(R"({"dir":")" + folder + R"(","files":["map.obj","map.mtl","meta.json")"))
      << done.text;
  // Size of the model made from the disc's chunk, kept to compare with the export made once
  // another chunk is staged.
  const auto obj_size = std::filesystem::file_size(out / "picked" / "chunk-003" / "map.obj");

  // The staged copy is what is exported.
  stage("chunk/3", testing_flat_chunk());
  ASSERT_EQ(call("world_chunk_export", dir).kind, Answer::Kind::Resolve);
  EXPECT_NE(std::filesystem::file_size(out / "picked" / "chunk-003" / "map.obj"), obj_size);

  // Asked not to replace, an earlier export stays as it is; asked to, or by default, it is replaced.
  const auto obj = out / "picked" / "chunk-003" / "map.obj";
  // Cutting the file to five bytes leaves a mark: still five afterwards means the export left it
  // alone, more than five means it was written again.
  std::filesystem::resize_file(obj, 5);
  const std::string keep = R"({"id":3,"replace":false,"dir":)" + ("\"" + (out / "picked").string() + "\"}");
  EXPECT_EQ(call("world_chunk_export", keep).text,
            R"({"code":"EXPORT_EXISTS","message":"chunk-003 is already in that folder"})");
  EXPECT_EQ(std::filesystem::file_size(obj), 5u);
  // Refusing to replace concerns just a folder that already holds this chunk, so the same request
  // into an empty place goes through.
  const std::string elsewhere = R"({"id":3,"replace":false,"dir":)" + ("\"" + (out / "other").string() + "\"}");
  EXPECT_EQ(call("world_chunk_export", elsewhere).kind, Answer::Kind::Resolve);
  const std::string again = R"({"id":3,"replace":true,"dir":)" + ("\"" + (out / "picked").string() + "\"}");
  ASSERT_EQ(call("world_chunk_export", again).kind, Answer::Kind::Resolve);
  EXPECT_GT(std::filesystem::file_size(obj), 5u);

  const Answer bad = call("world_chunk_export", R"({"id":3,"dir":"relative/path"})");
  EXPECT_EQ(bad.text,
            R"({"code":"OUTPUT_REFUSED","message":"choose another folder: relative/path is not a full path"})");

  // Every file is checked before any is written: a folder where the
  // materials go leaves nothing behind, and the refusal names it once.
  const std::filesystem::path fresh = out / "fresh" / "chunk-003";
  // This makes a folder with the name of the second file. An export that wrote as it went would
  // already have left map.obj behind before meeting it, which the last check rules out.
  std::filesystem::create_directories(fresh / "map.mtl");
  const Answer blocked = call("world_chunk_export", R"({"id":3,"dir":")" + (out / "fresh").string() + "\"}");
  EXPECT_EQ(blocked.text, R"({"code":"OUTPUT_REFUSED","message":"choose another file: )" + (fresh / "map.mtl").string() +
                              R"( is a folder"})");
  EXPECT_FALSE(std::filesystem::exists(fresh / "map.obj"));
}

TEST_F(WorldCommands, ChunkViews) {
  // The same calls run twice, first without a disc and then with one. Chunk 600 is wrong both
  // times, so the first pass shows that these commands ask for the disc before they check the
  // range, unlike world_triggers and world_walk_path.
  const std::vector<std::pair<const char*, std::string>> calls = {
      {"world_chunk", R"({"id":600})"},
      {"world_mesh", R"({"id":600})"},
      {"world_layers", R"({"id":600})"},
      {"world_chunk_tim", R"({"id":600})"},
      {"world_stand_spot", R"({"chunk":600,"x":0,"z":0})"},
      {"world_baked_heights", R"({"id":600})"},
      {"world_chunk_export", R"({"id":600,"dir":"/x"})"}};
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(call(command, args).text, R"({"code":"NO_DISC","message":"No disc is open."})") << command;
  }
  open_disc();
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(call(command, args).text,
              R"x({"code":"CHUNK_RANGE","message":"chunk/600 is out of range (0–523, new areas 1328–2499)"})x")
        << command;
  }
  // What a broken chunk gives depends on the command: the mesh and the chunk details are refused,
  // the layers still come back at full size, and the texture export calls the chunk untextured.
  stage("chunk/5", Bytes(1000, 0));
  EXPECT_EQ(call("world_mesh", R"({"id":5})").text, R"({"code":"CHUNK_BAD","message":"chunk/5 did not parse"})");
  EXPECT_EQ(call("world_chunk", R"({"id":5})").text, R"({"code":"CHUNK_BAD","message":"chunk/5 did not parse"})");
  const std::string info = call("world_chunk", R"({"id":3})").text;
  EXPECT_TRUE(info.starts_with(R"({"id":3,"interior":false,"grid":[3,1],"groups":1,)")) << info;
  EXPECT_NE(info.find(R"("texture":{"flags":10,"bpp":4,"image":[640,0,4,4],"clut":[32,480,16,1],)"),
            std::string::npos)
      << info;
  EXPECT_TRUE(call("world_mesh", R"({"id":3})").text.starts_with(R"({"groups":[{"index":0,)"));
  const Answer layers = call("world_layers", R"({"id":5})");
  EXPECT_EQ(layers.bytes.size(), 49152u);
  EXPECT_EQ(call("world_chunk_tim", R"({"id":5})").text,
            R"({"code":"NOT_A_TIM","message":"chunk/5 is untextured"})");
  // The image is listed as 4 wide and 4 high at 4 bits per pixel. TIM widths count 16-bit units,
  // each holding four such pixels, so the picture is 4 * 4 = 16 pixels wide and 4 high. A null row
  // is accepted.
  EXPECT_EQ(picture("world_chunk_tim", R"({"id":3,"row":null})"), (std::pair<std::uint32_t, std::uint32_t>{16, 4}));
  const Answer heights = call("world_baked_heights", R"({"id":3})");
  EXPECT_EQ(heights.bytes.size(), 65536u) << heights.text;
  stage("chunk/2", Bytes(1000, 0));  // on the disc whole, staged cut short
  // A staged chunk of the wrong length gets a code of its own here, not the CHUNK_BAD of the mesh.
  // Just the code is looked for, so the wording may change.
  const Answer cut = call("world_baked_heights", R"({"id":2})");
  EXPECT_NE(cut.text.find(R"("code":"CHUNK_SIZE")"), std::string::npos) << cut.text;
  stage("chunk/6", testing_flat_chunk());
  // A chunk without floor, the staged one with floor everywhere.
  EXPECT_EQ(call("world_stand_spot", R"({"chunk":3,"x":0,"z":0})").text, "null");
  // The asked spot already has floor, so it comes back unchanged with the floor's height of -8 and
  // moved as false.
  EXPECT_EQ(call("world_stand_spot", R"({"chunk":6,"x":64,"z":-64})").text,
            R"({"x":64,"h":-8,"z":-64,"moved":false})");
}

TEST_F(WorldCommands, RetailLayersStayTheDiscs) {
  open_disc();
  const Answer disc_layers = call("world_layers", R"({"id":3})");
  // Has to stop the test: if this reply were an empty refusal, the later comparisons would be made
  // against nothing.
  ASSERT_EQ(disc_layers.bytes.size(), 49152u) << disc_layers.text;
  stage("chunk/3", testing_flat_chunk());
  // The project's layers follow the staged chunk; the retail ones stay the disc's.
  EXPECT_NE(call("world_layers", R"({"id":3})").bytes, disc_layers.bytes);
  // Giving false means the same as leaving the field out: the staged chunk is read.
  EXPECT_NE(call("world_layers", R"({"id":3,"retail":false})").bytes, disc_layers.bytes);
  EXPECT_EQ(call("world_layers", R"({"id":3,"retail":true})").bytes, disc_layers.bytes);
  // A new area has no disc chunk to hold it to.
  stage("chunk/1400", testing_flat_chunk());
  // Number 1400 lies in the range for new areas, 1328 to 2499, so its layers can be read from the
  // staged file although the disc holds no such chunk.
  EXPECT_EQ(call("world_layers", R"({"id":1400})").bytes.size(), 49152u);
  EXPECT_EQ(call("world_layers", R"({"id":1400,"retail":true})").text,
            R"({"code":"NO_RETAIL_CHUNK","message":"chunk/1400 is a new area: the disc has no such chunk"})");
}

// The number decides what is listed: 12 is an ordinary chunk and is left out, and ten zero bytes
// are enough for the other two. They come back in rising order although 1400 was staged first.
TEST_F(WorldCommands, NewAreas) {
  open_disc();
  EXPECT_EQ(call("world_new_areas", "{}").text, "[]");
  stage("chunk/1400", Bytes(10, 0));
  stage("chunk/12", Bytes(10, 0));
  stage("chunk/1329", Bytes(10, 0));
  EXPECT_EQ(call("world_new_areas", "{}").text, "[1329,1400]");
}

// Checks the start, one entry in the middle and the end of a long reply. Chunk 3 has the one group
// of its quad, and a failure prints a short piece instead of the whole text.
TEST_F(WorldCommands, IndexReply) {
  open_disc();
  const Answer a = call("world_index", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"chunks":[{"id":0,)")) << a.text.substr(0, 80);
  EXPECT_NE(a.text.find(R"({"id":3,"groups":1,)"), std::string::npos);
  EXPECT_NE(a.text.find(R"({"id":49,"actors":0,"doors":0,"bytes":2048}],"texturesComplete":true})"),
            std::string::npos)
      << a.text.substr(a.text.size() - 120);
}

// The Knight, the Baby and a walker (record 2) in npc/12, whose one program
// is the walk: speed 4, face +x, 16 steps, wait on flag 0x123, stop. The
// executable holds the preview's tables; chunk 6 is floor at -8 everywhere.
TEST_F(WorldCommands, WalkPath) {
  core::testing::PackSpec spec;
  // Slots count from 0, so the walker asked for as slot 2 is the third actor.
  spec.actors = {{.home = 6}, {.home = 6}, {.home = 6}};
  spec.programs = {core::scene::test::le16s({0x8004, 0x1002, 0x2010, 0x0123, 0x0000})};
  const core::testing::BuiltPack pack = core::testing::build_npc_pack(spec);
  // Where the builder placed the first program in the pack; the requests pass this on as the walk
  // to follow.
  const std::uint32_t walk = pack.program_at.at(0);
  const auto request = [walk](std::uint32_t chunk, std::uint32_t pack_no, std::uint32_t slot) {
    return fmt::format(R"({{"req":{{"chunk":{},"pack":{},"slot":{},"x":0,"h":-8,"z":0,"dir":0,"walk":{}}}}})", chunk,
                       pack_no, slot, walk);
  };
  const std::string no_disc = R"({"code":"NO_DISC","message":"No disc is open."})";
  const std::string range =
      R"x({"code":"CHUNK_RANGE","message":"chunk/600 is out of range (0–523, new areas 1328–2499)"})x";
  // Here the range is checked before the disc, so without a disc 600 and 6 get different refusals.
  EXPECT_EQ(call("world_walk_path", request(600, 12, 2)).text, range);
  EXPECT_EQ(call("world_walk_path", request(6, 12, 2)).text, no_disc);

  // The file table where the disc's reader looks for it, the executable
  // loaded from 0x8016F000 so that it holds the tables below it.
  built = core::scene::test::scene_exe(*core::scene::test::make_tables())
              .table_address(core::testing::DiscBuilder::default_table_address(core::release::ReleaseId::Usa))
              .table_offset(0x801B4304 - 0x8016F000)
              .file("npc/12", pack.bytes)
              .chunk(6, testing_flat_chunk())
              .build();
  // This disc replaces open_disc because the walk needs the tables in the executable and the pack
  // on the disc itself. The table offset above is an address less the load address: 0x801B4304 -
  // 0x8016F000 = 0x45304.
  disc = core::testing::open_built_disc(built);
  ASSERT_TRUE(disc);
  app_state().set_disc(disc);
  EXPECT_EQ(call("world_walk_path", request(600, 12, 2)).text, range);

  // The expected path follows the program word by word. Speed 4 times 16 steps moves the walker 64
  // along x, which is also the reach. The wait names flag 291, which is 0x123, and the path ends
  // there because the request sets no flags.
  const std::string waiting =
      R"({"points":[[0,-8,0],[64,-8,0]],"waypoints":[{"x":0,"h":-8,"z":0,"frame":1,"kind":"turn","dir":1024},)"
      R"({"x":0,"h":-8,"z":0,"frame":1,"kind":"walk","steps":16},)"
      R"({"x":64,"h":-8,"z":0,"frame":25,"kind":"wait","flag":291}],"loops":false,"frames":25,"reach":64})";
  const Answer a = call("world_walk_path", request(6, 12, 2));
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_EQ(a.text, waiting);
  // With the flag set the walker goes on to its stop; the request may be the array of its values.
  const Answer on = call("world_walk_path", fmt::format(R"({{"req":[6,12,2,0,-8,0,0,{},[291]]}})", walk));
  EXPECT_NE(on.text.find(R"("kind":"stop"})"), std::string::npos) << on.text;
  // The list may stop before its last field: without the flags it reads as if none were set, so
  // the reply equals the one to the object form.
  EXPECT_EQ(call("world_walk_path", fmt::format(R"({{"req":[6,12,2,0,-8,0,0,{}]}})", walk)).text, a.text);

  // The Knight cannot walk: no path.
  EXPECT_EQ(call("world_walk_path", request(6, 12, 0)).text, "null");
  // The pack as the project has it: a staged pack that does not parse.
  stage("npc/12", Bytes(16, 0xFF));
  // The disc still holds a good npc/12, so this refusal shows that the staged pack is the one that
  // was read.
  EXPECT_EQ(call("world_walk_path", request(6, 12, 2)).text,
            R"({"code":"NPC_BAD","message":"npc/12 did not parse"})");
  // A pack the disc lacks answers its read error.
  EXPECT_EQ(call("world_walk_path", request(6, 48, 2)).kind, Answer::Kind::Reject);
}

}  // namespace
}  // namespace tw::editor::commands
