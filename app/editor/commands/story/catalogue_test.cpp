/*
 * Drives the catalogue commands as JSON calls through the real command handler and compares the
 * answers as exact text. Tests that need a project build a tiny disc in a temporary folder, open
 * it and create a project there, then look at catalogue.json and history.jsonl directly. Those two
 * files show what an answer can't: whether a command wrote, how often, and what was left after a
 * refusal.
 */
#include "editor/commands/story/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

// A file that can't be opened reads as an empty string, so a missing file shows up as a text
// mismatch rather than an exception. Binary mode keeps the bytes as they are on disk.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts newline characters, so a last line without one isn't counted and a missing file gives 0.
std::size_t lines(const fs::path& p) {
  const std::string text = read(p);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CatalogueCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment belongs to the process and isn't put back; the next test's SetUp overwrites
    // both variables with its own folder.
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
  }
  // The profile outlives the fixture, so it is cleared here to keep one test's from reaching the
  // next.
  void TearDown() override { core::engine::set_engine_profile(nullptr); }

  // The answer's text; an error as code and sentence.
  std::string call(std::string command, std::string args) {
    // A new link for each call lets every request use id 1 without meeting an earlier answer.
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
    const Answer a = link->wait(1).value_or(Answer{});
    return (a.kind == Answer::Kind::Resolve ? "" : "ERR ") + a.text;
  }
  // An ASSERT in here returns only from this function. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
  // or the test would run on without a project.
  void create_project() {
    core::testing::place_tables_by_builtin_layouts();
    fs::create_directories(temp / "disc");
    // The catalogue commands work on the project alone, so a disc with a single 2048-byte file is
    // content enough.
    const auto written = core::testing::DiscBuilder().file("sys/3", core::Bytes(2048, 1)).build().write(temp / "disc");
    const std::string opened = call("disc_open", R"({"path":)" + core::json::to_text(written.cue.string()) +
                                                     R"(,"verify":false,"onEvent":{"__channel":9}})");
    ASSERT_FALSE(opened.starts_with("ERR")) << opened;
    const std::string c = call("project_create", R"({"name":"P","parent":)" +
                                                    core::json::to_text((temp / "projects").string()) + "}");
    ASSERT_FALSE(c.starts_with("ERR")) << c;
    ASSERT_TRUE(fs::exists(folder)) << c;
  }
  // Uses the JSON writer for the expected error too, so quotes and non-ASCII characters are
  // escaped by the same rules on both sides.
  static std::string err(std::string_view code, std::string_view message) {
    return "ERR " + core::json::to_text(core::CommandError{std::string(code), std::string(message)});
  }
  // The entry is pasted in as raw JSON, which lets a test pass an object, an array or null. The
  // key goes between quotes unescaped, so it must not hold a quote or a backslash.
  std::string set(std::string key, std::string entry) {
    return call("project_catalogue_set", R"({"key":")" + key + R"(","entry":)" + entry + "}");
  }

  // Members are built in this order: folder needs temp, and handler needs app. All of them exist
  // before SetUp runs, so the app is made before HOME is changed.
  core::testing::TempDir temp;
  fs::path folder = temp / "projects" / "P.twproj";
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
};

// The default catalogue, expected with no project, with no catalogue.json and with one that can't
// be parsed.
constexpr std::string_view kEmptyRetail = R"({"base":"retail","flags":{}})";

TEST_F(CatalogueCommands, WithoutAProject) {
  EXPECT_EQ(call("project_catalogue", "{}"), kEmptyRetail);
  const std::string none = err("NO_PROJECT", "Open or create a project to name flags.");
  EXPECT_EQ(set("0x081", R"({"name":"a","summary":""})"), none);
  EXPECT_EQ(call("project_catalogue_base", R"({"base":"empty"})"), none);
  // A base that isn't known is refused while the arguments are decoded, before the command runs,
  // so the answer is BAD_ARGUMENTS even though no project is open.
  const std::string other = call("project_catalogue_base", R"({"base":"other"})");
  EXPECT_EQ(other, err("BAD_ARGUMENTS", "project_catalogue_base's \u201Cbase\u201D takes retail or empty, not \"other\"."));
}

TEST_F(CatalogueCommands, NamesRenamesAndRemoves) {
  ASSERT_NO_FATAL_FAILURE(create_project());
  EXPECT_EQ(call("project_catalogue", "{}"), kEmptyRetail);
  EXPECT_FALSE(fs::exists(folder / "catalogue.json")) << "reading never writes";

  // The short key comes back padded to three digits, and a detail left out is answered as an empty
  // string.
  EXPECT_EQ(set("0x81", R"({"name":"first","summary":"one"})"),
            R"({"base":"retail","flags":{"0x081":{"name":"first","summary":"one","detail":""}}})");
  // 0x081 is the key the first call stored under, so this replaces that entry instead of adding a
  // second.
  EXPECT_EQ(set("0x081", R"({"name":"second","summary":"two","detail":"d"})"),
            R"({"base":"retail","flags":{"0x081":{"name":"second","summary":"two","detail":"d"}}})");
  // An entry may also be an array, read in the order name, summary. The pack number loses its
  // leading zero, and the scratch key sorts ahead of 0x081.
  EXPECT_EQ(set("0x1@npc/07", R"(["lever","pulled"])"),
            R"({"base":"retail","flags":{"0x001@npc/7":{"name":"lever","summary":"pulled","detail":""},)"
            R"("0x081":{"name":"second","summary":"two","detail":"d"}}})");
  // Three saves give at least three lines; the bound is loose because creating the project may
  // write lines of its own.
  EXPECT_EQ(lines(folder / "history.jsonl") >= 3, true);
  const std::size_t before = lines(folder / "history.jsonl");

  // Removal matches the key byte for byte; a miss still saves and notes the count.
  const std::string after_miss = set("0x81", "null");
  EXPECT_NE(after_miss.find("\"0x081\""), std::string::npos);
  EXPECT_EQ(lines(folder / "history.jsonl"), before + 1);
  EXPECT_TRUE(read(folder / "history.jsonl").ends_with(R"("kind":"catalogue","base":"retail","names":2})" "\n"));
  // An entry left out is refused rather than taken for null: nothing is removed.
  EXPECT_EQ(call("project_catalogue_set", R"({"key":"0x081"})"),
            "ERR " + dispatch::testing::error_json(
                         "BAD_ARGUMENTS", "project_catalogue_set needs \u201Centry\u201D; it takes key and entry."));
  EXPECT_EQ(lines(folder / "history.jsonl"), before + 1);
  EXPECT_EQ(call("project_catalogue_set", R"({"key":"0x081","entry":null})"),
            R"({"base":"retail","flags":{"0x001@npc/7":{"name":"lever","summary":"pulled","detail":""}}})");
  EXPECT_TRUE(read(folder / "history.jsonl").ends_with(R"("base":"retail","names":1})" "\n"));
  EXPECT_EQ(call("project_catalogue", "{}"),
            R"({"base":"retail","flags":{"0x001@npc/7":{"name":"lever","summary":"pulled","detail":""}}})");
}

TEST_F(CatalogueCommands, RefusalsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(create_project());
  // One good entry is saved first, so the comparison at the end has a real file to hold against.
  ASSERT_FALSE(set("0x081", R"({"name":"kept","summary":""})").starts_with("ERR"));
  const std::string file = read(folder / "catalogue.json");
  const std::size_t history = lines(folder / "history.jsonl");
  // One character over the limit of 60, the smallest summary that is too long.
  const std::string s61(61, 's');
  // The calls run while this array is being filled, so by the time the loop compares answers every
  // refusal has happened and the file checks after it cover them all together.
  const std::pair<std::string, std::string> cases[] = {
      {set("0x200", R"({"name":"a","summary":""})"),
       err("CATALOGUE_ENTRY", "\u201c0x200\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n).")},
      {set("0x001@npc/", R"({"name":"a","summary":""})"),
       err("CATALOGUE_ENTRY", "\u201c0x001@npc/\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n).")},
      {set("0x040@npc/12", R"({"name":"a","summary":""})"),
       err("CATALOGUE_ENTRY",
           "Only scratch flags (0x000\u20130x03F) mean something per pack; name 0x040 for the whole game.")},
      {set("0x081", R"({"name":"9lives","summary":""})"),
       err("CATALOGUE_ENTRY", "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c9lives\u201d).")},
      {set("0x081", R"({"name":"a","summary":")" + s61 + R"("})"),
       err("CATALOGUE_ENTRY", "Keep the summary to 60 characters (61 now).")},
      // A control or a direction mark is shown by its code point, never
      // echoed into the sentence, and refused in the texts beside the name.
      {set("0x08\u202E1", R"({"name":"a","summary":""})"),
       err("CATALOGUE_ENTRY", "\u201c0x08U+202E1\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n).")},
      {set("0x081", R"({"name":"evil\u202Egnp","summary":""})"),
       err("CATALOGUE_ENTRY",
           "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201cevilU+202Egnp\u201d).")},
      {set("0x081", R"({"name":"nul\u0000","summary":""})"),
       err("CATALOGUE_ENTRY",
           "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201cnulU+0000\u201d).")},
      {set("0x081", R"({"name":"a","summary":"pulled\u0000"})"),
       err("CATALOGUE_ENTRY", "The summary can't hold a control character (U+0000).")},
      {set("0x081", R"({"name":"a","summary":"lever\u202Edellup"})"),
       err("CATALOGUE_ENTRY", "The summary can't hold a text-direction control (U+202E).")},
      {set("0x081", R"({"name":"a","summary":"two\nlines"})"),
       err("CATALOGUE_ENTRY", "The summary can't hold a line break (U+000A).")},
      {set("0x081", R"({"name":"a","summary":"","detail":"x\u0000"})"),
       err("CATALOGUE_ENTRY", "The detail can't hold a control character (U+0000).")},
      {set("0x081", R"({"name":"a","summary":"","detail":"one\n\u2067two"})"),
       err("CATALOGUE_ENTRY", "The detail can't hold a text-direction control (U+2067).")},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Compared byte for byte, so even a rewrite with the same names in another layout would fail.
  EXPECT_EQ(read(folder / "catalogue.json"), file);
  EXPECT_EQ(lines(folder / "history.jsonl"), history);
}

// A detail of several lines is a detail as typed.
TEST_F(CatalogueCommands, ADetailKeepsItsLines) {
  // Line feed and tab pass in a detail, while the summary in the test above is refused for a line
  // feed. In the raw strings they are JSON escapes, and the answer must carry the same escapes.
  ASSERT_NO_FATAL_FAILURE(create_project());
  EXPECT_EQ(set("0x081", R"({"name":"gate","summary":"open","detail":"Set by the keeper.\n\tCleared at dawn."})"),
            R"({"base":"retail","flags":{"0x081":{"name":"gate","summary":"open","detail":"Set by the keeper.\n\tCleared at dawn."}}})");
}

TEST_F(CatalogueCommands, BaseSwitchWritesOnlyOnChange) {
  ASSERT_NO_FATAL_FAILURE(create_project());
  const std::size_t history = lines(folder / "history.jsonl");
  // A new project already has the retail base, so this call takes the early return and creates no
  // file.
  EXPECT_EQ(call("project_catalogue_base", R"({"base":"retail"})"), kEmptyRetail);
  EXPECT_FALSE(fs::exists(folder / "catalogue.json"));
  EXPECT_EQ(lines(folder / "history.jsonl"), history);
  EXPECT_EQ(call("project_catalogue_base", R"({"base":"empty"})"), R"({"base":"empty","flags":{}})");
  EXPECT_EQ(lines(folder / "history.jsonl"), history + 1);
  EXPECT_TRUE(read(folder / "history.jsonl").ends_with(R"("kind":"catalogue","base":"empty","names":0})" "\n"));
  EXPECT_EQ(call("project_catalogue", "{}"), R"({"base":"empty","flags":{}})");
}

TEST_F(CatalogueCommands, AnUnreadableFileIsKeptBesideBeforeItIsReplaced) {
  ASSERT_NO_FATAL_FAILURE(create_project());
  {
    // JSON cut off in the middle. The unnamed stream closes at the end of the statement, so the
    // text is on disk before the next call reads it.
    std::ofstream(folder / "catalogue.json") << R"({"flags":{"0x081":{"name":"half")";
  }
  EXPECT_EQ(call("project_catalogue", "{}"), kEmptyRetail);
  // The save starts from the default catalogue, because the broken text gave no names; the old
  // text survives only in the .bad copy.
  ASSERT_FALSE(set("0x082", R"({"name":"b","summary":""})").starts_with("ERR"));
  EXPECT_EQ(read(folder / "catalogue.json.bad"), R"({"flags":{"0x081":{"name":"half")");
  // A readable file is replaced without a copy.
  fs::remove(folder / "catalogue.json.bad");
  // The earlier copy was deleted first, so a .bad file found now could only come from this save.
  ASSERT_FALSE(set("0x083", R"({"name":"c","summary":""})").starts_with("ERR"));
  EXPECT_FALSE(fs::exists(folder / "catalogue.json.bad"));
}

TEST_F(CatalogueCommands, AHistoryFailureSaysTheNamesWereSaved) {
  ASSERT_NO_FATAL_FAILURE(create_project());
  fs::remove(folder / "history.jsonl");
  fs::create_directory(folder / "history.jsonl");  // nothing can be appended to a folder
  const std::string got = set("0x081", R"({"name":"a","summary":""})");
  ASSERT_TRUE(got.starts_with("ERR")) << got;
  EXPECT_NE(got.find("The names were saved, but the history line was not: "), std::string::npos) << got;
  // The names are written before the history line, so the flag is in the file although the command
  // answered with an error.
  EXPECT_NE(read(folder / "catalogue.json").find("\"0x081\""), std::string::npos);
}

}  // namespace
}  // namespace tw::editor::commands
