#include "editor/redux/launch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::redux {
namespace {

TEST(ReduxLaunchTest, ArgumentsKeepEachPathWhole) {
  const ReduxProfilePaths paths = redux_profile_paths("/home/a b/emu");
  LaunchOrder order{"/opt/redux/pcsx-redux", "/bios/scph 1001.bin", "/games/it's here.cue", false};
  // The comparison is by position, so this pins the order as well as the words. A space or an
  // apostrophe stays inside its element, with no quotes or escapes added.
  const std::vector<std::string> want{
      "-portable", "/home/a b/emu/profile", "-iso", "/games/it's here.cue", "-bios", "/bios/scph 1001.bin",
      "-memcard1", "/home/a b/emu/profile/card1.mcd", "-memcard2", "/home/a b/emu/profile/card2.mcd", "-logfile",
      "/home/a b/emu/profile/redux.log", "-dofile", "/home/a b/emu/tarnwick-redux.lua", "-run", "-interpreter",
      "-debugger", "-softgpu", "-noupdate", "-webserver", "-webserver-port", "40123"};
  EXPECT_EQ(redux_arguments(order, paths, 40123), want);
  order.headless = true;
  std::vector<std::string> headless = want;
  headless.emplace_back("-no-ui");
  EXPECT_EQ(redux_arguments(order, paths, 40123), headless);
}

TEST(ReduxLaunchTest, OnlyNetworkAddressesExpose) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.20", true}, {"10.0.0.1", true},   {"127.0.0.1", false}, {"127.9.8.7", false},
      {"0.0.0.0", false},     {"::1", false},       {"::", false},        {"fe80::1", true},
      {"2001:db8::5", true},  {"::2", true},        {"not an address", false}, {"", false},
  };
  for (const auto& [address, exposes] : cases) EXPECT_EQ(network_address_exposes(address), exposes) << address;
}

#ifdef TW_FAKE_REDUX_PROGRAM

// The stand-in emulator program in a fresh emulator folder, with a BIOS
// file and an image to start on.
class ReduxStart : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = redux_profile_paths(dir_ / "emu");
    std::ofstream(dir_ / "bios.bin") << "bios";
    std::ofstream(dir_ / "game.cue") << "cue";
    order_ = LaunchOrder{TW_FAKE_REDUX_PROGRAM, dir_ / "bios.bin", dir_ / "game.cue", true};
    // A fixed answer keeps the tests independent of the network addresses of the machine they run
    // on.
    launcher_.waits.exposed = [](Port) { return false; };
  }
  void set_mode(const std::string& mode) {
    // The first launch hasn't prepared the profile yet, and an ofstream doesn't create missing
    // folders. Writing again replaces the earlier word.
    std::filesystem::create_directories(paths_.profile);
    std::ofstream(paths_.profile / "fake-mode") << mode;
  }
  // The ports the stand-in was started on, in order.
  std::vector<std::string> starts() {
    std::vector<std::string> ports;
    std::ifstream in(paths_.profile / "fake-starts");
    for (std::string line; std::getline(in, line);) ports.push_back(line);
    return ports;
  }

  // Declared first, so it is destroyed last, after the launcher and the paths that point into it.
  core::testing::TempDir dir_;
  ReduxProfilePaths paths_;
  LaunchOrder order_;
  Launcher launcher_;
};

TEST_F(ReduxStart, StartsOnAFreshPortIsRecordedAndQuits) {
  auto started = launch_redux(order_, paths_, launcher_);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->image, order_.image.string());
  EXPECT_TRUE(started->headless);
  EXPECT_EQ(launched_port(launcher_), started->port);
  // Reaping leaves a running emulator recorded, so the same record comes back.
  EXPECT_EQ(reap_launched_redux(launcher_), started);
  EXPECT_EQ(starts(), std::vector<std::string>{std::to_string(started->port)});
  // The script and settings are in place, the fake wrote its log where asked.
  EXPECT_EQ(core::testing::file_text(paths_.script), kReduxScript);
  EXPECT_TRUE(std::filesystem::exists(paths_.profile / "pcsx.json"));
  EXPECT_TRUE(core::testing::file_text(paths_.log).ends_with("-no-ui\n"));
  // value_or(false) makes a failed read fail the test just like a paused game.
  EXPECT_TRUE(read_execution_flow(started->port).value_or(false));

  EXPECT_EQ(stop_launched_redux(launcher_), started->port);
  EXPECT_EQ(launched_port(launcher_), std::nullopt);
  EXPECT_NE(core::testing::file_text(paths_.output_log).find("asked to quit"), std::string::npos);
}

TEST_F(ReduxStart, FailuresNameTheirCauseAndLeaveNothingRunning) {
  // An emulator that ends at once: its status and the last six lines it wrote.
  set_mode("exit-early");
  auto failed = launch_redux(order_, paths_, launcher_);
  ASSERT_FALSE(failed);
  // The last line is 8, so the six kept lines begin at 8 - 6 + 1 = 3.
  EXPECT_EQ(failed.error(), "PCSX-Redux exited (exit code: 3):\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8");
  EXPECT_EQ(starts().size(), 1u) << "an emulator that ended isn't started again";
  EXPECT_EQ(launched_port(launcher_), std::nullopt);

  // A web server that answers on the network address too: stopped.
  set_mode("serve");
  launcher_.waits.exposed = [](Port) { return true; };
  failed = launch_redux(order_, paths_, launcher_);
  launcher_.waits.exposed = [](Port) { return false; };
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), fmt::format("PCSX-Redux's web server answered on this computer's network address, not "
                                        "only on 127.0.0.1:{}. Tarnwick stopped it.",
                                        starts().back()));
  EXPECT_EQ(launched_port(launcher_), std::nullopt);

  // A program that can't start.
  order_.program = dir_ / "missing-redux";
  failed = launch_redux(order_, paths_, launcher_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Couldn't start " + order_.program.string() + ": No such file or directory");

  // A profile that can't be made: the emulator folder is a file.
  std::ofstream(dir_ / "plain") << "x";
  // The program is still the missing one, yet the error is about the profile: the profile is
  // prepared before the program is started.
  failed = launch_redux(order_, redux_profile_paths(dir_ / "plain"), launcher_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Couldn't prepare the Redux profile in " + (dir_ / "plain" / "profile").string() +
                                         ": "))
      << failed.error();
}

TEST_F(ReduxStart, AnEmulatorThatNeverAnswersIsTriedTwiceOnNewPorts) {
  set_mode("never-answer");
  // This wait applies to each attempt, so the two attempts take about two seconds together.
  launcher_.waits.answer = std::chrono::seconds(1);
  const auto failed = launch_redux(order_, paths_, launcher_);
  ASSERT_FALSE(failed);
  const auto ports = starts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_NE(ports[0], ports[1]);
  // The error names the port of the second attempt, the last one tried.
  EXPECT_EQ(failed.error(), "PCSX-Redux didn't answer on 127.0.0.1:" + ports[1] + " within 1 s.");
  EXPECT_EQ(launched_port(launcher_), std::nullopt);
}

// The emulator is recorded as soon as it starts: a stop while the launch
// waits for its web server quits it, and the launch says so.
TEST_F(ReduxStart, AStopWhileStartingQuitsTheStartingEmulator) {
  set_mode("never-answer");
  std::promise<void> recorded;
  std::atomic<bool> told{false};
  launcher_.waits.recorded = [&](Port) {
    // The hook may run once per attempt, and a second set_value on the same promise would throw.
    if (!told.exchange(true)) recorded.set_value();
  };
  std::thread stopper([&] {
    // Waiting for the record makes sure the stop finds an emulator to quit. The limit keeps the
    // thread from hanging if the launch fails before recording one.
    EXPECT_EQ(recorded.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    (void)stop_launched_redux(launcher_, {.grace = std::chrono::milliseconds(0)});
  });
  // Long enough that the stop, not a timeout, ends the launch. Setting it while the other thread
  // runs is no race, as that thread leaves the launcher alone until the hook has fired.
  launcher_.waits.answer = std::chrono::minutes(1);
  const auto failed = launch_redux(order_, paths_, launcher_);
  // Joined before the assertions: a failing ASSERT returns at once, and destroying a joinable
  // thread ends the program.
  stopper.join();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "PCSX-Redux was stopped while it started.");
  EXPECT_EQ(launched_port(launcher_), std::nullopt);
}

#endif

}  // namespace
}  // namespace tw::editor::redux
