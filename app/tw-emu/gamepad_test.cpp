/*
 * Checks the pad code without hardware: a fake source holds a list of pad states, and a poll of
 * the rig puts in a new list, moves the rig's clock forward and runs one pass. The button word,
 * the event log and the report then show what that pass did. Stick directions, connected pads and
 * a waiting capture carry over from one poll to the next, so the order of polls within a test
 * matters. Capture tests add a second thread, which must be waiting before the poll that presses a
 * button. The last test compares the built-in button table with a JSON case file.
 */
#include "gamepad.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "tw-core/json/record.hpp"

namespace tw::emu {
namespace {

// The pad button table as the Play page must hold it too.
struct ButtonCase {
  std::string name;
  unsigned bit = 0;
  std::uint16_t value = 0;
  std::string key;
  std::string gamepad;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ButtonCase>("ButtonCase", field("name", &ButtonCase::name), field("bit", &ButtonCase::bit),
                              field("value", &ButtonCase::value), field("key", &ButtonCase::key),
                              field("gamepad", &ButtonCase::gamepad));
  }
};
struct ButtonCases {
  std::vector<ButtonCase> buttons;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ButtonCases>("ButtonCases", field("buttons", &ButtonCases::buttons));
  }
};

using namespace std::chrono_literals;
using Clock = Gamepads::Clock;

// Turns a button name into its one-bit mask: "south" is index 0 and gives 1, "east" is index 1 and
// gives 2. The name must be one that `parse_button_name` knows.
std::uint32_t bit(std::string_view standard) { return 1u << *parse_button_name(standard); }

// The key is the pad's identity from poll to poll, and the name is made from it: key "a" shows as
// "Pad a". With `known = false` the layout counts as guessed, which delays a capture.
PadState pad(std::string key, std::uint32_t buttons = 0, float x = 0, float y = 0, bool known = true) {
  PadState p;
  p.info = PadInfo{.key = key, .name = "Pad " + key, .system_name = {}, .vendor = 0x045e, .product = 0x028e,
                   .via = "HID", .known_layout = known};
  p.buttons = buttons;
  p.x = x;
  p.y = y;
  return p;
}

// A `Gamepads` without its thread, polled by the test at times it chooses.
struct Rig {
  FakePadSource* source = nullptr;
  std::shared_ptr<FakePadSource::Shared> pads;
  std::unique_ptr<Gamepads> gamepads;
  Clock::time_point now = Clock::now();

  explicit Rig(PadMapping mapping = default_pad_mapping()) {
    auto fake = std::make_unique<FakePadSource>();
    // The handle is taken before the source moves into `Gamepads`, since it is the rig's way to
    // change the pads afterwards.
    pads = fake->handle();
    gamepads = std::make_unique<Gamepads>(mapping, std::move(fake));
  }
  // Only changes what the fake source holds; `Gamepads` sees it at its next pass.
  void set(std::vector<PadState> states) {
    const std::lock_guard lock(pads->mutex);
    pads->pads = std::move(states);
  }
  std::uint16_t poll(std::vector<PadState> states, std::chrono::milliseconds later = 1ms) {
    set(std::move(states));
    // The rig's clock moves only here, so intervals between polls are exact however slowly the
    // test runs.
    now += later;
    gamepads->poll_once(now);
    return gamepads->current_pad_word();
  }
};

TEST(Gamepad, MappingFromSettings) {
  EXPECT_EQ(mapping_pairs(default_pad_mapping()),
            (std::vector<std::pair<std::string_view, std::string_view>>{
                {"up", "dpadUp"}, {"down", "dpadDown"}, {"left", "dpadLeft"}, {"right", "dpadRight"},
                {"cross", "south"}, {"circle", "east"}, {"square", "west"}, {"triangle", "north"},
                {"l1", "leftShoulder"}, {"r1", "rightShoulder"}, {"l2", "leftTrigger"}, {"r2", "rightTrigger"},
                {"start", "start"}, {"select", "select"}}));
  PadMapping cross_east = default_pad_mapping();
  // Index 4 is "cross" in the order listed above, and 1 is "east".
  cross_east[4] = 1;
  struct Case {
    std::map<std::string, std::string> settings;
    PadMapping expected;
  };
  // A setting changes only its own button. The unknown "nowhere" leaves "circle" on its default
  // "east", beside the moved "cross", and "nothing" is no play button and is skipped.
  const Case cases[] = {
      {{}, default_pad_mapping()},
      {{{"cross", "east"}, {"circle", "nowhere"}, {"nothing", "south"}, {"square", "West"}}, cross_east},
  };
  for (const auto& c : cases) EXPECT_EQ(pad_mapping_from_settings(c.settings), c.expected);
  EXPECT_EQ(parse_button_name("home"), 16);
  EXPECT_EQ(parse_button_name("Home"), std::nullopt);
}

TEST(Gamepad, PadWords) {
  // One pad button may drive two play buttons: south then sets both 0x4000 and 0x2000, together
  // 0x6000.
  const auto both_south = pad_mapping_from_settings({{"cross", "south"}, {"circle", "south"}});
  struct Case {
    const char* what;
    PadMapping mapping;
    std::uint32_t standard;
    std::uint16_t word;
  };
  // The bits are or-ed into one word: up is 0x0010 and start is 0x0008, so both give 0x0018.
  const Case cases[] = {
      {"nothing", default_pad_mapping(), 0, 0},
      {"cross", default_pad_mapping(), bit("south"), 0x4000},
      {"up and start", default_pad_mapping(), bit("dpadUp") | bit("start"), 0x0018},
      {"home maps to nothing", default_pad_mapping(), bit("home"), 0},
      {"two on one", both_south, bit("south"), 0x6000},
  };
  for (const auto& c : cases) EXPECT_EQ(pad_word_of(c.standard, c.mapping), c.word) << c.what;

  Rig rig;
  // The pads share one word: cross from pad a and circle from pad b give 0x6000, and once pad a
  // lets go, 0x2000 from pad b remains.
  EXPECT_EQ(rig.poll({pad("a", bit("south")), pad("b", bit("east"))}), 0x6000);
  EXPECT_EQ(rig.poll({pad("a"), pad("b", bit("east"))}), 0x2000);
  // A new mapping counts from the next pass on, without a reconnect.
  rig.gamepads->set_mapping(both_south);
  EXPECT_EQ(rig.poll({pad("a", bit("south")), pad("b")}), 0x6000);
}

TEST(Gamepad, LeftStickWithHysteresis) {
  struct Step {
    float x, y;
    std::uint16_t word;
  };
  // A direction starts above 0.5 and then holds while above 0.35, separately for each direction.
  // In the sixth step -0.36 still holds down while -0.6 starts left, so 0x0040 and 0x0080 give
  // 0x00C0. The steps run on one rig, so reordering them changes the expected words.
  const std::vector<Step> steps = {
      {0, 0.4f, 0},         // from rest 0.4 is not enough
      {0, 0.6f, 0x0010},    // up
      {0, 0.4f, 0x0010},    // held above 0.35
      {0, 0.35f, 0},        // strict: 0.35 lets go
      {0, -0.51f, 0x0040},  // down
      {-0.6f, -0.36f, 0x00C0},
      {-0.36f, 0, 0x0080},
      {0.6f, 0, 0x0020},
      {0.5f, 0, 0x0020},
      {0, 0, 0},
      {0.5f, 0, 0},  // strict: 0.5 does not start it
  };
  Rig rig;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(rig.poll({pad("a", 0, steps[i].x, steps[i].y)}), steps[i].word) << "step " << i;
  }
  // A pad that reconnects under a new key starts from rest.
  EXPECT_EQ(rig.poll({pad("a", 0, 0, 0.6f)}), 0x0010);
  // For pad a, just seen at 0.6, a value of 0.4 would still hold up.
  EXPECT_EQ(rig.poll({pad("b", 0, 0, 0.4f)}), 0);
}

TEST(Gamepad, ConnectLogAndReport) {
  Rig rig;
  EXPECT_EQ(rig.gamepads->gamepad_report(),
            "Gamepads connected: 0\nConnects and disconnects (last 0):\n  none since Tarnwick started\n");
  // The report shows tenths of a second, so 1234 ms reads 1.2 s.
  rig.poll({pad("a")}, 1234ms);
  auto renamed = pad("a");
  renamed.info.name = "Renamed";
  renamed.info.system_name = "usb pad";
  renamed.info.vendor.reset();
  renamed.info.known_layout = false;
  // The list of connected pads takes over the new details, while the logged connect keeps the old
  // ones, so the report below names both "Renamed" and "Pad a".
  rig.poll({renamed});
  ASSERT_EQ(rig.gamepads->pad_events().size(), 1u) << "a new name under the same key is no event";
  EXPECT_EQ(rig.gamepads->connected_pads().at(0).name, "Renamed");
  EXPECT_EQ(rig.gamepads->gamepad_report(),
            "Gamepads connected: 1\n"
            "  Renamed (system: usb pad) · no USB ids · HID · guessed layout\n"
            "Connects and disconnects (last 1):\n"
            "       1.2 s  connected     Pad a · 045e:028e · HID · known layout\n");
  rig.poll({});
  auto events = rig.gamepads->pad_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[1].connected);
  // The disconnect carries the pad's latest details, not those of its connect event.
  EXPECT_EQ(events[1].pad.name, "Renamed");

  // Each pass adds or removes pad c, which is one event: 63 here and the 2 before make 65. With 64
  // kept, the connect of "Pad a" drops out and the disconnect of "Renamed" comes first.
  for (int i = 0; i < 63; ++i) rig.poll(i % 2 == 0 ? std::vector<PadState>{pad("c")} : std::vector<PadState>{});
  events = rig.gamepads->pad_events();
  ASSERT_EQ(events.size(), 64u) << "the 65th event drops the oldest";
  EXPECT_FALSE(events.front().connected);
  EXPECT_EQ(events.front().pad.name, "Renamed");
  EXPECT_NE(rig.gamepads->gamepad_report().find("Connects and disconnects (last 64):\n"), std::string::npos);
}

TEST(Gamepad, WaitUntilWakesOnEachPass) {
  Rig rig;
  Gamepads& g = *rig.gamepads;
  EXPECT_FALSE(g.wait_until([] { return false; }, 0ms)) << "a predicate that never holds ends at the limit";
  // The predicate is tested even when there is no time to wait.
  EXPECT_TRUE(g.wait_until([] { return true; }, 0ms));
  auto waiting = std::async(std::launch::async, [&] {
    return g.wait_until([&] { return g.connected_pads().size() == 1; }, 60s);
  });
  rig.set({pad("a")});
  g.poll_once(Clock::now());  // one pass wakes the waiter whenever it began to wait
  EXPECT_TRUE(waiting.get());
}

// Runs a capture on another thread and waits until the gamepads see it.
std::future<std::optional<std::uint8_t>> capture(Gamepads& g, std::chrono::milliseconds timeout = 15s) {
  // The count is read before the thread starts, so a rise shows that the new capture is
  // registered; without that wait, a press could be polled too early. `g` must outlive the
  // returned future, whose destructor waits for the capture to end.
  const auto started = g.captures_started();
  auto f = std::async(std::launch::async, [&g, timeout] { return g.wait_for_press(timeout); });
  EXPECT_TRUE(g.wait_until([&] { return g.captures_started() > started; }, 60s));
  return f;
}

TEST(Gamepad, CaptureTakesTheFirstNewPress) {
  struct Case {
    const char* what;
    std::vector<std::vector<PadState>> polls;  // 20 ms apart, the capture waiting from the second
    std::optional<std::uint8_t> button;        // delivered within them
  };
  const auto guessed = [](std::uint32_t b) { return pad("g", b, 0, 0, false); };
  // The first list is polled before the capture and sets the state against which a press is new. A
  // guessed press in the second list is 20 ms old at the third and 40 ms at the fourth, where it
  // is delivered although the button is already up.
  const Case cases[] = {
      {"known press at once", {{pad("k")}, {pad("k", bit("east") | bit("north"))}}, 1},
      {"held at connect is no press", {{}, {pad("k", bit("east"))}}, std::nullopt},
      {"guessed waits 40 ms", {{guessed(0)}, {guessed(bit("west"))}, {guessed(bit("west"))}}, std::nullopt},
      {"guessed after 40 ms", {{guessed(0)}, {guessed(bit("west"))}, {guessed(bit("west"))}, {guessed(0)}}, 2},
      {"known within 40 ms wins",
       {{guessed(0), pad("k")}, {guessed(bit("west")), pad("k")}, {guessed(bit("west")), pad("k", bit("start"))}},
       14},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.poll(c.polls.front(), 20ms);
    auto got = capture(*rig.gamepads);
    for (std::size_t i = 1; i < c.polls.size(); ++i) rig.poll(c.polls[i], 20ms);
    if (c.button) {
      EXPECT_EQ(got.get(), c.button) << c.what;
    } else {
      EXPECT_TRUE(rig.gamepads->capture_waiting()) << c.what;
      // The first capture could wait up to 15 s; a newer one with a limit of 0 ms ends it at once
      // and then runs out itself.
      auto newer = capture(*rig.gamepads, 0ms);
      EXPECT_EQ(got.get(), std::nullopt) << c.what << ": a newer capture ends the first";
      EXPECT_EQ(newer.get(), std::nullopt) << c.what;
    }
  }
}

TEST(Gamepad, SecondCaptureTakesOver) {
  Rig rig;
  rig.poll({pad("k")});
  auto first = capture(*rig.gamepads);
  // This returns only once the second capture is registered, so the press below goes to that one.
  auto second = capture(*rig.gamepads);
  EXPECT_EQ(first.get(), std::nullopt);
  rig.poll({pad("k", bit("south"))});
  EXPECT_EQ(second.get(), 0);
  EXPECT_FALSE(rig.gamepads->capture_waiting());
}

TEST(Gamepad, ButtonTableMatchesTheCaseFile) {
  std::ifstream in(TW_PAD_BUTTON_CASES);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const auto cases = core::json::from_text<ButtonCases>(text.str());
  ASSERT_TRUE(cases) << cases.error().to_string();
  // Equal lengths let one index serve both lists in the loop.
  ASSERT_EQ(cases->buttons.size(), kPlayButtons.size());
  for (std::size_t i = 0; i < kPlayButtons.size(); ++i) {
    const ButtonCase& c = cases->buttons[i];
    const PlayButton& b = kPlayButtons[i];
    // A value has just the bit its case names: bit 14 gives 0x4000.
    EXPECT_EQ(c.value, 1u << c.bit) << c.name;
    EXPECT_EQ(b.name, c.name) << i;
    EXPECT_EQ(b.bit, c.value) << c.name;
    EXPECT_EQ(b.key, c.key) << c.name;
    EXPECT_EQ(kStandardButtonNames.at(b.standard), c.gamepad) << c.name;
  }
}

}  // namespace
}  // namespace tw::emu
