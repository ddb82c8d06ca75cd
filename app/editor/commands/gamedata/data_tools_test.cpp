/*
 * Tests the agent tools that list, read and edit enemies and game tables, and checks them against
 * the Game Data page working on the same project. A fixture builds a disc image with a full set of
 * game tables, opens it in an app and, where edits are needed, creates a project in a temporary
 * directory. Tools are called directly, or through run_tool where the edit gate and the reworded
 * argument errors matter, while page saves go through the command handler. Refusals are checked
 * twice over: by their code and by a manifest revision that hasn't moved.
 */
#include "editor/commands/gamedata/data_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/startup.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace json = core::json;

// Malformed JSON fails the test here with its text, then yields a null value, because EXPECT
// doesn't stop the caller. The tool under test then runs on null arguments, so look for this
// failure first when several are reported.
json::Value parsed_args(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

// Levels 0 and 1 expect the same stats, so level 0 is treated as the lowest level. In each row the
// EXP range is 7 wide unless the bonus pushes it below zero, and no row gives a gold bonus.
TEST(EnemyBattleStats, LevelsAndBonusesGiveTheGamesValues) {
  struct Case {
    std::uint16_t level;
    std::int16_t hp_base, exp, gold;
    EnemyBattleStats want;
  };
  // The gold range is the EXP range times 1.5, rounded down: 5461 to 5468 EXP gives 8191 to 8202
  // gold. A bonus of -100 at level 10 takes 16 to 23 EXP below zero, so it stops at 0, yet the
  // gold stays at 1. In the same way an HP bonus of -32768 leaves 1 HP, not a negative number.
  const Case cases[] = {
      {0, 0, 0, 0, {10, 9, 11, 1, 9, {2, 9}, {3, 13}}},
      {1, 0, 0, 0, {10, 9, 11, 1, 9, {2, 9}, {3, 13}}},
      {2, 0, 0, 0, {20, 11, 13, 2, 10, {3, 10}, {4, 15}}},
      {10, 0, 0, 0, {71, 28, 28, 10, 21, {16, 23}, {24, 34}}},
      {99, 0, 0, 0, {4966, 214, 188, 99, 136, {5461, 5468}, {8191, 8202}}},
      {10, 0, -100, 0, {71, 28, 28, 10, 21, {0, 0}, {1, 1}}},
      {1, -32768, 0, 0, {1, 9, 11, 1, 9, {2, 9}, {3, 13}}},
      // Past level 999 the EXP curve no longer steps: only the bonus counts.
      {1000, 0, 5, 0, {32767, 2107, 1810, 1000, 1308, {5, 12}, {7, 18}}},
  };
  for (const Case& c : cases) {
    core::edit::EnemyFields f;
    f.level = c.level;
    f.hp_base = c.hp_base;
    f.exp = c.exp;
    f.gold = c.gold;
    // Comparing JSON text checks all serialized members at once and prints both sides in full when
    // one differs.
    EXPECT_EQ(json::to_text(enemy_battle_stats(f)), json::to_text(c.want)) << c.level << " " << c.hp_base;
  }
  // At the highest level a 16-bit field can hold, HP stays at 32767 whatever the bonus. The lowest
  // bonus can't pull it under the cap and the highest can't wrap it round to a negative value.
  for (std::int16_t hp_base : {std::int16_t{-32768}, std::int16_t{0}, std::int16_t{32767}}) {
    core::edit::EnemyFields f;
    f.level = 65535;
    f.hp_base = hp_base;
    EXPECT_EQ(enemy_battle_stats(f).max_hp, 32767) << hp_base;
  }
  const auto& curve = enemy_exp_curve();
  ASSERT_EQ(curve.size(), 1000u);
  // Each step is the one before times 1.25, rounded down, starting from 15: 15, 18, 22, 27, 33,
  // 41, 51. A change in rounding shows up within these eight entries. The curve is indexed 0 to
  // 999, which is why the level 1000 row above has no step to draw on.
  EXPECT_EQ(std::vector<std::int64_t>(curve.begin(), curve.begin() + 8),
            (std::vector<std::int64_t>{0, 15, 33, 55, 82, 115, 156, 207}));
  EXPECT_EQ(curve[999] - curve[998], 32767);  // the step stops growing
}

// Each test gets its own app, disc and temporary directory. The project isn't opened in SetUp,
// because some tests check what the tools do without one; a test that edits calls open_project
// first.
class DataTools : public ::testing::Test {
 protected:
  // The image is built and opened first, then handed to the app state, which the tools and the
  // page both read through `shared`.
  void SetUp() override {
    project::install_project_hooks();
    core::testing::DiscBuilder builder;
    core::testing::full_game_tables_set().apply(builder);
    built = builder.build();
    disc = core::testing::open_built_disc(built);
    files().set_disc(disc);
  }
  state::AppState& files() { return *shared->states.find<state::AppState>(); }
  // The new project takes its disc reference from the open disc. The lock on the project slot is a
  // temporary that ends with the assignment, so it is no longer held when reload_overlay runs on
  // the same state.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Data", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *files().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(files()));
  }
  using Tool = core::CommandResult<mcp::ToolOutput> (*)(dispatch::App&, const json::Value&);
  // Runs a tool that must succeed. On a refusal it records the error's code and message and
  // returns null, so a later find on the reply may fail as well; the first failure is the one that
  // explains the rest. The std::get also demands that the tool answered with JSON and not another
  // kind of ToolOutput.
  json::Value ok(Tool tool, std::string_view args) {
    auto out = tool(*shared, parsed_args(args));
    EXPECT_TRUE(out.has_value()) << args << ": " << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  // The mirror of ok: if the tool succeeds against expectation, the empty error returned here
  // makes the caller's comparison of the code fail too.
  core::CommandError refused(Tool tool, std::string_view args) {
    auto out = tool(*shared, parsed_args(args));
    EXPECT_FALSE(out.has_value()) << args;
    return out ? core::CommandError{} : out.error();
  }
  // The revision goes up when an edit is written to the manifest, so an unchanged number shows
  // that a refused call staged nothing. A project must be open, since the pointer is followed
  // directly.
  std::uint64_t manifest_rev() { return (*files().project().lock())->manifest.rev; }
  // A missing member or one that isn't an array reads as an empty list, so replies may leave out
  // "edited", "file" or "notes" when there is nothing to report. An element that isn't a string
  // becomes "?" so that it still counts and breaks a comparison.
  static std::vector<std::string> strings(const json::Value* v) {
    std::vector<std::string> out;
    if (v == nullptr || v->as_array() == nullptr) return out;
    for (const json::Value& s : *v->as_array()) out.push_back(s.as_string() ? *s.as_string() : "?");
    return out;
  }
  // Works on any object with a "fields" member: a whole reply, or the "retail" part inside one.
  static core::edit::EnemyFields fields_in(const json::Value& reply) {
    auto f = json::from_value<core::edit::EnemyFields>(*reply.find("fields"));
    EXPECT_TRUE(f.has_value());
    return f.value_or(core::edit::EnemyFields{});
  }
  // The pointer leads into `rows`. When a caller passes a temporary reply, the result is good
  // until the end of that full expression and must not be kept in a variable.
  static const json::Value* row_of(const json::Value& rows, std::uint64_t index) {
    for (const json::Value& r : *rows.as_array()) {
      if (r.find("index")->as_u64() == index) return &r;
    }
    return nullptr;
  }

  // --- A page beside the agent: the records the Game Data page saves, read
  // and saved as it does, through the page wire of the same editor.
  enum class PageRecord { Enemy17, Item3, Shop3 };
  // The record as the page reads it, in the form its save sends.
  json::Value page_read(PageRecord r) {
    // This is the app's own cache, not a fresh one, so a page read that still showed the tables
    // from before a save would make the tests fail.
    GameDataCache& cache = *shared->states.find<GameDataCache>();
    if (r == PageRecord::Enemy17) {
      auto detail = data_enemy_body(files(), cache, 17);
      EXPECT_TRUE(detail.has_value()) << detail.error().message;
      return detail ? json::to_value(core::edit::enemy_fields_from_profile(detail->profile)) : json::Value();
    }
    auto tables = project_game_data(files(), cache);
    EXPECT_TRUE(tables.has_value()) << tables.error().message;
    if (!tables) return json::Value();
    // held_table_record takes the record tables' names, "item" and "shop", not the plural names
    // that the reading tool uses.
    auto held = held_table_record(**tables, r == PageRecord::Item3 ? "item" : "shop", 3);
    EXPECT_TRUE(held.has_value()) << held.error().message;
    return held ? json::to_value(*held) : json::Value();
  }
  // Where the record's own fields sit in what the page reads.
  static json::Object& page_fields(PageRecord r, json::Value& record) {
    // An item keeps its editable values one level down, under "fields", while the enemy and shop
    // records hold them at the top. The reference leads into `record`, so callers need a mutable
    // copy that outlives it.
    json::Object& whole = *record.as_object();
    return r == PageRecord::Item3 ? *whole.find("fields")->as_object() : whole;
  }
  // `record` with the fields of `changes` (a JSON object) put in.
  static json::Value with_fields(PageRecord r, json::Value record, const json::Object& changes) {
    // `record` is taken by value, so the caller's copy stays as it was read and can still be sent
    // as the "read" side of a save.
    for (const auto& [key, value] : changes) page_fields(r, record).insert_or_assign(key, value);
    return record;
  }
  // The page's save through the page wire: its reply, or null when refused.
  json::Value page_save(PageRecord r, const json::Value& wanted, const json::Value& read, bool undo) {
    // The tail closes the object that the strings below open: the doubled brace in the format
    // string gives one closing brace. A save carries the whole wanted record and the whole record
    // as read, which lets the handler tell which fields the page itself changed.
    const std::string tail = fmt::format(R"(,"read":{},"undo":{}}})", json::to_text(read), undo);
    const std::string wants = json::to_text(wanted);
    const dispatch::testing::Answer a =
        r == PageRecord::Enemy17
            ? testing::call_command(page, "edits_enemy_stage", R"({"index":17,"fields":)" + wants + tail)
            : testing::call_command(page, "data_set", R"({"edit":)" + wants + tail);
    // A clash is still a resolved answer, reported inside the reply, so a rejected call here is a
    // failure in each test that saves as the page.
    EXPECT_EQ(a.kind, dispatch::testing::Answer::Kind::Resolve) << a.text;
    return a.kind == dispatch::testing::Answer::Kind::Resolve ? parsed_args(a.text) : json::Value();
  }
  // What the reply says the project holds of the record.
  static json::Value held_in_reply(PageRecord r, const json::Value& reply) {
    const json::Value* held = reply.find(r == PageRecord::Enemy17 ? "fields" : "now");
    return held != nullptr ? *held : json::Value();
  }

  // Declaration order matters. `page` is built from `shared` and must come after it, and since
  // members are destroyed in reverse, the app goes before the disc, the image and the directory it
  // works on.
  core::testing::TempDir dir;
  core::testing::BuiltDisc built;
  state::DiscHandle disc;
  std::shared_ptr<dispatch::App> shared = make_app({});
  shell::CommandHandler page = make_command_handler(shared);
};

// Returned by value so the result can stand directly in a range-based for loop, which keeps it
// alive for the whole loop. Text that isn't an object gives an empty one.
json::Object fields_object(std::string_view text) {
  json::Value v = parsed_args(text);
  return v.as_object() != nullptr ? *v.as_object() : json::Object{};
}

// The first half runs with no project open: listing needs just the disc. The profiles are numbered
// 2 to 111, which makes 110 rows.
TEST_F(DataTools, EnemyListShowsEveryProfileAndMarksChangedOnes) {
  const json::Value all = ok(list_enemies_tool, "{}");
  ASSERT_EQ(all.as_array()->size(), 110u);
  EXPECT_EQ(all.as_array()->front().find("index")->as_u64(), 2u);
  EXPECT_EQ(all.as_array()->back().find("index")->as_u64(), 111u);
  EXPECT_EQ(ok(list_enemies_tool, R"({"query": ""})"), all);
  EXPECT_TRUE(ok(list_enemies_tool, R"({"query": "enemy 7"})").as_array()->empty());  // case matters
  EXPECT_EQ(ok(list_enemies_tool, R"({"query": "Enemy 10"})").as_array()->size(), 11u);  // 10 and 100 to 109
  const json::Value* seven = row_of(all, 7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(*seven->find("name"), json::Value("Enemy 7"));
  EXPECT_EQ(*seven->find("level"), json::Value(7u));
  EXPECT_EQ(seven->find("changed"), nullptr);
  // The battle stats in the list must match those computed from the fields that the single-record
  // tool returns, so the two tools can't drift apart. The "[7]" passes the index by position,
  // where other calls name it.
  EXPECT_EQ(*seven->find("battle"), json::to_value(enemy_battle_stats(fields_in(ok(get_enemy_tool, "[7]")))));

  open_project();
  ok(edit_enemy_tool, R"({"index": 7, "fields": {"level": 30}})");
  EXPECT_EQ(*row_of(ok(list_enemies_tool, "{}"), 7)->find("changed"), json::Value(true));
  // Putting the level back to the disc's 7 clears the mark again: "changed" comes from comparing
  // with the disc, not from remembering that an edit took place.
  const json::Value back = ok(edit_enemy_tool, R"({"index": 7, "fields": {"level": 7}})");
  EXPECT_TRUE(strings(back.find("edited")).empty());
  EXPECT_EQ(row_of(ok(list_enemies_tool, "{}"), 7)->find("changed"), nullptr);
}

TEST_F(DataTools, GetEnemyIsThePagesRecordWithTheDiscsBeside) {
  open_project();
  // The first and last valid index and one from between. With no edits yet, the project's fields
  // and battle stats must equal the disc's, given under "retail".
  for (std::uint16_t index : {std::uint16_t{2}, std::uint16_t{31}, std::uint16_t{111}}) {
    const json::Value reply = ok(get_enemy_tool, fmt::format(R"({{"index": {}}})", index));
    EXPECT_EQ(*reply.find("id"), json::Value(fmt::format("enemy/{}", index)));
    EXPECT_TRUE(strings(reply.find("edited")).empty());
    EXPECT_EQ(*reply.find("fields"), *reply.find("retail")->find("fields"));
    EXPECT_EQ(*reply.find("battle"), *reply.find("retail")->find("battle"));
    // The Game Data page's record, member by member, without the raw bytes.
    auto page = data_enemy_body(files(), *shared->states.find<GameDataCache>(), index);
    ASSERT_TRUE(page) << page.error().message;
    const json::Value page_profile = json::to_value(page->profile);
    const json::Object* mine = reply.find("profile")->as_object();
    ASSERT_NE(mine, nullptr);
    // Equal sizes, plus finding each of the page's members in the tool's profile, means the two
    // hold exactly the same set of members.
    EXPECT_EQ(mine->size(), page_profile.as_object()->size());
    for (const auto& [key, value] : *page_profile.as_object()) {
      ASSERT_NE(mine->find(key), nullptr) << key;
      EXPECT_EQ(*mine->find(key), value) << index << " " << key;
    }
    EXPECT_EQ(mine->find("raw"), nullptr);
  }
  // {"level": 30} on an untouched enemy: only the level differs, the stats follow it.
  const json::Value edited = ok(edit_enemy_tool, R"({"index": 12, "fields": {"level": 30}})");
  EXPECT_EQ(strings(edited.find("edited")), std::vector<std::string>{"level"});
  // The battle stats of level 30 with the disc's bonuses.
  core::edit::EnemyFields f = fields_in(*ok(get_enemy_tool, "[12]").find("retail"));
  // The expected record is the disc's with the level replaced. Comparing the whole struct catches
  // an edit that disturbs any other field.
  f.level = 30;
  EXPECT_EQ(fields_in(edited), f);
  EXPECT_EQ(*edited.find("battle"), json::to_value(enemy_battle_stats(f)));
  EXPECT_FALSE(edited.find("project")->is_null());
  const json::Value after = ok(get_enemy_tool, R"([12])");
  EXPECT_EQ(strings(after.find("edited")), std::vector<std::string>{"level"});
  EXPECT_EQ(*after.find("fields")->find("level"), json::Value(30u));
  // "retail" still shows the disc's level 12 after the edit, so an agent can see what it changed
  // and put it back.
  EXPECT_EQ(*after.find("retail")->find("fields")->find("level"), json::Value(12u));
  // An empty edit changes nothing, and says so.
  const std::uint64_t rev = manifest_rev();
  EXPECT_EQ(refused(edit_enemy_tool, R"({"index": 12, "fields": {}})").code, "NOTHING_TO_CHANGE");
  EXPECT_EQ(manifest_rev(), rev);
}

TEST_F(DataTools, EnemyRefusalsStageNothing) {
  const std::string twenty = "aff, ai, atk, chanceA, chanceB, def, depth, dropA, dropB, exp, gold, height, hpBase, "
                             "imm, level, name, size, spd, stat, width";
  // This runs before open_project on purpose. The arguments are valid, so the missing project is
  // the sole reason for the refusal.
  EXPECT_EQ(refused(edit_enemy_tool, R"({"index": 5, "fields": {"level": 6}})"),
            (core::CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project();
  const std::uint64_t rev = manifest_rev();
  struct Case {
    Tool tool;
    const char* args;
    const char* code;
    std::string message;  // empty: the reader's words
  };
  // The rows also fix the order of the checks. Index 999 can be read as a number and is refused by
  // the table, while 70000, -1 and 2.5 fail as arguments. Index 112 with the unknown field "speed"
  // is answered about the enemy, so the record is looked up before its field names are judged.
  const Case cases[] = {
      {get_enemy_tool, R"({"index": 1})", "TABLE_UNKNOWN_ENTRY",
       "No enemy profile for enemy/1: the enemies are enemy/2 to enemy/111."},
      {get_enemy_tool, R"({"index": 112})", "TABLE_UNKNOWN_ENTRY",
       "No enemy profile for enemy/112: the enemies are enemy/2 to enemy/111."},
      {get_enemy_tool, R"({"index": 999})", "TABLE_UNKNOWN_ENTRY",
       "No enemy profile for enemy/999: the enemies are enemy/2 to enemy/111."},
      {get_enemy_tool, R"({"index": 70000})", "BAD_ARGUMENTS", ""},
      {get_enemy_tool, R"({"index": -1})", "BAD_ARGUMENTS", ""},
      {get_enemy_tool, R"({"index": 2.5})", "BAD_ARGUMENTS", ""},
      {list_enemies_tool, R"({"query": 3})", "BAD_ARGUMENTS", ""},
      {edit_enemy_tool, R"({"index": 112, "fields": {"speed": 3}})", "TABLE_UNKNOWN_ENTRY",
       "No enemy profile for enemy/112: the enemies are enemy/2 to enemy/111."},
      {edit_enemy_tool, R"({"index": 5, "fields": {}})", "NOTHING_TO_CHANGE",
       "Nothing was changed: fields is empty. Give the fields to change: " + twenty + "."},
      {edit_enemy_tool, R"({"index": 5, "fields": {"speed": 3}})", "BAD_ARGUMENTS",
       "Unknown field \u201Cspeed\u201D. Fields: " + twenty + "."},
      {edit_enemy_tool, R"({"index": 5, "fields": {"chanceA": 300}})", "BAD_ARGUMENTS", ""},
      {edit_enemy_tool, R"({"index": 5, "fields": {"level": -1}})", "BAD_ARGUMENTS", ""},
      {edit_enemy_tool, R"({"index": 5, "fields": {"name": null}})", "BAD_ARGUMENTS", ""},
      {edit_enemy_tool, R"({"index": 5, "fields": [1]})", "BAD_ARGUMENTS", ""},
      {edit_enemy_tool, R"({"index": 5})", "BAD_ARGUMENTS", ""},
  };
  for (const Case& c : cases) {
    const core::CommandError e = refused(c.tool, c.args);
    EXPECT_EQ(e.code, c.code) << c.args;
    if (!c.message.empty()) EXPECT_EQ(e.message, c.message) << c.args;
    else EXPECT_FALSE(e.message.empty()) << c.args;
  }
  // One check after the loop is enough, since a single refused edit that reached the manifest
  // would have moved the number.
  EXPECT_EQ(manifest_rev(), rev);
}

// Two agents editing two fields of one record at once, each edit reading
// the record and staging it: every edit of both lands.
TEST_F(DataTools, OverlappingEditsOfOneRecordBothLand) {
  open_project();
  // Each thread writes 1 to 12 into its own field, so both fields must end at 12. If reading the
  // record and staging it weren't one step, a thread could write back the other's older value
  // along with its own change.
  constexpr std::uint64_t kEdits = 12;
  struct Case {
    const char* what;
    Tool tool;
    const char* args;  // {0}: the field, {1}: its value
    std::array<const char*, 2> keys;
    std::function<json::Value()> record;
  };
  // The argument templates double their literal braces because they pass through fmt; the two
  // single pairs take the field and the value. The query for "Item 3" may match longer names as
  // well, so the first hit is taken.
  const Case cases[] = {
      {"enemy", edit_enemy_tool, R"({{"index": 9, "fields": {{"{}": {}}}}})", {"level", "exp"},
       [&] { return *ok(get_enemy_tool, R"({"index": 9})").find("fields"); }},
      {"game data", edit_game_data_tool, R"({{"table": "item", "index": 3, "fields": {{"{}": {}}}}})",
       {"price", "val"},
       [&] {
         return ok(get_game_data_tool, R"({"table": "items", "query": "Item 3"})").find("items")->as_array()->front();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::thread> agents;
    for (const char* key : c.keys) {
      // `key` is captured by value because the loop moves on while the thread is still running.
      agents.emplace_back([&, key] {
        for (std::uint64_t i = 1; i <= kEdits; ++i) {
          const std::string args = fmt::format(fmt::runtime(c.args), key, i);
          // The tool is called directly instead of through ok, and the message carries the
          // arguments: SCOPED_TRACE belongs to the thread that set it, so failures in these
          // threads don't show the case name.
          auto out = c.tool(*shared, parsed_args(args));
          EXPECT_TRUE(out.has_value()) << args << ": " << (out ? "" : out.error().message);
        }
      });
    }
    // Both threads must be finished before the record is read, or the final values could still be
    // on their way.
    for (std::thread& t : agents) t.join();
    const json::Value record = c.record();
    for (const char* key : c.keys) {
      const json::Value* v = record.find(key);
      ASSERT_NE(v, nullptr) << key;
      EXPECT_EQ(v->as_u64().value_or(0), kEdits) << key;
    }
  }
}

// A page reads a record, an agent saves an edit of it (answered ok), then the
// page saves from its older read: a field only the agent changed keeps the
// agent's value, a field both changed keeps the page's and is answered as a
// clash, and a step back of the page's own edit leaves a field the agent has
// changed since and names it. The reply holds what the project holds.
TEST_F(DataTools, APageSaveFromAnOlderReadKeepsTheAgentsEdit) {
  open_project();
  struct Case {
    const char* what;
    PageRecord record;
    Tool agent;
    const char* agent_args;
    const char* step;    // the page's own edit, saved before its read; null: none
    const char* change;  // the page's edit from its read; null: the step taken back
    const char* want;    // fields as the project holds them after
    std::vector<std::string> clashes;
  };
  // Each row sets either `step` or `change` to null. Take the enemy's level: the page reads the
  // original, the agent saves 77 and the page saves 40, so 40 stays and "level" is a clash. As a
  // step back, the page first saves 40 and reads that, the agent saves 77, and the undo finds 77
  // where it expected 40, so 77 stays and "level" is named.
  const Case cases[] = {
      {"enemy, another field", PageRecord::Enemy17, edit_enemy_tool, R"({"index": 17, "fields": {"level": 77}})",
       nullptr, R"({"hpBase": 555})", R"({"level": 77, "hpBase": 555})", {}},
      {"enemy, the same field", PageRecord::Enemy17, edit_enemy_tool, R"({"index": 17, "fields": {"level": 77}})",
       nullptr, R"({"level": 40})", R"({"level": 40})", {"level"}},
      {"enemy, a step back of another field", PageRecord::Enemy17, edit_enemy_tool,
       R"({"index": 17, "fields": {"level": 77}})", R"({"hpBase": 555})", nullptr, R"({"level": 77})", {}},
      {"enemy, a step back of the same field", PageRecord::Enemy17, edit_enemy_tool,
       R"({"index": 17, "fields": {"level": 77}})", R"({"level": 40})", nullptr, R"({"level": 77})", {"level"}},
      {"item price beside the whole item", PageRecord::Item3, edit_game_data_tool,
       R"({"table": "item", "index": 3, "fields": {"price": 77}})", nullptr, R"({"val": 9})",
       R"({"price": 77, "val": 9})", {}},
      {"item price, the same field", PageRecord::Item3, edit_game_data_tool,
       R"({"table": "item", "index": 3, "fields": {"price": 77}})", nullptr, R"({"price": 55})", R"({"price": 55})",
       {"price"}},
      {"item price, a step back", PageRecord::Item3, edit_game_data_tool,
       R"({"table": "item", "index": 3, "fields": {"price": 77}})", R"({"price": 55})", nullptr, R"({"price": 77})",
       {"price"}},
      {"shop items, the same field", PageRecord::Shop3, edit_game_data_tool,
       R"({"table": "shop", "index": 3, "fields": {"items": [9, 8]}})", nullptr, R"({"items": [7]})",
       R"({"items": [7]})", {"items"}},
      {"shop items, a step back", PageRecord::Shop3, edit_game_data_tool,
       R"({"table": "shop", "index": 3, "fields": {"items": [9, 8]}})", R"({"items": [7]})", nullptr,
       R"({"items": [9, 8]})", {"items"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json::Value original = page_read(c.record);
    // A mutable copy, because page_fields hands out a mutable reference. It holds the values from
    // before the page's own step, which the undo puts back.
    json::Value before = original;
    if (c.step != nullptr) page_save(c.record, with_fields(c.record, original, fields_object(c.step)), original, false);
    // Read after the page's step but before the agent's edit. This order is what makes the read
    // older than the project when the page saves again.
    const json::Value read = page_read(c.record);
    ok(c.agent, c.agent_args);
    // The page's edit, or the step back: the step's fields put back, the rest as read.
    json::Object change;
    if (c.change != nullptr) {
      change = fields_object(c.change);
    } else {
      // Just the step's fields go back to their earlier values. The others are sent as read, so
      // the undo doesn't claim a change to them.
      for (const auto& [key, value] : fields_object(c.step)) {
        change.insert_or_assign(key, *page_fields(c.record, before).find(key));
      }
    }
    const json::Value reply = page_save(c.record, with_fields(c.record, read, change), read, c.change == nullptr);
    EXPECT_EQ(strings(reply.find("clashes")), c.clashes);
    json::Value now = page_read(c.record);
    // Checking the reply against a fresh read matters to the page, which can take the reply as its
    // new record without asking again.
    EXPECT_EQ(json::to_text(held_in_reply(c.record, reply)), json::to_text(now))
        << "the reply holds what the project holds";
    for (const auto& [key, value] : fields_object(c.want)) {
      const json::Value* held = page_fields(c.record, now).find(key);
      ASSERT_NE(held, nullptr) << key;
      EXPECT_EQ(json::to_text(*held), json::to_text(value)) << key;
    }
    // A step back puts back every field of the step that didn't clash.
    if (c.change == nullptr) {
      for (const auto& [key, value] : change) {
        // A field that clashed is left out here because the agent's value stays in place; the loop
        // over `want` has checked it already.
        if (std::ranges::find(c.clashes, key) == c.clashes.end()) {
          EXPECT_EQ(json::to_text(*page_fields(c.record, now).find(key)), json::to_text(value)) << key;
        }
      }
    }
    // Back as it was for the next case.
    page_save(c.record, original, now, false);
    // The reset saves the original with `now` as its read, so nothing clashes and all fields go
    // back. Rows share records, and without this the next row would start from the values left by
    // this one.
    EXPECT_EQ(json::to_text(page_read(c.record)), json::to_text(original));
  }
}

// A page's save from an older read and an agent's edit of another field of
// the same record, started at once: both are answered ok and both are kept,
// whichever lands first; and so for a step back of the page's own edit.
TEST_F(DataTools, APageSaveFromAnOlderReadBesideAnAgentsEditKeepsBoth) {
  open_project();
  struct Case {
    const char* what;
    PageRecord record;
    Tool agent;
    const char* agent_args;  // {}: the round's value
    const char* agent_field;
    const char* page_field;
    bool undo;  // the page takes back its own edit of page_field
  };
  const Case cases[] = {
      {"enemy", PageRecord::Enemy17, edit_enemy_tool, R"({{"index": 17, "fields": {{"level": {}}}}})", "level",
       "hpBase", false},
      {"enemy, a step back", PageRecord::Enemy17, edit_enemy_tool, R"({{"index": 17, "fields": {{"level": {}}}}})",
       "level", "hpBase", true},
      {"item", PageRecord::Item3, edit_game_data_tool,
       R"({{"table": "item", "index": 3, "fields": {{"price": {}}}}})", "price", "val", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Which side lands first is up to the scheduler, so several rounds give both orders a chance
    // to occur.
    for (std::uint32_t round = 0; round < 6; ++round) {
      SCOPED_TRACE(round);
      const json::Value first = page_read(c.record);
      json::Object mine;
      // The page writes 100 to 105 and the agent 200 to 205, a new value each round, so a value
      // left over from an earlier round can't pass for a save that was lost.
      mine.insert_or_assign(c.page_field, json::Value(100 + round));
      json::Value read = first;
      json::Value wanted = with_fields(c.record, first, mine);
      if (c.undo) {
        // The page's own edit is saved first; the step back puts the field back.
        page_save(c.record, wanted, first, false);
        // The undo must start from a read that includes the page's saved edit, since that is the
        // value the handler expects to find when it takes the edit back.
        read = page_read(c.record);
        json::Value was = first;
        json::Object back;
        back.insert_or_assign(c.page_field, *page_fields(c.record, was).find(c.page_field));
        wanted = with_fields(c.record, read, back);
      }
      const std::uint32_t theirs = 200 + round;
      json::Value reply;
      // Both `read` and `wanted` were fixed before the start and hold the agent's field at its old
      // value. If the agent lands first, that field is equal in the two and so isn't the page's
      // change; if the page lands first, the agent's edit must build on the page's save.
      core::testing::run_at_once([&] { reply = page_save(c.record, wanted, read, c.undo); },
                                 [&] { ok(c.agent, fmt::format(fmt::runtime(c.agent_args), theirs)); });
      // The two sides write different fields, so neither order may be reported as a clash.
      EXPECT_TRUE(strings(reply.find("clashes")).empty());
      json::Value now = page_read(c.record);
      EXPECT_EQ(json::to_text(*page_fields(c.record, now).find(c.agent_field)), std::to_string(theirs))
          << "the agent's edit was lost";
      EXPECT_EQ(json::to_text(*page_fields(c.record, now).find(c.page_field)),
                json::to_text(*page_fields(c.record, wanted).find(c.page_field)))
          << "the page's save was lost";
    }
  }
}

// No project is opened here: the reading tool then answers from the disc's tables.
TEST_F(DataTools, GameTablesReadAsTheProjectHasThem) {
  // A table neither tool knows, and a name of the other tool's: the names to use.
  EXPECT_EQ(refused(get_game_data_tool, R"({"table": "item"})"),
            (core::CommandError{"BAD_ARGUMENTS", "No table \u201Citem\u201D: items, toys, shops, encounters or growth "
                                                 "(item records are read within items)."}));
  // Table names are matched by case. The hint in brackets above appears for "item" because that is
  // a name the editing tool knows; "Items" belongs to neither tool.
  EXPECT_EQ(refused(get_game_data_tool, R"({"table": "Items"})"),
            (core::CommandError{"BAD_ARGUMENTS",
                                "No table \u201CItems\u201D: items, toys, shops, encounters or growth."}));
  const json::Value items = ok(get_game_data_tool, R"({"table": "items"})");
  ASSERT_NE(items.find("dropRemap"), nullptr);
  const std::size_t count = items.find("items")->as_array()->size();
  EXPECT_GT(count, 100u);
  const json::Value all = ok(get_game_data_tool, R"({"table": "items", "query": ""})");
  // An empty query still counts as a query. It matches all the items, but the reply is then a
  // filtered list without the drop table that an unfiltered read includes.
  EXPECT_EQ(all.find("dropRemap"), nullptr);
  EXPECT_EQ(all.find("items")->as_array()->size(), count);
  EXPECT_TRUE(ok(get_game_data_tool, R"({"table": "items", "query": "item 1"})").find("items")->as_array()->empty());
  const json::Value named = ok(get_game_data_tool, R"({"table": "items", "query": "Item 12"})");
  EXPECT_EQ(*named.find("items")->as_array()->front().find("name"), json::Value("Item 12"));
  // The query has no effect on toys: one that matches nothing gives the same reply as none at all.
  // A null in the second position stands for a query left out.
  EXPECT_EQ(ok(get_game_data_tool, R"({"table": "toys", "query": "zzz"})"), ok(get_game_data_tool, R"(["toys", null])"));
  EXPECT_NE(ok(get_game_data_tool, R"({"table": "toys"})").find("roster"), nullptr);
  EXPECT_NE(ok(get_game_data_tool, R"({"table": "growth"})").find("templates"), nullptr);
  EXPECT_EQ(*ok(get_game_data_tool, R"({"table": "encounters"})").find("mirror"), json::Value("sys/10"));

  const json::Value shops = ok(get_game_data_tool, R"({"table": "shops"})");
  EXPECT_EQ(*shops.find("note"), json::Value("Shops that share a list (sharedWith) sell the same items."));
  // The shops are listed in index order, so position 3 is shop 3. That is the record the editing
  // tests change.
  const json::Value& shop3 = shops.find("shops")->as_array()->at(3);
  EXPECT_EQ(*shop3.find("shop"), json::Value(3u));
  const json::Array& sold = *shop3.find("items")->as_array();
  ASSERT_GE(sold.size(), 2u);
  EXPECT_EQ(*sold[0].find("id"), json::Value(4u));
  EXPECT_EQ(*sold[0].find("name"), json::Value("Item 4"));
}

// The names as a refusal spells them out, in the tool's own order. "behaviour" isn't among them,
// and a call naming it is refused like an unknown table.
const std::string kRecordTables = "item, drop, shop, toy, abilities, species, zone, story, scripted or template";

TEST_F(DataTools, TableRecordEditsPutInOnlyTheGivenFields) {
  open_project();
  const std::uint64_t rev = manifest_rev();
  struct Refusal {
    const char* args;
    const char* code;
    std::string message;  // empty: the reader's words
  };
  // The rows show the order of the checks: the table's name first, then whether the record exists,
  // then whether any fields were given. Story 12 with empty fields is therefore answered about the
  // record, while item 3, which exists, gets the answer about nothing to change.
  const Refusal refusals[] = {
      {R"({"table": "items", "index": 0, "fields": {}})", "BAD_ARGUMENTS",
       "No table \u201Citems\u201D to edit: " + kRecordTables + " (items holds item and drop records)."},
      {R"({"table": "encounters", "index": 0, "fields": {}})", "BAD_ARGUMENTS",
       "No table \u201Cencounters\u201D to edit: " + kRecordTables +
           " (encounters holds species, zone, story and scripted records)."},
      {R"({"table": "behaviour", "index": 256, "fields": {}})", "BAD_ARGUMENTS",
       "No table \u201Cbehaviour\u201D to edit: " + kRecordTables + "."},
      {R"({"table": "item", "index": 3, "fields": {}})", "NOTHING_TO_CHANGE",
       "Nothing was changed: fields is empty. Give the fields to change: cls, desc, elem, name, price, stat, stat2, "
       "val, val2."},
      {R"({"table": "story", "index": 12, "fields": {}})", "TABLE_UNKNOWN_ENTRY", "story has no record 12."},
      {R"({"table": "item", "index": 900, "fields": {}})", "TABLE_UNKNOWN_ENTRY", "item has no record 900."},
      {R"({"table": "abilities", "index": 4000, "fields": {}})", "TABLE_UNKNOWN_ENTRY",
       "abilities has no record 4000."},
      {R"({"table": "item", "index": 0, "fields": {"colour": 1}})", "BAD_ARGUMENTS",
       "Unknown field \u201Ccolour\u201D. Fields: cls, desc, elem, name, price, stat, stat2, val, val2."},
      {R"({"table": "template", "index": 0, "fields": {"x": 1}})", "BAD_ARGUMENTS",
       "Unknown field \u201Cx\u201D. Fields: affinity, atk, def, element, exp, hp, level, luck, maxHp, maxPp, name, "
       "pp, ppStat, spd."},
      {R"({"table": "item", "index": 0, "fields": {"price": 70000}})", "BAD_ARGUMENTS", ""},
      {R"({"table": "zone", "index": 3, "fields": {"pairs": [[1, 2]]}})", "BAD_ARGUMENTS", ""},
      {R"({"table": "item", "index": -1, "fields": {}})", "BAD_ARGUMENTS", ""},
      {R"({"table": "item", "index": 0, "fields": "x"})", "BAD_ARGUMENTS", ""},
  };
  for (const Refusal& r : refusals) {
    const core::CommandError e = refused(edit_game_data_tool, r.args);
    EXPECT_EQ(e.code, r.code) << r.args;
    if (!r.message.empty()) EXPECT_EQ(e.message, r.message) << r.args;
    else EXPECT_FALSE(e.message.empty()) << r.args;
  }
  EXPECT_EQ(manifest_rev(), rev);

  // A field given the value it holds: nothing to stage.
  const json::Value same = ok(edit_game_data_tool, R"({"table": "item", "index": 3, "fields": {"price": 30}})");
  // Unlike empty fields, this is a success. The reply still returns the record, but names no file,
  // and the revision stays where it was.
  EXPECT_EQ(*same.find("fields")->find("price"), json::Value(30u));
  EXPECT_TRUE(strings(same.find("file")).empty());
  EXPECT_EQ(manifest_rev(), rev);

  const json::Value priced = ok(edit_game_data_tool, R"({"table": "item", "index": 3, "fields": {"price": 77}})");
  // The name wasn't among the arguments, so finding it unchanged shows that the edit was laid over
  // the existing record and didn't replace it.
  EXPECT_EQ(*priced.find("fields")->find("name"), json::Value("Item 3"));
  EXPECT_EQ(*priced.find("table"), json::Value("item"));
  EXPECT_EQ(*priced.find("index"), json::Value(3u));
  EXPECT_EQ(strings(priced.find("file")), std::vector<std::string>{"exe"});
  // Reading the item back through the other tool shows that the two share the project's state.
  EXPECT_EQ(*ok(get_game_data_tool, R"({"table": "items", "query": "Item 3"})")
                 .find("items")->as_array()->front().find("price"),
            json::Value(77u));

  const json::Value drop = ok(edit_game_data_tool, R"({"table": "drop", "index": 5, "fields": {"item": 510}})");
  EXPECT_EQ(strings(drop.find("file")), std::vector<std::string>{"ovr/4"});
  // Drop record 5 is entry 5 of the list that the reading tool calls dropRemap.
  EXPECT_EQ(ok(get_game_data_tool, R"({"table": "items"})").find("dropRemap")->as_array()->at(5), json::Value(510u));

  // A split shop keeps its items; the reply's record says so.
  const json::Value split = ok(edit_game_data_tool, R"({"table": "shop", "index": 3, "fields": {"split": true}})");
  EXPECT_EQ(*split.find("fields")->find("split"), json::Value(true));
  // An edited shop record lists its items as plain ids, where the reading tool gives each one as
  // an object with an id and a name.
  EXPECT_EQ(split.find("fields")->find("items")->as_array()->front(), json::Value(4u));

  // The two encounter copies land in one manifest write.
  const std::uint64_t before = manifest_rev();
  const json::Value species = ok(edit_game_data_tool, R"({"table": "species", "index": 4, "fields": {"level": 40}})");
  EXPECT_EQ(strings(species.find("file")), (std::vector<std::string>{"sys/9", "sys/10"}));
  // The encounter tables exist twice, in sys/9 and sys/10. One step of the revision for both files
  // means that the project never holds one copy edited and the other not.
  EXPECT_EQ(manifest_rev(), before + 1);
  EXPECT_EQ(ok(get_game_data_tool, R"({"table": "encounters"})").find("species")->as_array()->at(4).find("level")
                ->as_u64(),
            40u);
  EXPECT_FALSE(species.find("project")->is_null());
}

// Through the agents' road, a value the tool's reader can't take is refused
// with the range of the tool's schema (the enemies' 2 to 111), and a field of
// the record with the reader's, named by its path in the arguments.
TEST_F(DataTools, ArgumentRefusalsNameTheSchemasRange) {
  open_project();
  // run_tool turns editing tools away while this is off, so without it the edit calls below would
  // get that answer instead of the argument errors under test.
  shared->states.find<mcp::McpState>()->allow_edits = true;
  const std::uint64_t rev = manifest_rev();
  // Gives the sentence an agent would read: the text of the first content entry in the result. The
  // string is copied out, because the result ends with the lambda.
  const auto said = [&](std::string_view name, std::string_view args) {
    const mcp::McpTool* tool = mcp::find_tool(name);
    EXPECT_NE(tool, nullptr) << name;
    const json::Value result = mcp::run_tool(*shared, "test", *tool, parsed_args(args));
    return *result.at_pointer("/content/0/text")->as_string();
  };
  // A number out of range, a value of the wrong type and a negative number get the same sentence,
  // ending in the value as it was sent; a string keeps its quotes.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"index": 70000})", "get_enemy's index takes a whole number from 2 to 111, not 70000. (BAD_ARGUMENTS)"},
      {R"({"index": "seventeen"})", R"(get_enemy's index takes a whole number from 2 to 111, not "seventeen". (BAD_ARGUMENTS))"},
      {R"({"index": -1})", "get_enemy's index takes a whole number from 2 to 111, not -1. (BAD_ARGUMENTS)"},
  };
  for (const auto& [args, sentence] : cases) EXPECT_EQ(said("get_enemy", args), sentence) << args;
  // The ranges follow the field and not the tool: an enemy's level goes up to 65535, but a
  // species' level, further down, stops at 255.
  EXPECT_EQ(said("edit_enemy", R"({"index": 5, "fields": {"chanceA": 300}})"),
            "edit_enemy's fields.chanceA takes a whole number from 0 to 255, not 300. (BAD_ARGUMENTS)");
  EXPECT_EQ(said("edit_enemy", R"({"index": 5, "fields": {"level": "x"}})"),
            R"(edit_enemy's fields.level takes a whole number from 0 to 65535, not "x". (BAD_ARGUMENTS))");
  EXPECT_EQ(said("edit_game_data", R"({"table": "species", "index": 4, "fields": {"level": 70000}})"),
            "edit_game_data's fields.level takes a whole number from 0 to 255, not 70000. (BAD_ARGUMENTS)");
  EXPECT_EQ(manifest_rev(), rev);
}

// The disc's templates hold level 0: an agent's edit of another field lands,
// with a note on the level, and a level of 0 written is refused.
TEST_F(DataTools, ATemplateEditIsJudgedOnTheFieldsItWrites) {
  open_project();
  const json::Value hp = ok(edit_game_data_tool, R"({"table": "template", "index": 0, "fields": {"hp": 40}})");
  EXPECT_EQ(strings(hp.find("file")), std::vector<std::string>{"exe"});
  // The save succeeds and the note comes beside it. Refusing it would block all edits of a
  // template whose level on the disc is already out of range.
  EXPECT_EQ(strings(hp.find("notes")),
            std::vector<std::string>{"Level 0 is outside 1\u201399. This save left the level as it was; the game "
                                     "grows a member from its level, so set it to a level from 1 to 99."});
  const json::Value growth = ok(get_game_data_tool, R"({"table": "growth"})");
  EXPECT_EQ(*growth.find("templates")->as_array()->front().find("hp"), json::Value(40u));
  EXPECT_EQ(*growth.find("templates")->as_array()->front().find("level"), json::Value(0u));
  const std::uint64_t rev = manifest_rev();
  // The same range check turns into a refusal once the level is among the written fields, and
  // nothing is staged.
  EXPECT_EQ(refused(edit_game_data_tool, R"({"table": "template", "index": 1, "fields": {"level": 100}})"),
            (core::CommandError{"LEVEL_RANGE", "Level 100 is outside 1\u201399."}));
  EXPECT_EQ(manifest_rev(), rev);
  // With the level now at 3 the note goes away, so it depends on the record as saved and not on
  // the disc's value.
  const json::Value mended = ok(edit_game_data_tool, R"({"table": "template", "index": 0, "fields": {"level": 3}})");
  EXPECT_TRUE(strings(mended.find("notes")).empty());
}

// One list names the tables of both tools: the catalogue's enums, and the
// record tables are the table edit's but the page's own "behaviour".
TEST_F(DataTools, BothToolsNameTheTablesFromOneList) {
  // Reads the names a tool offers from its input schema. If the enum were missing, the list would
  // be empty and the comparison below would fail.
  const auto enum_of = [](std::string_view tool) {
    const mcp::McpTool* t = mcp::find_tool(tool);
    EXPECT_NE(t, nullptr) << tool;
    return strings(t->input_schema.at_pointer("/properties/table/enum"));
  };
  EXPECT_EQ(enum_of("get_game_data"), std::vector<std::string>(mcp::kGameDataTables.begin(), mcp::kGameDataTables.end()));
  EXPECT_EQ(enum_of("edit_game_data"),
            std::vector<std::string>(mcp::kGameRecordTables.begin(), mcp::kGameRecordTables.end()));
  std::vector<std::string> tags;
  // Checks the schema against the tags that an edit can be read from, order included. A record
  // type added to one and not the other fails here.
  for (std::string_view tag : core::edit::Edit::json_tagged().names) {
    if (tag != "behaviour") tags.emplace_back(tag);
  }
  EXPECT_EQ(tags, std::vector<std::string>(mcp::kGameRecordTables.begin(), mcp::kGameRecordTables.end()));
  // Each of these is a table of the reading tool that holds the records of the editing tool, so a
  // refusal that sends an agent there must name a table that exists.
  for (std::string_view within : mcp::kGameRecordTablesWithin) {
    EXPECT_NE(std::ranges::find(mcp::kGameDataTables, within), mcp::kGameDataTables.end()) << within;
  }
}

// A disc with none of the game's tables: each tool says which table the disc
// lacks, the reader's words kept in brackets.
TEST(DataToolsWithoutTables, ToolsSayTheDiscHasNoSuchTable) {
  project::install_project_hooks();
  // No tables are applied to the builder, so the image opens as a disc but has nothing for the
  // table readers to find. The fixture always applies the full set, which is why this test sets up
  // its own app.
  core::testing::DiscBuilder builder;
  const core::testing::BuiltDisc built = builder.build();
  std::shared_ptr<dispatch::App> app = make_app({});
  app->states.find<state::AppState>()->set_disc(core::testing::open_built_disc(built));
  struct Case {
    core::CommandResult<mcp::ToolOutput> (*tool)(dispatch::App&, const json::Value&);
    const char* args;
    const char* table;
  };
  // Both enemy tools share one table name, while the table tool names the table it was asked for.
  const Case cases[] = {
      {get_enemy_tool, R"({"index": 17})", "enemy table"},
      {list_enemies_tool, "{}", "enemy table"},
      {get_game_data_tool, R"({"table": "items"})", "item table"},
      {get_game_data_tool, R"({"table": "encounters"})", "encounter table"},
      {get_game_data_tool, R"({"table": "growth"})", "growth table"},
  };
  for (const Case& c : cases) {
    auto out = c.tool(*app, parsed_args(c.args));
    ASSERT_FALSE(out) << c.args;
    EXPECT_EQ(out.error().code, "DATA_BAD_FORMAT") << c.args;
    // Just the start and the end of the sentence are fixed. The reader's words between the
    // brackets depend on the table and may change without breaking this test.
    EXPECT_TRUE(out.error().message.starts_with(std::string("This disc has no ") + c.table + ": its game tables "
                                                "don't read (")) << out.error().message;
    EXPECT_TRUE(out.error().message.ends_with(").")) << out.error().message;
  }
}

// allow_edits is left alone here, so this also checks that edits are off by default in a new app.
TEST_F(DataTools, EditingToolsAnswerEditsOffThroughTheGate) {
  open_project();
  const std::uint64_t rev = manifest_rev();
  // One set of arguments serves both tools. Its empty fields would be refused as nothing to change
  // if a tool ran, so finding AGENT_EDITS_OFF shows that the gate answers before the tool does.
  for (const char* name : {"edit_enemy", "edit_game_data"}) {
    const mcp::McpTool* tool = mcp::find_tool(name);
    ASSERT_NE(tool, nullptr) << name;
    const json::Value result = mcp::run_tool(*shared, "test", *tool,
                                             parsed_args(R"({"index": 5, "table": "drop", "fields": {}})"));
    EXPECT_EQ(*result.find("isError"), json::Value(true)) << name;
    EXPECT_NE(json::to_text(result).find("AGENT_EDITS_OFF"), std::string::npos) << name;
  }
  EXPECT_EQ(manifest_rev(), rev);
}

}  // namespace
}  // namespace tw::editor::commands
