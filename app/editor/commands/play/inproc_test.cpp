/*
 * Sends JSON commands through a real dispatcher, with fake pads behind `InProc` and a fake host
 * program as the emulator. `start` builds the table, state and handler; `send` and `call` then
 * read the answers from a `TestLink`. Pad changes arrive through the gamepad thread, so tests wait
 * for it before checking a word. Games are put in directly with `set_running`, and the press
 * helpers are checked without the fixture.
 */
#include "editor/commands/play/inproc.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "editor/commands/play/pad_words_testing.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using namespace std::chrono_literals;

// `buttons` holds the raw bits before the play mapping: bit 1 is east, 13 dpadRight and 14 start.
// In the JSON the absent vendor and product show as null, while the absent `system_name` leaves
// its field out.
emu::PadState pad(std::string key, std::uint32_t buttons) {
  emu::PadState p;
  p.info = emu::PadInfo{.key = key, .name = "Pad " + key, .system_name = {}, .vendor = {}, .product = {},
                        .via = "HID", .known_layout = true};
  p.buttons = buttons;
  return p;
}

class InProcCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into `saved_` before the setenv below, which may invalidate the pointer getenv
    // returned.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) saved_ = old;
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // The dispatcher over an `InProc` whose pads come from the fake.
  void start() {
    auto app = std::make_shared<dispatch::App>();
    // The factory runs on the first use of the gamepads, not here, so `pads_` is null until then.
    // A test must call `gamepads()` or a gamepad command before `set_pads`.
    app->states.manage(std::make_shared<InProc>([this] {
      auto fake = std::make_unique<emu::FakePadSource>();
      pads_ = fake->handle();
      return fake;
    }));
    inproc_ = app->states.find<InProc>();
    auto table = std::make_shared<dispatch::CommandTable>();
    register_inproc_commands(*table);
    handler_ = dispatch::make_dispatcher(table, app);
  }
  void set_pads(std::vector<emu::PadState> pads) {
    const std::lock_guard lock(pads_->mutex);
    pads_->pads = std::move(pads);
  }
  // Waits (a minute at most) until the gamepad thread has seen `count` pads.
  void until_pads(std::size_t count) {
    auto& pads = inproc_->gamepads();
    pads.wait_until([&] { return pads.connected_pads().size() == count; }, 60s);
    // Reports a timeout of the wait above, whose result is not used. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(inproc_->gamepads().connected_pads().size(), count);
  }
  std::shared_ptr<TestLink> send(const std::string& command, const std::string& args = "{}") {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler_(dispatch::testing::json_call(link, command, args), shell::Responder(link, 1)));
    return link;
  }
  std::string call(const std::string& command, const std::string& args = "{}") {
    auto answer = send(command, args)->wait(1);
    EXPECT_TRUE(answer) << command << " was not answered";
    // A missing answer counts as a Reject here, so the check fails without reading an empty
    // optional.
    EXPECT_EQ(answer ? answer->kind : Answer::Kind::Reject, Answer::Kind::Resolve) << (answer ? answer->text : "");
    return answer ? answer->text : "";
  }

  core::testing::TempDir home_;
  std::optional<std::string> saved_;
  std::shared_ptr<emu::FakePadSource::Shared> pads_;
  InProc* inproc_ = nullptr;
  shell::CommandHandler handler_;
};

TEST_F(InProcCommands, PadsAndHeldFollowTheSettingsMapping) {
  // Written before the gamepads start, because they take their mapping from the settings on first
  // use.
  ASSERT_TRUE(settings::update_settings([](settings::Settings& s) { s.inproc.gamepad = {{"cross", "east"}}; }));
  start();
  EXPECT_EQ(call("inproc_pads"), R"({"pads":[],"held":0})");
  set_pads({pad("sdl:3", 1u << 1)});  // east: circle, and cross by the settings
  until_pads(1);
  auto& pads = inproc_->gamepads();
  // A connected pad alone doesn't prove that its word is in, so the word gets its own wait. 24576
  // is 0x6000: circle 0x2000 and cross 0x4000, both from the one east button.
  ASSERT_TRUE(pads.wait_until([&] { return pads.current_pad_word() == 24576; }, 60s));
  EXPECT_EQ(call("inproc_pads"),
            R"({"pads":[{"key":"sdl:3","name":"Pad sdl:3","vendor":null,"product":null,"via":"HID","knownLayout":true}],"held":24576})");
}

TEST_F(InProcCommands, ReportNamesTheEditorAndThePads) {
  start();
  EXPECT_EQ(call("inproc_gamepad_report"),
            R"("Tarnwick 0.1.27 on linux x86_64\nGamepads connected: 0\nConnects and disconnects (last 0):\n  none since Tarnwick started\n")");
}

TEST_F(InProcCommands, CaptureAnswersTheFirstPressOrNull) {
  start();
  // With no time to wait the answer is null; the call also starts the gamepads, which `set_pads`
  // needs.
  EXPECT_EQ(call("inproc_gamepad_capture", R"({"timeoutMs":0})"), "null");
  set_pads({pad("a", 0)});
  until_pads(1);
  // Read before the command goes out, so that growth means this capture has begun. A press set
  // earlier might already be down by then and not count as new.
  const auto before = inproc_->gamepads().captures_started();
  auto link = send("inproc_gamepad_capture", R"({"timeoutMs":60000})");
  auto& pads = inproc_->gamepads();
  ASSERT_TRUE(pads.wait_until([&] { return pads.captures_started() > before; }, 60s));
  set_pads({pad("a", 1u << 14)});
  auto answer = link->wait(1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, R"("start")");
}

TEST_F(InProcCommands, PadSendsTheKeysWithTheGamepadWord) {
  start();
  // Compares only the code at the start of the error. It is used with no game, and later with a
  // game whose host has stopped but which `InProc` still holds, hence the two codes.
  const auto rejected = [&](const std::string& code) {
    auto got = send("inproc_pad", R"({"buttons":16384})")->wait(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, Answer::Kind::Reject);
    EXPECT_TRUE(got->text.starts_with(R"({"code":")" + code + "\"")) << got->text;
  };
  rejected("INPROC_NOT_RUNNING");

  (void)inproc_->gamepads();  // started, so the fake exists
  set_pads({pad("sdl:1", 1u << 13)});  // dpadRight: right, 0x0020
  until_pads(1);
  auto& pads = inproc_->gamepads();
  ASSERT_TRUE(pads.wait_until([&] { return pads.current_pad_word() == 0x0020; }, 60s));
  testing::PadWords told;
  auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"pads"}, told.handler());
  ASSERT_TRUE(host) << host.error();
  auto session = std::make_shared<PlaySession>(home_ / "card1.mcd");
  inproc_->set_running(RunningSession{*host, session, nullptr});
  EXPECT_EQ(call("inproc_pad", R"({"buttons":16384})"), "null");
  // The keyboard's cross 0x4000 and the pad's right 0x0020 go out joined as 0x4020, while
  // `pad_keys` keeps the keyboard part alone.
  EXPECT_TRUE(told.last_is(0x4020));
  EXPECT_EQ(session->pad_keys.load(), 0x4000);

  (void)host->stop_host();
  rejected("INPROC_FAILED");
  (void)inproc_->take_running();
}

TEST(InProcPress, ButtonsAndFrames) {
  const std::string names =
      ": use up, down, left, right, cross, circle, square, triangle, l1, r1, l2, r2, start, select.";
  struct Case {
    std::vector<std::string> buttons;
    core::CommandResult<std::uint16_t> word;
  };
  // Names are joined as bits, so cross given twice and Right make 0x4000 | 0x0020 = 0x4020. All 14
  // buttons leave only bits 1 and 2 clear: 0xFFFF - 0x0006 = 0xFFF9. An error quotes the bad name
  // with its quotes and backslashes escaped.
  const Case cases[] = {
      {{}, 0},
      {{"cross", "CROSS", "Right"}, 0x4020},
      {{"select", "start", "up", "down", "left", "right", "l2", "r2", "l1", "r1", "triangle", "circle", "cross",
        "square"},
       0xFFF9},
      {{"up", "jump"}, std::unexpected(core::CommandError{"INPROC_BUTTON", "No PS1 button \"jump\"" + names})},
      {{R"(a"b\c)"}, std::unexpected(core::CommandError{"INPROC_BUTTON", R"(No PS1 button "a\"b\\c")" + names})},
      {{"cros"}, std::unexpected(core::CommandError{"INPROC_BUTTON", "No PS1 button \"cros\"" + names})},
  };
  for (const auto& c : cases) EXPECT_EQ(press_word(c.buttons), c.word) << c.buttons.size();
  const std::pair<std::uint32_t, std::uint32_t> frames[] = {{0, 1}, {1, 1}, {600, 600}, {601, 600}, {100000, 600}};
  for (const auto& [given, held] : frames) EXPECT_EQ(press_frames(given), held) << given;
}

TEST_F(InProcCommands, ScreenshotOfTheRunningGame) {
  start();
  const auto answer = [&] {
    auto got = send("inproc_screenshot")->wait(1);
    EXPECT_TRUE(got);
    return got.value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  };
  const auto got = answer();
  EXPECT_EQ(got.kind, Answer::Kind::Reject);
  EXPECT_TRUE(got.text.starts_with(R"({"code":"INPROC_NOT_RUNNING")")) << got.text;

  struct Case {
    const char* host;
    std::string rejected;  // the start of the error, or "" for a picture
  };
  // "normal" makes the fake host answer the picture request with a plain Ok, a reply of the wrong
  // type. That text contains a parenthesis followed by a quote, which would end an ordinary raw
  // string, hence the delimiter j.
  const Case cases[] = {
      {"picture", ""},
      {"no-picture", R"({"code":"INPROC_NO_PICTURE","message":"The game isn't showing a picture yet.")"},
      {"normal", R"j({"code":"INPROC_FAILED","message":"the emulator program gave an unexpected answer (Ok)")j"},
  };
  for (const auto& c : cases) {
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {c.host}, [](emu::HostEvent&&) {});
    ASSERT_TRUE(host) << host.error();
    inproc_->set_running(RunningSession{*host, std::make_shared<PlaySession>(home_ / "card1.mcd"), nullptr});
    const auto shot = answer();
    if (c.rejected.empty()) {
      ASSERT_EQ(shot.kind, Answer::Kind::ResolveBytes) << c.host << ": " << shot.text;
      // A PNG whose header says 640 x 480, 8-bit RGBA.
      const shell::Bytes head(shot.bytes.begin(), shot.bytes.begin() + std::min<std::size_t>(26, shot.bytes.size()));
      // The 26 bytes are the 8-byte signature, the chunk length 13, "IHDR", the width 2 * 256 +
      // 128 = 640, the height 256 + 224 = 480, the depth and the colour type.
      EXPECT_EQ(head, (shell::Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                                    'R', 0, 0, 2, 128, 0, 0, 1, 224, 8, 6}))
          << c.host;
    } else {
      EXPECT_EQ(shot.kind, Answer::Kind::Reject) << c.host;
      EXPECT_TRUE(shot.text.starts_with(c.rejected)) << c.host << ": " << shot.text;
    }
    (void)inproc_->take_running();
    (void)host->stop_host();
  }
}

}  // namespace
}  // namespace tw::editor::commands
