/*
 * Runs the four story tools and the naming helpers against a small disc of three packs built in
 * memory, and compares their JSON replies and errors with exact values. The fixture installs its
 * own flag meanings and evidence, builds the disc and makes an app; a test then opens the disc
 * through the app's state before calling a tool with arguments written as JSON text. Page ids such
 * as 6.2 come from the order of the programs in the pack builders, so a change to a program or its
 * placement moves the expected ids, links, titles and counts together. The last naming test uses
 * no disc and fills a context by hand.
 */
#include "editor/commands/story/story_tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/startup.hpp"
#include "tw-core/flags/builtin.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/story_packs.hpp"

namespace tw::editor::commands {
namespace {

namespace ct = core::testing;
namespace json = core::json;
namespace story = core::story;
using core::Bytes;

// Raw program bytes, ended by END.
Bytes story_code(std::initializer_list<std::uint8_t> bytes) {
  // Callers leave the closing 0x00 out of their list, since it is appended here.
  Bytes out(bytes);
  out.push_back(0x00);
  return out;
}

// San Claria (npc/4) and Doze (npc/6, npc/7), with names for two flags and
// evidence for one; 45 meanings of chapter 3 make long result lists.
std::string story_meanings() {
  // The text is the inside of a JSON object, without its braces. It must start non-empty, because
  // each entry the loop adds begins with a comma. The key with @npc/6 names the flag for that pack
  // alone; the plain key holds for the whole game.
  std::string flags =
      R"("0x051":{"name":"met_mayor","summary":"Met the mayor","detail":"The ferry waits.","area":"Doze","chapter":2,"confidence":"likely"},)"
      R"("0x010@npc/6":{"name":"doze_gate","summary":"Gate open","area":"Doze","confidence":"guess"})";
  // The key is in hex but the name and summary are in decimal, so 0x100 becomes story_256 with the
  // summary "Step 256". With the two entries above this makes 47 meanings, more than the 40 that
  // find_flags lists.
  for (int f = 0x100; f < 0x100 + 45; ++f) {
    flags += fmt::format(R"(,"0x{:03X}":{{"name":"story_{}","summary":"Step {}","area":"Isten","chapter":3,"confidence":"guess"}})", f, f, f);
  }
  return R"({"places":{"npc/4":"San Claria — beach","npc/6":"Doze — village","npc/7":"Doze — fields"},"flags":{)" +
         flags + "}}";
}
// In the raw literal the doubled backslash is a JSON escape, so the decoded text holds a backslash
// and an n, not a line break. The hint expected from it is "Hello there": the slash is folded away
// and the text from the backslash on is dropped.
constexpr std::string_view kStoryEvidence = R"({"0x051":{"set_after":[["NPC06","Hello / there\\nmore"]]}})";

// The disc is built for each test but not opened, so a test without set_disc sees the NO_DISC
// paths.
class StoryTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // These documents are set for the whole process, not for one app, which is why TearDown takes
    // them away again; otherwise later tests would see these names.
    core::flags::set_builtin_flag_documents(story_meanings(), std::string(kStoryEvidence));
    ct::place_tables_by_builtin_layouts();
    // The first program of a pack becomes record 2, so Doze's three programs are 6.2, 6.3 and 6.4.
    // In npc/7 the value 1005 is both the gift and the placement condition; get_page reports the
    // condition as holding 5.
    disc = ct::open_built_disc(ct::DiscBuilder()
                                   .file("npc/4", san_claria())
                                   .file("npc/6", doze())
                                   .file("npc/7", ct::story_pack({{story_code({0x16, 0xED, 0x03})}, {{1005}}, {}}))
                                   .build());
  }
  void TearDown() override { core::flags::set_builtin_flag_documents(std::nullopt, std::nullopt); }

  static Bytes san_claria() {
    // The test of 0x051 ties this page to 6.2, which sets that flag. Nothing reads 0x042, so
    // setting it makes no link.
    return ct::story_pack({{ct::flag_ops_program({{ct::kStoryIfFlag, 0x51}, {ct::kStorySet, 0x42}})}, {}, {}});
  }
  // 6.2 sets 0x051 and gives item 5; 6.3 (placed while 0x051 is set) warps
  // to chunk 342 in the else lane of a test of 0x010; 6.4 starts battle 0x100.
  static Bytes doze(std::size_t extra_sets = 0) {
    Bytes first = {0x04, 0x51, 0x00, 0x16, 0x05, 0x00};
    // Each round adds one more set of flag 0x060, so the number of uses of that flag equals
    // extra_sets. The END byte has to follow the loop, or the added sets would lie beyond the
    // program's end.
    for (std::size_t i = 0; i < extra_sets; ++i) first.insert(first.end(), {0x04, 0x60, 0x00});
    first.push_back(0x00);
    return ct::story_pack({{first,
                            story_code({0x0B, 0x10, 0x00, 0x0D, 0x0E, 0x19, 0x00, 0x00, 0x56, 0x01, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x0F}),
                            story_code({0x08, 0x00, 0x01})},
                           {{}, {0x51}, {}},
                           {}});
  }

  state::AppState& files() { return *shared->states.find<state::AppState>(); }
  // Uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a
  // value. On failure the error is recorded and the caller goes on with a null value.
  json::Value ok(core::CommandResult<mcp::ToolOutput> out) {
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  // Text that doesn't parse turns into a null value, so a typing slip in a literal reaches the
  // tool as null arguments.
  static json::Value args(std::string_view text) { return json::parse(text).value_or(json::Value()); }
  // Keeps the reply's order, so comparing the result checks the sorting as well as the membership.
  static std::vector<std::string> ids(const json::Value& pages) {
    std::vector<std::string> out;
    for (const json::Value& p : *pages.as_array()) out.push_back(*p.find("id")->as_string());
    return out;
  }

  state::DiscHandle disc;
  std::shared_ptr<dispatch::App> shared = make_app({});
};

TEST_F(StoryTools, ArgumentsAreReadBeforeTheDiscIsAskedFor) {
  // The checks run in stages: the shape of the arguments, then the disc, then whether the values
  // make sense. The misspelt link kind and the id 70000 therefore give NO_DISC here, and their own
  // errors only in the tests that open a disc.
  const core::CommandError none{"NO_DISC", "No disc is open."};
  EXPECT_EQ(get_story_tool(*shared, args("{}")).error(), none);
  EXPECT_EQ(get_story_tool(*shared, args(R"({"links":["Unlocks"]})")).error(), none) << "the context comes first";
  EXPECT_EQ(get_page_tool(*shared, args(R"({"id":"6.2"})")).error(), none);
  EXPECT_EQ(story_uses_tool(*shared, args(R"({"kind":"flag","id":70000})")).error(), none);
  EXPECT_EQ(find_flags_tool(*shared, args(R"({"flag":81})")).error(), none);
  EXPECT_TRUE(find_flags_tool(*shared, args(R"({"query":"ferry"})")).has_value()) << "a query needs no disc";
  // Each row has a wrong type, a missing argument or a negative pack, and is refused although no
  // disc is open.
  const char* refusals[][2] = {
      {"get_story", R"({"place":5})"},  {"get_story", R"({"links":"unlocks"})"}, {"get_page", "{}"},
      {"get_page", R"({"id":6})"},      {"story_uses", R"({"id":5})"},           {"story_uses", R"({"kind":"flag"})"},
      {"story_uses", R"({"kind":"flag","id":5,"pack":-1})"},                     {"find_flags", R"({"query":5})"},
      {"get_story", "7"},
  };
  for (const auto& [tool, a] : refusals) {
    auto out = std::string_view(tool) == "get_story"  ? get_story_tool(*shared, args(a))
               : std::string_view(tool) == "get_page" ? get_page_tool(*shared, args(a))
               : std::string_view(tool) == "story_uses" ? story_uses_tool(*shared, args(a))
                                                        : find_flags_tool(*shared, args(a));
    ASSERT_FALSE(out.has_value()) << tool << a;
    EXPECT_EQ(out.error().code, "BAD_ARGUMENTS") << tool << a;
  }
  // The value is quoted back as JSON, so a string keeps its own quotes inside the curly ones.
  EXPECT_EQ(story_uses_tool(*shared, args(R"({"kind":"flag","id":"zz"})")).error(),
            (core::CommandError{"BAD_ARGUMENTS", "\u201C\"zz\"\u201D isn't a number."}));
}

TEST_F(StoryTools, TheOverviewCountsEachPlace) {
  files().set_disc(disc);
  // A place of spaces alone counts as no place and gives the overview. The links filter doesn't
  // touch its totals: both links are counted although neither is a cue.
  const json::Value overview = ok(get_story_tool(*shared, args(R"({"place":"   ","links":["cues"]})")));
  EXPECT_EQ(json::to_text(*overview.find("places")),
            R"([{"packs":[4],"pages":1,"place":"San Claria","scenes":0,"spots":0},)"
            R"({"packs":[6,7],"pages":4,"place":"Doze","scenes":0,"spots":0}])");
  EXPECT_EQ(*overview.find("pages"), json::Value(5));
  EXPECT_EQ(*overview.find("links"), json::Value(2));
  // 6.3 tests 0x010 but no program sets it. Its name is null because the only name belongs to
  // npc/6 and the overview asks for no pack.
  EXPECT_EQ(json::to_text(*overview.find("unset")), R"([{"flag":"0x010","flagName":null}])");
  // Only the note's length is compared, in bytes, so any rewording that changes it must change
  // this number; a non-ASCII character counts for more than one.
  EXPECT_EQ(overview.find("note")->as_string()->size(), 157u);
}

TEST_F(StoryTools, APlaceShowsItsPagesInStoryOrderWithTheirLinks) {
  files().set_disc(disc);
  // The place is matched without regard to case or surrounding spaces.
  const json::Value doze = ok(get_story_tool(*shared, args(R"({"place":" doze "})")));
  EXPECT_EQ(*doze.find("place"), json::Value("Doze"));
  // 6.3 comes after the page of pack 7 because it is in layer 1: it is placed by flag 0x051, which
  // 6.2 sets.
  EXPECT_EQ(ids(*doze.find("pages")), (std::vector<std::string>{"6.2", "6.4", "7.2", "6.3"}));
  // 4.2 lies in San Claria, outside the place asked for, and is listed because a link from 6.2
  // ends there.
  EXPECT_EQ(ids(*doze.find("linked")), (std::vector<std::string>{"4.2"}));
  // The same flag gives two kinds of link: 4.2 only branches on it, so it "changes", while 6.3 is
  // placed by it, so it "unlocks".
  EXPECT_EQ(json::to_text(*doze.find("links")),
            R"([{"flag":"0x051","flagName":"met_mayor","from":"6.2","kind":"changes","to":"4.2"},)"
            R"({"flag":"0x051","flagName":"met_mayor","from":"6.2","kind":"unlocks","to":"6.3"}])");
  EXPECT_EQ(doze.find("note")->as_string()->size(), 362u);
  struct Title {
    const char* id;
    const char* title;
  };
  const json::Array& pages = *doze.find("pages")->as_array();
  // 6.2 also gives item 5, but the flag it sets makes the title. In 7.2 the id 1005 shows as toy
  // 5, 1005 less 1000.
  for (const Title& t : {Title{"6.2", "Sets met_mayor"}, Title{"6.4", "Battle 0x100"}, Title{"7.2", "Gives toy 5"},
                         Title{"6.3", "Warp to chunk 342"}}) {
    const auto it = std::ranges::find(pages, json::Value(t.id), [](const json::Value& p) { return *p.find("id"); });
    ASSERT_NE(it, pages.end()) << t.id;
    EXPECT_EQ(*it->find("title"), json::Value(t.title)) << t.id;
  }
  // The nodes value is copied from the reply itself, so this comparison pins the other fields but
  // not that one.
  EXPECT_EQ(json::to_text(pages.back()),
            R"({"branches":1,"chapter":2,"chunk":78,"id":"6.3","kind":"silent","layer":1,"nodes":)" +
                json::to_text(*pages.back().find("nodes")) +
                R"(,"place":"Doze","title":"Warp to chunk 342"})");

  // The filter also decides which outside pages appear: without the "changes" link, 4.2 has no
  // reason to be listed.
  const json::Value unlocks = ok(get_story_tool(*shared, args(R"({"place":"Doze","links":["unlocks"]})")));
  EXPECT_EQ(unlocks.find("links")->as_array()->size(), 1u);
  EXPECT_TRUE(unlocks.find("linked")->as_array()->empty());
  // Arguments may come as an array by position. An empty list of links asks for none, unlike a
  // missing one, which gives all kinds; the pages stay the same.
  const json::Value none = ok(get_story_tool(*shared, args(R"(["Doze", null, []])")));
  EXPECT_TRUE(none.find("links")->as_array()->empty());
  EXPECT_EQ(none.find("pages")->as_array()->size(), 4u);

  EXPECT_EQ(get_story_tool(*shared, args(R"({"place":" Nowhere "})")).error(),
            (core::CommandError{"STORY_NO_PLACE", "No place \u201CNowhere\u201D. Places: San Claria, Doze."}));
  // Link kinds must match in case, unlike place names.
  EXPECT_EQ(get_story_tool(*shared, args(R"({"links":["Unlocks"]})")).error(),
            (core::CommandError{"BAD_ARGUMENTS",
                                "No link kind \u201CUnlocks\u201D: unlocks, removes, changes, cues or clears."}));
}

TEST_F(StoryTools, APageShowsItsStartFlowAndLinks) {
  files().set_disc(disc);
  const json::Value page = ok(get_page_tool(*shared, args(R"({"id":" 6.3 "})")));
  EXPECT_EQ(*page.find("actor"), json::Value(3));
  EXPECT_EQ(*page.find("pack"), json::Value(6));
  const json::Value& start = *page.find("start");
  EXPECT_EQ(*start.find("type"), json::Value("talk"));
  EXPECT_EQ(*start.find("how"), json::Value("The actor's program runs without a line."));
  // The rungs keep the order of the placement conditions, with the unconditional one last.
  EXPECT_EQ(json::to_text(*start.find("ladder")),
            R"([{"flag":"0x051","flagName":"met_mayor","presence":"here"},{"always":true,"presence":"here"}])");
  const json::Array& flow = *page.find("flow")->as_array();
  // Nodes inside a branch's lanes are nested in the branch, so the top level holds just the branch
  // and the end.
  ASSERT_EQ(flow.size(), 2u) << json::to_text(*page.find("flow"));
  EXPECT_EQ(*flow[1].find("t"), json::Value("end")) << "the program's end";
  EXPECT_EQ(flow[1].as_object()->size(), 2u);
  const json::Value& branch = flow[0];
  EXPECT_EQ(*branch.find("t"), json::Value("branch"));
  EXPECT_EQ(*branch.find("kind"), json::Value("flag"));
  EXPECT_EQ(*branch.find("flag"), json::Value("0x010"));
  EXPECT_EQ(*branch.find("flagName"), json::Value("doze_gate")) << "the pack's own name of a scratch flag";
  EXPECT_EQ(branch.find("question"), nullptr);
  EXPECT_TRUE(branch.find("then")->as_array()->empty());
  const json::Value& warp = branch.find("else")->as_array()->at(0);
  // The address is taken from the reply, so its value isn't pinned here; the next check fixes only
  // its length.
  EXPECT_EQ(json::to_text(warp), fmt::format(R"({{"at":"{}","chunk":342,"facing":0,"t":"warp","x":0,"z":0}})",
                                             *warp.find("at")->as_string()));
  EXPECT_EQ(warp.find("at")->as_string()->size(), 6u);
  EXPECT_EQ(json::to_text(*page.find("tests")), R"([{"flag":"0x010","flagName":"doze_gate"}])");
  EXPECT_EQ(json::to_text(*page.find("in")),
            R"([{"flag":"0x051","flagName":"met_mayor","kind":"unlocks","page":"6.2","place":"Doze","title":"Sets met_mayor"}])");
  EXPECT_TRUE(page.find("out")->as_array()->empty());

  const json::Value first = ok(get_page_tool(*shared, args(R"(["6.2"])")));
  const json::Array& nodes = *first.find("flow")->as_array();
  ASSERT_EQ(nodes.size(), 3u) << json::to_text(*first.find("flow"));
  EXPECT_EQ(*nodes[0].find("t"), json::Value("flag"));
  EXPECT_EQ(*nodes[0].find("flagName"), json::Value("met_mayor"));
  EXPECT_EQ(*nodes[0].find("set"), json::Value(true));
  // A reply gives null for an item without a name, whereas a title falls back to words such as
  // "toy 5".
  EXPECT_EQ(json::to_text(*nodes[1].find("itemName")), "null");
  EXPECT_EQ(*nodes[1].find("item"), json::Value(5));
  EXPECT_EQ(first.find("out")->as_array()->size(), 2u);
  const json::Value battle = ok(get_page_tool(*shared, args(R"({"id":"6.4"})")));
  const json::Value& b = battle.find("flow")->as_array()->at(0);
  EXPECT_EQ(*b.find("id"), json::Value("0x100"));
  EXPECT_EQ(*b.find("type"), json::Value("story"));
  const json::Value holding = ok(get_page_tool(*shared, args(R"({"id":"7.2"})")));
  EXPECT_EQ(json::to_text(holding.find("start")->find("ladder")->as_array()->at(0)),
            R"({"holding":5,"itemName":null,"presence":"here"})");

  EXPECT_EQ(get_page_tool(*shared, args(R"({"id":"6.T1234"})")).error(),
            (core::CommandError{"STORY_NO_PAGE",
                                "No page \u201C6.T1234\u201D. Page ids are pack.record (6.11) or pack.t<offset> for a "
                                "step record; get_story lists a place's pages."}));
}

TEST_F(StoryTools, UsesListEveryNodeThatTouchesTheKey) {
  files().set_disc(disc);
  struct Case {
    const char* args;
    const char* key;
    std::vector<std::string> pages;
    bool note;
  };
  // Only flow nodes count as uses, so 6.3, which is merely placed by flag 81, is missing from its
  // rows. Flag 16 is a scratch flag, shared by place and not by pack: pack 7 finds the page in
  // pack 6 because both are Doze, pack 4 finds nothing, and leaving the pack out searches
  // everywhere and adds a note.
  const Case cases[] = {
      {R"({"kind":"flag","id":"0x51"})", "flag:81", {"4.2", "6.2"}, false},
      {R"({"kind":"flag","id":81,"pack":6})", "flag:81", {"4.2", "6.2"}, false},
      {R"({"kind":"flag","id":16})", "flag:16", {"6.3"}, true},
      {R"({"kind":"flag","id":16,"pack":4})", "flag:16@San Claria", {}, false},
      {R"({"kind":"flag","id":16,"pack":7})", "flag:16@Doze", {"6.3"}, false},
      {R"({"kind":"item","id":"1005"})", "item:1005", {"7.2"}, false},
      {R"({"kind":"chunk","id":342})", "chunk:342", {"6.3"}, false},
      {R"({"kind":"battle","id":"0x100"})", "battle:256", {"6.4"}, false},
  };
  for (const Case& c : cases) {
    const json::Value reply = ok(story_uses_tool(*shared, args(c.args)));
    EXPECT_EQ(*reply.find("key"), json::Value(c.key)) << c.args;
    std::vector<std::string> pages;
    for (const json::Value& use : *reply.find("uses")->as_array()) pages.push_back(*use.find("page")->as_string());
    EXPECT_EQ(pages, c.pages) << c.args;
    // The count is of nodes, not pages; the two agree here because each page touches its key once.
    EXPECT_EQ(*reply.find("count"), json::Value(c.pages.size())) << c.args;
    EXPECT_EQ(reply.find("note") != nullptr, c.note) << c.args;
    EXPECT_EQ(reply.find("truncated"), nullptr) << c.args;
  }
  const json::Value set = ok(story_uses_tool(*shared, args(R"({"kind":"flag","id":81})")));
  const json::Value& setter = set.find("uses")->as_array()->at(1);
  EXPECT_EQ(*setter.find("title"), json::Value("Sets met_mayor"));
  EXPECT_EQ(*setter.find("kind"), json::Value("silent"));
  EXPECT_EQ(*setter.find("node"), json::Value("flag"));
  EXPECT_EQ(*setter.find("set"), json::Value(true));
  EXPECT_EQ(*set.find("flagName"), json::Value("met_mayor"));
  EXPECT_EQ(json::to_text(*ok(story_uses_tool(*shared, args(R"({"kind":"item","id":5})"))).find("itemName")), "null");

  // The range is checked before the kind, so an unknown kind with the id 70000 still reports the
  // range.
  const core::CommandError range{"BAD_ARGUMENTS", "70000 is out of range."};
  EXPECT_EQ(story_uses_tool(*shared, args(R"({"kind":"nope","id":70000})")).error(), range);
  EXPECT_EQ(story_uses_tool(*shared, args(R"({"kind":"text","id":4292})")).error(),
            (core::CommandError{"BAD_ARGUMENTS", "text needs pack: a line's offset is per pack."}));
  // An offset that no line has is not an error; the reply still carries the key.
  EXPECT_EQ(*ok(story_uses_tool(*shared, args(R"({"kind":"text","id":4292,"pack":6})"))).find("key"),
            json::Value("text:6:4292"));
  EXPECT_EQ(story_uses_tool(*shared, args(R"({"kind":"Flag","id":1})")).error(),
            (core::CommandError{"BAD_ARGUMENTS",
                                "No kind \u201CFlag\u201D: text, flag, item, chunk, battle, shop, sfx or bgm."}));
}

TEST_F(StoryTools, UsesPastTwoHundredAreCountedNotListed) {
  files().set_disc(disc);
  // Both sides of the limit: exactly 200 uses are all listed without a truncated message, while
  // 250 keep the full count but list 200.
  for (const std::size_t sets : {std::size_t{200}, std::size_t{250}}) {
    files().replace_overlay({{"npc/6", std::make_shared<const Bytes>(doze(sets))}});
    const json::Value reply = ok(story_uses_tool(*shared, args(R"({"kind":"flag","id":"0x60"})")));
    EXPECT_EQ(*reply.find("count"), json::Value(sets));
    EXPECT_EQ(reply.find("uses")->as_array()->size(), 200u);
    if (sets == 200) {
      EXPECT_EQ(reply.find("truncated"), nullptr);
    } else {
      EXPECT_EQ(*reply.find("truncated"), json::Value("Showing the first 200 of 250."));
    }
  }
}

TEST_F(StoryTools, TheGraphIsBuiltOncePerOverlayStamp) {
  files().set_disc(disc);
  // The lock lasts only for this expression, so the tool calls that follow can take the cache's
  // slot themselves.
  const auto built = [&] { return shared->states.find<StoryCache>()->slot.lock()->built; };
  ok(get_story_tool(*shared, args("{}")));
  ok(get_page_tool(*shared, args(R"({"id":"6.2"})")));
  // No page has shop 1, yet the answer still needs the graph, which makes this a third reader of
  // the same build.
  ok(story_uses_tool(*shared, args(R"({"kind":"shop","id":1})")));
  EXPECT_EQ(built(), 1u);
  // A staged pack is seen at once: npc/7 without its toy page.
  files().replace_overlay({{"npc/7", std::make_shared<const Bytes>(ct::story_pack({}))}});
  EXPECT_EQ(*ok(get_story_tool(*shared, args("{}"))).find("pages"), json::Value(4));
  EXPECT_EQ(built(), 2u);
  files().set_disc(ct::open_built_disc(ct::DiscBuilder().file("npc/4", san_claria()).build()));
  EXPECT_EQ(*ok(get_story_tool(*shared, args("{}"))).find("pages"), json::Value(1)) << "another disc";
  EXPECT_EQ(built(), 3u);
}

TEST(StoryContextNames, TitlesAndFlagNamesFollowTheirRules) {
  const auto reserved = core::engine::engine_profile();
  // The naming checks below rest on 0x0FF being reserved by the engine and 0x081 not being so; if
  // the profile changes, the test stops here.
  ASSERT_NE(core::engine::find_reserved_range(reserved->flags, 0x0FF), nullptr);
  ASSERT_EQ(core::engine::find_reserved_range(reserved->flags, 0x081), nullptr);
  StoryContext ctx;
  ctx.graph = std::make_shared<const story::StoryGraph>();
  ctx.profile = reserved;
  ctx.meanings = std::make_shared<const core::flags::FlagMeanings>(core::flags::FlagMeanings{
      {{0x0FF, std::nullopt}, {.name = "engine_flag"}},
      {{0x081, std::nullopt}, {.name = "ferry_fixed"}},
      {{0x001, 2}, {.name = "built_in_two"}},
  });
  ctx.names = {{{0x001, 1}, "inn_local"}, {{0x001, std::nullopt}, "any_place"}};
  ctx.item_names = {{5, "Herb"}};
  // Flag 1 shows the order of names: pack 1 has a project name of its own, pack 2 takes the
  // built-in pack name ahead of the project's whole-game one, and pack 3 has neither and falls
  // back to any_place.
  EXPECT_EQ(flag_name(ctx, 0x001, 1), "inn_local");
  EXPECT_EQ(flag_name(ctx, 0x001, 2), "built_in_two");
  EXPECT_EQ(flag_name(ctx, 0x001, 3), "any_place");
  EXPECT_EQ(flag_name(ctx, 0x081, std::nullopt), "ferry_fixed");
  // This setting stays for the rest of the test, which is why a title below reads "Sets 0x081" and
  // not "Sets ferry_fixed".
  ctx.catalogue_base = core::flags::CatalogueBase::Empty;
  EXPECT_EQ(flag_name(ctx, 0x081, std::nullopt), std::nullopt) << "an empty catalogue drops the built-in names";
  EXPECT_EQ(flag_name(ctx, 0x0FF, std::nullopt), "engine_flag") << "but not the engine's";
  EXPECT_EQ(flag_name(ctx, 0x001, 2), "any_place");
  EXPECT_EQ(item_name(ctx, 5), "Herb");
  EXPECT_EQ(item_name(ctx, 6), "item 6");
  EXPECT_EQ(item_name(ctx, 1005), "toy 5");

  using story::FlowNode;
  namespace flow = story::flow;
  // The pack is 1 for every page, so flag 0x001 is named inn_local in the titles.
  const auto page_of = [](story::PageKind kind, std::optional<std::uint32_t> slot, story::FlowNodes nodes) {
    story::StoryPage p;
    p.kind = kind;
    p.slot = slot;
    p.pack = 1;
    p.flow = std::move(nodes);
    return p;
  };
  // The clear comes first in the flow, yet the title is the warp in the else lane: titles look
  // inside lanes and don't simply take the first node.
  flow::Branch branch;
  branch.kind = "flag";
  branch.then_nodes = {FlowNode{2, flow::Flag{0x081, false}}};
  branch.else_nodes = {FlowNode{3, flow::Warp{342, 0, 0, 0}}};
  story::StoryPage said = page_of(story::PageKind::Talk, 3, {});
  said.speaker = "Amos";
  // Covers the clean-up of a spoken line: $A and $B become Knight and Baby, the bar becomes a
  // space, double spaces shrink to one, and the text stops at the paragraph mark.
  said.line = "$A|looked  at $B\u00B6next page";
  story::StoryPage step = page_of(story::PageKind::Step, std::nullopt, {FlowNode{0, flow::Flag{0x081, true}}});
  // The step's own flag and its false value give "clear inn_local", ahead of the flag set in the
  // page's flow.
  step.start.value = story::StartStep{0, 0, 0x001, false, 0};
  struct Case {
    story::StoryPage page;
    const char* title;
  };
  const Case cases[] = {
      {said, "Amos: Knight looked at Baby"},
      {step, "Step: clear inn_local"},
      {page_of(story::PageKind::Talk, 3, {FlowNode{1, branch}}), "Warp to chunk 342"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Flag{0x081, true}}}), "Sets 0x081"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Inn{1, 0, 0}}}), "Rest and save"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Battle{0x5}}}), "Battle 0x5"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Give{1005}}}), "Gives toy 5"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Chest{1, 5}}}), "Chest: Herb"},
      {page_of(story::PageKind::Scene, 3, {FlowNode{0, flow::Shop{7}}}), "Shop 7"},
      {page_of(story::PageKind::Talk, 3, {}), "Talk \u00B7 actor 3"},
      {page_of(story::PageKind::Examine, std::nullopt, {}), "Examine \u00B7 actor \u2014"},
  };
  for (const Case& c : cases) EXPECT_EQ(story_node_summary(ctx, c.page), c.title) << c.title;
}

TEST_F(StoryTools, FlagsAreFoundByNumberOrWords) {
  struct Case {
    const char* flag;
    std::vector<std::string> rows;
  };
  files().set_disc(disc);
  // A JSON number is decimal, so 81 is 0x051. The string "0051" is read as hex and finds the same
  // flag, but "51" does not. 511 is the highest flag: valid, though it has no meaning to list.
  const Case cases[] = {
      {"81", {"0x051"}},   {R"("0x051")", {"0x051"}}, {R"("0X51")", {"0x051"}}, {R"("0051")", {"0x051"}},
      {R"("51")", {}},     {"16", {"0x010"}},         {"511", {}},
  };
  for (const Case& c : cases) {
    const json::Value reply = ok(find_flags_tool(*shared, args(fmt::format(R"({{"flag":{}}})", c.flag))));
    std::vector<std::string> rows;
    for (const json::Value& r : *reply.find("flags")->as_array()) rows.push_back(*r.find("flag")->as_string());
    EXPECT_EQ(rows, c.rows) << c.flag;
    ASSERT_NE(reply.find("sites"), nullptr) << c.flag;
  }
  const json::Value mayor = ok(find_flags_tool(*shared, args(R"({"flag":81})")));
  EXPECT_EQ(*mayor.find("hint"), json::Value("Set after \u201CHello there\u201D (npc/6)."));
  EXPECT_EQ(json::to_text(mayor.find("flags")->as_array()->at(0)),
            R"({"area":"Doze","chapter":2,"confidence":"likely","detail":"The ferry waits.","flag":"0x051",)"
            R"("name":"met_mayor","pack":null,"summary":"Met the mayor"})");
  std::vector<std::string> kinds;
  for (const json::Value& s : *mayor.find("sites")->as_array()) {
    kinds.push_back(*s.find("kind")->as_string() + " " + *s.find("pack")->as_string());
  }
  // Unlike story_uses, the sites include placement conditions, so npc/6 appears twice.
  EXPECT_EQ(kinds, (std::vector<std::string>{"script tests npc/4", "script sets npc/6", "placement condition npc/6"}));
  const json::Value gate = ok(find_flags_tool(*shared, args(R"({"flag":16})")));
  EXPECT_EQ(gate.find("hint"), nullptr);
  EXPECT_EQ(*gate.find("flags")->as_array()->at(0).find("pack"), json::Value("npc/6"));

  // A query of spaces has no words to fail on and matches all 47 meanings, while an empty string
  // further down counts as no query.
  const json::Value all = ok(find_flags_tool(*shared, args(R"({"query":"  "})")));
  EXPECT_EQ(*all.find("matches"), json::Value(47));
  EXPECT_EQ(all.find("flags")->as_array()->size(), 40u);
  EXPECT_EQ(*all.find("note"), json::Value("Showing the first 40. Narrow the query."));
  EXPECT_EQ(all.find("sites"), nullptr);
  // Every word must match, in any case. Flag 0x100 is "Step 256" with no 3 in its texts, so only
  // its chapter can satisfy the second word.
  EXPECT_EQ(*ok(find_flags_tool(*shared, args(R"({"query":"STEP 3"})"))).find("matches"), json::Value(45))
      << "a word matches a chapter too";
  EXPECT_EQ(*ok(find_flags_tool(*shared, args(R"({"query":"ferry 2"})"))).find("matches"), json::Value(1));
  // A query and a flag narrow each other: 0x100 exists but says nothing of a ferry.
  EXPECT_EQ(*ok(find_flags_tool(*shared, args(R"({"query":"ferry","flag":"0x100"})"))).find("matches"),
            json::Value(0));

  for (const char* bad : {"512", R"("0x200")", "-1", "1.5", "true"}) {
    EXPECT_EQ(find_flags_tool(*shared, args(fmt::format(R"({{"flag":{}}})", bad))).error(),
              (core::CommandError{"BAD_ARGUMENTS", fmt::format("\u201C{}\u201D isn't a flag (0\u2013511).", bad)}))
        << bad;
  }
  // A null flag counts as one not given, so it gets this message and not the one about the range.
  for (const char* none : {"{}", R"({"query":""})", R"({"flag":null})"}) {
    EXPECT_EQ(find_flags_tool(*shared, args(none)).error(),
              (core::CommandError{"BAD_ARGUMENTS", "Give a query or a flag."}))
        << none;
  }
}

}  // namespace
}  // namespace tw::editor::commands
