#include "editor/commands/play/house_walk.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>


#include "editor/commands/common/house_testing.hpp"
#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/commands/play/pad_words_testing.hpp"
#include "editor/commands/play/play_tools.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

core::Bytes walk_test_exe() {
  core::testing::DiscBuilder disc;
  return disc.build().exe;
}
std::uint32_t walk_test_load_address(const core::Bytes& exe) {
  return static_cast<std::uint32_t>(exe[0x18] | exe[0x19] << 8 | exe[0x1A] << 16 | exe[0x1B] << 24);
}

TEST(DiffExePokes, RunsPastTheHeaderAtTheLoadAddress) {
  const core::Bytes old = walk_test_exe();
  ASSERT_GT(old.size(), 2048u + 64u);
  const std::uint32_t base = walk_test_load_address(old);

  auto same = diff_exe_pokes(old, old);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());

  core::Bytes header_only = old;
  header_only[0x40] ^= 0xFF;  // a byte of the header's text
  auto header = diff_exe_pokes(old, header_only);
  ASSERT_TRUE(header) << header.error().message;
  EXPECT_TRUE(header->empty()) << "the header is never poked";

  core::Bytes two_runs = old;
  for (std::size_t i : {2048u + 4u, 2048u + 5u, 2048u + 6u, 2048u + 40u}) two_runs[i] ^= 0x5A;
  two_runs[2047] ^= 1;
  auto runs = diff_exe_pokes(old, two_runs);
  ASSERT_TRUE(runs) << runs.error().message;
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0].address, base + 4);
  EXPECT_EQ((*runs)[0].bytes, core::Bytes(two_runs.begin() + 2052, two_runs.begin() + 2055));
  EXPECT_EQ((*runs)[1].address, base + 40);
  EXPECT_EQ((*runs)[1].bytes, core::Bytes{two_runs[2088]});

  core::Bytes longer = old;
  longer.resize(old.size() + 2048);
  auto grown = diff_exe_pokes(old, longer);
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error().code, "WALK_EXE_SIZE");
  EXPECT_EQ(grown.error().message, "The walk changed the EXE's size, which a running game can't take.");

  const core::Bytes junk(old.size(), 7);
  auto bad = diff_exe_pokes(junk, old);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "EXE_BAD");
}

std::string poke_text(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
  std::string text = fmt::format("poke {:08x}:", address);
  for (const std::uint8_t b : bytes) text += fmt::format(" {:02x}", b);
  return text;
}

// The walk's EXE goes into the game's memory and its sectors over the disc;
// when the host refuses the sectors, the memory gets the old bytes back and
// the patch set stays as it was.
TEST(LayWalkImage, AFailedExchangeGivesTheGameItsOldBytesBack) {
  const core::Bytes from = walk_test_exe();
  const std::uint32_t base = walk_test_load_address(from);
  core::Bytes to = from;
  to[2048 + 4] = 0xA1;
  to[2048 + 5] = 0xA2;
  to[2048 + 40] = 0xB1;
  const core::testing::TempDir dir;
  SectorMap laid;
  laid.emplace(10, core::cdrom::blank_mode2_sector(10));
  SectorMap wanted;
  wanted.emplace(20, core::cdrom::blank_mode2_sector(20));

  {
    testing::PadWords told;  // the host's notices: in this mode, only its pokes
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"no-patch"}, told.handler());
    ASSERT_TRUE(host) << host.error();
    PlaySession session(dir / "card1.mcd");
    session.patches = laid;
    auto failed = lay_walk_image(*host, session, from, to, wanted);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "INPROC_FAILED");
    EXPECT_NE(failed.error().message.find("the disc took no patches"), std::string::npos) << failed.error().message;
    const std::vector<std::string> pokes{
        poke_text(base + 4, {0xA1, 0xA2}),
        poke_text(base + 40, {0xB1}),
        poke_text(base + 4, {from[2052], from[2053]}),
        poke_text(base + 40, {from[2088]}),
    };
    EXPECT_TRUE(told.last_text_is(pokes.back()));
    EXPECT_EQ(told.words, pokes);
    EXPECT_EQ(session.patches, laid) << "the old patch set stays";

    // An EXE of another size is refused before anything reaches the game.
    core::Bytes longer = from;
    longer.resize(from.size() + 2048);
    auto refused = lay_walk_image(*host, session, from, longer, wanted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "WALK_EXE_SIZE");
    EXPECT_EQ(session.patches, laid);
    (void)host->stop_host();
    EXPECT_EQ(told.words, pokes) << "the refused EXE poked nothing";
  }
  {
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"normal"}, [](emu::HostEvent&&) {});
    ASSERT_TRUE(host) << host.error();
    PlaySession session(dir / "card1.mcd");
    session.patches = laid;
    auto done = lay_walk_image(*host, session, from, to, wanted);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(session.patches, wanted);
    (void)host->stop_host();
  }
}

class WalkOnFakeGame : public testing::FakeGame {
 protected:
  bool start_project() {
    auto disc = testing::fake_game_disc();
    if (!disc) return false;
    disc->chunk(78, core::edit::encode_chunk(core::testing::house_village_chunk()).value());
    return start_project_on_field(*disc, "Walk");
  }
  // A walk whose areas lie past the running disc's end starts the game
  // again and runs it to the village first, which took 56 s on a loaded
  // machine: its answer gets three minutes.
  Answer walk(const core::house::HouseDesign& design) {
    return call("inproc_walk", R"({"design":)" + core::json::to_text(design) + "}", std::chrono::minutes(3));
  }
  // The agents' tool: its JSON, or "CODE: message".
  std::string walk_tool(const std::string& arguments) {
    auto parsed = core::json::parse(arguments);
    EXPECT_TRUE(parsed) << arguments;
    if (!parsed) return {};
    auto out = walk_design_tool(*app, *parsed);
    if (!out) return out.error().code + ": " + out.error().message;
    return core::json::to_text(std::get<core::json::Value>(*out));
  }
  std::optional<WalkInfo> status_walk() {
    const Answer a = call("inproc_status");
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    auto status = core::json::from_text<PlayStatus>(a.text);
    EXPECT_TRUE(status) << a.text;
    return status ? status->walk : std::nullopt;
  }
};

TEST_F(WalkOnFakeGame, RefusalsLeaveTheGameAsItWas) {
  SKIP_WITHOUT_FAKE_GAME(start_project());
  core::house::HouseDesign empty;
  empty.name = "Nothing";
  EXPECT_EQ(walk(empty).text.rfind(R"({"code":"HOUSE_DESIGN","message":)", 0), 0u) << "refused before the game is touched";

  poke(0x801FDAE4, {60, 0, 0, 0});
  EXPECT_EQ(walk(test::cottage()).text,
            R"({"code":"WALK_NO_PACK","message":"The game has no NPC pack loaded here (it reads 60): walk the house from a place of the game."})");
  poke(0x801FDAE4, {7, 0, 0, 0});

  ASSERT_EQ(call("inproc_pause", R"({"paused":true})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(walk(test::cottage()).text,
            R"({"code":"INPROC_PAUSED","message":"Resume the game first: the Knight walks to the house while it runs."})");
  ASSERT_EQ(call("inproc_pause", R"({"paused":false})").kind, Answer::Kind::Resolve);

  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  EXPECT_EQ(status_walk(), std::nullopt);
  // The scratch areas: one for the outside, one per storey of the inside
  // (the cellar first), the first ids the project's new areas leave free.
  state::AppState& project = *app->states.find<state::AppState>();
  const std::uint32_t first = project.first_new_area_id();
  core::house::HouseDesign inside = test::cottage();
  inside.storeys = 2;
  inside.inside.emplace();
  inside.inside->cellar.emplace();
  const struct {
    const char* name;
    core::house::HouseDesign design;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {"no inside", test::cottage(), {first}},
      {"a cellar and two storeys", inside, {first, first + 1, first + 2, first + 3}},
  };
  for (const auto& c : cases) {
    auto picked = pick_scratch_areas(project, c.design);
    ASSERT_TRUE(picked) << c.name << ": " << picked.error().message;
    EXPECT_EQ(*picked, c.want) << c.name;
  }
  {
    auto staged = project::stage_project_file(project, project.lock_edits(), "chunk/" + std::to_string(first + 1),
                                              core::edit::encode_chunk(core::edit::new_blank_chunk(first + 1)).value(),
                                              "editor");
    ASSERT_TRUE(staged) << staged.error().message;
    auto picked = pick_scratch_areas(project, inside);
    ASSERT_TRUE(picked) << picked.error().message;
    EXPECT_EQ(*picked, (std::vector<std::uint32_t>{first, first + 2, first + 3, first + 4})) << "the project's area is skipped";
  }

  EXPECT_EQ(walk_tool("{}"), "BAD_ARGUMENTS: Give a design's id or the design.");
  const std::string missing = walk_tool(R"({"id":"nothing-saved"})");
  EXPECT_NE(missing.rfind('{', 0), 0u) << "a saved design that isn't there fails the tool: " << missing;
  // No walk: the end answers the status and does nothing else.
  const Answer ended = call("inproc_walk_end");
  EXPECT_EQ(ended.kind, Answer::Kind::Resolve) << ended.text;
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
}

TEST_F(WalkOnFakeGame, AHouseIsWalkedSyncedAndLeft) {
  SKIP_WITHOUT_FAKE_GAME(start_project());
  state::AppState& project = *app->states.find<state::AppState>();
  const auto laid_count = [&] {
    const std::lock_guard lock(running().session->patches_mutex);
    return running().session->patches.size();
  };
  const std::size_t laid = laid_count();

  // The house's area lies past the end of the running disc: the game starts
  // again on a longer one and runs to the village, and the walk begins where
  // it then stands. The restart's 90 s wait for the field map is counted on a
  // slow clock: the boot takes as long as this machine makes it.
  const shell::EventSink quiet([](std::string_view, std::string_view) {});
  auto result = walk_house(project, *inproc, quiet, test::cottage(), testing::minute_per_second_clock());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->restarted);
  EXPECT_EQ(result->walk.name, "Cottage");
  ASSERT_EQ(result->walk.areas.size(), 1u) << "a house without an inside takes one scratch area";
  const std::uint32_t area = result->walk.areas[0];
  EXPECT_TRUE(core::fs::is_new_area_chunk(area));
  EXPECT_EQ(result->walk.pack, 7u);
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(area));
  if (result->at) EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{result->at->x, result->at->h, result->at->z}));
  EXPECT_EQ(status_walk(), std::optional<WalkInfo>(result->walk));
  EXPECT_GT(laid_count(), laid) << "the house's sectors lie over the disc";
  EXPECT_EQ(project.overlay_lookup("chunk/" + std::to_string(area)), nullptr) << "nothing of a walk is staged";

  // A sync while walking keeps the house: nothing to send.
  const Answer synced = call("inproc_sync", R"({"reload":false})");
  ASSERT_EQ(synced.kind, Answer::Kind::Resolve) << synced.text;
  EXPECT_EQ(core::json::from_text<SyncResult>(synced.text).value_or(SyncResult{}).sectors, 0u) << synced.text;

  // The pages hear of each change: the walk made, then null when it ends;
  // an end with no walk emits nothing.
  std::vector<std::pair<std::string, std::string>> heard;
  const shell::EventSink sink([&](std::string_view event, std::string_view payload) {
    heard.emplace_back(std::string(event), std::string(payload));
  });
  auto again = walk_house(project, *inproc, sink, test::cottage());
  ASSERT_TRUE(again) << again.error().message;
  auto ended = end_house_walk(project, *inproc, sink);
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_EQ(ended->walk, std::nullopt);
  ASSERT_TRUE(end_house_walk(project, *inproc, sink));
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{
                       {"inproc://walk", core::json::to_text(again->walk)}, {"inproc://walk", "null"}}));
  EXPECT_EQ(status_walk(), std::nullopt);
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  EXPECT_EQ(laid_count(), laid) << "the house's sectors are withdrawn";

  // On the longer disc a walk needs no restart; a second walk keeps the
  // first one's origin, and the end takes the Knight back there.
  poke(0x80146600, {10, 0, 0, 0, 20, 0});
  const std::array<std::int16_t, 3> origin = knight();
  const Answer second = walk(test::cottage());
  ASSERT_EQ(second.kind, Answer::Kind::Resolve) << second.text;
  const auto second_result = core::json::from_text<WalkResult>(second.text);
  ASSERT_TRUE(second_result) << second.text;
  EXPECT_FALSE(second_result->restarted);
  // The agents' tool runs the same bodies.
  const std::string walked = walk_tool(R"({"design":)" + core::json::to_text(test::cottage()) + "}");
  EXPECT_NE(walked.find(R"("walk":{"areas":[)" + std::to_string(area) + R"(],"doors":0,"name":"Cottage",)"),
            std::string::npos)
      << walked;
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(area));
  EXPECT_EQ(walk_tool(R"({"leave":true})"),
            R"({"chunk":78,"knight":[)" + std::to_string(origin[0]) + "," + std::to_string(origin[1]) + "," +
                std::to_string(origin[2]) + R"(],"left":true})");
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  EXPECT_EQ(knight(), origin);
  EXPECT_EQ(status_walk(), std::nullopt);
}

// With every new-area id taken but the last, a house without an inside
// still gets that one; with none left the walk is refused and the game and
// the project stay as they were.
TEST_F(WalkOnFakeGame, NoFreeAreaRefusesTheWalk) {
  SKIP_WITHOUT_FAKE_GAME(start_project());
  state::AppState& project = *app->states.find<state::AppState>();
  const auto before = project.overlay_file_source();
  const std::uint32_t first = project.first_new_area_id();
  core::house::HouseDesign inside = test::cottage();
  inside.inside.emplace();
  const auto take_up_to = [&](std::uint32_t last) {
    state::OverlayErrors errors = before->errors;
    for (std::uint32_t id = first; id <= last; ++id) {
      errors.insert_or_assign("chunk/" + std::to_string(id), core::CoreError::io("chunk/" + std::to_string(id), "unreadable"));
    }
    project.replace_overlay(before->files, std::move(errors));
  };
  const auto laid_count = [&] {
    const std::lock_guard lock(running().session->patches_mutex);
    return running().session->patches.size();
  };
  const std::size_t laid = laid_count();
  const std::string full = R"({"code":"AREA_FULL","message":"Every new-area id is taken: there is nowhere to stand the house."})";

  take_up_to(core::fs::kNewAreaLast - 1);
  auto one = pick_scratch_areas(project, test::cottage());
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(*one, std::vector<std::uint32_t>{core::fs::kNewAreaLast});
  auto two = pick_scratch_areas(project, inside);
  ASSERT_FALSE(two) << "the inside needs a second id";
  EXPECT_EQ(two.error().code, "AREA_FULL");
  EXPECT_EQ(walk(inside).text, full);

  take_up_to(core::fs::kNewAreaLast);
  EXPECT_EQ(walk(test::cottage()).text, full);
  EXPECT_EQ(build_walk_view(project, test::cottage(), {}, 7).error().code, "AREA_FULL");
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  EXPECT_EQ(status_walk(), std::nullopt);
  EXPECT_EQ(laid_count(), laid) << "nothing was laid over the disc";
  project.replace_overlay(before->files, before->errors);
}

}  // namespace
}  // namespace tw::editor::commands
