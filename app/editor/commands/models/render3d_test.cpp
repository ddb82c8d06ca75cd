/*
 * Runs the 3D render commands against a small built disc and compares the reply bytes or the exact
 * error text. The builders at the top make models whose vertex counts differ and images of one
 * flat colour, so a reply's vertex count shows which model was drawn and its atlas colour shows
 * which image was read. Mesh replies are read by fixed byte offsets and by an atlas counted back
 * from the end. The fixture starts with no disc, opens one on request, and can then stage bytes
 * over a file, which also empties the reply cache. Tests outside the fixture call the preview
 * jobs, the cache, the id resolver and the actor rules directly.
 */
#include "editor/commands/models/render3d.hpp"
#include "tw-core/testing/byte_reads.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>

#include "editor/commands/startup.hpp"
#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
namespace ct = core::testing;

using core::testing::u32_at;

// A 4-bit TIM over the texels the builder's packets sample (page 0x0008,
// CLUT 0x7800), every texel drawn in `colour`.
Bytes page_tim(std::uint16_t colour) {
  // The numbers tie up with the packets: page 8 starts at x = 8 * 64 = 512, and CLUT word 0x7800
  // is 480 << 6, so row 480 at x 0. A rectangle 4 words wide holds 16 texels per row, four to a
  // word, and takes 4 * 16 * 2 = 128 bytes.
  ct::TimSpec spec;
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 16, 1};
  // All 16 palette entries are the same, so whichever texels a packet samples come out in `colour`
  // and an atlas has a single opaque colour to compare.
  spec.clut = std::vector<std::uint16_t>(16, colour);
  spec.image_rect = {512, 0, 4, 16};
  spec.pixels = Bytes(4 * 16 * 2, 0);
  return ct::tim_file(spec);
}

constexpr std::uint16_t kRed = 0x001F;   // the battle image's texels
constexpr std::uint16_t kBlue = 0x7C00;  // the field image's texels

// Pose 1 moves vertex 0, pose 2 vertices 2 and 3.
std::vector<ct::PoseSpec> two_poses() {
  // A record gives the first vertex it moves and then one offset for each vertex from there on, so
  // {2, {two offsets}} covers vertices 2 and 3.
  ct::PoseSpec first{ct::PoseRecordSpec{0, {{1, 2, 3}}}};
  ct::PoseSpec second{ct::PoseRecordSpec{2, {{4, 5, 6}, {7, 8, 9}}}};
  return {first, second};
}

// The effect model gets one vertex more than the main one, so the count in a reply tells the two
// apart: toy/22 is built with 8 and answers 9 for its effect model.
Bytes model_of(std::uint8_t kind, std::uint32_t vertices, bool with_effect = false) {
  ct::ModelFileSpec spec;
  spec.model = ct::tmd_every_class(false, vertices);
  if (with_effect) spec.effect_model = ct::tmd_every_class(false, vertices + 1);
  spec.pose_block = ct::pose_block(two_poses());
  return ct::model_file(kind, spec);
}

// One model shown by an actor with pose set 0, one shown by none.
Bytes npc_pack_bytes() {
  ct::PackSpec spec;
  // Model 0 has 8 vertices and model 1 has 6. Only actor 2 names a model with a pose set, and it
  // names model 0, so asking for the poses of model 1 has to be refused.
  spec.models = {ct::tmd_every_class(false, 8), ct::tmd_every_class(false, 6)};
  spec.pose_blocks = {ct::pose_block({ct::PoseSpec{ct::PoseRecordSpec{0, {{1, 1, 1}}}}})};
  spec.pose_sets = {{{1}}};
  spec.actors = {ct::PackActor{}, ct::PackActor{}, ct::PackActor{.home = 0, .model = 0, .pose_set = 0}};
  return ct::build_npc_pack(spec).bytes;
}

// A TMD of two objects: object 1's polygon is drawn by group 1, the one a
// chest raises.
Bytes two_group_tmd() {
  ct::TmdSpec spec;
  for (int o = 0; o < 2; ++o) {
    ct::PacketSpec packet;
    packet.cls = 17;  // unlit quad
    // Each object has 6 vertices, so object 1 owns vertices 6 to 11 of the 12. The tests rely on
    // this when they expect vertex 0 to stay down and vertex 8 to rise.
    spec.objects.push_back({6, 4, {ct::tmd_packet(packet)}, 0});
  }
  return ct::tmd_file(spec);
}

// The actors of the actor views: 0 and 1 the party; the others by their model
// entry, pose set and type byte (word 3 bits 8-15).
Bytes actor_pack_bytes() {
  ct::PackSpec spec;
  spec.models = {two_group_tmd(), ct::tmd_every_class(false, 8)};
  spec.pose_blocks = {ct::pose_block({ct::PoseSpec{ct::PoseRecordSpec{0, {{1, 2, 3}}}}})};
  spec.pose_sets = {{{1}}};
  spec.texts = {Bytes{'H', 'i'}};
  spec.programs = {Bytes{0x00}};
  // 0xFF as model or pose set means the actor has none. The type byte is shifted into bits 8 to
  // 15, so type 0x14 gives the word 0x1400.
  const auto actor = [](std::uint8_t model, std::uint8_t pose_set, std::uint8_t type) {
    ct::PackActor a;
    a.home = 3;
    a.model = model;
    a.pose_set = pose_set;
    a.d = std::uint32_t{type} << 8;
    a.program = 0;
    return a;
  };
  // The refusal tests use these slots by number: 2 is drawn and posed, 3 is a chest with no poses,
  // 4 and 6 have types the posed view leaves out, 5 has a pose set but no model, and 7 names model
  // 7 where the pack holds two. Adding or moving an actor changes what those tests mean.
  spec.actors = {actor(0xFF, 0xFF, 2), actor(0xFF, 0xFF, 2), actor(1, 0, 2), actor(0, 0xFF, 3),
                 actor(1, 0, 0x14),     actor(0xFF, 0, 2),   actor(1, 0, 1), actor(7, 0xFF, 2)};
  return ct::build_npc_pack(spec).bytes;
}

// GoogleTest builds a new fixture for each test, so every test begins with an empty cache, nothing
// staged and no disc.
class Render3dCommands : public ::testing::Test {
 protected:
  // Called by the tests themselves and not from SetUp, because several of them first check what a
  // command answers with no disc open. A failed ASSERT in here leaves this function only; the
  // calling test carries on.
  void open_disc() {
    built = ct::DiscBuilder()
                .file("sys/19", page_tim(kRed))
                .file("sys/7", page_tim(kBlue))
                .file("toy/22", model_of(0, 8, true))
                .file("toy/5", model_of(0, 8))
                .file("enemy/1", model_of(2, 7))
                .file("sys/6", model_of(5, 9))
                .file("npc/4", npc_pack_bytes())
                .file("npc/6", actor_pack_bytes())
                .file("npc/7", ct::build_npc_pack(ct::PackSpec{}).bytes)
                .chunk(3, ct::middle_quad_chunk())
                .build();
    disc = ct::open_built_disc(built);
    ASSERT_TRUE(disc);
    app_state().set_disc(disc);
  }
  state::AppState& app_state() { return *app->states.find<state::AppState>(); }
  Render3dCache& cache() { return *app->states.find<Render3dCache>(); }
  void stage(const std::string& id, Bytes bytes) { testing::put_in_overlay(app_state(), id, std::move(bytes)); }
  Answer call(const std::string& command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  }
  // A reply's bytes, checking it is one of `magic`.
  Bytes reply(const std::string& command, std::string args, const char* magic) {
    // `args` is copied into the call, not moved, since the failure message below still prints it.
    const Answer a = call(command, args);
    EXPECT_EQ(a.kind, Answer::Kind::ResolveBytes) << command << " " << args << ": " << a.text;
    EXPECT_GE(a.bytes.size(), 16u);
    // A reply too short for its header comes back as an empty buffer after the failure is
    // recorded. Callers test for that before reading at fixed offsets.
    if (a.bytes.size() < 16) return {};
    EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.begin() + 4), magic);
    return a.bytes;
  }
  // Looks up under the current change stamp. A lookup with a stamp other than the cache's own
  // empties the cache, so this check can itself drop older replies.
  bool cached(const std::string& key) {
    return cached_reply(cache(), disc, app_state().change_stamp(), key) != nullptr;
  }

  std::shared_ptr<dispatch::App> app = make_app({});
  // Must stay below `app`: members are initialised in the order they are declared, and this
  // initialiser reads `app`.
  shell::CommandHandler handler = make_command_handler(app);
  ct::BuiltDisc built;
  state::DiscHandle disc;
};

// The opaque colours of a mesh reply's atlas, as 0xAABBGGRR words.
std::set<std::uint32_t> atlas_colours(const Bytes& mesh) {
  // Words 28 and 32 are the atlas's two dimensions, and at 4 bytes a pixel this is its size in
  // bytes. The atlas is the last block of the reply, so its start is found by counting back from
  // the end, without knowing how long the geometry is.
  const std::size_t pixels = std::size_t{4} * u32_at(mesh, 28) * u32_at(mesh, 32);
  std::set<std::uint32_t> out;
  for (std::size_t at = mesh.size() - pixels; at + 4 <= mesh.size(); at += 4) {
    if (mesh[at + 3] == 0xFF) out.insert(u32_at(mesh, at));
  }
  return out;
}

// A flat prefab of w by d cells: one quad over its first cell, every cell open.
core::kit::Prefab flat_prefab(std::uint8_t w, std::uint8_t d) {
  core::kit::Prefab p;
  p.name = "Block";
  p.source_chunk = 78;
  // The area's last column and row are inclusive, hence the minus one: a 10 by 6 prefab spans
  // columns 0 to 9 and rows 0 to 5.
  p.area = {0, 0, static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(d - 1)};
  p.pool = {{0, 0, 0}, {32, 0, 0}, {0, 0, 32}, {32, 0, 32}};
  core::kit::PrefabPrim q;
  q.prim = {2, 0x28, 4, {0, 1, 2, 3}, {}, {}, 0, 0};
  p.prims = {q};
  p.heights.assign(std::size_t{w} * d, core::kit::CellHeight::rel(0));
  return p;
}

TEST(HousePreviewMeshes, PrefabsStandInTheMiddleOfTheirGround) {
  // A footprint starts at 64 minus half its size, rounded down: 10 wide gives 59, 3 wide gives 63
  // and 1 wide gives 64. The ground has three squares on each side and one more for every four
  // whole cells, so 10 wide gives 6 + 2 = 8 and 6 deep gives 6 + 1 = 7.
  const struct {
    std::uint8_t w, d;
    std::uint8_t col, row;    // where the footprint starts
    std::size_t across, deep;  // ground squares
  } cases[] = {
      {10, 6, 59, 61, 8, 7},
      {12, 8, 58, 60, 9, 8},
      {3, 5, 63, 62, 6, 7},
      {1, 1, 64, 64, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.w, c.d));
    auto chunk = house_preview_chunk(flat_prefab(c.w, c.d));
    ASSERT_TRUE(chunk) << chunk.error().message;
    ASSERT_EQ(chunk->groups.size(), c.deep + 1) << "a group per ground row, then the prefab's";
    EXPECT_EQ(chunk->groups[0].polygons.size(), c.across);
    // Ground squares share their corners, so 8 by 7 squares need 9 * 8 = 72 vertices. The prefab's
    // four come after them, which makes index `ground` the prefab's first corner.
    const std::size_t ground = (c.across + 1) * (c.deep + 1);
    ASSERT_EQ(chunk->vertices.size(), ground + 4);
    // The ground starts three squares before the footprint's first cell.
    EXPECT_EQ(chunk->vertices[0].x, 32 * c.col - 2432);
    // A cell is 32 units and column 64 lies at 0, so a cell starts at 32 * col - 2048. The ground
    // begins 384 units earlier, which is three squares of 128: for row 61, 1952 - 2432 = -480.
    EXPECT_EQ(chunk->vertices[0].z, 32 * c.row - 2432);
    // The prefab's corner stands on that cell, its base at height 0.
    EXPECT_EQ(chunk->vertices[ground].x, 32 * c.col - 2048);
    EXPECT_EQ(chunk->vertices[ground].y, 0);
    EXPECT_EQ(chunk->vertices[ground].z, 32 * c.row - 2048);
  }
  // The 10 by 6 footprint's ground begins at x -544, z -480.
  EXPECT_EQ(house_preview_chunk(flat_prefab(10, 6))->vertices[0].x, -544);
  EXPECT_EQ(house_preview_chunk(flat_prefab(10, 6))->vertices[0].z, -480);
}

TEST(HousePreviewMeshes, EachJobAnswersItsOwnFailure) {
  // Bytes that aren't a chunk: each job's own sentence.
  const Bytes junk(64, 0xEE);
  const struct {
    PreviewMesh kind;
    const char* sentence;
  } unparsed[] = {
      {PreviewMesh::Camera, "The view's chunk didn't parse."},
      {PreviewMesh::Design, "The preview chunk didn't parse."},
      {PreviewMesh::Inside, "The inside didn't parse."},
  };
  for (const auto& c : unparsed) {
    // The whole error is compared, message included, as the three kinds share one code and differ
    // only in the sentence.
    EXPECT_EQ(preview_mesh_reply(junk, c.kind).error(), (core::CommandError{"CHUNK_BAD", c.sentence}));
  }
  // A model past a budget answers the budget, not CHUNK_BAD.
  auto crowded = std::make_shared<core::edit::ChunkModel>(core::edit::new_blank_chunk(1328));
  crowded->groups.resize(core::edit::kWriterMaxGroups + 1);
  // The expected code is taken from the encoder itself, so the two jobs below are held to passing
  // on its answer unchanged.
  const std::string budget = core::edit::encode_chunk(*crowded).error().code;
  EXPECT_EQ(budget, "CHUNK_GROUPS");
  EXPECT_EQ(camera_mesh_job(crowded).error().code, budget);
  EXPECT_EQ(inside_preview_job(*crowded).error().code, budget);
  // A footprint wider than the area leaves it (its column wraps in 8 bits).
  EXPECT_EQ(house_preview_chunk(flat_prefab(200, 2)).error().code, "PREFAB_OUT_OF_CHUNK");

  // A chunk that encodes is a chunk-kind reply.
  const auto ground = std::make_shared<const core::edit::ChunkModel>(*house_preview_chunk(flat_prefab(4, 4)));
  const auto camera = camera_mesh_job(ground);
  ASSERT_TRUE(camera) << camera.error().message;
  EXPECT_EQ(std::string(camera->begin(), camera->begin() + 4), "TW3D");
  const auto inside = inside_preview_job(*ground);
  ASSERT_TRUE(inside);
  // With no image files given, the camera job and the inside job must produce the same bytes from
  // the same chunk.
  EXPECT_EQ(*inside, *camera);
  EXPECT_EQ(core::load_u16le(camera->data() + 6), 1) << "mesh kind chunk";
}

// One textured quad on a page and palette the chunk doesn't carry: 4-bit
// texels at (960, 256) (page column 15, row 1), the palette at (0, 500).
core::edit::ChunkModel quad_off_its_page() {
  core::edit::ChunkModel model = core::edit::new_blank_chunk(1328);
  core::edit::normalise_texture_page(model);
  model.vertices = {{0, 0, 0}, {64, 0, 0}, {0, 0, 64}, {64, 0, 64}};
  core::edit::ChunkPolygon q;
  q.kind = 3;
  q.code = 0x2C;
  q.corners = 4;
  q.indices = {0, 1, 2, 3};
  // Each word is v in the high byte and u in the low one, so the corners span texels 0 to 15 both
  // ways, a block of 16 by 16.
  q.uv = {0x0000, 0x000F, 0x0F00, 0x0F0F};
  // The low four bits are the page column, 15 * 64 = 960, and bit 4 selects the lower row at y
  // 256. The depth bits are 0, which means 4-bit texels.
  q.tpage = 0x001F;
  // The palette's row sits above six bits of x, so 500 << 6 puts it at x 0, y 500.
  q.clut = static_cast<std::uint16_t>(500 << 6);
  q.colours.fill({128, 128, 128});
  // The second part is the midpoint of the quad, whose x and z both run from 0 to 64.
  model.groups.push_back({{q}, {32, 0, 32}});
  return model;
}

// The alpha values of a mesh reply's atlas.
std::set<std::uint8_t> atlas_alphas(const Bytes& mesh) {
  const std::size_t pixels = std::size_t{4} * u32_at(mesh, 28) * u32_at(mesh, 32);
  // An atlas with no pixels would give an empty set, and a check that some alpha is missing would
  // then pass without having looked at anything.
  EXPECT_GT(pixels, 0u);
  std::set<std::uint8_t> alphas;
  for (std::size_t at = mesh.size() - pixels; at + 4 <= mesh.size(); at += 4) alphas.insert(mesh[at + 3]);
  return alphas;
}

TEST(HousePreviewMeshes, TexelsOffTheChunksOwnPageAreNotLoaded) {
  // With no other image loaded, the quad's texels are the not-loaded placeholder.
  const auto mesh = inside_preview_job(quad_off_its_page());
  ASSERT_TRUE(mesh) << mesh.error().message;
  const auto alphas = atlas_alphas(*mesh);
  // Alpha 0x40 marks a placeholder texel and 0xFF an opaque one that was loaded. Both are checked,
  // so a quad that is only partly placeholder fails too.
  EXPECT_TRUE(alphas.contains(0x40));
  EXPECT_FALSE(alphas.contains(0xFF));
}

TEST(HousePreviewMeshes, TheCameraMeshReadsTheImagesOfTheChunkItWasBuiltOn) {
  // Given the built-on chunk's files, whose first image holds the quad's
  // page and palette, no texel is a placeholder.
  const auto model = std::make_shared<const core::edit::ChunkModel>(quad_off_its_page());
  core::testing::TimSpec tim;
  tim.flags = 0x8;
  tim.clut_rect = {0, 500, 16, 1};
  tim.clut.assign(16, 0x7FFF);
  tim.image_rect = {960, 256, 4, 16};
  // Each byte 0x11 is two texels of palette index 1, and every palette entry is 0x7FFF. The 128
  // bytes fill 4 words by 16 rows, the same block the quad's corners span.
  tim.pixels.assign(128, 0x11);
  ChunkFiles textures;
  textures.sys7 = core::testing::tim_file(tim);
  // The same model without the files comes first as a control: it must show placeholders, so their
  // absence further down can only come from `textures`.
  const auto without = camera_mesh_job(model);
  ASSERT_TRUE(without) << without.error().message;
  EXPECT_TRUE(atlas_alphas(*without).contains(0x40));
  const auto with = camera_mesh_job(model, textures);
  ASSERT_TRUE(with) << with.error().message;
  EXPECT_FALSE(atlas_alphas(*with).contains(0x40));
}

TEST(Render3dCache, KeepsTheNewestRepliesOfOneIdentity) {
  Render3dCache cache;
  const auto bytes = [](std::uint8_t n) { return std::make_shared<const Bytes>(Bytes{n}); };
  // The general list holds 24 replies. Storing k0 to k24 is one too many, which leaves k1 to k24.
  for (std::uint8_t n = 0; n < 25; ++n) store_reply(cache, nullptr, 7, "k" + std::to_string(n), bytes(n));
  EXPECT_EQ(cached_reply(cache, nullptr, 7, "k0"), nullptr);  // the 25th evicted the first
  ASSERT_NE(cached_reply(cache, nullptr, 7, "k1"), nullptr);
  EXPECT_EQ(*cached_reply(cache, nullptr, 7, "k24"), Bytes{24});

  // Two racing stores of one key both take a place; the older one is found.
  store_reply(cache, nullptr, 7, "twice", bytes(1));
  store_reply(cache, nullptr, 7, "twice", bytes(2));
  EXPECT_EQ(*cached_reply(cache, nullptr, 7, "twice"), Bytes{1});
  // The list was full, so two stores under one key push out two older replies, and k2 is one of
  // them. Had the second store replaced the first, only one reply would have had to go.
  EXPECT_EQ(cached_reply(cache, nullptr, 7, "k2"), nullptr);

  // Actor replies have a list of their own with room for 96, so the 97th store pushes out a0 and
  // leaves a1.
  for (std::uint8_t n = 0; n < 97; ++n) store_actor_reply(cache, nullptr, 7, "a" + std::to_string(n), bytes(n));
  EXPECT_EQ(cached_actor_reply(cache, nullptr, 7, "a0"), nullptr);
  EXPECT_NE(cached_actor_reply(cache, nullptr, 7, "a1"), nullptr);
  EXPECT_EQ(cached_reply(cache, nullptr, 7, "a1"), nullptr);  // the lists are apart

  // Another stamp empties everything, both lists together.
  EXPECT_EQ(cached_reply(cache, nullptr, 8, "k24"), nullptr);
  // Asks with the old stamp 7 again, and for the newest actor reply. It is gone, so the lookup
  // with stamp 8 really dropped the entries of both lists and did not merely pass over them.
  EXPECT_EQ(cached_actor_reply(cache, nullptr, 7, "a96"), nullptr);
}

TEST(Render3dIds, ResolveToTheirFiles) {
  struct Case {
    const char* id;
    // Empty when the id must be refused.
    std::optional<std::pair<std::string, core::model::ModelFileKind>> file;
  };
  using K = core::model::ModelFileKind;
  // Knights count from 1 and their files from 0, so knight/2 is enemy/1. The part after # must
  // match in case: #baby resolves and #Baby does not.
  for (const Case& c : std::initializer_list<Case>{{"knight/2", std::pair{"enemy/1", K::Knight}},
                                                   {"knight/1", std::pair{"enemy/0", K::Knight}},
                                                   {"sys/6#baby", std::pair{"sys/6", K::Sys6Baby}},
                                                   {"sys/6#knight", std::pair{"sys/6", K::Sys6Knight}},
                                                   {"toy/22", std::pair{"toy/22", K::Toy}},
                                                   {"knight/3", std::nullopt},
                                                   {"sys/6#Baby", std::nullopt},
                                                   {"hello", std::nullopt}}) {
    const auto got = resolve_view_model_id(c.id);
    if (c.file) {
      EXPECT_EQ(got, *c.file) << c.id;
    } else {
      EXPECT_EQ(got.error(), (core::CommandError{"MODEL_UNKNOWN", std::string(c.id) + " has no 3D model reader"}));
    }
  }
}

TEST_F(Render3dCommands, RefusalsInOrder) {
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  const char* no_disc = R"({"code":"NO_DISC","message":"No disc is open."})";
  // The missing disc is reported before the id is looked at: "hello" is no model at all, yet the
  // answer is NO_DISC. Once a disc is open the same call answers MODEL_UNKNOWN.
  for (const Case& c : std::initializer_list<Case>{{"render3d_model", R"({"id":"hello"})", no_disc},
                                                   {"render3d_toy", R"({"index":22})", no_disc},
                                                   {"render3d_model_poses", R"({"id":"npc/3#1"})", no_disc},
                                                   {"render3d_poses", R"({"index":5})", no_disc}}) {
    EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command;
  }
  open_disc();
  // The pack has models 0 and 1, so 2 is the first number out of range. The model number is also
  // checked before the pose sets: no actor shows model 5 either, but the answer is MODEL_RANGE and
  // not NO_POSES.
  for (const Case& c : std::initializer_list<Case>{
           {"render3d_model", R"({"id":"hello"})",
            R"({"code":"MODEL_UNKNOWN","message":"hello has no 3D model reader"})"},
           // No pack 3 is read: an NPC model has no effect model.
           {"render3d_model", R"({"id":"npc/3#1","model":"effect"})",
            R"({"code":"NO_EFFECT_MODEL","message":"npc/3#1 has no effect model"})"},
           // The builder fills the toy's effect section with bytes that are no TMD.
           {"render3d_model", R"({"id":"toy/5","model":"effect"})",
            R"({"code":"TMD_BAD","message":"toy/5 effect model is not a TMD"})"},
           {"render3d_model", R"({"id":"npc/4#2"})", R"({"code":"MODEL_RANGE","message":"npc/4 has no model 2"})"},
           {"render3d_model_poses", R"({"id":"npc/4#1"})",
            R"({"code":"NO_POSES","message":"No actor gives npc/4#1 a pose set"})"},
           {"render3d_model_poses", R"({"id":"npc/4#5"})",
            R"({"code":"MODEL_RANGE","message":"npc/4 has no model 5"})"},
           {"render3d_model_poses", R"({"id":"hello"})",
            R"({"code":"MODEL_UNKNOWN","message":"hello has no 3D model reader"})"}}) {
    EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command << " " << c.args;
  }
  // A toy with no file: the read's own error.
  const Answer missing = call("render3d_toy", R"({"index":40})");
  EXPECT_EQ(missing.kind, Answer::Kind::Reject);
  EXPECT_EQ(missing.text.find("NO_EFFECT"), std::string::npos) << missing.text;
  // Staged bytes take the place of the disc's file, so the pack that was read a moment ago now
  // fails to parse.
  stage("npc/4", Bytes{1, 2, 3});
  EXPECT_EQ(call("render3d_model", R"({"id":"npc/4#0"})").text,
            R"({"code":"NPC_BAD","message":"npc/4 did not parse"})");
  stage("toy/5", Bytes{1, 2, 3});
  EXPECT_EQ(call("render3d_model", R"({"id":"toy/5"})").text,
            R"({"code":"CONTAINER_BAD","message":"toy/5 has no section header"})");
}

TEST_F(Render3dCommands, ModelsAreDrawnAgainstTheirImage) {
  open_disc();
  struct Case {
    const char* args;
    std::uint32_t vertices;
    std::uint16_t texel;
  };
  // The third row shows that the model choice is matched exactly: "Effect" is not "effect" and
  // draws the main model with 8 vertices, not the effect model with 9. The colour column separates
  // models drawn with the battle image from those drawn with the field image.
  for (const Case& c : std::initializer_list<Case>{{R"({"id":"knight/2"})", 7, kRed},
                                                   {R"({"id":"toy/22","model":"effect"})", 9, kRed},
                                                   {R"({"id":"toy/22","model":"Effect"})", 8, kRed},
                                                   {R"({"id":"sys/6#knight"})", 9, kBlue},
                                                   {R"({"id":"npc/4#0"})", 8, kBlue}}) {
    const Bytes mesh = reply("render3d_model", c.args, "TW3D");
    // `reply` has already recorded the failure; skipping the case keeps the offset reads below off
    // an empty buffer.
    if (mesh.empty()) continue;
    EXPECT_EQ(u32_at(mesh, 8), c.vertices) << c.args;
    const std::uint32_t rgba = core::vram::colour_of_word(c.texel);
    EXPECT_EQ(atlas_colours(mesh), std::set<std::uint32_t>{rgba}) << c.args;
  }
}

TEST_F(Render3dCommands, RepliesAreSharedUntilAFileIsStaged) {
  open_disc();
  const Bytes toy = reply("render3d_toy", R"({"index":22})", "TW3D");
  EXPECT_TRUE(cached("toy/22@model"));
  EXPECT_FALSE(cached("toy/22@fx"));
  // Both commands must give the same bytes for toy/22. The cache key checked above is made from
  // the file and the choice of model, with nothing in it about which command asked.
  EXPECT_EQ(reply("render3d_model", R"({"id":"toy/22","model":"main"})", "TW3D"), toy);

  const Bytes poses = reply("render3d_poses", R"({"index":5})", "TWPS");
  EXPECT_TRUE(cached("toy/5@poses"));
  EXPECT_EQ(reply("render3d_model_poses", R"({"id":"toy/5"})", "TWPS"), poses);

  // Any staging empties the cache; the staged bytes are what is drawn next.
  stage("sys/2", page_tim(kRed));
  EXPECT_FALSE(cached("toy/22@model"));
  stage("toy/22", model_of(0, 12));
  EXPECT_EQ(u32_at(reply("render3d_toy", R"({"index":22})", "TW3D"), 8), 12u);
}

TEST_F(Render3dCommands, PosesOfModelFilesAndPacks) {
  open_disc();
  const Bytes toy = reply("render3d_model_poses", R"({"id":"toy/5"})", "TWPS");
  EXPECT_EQ(u32_at(toy, 4), 2u);  // poses
  EXPECT_EQ(u32_at(toy, 8), 8u);  // vertices of the main model
  // These poses come from the actor that shows model 0. Its set lists one pose, so the count is 1,
  // while the 8 vertices are those of the model.
  const Bytes npc = reply("render3d_model_poses", R"({"id":"npc/4#0"})", "TWPS");
  EXPECT_EQ(u32_at(npc, 4), 1u);
  EXPECT_EQ(u32_at(npc, 8), 8u);

  // A damaged main model still answers its poses, with no vertices.
  ct::ModelFileSpec broken;
  broken.model = Bytes(16, 0xEE);
  broken.pose_block = ct::pose_block(two_poses());
  stage("toy/5", ct::model_file(0, broken));
  EXPECT_EQ(u32_at(reply("render3d_poses", R"({"index":5})", "TWPS"), 8), 0u);
  // The pose block gets no such allowance: when it can't be parsed, the whole request is refused.
  broken.pose_block = Bytes(8, 0xFF);
  stage("toy/5", ct::model_file(0, broken));
  EXPECT_EQ(call("render3d_poses", R"({"index":5})").text,
            R"({"code":"POSES_BAD","message":"toy/5 pose block did not parse"})");
}

TEST_F(Render3dCommands, ChunkViews) {
  // No disc is open yet, so this also shows that the chunk number is checked before the disc. The
  // raw string needs the delimiter x because the message has a closing bracket followed by a
  // quote, which would end a plain one.
  EXPECT_EQ(call("render3d_chunk", R"({"id":524})").text,
            R"x({"code":"CHUNK_RANGE","message":"chunk/524 is out of range (0–523, new areas 1328–2499)"})x");
  EXPECT_EQ(call("render3d_overworld", "{}").text, R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  const Bytes chunk = reply("render3d_chunk", R"({"id":3})", "TW3D");
  ASSERT_FALSE(chunk.empty());
  EXPECT_EQ(chunk[6], 1);              // a chunk mesh
  EXPECT_EQ(u32_at(chunk, 52) & 1, 1u);  // drawn by its farthest corner
  EXPECT_EQ(u32_at(chunk, 16), 1u);     // the one quad
  EXPECT_TRUE(cached("chunk/3"));

  const Bytes overworld = reply("render3d_overworld", "{}", "TWOW");
  // Asking twice must give identical bytes, whether or not the second reply is built again.
  EXPECT_EQ(reply("render3d_overworld", "{}", "TWOW"), overworld);

  stage("chunk/3", Bytes(1000, 0));
  EXPECT_EQ(call("render3d_chunk", R"({"id":3})").text, R"({"code":"CHUNK_BAD","message":"chunk/3 did not parse"})");
}

// A new area's view reads the other chunks of its group of four, in order.
TEST_F(Render3dCommands, ChunkFilesOfAGroup) {
  open_disc();
  // Each file is filled with the low byte of its own id, 0x30 for 1328 up to 0x33 for 1331, so a
  // file in the wrong place shows up in the comparison below.
  for (std::uint32_t id : {1328u, 1329u, 1330u, 1331u}) stage(fmt::format("chunk/{}", id), Bytes(8, static_cast<std::uint8_t>(id)));
  auto files = load_chunk_files(disc, app_state(), 1329);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  EXPECT_EQ(files->chunk, Bytes(8, static_cast<std::uint8_t>(1329)));
  EXPECT_EQ(files->group, (std::vector<Bytes>{Bytes(8, std::uint8_t(1328 & 0xFF)), Bytes(8, std::uint8_t(1330 & 0xFF)),
                                              Bytes(8, std::uint8_t(1331 & 0xFF))}));
  // Chunk 3 is no new area, so it loads without any group chunks.
  auto overworld = load_chunk_files(disc, app_state(), 3);
  ASSERT_TRUE(overworld.has_value());
  EXPECT_TRUE(overworld->group.empty());
}

TEST(ActorDrawTest, TheThreeVariants) {
  struct Case {
    std::optional<std::uint8_t> model;
    std::uint8_t type;
    bool preview, posed, plain;  // drawn with preview; posed; neither
  };
  // An actor with no model is never drawn, whatever its type. Types 0x04 and 0x05 are drawn in
  // none of the views, while 0x14 and 0x25, the same values with one higher bit added, are drawn
  // in the plain view alone.
  for (const Case& c : std::initializer_list<Case>{{std::nullopt, 2, false, false, false},
                                                   {1, 0x14, false, false, true},
                                                   {1, 0x01, true, false, true},
                                                   {1, 0x04, false, false, false},
                                                   {1, 0x05, false, false, false},
                                                   {1, 0x25, false, false, true},
                                                   {1, 0x03, true, true, true}}) {
    // Widened to int so that a failure prints a number; a std::uint8_t would be printed as a
    // character.
    const int type = c.type;
    // The last two arguments are posed and preview. With preview on, posed makes no difference, so
    // this line and the next expect the same answer.
    EXPECT_EQ(actor_model_is_drawn(c.model, c.type, true, true), c.preview) << type;
    EXPECT_EQ(actor_model_is_drawn(c.model, c.type, false, true), c.preview) << type;
    EXPECT_EQ(actor_model_is_drawn(c.model, c.type, true, false), c.posed) << type;
    EXPECT_EQ(actor_model_is_drawn(c.model, c.type, false, false), c.plain) << type;
  }
}

TEST(AddedCharacterSlots, NumberModelsAndPosesAfterTheBase) {
  const auto base_pack = [](std::size_t models, std::size_t poses) {
    ct::PackSpec spec;
    spec.models.assign(models, ct::tmd_every_class(false, 4));
    for (std::size_t i = 0; i < poses; ++i) {
      // Filler bytes are enough for the blocks, since the expected words depend only on how many
      // models and pose sets the base pack has.
      spec.pose_blocks.push_back(Bytes(8, 1));
      spec.pose_sets.push_back({{1}});
    }
    return ct::build_npc_pack(spec).bytes;
  };
  using core::edit::character::AddedCharacter;
  const AddedCharacter still{"Pim", Bytes{1}, {}, std::nullopt, 0x0300};
  const AddedCharacter posed{"Rook", Bytes{1}, {{1}}, Bytes{2}, 0x2001};
  struct Case {
    std::size_t models, poses;
    std::vector<AddedCharacter> characters;
    std::vector<std::uint32_t> words;
  };
  // A word is the character's own upper half, then the pose set, then the model. After 12 models
  // and 9 sets, the posed character in second place gets model 13 and set 9: 0x2001090D.
  // Characters without poses get 0xFF and use up no set. Model numbers stop at 0xFE, as 0xFF means
  // no model, so after 253 models the numbers run FD, FE, FE.
  for (const Case& c : std::initializer_list<Case>{
           {12, 9, {still, posed, still}, {0x0300FF0C, 0x2001090D, 0x0300FF0E}},
           {253, 0, {still, still, posed}, {0x0300FFFD, 0x0300FFFE, 0x200100FE}},
           {2, 1, {posed, posed}, {0x20010102, 0x20010203}},
           {2, 1, {}, {}}}) {
    const auto got = added_character_slots(base_pack(c.models, c.poses), c.characters);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.words) << c.models;
  }
  EXPECT_EQ(added_character_slots(Bytes{1, 2, 3}, {still}).error(),
            (core::EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
}

TEST_F(Render3dCommands, ActorRefusals) {
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  const char* no_disc = R"({"code":"NO_DISC","message":"No disc is open."})";
  const char* range = R"x({"code":"CHUNK_RANGE","message":"chunk/524 is out of range (0–523, new areas 1328–2499)"})x";
  // A chunk out of range is refused before the missing disc; with a good chunk number the same
  // calls answer NO_DISC.
  for (const Case& c : std::initializer_list<Case>{
           {"render3d_actor", R"({"chunk":524,"pack":6,"slot":2})", range},
           {"render3d_character", R"({"chunk":524,"pack":6,"index":0})", range},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":2})", no_disc},
           {"render3d_actor_poses", R"({"pack":6,"slot":2})", no_disc},
           {"render3d_character", R"({"chunk":3,"pack":6,"index":0})", no_disc}}) {
    EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command << " " << c.args;
  }
  open_disc();
  // Slots 0 to 7 exist, so 8 is the first refused, and npc/7 is built with no actors at all.
  // Leaving `posed` out or giving null means posed, which is why slots 4 and 6 are not drawn here.
  // Slot 7 has a type that is drawn, so it passes that test and fails later, when its model is
  // looked up.
  for (const Case& c : std::initializer_list<Case>{
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":8})",
            R"({"code":"ACTOR_RANGE","message":"npc/6 has no actor 8"})"},
           {"render3d_actor", R"({"chunk":3,"pack":7,"slot":0})",
            R"({"code":"ACTOR_RANGE","message":"npc/7 has no actor 0"})"},
           {"render3d_actor_poses", R"({"pack":6,"slot":9})",
            R"({"code":"ACTOR_RANGE","message":"npc/6 has no actor 9"})"},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":5,"preview":true})",
            R"({"code":"NOT_DRAWN","message":"Actor 5 of npc/6 has no model the field draws"})"},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":5,"posed":false})",
            R"({"code":"NOT_DRAWN","message":"Actor 5 of npc/6 has no model the field draws"})"},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":4})",
            R"({"code":"NOT_DRAWN","message":"Actor 4 of npc/6 has no model the field draws"})"},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":6,"posed":null})",
            R"({"code":"NOT_DRAWN","message":"Actor 6 of npc/6 has no model the field draws"})"},
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":7})",
            R"({"code":"ACTOR_MODEL_BAD","message":"Actor 7 of npc/6: no model 7"})"},
           // The builder's sys/6 holds only the Knight's half.
           {"render3d_actor", R"({"chunk":3,"pack":6,"slot":1})",
            R"({"code":"ACTOR_MODEL_BAD","message":"Actor 1 of npc/6: the sys/6 model is not a TMD"})"},
           {"render3d_character", R"({"chunk":3,"pack":6,"index":0})",
            R"({"code":"CHARACTER_UNKNOWN","message":"npc/6 has no character 0"})"}}) {
    EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command << " " << c.args;
  }
  EXPECT_EQ(call("render3d_actor", R"({"chunk":3,"pack":6,"slot":2,"posed":1})").text,
            R"({"code":"BAD_ARGUMENTS","message":"render3d_actor's “posed” takes true or false, not 1."})");
  EXPECT_EQ(call("render3d_actor", R"({"chunk":3,"pack":40,"slot":2})").kind, Answer::Kind::Reject);  // no such file
  stage("sys/6", Bytes{1, 2, 3});
  // Slot 0 takes its model from sys/6. When that file is broken the drawing command names the
  // actor in its answer, while the poses command below passes on the plain container error.
  EXPECT_EQ(call("render3d_actor", R"({"chunk":3,"pack":6,"slot":0})").text,
            R"({"code":"ACTOR_MODEL_BAD","message":"Actor 0 of npc/6: sys/6 has no section header"})");
  EXPECT_EQ(call("render3d_actor_poses", R"({"pack":6,"slot":0})").text,
            R"({"code":"CONTAINER_BAD","message":"sys/6 has no section header"})");
  stage("npc/6", Bytes{1, 2, 3});
  EXPECT_EQ(call("render3d_actor", R"({"chunk":3,"pack":6,"slot":2})").text,
            R"({"code":"NPC_BAD","message":"npc/6 did not parse"})");
  EXPECT_EQ(call("render3d_actor_poses", R"({"pack":6,"slot":2})").text,
            R"({"code":"NPC_BAD","message":"npc/6 did not parse"})");
}

// The y of each vertex of a mesh reply.
std::vector<std::int16_t> vertex_heights(const Bytes& mesh) {
  std::vector<std::int16_t> out;
  for (std::uint32_t v = 0; v < u32_at(mesh, 8); ++v) {
    // Vertices start at byte 64 and take 8 bytes each, with y as the second 16-bit value: vertex 2
    // has its y at 64 + 16 + 2 = 82.
    const std::size_t at = 64 + 8 * std::size_t{v} + 2;
    // The two bytes are joined as an int, low byte first, and the cast back to 16 bits restores
    // the sign: 0xFFD8 becomes -40.
    out.push_back(static_cast<std::int16_t>(mesh[at] | mesh[at + 1] << 8));
  }
  return out;
}

TEST_F(Render3dCommands, ActorsPosedRaisedAndCached) {
  open_disc();
  const Bytes knight = reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":0,"posed":true})", "TW3D");
  EXPECT_EQ(u32_at(knight, 8), 9u);
  // The Knight's key holds the chunk but no pack or slot, unlike the keys of the other actors
  // below.
  EXPECT_NE(cached_actor_reply(cache(), disc, app_state().change_stamp(), "actor/3/knight"), nullptr);

  // Pose 1 of the actor's set moves vertex 0 by (1, 2, 3); the still view keeps the rest shape.
  const Bytes posed = reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":2})", "TW3D");
  const Bytes still = reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":2,"posed":false})", "TW3D");
  ASSERT_FALSE(posed.empty());
  ASSERT_FALSE(still.empty());
  EXPECT_EQ(vertex_heights(posed)[0], vertex_heights(still)[0] + 2);
  // A null argument counts as one left out, so this is the default posed view once more.
  EXPECT_EQ(reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":2,"posed":null,"preview":null})", "TW3D"), posed);
  EXPECT_EQ(atlas_colours(posed), std::set<std::uint32_t>{core::vram::colour_of_word(kBlue)});

  // The preview settles the pose: its own entry, not the plain view's.
  const auto actor_cached = [&](const char* key) {
    return cached_actor_reply(cache(), disc, app_state().change_stamp(), key) != nullptr;
  };
  // After the pack, the key holds the model, the pose set and three flags: raised as a chest,
  // posed, preview. The slot is not part of it, so actors of one pack that agree in all of these
  // share a reply.
  EXPECT_TRUE(actor_cached("actor/3/npc/6/Some(1)/Some(0)/false/true/false"));
  EXPECT_TRUE(actor_cached("actor/3/npc/6/Some(1)/Some(0)/false/false/false"));
  // Has to come before the preview request below, which is what creates this entry.
  EXPECT_FALSE(actor_cached("actor/3/npc/6/Some(1)/Some(0)/false/true/true"));
  reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":2,"preview":true})", "TW3D");
  EXPECT_TRUE(actor_cached("actor/3/npc/6/Some(1)/Some(0)/false/true/true"));

  // Type byte 0x14 is drawn only by the plain test.
  EXPECT_EQ(u32_at(reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":4,"posed":false})", "TW3D"), 8), 8u);

  // A chest (kind 3): every vertex group 1 draws rises by 40, once.
  const Bytes chest = reply("render3d_actor", R"({"chunk":3,"pack":6,"slot":3})", "TW3D");
  const auto decoded = core::model::decode_tmd_mesh(two_group_tmd());
  ASSERT_TRUE(decoded);
  std::vector<std::int16_t> want;
  for (const auto& v : decoded->vertices) want.push_back(v[1]);
  for (const auto& p : decoded->polygons) {
    if (p.group != 1) continue;
    // Reads the height from the decoded mesh and not from `want`, so a vertex that several
    // polygons use still rises by 40 once and not once for each polygon.
    for (std::size_t k = 0; k < p.n; ++k) want[p.vertex[k]] = static_cast<std::int16_t>(decoded->vertices[p.vertex[k]][1] - 40);
  }
  EXPECT_EQ(vertex_heights(chest), want);
  // Slot 3 has no pose set, hence None, yet its posed flag is true because that is the default of
  // the request.
  EXPECT_TRUE(actor_cached("actor/3/npc/6/Some(0)/None/true/true/false"));
}

TEST_F(Render3dCommands, ActorPoses) {
  open_disc();
  struct Case {
    const char* args;
    std::uint32_t poses, vertices;
  };
  // Where drawing would refuse, the poses command answers with zeros: slot 7 names a missing model
  // and gets 0 poses and 0 vertices, and slot 1 gets the same, even from a pack without actors.
  // Slot 3 has no poses but still reports the 12 vertices of its model.
  for (const Case& c : std::initializer_list<Case>{{R"({"pack":6,"slot":2})", 1, 8},
                                                   {R"({"pack":6,"slot":3})", 0, 12},
                                                   {R"({"pack":6,"slot":7})", 0, 0},
                                                   {R"({"pack":6,"slot":0})", 2, 9},
                                                   {R"({"pack":7,"slot":1})", 0, 0}}) {
    const Bytes poses = reply("render3d_actor_poses", c.args, "TWPS");
    if (poses.empty()) continue;
    EXPECT_EQ(u32_at(poses, 4), c.poses) << c.args;
    EXPECT_EQ(u32_at(poses, 8), c.vertices) << c.args;
  }
}

TEST_F(Render3dCommands, BroughtCharacters) {
  open_disc();
  using core::edit::character::AddedCharacter;
  const Bytes retail = actor_pack_bytes();
  // The last field has the type in bits 8 to 15, as in the actors above: 0x0200 makes Pim an
  // ordinary actor of type 2 and 0x0300 makes Rook a chest of type 3.
  const std::vector<AddedCharacter> brought{
      {"Pim", ct::tmd_every_class(false, 5), {}, std::nullopt, 0x0200},
      {"Rook", two_group_tmd(), {{1}}, ct::pose_block({ct::PoseSpec{ct::PoseRecordSpec{0, {{0, 9, 0}}}}}), 0x0300}};
  auto project = core::edit::character::add_characters_to_pack(retail, retail, brought, {});
  ASSERT_TRUE(project.has_value()) << project.error().message;
  // The disc's own npc/6 has no character 0, as ActorRefusals shows. The staged pack adds two, so
  // indexes 0 and 1 work and 2 is the first refused.
  stage("npc/6", *project);

  const Bytes pim = reply("render3d_character", R"({"chunk":3,"pack":6,"index":0})", "TW3D");
  EXPECT_EQ(u32_at(pim, 8), 5u);
  const Bytes rook = reply("render3d_character", R"({"chunk":3,"pack":6,"index":1})", "TW3D");
  ASSERT_FALSE(rook.empty());
  const auto decoded = core::model::decode_tmd_mesh(two_group_tmd());
  ASSERT_TRUE(decoded);
  // Settled in its first pose (vertex 0 down by 9) and raised as a chest.
  EXPECT_EQ(vertex_heights(rook)[0], decoded->vertices[0][1] + 9);
  // Vertex 8 lies in object 1 and is a corner of its polygon. The pose leaves it alone, so only
  // the rise of 40 shows.
  EXPECT_EQ(vertex_heights(rook)[8], decoded->vertices[8][1] - 40);
  // The keys end in model, pose set and type word. The pack had models 0 and 1 and pose set 0, so
  // Pim gets model 2 with 255 for no set and 512 = 0x0200, and Rook gets model 3, set 1 and 768 =
  // 0x0300.
  for (const char* key : {"character/3/npc/6/2/255/512", "character/3/npc/6/3/1/768"}) {
    EXPECT_NE(cached_actor_reply(cache(), disc, app_state().change_stamp(), key), nullptr) << key;
  }
  EXPECT_EQ(call("render3d_character", R"({"chunk":3,"pack":6,"index":2})").text,
            R"({"code":"CHARACTER_UNKNOWN","message":"npc/6 has no character 2"})");
}

}  // namespace
}  // namespace tw::editor::commands
