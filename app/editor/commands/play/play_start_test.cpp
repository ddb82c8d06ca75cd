/*
 * Runs the Play commands the way the pages do: a JSON call goes through the app's command handler
 * and its answer is awaited on a test link, while the fake host runs as a real child process. The
 * fixture makes an app for the test and keeps a pointer to its InProc state, so answers can be
 * compared with the live session and with the running events. Most tests open a disc, start a
 * game, change one thing around it, and check whether the game lives on and which reason is left.
 * Environment variables steer the fake host, so they must be set before the start that they are
 * meant for.
 */
#include "editor/commands/play/play_start.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "editor/commands/play/play_session_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-emu/state_container.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

using dispatch::testing::json_quoted;

using testing::RunningEvents;

class PlayStart : public ::testing::Test {
 protected:
  // The events sink goes in when the app is made, so the running events of the whole test are
  // collected. The InProc belongs to the app's states; the plain pointer is good only while `app`
  // lives.
  void SetUp() override {
    app = make_app(events.sink());
    handler = make_command_handler(app);
    inproc = app->states.find<InProc>();
  }
  // Takes down a game that a test leaves running, also after a failed ASSERT, so that its host
  // doesn't live into the next test. The app still exists here, since members are destroyed after
  // TearDown; with no game there is nothing to stop.
  void TearDown() override { stop_session(*inproc); }
  using Bytes = core::Bytes;

  // Sends one command and blocks until the answer with its own id arrives, so calls made at once
  // from two threads can't take each other's answers. A missing answer is turned into a
  // RejectText, which fails the caller's check of kind or text instead of leaving an empty
  // optional to be read.
  Answer call(const std::string& command, const std::string& args = "{}") {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
    return link->wait(id).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  }
  // Opens the fixture's disc without verifying it. The ASSERT leaves only this helper when it
  // fails; the calling test goes on.
  void open_disc() {
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) +
                                           R"(,"verify":false,"onEvent":{"__channel":9}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  }
  // Starts a game and parses the answer. It returns a value, so it can't use ASSERT; after a
  // failure the caller gets a default status, whose `running` is false.
  PlayStatus started(const std::string& args = R"({"stateLoad":false})") {
    const Answer a = call("inproc_start", args);
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    auto status = core::json::from_text<PlayStatus>(a.text);
    EXPECT_TRUE(status) << a.text;
    return status.value_or(PlayStatus{});
  }
  fs::path play_folder_path() { return home / "data" / "tarnwick" / "emu" / "inproc" / "no-project"; }

  // Must stay ahead of `home` and `written`, which are references to its members and are bound in
  // the order of declaration.
  testing::PlayHome place{"normal"};
  core::testing::TempDir& home = place.home;
  core::testing::WrittenDisc& written = place.written;
  RunningEvents events;
  std::shared_ptr<dispatch::App> app;
  shell::CommandHandler handler;
  InProc* inproc = nullptr;
  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  std::atomic<std::uint32_t> next_id{1};  // calls come from more than one thread
};

// The remaster takes the executable of an image verified as the USA release,
// recorded in the settings when first seen, and no other bytes.
TEST_F(PlayStart, TheRemasterTakesTheVerifiedDiscsExecutable) {
  // The setenv that follows changes the whole process, so the variable is noted here before it is
  // overwritten.
  core::testing::SavedEnv saved{"TW_REMASTER"};
  ::setenv("TW_REMASTER", TW_FAKE_EMU_HOST, 1);
  const auto usa = core::release::release_info(core::release::ReleaseId::Usa);
  fs::create_directories(home / "verified");
  fs::create_directories(home / "changed");
  fs::create_directories(home / "plain");
  const auto plain_disc = core::testing::DiscBuilder().build().write(home / "plain");
  // The built image is made to give the USA release's CRC-32, so that opening it with verify on
  // recognises it as that release although its contents are made up.
  const auto verified = core::testing::DiscBuilder().force_crc32(usa.crc32).build();
  const auto verified_disc = verified.write(home / "verified");
  core::testing::DiscBuilder changed_builder;
  // One byte changed 0x10 past the load address makes another executable. This image gets no
  // forced CRC-32, so it doesn't pass for the release either.
  changed_builder.exe_bytes_at(verified.load_address + 0x10, {0x5A});
  const auto changed = changed_builder.build();
  const auto changed_disc = changed.write(home / "changed");
  const std::string seen = core::digest::sha1_hex(verified.exe);
  const std::string needs_verified = "Remastered needs a verified USA disc.";
  const std::string differs =
      "Remastered needs the untouched USA executable; this one differs from the verified disc's.";
  // The order of the rows matters. The first needs settings with no digest yet; the second records
  // it; the last two are judged against that record, which is why the third plays without being
  // verified and the fourth is told that it differs, not that a verified disc is needed.
  const struct {
    const char* what;
    fs::path cue;
    bool verify;
    std::optional<std::string> blocked;
    std::string recorded;
  } steps[] = {
      {"an unverified image before any verified one", written.cue, false, needs_verified, ""},
      {"a verified image", verified_disc.cue, true, std::nullopt, seen},
      {"the same bytes in an image not verified", plain_disc.cue, false, std::nullopt, seen},
      {"another executable", changed_disc.cue, true, differs, seen},
  };
  // The game is stopped at the end of a step, because a start with a game running would only
  // answer that game's status and the new disc would not be judged.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(step.cue.string()) + R"(,"verify":)" +
                                           (step.verify ? "true" : "false") + R"(,"onEvent":{"__channel":9}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    const PlayStatus status = started();
    EXPECT_EQ(status.remaster_blocked, step.blocked);
    // The digest is checked in the stored settings and in the running session: both stay empty in
    // the first step and hold the verified executable's SHA-1 from the second on.
    EXPECT_EQ(settings::load_settings().inproc.retail_exe_sha1, step.recorded);
    EXPECT_EQ(inproc->running_session()->session->retail_exe_sha1, step.recorded);
    EXPECT_EQ(call("inproc_stop").text, "null");
  }

  // On the verified disc, a project's staged executable and a base's are refused too.
  const Answer opened = call("disc_open", R"({"path":)" + json_quoted(verified_disc.cue.string()) +
                                               R"(,"verify":true,"onEvent":{"__channel":9}})");
  ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
  const Answer created =
      call("project_create", R"({"name":"Staged","parent":)" + json_quoted((home / "projects").string()) + "}");
  ASSERT_EQ(created.kind, Answer::Kind::Resolve) << created.text;
  auto* state = app->states.find<state::AppState>();
  // Staged straight through the project store, not by a command, with the edits lock taken for
  // this call alone. The disc open is still the verified one, so a refusal can only come from the
  // staged bytes.
  ASSERT_TRUE(project::stage_project_file(*state, state->lock_edits(), "exe", changed.exe, "editor").has_value());
  EXPECT_EQ(started().remaster_blocked, differs) << "a staged executable";
  EXPECT_EQ(call("inproc_stop").text, "null");
  // Reverting leaves the project open but without its own executable; that the refusal then goes
  // shows that it hung on the staged file and not on having a project.
  ASSERT_EQ(call("project_revert", R"({"id":"exe"})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(started().remaster_blocked, std::nullopt) << "the staged executable reverted";
  EXPECT_EQ(call("inproc_stop").text, "null");

  // Nothing is staged any more, so the changed executable now reaches the game only through the
  // mounted base, made from the verified and the changed image.
  const auto base = core::base::test::write_base_of(home / "base", *verified.image, *changed.image);
  const Answer set = call("project_set_base", R"({"path":)" + json_quoted(base.folder.string()) + "}");
  ASSERT_EQ(set.kind, Answer::Kind::Resolve) << set.text;
  const Answer mounted = call("base_mount", R"({"onEvent":{"__channel":7}})");
  ASSERT_EQ(mounted.kind, Answer::Kind::Resolve) << mounted.text;
  EXPECT_EQ(started().remaster_blocked, differs) << "a base's executable";
  EXPECT_EQ(settings::load_settings().inproc.retail_exe_sha1, seen) << "the verified disc's digest stays";
  EXPECT_EQ(call("inproc_stop").text, "null");
}

TEST_F(PlayStart, StartStopAndTheCard) {
  // Asking for a finished build doesn't get round the need for an open disc: both forms of start
  // are refused with the same code and message.
  const Answer no_disc = call("inproc_start", R"({"stateLoad":false})");
  EXPECT_EQ(no_disc.text, R"({"code":"NO_DISC","message":"No disc is open."})");
  EXPECT_EQ(call("inproc_start", R"({"stateLoad":false,"build":1})").text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();

  const PlayStatus first = started();
  EXPECT_TRUE(first.running);
  EXPECT_EQ(first.stats.host, "fake-host 1");
  EXPECT_NE(first.stats.host_pid, 0u);
  EXPECT_EQ(first.build, std::nullopt);
  EXPECT_TRUE(events.last_is("true"));
  ASSERT_TRUE(first.card_file);

  // The arguments differ on purpose. A start that finds a game running answers its status, so the
  // snapshot and build 4 are ignored: the process id stays and `build` remains empty.
  const PlayStatus again = started(R"({"stateLoad":true,"build":4})");
  EXPECT_EQ(again.stats.host_pid, first.stats.host_pid) << "a second start changes nothing";
  EXPECT_EQ(again.build, std::nullopt);

  EXPECT_EQ(call("inproc_stop").text, "null");
  EXPECT_TRUE(events.last_is("false"));
  // Read only after Stop has answered, since stopping is what saves the host's last card; here
  // that is the three bytes 1, 2, 3.
  std::ifstream card(*first.card_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(card), {}), std::string("\1\2\3")) << "the host's last card";
  EXPECT_EQ(call("inproc_stop").text, "null") << "nothing running";
  EXPECT_FALSE(started().stopped);
}

TEST_F(PlayStart, AKilledHostIsNamedAndANewStartPlays) {
  open_disc();
  const PlayStatus first = started();
  ASSERT_TRUE(events.last_is("true"));
  // The signal goes to the child itself, past Stop, so the game must be ended by the handler of
  // the host's unasked end.
  ASSERT_EQ(::kill(static_cast<pid_t>(first.stats.host_pid), SIGKILL), 0);
  // That end is noticed apart from any call, so the event is checked before the status is read;
  // otherwise the status could still show the game running.
  ASSERT_TRUE(events.last_is("false"));
  const PlayStatus after = session_status(*inproc);
  EXPECT_FALSE(after.running);
  ASSERT_TRUE(after.stopped);
  EXPECT_EQ(*after.stopped, "The emulator program stopped (it ended on signal 9 (SIGKILL)).");

  const PlayStatus second = started();
  EXPECT_TRUE(second.running);
  EXPECT_NE(second.stats.host_pid, first.stats.host_pid);
  EXPECT_EQ(second.stopped, std::nullopt) << "a start clears the last stop's reason";
}

// The game plays the disc that is open: opening another image stops it as
// Stop does (its card saved), and says why; the same image opened again, or
// another image opened with no game, stops nothing.
TEST_F(PlayStart, AnotherDiscStopsTheGame) {
  open_disc();
  const PlayStatus first = started();
  ASSERT_TRUE(first.running);
  open_disc();
  EXPECT_TRUE(session_status(*inproc).running) << "the same image again";

  std::filesystem::create_directories(home / "other");
  // The extra file of two 2048-byte sectors gives this image other contents than the fixture's
  // disc.
  const auto other = core::testing::DiscBuilder().file("sys/3", Bytes(2 * 2048, 9)).build().write(home / "other");
  const Answer opened = call("disc_open", R"({"path":)" + json_quoted(other.cue.string()) +
                                              R"(,"verify":false,"onEvent":{"__channel":9}})");
  ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
  EXPECT_TRUE(events.last_is("false"));
  const PlayStatus after = session_status(*inproc);
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.stopped, std::optional<std::string>(kOtherDiscStopped));
  std::ifstream card(*first.card_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(card), {}), std::string("\1\2\3")) << "the host's last card";

  const PlayStatus again = started();
  EXPECT_TRUE(again.running);
  EXPECT_NE(again.stats.host_pid, first.stats.host_pid);
  // A raw sector takes 2352 bytes, so the file's size divided by that is the sector count the
  // status should give for the newly opened image.
  EXPECT_EQ(again.sectors, std::filesystem::file_size(other.bin) / 2352) << "the game of the disc now open";
  EXPECT_EQ(call("disc_close").text, "null");
  EXPECT_FALSE(session_status(*inproc).running) << "closing the disc stops its game";
}

// The game runs the staged files of the project it started with: opening
// another project stops it as Stop does, and says why; the same project
// opened again, or the first project made beside a game, stops nothing.
TEST_F(PlayStart, AnotherProjectStopsTheGame) {
  // The game starts with no project open. Making the first one therefore replaces nothing; the
  // stop is due only when "Second" takes the place of "First".
  open_disc();
  ASSERT_TRUE(started().running);
  const auto create = [&](const std::string& name) {
    const Answer a =
        call("project_create", R"({"name":)" + json_quoted(name) + R"(,"parent":)" + json_quoted((home / "projects").string()) + "}");
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  };
  create("First");
  EXPECT_TRUE(session_status(*inproc).running) << "the first project beside a game";
  const auto first = home / "projects" / "First.twproj";
  ASSERT_TRUE(std::filesystem::exists(first));
  const Answer again = call("project_open", R"({"path":)" + json_quoted(first.string()) + "}");
  ASSERT_EQ(again.kind, Answer::Kind::Resolve) << again.text;
  EXPECT_TRUE(session_status(*inproc).running) << "the same project again";
  create("Second");
  const PlayStatus after = session_status(*inproc);
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.stopped, std::optional<std::string>(kOtherProjectStopped));
  EXPECT_TRUE(events.last_is("false"));
}

// Other bytes written at the open image's path are another disc, once both
// opens hashed it; the same bytes hashed again stop nothing.
TEST_F(PlayStart, OtherBytesAtTheSamePathStopTheGame) {
  const auto open_hashed = [&] {
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) +
                                           R"(,"verify":true,"onEvent":{"__channel":9}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  };
  open_hashed();
  ASSERT_TRUE(started().running);
  open_hashed();
  EXPECT_TRUE(session_status(*inproc).running) << "the same bytes again";
  {
    std::fstream bin(written.bin, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 70,660 of the file, 100 bytes into sector 30 and so past the sector's header. Opening
    // for both reading and writing keeps the rest of the file, so path and length stay the same;
    // the block's end closes the stream before the image is hashed again.
    bin.seekp(2352 * 30 + 100);
    bin.put('\x5A');
  }
  open_hashed();
  const PlayStatus after = session_status(*inproc);
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.stopped, std::optional<std::string>(kOtherDiscStopped));
}

// Opened unverified (as a project reopened from Home opens its disc), an
// image built again at the same path is another disc too: the build writes a
// new file and renames it over the old one. The image untouched stops nothing.
TEST_F(PlayStart, AnImageRebuiltAtTheSamePathStopsTheGameOpenedUnverified) {
  open_disc();
  ASSERT_TRUE(started().running);
  open_disc();
  EXPECT_TRUE(session_status(*inproc).running) << "the same image again";
  // The copy is changed under another name and only then renamed, as a build does it. Path and
  // length match the old image and these opens don't hash, so only the replaced file itself can
  // show that the disc is another one.
  const fs::path fresh = written.bin.string() + ".new";
  fs::copy_file(written.bin, fresh);
  {
    std::fstream bin(fresh, std::ios::in | std::ios::out | std::ios::binary);
    bin.seekp(2352 * 30 + 100);
    bin.put('\x5A');
  }
  fs::rename(fresh, written.bin);
  open_disc();
  const PlayStatus after = session_status(*inproc);
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.stopped, std::optional<std::string>(kOtherDiscStopped));
}

// Another disc opened while a start waits for its game to run: the start
// keeps no game of a disc no longer open and says so, and the next start
// plays the disc now open. The fake host holds the start at its Resume.
TEST_F(PlayStart, ADiscOpenedWhileTheGameStartsEndsTheStart) {
  open_disc();
  core::testing::SavedEnv saved{"TW_FAKE_HOST_GATE"};
  const fs::path gate = home / "gate";
  ::setenv("TW_FAKE_HOST_GATE", gate.c_str(), 1);
  ::setenv("TW_FAKE_HOST_MODE", "gate", 1);
  // Two pipes: the host says through the first that it is at the gate, and
  // waits for a byte through the second.
  const std::string asked_path = gate.string() + ".asked", go_path = gate.string() + ".go";
  // Both pipes must exist before the start, because the host looks for them once it runs.
  ASSERT_EQ(::mkfifo(asked_path.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(go_path.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer, and the writer is the host, which is
  // started only afterwards.
  const int asked = ::open(asked_path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(asked, 0);
  // The call blocks until the start is answered, and the start is held at the gate, so it needs a
  // thread of its own.
  auto start = std::async(std::launch::async, [&] { return call("inproc_start", R"({"stateLoad":false})"); });
  pollfd at_gate{asked, POLLIN, 0};
  ASSERT_EQ(::poll(&at_gate, 1, 60'000), 1) << "the start never reached the game's Resume";
  ::close(asked);

  std::filesystem::create_directories(home / "other");
  const auto other = core::testing::DiscBuilder().file("sys/3", Bytes(2 * 2048, 9)).build().write(home / "other");
  // Answered while the start is still held: opening a disc must not wait for a start under way, or
  // the two would block each other here.
  const Answer opened = call("disc_open", R"({"path":)" + json_quoted(other.cue.string()) +
                                              R"(,"verify":false,"onEvent":{"__channel":9}})");
  ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
  {
    // A non-blocking open for writing fails when nobody has the pipe open for reading, so success
    // proves that the host is waiting for its byte.
    const int go = ::open(go_path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(go, 0) << "the host isn't waiting at the gate";
    const char on = '1';
    ASSERT_EQ(::write(go, &on, 1), 1);
    ::close(go);
  }
  ASSERT_EQ(start.wait_for(60s), std::future_status::ready) << "the start never answered";
  EXPECT_EQ(start.get().text,
            R"({"code":"INPROC_DISC_CHANGED","message":"Another disc was opened while the game started; start it again."})");
  EXPECT_FALSE(session_status(*inproc).running);
  // The start must find the change of disc before it announces the game; a "true" followed by
  // "false" would fail here too.
  const auto said = events.seen();
  EXPECT_EQ(std::count(said.begin(), said.end(), "true"), 0) << "no game was said to run";

  ::setenv("TW_FAKE_HOST_MODE", "normal", 1);
  const PlayStatus again = started();
  EXPECT_TRUE(again.running);
  EXPECT_EQ(again.sectors, std::filesystem::file_size(other.bin) / 2352) << "the game of the disc now open";
}

TEST_F(PlayStart, TwoStartsAtOnceRunOneGame) {
  open_disc();
  // Whichever start comes second waits for the first, then finds its game and answers that one's
  // status. Equal process ids show that a single host was started.
  auto a = std::async(std::launch::async, [&] { return started(); });
  auto b = std::async(std::launch::async, [&] { return started(); });
  const PlayStatus sa = a.get();
  const PlayStatus sb = b.get();
  EXPECT_TRUE(sa.running && sb.running);
  EXPECT_EQ(sa.stats.host_pid, sb.stats.host_pid);
}

TEST_F(PlayStart, VillageSnapshotsThatCantBeUsedBootTheDisc) {
  open_disc();
  // The identity the start will ask for: the fake's core and the disc's EXE.
  const PlayStatus probe = started();
  ASSERT_TRUE(probe.state_file);
  const std::string identity = [&] {
    auto running = inproc->running_session();
    return running ? running->session->state_identity : std::string();
  }();
  stop_session(*inproc);
  struct Case {
    const char* what;
    const char* mode;
    std::optional<std::string> identity;  // none: no file
  };
  // The rows get further one by one: no file at all, a file turned down for its identity, and a
  // file with the right identity that the host itself refuses. In all three the start must still
  // give a running game.
  const Case cases[] = {
      {"no snapshot", "normal", std::nullopt},
      {"another identity", "normal", std::string("other;exe=0000000000000000")},
      {"one the host can't load", "no-load", identity},
  };
  for (const auto& c : cases) {
    // Clears what the previous row wrote; removing a file that isn't there is no error.
    fs::remove(*probe.state_file);
    if (c.identity) {
      const auto bytes = emu::write_state_header(*c.identity, 5, std::vector<std::uint8_t>{1, 2, 3});
      // The unnamed stream is closed at the end of this statement, so the file is complete before
      // the start reads it.
      std::ofstream(*probe.state_file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
    }
    ::setenv("TW_FAKE_HOST_MODE", c.mode, 1);
    const PlayStatus s = started(R"({"stateLoad":true})");
    EXPECT_TRUE(s.running) << c.what;
    stop_session(*inproc);
  }
}

}  // namespace
}  // namespace tw::editor::commands
