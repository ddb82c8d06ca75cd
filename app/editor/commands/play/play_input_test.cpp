/*
 * Checks the override filters and the press limits as plain functions, then drives the input,
 * sound, pause, press and reset commands as JSON text through a real dispatcher. The fixture
 * points the settings and data folders at a temporary folder, so a test can read back with
 * load_settings what a command stored. run() puts a session straight into the InProc, backed by a
 * fake host whose mode word decides how it replies, so no game is booted. Events from the app are
 * gathered in a list behind a mutex and compared with the answers.
 */
#include "editor/commands/play/play_input.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/commands/play/pad_words_testing.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using namespace std::chrono_literals;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using Names = std::map<std::string, std::string>;

// Names and codes are matched by case: "Select" and "South" are dropped. "up" goes because ArrowUp
// is its default, "Key C" because of the space, and 33 letters because the limit is 32, which "l1"
// just meets.
TEST(PlayInput, StoredOverridesKeepOnlyRealChanges) {
  EXPECT_EQ(kept_key_overrides({{"up", "ArrowUp"},
                                {"cross", "Space"},
                                {"jump", "KeyJ"},
                                {"circle", "Key C"},
                                {"square", "<img src=x>"},
                                {"triangle", std::string(33, 'K')},
                                {"l1", std::string(32, 'K')},
                                {"r1", ""},
                                {"Select", "KeyP"}}),
            (Names{{"cross", "Space"}, {"l1", std::string(32, 'K')}}));
  EXPECT_EQ(kept_gamepad_overrides({{"cross", "east"}, {"circle", "jump"}, {"up", "dpadUp"}, {"l2", "South"}}),
            (Names{{"cross", "east"}}));
}

// The frame count is clamped before the limit is worked out: 100000 frames become 600 and may wait
// 23 seconds, while 0 frames are raised to the minimum and still get 3 seconds.
TEST(PlayInput, PressLimits) {
  EXPECT_EQ(press_frames(100000), 600u);
  EXPECT_EQ(press_limit(press_frames(100000)), 23s);
  EXPECT_EQ(press_limit(press_frames(0)), 3s);
}

class PlayInputCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first command, as settings are loaded and stored under these folders.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) ::setenv(name, (dir_ / name).c_str(), 1);
    auto app = std::make_shared<dispatch::App>();
    app->events = shell::EventSink([this](std::string_view event, std::string_view payload) {
      // Commands that wait on the host run on the worker pool, so an event may arrive on another
      // thread than the test's.
      const std::lock_guard lock(events_mutex_);
      events_.emplace_back(std::string(event) + " " + std::string(payload));
    });
    app->states.manage(std::make_shared<InProc>([] { return std::make_unique<emu::FakePadSource>(); }));
    // A borrowed pointer into the app's states. The app is a local here, so the dispatcher kept in
    // handler_ has to hold it for the pointer to stay good.
    inproc_ = app->states.find<InProc>();
    auto table = std::make_shared<dispatch::CommandTable>();
    register_inproc_commands(*table);
    handler_ = dispatch::make_dispatcher(table, app);
  }
  // Stops each host that run() started, also one whose session a later run() has replaced; the
  // result of the stop doesn't matter here.
  void TearDown() override {
    for (auto& h : hosts_) (void)h.stop_host();
  }
  // Each call gets its own link and uses request id 1, so answers of two calls can't mix. A
  // missing answer becomes a rejection reading "no answer", which makes the caller's comparison
  // fail with a readable text.
  Answer call(const std::string& command, const std::string& args = "{}") {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler_(dispatch::testing::json_call(link, command, args), shell::Responder(link, 1)));
    return link->wait(1).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  }
  std::shared_ptr<PlaySession> run(const std::string& mode, testing::PadWords* told = nullptr) {
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {mode},
                                    told ? told->handler() : emu::HostEventHandler([](emu::HostEvent&&) {}));
    EXPECT_TRUE(host) << host.error();
    auto session = std::make_shared<PlaySession>(dir_ / "card1.mcd");
    // Stamped as if the host had just reported; the default of 0 would make the last report as old
    // as the clock's epoch.
    session->last_report_ns = std::chrono::steady_clock::now().time_since_epoch().count();
    // No pad thread and no event slot: host events never reach this session, and only the commands
    // talk to the host.
    inproc_->set_running(RunningSession{*host, session, nullptr});
    hosts_.push_back(*host);
    return session;
  }
  std::vector<std::string> events() {
    const std::lock_guard lock(events_mutex_);
    return events_;
  }

  core::testing::SavedEnv saved_{"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  core::testing::TempDir dir_;
  InProc* inproc_ = nullptr;
  shell::CommandHandler handler_;
  // Copies of the started clients, kept because set_running holds just the latest session.
  std::vector<emu::HostClient> hosts_;
  std::mutex events_mutex_;
  std::vector<std::string> events_;
};

TEST_F(PlayInputCommands, BindingsAreStoredAndAnnounced) {
  const std::string defaults =
      R"({"keys":{"up":"ArrowUp","down":"ArrowDown","left":"ArrowLeft","right":"ArrowRight","cross":"KeyX",)"
      R"("circle":"KeyC","square":"KeyZ","triangle":"KeyS","l1":"KeyQ","r1":"KeyW","l2":"Digit1","r2":"Digit2",)"
      R"("start":"Enter","select":"Backspace"},"gamepad":{"up":"dpadUp","down":"dpadDown","left":"dpadLeft",)"
      R"("right":"dpadRight","cross":"south","circle":"east","square":"west","triangle":"north",)"
      R"("l1":"leftShoulder","r1":"rightShoulder","l2":"leftTrigger","r2":"rightTrigger","start":"start",)"
      R"("select":"select"},"pads":[],"held":0})";
  // Compared as one whole text, so the order of the buttons is checked as well as their values.
  EXPECT_EQ(call("inproc_input").text, defaults);

  // A default, an unknown button and an unknown gamepad name are dropped without failing the call.
  // "circle" therefore keeps its default "east", which "cross" now has too: two buttons may share
  // one binding.
  const Answer set = call("inproc_input_set", R"({"keys":{"up":"ArrowUp","cross":"Space","jump":"KeyJ"},)"
                                              R"("gamepad":{"cross":"east","circle":"jump"}})");
  ASSERT_EQ(set.kind, Answer::Kind::Resolve) << set.text;
  EXPECT_NE(set.text.find(R"("cross":"Space")"), std::string::npos) << set.text;
  EXPECT_NE(set.text.find(R"("cross":"east","circle":"east")"), std::string::npos) << set.text;
  // One call announces exactly one event, with the same text as its answer.
  EXPECT_EQ(events(), std::vector<std::string>{std::string(kInputEvent) + " " + set.text});
  const auto stored = settings::load_settings();
  EXPECT_EQ(stored.inproc.keys, (Names{{"cross", "Space"}}));
  EXPECT_EQ(stored.inproc.gamepad, (Names{{"cross", "east"}}));
  // Index 4 is "cross" in table order (up, down, left, right, cross), and 1 is the place of
  // "east".
  EXPECT_EQ(inproc_->gamepads().current_mapping()[4], 1) << "the running mapping changed at once";
  EXPECT_EQ(call("inproc_input").text, set.text);

  // An empty object clears the stored overrides of its kind, while an absent one leaves them
  // alone.
  EXPECT_EQ(call("inproc_input_set", R"({"keys":{}})").kind, Answer::Kind::Resolve);
  EXPECT_TRUE(settings::load_settings().inproc.keys.empty());
  EXPECT_EQ(settings::load_settings().inproc.gamepad, (Names{{"cross", "east"}})) << "no gamepad object: kept";
}

TEST_F(PlayInputCommands, SoundIsClampedStoredAndSent) {
  struct Case {
    const char* args;
    float volume;
    bool muted;
  };
  // The rows build on each other through the stored settings: the third sends only "muted" and
  // keeps the 0.0 of the second, and the empty fifth keeps 0.5 and false of the fourth.
  const Case cases[] = {
      {R"({"volume":1.7})", 1.0f, false},
      {R"({"volume":-0.2})", 0.0f, false},
      {R"({"muted":true})", 0.0f, true},
      {R"({"volume":0.5,"muted":false})", 0.5f, false},
      {R"({})", 0.5f, false},
  };
  for (const auto& c : cases) {
    const Answer a = call("inproc_audio", c.args);
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << c.args << a.text;
    auto status = core::json::from_text<PlayStatus>(a.text);
    ASSERT_TRUE(status) << a.text;
    EXPECT_FALSE(status->running);
    // Exact comparison works because 0, 0.5 and 1 have exact float values.
    EXPECT_EQ(status->volume, c.volume) << c.args;
    EXPECT_EQ(status->muted, c.muted) << c.args;
    const auto stored = settings::load_settings();
    EXPECT_EQ(stored.inproc.volume, c.volume) << c.args;
    EXPECT_EQ(stored.inproc.muted, c.muted) << c.args;
  }
  // With a game running the command also sends the level to the host, and resolves only if that
  // goes well.
  run("normal");
  EXPECT_EQ(call("inproc_audio", R"({"volume":0.8})").kind, Answer::Kind::Resolve) << "SetVolume answered Ok";
}

TEST_F(PlayInputCommands, PausePressAndReset) {
  const char* not_running = R"({"code":"INPROC_NOT_RUNNING","message":"Start the game on the Play screen first."})";
  EXPECT_EQ(call("inproc_pause", R"({"paused":true})").text, not_running);
  EXPECT_EQ(call("inproc_reset").text, not_running);
  // Mixed-case names and 0 frames pass the argument checks, so the answer is about the missing
  // game. The unknown "x" below is refused first, which shows that names are checked before the
  // session is looked up.
  EXPECT_EQ(call("inproc_press", R"({"buttons":["Cross","START"],"frames":0})").text, not_running);
  EXPECT_EQ(call("inproc_press", R"({"buttons":["x"],"frames":1})").text,
            R"({"code":"INPROC_BUTTON","message":"No PS1 button \"x\": use up, down, left, right, cross, circle, )"
            R"(square, triangle, l1, r1, l2, r2, start, select."})");

  auto session = run("frame");  // a Frame reply to every request after hello
  EXPECT_NE(call("inproc_press", R"({"buttons":["Cross","START"],"frames":600})").text.find(R"("running":true)"),
            std::string::npos);
  EXPECT_TRUE(call("inproc_pause", R"({"paused":true})").text.starts_with(R"({"code":"INPROC_FAILED")"))
      << "a Frame is no Ok";
  // The flag may change only after the host has answered Ok, or the status would show a pause the
  // game never made.
  EXPECT_FALSE(session->paused.load()) << "a failed pause changes nothing";

  // Replaces the "frame" session in the InProc; the calls below reach this one.
  auto normal = run("normal");
  {
    const std::lock_guard lock(normal->error_mutex);
    // Planted so that the reset has an error to clear.
    normal->error = "bad opcode";
  }
  auto paused = call("inproc_pause", R"({"paused":true})");
  EXPECT_NE(paused.text.find(R"("paused":true)"), std::string::npos) << paused.text;
  EXPECT_EQ(call("inproc_press", R"({"buttons":["up"],"frames":5})").text,
            R"({"code":"INPROC_PAUSED","message":"Resume the game first."})");
  auto reset = call("inproc_reset");
  EXPECT_NE(reset.text.find(R"("paused":true)"), std::string::npos) << "a reset keeps the pause";
  EXPECT_NE(reset.text.find(R"("error":null)"), std::string::npos) << "and clears the error";
  EXPECT_NE(call("inproc_pause", R"({"paused":false})").text.find(R"("paused":false)"), std::string::npos);
}

}  // namespace
}  // namespace tw::editor::commands
