#include "editor/commands/play/play_tools.hpp"

#include <gtest/gtest.h>


#include "editor/commands/play/play_session_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

TEST(PlayToolStatus, TheStatusCondensed) {
  struct Case {
    const char* what;
    PlayStatus status;
    const char* want;
  };
  PlayStatus project;
  project.running = true;
  project.chunk = 78;
  project.knight = std::array<std::int16_t, 3>{-12, 40, 300};
  project.stats.frames = 1234;
  project.stats.fps = 59.94;
  PlayStatus build = project;
  build.build = 3;
  build.paused = true;
  build.chunk.reset();
  build.knight.reset();
  build.stats.fps = 29.95;
  build.error = "bad opcode";
  PlayStatus stopped;
  stopped.build = 3;  // no session: what it ran is not said
  stopped.booting = true;
  PlayStatus died;
  died.stopped = "The emulator program stopped (it ended on signal 9 (SIGKILL)).";
  PlayStatus faulted_then_running = project;
  faulted_then_running.stopped = died.stopped;  // a new game runs: the old stop is no error of it
  const Case cases[] = {
      {"a game on the project", project,
       R"({"booting":false,"chunk":78,"error":null,"fps":59.9,"frame":1234,"knight":[-12,40,300],"paused":false,)"
       R"("running":true,"runs":"project"})"},
      {"a build as built", build,
       R"({"booting":false,"chunk":null,"error":"bad opcode","fps":30.0,"frame":1234,"knight":null,"paused":true,)"
       R"("running":true,"runs":"build #3"})"},
      {"no game", stopped,
       R"({"booting":true,"chunk":null,"error":null,"fps":0.0,"frame":0,"knight":null,"paused":false,)"
       R"("running":false,"runs":null})"},
      {"no game since the program died", died,
       R"({"booting":false,"chunk":null,"error":"The emulator program stopped (it ended on signal 9 (SIGKILL)).",)"
       R"("fps":0.0,"frame":0,"knight":null,"paused":false,"running":false,"runs":null})"},
      {"a game after one that died", faulted_then_running,
       R"({"booting":false,"chunk":78,"error":null,"fps":59.9,"frame":1234,"knight":[-12,40,300],"paused":false,)"
       R"("running":true,"runs":"project"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::json::to_text(play_status_json(c.status)), c.want) << c.what;
  }
}

// The wait for the village on a clock of its own: a status every 250 ms until
// the game stands on a chunk with no boot run going, or 50 s; an error, or an
// opening that plays on without reaching any field map, ends it sooner as a
// failure with its code.
TEST(PlayToolStatus, TheVillageWaitStopsAtTheFirstAnswer) {
  PlayStatus booting;
  booting.running = true;
  booting.booting = true;
  PlayStatus on_chunk_booting = booting;
  on_chunk_booting.chunk = 1;
  PlayStatus village = booting;
  village.booting = false;
  village.chunk = 78;
  PlayStatus failed = booting;
  failed.booting = false;
  failed.error = "the opening didn't reach the village in 12000 frames";
  struct Case {
    const char* what;
    std::vector<PlayStatus> statuses;  // the last one repeats
    std::uint64_t frames_per_read;
    std::size_t reads;
    std::optional<std::uint32_t> chunk;
    std::string error;
  };
  const std::string no_field = "The opening played 6000 frames without reaching any field map, so it can't reach the "
                               "village on this disc; start with village false to see what the game shows. "
                               "(PLAY_NO_VILLAGE)";
  const Case cases[] = {
      {"the village", {booting, booting, on_chunk_booting, village}, 0, 4, 78, ""},
      {"an error", {booting, failed}, 0, 2, std::nullopt,
       "The game couldn't be played to the village: the opening didn't reach the village in 12000 frames. "
       "(PLAY_NO_VILLAGE)"},
      // 50 s are up after the 200th read; only the 201st is past them.
      {"never there, the game paused", {booting}, 0, 201, std::nullopt, ""},
      // 6000 frames past the first read, at 100 frames a read.
      {"an opening that goes nowhere", {booting}, 100, 61, std::nullopt, no_field},
      // A game on a field map on the way is waited for, however long it plays.
      {"on the way", {booting, on_chunk_booting, booting}, 100, 201, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto now = std::chrono::steady_clock::time_point{};
    std::size_t reads = 0;
    std::chrono::milliseconds slept{0};
    const VillageWait wait{
        [&] {
          PlayStatus s = c.statuses[std::min(reads, c.statuses.size() - 1)];
          s.stats.frames = 500 + reads * c.frames_per_read;
          ++reads;
          return s;
        },
        [&](std::chrono::milliseconds pause) {
          slept += pause;
          now += pause;
        },
        [&] { return now; },
    };
    const auto last = wait_for_village(wait);
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(slept, c.reads * kVillagePoll) << c.what;
    if (c.error.empty()) {
      ASSERT_TRUE(last.has_value()) << c.what << ": " << last.error().message;
      EXPECT_EQ(last->chunk, c.chunk) << c.what;
    } else {
      ASSERT_FALSE(last.has_value()) << c.what;
      EXPECT_EQ(last.error().message + " (" + last.error().code + ")", c.error) << c.what;
    }
  }
  // A client's default request limit is a minute: the start answers within it.
  EXPECT_LT(kVillageWaitLimit + kVillagePoll + kStatusReadLimit, std::chrono::milliseconds(60'000));
}

// After the start answered: a game on no field map is booted to the village,
// whether it just started or already ran; one booting is waited for.
TEST(PlayToolStatus, WhatTheStartDoesNext) {
  struct Case {
    const char* what;
    bool village;
    std::optional<std::uint32_t> chunk;
    bool booting;
    VillageStep step;
  };
  const Case cases[] = {
      {"power-on asked", false, std::nullopt, false, VillageStep::Reply},
      {"on a field map", true, 78, false, VillageStep::Reply},
      {"running on no field map", true, std::nullopt, false, VillageStep::Boot},
      {"a boot run under way", true, std::nullopt, true, VillageStep::Wait},
  };
  for (const Case& c : cases) {
    PlayStatus status;
    status.running = true;
    status.chunk = c.chunk;
    status.booting = c.booting;
    EXPECT_EQ(village_step(status, c.village), c.step) << c.what;
  }
}

// The play tools over the editor's session, with the scripted emulator host.
class PlayTools : public ::testing::Test {
 protected:
  void SetUp() override {
    app = make_app(events.sink());
    handler = make_command_handler(app);
    inproc = app->states.find<InProc>();
  }
  void TearDown() override { stop_session(*inproc); }

  void open_disc() {
    auto link = std::make_shared<TestLink>();
    const std::string args = R"({"path":)" + dispatch::testing::json_quoted(written.cue.string()) +
                             R"(,"verify":false,"onEvent":{"__channel":9}})";
    ASSERT_TRUE(handler(dispatch::testing::json_call(link, "disc_open", args), shell::Responder(link, 1)));
    const auto a = link->wait(1);
    ASSERT_TRUE(a && a->kind == Answer::Kind::Resolve) << (a ? a->text : "no answer");
  }
  // The tool's JSON reply as text, or "CODE: sentence".
  std::string tool(core::CommandResult<mcp::ToolOutput> (*body)(dispatch::App&, const core::json::Value&),
                   std::string_view arguments = "{}") {
    auto parsed = core::json::parse(arguments);
    EXPECT_TRUE(parsed) << arguments;
    auto out = body(*app, parsed.value_or(core::json::Value()));
    if (!out) return out.error().code + ": " + out.error().message;
    if (const auto* value = std::get_if<core::json::Value>(&*out)) return core::json::to_text(*value);
    return "picture";
  }
  core::json::Value status_of(std::string_view text) {
    auto parsed = core::json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(core::json::Value());
  }
  std::uint32_t host_pid() { return session_status(*inproc).stats.host_pid; }

  testing::PlayHome place{"picture"};
  core::testing::TempDir& home = place.home;
  core::testing::WrittenDisc& written = place.written;
  testing::RunningEvents events;
  std::shared_ptr<dispatch::App> app;
  shell::CommandHandler handler;
  InProc* inproc = nullptr;
};

TEST_F(PlayTools, WithoutAGame) {
  const char* not_running = "INPROC_NOT_RUNNING: Start the game on the Play screen first.";
  EXPECT_EQ(tool(&play_start_tool), "NO_DISC: No disc is open.");
  EXPECT_EQ(tool(&play_start_tool, R"({"village":"yes"})"),
            R"(BAD_ARGUMENTS: invalid type: string "yes", expected a boolean)");
  EXPECT_EQ(tool(&play_start_tool, "[1, true, 3]"), "BAD_ARGUMENTS: invalid length 3, expected fewer elements in array");
  const core::json::Value idle = status_of(tool(&play_status_tool, "[1]"));
  EXPECT_EQ(*idle.find("running"), core::json::Value(false));
  EXPECT_EQ(*idle.find("runs"), core::json::Value(nullptr));
  EXPECT_EQ(tool(&play_screenshot_tool, "\"any\""), not_running);
  EXPECT_EQ(tool(&play_press_tool, "{}"), "BAD_ARGUMENTS: missing field `buttons`");
  EXPECT_EQ(tool(&play_press_tool, R"({"buttons":["up"],"frames":-1})"),
            "BAD_ARGUMENTS: invalid value: integer `-1`, expected u32");
  // The button names are the press's to check, before it looks for a game.
  EXPECT_EQ(tool(&play_press_tool, R"({"buttons":["jump"]})"),
            R"(INPROC_BUTTON: No PS1 button "jump": use up, down, left, right, cross, circle, square, triangle, l1, )"
            "r1, l2, r2, start, select.");
  EXPECT_EQ(tool(&play_press_tool, R"([["CROSS"]])"), "BAD_ARGUMENTS: invalid length 1, expected struct A with 2 elements");
  EXPECT_EQ(tool(&play_press_tool, R"([["CROSS"],null])"), not_running);
  EXPECT_EQ(tool(&play_warp_tool, R"({"chunk":79})"), not_running);
  EXPECT_EQ(tool(&play_sync_tool, R"({"reload":false})"), not_running);
  EXPECT_EQ(tool(&play_sync_tool, R"({"reload":1})"), "BAD_ARGUMENTS: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(tool(&play_warp_tool, R"({"chunk":79,"x":5})"), "BAD_ARGUMENTS: Give both x and z, or neither.");
  EXPECT_EQ(tool(&play_warp_tool, R"({"chunk":600,"x":0,"z":0})").substr(0, 13), "CHUNK_RANGE: ");
  // A stop with nothing running still tells the Play screen.
  EXPECT_EQ(tool(&play_stop_tool, "null"), R"({"stopped":true})");
  EXPECT_EQ(events.seen(), std::vector<std::string>{"false"});
}

TEST_F(PlayTools, StartAgainOnlyForAnotherImage) {
  open_disc();
  const core::json::Value first = status_of(tool(&play_start_tool, R"({"village":false})"));
  EXPECT_EQ(*first.find("running"), core::json::Value(true));
  EXPECT_EQ(*first.find("runs"), core::json::Value("project"));
  EXPECT_EQ(*first.find("booting"), core::json::Value(false));
  EXPECT_EQ(*first.find("chunk"), core::json::Value(nullptr)) << "a game from power-on is on no field map";
  const std::uint32_t pid = host_pid();
  ASSERT_NE(pid, 0u);
  const std::optional<std::string> card = session_status(*inproc).card_file;
  ASSERT_TRUE(card);

  // The project again, from power-on: the same game goes on, answered at
  // once since no boot run is asked for.
  const core::json::Value again = status_of(tool(&play_start_tool, R"({"village":false})"));
  EXPECT_EQ(*again.find("runs"), core::json::Value("project"));
  EXPECT_EQ(host_pid(), pid);
  EXPECT_EQ(events.seen(), std::vector<std::string>{"true"});

  // A build makes the project's game stop (its card saved) before the
  // build's start answers; this project has no build 3.
  EXPECT_EQ(tool(&play_start_tool, R"({"build":3})"), "NO_PROJECT: Open a project first.");
  EXPECT_FALSE(session_status(*inproc).running);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"true", "false"}));
  EXPECT_TRUE(fs::exists(*card)) << *card;
}

// A start refused on its way to the village leaves no game running: it is
// stopped as Stop stops it, the Play screen told, and the refusal says so.
// Through the tool, with a host whose opening never reaches the village;
// then the refusal's own words.
TEST_F(PlayTools, AStartThatCantReachTheVillageStopsItsGame) {
  ::setenv("TW_FAKE_HOST_MODE", "short", 1);
  open_disc();
  const std::string short_of_it = tool(&play_start_tool);
  EXPECT_TRUE(short_of_it.starts_with("PLAY_NO_VILLAGE: The game couldn't be played to the village: ")) << short_of_it;
  EXPECT_TRUE(short_of_it.ends_with(" The game it started was stopped.")) << short_of_it;
  EXPECT_FALSE(session_status(*inproc).running);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"true", "false"}));
  EXPECT_EQ(*status_of(tool(&play_status_tool)).find("running"), core::json::Value(false));

  ASSERT_NE(tool(&play_start_tool, R"({"village":false})").find(R"("running":true)"), std::string::npos);
  const core::CommandError refused =
      village_refused(*app, *inproc, core::CommandError{"PLAY_NO_VILLAGE", "The opening played 6000 frames."});
  EXPECT_EQ(refused.code, "PLAY_NO_VILLAGE");
  EXPECT_EQ(refused.message, "The opening played 6000 frames. The game it started was stopped.");
  EXPECT_FALSE(session_status(*inproc).running);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"true", "false", "true", "false"}));
  EXPECT_EQ(*status_of(tool(&play_status_tool)).find("running"), core::json::Value(false));
}

TEST_F(PlayTools, PictureAndStop) {
  open_disc();
  ASSERT_NE(tool(&play_start_tool, "[null,false]").find(R"("running":true)"), std::string::npos);
  auto shot = play_screenshot_tool(*app, core::json::Value(core::json::Array{}));
  ASSERT_TRUE(shot) << shot.error().message;
  const auto* picture = std::get_if<mcp::ToolImage>(&*shot);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->caption, "What Tarnwick's emulator shows now.");
  ASSERT_GT(picture->png.size(), 8u);
  EXPECT_EQ(std::string(picture->png.begin(), picture->png.begin() + 4), "\x89PNG");

  EXPECT_EQ(tool(&play_stop_tool), R"({"stopped":true})");
  EXPECT_FALSE(session_status(*inproc).running);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"true", "false"}));
}

TEST_F(PlayTools, PressesHoldTheButtonsAndAnswerTheStatus) {
  // A host that answers every request after its hello with a frame.
  auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"frame"}, emu::HostEventHandler([](emu::HostEvent&&) {}));
  ASSERT_TRUE(host) << host.error();
  auto session = std::make_shared<PlaySession>(home / "card1.mcd");
  session->last_report_ns = std::chrono::steady_clock::now().time_since_epoch().count();
  inproc->set_running(RunningSession{*host, session, nullptr});
  for (const char* arguments : {R"({"buttons":["CROSS","start"]})", R"({"buttons":[],"frames":1000})",
                                R"({"buttons":["up"],"frames":null})"}) {
    const core::json::Value status = status_of(tool(&play_press_tool, arguments));
    EXPECT_EQ(*status.find("running"), core::json::Value(true)) << arguments;
    EXPECT_EQ(*status.find("runs"), core::json::Value("project")) << arguments;
  }
  session->paused = true;
  EXPECT_EQ(tool(&play_press_tool, R"({"buttons":["up"]})"), "INPROC_PAUSED: Resume the game first.");
}

}  // namespace
}  // namespace tw::editor::commands
