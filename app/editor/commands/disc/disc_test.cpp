/*
 * Sends JSON calls to the disc commands through a command handler and compares the answers and
 * channel records with expected text. The fixture keeps one app and one handler for a whole test,
 * so a disc opened by one call is still open for the next, while every call gets a fresh link and
 * so an empty channel. Discs come from DiscBuilder and broken inputs are written by hand, both
 * into a temporary folder. A separate test covers the time limit helper without any disc.
 */
#include "editor/commands/disc/disc.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "editor/commands/startup.hpp"
#include "editor/commands/common/time_limit.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using core::release::ReleaseId;
using core::testing::DiscBuilder;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using dispatch::testing::error_json;
using dispatch::testing::json_quoted;

// The channel id that open() puts in its arguments and call() reads back. The test for unreadable
// arguments spells the same 9 out in its JSON, so the two have to change together.
constexpr std::uint32_t kDiscChannel = 9;
// Compared as a whole string, so key order and wording count. The position of a title in "steps"
// is the number that later records carry: "Reading the image" is step 0 and "Indexing files" is
// step 3.
constexpr std::string_view kStarted =
    R"({"kind":"started","title":"Opening disc","steps":["Reading the image","Checking it is a retail disc",)"
    R"("Finding the hidden file table","Indexing files"]})";

// Builds the exact text of a stepDone record. The detail goes through json_quoted, so quotes or
// backslashes in it are escaped as JSON needs.
std::string step_done(int step, std::string_view detail) {
  return R"({"kind":"stepDone","step":)" + std::to_string(step) + R"(,"detail":)" + json_quoted(detail) + "}";
}

// Takes the same code and message as error_json, so one pair of strings in a test checks both the
// last record and the rejected answer.
std::string failed(std::string_view code, std::string_view message) {
  return R"({"kind":"failed","code":)" + json_quoted(code) + R"(,"message":)" + json_quoted(message) + "}";
}

// The app outlives the single calls, which lets a test open a disc, make further calls and see
// what state was left. gtest builds a new fixture for each test, so nothing stored in the app
// carries over to another test.
class DiscCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { core::testing::place_tables_by_builtin_layouts(); }

  // One call on a fresh link, so each call's channel holds only its records.
  struct Call {
    // A default Answer when none arrived; call() has already recorded that failure by then.
    Answer answer;
    std::vector<std::string> records;
  };
  // Runs one command to its answer. The responder and the wait both use request id 1, which can't
  // clash because the link is new for each call.
  Call call(std::string command, std::string args) {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)))
        << command;
    // Waiting comes before reading the channel, so the records sent ahead of the answer are there
    // to be collected. Reading first could miss records of a command that is still running.
    auto a = link->wait(1);
    EXPECT_TRUE(a.has_value()) << command << " was not answered";
    return {a.value_or(Answer{}), link->channel_messages(kDiscChannel)};
  }
  // Passes the channel as an object with a "__channel" key, the form in which a command receives a
  // channel argument in JSON.
  Call open(const fs::path& path, bool verify) {
    return call("disc_open", R"({"path":)" + json_quoted(path.string()) + R"(,"verify":)" + (verify ? "true" : "false") +
                                 R"(,"onEvent":{"__channel":)" + std::to_string(kDiscChannel) + "}}");
  }
  // The path of the open disc, or an empty string when disc_summary answers null or something that
  // doesn't parse.
  std::string summary_path() {
    const Answer a = call("disc_summary", "{}").answer;
    auto v = core::json::parse(a.text);
    if (!v || v->is_null()) return "";
    return *v->find("path")->as_string();
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete before the path is returned. Writing a string_view keeps zero bytes, which
  // the blank images rely on.
  fs::path write_file(const std::string& name, std::string_view bytes) {
    std::ofstream(temp / name, std::ios::binary) << bytes;
    return temp / name;
  }

  // Declared first and so destroyed last: the folder is still there while the handler and the app
  // are torn down. The handler comes after the app because it is built from it.
  core::testing::TempDir temp;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
};

TEST_F(DiscCommandsTest, VerifiedOpenSendsItsRecordsInOrderAndInstallsTheDisc) {
  // The one alias is what the step 3 record later counts as "1 aliases". The forced CRC32 is the
  // value that the fingerprint checks below expect to be recognised as the USA release.
  const auto built = DiscBuilder().alias("npc/13", "npc/12").force_crc32(0xcdc72c62u).build();
  // Opened by its cue sheet, yet the summary must name the bin file, since the sheet only points
  // to the image.
  const auto written = built.write(temp.path());
  const Call c = open(written.cue, true);

  ASSERT_EQ(c.answer.kind, Answer::Kind::Resolve) << c.answer.text;
  auto summary = core::json::parse(c.answer.text);
  ASSERT_TRUE(summary);
  // Keys in the record's order.
  std::size_t at = 0;
  // Each search starts where the previous key was found, so a key that comes before its
  // predecessor in the text is not found and fails the test.
  for (const char* key : {"path", "fileName", "size", "sectors", "volume", "exeLba", "exeSize", "fingerprint",
                          "release", "tableEntries", "uniqueFiles", "aliasEntries", "lastLba", "base", "knownBase",
                          "knownBuild"}) {
    const std::size_t found = c.answer.text.find("\"" + std::string(key) + "\":", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  EXPECT_EQ(*summary->find("path")->as_string(), written.bin.string());
  EXPECT_EQ(*summary->find("fileName")->as_string(), "game.bin");
  EXPECT_EQ(summary->find("sectors")->as_u64(), built.sectors);
  const auto* fingerprint = summary->find("fingerprint");
  EXPECT_EQ(*fingerprint->find("crc32")->as_string(), "cdc72c62");
  EXPECT_EQ(*fingerprint->find("matchesRedump")->as_bool(), true);
  EXPECT_EQ(*fingerprint->find("release")->as_string(), "usa");
  EXPECT_EQ(*summary->find("release")->find("exeName")->as_string(), "SLUS_008.11");
  EXPECT_TRUE(summary->find("base")->is_null());
  EXPECT_TRUE(summary->find("knownBase")->is_null());
  EXPECT_TRUE(summary->find("knownBuild")->is_null());

  // started, stepDone 0, progress of step 1, stepDone 1, 2, 3, finished.
  ASSERT_GE(c.records.size(), 7u);
  EXPECT_EQ(c.records.front(), kStarted);
  EXPECT_EQ(c.records[1], step_done(0, std::to_string(built.sectors) + " sectors"));
  // Hashing may send any number of progress records, so they are skipped by kind and the fixed
  // records after them are compared as one list. The index starts at 2, past "started" and the
  // stepDone of step 0.
  std::size_t i = 2;
  // The total is in bytes, 2352 for each raw sector. The ull suffix makes the product at least 64
  // bits wide.
  const std::string size = std::to_string(built.sectors * 2352ull);
  for (; c.records[i].starts_with(R"({"kind":"progress")"); ++i) {
    EXPECT_TRUE(c.records[i].starts_with(R"({"kind":"progress","step":1,"done":)")) << c.records[i];
    EXPECT_TRUE(c.records[i].ends_with(R"(,"total":)" + size + R"(,"detail":null})")) << c.records[i];
  }
  // At least one progress record has to have been seen; without this check an open that reported
  // no hashing progress would pass.
  EXPECT_GT(i, 2u);
  const std::vector<std::string> rest(c.records.begin() + static_cast<std::ptrdiff_t>(i), c.records.end());
  // Both counts are read from the summary, so the records are checked against the answer instead
  // of against numbers fixed here.
  const std::string table_rows = std::to_string(summary->find("tableEntries")->as_u64().value());
  const std::string files = std::to_string(summary->find("uniqueFiles")->as_u64().value());
  EXPECT_EQ(rest, (std::vector<std::string>{step_done(1, "CRC32 cdc72c62"),
                                            step_done(2, table_rows + " entries in SLUS_008.11"),
                                            step_done(3, files + " files \u00B7 1 aliases"),
                                            R"({"kind":"finished"})"}));

  // The stored summary must be the same text that the open answered, key order included.
  EXPECT_EQ(call("disc_summary", "{}").answer.text, c.answer.text);
  const Answer root = call("iso_root", "{}").answer;
  auto entries = core::json::parse(root.text);
  ASSERT_TRUE(entries && entries->as_array()) << root.text;
  std::vector<std::string> names;
  for (const auto& e : *entries->as_array()) names.push_back(*e.find("name")->as_string());
  EXPECT_NE(std::find(names.begin(), names.end(), "SYSTEM.CNF"), names.end()) << root.text;
  EXPECT_NE(std::find(names.begin(), names.end(), "SLUS_008.11"), names.end()) << root.text;
  EXPECT_TRUE(root.text.starts_with(R"([{"name":)")) << root.text;
}

TEST_F(DiscCommandsTest, UnverifiedOpenSkipsHashing) {
  const auto written = DiscBuilder(ReleaseId::Jp).build().write(temp.path());
  // Set to the opposite of what the Japanese disc should bring about, so the check at the end can
  // pass only if the open changed it.
  core::text::set_text_wide_chars(false);
  const Call c = open(written.bin, false);
  ASSERT_EQ(c.answer.kind, Answer::Kind::Resolve) << c.answer.text;
  auto summary = core::json::parse(c.answer.text);
  EXPECT_TRUE(summary->find("fingerprint")->is_null());
  EXPECT_EQ(*summary->find("release")->find("id")->as_string(), "jp");
  // Exactly six: started, four stepDone records and finished. Step 1 still reports, with "skipped"
  // as its detail, so step numbers mean the same with and without verification.
  ASSERT_EQ(c.records.size(), 6u);
  EXPECT_EQ(c.records[0], kStarted);
  EXPECT_EQ(c.records[2], step_done(1, "skipped"));
  EXPECT_TRUE(c.records[3].ends_with(R"( entries in SLPS_015.31"})")) << c.records[3];
  EXPECT_EQ(c.records[5], R"({"kind":"finished"})");
  // The game-text codec follows the release of the last disc opened.
  EXPECT_TRUE(core::text::text_wide_chars());
}

TEST_F(DiscCommandsTest, AFailedOpenReportsItsStepAndChangesNothing) {
  // A disc has to be open before the failures start; otherwise there would be nothing to show that
  // a failed open leaves the current disc alone.
  const auto first = DiscBuilder().build().write(temp.path(), "first");
  ASSERT_EQ(open(first.bin, false).answer.kind, Answer::Kind::Resolve);
  fs::create_directories(temp / "other");
  const auto other_game = DiscBuilder().exe_name("SCUS_999.99").build().write(temp / "other", "other");
  fs::create_directories(temp / "table");
  // In BCD each half of a byte is a digit from 0 to 9. 0x1A has the low half 0xA, so row 20 can't
  // be read as a disc time.
  const auto bad_table =
      DiscBuilder().raw_row(20, {0x1A, 0x00, 0x00, 0x00, 1, 0, 0, 0}).build().write(temp / "table", "table");
  // A copy that stops before the end of its files, at a sector or inside one.
  const core::testing::BuiltDisc whole = DiscBuilder().build();
  // Cutting at the first sector of "world" leaves the sectors before it intact, so the image still
  // has its volume descriptor and executable but lacks that file's data.
  const std::uint32_t cut_sectors = whole.game_files.at("world").lba;
  fs::create_directories(temp / "cut");
  const auto cut = whole.write(temp / "cut", "cut");
  fs::resize_file(cut.bin, std::uint64_t{cut_sectors} * 2352);
  fs::create_directories(temp / "mid");
  const auto mid = whole.write(temp / "mid", "mid");
  // The extra 1000 bytes are less than one sector, so the whole sectors left are still cut_sectors
  // and the expected message is the same as for the clean cut.
  fs::resize_file(mid.bin, std::uint64_t{cut_sectors} * 2352 + 1000);
  const std::string cut_message = fmt::format(
      "the image is shorter than the release, Guardian's Crusade (USA), by {} sectors", 185985 - cut_sectors);
  // 40 sectors of 2048 bytes are 81920 bytes, and 81920 / 2352 leaves a remainder, so the size
  // alone shows that these are not raw sectors.
  const fs::path iso = write_file("iso.bin", std::string(40 * 2048, '\0'));
  const fs::path no_binary = write_file("nothing.cue", "REM no file here\n");
  const fs::path missing_bin = write_file("missing.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
  const fs::path empty = write_file("empty.bin", "");
  // 16 sectors are numbered 0 to 15, so reading the descriptor at sector 16 runs off the end. The
  // 20-sector image below does have a sector 16, but it is blank and fails with a different code.
  const fs::path short_image = write_file("short.bin", std::string(16 * 2352, '\0'));
  const fs::path no_pvd = write_file("nopvd.bin", std::string(20 * 2352, '\0'));
  // Pipes block an open until a writer comes: refused at once, never waited on.
  const fs::path pipe_cue = temp / "pipe.cue";
  const fs::path pipe_bin = temp / "pipe.bin";
  ASSERT_EQ(::mkfifo(pipe_cue.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(pipe_bin.c_str(), 0600), 0);
  // The sheet itself is a regular file and only the image it names is a pipe, so the check has to
  // apply to the resolved bin path as well.
  const fs::path names_pipe = write_file("names-pipe.cue", "FILE \"pipe.bin\" BINARY\n  TRACK 01 MODE2/2352\n");

  struct Case {
    fs::path path;
    bool verify;
    std::string code;
    std::string message;
    std::size_t steps_passed;  // stepDone records before "failed"
  };
  // Failures found while reading the image pass no step. A wrong game, a bad table or a clean cut
  // shows up only after steps 0 and 1 are done, and step 1 counts even when verification is off
  // and it is merely skipped. The image cut inside a sector already fails in step 0, because its
  // size is not a whole number of sectors.
  const Case cases[] = {
      {no_binary, true, "CUE_NO_BINARY", "the cue sheet " + no_binary.string() + " names no BINARY file", 0},
      {missing_bin, true, "IO", "could not read " + (temp / "gone.bin").string() + ": No such file or directory", 0},
      {empty, true, "DISC_NOT_RAW", "the image is 0 bytes, which is not a whole number of 2352-byte sectors", 0},
      {short_image, true, "SECTOR_OUT_OF_RANGE", "sector 16 is past the end of the image (16 sectors)", 0},
      {no_pvd, false, "DISC_NO_PVD", "no ISO9660 volume descriptor at sector 16", 0},
      {pipe_cue, true, "IO", "could not read " + pipe_cue.string() + ": not a regular file", 0},
      {names_pipe, true, "IO", "could not read " + pipe_bin.string() + ": not a regular file", 0},
      {pipe_bin, false, "IO", "could not read " + pipe_bin.string() + ": not a regular file", 0},
      {other_game.bin, true, "DISC_OTHER_GAME", "the disc boots SCUS_999.99, which isn't Guardian's Crusade", 2},
      {other_game.bin, false, "DISC_OTHER_GAME", "the disc boots SCUS_999.99, which isn't Guardian's Crusade", 2},
      {bad_table.bin, false, "TABLE_BAD_BCD", "file-table entry 20 holds a byte that is not BCD (0x1a)", 2},
      {cut.cue, false, "DISC_SHORT", cut_message, 2},
      {cut.bin, true, "DISC_SHORT", cut_message, 2},
      {mid.bin, false, "DISC_SHORT", cut_message, 0},
      {iso, false, "DISC_NOT_RAW", "the image is 81920 bytes, which is not a whole number of 2352-byte sectors", 0},
  };
  auto profile = std::make_shared<core::engine::EngineProfile>();
  profile->flag_count = 600;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path.string() + (k.verify ? " verified" : ""));
    // Installed again for every case, so one case that replaced the profile can't affect the next.
    // The flag count of 600 is the mark looked for after the failure.
    core::engine::set_engine_profile(profile);
    const Call c = open(k.path, k.verify);
    EXPECT_EQ(c.answer.kind, Answer::Kind::Reject);
    EXPECT_EQ(c.answer.text, error_json(k.code, k.message));
    ASSERT_GE(c.records.size(), 2u);
    EXPECT_EQ(c.records.front(), kStarted);
    // The last record and the rejected answer must carry the same code and message.
    EXPECT_EQ(c.records.back(), failed(k.code, k.message));
    std::vector<std::string> steps;
    for (const auto& r : c.records) {
      if (r.starts_with(R"({"kind":"stepDone")")) steps.push_back(r);
      // Progress comes from hashing, so an unverified open must not send any.
      EXPECT_FALSE(r.starts_with(R"({"kind":"progress")") && !k.verify) << r;
    }
    EXPECT_EQ(steps.size(), k.steps_passed);
    // The first disc stays open and the base and profile stay as they were.
    EXPECT_EQ(summary_path(), first.bin.string());
    EXPECT_EQ(core::engine::engine_profile()->flag_count, 600u);
  }
  // A successful open resets the engine profile.
  ASSERT_EQ(open(first.bin, false).answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(core::engine::engine_profile()->flag_count, core::engine::default_engine_profile().flag_count);
}

// Opening waits no longer than its limit for a file system that has
// stopped answering; the work left behind ends on its own.
TEST(OpenTimeLimit, GivesUpOnWorkThatDoesNotEnd) {
  // The work below captures the future and the flag by value. It may still be running after the
  // helper has given up, so it must not refer to locals of this test.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  const auto stuck = within_time_limit(std::chrono::milliseconds(1), [released, ended] {
    released.wait();
    ended->store(true);
    return 1;
  });
  EXPECT_FALSE(stuck);
  // Lets the abandoned work finish; until then it stays blocked in wait().
  release->set_value();
  // The other side of the helper: work that ends well inside its limit hands back its own result.
  EXPECT_EQ(within_time_limit(std::chrono::seconds(60), [] { return 7; }), 7);
}

// Arguments are checked before the command begins, so not even "started" is sent. The first call
// has a valid channel and lacks the path, which shows that the empty channel is not due to a bad
// channel argument.
TEST_F(DiscCommandsTest, UnreadableArgumentsSendNoRecords) {
  const Call c = call("disc_open", R"({"verify":true,"onEvent":{"__channel":9}})");
  EXPECT_EQ(c.answer.text, dispatch::testing::error_json(
                                "BAD_ARGUMENTS", "disc_open needs \u201Cpath\u201D; it takes path, verify and onEvent."));
  EXPECT_TRUE(c.records.empty());
  const Call no_channel = call("disc_open", R"({"path":"x.bin","verify":true,"onEvent":3})");
  EXPECT_EQ(no_channel.answer.text,
            dispatch::testing::error_json("BAD_ARGUMENTS", "disc_open's \u201ConEvent\u201D takes an object, not 3."));
}

TEST_F(DiscCommandsTest, CloseLeavesNoDisc) {
  EXPECT_EQ(call("disc_summary", "{}").answer.text, "null");
  // Closing with no disc open is not an error; it answers null just as it does after a real close.
  EXPECT_EQ(call("disc_close", "{}").answer.text, "null");
  const auto written = DiscBuilder().build().write(temp.path());
  ASSERT_EQ(open(written.bin, false).answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(call("disc_close", "{}").answer.text, "null");
  EXPECT_EQ(call("disc_summary", "{}").answer.text, "null");
  // A command that needs a disc rejects once it is closed, whereas disc_summary answers null.
  const Answer root = call("iso_root", "{}").answer;
  EXPECT_EQ(root.kind, Answer::Kind::Reject);
  EXPECT_EQ(root.text, R"({"code":"NO_DISC","message":"No disc is open."})");
}

}  // namespace
}  // namespace tw::editor::commands
