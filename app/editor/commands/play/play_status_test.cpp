/*
 * Checks how the play status is put together, from the bytes a host answers to the JSON text of a
 * whole status. The first two tests need no host: batch() builds a reply by hand for game_look,
 * and note_silent_host gets a time chosen by the test. The fixture then runs session_status over
 * an InProc whose game is a fake host program, started in a mode that answers a read or spoils it.
 * Tests that call run() end with stop_hosts().
 */
#include "editor/commands/play/play_status.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A batch as the host answers the status read: the scratchpad, the slot
// table and the Knight's first six bytes.
protocol::reply::Batch batch(std::uint16_t cur, std::array<std::uint16_t, 4> ids, std::array<std::uint8_t, 4> loaded,
                             std::uint8_t mode, std::array<std::int16_t, 3> knight) {
  // Numbers are stored low byte first: chunk 60000 is 0xEA60, so pad[0xE8] gets 0x60 and pad[0xE9]
  // gets 0xEA. The slot table is four two-byte ids in bytes 0 to 7, then a loaded byte for each
  // slot in 8 to 11.
  protocol::Bytes pad(256, 0), slots(12, 0), record(6, 0);
  pad[0xE8] = static_cast<std::uint8_t>(cur);
  pad[0xE9] = static_cast<std::uint8_t>(cur >> 8);
  pad[0x43] = mode;
  for (std::size_t i = 0; i < 4; ++i) {
    slots[2 * i] = static_cast<std::uint8_t>(ids[i]);
    slots[2 * i + 1] = static_cast<std::uint8_t>(ids[i] >> 8);
    slots[8 + i] = loaded[i];
  }
  for (std::size_t i = 0; i < 3; ++i) {
    // Going through the unsigned type splits a negative coordinate into its two's complement
    // bytes: -5 becomes 0xFFFB and is stored as FB, FF.
    const auto v = static_cast<std::uint16_t>(knight[i]);
    record[2 * i] = static_cast<std::uint8_t>(v);
    record[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return protocol::reply::Batch{.reads = {pad, slots, record}, .applied = true, .frame = 900};
}

// The chunk and the Knight go together: both are given or neither. Chunk 78 sits in slot 2 of 0 to
// 3, so two refusals change just that slot, clearing its loaded byte or putting 74 in it, while
// the mode 2 case has chunk 1 loaded in slot 1 and is refused for its mode alone.
TEST(PlayStatus, ChunkAndKnightOnlyOnAFieldMap) {
  using Knight = std::optional<std::array<std::int16_t, 3>>;
  struct Case {
    const char* what;
    protocol::reply::Batch read;
    std::string field;
    std::optional<std::uint32_t> chunk;
    Knight knight;
  };
  const std::array<std::int16_t, 3> at{-5, 300, 7};
  const Case cases[] = {
      {"standing in the village", batch(78, {76, 77, 78, 79}, {1, 1, 1, 1}, 0, at), "78 76,77,78,79 1,1,1,1 0 0 0", 78,
       at},
      {"mode 2", batch(1, {0, 1, 65535, 3}, {1, 1, 0, 1}, 2, at), "1 0,1,65535,3 1,1,0,1 0 0 2", std::nullopt,
       std::nullopt},
      {"its slot still loading", batch(78, {76, 77, 78, 79}, {1, 1, 0, 1}, 0, at), "78 76,77,78,79 1,1,0,1 0 0 0",
       std::nullopt, std::nullopt},
      {"its slot holding another chunk", batch(78, {76, 77, 74, 79}, {1, 1, 1, 1}, 0, at),
       "78 76,77,74,79 1,1,1,1 0 0 0", std::nullopt, std::nullopt},
      {"no chunk id (booting)", batch(60000, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, at), "60000 0,0,0,0 0,0,0,0 0 0 0",
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const GameLook look = game_look(c.read);
    EXPECT_EQ(look.field, c.field) << c.what;
    EXPECT_EQ(look.chunk, c.chunk) << c.what;
    EXPECT_EQ(look.knight, c.knight) << c.what;
    EXPECT_EQ(look.frame, 900u) << c.what;
  }
}

TEST(PlayStatus, SilentHostNamedAfterFiveSecondsUnpaused) {
  struct Case {
    const char* what;
    std::chrono::milliseconds age;
    bool paused;
    bool named;
  };
  const Case cases[] = {
      {"a report 4.9 s ago", 4900ms, false, false},
      {"no report for 5 s", 5000ms, false, true},
      {"paused for a minute", 60s, true, false},
  };
  for (const auto& c : cases) {
    PlaySession session("card1.mcd");
    // One time serves both the report's age and the check, so the 5 s case lies exactly on the
    // limit, which counts as silent.
    const auto now = Clock::now();
    session.last_report_ns = (now - c.age).time_since_epoch().count();
    session.paused = c.paused;
    EXPECT_EQ(note_silent_host(session, now), c.named) << c.what;
    EXPECT_EQ(session.error, c.named ? std::optional<std::string>(kStoppedAnswering) : std::nullopt) << c.what;
  }
}

class PlayStatusTest : public ::testing::Test {
 protected:
  // The variable is redirected before the InProc is made, so no InProc here exists while it still
  // has its old value.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    inproc_ = std::make_shared<InProc>([] { return std::make_unique<emu::FakePadSource>(); });
  }
  // A running session on the fake host started in `mode`.
  std::shared_ptr<PlaySession> run(const std::string& mode) {
    auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {mode}, [](emu::HostEvent&&) {});
    EXPECT_TRUE(host) << host.error();
    auto session = std::make_shared<PlaySession>(dir_ / "card1.mcd");
    session->state_file = dir_ / "v-village.twemu";
    session->sectors = 1000;
    session->patches[16] = {};
    session->build = 3;
    session->last_report_ns = Clock::now().time_since_epoch().count();
    inproc_->set_running(RunningSession{*host, session, nullptr});
    hosts_.push_back(*host);
    return session;
  }
  // The InProc is handed a new session on each run(), so this list is what still reaches the
  // earlier hosts.
  void stop_hosts() {
    for (const auto& h : hosts_) (void)h.stop_host();
  }
  core::testing::SavedEnv saved_{"XDG_CONFIG_HOME"};
  core::testing::TempDir dir_;
  std::shared_ptr<InProc> inproc_;
  std::vector<emu::HostClient> hosts_;
};

TEST_F(PlayStatusTest, NoGame) {
  inproc_->set_stopped("The emulator program stopped (exit code 3).");
  inproc_->views()->open(shell::Channel(), 1);
  const std::string text = core::json::to_text(session_status(*inproc_));
  // Comparing the whole text fixes the key order and which values are null rather than zero
  // without a game. The stop reason appears under stopped while error stays null; play_status_json
  // is what merges the two.
  EXPECT_EQ(text,
            R"({"running":false,"paused":false,"stats":{"frames":0,"sent":0,"dropped":0,"fps":0.0,"sentFps":0.0,)"
            R"("emuMs":0.0,"copyMs":0.0,"sendMs":0.0,"emuMsMax":0.0,"fieldHz":0.0,"width":0,"height":0,"audio":null,)"
            R"("audioError":null,"pipeMs":0.0,"host":"","hostPid":0},"field":null,"chunk":null,"knight":null,)"
            R"("sectors":0,"patched":0,"reads":0,"patchedReads":0,"booting":false,"stateFile":null,)"
            R"("stateSaved":false,"error":null,"volume":0.8,"muted":false,"cardFile":null,"cardSaved":null,)"
            R"("cardError":null,"views":1,"gamepads":[],"build":null,)"
            R"("stopped":"The emulator program stopped (exit code 3).","walk":null,"remastered":false,)"
            R"("remasterBlocked":"Start the game first."})");
}

TEST_F(PlayStatusTest, RunningGame) {
  auto session = run("normal");
  {
    const PlayStatus s = session_status(*inproc_, 60s);
    EXPECT_TRUE(s.running);
    ASSERT_TRUE(s.field_text);
    // 81, 223 and 67 are 0x51, 0xDF and 0x43, the last being the offset where batch() puts the
    // mode.
    EXPECT_TRUE(s.field_text->ends_with(" 81 223 67")) << *s.field_text;  // the fake's bytes: each its address's low byte
    EXPECT_EQ(s.stats.frames, 11u) << "the read's frame counter";
    EXPECT_EQ(s.sectors, 1000u) << "no report yet: the boot's count";
    EXPECT_EQ(s.patched, 1u) << "no report yet: the start's patches";
    EXPECT_EQ(s.build, 3u);
    EXPECT_FALSE(s.state_saved);
  }
  protocol::RunnerStatus report;
  report.has_machine = true;
  report.frame = 5;
  report.disc_sectors = 1200;
  report.disc_patched = 4;
  report.disc_reads = 70;
  report.disc_patched_reads = 9;
  record_host_report(*session, report);
  { std::ofstream(session->state_file) << "x"; }
  {
    // Once a report is recorded its counts win over the session's own: 1200 replaces 1000 sectors
    // and 4 replaces the single patch. state_saved is true now that the state file exists.
    const PlayStatus s = session_status(*inproc_, 60s);
    EXPECT_EQ(s.sectors, 1200u);
    EXPECT_EQ(s.patched, 4u);
    EXPECT_EQ(s.reads, 70u);
    EXPECT_EQ(s.patched_reads, 9u);
    EXPECT_TRUE(s.state_saved);
  }
  stop_hosts();
}

TEST_F(PlayStatusTest, ReadsThatFailOrWaitShowNoFieldState) {
  struct Case {
    const char* mode;
    bool busy;  // another status is reading
  };
  const Case cases[] = {{"short-batch", false}, {"no-batch", false}, {"normal", true}};
  for (const auto& c : cases) {
    auto session = run(c.mode);
    session->status_reading = c.busy;
    // The busy case uses the mode that answers, with the long limit, so its empty field comes from
    // the mark and not from the host; the spoiled reads get 50 ms to keep the wait short.
    const PlayStatus s = session_status(*inproc_, c.busy ? 60s : 50ms);
    EXPECT_TRUE(s.running) << c.mode;
    EXPECT_EQ(s.field_text, std::nullopt) << c.mode;
    EXPECT_EQ(s.chunk, std::nullopt) << c.mode;
    EXPECT_EQ(s.knight, std::nullopt) << c.mode;
    EXPECT_EQ(s.stats.frames, 0u) << c.mode;
    EXPECT_EQ(session->status_reading.load(), c.busy) << c.mode << ": a read clears only its own mark";
  }
  stop_hosts();
}

}  // namespace
}  // namespace tw::editor::commands
