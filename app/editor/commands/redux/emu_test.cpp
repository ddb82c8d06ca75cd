#include "editor/commands/redux/emu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <csignal>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/redux/emu_commands_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/redux/push.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/testing/fake_redux.hpp"
#include "editor/settings/settings.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

class EmuSetupCommands : public testing::EmuHomeFixture {};
// Also the base of the warp and push suites below, which need the same open disc and web server
// but their own suite names.
class EmuDiscCommands : public testing::EmuDiscFixture {};
#ifdef TW_FAKE_REDUX_PROGRAM
class EmuLaunchCommands : public testing::EmuLaunchFixture {};
#endif

using dispatch::testing::Answer;
using testing::call_command;
using dispatch::testing::json_quoted;

// Follows one connection through its states: null before attaching, a full status while attached,
// a reduced one when the game gives no field, and null again after detaching.
TEST(EmuCommandsTest, ConnectReportsAndDisconnects) {
  auto app = make_app({});
  auto handler = make_command_handler(app);
  redux::testing::FakeGame game;
  redux::testing::FakeRedux fake(redux::testing::game_handler(game));
  const std::string port = std::to_string(fake.port());

  Answer a = call_command(handler, "emu_status", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, "null");

  a = call_command(handler, "emu_connect", R"({"port":)" + port + "}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, R"({"port":)" + port + R"(,"running":true,"lua":true,"chunk":39,"launched":false})");

  {
    // The web server's handler reads the same FakeGame, so the field is changed under its mutex.
    // With no field the status keeps running true but turns lua false and chunk null.
    const std::lock_guard lock(game.mutex);
    game.field.reset();
  }
  a = call_command(handler, "emu_status", "{}");
  EXPECT_EQ(a.text, R"({"port":)" + port + R"(,"running":true,"lua":false,"chunk":null,"launched":false})");

  a = call_command(handler, "emu_disconnect", "{}");
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(call_command(handler, "emu_status", "{}").text, "null");

  // The port is a 16-bit argument, so 70000 is refused while the arguments are read, before a
  // connection is tried.
  a = call_command(handler, "emu_connect", R"({"port":70000})");
  EXPECT_EQ(a.text, R"({"code":"BAD_ARGUMENTS","message":"emu_connect's “port” takes a whole number from 0 to 65535, not 70000."})");
}

// Stopping must tell an attached emulator from a launched one. Here the launcher holds nothing, so
// the command still answers null and sends its event, but the connection stays and no quit request
// reaches the server.
TEST(EmuCommandsTest, StopWithNothingLaunchedKeepsTheUsersEmulatorAttached) {
  std::vector<std::string> events;
  std::mutex events_mutex;
  auto app = make_app(shell::EventSink([&](std::string_view event, std::string_view payload) {
    const std::lock_guard lock(events_mutex);
    events.push_back(std::string(event) + " " + std::string(payload));
  }));
  auto handler = make_command_handler(app);
  redux::testing::FakeGame game;
  redux::testing::FakeRedux fake(redux::testing::game_handler(game));
  const std::string port = std::to_string(fake.port());
  ASSERT_EQ(call_command(handler, "emu_connect", R"({"port":)" + port + "}").kind, Answer::Kind::Resolve);

  const Answer a = call_command(handler, "emu_stop", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, "null");
  {
    const std::lock_guard lock(events_mutex);
    EXPECT_EQ(events, std::vector<std::string>{"emu://changed null"});
  }
  // The status still names the port, which shows that the connection outlived the stop.
  EXPECT_NE(call_command(handler, "emu_status", "{}").text.find(R"("port":)" + port), std::string::npos);
  for (const auto& r : fake.requests()) EXPECT_NE(r.target, "/api/v1/lua/tw_quit");
}

TEST(EmuCommandsTest, WarpAndFlagsCheckTheirArgumentsFirst) {
  auto handler = make_command_handler(make_app({}));
  struct Case {
    const char* command;
    const char* args;
    const char* code;  // none: the glue's refusal of the arguments
  };
  // The handler has no disc, project or connection, so each code shows which check comes first.
  // Chunk 600 fails on its range although no disc is open; chunk 40 with a point gets as far as
  // the disc; chunk 40 without one needs no disc and fails on the connection.
  const Case cases[] = {
      {"emu_warp", R"({"chunk":40,"at":{"x":1,"z":2}})", nullptr},
      {"emu_warp", R"({"chunk":40,"at":[1]})", nullptr},
      {"emu_warp", R"({"chunk":40,"at":[1,2,3]})", nullptr},
      {"emu_warp", R"({"chunk":600})", "CHUNK_RANGE"},
      {"emu_warp", R"({"chunk":40,"at":[1,2]})", "NO_DISC"},
      {"emu_warp", R"({"chunk":40})", "EMU_NOT_CONNECTED"},
      {"emu_flags", "{}", "EMU_NOT_CONNECTED"},
      {"emu_load_base_state", "{}", "BAD_ARGUMENTS"},
      {"emu_load_base_state", R"({"force":1})", nullptr},
      {"emu_load_base_state", R"({"force":false})", "BASE_NONE"},
      {"emu_image_check", "{}", "BASE_NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Answer a = call_command(handler, c.command, c.args);
    if (c.code == nullptr) {
      // A value that doesn't read: BAD_ARGUMENTS naming the argument.
      EXPECT_EQ(a.kind, Answer::Kind::Reject) << a.text;
      // Looks for the command's name followed by an opening curly quote, which is where the
      // message starts to name the argument. The rest of the wording is left open.
      EXPECT_NE(a.text.find(R"({"code":"BAD_ARGUMENTS","message":")" + std::string(c.command) + "'s \u201C"),
                std::string::npos)
          << a.text;
    } else {
      EXPECT_EQ(a.kind, Answer::Kind::Reject);
      EXPECT_NE(a.text.find(c.code), std::string::npos) << a.text;
    }
  }
}

TEST(EmuCommandsTest, TheScreenshotIsTheEmulatorsBytes) {
  auto handler = make_command_handler(make_app({}));
  EXPECT_NE(call_command(handler, "emu_screenshot", "{}").text.find("EMU_NOT_CONNECTED"), std::string::npos);

  // Bytes of every value, in a body larger than one read.
  std::string picture(3 * 16'384 + 7, '\0');
  // 7 and 256 share no factor, so any 256 bytes in a row hold each value once: index 36 gives 252
  // and index 37 gives 259, which wraps to 3. Zero bytes and bytes above 127 would show up a reply
  // handled as text.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  // The handler below captures this by reference and reads it at each request, so setting it to
  // 503 later changes the next reply without a new server or connection.
  unsigned status = 200;
  redux::testing::FakeGame game;
  const auto serve_game = redux::testing::game_handler(game);
  // Replaces only the picture's reply. Other requests go on to the ordinary game handler, which
  // emu_connect needs to succeed.
  redux::testing::FakeRedux fake([&](const redux::testing::FakeRequest& r) {
    return r.target == "/api/v1/screen/still" ? redux::testing::http_reply(status, picture) : serve_game(r);
  });
  ASSERT_EQ(call_command(handler, "emu_connect", R"({"port":)" + std::to_string(fake.port()) + "}").kind,
            Answer::Kind::Resolve);
  Answer a = call_command(handler, "emu_screenshot", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), picture);
  status = 503;
  a = call_command(handler, "emu_screenshot", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Reject);
  EXPECT_NE(a.text.find("PCSX-Redux didn't answer: screen/still answered 503"), std::string::npos) << a.text;
}

TEST(EmuCommandsTest, TheShutDownQuitsTheLaunchedEmulator) {
  auto app = make_app({});
  // The stand-in ends the program when asked to quit, as the script does.
  std::atomic<pid_t> quitting{0};
  // The server has to exist before the launch is recorded, because the record takes its port,
  // while the pid is known only after the spawn. The atomic bridges the two. It must be set before
  // a request arrives, since kill with pid 0 signals the test's own process group.
  redux::testing::FakeRedux fake([&](const redux::testing::FakeRequest&) {
    ::kill(quitting.load(), SIGTERM);
    return redux::testing::http_reply(200, "");
  });
  // A sleep of 600 seconds doesn't end by itself within the test, so the program ends here only
  // because something stops it.
  auto child = core::platform::ChildProcess::spawn("/bin/sleep", {.args = {"600"}});
  ASSERT_TRUE(child.has_value());
  // Read before the child is moved into the launcher below, which owns the process from then on.
  quitting = child->pid();
  auto& launcher = *app->states.find<redux::Launcher>();
  redux::store_launched_redux(launcher, redux::LaunchedRedux{std::move(*child), "/g.bin", "/none.log", fake.port(), true});
  // The join lets the shut-down finish before the launcher and the request list are looked at.
  std::thread([&] { shut_down(*app); }).join();
  EXPECT_EQ(redux::launched_port(launcher), std::nullopt);
  // Exactly one request: the shut-down asks to quit once and sends nothing else to the server.
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].target, "/api/v1/lua/tw_quit");
}

// A path that leads nowhere is not an error of emu_set_path: the command resolves and the report
// says ok false with the reason. Only a bad “which” is rejected, and it is matched by case, so
// “Redux” fails where “redux” passes.
TEST_F(EmuSetupCommands, AnswerTheReportAndTheScriptCommand) {
  auto handler = make_command_handler(make_app({}));
  const std::string profile = (home_ / "data" / "com.tarnwick.editor" / "emu" / "profile").string();
  Answer a = call_command(handler, "emu_setup", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"redux":{"path":null,"ok":false,"detail":"Not chosen)")) << a.text;
  EXPECT_TRUE(a.text.ends_with(R"(,"profile":")" + profile + R"(","launched":null,"exited":null})")) << a.text;

  a = call_command(handler, "emu_set_path", R"({"which":"redux","path":"/nowhere/pcsx-redux"})");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"redux":{"path":"/nowhere/pcsx-redux","ok":false,"detail":"pcsx-redux )" "\u00b7" R"( not found"})"))
      << a.text;
  a = call_command(handler, "emu_set_path", R"({"which":"Redux"})");
  EXPECT_EQ(a.kind, Answer::Kind::Reject);
  EXPECT_NE(a.text.find("BAD_ARGUMENTS"), std::string::npos) << a.text;

  a = call_command(handler, "emu_redux_lua", R"({"port":8080})");
  // The answer comes from the port argument alone: nothing has been connected or launched here.
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_NE(a.text.find(R"("command":"pcsx-redux -webserver -webserver-port 8080 -dofile )"), std::string::npos) << a.text;
}

// Both paths live in the same saved settings, so setting one means keeping the other. If two calls
// could each load the settings, change their own path and save, the later save would bring back an
// old value of the other path.
TEST_F(EmuSetupCommands, TwoPathsSetAtOnceAreBothKept) {
  auto handler = make_command_handler(make_app({}));
  std::vector<std::thread> writers;
  for (const char* which : {"redux", "bios"}) {
    writers.emplace_back([&handler, which] {
      for (int i = 0; i < 10; ++i) {
        // Each thread writes its paths in order, from /p/redux0 to /p/redux9 for instance, so the
        // values ending in 9 must be the ones left once both threads are joined.
        const std::string args = std::string(R"({"which":")") + which + R"(","path":"/p/)" + which + std::to_string(i) + R"("})";
        EXPECT_EQ(call_command(handler, "emu_set_path", args).kind, Answer::Kind::Resolve);
      }
    });
  }
  for (auto& t : writers) t.join();
  const auto saved = settings::load_settings().emulator;
  EXPECT_EQ(saved.redux_path, "/p/redux9");
  EXPECT_EQ(saved.bios_path, "/p/bios9");
}

#ifdef TW_FAKE_REDUX_PROGRAM

TEST_F(EmuLaunchCommands, ChecksComeBeforeAnythingStarts) {
  struct Case {
    const char* image;
    const char* code;
    std::string message;  // empty: not compared
  };
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.image);
    const Answer a = call("emu_launch", launch_args(c.image));
    ASSERT_EQ(a.kind, Answer::Kind::Reject) << a.text;
    EXPECT_NE(a.text.find(c.code), std::string::npos) << a.text;
    if (!c.message.empty()) EXPECT_NE(a.text.find(json_quoted(c.message)), std::string::npos) << a.text;
    EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});
  };
  // The fresh home has no emulator chosen, and that is reported before the missing base. After
  // choose_emulator the same image gets as far as BASE_NONE.
  check({R"({"kind":"base"})", "EMU_SETUP_MISSING", ""});
  choose_emulator();
  check({R"({"kind":"base"})", "BASE_NONE", "This project isn't built on a base."});
  check({R"({"kind":"build","number":7})", "NO_PROJECT", "Open a project first."});
  open_project();
  // Three ways for a build to lack an image. Build 1 loses its bin file, build 2 has a game.cue on
  // disk but none in its record, and build 3 keeps its bin but loses the cue its record names. The
  // first two answer BUILD_NO_IMAGE and the third EMU_NO_IMAGE with the path.
  const auto one = add_build(1);
  const auto two = add_build(2, false);
  const auto three = add_build(3);
  std::filesystem::remove(one / "game.bin");
  std::filesystem::remove(three / "game.cue");
  const Case cases[] = {
      {R"({"kind":"build","number":7})", "BUILD_NOT_FOUND", "The project has no build #7."},
      {R"({"kind":"build","number":1})", "BUILD_NO_IMAGE", "Build #1 has no disc image on disk any more."},
      {R"({"kind":"build","number":2})", "BUILD_NO_IMAGE", "Build #2 has no disc image on disk any more."},
      {R"({"kind":"build","number":3})", "EMU_NO_IMAGE", (three / "game.cue").string() + " isn't there."},
  };
  for (const Case& c : cases) check(c);
  // An unknown kind is refused while the arguments are read. No events are taken between here and
  // the empty check further down, so that check also proves that this refusal sent none.
  EXPECT_NE(call("emu_launch", launch_args(R"({"kind":"disc"})")).text.find("BAD_ARGUMENTS"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(profile() / "fake-starts")) << "nothing was started";

  // A second launch while one starts is refused at once, without an event.
  launcher().starting = true;
  // Build 7 doesn't exist, so an answer of EMU_LAUNCH_BUSY instead of BUILD_NOT_FOUND shows that
  // the busy flag is looked at before the image.
  const Answer busy = call("emu_launch", launch_args(R"({"kind":"build","number":7})"));
  EXPECT_NE(busy.text.find(R"("EMU_LAUNCH_BUSY")"), std::string::npos) << busy.text;
  EXPECT_NE(busy.text.find("PCSX-Redux is already starting."), std::string::npos) << busy.text;
  EXPECT_TRUE(take_events().empty());
  // The flag belongs to the launch that set it. A refused one must leave it alone, or a third
  // launch could start beside the first.
  EXPECT_TRUE(launcher().starting);
}

TEST_F(EmuLaunchCommands, LaunchAttachShowAndStop) {
  choose_emulator();
  open_project();
  const auto dir = add_build(4);
  const std::string cue = (dir / "game.cue").string();
  Answer a = call("emu_launch", launch_args(R"({"kind":"build","number":4})", true));
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});
  const auto port = redux::launched_port(launcher());
  ASSERT_TRUE(port);
  const std::string p = std::to_string(*port);
  // No base, no disc: no boot state is loaded.
  EXPECT_NE(a.text.find(R"(,"port":)" + p + R"(,"image":)" + json_quoted(cue) + R"(,"headless":true},"status":{"port":)" +
                        p + R"(,"running":true,"lua":true,"chunk":39,"launched":true},"state":null,"stateError":null,"ms":)"),
            std::string::npos)
      << a.text;
  EXPECT_EQ(call("emu_status", "{}").text, R"({"port":)" + p + R"(,"running":true,"lua":true,"chunk":39,"launched":true})");
  a = call("emu_screenshot", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), "still picture of " + cue);

  // A second launch quits the first and starts on a new port.
  a = call("emu_launch", launch_args(R"({"kind":"build","number":4})"));
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  const auto second = redux::launched_port(launcher());
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *port);
  EXPECT_NE(core::testing::file_text(profile() / "redux-output.log").find("on port " + std::to_string(*second)),
            std::string::npos);

  EXPECT_EQ(call("emu_stop", "{}").text, "null");
  EXPECT_EQ(redux::launched_port(launcher()), std::nullopt);
  // Unlike an emulator the user started, a launched one is detached when it is stopped, so the
  // status goes back to null.
  EXPECT_EQ(call("emu_status", "{}").text, "null");
  EXPECT_NE(core::testing::file_text(profile() / "redux-output.log").find("asked to quit"), std::string::npos);
  // Drops the events of the second launch and of the stop, so that the last check counts only
  // those of the wrong-disc launch.
  take_events();

  // An emulator running another game is quit and not attached.
  std::ofstream(profile() / "fake-mode") << "wrong-disc";
  a = call("emu_launch", launch_args(R"({"kind":"build","number":4})"));
  EXPECT_NE(a.text.find("EMU_WRONG_DISC"), std::string::npos) << a.text;
  // A launch that fails after the program has started must leave neither a process in the launcher
  // nor a connection.
  EXPECT_EQ(redux::launched_port(launcher()), std::nullopt);
  EXPECT_EQ(call("emu_status", "{}").text, "null");
  EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});
}

// Closing the editor asks the emulator it launched to quit through the
// handler script, and it ends by itself.
TEST_F(EmuLaunchCommands, TheShutDownQuitsALaunchedEmulatorThroughItsScript) {
  choose_emulator();
  open_project();
  add_build(5);
  const Answer a = call("emu_launch", launch_args(R"({"kind":"build","number":5})"));
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  std::thread([&] { shut_down(*app_); }).join();
  EXPECT_EQ(redux::launched_port(launcher()), std::nullopt);
  EXPECT_NE(core::testing::file_text(profile() / "redux-output.log").find("asked to quit"), std::string::npos);
}

#endif

// A disc whose chunk 39 has no floor anywhere and whose chunk 40 is floor at
// height -8 everywhere.
class EmuWarpCommands : public EmuDiscCommands {
 protected:
  void SetUp() override {
    EmuDiscCommands::SetUp();
    disc_ = core::testing::DiscBuilder()
                .file("npc/7", core::Bytes(2048, 0x17))
                .chunk(39, core::testing::walk_layer_chunk(core::testing::height_layer(-1)))
                .chunk(40, core::testing::walk_layer_chunk(core::testing::height_layer(-8)))
                .build();
    std::filesystem::create_directories(home_ / "warp-disc");
    written_ = disc_.write(home_ / "warp-disc");
    game_.image_sectors = disc_.sectors;
  }
  std::size_t warps() {
    const std::lock_guard lock(game_.mutex);
    return game_.warps.size();
  }
};

TEST_F(EmuWarpCommands, TheGroundIsFoundBeforeTheEmulatorIsAsked) {
  open_disc();
  // No ground near the point: refused before the connection is looked at.
  Answer a = call("emu_warp", R"({"chunk":39,"at":[0,0]})");
  ASSERT_EQ(a.kind, Answer::Kind::Reject) << a.text;
  EXPECT_NE(a.text.find("EMU_NO_GROUND"), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("Chunk 39 has no ground the Knight can stand on near x 0, z 0."), std::string::npos) << a.text;
  connect();
  // The same refusal with an emulator attached. The count of zero warps below shows that nothing
  // was sent to it.
  a = call("emu_warp", R"({"chunk":39,"at":[100,-100]})");
  EXPECT_NE(a.text.find("near x 100, z -100."), std::string::npos) << a.text;
  EXPECT_EQ(warps(), 0u);

  // A point past the chunk's edge is looked for at the edge, and the spot
  // the Knight is put on is the one the world's own search answers.
  a = call("emu_warp", R"({"chunk":40,"at":[5000,-5000]})");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  const Answer spot = call("world_stand_spot", R"({"chunk":40,"x":5000,"z":-5000})");
  ASSERT_EQ(spot.kind, Answer::Kind::Resolve) << spot.text;
  // The answer must equal that of world_stand_spot, so that the two commands can't drift apart in
  // where they put the Knight. The asked x 5000 becomes 2032 and z -5000 becomes -2048, the
  // outermost spots on those sides, and “moved” is true because the spot isn't the point asked
  // for.
  EXPECT_EQ(a.text, R"({"chunk":40,"arrived":true,"at":)" + spot.text + "}");
  EXPECT_EQ(spot.text, R"({"x":2032,"h":-8,"z":-2048,"moved":true})");
  EXPECT_EQ(warps(), 1u);
  // Without a point the warp needs no ground: chunk 39 is warped to.
  a = call("emu_warp", R"({"chunk":39,"at":null})");
  EXPECT_EQ(a.text, R"({"chunk":39,"arrived":true,"at":null})");
}

class EmuPushCommands : public EmuDiscCommands {};

TEST_F(EmuPushCommands, PlansEveryFileBeforeSendingAny) {
  const auto code_of = [&](std::string_view args) {
    const Answer a = call("emu_push", args);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << a.text;
    return a.text;
  };
  // No disc is open and nothing is attached, and the disc is asked for first. Once it is open, the
  // same call fails on the connection.
  EXPECT_NE(code_of(R"({"ids":[],"reload":false})").find("NO_DISC"), std::string::npos);
  open_disc();
  EXPECT_NE(code_of(R"({"ids":[],"reload":false})").find("EMU_NOT_CONNECTED"), std::string::npos);
  connect();
  // 524 and 1327 are no chunk ids: looked up in the table, where they aren't.
  for (const char* id : {"chunk/524", "chunk/1327", "EXE"}) {
    // The valid npc/7 stands ahead of the unknown id. Were files sent as they are looked up, its
    // patch would be recorded before the refusal; the empty patch list after the loop rules that
    // out.
    const std::string text = code_of(R"({"ids":["npc/7",")" + std::string(id) + R"("],"reload":true})");
    EXPECT_NE(text.find(R"("TABLE_UNKNOWN_ENTRY")"), std::string::npos) << text;
    EXPECT_NE(text.find("No file " + std::string(id) + " on the disc."), std::string::npos) << text;
  }
  EXPECT_TRUE(patches().empty());
  EXPECT_NE(call("emu_push", R"({"ids":[]})").text.find(R"("BAD_ARGUMENTS")"), std::string::npos) << "reload left out";
  // An empty list still checks the game and reads the disc's size.
  const Answer a = call("emu_push", R"({"ids":[],"reload":true})");
  // With nothing pushed there is no reload either, although it was asked for: “reloaded” is null.
  EXPECT_TRUE(a.text.starts_with(R"({"pushed":[],"skipped":[],"reloaded":null,"ms":)")) << a.text;
  EXPECT_EQ(fake_.requests().back().target, "/api/v1/cd/info");
}

TEST_F(EmuPushCommands, PushesInOrderAndSkipsWithReasons) {
  open_disc();
  connect();
  const std::uint32_t npc = disc_.game_files.at("npc/7").lba;
  // Chunks lie in slots of 125 sectors, counted from the world's first sector: chunk 39 starts
  // 4875 sectors in and chunk 1400 starts 175000 in, past the end of this image.
  const std::uint32_t slot39 = disc_.world_lba + 125 * 39;
  const std::uint32_t slot1400 = disc_.world_lba + 125 * 1400;
  // The file has 6044 bytes, which round up to 3 sectors. The patch therefore carries 6144 bytes.
  const std::string npc_item = R"({"id":"npc/7","lba":)" + std::to_string(npc) + R"(,"sectors":3,"staged":false})";
  const std::string chunk_item = R"({"id":"chunk/39","lba":)" + std::to_string(slot39) + R"(,"sectors":125,"staged":false})";
  const std::string exe_skip =
      R"({"id":"exe","code":"EMU_PUSH_EXE","reason":"The game reads the EXE once at boot. Build a disc image to test it."})";
  // The exe and chunk 1400 are skipped with a reason while the rest still goes, and npc/7, listed
  // twice, is sent twice in the order given.
  Answer a = call("emu_push", R"({"ids":["exe","npc/7","chunk/39","npc/7","chunk/1400"],"reload":false})");
  EXPECT_TRUE(a.text.starts_with(
      R"({"pushed":[)" + npc_item + "," + chunk_item + "," + npc_item + R"(],"skipped":[)" + exe_skip +
      R"(,{"id":"chunk/1400","code":"EMU_PUSH_PAST_END","reason":"It sits at LBA )" + std::to_string(slot1400) +
      R"(, past the end of the image Redux has loaded. Build a disc image with it and load that."}],"reloaded":null,"ms":)"))
      << a.text;
  using Patches = std::vector<std::pair<std::uint32_t, std::size_t>>;
  // A chunk's 125 sectors go in pieces of 64 sectors at most.
  EXPECT_EQ(patches(), (Patches{{npc, 6144}, {slot39, 131'072}, {slot39 + 64, 124'928}, {npc, 6144}}));
  for (const auto& r : fake_.requests()) EXPECT_FALSE(r.target.starts_with("/api/v1/lua/tw_warp")) << "no reload";

  // Without the image's size nothing lies past its end.
  {
    const std::lock_guard lock(game_.mutex);
    game_.image_sectors.reset();
  }
  // The same chunk was skipped a moment ago. The size reported by the emulator is the only thing
  // that marked it as past the end, so without one it is pushed.
  a = call("emu_push", R"({"ids":["chunk/1400"],"reload":false})");
  EXPECT_NE(a.text.find(R"("skipped":[])"), std::string::npos) << a.text;
  EXPECT_EQ(patches(), (Patches{{slot1400, 131'072}, {slot1400 + 64, 124'928}}));

  // The project's copy is what goes, and one that grew is skipped.
  ASSERT_EQ(call("project_create", R"({"name":"Demo","parent":)" + json_quoted((home_ / "p").string()) + "}").kind,
            Answer::Kind::Resolve);
  auto& state = *app_->states.find<state::AppState>();
  // 6145 bytes need a fourth sector and are skipped. 2048 bytes fit, yet the patch still covers
  // the whole extent of 3 sectors, 6144 bytes, rather than only the one sector the new file fills.
  for (const std::size_t size : {3 * 2048 + 1, 2048}) {
    auto staged = project::stage_project_file(state, state.lock_edits(), "npc/7", core::Bytes(size, 0x77), "editor");
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    a = call("emu_push", R"({"ids":["npc/7"],"reload":false})");
    if (size > 3 * 2048) {
      EXPECT_NE(a.text.find(R"("skipped":[{"id":"npc/7","code":"EMU_PUSH_GREW","reason":"It needs 4 sectors and its extent has 3. Build a disc image to test it."}])"),
                std::string::npos)
          << a.text;
      EXPECT_TRUE(patches().empty());
    } else {
      EXPECT_NE(a.text.find(R"("staged":true)"), std::string::npos) << a.text;
      EXPECT_EQ(patches(), (Patches{{npc, 6144}}));
    }
  }
}

// Edits writing one mark into both files land while pushes are planned:
// each plan holds both files with one mark, as one edit left them.
TEST_F(EmuPushCommands, EveryFileGoesAsOneEditLeftThem) {
  open_disc();
  connect();
  ASSERT_EQ(call("project_create", R"({"name":"Demo","parent":)" + json_quoted((home_ / "p").string()) + "}").kind,
            Answer::Kind::Resolve);
  auto& state = *app_->states.find<state::AppState>();
  auto& connection = *app_->states.find<redux::EmuConnection>();
  std::atomic<bool> done{false};
  std::thread editor([&] {
    // Both files are staged in one call with the same mark, so a plan that finds two different
    // marks has read one file before an edit and the other after it.
    for (std::uint8_t mark = 1; mark <= 30; ++mark) {
      std::vector<project::FileBytes> files;
      files.push_back({"npc/7", core::Bytes(2048, mark)});
      files.push_back({"chunk/39", core::Bytes(2048, mark)});
      auto staged = project::stage_project_files(state, state.lock_edits(), std::move(files), "editor");
      EXPECT_TRUE(staged.has_value()) << staged.error().message;
    }
    done.store(true);
  });
  const std::vector<std::string> ids{"npc/7", "chunk/39"};
  std::uint32_t plans = 0;
  std::vector<std::string> torn;
  // The second condition makes sure that at least one plan is made even if the editor thread
  // finishes before the loop begins.
  while (!done.load() || plans == 0) {
    // Calls the planning step directly, since its items carry the bytes to compare. Planning sends
    // nothing, as the empty patch list at the end confirms.
    auto plan = redux::plan_push(state, connection, ids, false);
    ++plans;
    if (!plan || plan->items.size() != 2) {
      torn.push_back(plan ? "items missing" : plan.error().message);
      continue;
    }
    const redux::PushItem& pack = plan->items[0];
    const redux::PushItem& chunk = plan->items[1];
    // Before the first edit both are the disc's, with bytes of their own.
    const bool both_staged = pack.file.staged && chunk.file.staged;
    // Torn means that only one file is staged, or that both are but start with different marks,
    // such as 4 and 5. Unstaged files aren't compared, because the disc gives them 0x17 and 0x39.
    if (pack.file.staged != chunk.file.staged || (both_staged && pack.bytes.front() != chunk.bytes.front())) {
      torn.push_back(fmt::format("npc/7 {:#x}, chunk/39 {:#x}", pack.bytes.front(), chunk.bytes.front()));
    }
  }
  // The thread uses state and done by reference, so it must end before they go out of scope.
  editor.join();
  // The streamed part is evaluated only when the check fails, and then the list has a first entry
  // to read.
  EXPECT_TRUE(torn.empty()) << torn.size() << " of " << plans << ", first: " << torn.front();
  EXPECT_TRUE(patches().empty());
}

TEST_F(EmuPushCommands, AReloadMakesTheGameReEnterItsChunk) {
  open_disc();
  connect();
  const auto last_warp = [&] {
    const std::lock_guard lock(game_.mutex);
    return game_.warps.empty() ? std::string() : game_.warps.back();
  };
  Answer a = call("emu_push", R"({"ids":["npc/7","chunk/39"],"reload":true})");
  EXPECT_NE(a.text.find(R"("reloaded":39,"ms":)"), std::string::npos) << a.text;
  // The warp names the chunk to enter and, after “reload=”, the pushed chunk whose data has to be
  // loaded again. The next push holds no chunk, so that part stays empty.
  EXPECT_TRUE(last_warp().ends_with("&chunk=39&reload=39")) << last_warp();
  // Only other files: the game still walks in again, reloading no chunk.
  a = call("emu_push", R"({"ids":["npc/7"],"reload":true})");
  EXPECT_NE(a.text.find(R"("reloaded":39,"ms":)"), std::string::npos) << a.text;
  EXPECT_TRUE(last_warp().ends_with("&chunk=39&reload=")) << last_warp();

  // No reload when the game isn't standing on a loaded field map, or without
  // the handler script.
  const std::size_t warps = game_.warps.size();
  // The first two fields differ in their flags and last number, and neither counts as standing on
  // a loaded field map. The unset one is the state in which emu_status reports lua false.
  for (const std::optional<std::string> field :
       {std::optional<std::string>("39 36,37,38,39 1,1,1,1 0 0 2"), std::optional<std::string>("39 36,37,38,39 1,1,1,0 0 0 1"),
        std::optional<std::string>()}) {
    {
      const std::lock_guard lock(game_.mutex);
      game_.field = field;
    }
    a = call("emu_push", R"({"ids":["chunk/39"],"reload":true})");
    // The push still answers with its report: a reload that can't be done is told by null and not
    // by an error.
    EXPECT_NE(a.text.find(R"("reloaded":null,"ms":)"), std::string::npos) << a.text;
  }
  EXPECT_EQ(game_.warps.size(), warps);
}

}  // namespace
}  // namespace tw::editor::commands
