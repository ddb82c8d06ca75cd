/*
 * Tests the parts a Play session is built from: finding the emulator program, naming snapshots,
 * saving the memory card, sound settings, the running session, host reports and the gamepad
 * thread. The fixture points HOME and the XDG folders into a temporary folder, so settings,
 * project data and cards land there. Tests that need a live host start the scripted program
 * TW_FAKE_EMU_HOST in a named mode. The pad thread tests then read back, through PadWords, the
 * words that host was sent.
 */
#include "editor/commands/play/play_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/pad_words_testing.hpp"
#include "editor/project/project_store.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PadWords;

class PlaySessionTest : public ::testing::Test {
 protected:
  // Runs before each test body, after the members below exist, so settings or cards written by one
  // test can't reach the next.
  void SetUp() override {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  }
  // Declared before home, so it is built before SetUp overwrites the variables and, as members go
  // in reverse order, destroyed after the folder. TW_REMASTER is listed because the first test
  // sets and then unsets it.
  core::testing::SavedEnv saved_{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TW_REMASTER"};
  core::testing::TempDir home;
};

TEST_F(PlaySessionTest, FindsTheHostProgram) {
  fs::create_directories(home / "app");
  fs::create_directories(home / "tree");
  // Empty files without an execute bit are enough here: the search is expected to accept a program
  // by its presence alone.
  std::ofstream(home / "app" / "tw-emu-host") << "";
  std::ofstream(home / "tree" / "tw-emu-host") << "";
  // Nothing is created at this path, so the first case passes only if the variable's path is
  // returned as it stands, ahead of two programs that do exist.
  const std::string missing = (home / "nowhere" / "host").string();
  const core::CommandError no_host{
      "INPROC_NO_HOST",
      "Tarnwick's emulator program (tw-emu-host) isn't next to the app. Reinstall Tarnwick, or build it with make."};
  struct Case {
    const char* what;
    HelperProgram where;
    core::CommandResult<fs::path> expected;
  };
  // In the second row both programs exist, and the one in the app folder wins over the build
  // tree's. The last row gives a build tree path with no file behind it, which must end in the
  // same error as having no path.
  const Case cases[] = {
      {"the variable, unchecked", {"tw-emu-host", missing.c_str(), home / "app", home / "tree" / "tw-emu-host"},
       fs::path(missing)},
      {"beside the editor", {"tw-emu-host", nullptr, home / "app", home / "tree" / "tw-emu-host"},
       home / "app" / "tw-emu-host"},
      {"the build tree", {"tw-emu-host", nullptr, home / "tree", home / "tree" / "tw-emu-host"},
       home / "tree" / "tw-emu-host"},
      {"an editor without one, no tree", {"tw-emu-host", nullptr, home / "data", std::nullopt},
       std::unexpected(no_host)},
      {"nothing known", {"tw-emu-host", nullptr, std::nullopt, home / "nowhere"}, std::unexpected(no_host)},
  };
  for (const auto& c : cases) EXPECT_EQ(find_helper_program(c.where, no_host), c.expected) << c.what;

  // The remaster player: a changed EXE first, then whether it is there.
  ::setenv("TW_REMASTER", (home / "app" / "tw-emu-host").c_str(), 1);
  // TW_REMASTER names a file that exists, so no reason comes back. On the next line the caller's
  // reason is returned although the player is there.
  EXPECT_EQ(remaster_availability(std::nullopt), std::nullopt);
  EXPECT_EQ(remaster_availability("Remastered needs a verified USA disc."), "Remastered needs a verified USA disc.");
  ::unsetenv("TW_REMASTER");
}

TEST_F(PlaySessionTest, VillageStateNames) {
  struct Case {
    fs::path image;
    std::uint64_t bytes;
    std::string identity;
    std::string name;
  };
  // The number in the name counts whole 2352-byte sectors: 326'340'000 / 2352 = 138750, and 2352 *
  // 3 + 5 bytes still give 3. Apostrophes, spaces, brackets, dots, ';' and '=' each become '_',
  // while the hyphen in the identity stays. A path with no file name falls back to "disc".
  const Case cases[] = {
      {"/discs/Guardian's Crusade (USA).bin", 326'340'000, "corvane-d4d8006;exe=00ff00ff00ff00ff",
       "Guardian_s_Crusade__USA_-138750-corvane-d4d8006_exe_00ff00ff00ff00ff-village.twemu"},
      {"/discs/Caf\xC3\xA9.x.bin", 2352 * 3 + 5, "id", "Caf__x-3-id-village.twemu"},  // é is one mark
      {"/discs/", 0, "", "disc-0--village.twemu"},
  };
  for (const auto& c : cases) EXPECT_EQ(village_state_name(c.image, c.bytes, c.identity), c.name) << c.image;
}

TEST_F(PlaySessionTest, PlayFolderWithoutAProject) {
  state::AppState app;
  auto folder = play_folder(app);
  ASSERT_TRUE(folder) << folder.error().message;
  auto data = project::app_data_dir();
  ASSERT_TRUE(data);
  EXPECT_EQ(*folder, *data / "emu" / "inproc" / "no-project");
  // The test creates neither folder, so play_folder itself must have made both the play folder and
  // its states folder.
  EXPECT_TRUE(fs::is_directory(*folder / "states"));
}

TEST_F(PlaySessionTest, CardSaves) {
  fs::create_directories(home / "play");
  CardFile card(home / "play" / "card1.mcd");
  card.save({});
  EXPECT_FALSE(fs::exists(card.path())) << "an empty card writes nothing";
  EXPECT_EQ(card.saved(), std::nullopt);

  // Eight writers at once: the file ends whole, one of them.
  std::vector<std::thread> writers;
  // Each writer fills its card with its own number, so a file mixed from two saves would hold two
  // different byte values. The check below looks for any byte that differs from the first.
  for (std::uint8_t i = 0; i < 8; ++i) {
    writers.emplace_back([&card, i] {
      const core::Bytes bytes(131'072, i);
      card.save(bytes);
    });
  }
  for (auto& w : writers) w.join();
  std::ifstream in(card.path(), std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(got.size(), 131'072u);
  EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos);
  const auto saved = card.saved();
  ASSERT_TRUE(saved);
  // A time such as 2026-01-01T00:00:00Z is 20 characters long.
  EXPECT_EQ(saved->size(), 20u);
  EXPECT_EQ(card.error(), std::nullopt);
  for (const auto& entry : fs::directory_iterator(home / "play")) {
    EXPECT_EQ(entry.path().filename(), "card1.mcd") << "no temporary file is left";
  }

  // A folder in the card's place: the save fails, the last good time stays.
  CardFile blocked(home / "play" / "sub" / "card1.mcd");
  // The child x keeps the folder from being empty, so a file can't simply take its place.
  fs::create_directories(home / "play" / "sub" / "card1.mcd" / "x");
  blocked.save(core::Bytes(16, 1));
  ASSERT_TRUE(blocked.error());
  EXPECT_NE(blocked.error()->find((home / "play" / "sub" / "card1.mcd").string()), std::string::npos)
      << *blocked.error();
  // The folder at that path has a write time of its own, but it must not be reported as a saved
  // card.
  EXPECT_EQ(blocked.saved(), std::nullopt);

  // A card left by an earlier game is saved as of its last write, until this
  // game saves its own.
  fs::last_write_time(card.path(), std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1'767'225'600}}));
  CardFile earlier(card.path());
  EXPECT_EQ(earlier.saved(), "2026-01-01T00:00:00Z");
  earlier.save(core::Bytes(16, 2));
  EXPECT_NE(earlier.saved(), "2026-01-01T00:00:00Z");
  EXPECT_EQ(CardFile(home / "play" / "none.mcd").saved(), std::nullopt);
}

TEST_F(PlaySessionTest, SoundStateFromTheSettings) {
  struct Case {
    float volume;
    bool muted;
    PlaySound expected;
  };
  // Volumes are limited to 0 through 1: 1.7 becomes 1.0 and -0.5 becomes 0.0, while 0.8 passes
  // unchanged. The muted flag is carried over whatever the volume.
  const Case cases[] = {{1.7f, false, {1.0f, false}}, {-0.5f, true, {0.0f, true}}, {0.8f, false, {0.8f, false}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) {
      s.inproc.volume = c.volume;
      s.inproc.muted = c.muted;
    }));
    // Each case needs a new InProc, because one that has loaded its sound state keeps it when the
    // settings change.
    InProc inproc;
    EXPECT_EQ(inproc.sound_state(), c.expected) << c.volume;
    // Later changes to the file don't reach a loaded state.
    ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) { s.inproc.volume = 0.1f; }));
    EXPECT_EQ(inproc.sound_state(), c.expected) << c.volume;
  }
}

TEST_F(PlaySessionTest, RunningSessionAndGameMemoryWrites) {
  InProc inproc;
  EXPECT_EQ(inproc.running_session().error(),
            (core::CommandError{"INPROC_NOT_RUNNING", "Start the game on the Play screen first."}));
  auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"normal"}, [](emu::HostEvent&&) {});
  ASSERT_TRUE(host) << host.error();
  auto session = std::make_shared<PlaySession>(home / "card1.mcd");
  inproc.set_running(RunningSession{*host, session});
  auto running = inproc.running_session();
  ASSERT_TRUE(running);
  EXPECT_EQ(running->session, session);
  EXPECT_EQ(running->host.host_pid(), host->host_pid());
  EXPECT_TRUE(write_game_memory(running->host, {{0x80010000, {1, 2}}, {0x80020000, {3}}}));

  // Taking the session only empties the place it was stored in. The clients held in running and
  // host are still usable, so the process has to be stopped explicitly below.
  ASSERT_TRUE(inproc.take_running());
  EXPECT_FALSE(inproc.running_session());
  (void)host->stop_host();
  // A client whose host has stopped stays valid to call; the write comes back as an error the
  // command can return.
  EXPECT_EQ(write_game_memory(*host, {{0x80010000, {1}}}).error(),
            (core::CommandError{"INPROC_FAILED", "the emulator program isn't running"}));
}

TEST_F(PlaySessionTest, HostReportsKeptInTheSession) {
  PlaySession session(home / "card1.mcd");
  session.stats.host = "fake-host 1";
  session.stats.sent = 7;  // the frame delivery's own, untouched
  // disc_reads follows the frame number but is not set in the PlayStats expected below, so only
  // the host_stats comparison checks it.
  const auto report = [](std::uint64_t frame, std::uint32_t width, std::uint32_t height) {
    protocol::RunnerStatus r;
    r.has_machine = true;
    r.frame = frame;
    r.fps = 59.5;
    r.field_hz = 59.94;
    r.mean_frame_ms = 4.5;
    r.max_frame_ms = 9.25;
    r.mean_copy_ms = 0.5;
    r.width = width;
    r.height = height;
    r.audio_error = "no audio device";
    r.disc_reads = frame * 2;
    return r;
  };
  struct Case {
    protocol::RunnerStatus report;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {
      {report(60, 320, 240), 320, 240},
      {report(120, 0, 0), 320, 240},  // no picture size: the last one stays
      {report(180, 640, 480), 640, 480},
  };
  // The cases share one session and depend on their order: the second row's 320 by 240 is what the
  // first row left behind.
  for (const auto& c : cases) {
    record_host_report(session, c.report);
    PlayStats expected;
    expected.frames = c.report.frame;
    expected.sent = 7;
    expected.fps = 59.5;
    expected.emu_ms = 4.5;
    expected.copy_ms = 0.5;
    expected.emu_ms_max = 9.25;
    expected.field_hz = 59.94;
    expected.width = c.width;
    expected.height = c.height;
    expected.audio_error = "no audio device";
    expected.host = "fake-host 1";
    EXPECT_EQ(session.stats, expected) << c.report.frame;
    // host_stats takes the report as it came, including the 0 by 0 size of the second row, while
    // stats keeps the last real size.
    EXPECT_EQ(session.host_stats, c.report) << c.report.frame;
  }
}

TEST(PlaySessionRecords, WalkInfoJson) {
  // The text is compared whole, so key names and their order are part of the format, and an empty
  // list is written as [] instead of being left out.
  const WalkInfo info{"Mill", {40, 41, 42}, 300, 2, 5, {"no door"}, {}};
  EXPECT_EQ(core::json::to_text(info),
            R"({"name":"Mill","areas":[40,41,42],"pack":300,"doors":2,"spots":5,"problems":["no door"],"notes":[]})");
}

TEST_F(PlaySessionTest, PadThreadSendsTheMergedWordOnEveryChange) {
  PadWords told;
  auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"pads"}, told.handler());
  ASSERT_TRUE(host) << host.error();
  auto source = std::make_unique<emu::FakePadSource>();
  auto pads = source->handle();
  auto session = std::make_shared<PlaySession>(home / "card1.mcd");
  session->gamepads = std::make_shared<emu::Gamepads>(emu::default_pad_mapping(), std::move(source));
  // Replaces the fake pad's buttons and polls by hand, so the word returned already reflects the
  // change and no test step has to wait for a poll.
  const auto set_pad = [&](std::uint32_t buttons) {
    emu::PadState pad;
    pad.info.key = "sdl:1";
    pad.buttons = buttons;
    {
      const std::lock_guard lock(pads->mutex);
      pads->pads = {pad};
    }
    session->gamepads->poll_once(emu::Gamepads::Clock::now());
    return session->gamepads->current_pad_word();
  };
  const std::uint16_t south = set_pad(1u << 0);
  ASSERT_NE(south, 0);
  const std::uint16_t key = 0x1000;
  // The key's bit must be absent from the pad's word; otherwise south | key would equal south and
  // the merge could not be seen.
  ASSERT_EQ(south & key, 0);
  session->pad_keys = key;

  auto thread = start_pad_thread(*host, session);
  ASSERT_TRUE(thread);
  EXPECT_TRUE(told.last_is(south | key));  // the first pass sends at once
  session->pad_keys = 0;
  EXPECT_TRUE(told.last_is(south));
  EXPECT_EQ(set_pad(1u << 0), south);  // no change, nothing sent
  EXPECT_EQ(set_pad(0), 0);
  EXPECT_TRUE(told.last_is(0));

  (*thread)->stop();
  EXPECT_FALSE((*thread)->running());
  // A reply comes after every notice of the requests before it.
  ASSERT_TRUE(host->call_expect_ok(protocol::request::Pause{}));
  {
    const std::lock_guard lock(told.mutex);
    // Comparing the whole list proves that the repeated button state sent nothing: four states
    // were set after the start, yet only three words arrived.
    EXPECT_EQ(told.words,
              (std::vector<std::string>{"pad " + std::to_string(south | key), "pad " + std::to_string(south), "pad 0"}));
  }
  (void)host->stop_host();
}

TEST_F(PlaySessionTest, PadThreadEnds) {
  struct Case {
    const char* what;
    // Plain function pointers suffice because the lambdas below capture nothing; each one gets all
    // it needs as arguments.
    void (*end)(const emu::HostClient& host, PlaySession& session);
  };
  const Case cases[] = {
      {"the session stops", [](const emu::HostClient&, PlaySession& session) { session.stop = true; }},
      {"a send fails", [](const emu::HostClient& host, PlaySession& session) {
         (void)host.stop_host();
         // The thread sends only when the word changes, so the key has to move from 0 to 0x0010
         // for it to attempt a send and notice the stopped host.
         session.pad_keys = 0x0010;
       }},
  };
  for (const auto& c : cases) {
    PadWords told;
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"pads"}, told.handler());
    ASSERT_TRUE(host) << host.error();
    auto session = std::make_shared<PlaySession>(home / "card1.mcd");
    auto thread = start_pad_thread(*host, session);
    ASSERT_TRUE(thread);
    // Waiting for the first word makes sure the thread is past its first pass before it is ended.
    // That word is sent even when it is 0.
    EXPECT_TRUE(told.last_is(0)) << c.what;  // no gamepads, no keys
    c.end(*host, *session);
    // stop() is never called here: the thread has to end by itself, and the minute is only the
    // upper limit.
    EXPECT_TRUE((*thread)->wait_ended(60s)) << c.what;
    (void)host->stop_host();
  }
}

}  // namespace
}  // namespace tw::editor::commands
