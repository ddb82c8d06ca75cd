/*
 * Checks both agent tools against the functions they draw on: the list against the events
 * snapshot, the single pack against the page's layout. Expected values are computed by calling
 * those functions in the test, so the tests pin how a reply is shaped and not what a pack
 * contains. The disc has one good pack, npc/3, and one filled with 0xEE bytes, npc/4. SetUp only
 * builds it; a test that wants it open calls set_disc itself, which leaves the no-disc case a
 * plain app.
 */
#include "editor/commands/scripts/pack_tools.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/commands/scripts/events.hpp"
#include "editor/commands/startup.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::commands {
namespace {

namespace json = core::json;

class PackTools : public ::testing::Test {
 protected:
  void SetUp() override {
    disc = core::testing::open_built_disc(core::testing::DiscBuilder()
                                              .file("npc/3", core::testing::dialogue_pack().bytes)
                                              .file("npc/4", core::Bytes(2048, 0xEE))
                                              .build());
  }
  state::AppState& files() { return *shared->states.find<state::AppState>(); }
  // Unwraps a tool's reply. A failure is recorded with its code and message and a default value
  // returned, because gtest's ASSERT macros cannot be used in a function that returns a value.
  json::Value ok(core::CommandResult<mcp::ToolOutput> out) {
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  // Text that is not JSON becomes a default value instead of failing, which the list test uses to
  // pass arguments the tool does not look at.
  static json::Value args(std::string_view text) { return json::parse(text).value_or(json::Value()); }

  state::DiscHandle disc;
  // gtest builds a new fixture for each test, so each gets its own app, and no disc or cached
  // snapshot carries over.
  std::shared_ptr<dispatch::App> shared = make_app({});
};

TEST_F(PackTools, NoDiscNoPacks) {
  const core::CommandError none{"NO_DISC", "No disc is open."};
  EXPECT_EQ(list_event_packs_tool(*shared, args("{}")).error(), none);
  // The arguments are valid on purpose: bad ones would be refused before the disc is looked at.
  EXPECT_EQ(get_pack_tool(*shared, args(R"({"pack": 3})")).error(), none);
}

TEST_F(PackTools, RowsCarryPlaceChangeAndSummaryOrError) {
  files().set_disc(disc);
  const json::Value rows = ok(list_event_packs_tool(*shared, args("ignored")));
  auto snapshot = events_snapshot(files(), *shared->states.find<EventsCache>(),
                                  [](const SnapshotJob& job) { return job(); });
  ASSERT_TRUE(snapshot);
  // Rows are compared with the snapshot by index, so this fixes their order as well as their
  // number. It is an ASSERT because the loop indexes both lists.
  ASSERT_EQ(rows.as_array()->size(), (*snapshot)->packs.size());
  for (std::size_t i = 0; i < rows.as_array()->size(); ++i) {
    const json::Value& row = rows.as_array()->at(i);
    const PackEntry& entry = (*snapshot)->packs[i];
    EXPECT_EQ(*row.find("pack"), json::Value(entry.index));
    EXPECT_EQ(*row.find("id"), json::Value(entry.id));
    // Nothing is staged in this test, so every row must say unchanged.
    EXPECT_EQ(*row.find("changed"), json::Value(false));
    ASSERT_NE(row.find("place"), nullptr) << entry.id;  // null when the list has none, never absent
    const auto place = place_name_of_pack(entry.index);
    EXPECT_EQ(*row.find("place"), place ? json::Value(*place) : json::Value(nullptr));
    // A summary or an error, never both.
    EXPECT_EQ(row.find("actors") != nullptr, entry.summary.has_value()) << entry.id;
    EXPECT_EQ(row.find("error") != nullptr, entry.error.has_value()) << entry.id;
    if (entry.summary) {
      EXPECT_EQ(*row.find("lines"), json::Value(entry.summary->lines));
      EXPECT_EQ(*row.find("speakers"), json::to_value(entry.summary->speakers));
      EXPECT_EQ(*row.find("chunks"), json::to_value(entry.summary->chunks));
      EXPECT_EQ(*row.find("doors"), json::Value(entry.summary->doors));
    }
  }
}

TEST_F(PackTools, APackIsThePagesLayoutInShort) {
  files().set_disc(disc);
  const json::Value reply = ok(get_pack_tool(*shared, args(R"({"pack": 3})")));
  // The same call the tool makes, with nothing changed in between, so the two layouts must agree
  // key by key. The loop skips `programs`, whose short form is checked further down.
  auto page = events_pack(files(), 3, false);
  ASSERT_TRUE(page) << page.error().message;
  const json::Value page_json = json::to_value(*page);
  const json::Object& mine = *reply.as_object();
  for (const auto& [key, value] : *page_json.as_object()) {
    if (key == "pool" || key == "gaps") {
      EXPECT_EQ(mine.find(key), nullptr) << key;
    } else if (key != "programs") {
      ASSERT_NE(mine.find(key), nullptr) << key;
      EXPECT_EQ(*mine.find(key), value) << key;
    }
  }
  EXPECT_TRUE(mine.find("edited")->is_null());
  EXPECT_EQ(mine.find("place")->is_null(), !place_name_of_pack(3).has_value());
  const json::Array& programs = *mine.find("programs")->as_array();
  ASSERT_EQ(programs.size(), page->programs.size());
  // Without this an empty list would pass, as the loop below would check nothing.
  ASSERT_FALSE(programs.empty());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const json::Object& p = *programs[i].as_object();
    // Exactly entry, ops and error: an instruction list slipping into the reply would fail here.
    EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(*p.find("entry"), json::Value(fmt::format("0x{:04X}", page->programs[i].entry)));
    // Two characters for "0x" and four padded digits.
    EXPECT_EQ(p.find("entry")->as_string()->size(), 6u);
    EXPECT_EQ(*p.find("ops"), json::Value(page->programs[i].instrs.size()));
    EXPECT_EQ(p.find("error")->is_null(), !page->programs[i].error.has_value());
  }

  // Too large, negative, missing and of the wrong type: each is refused while the arguments are
  // read. Pack 50 below is a well-formed number, so it gets as far as the lookup and fails there
  // with another code.
  const char* refusals[] = {R"({"pack": 70000})", R"({"pack": -1})", "{}", R"({"pack": "3"})"};
  for (const char* a : refusals) EXPECT_EQ(get_pack_tool(*shared, args(a)).error().code, "BAD_ARGUMENTS") << a;
  EXPECT_EQ(get_pack_tool(*shared, args(R"({"pack": 50})")).error(),
            (core::CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/50"}));
}

}  // namespace
}  // namespace tw::editor::commands
