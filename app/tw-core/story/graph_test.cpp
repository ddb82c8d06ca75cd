/*
 * Builds small packs in memory, runs the graph builder over them and checks the pages, links,
 * layers, chapters and exits that come back. Flag programs, start conditions and trigger groups go
 * through the story pack builder to become bytes, which are passed on with a base actor count, a
 * pack number and an empty scene list. The input holds only a span, so each test keeps its Bytes
 * in a local until the graph is built.
 */
#include "tw-core/story/graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "tw-core/flags/builtin.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/story_packs.hpp"

namespace tw::core::story {
namespace {

namespace ct = core::testing;

constexpr std::uint8_t kGSet = ct::kStorySet, kGClear = ct::kStoryClear, kGIfFlag = ct::kStoryIfFlag;

Bytes program(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> ops) { return ct::flag_ops_program(ops); }
using PackPlan = ct::StoryPackPlan;
Bytes build(const PackPlan& plan) { return ct::story_pack(plan); }

const StoryPage& page(const StoryGraph& g, std::string_view id) {
  const auto it = std::ranges::find(g.pages, id, &StoryPage::id);
  EXPECT_NE(it, g.pages.end()) << id;
  return *it;
}
// Links name their ends by position in the page vector, so expected links are made from this. An
// unknown id gives pages.size(), which no valid link end can equal.
std::uint32_t index_of(const StoryGraph& g, std::string_view id) {
  return static_cast<std::uint32_t>(std::ranges::find(g.pages, id, &StoryPage::id) - g.pages.begin());
}

// Flags of the built-in meanings with a chapter, by chapter.
std::uint16_t flag_of_chapter(std::uint8_t chapter) {
  for (const auto& [key, meaning] : *flags::builtin_flag_meanings()) {
    // Keys bound to a pack are passed over, and so are flags below 0x40, which link only within
    // one place.
    if (!key.pack && key.flag >= 0x40 && key.flag < 0xF0 && meaning.chapter == chapter) return key.flag;
  }
  ADD_FAILURE() << "no flag of chapter " << int(chapter);
  return 0;
}

TEST(StoryGraph, ScratchFlagsLinkWithinAPlaceOnly) {
  // Packs 6 and 7 are both "Doze"; pack 4 is elsewhere.
  const Bytes doze_a = build({{program({{kGSet, 0x10}})}});
  // The test of 0x10 sits inside the program and is no start condition, so the link expected from
  // its setter is Changes. No page tests 0x41 or 0x42, so they add no link.
  const Bytes doze_b = build({{program({{kGIfFlag, 0x10}, {kGSet, 0x41}})}});
  const Bytes other = build({{program({{kGIfFlag, 0x10}, {kGSet, 0x42}})}});
  const StoryGraph g = build_story_graph({{doze_a, 99, 6, {}}, {doze_b, 99, 7, {}}, {other, 99, 4, {}}});
  ASSERT_EQ(page(g, "6.2").place, "Doze");
  EXPECT_EQ(page(g, "6.2").kind, PageKind::Silent);
  EXPECT_EQ(page(g, "7.2").place, "Doze");
  const std::vector<StoryLink> want = {{index_of(g, "6.2"), index_of(g, "7.2"), LinkKind::Changes, 0x10}};
  EXPECT_EQ(g.links, want);
  EXPECT_EQ(g.unset, (std::vector<std::uint16_t>{0x10})) << "no Doze setter for the other place";
  EXPECT_FALSE(page(g, "6.2").added) << "slot 2 within a base of 99 actors";
}

TEST(StoryGraph, MutualUnlocksGiveLayersZeroAndOne) {
  // Each page needs the flag the other sets: slot 2 sets 0x51 and needs 0x50, slot 3 the reverse.
  // The layering must still end on this cycle, with the first page at 0.
  const Bytes pack = build({{program({{kGSet, 0x51}}), program({{kGSet, 0x50}})}, {{0x50}, {0x51}}, {}});
  const StoryGraph g = build_story_graph({{pack, 2, 6, {}}});
  ASSERT_EQ(g.pages.size(), 2u);
  EXPECT_EQ(g.pages[0].layer, 0u);
  EXPECT_EQ(g.pages[1].layer, 1u);
  EXPECT_TRUE(g.pages[0].added && g.pages[1].added) << "slots at or past 2 base actors";
  EXPECT_EQ(g.links.size(), 2u);
}

TEST(StoryGraph, ChaptersTakeTheLowestSetOrTheHighestUnlock) {
  const std::uint16_t c1 = flag_of_chapter(1), c2 = flag_of_chapter(2), c3 = flag_of_chapter(3),
                      c4 = flag_of_chapter(4);
  // Slot 2 sets the chapter 3 flag first, so an answer of 2 shows that the lowest counts, not the
  // first. Slot 3 sets nothing, so its chapter comes from its conditions, the higher of 1 and 4.
  const Bytes pack = build({{program({{kGSet, c3}, {kGSet, c2}}), program({{kGClear, 0x20}})}, {{}, {c1, c4}}, {}});
  const StoryGraph g = build_story_graph({{pack, 99, 6, {}}});
  EXPECT_EQ(page(g, "6.2").chapter, 2);
  EXPECT_EQ(page(g, "6.3").chapter, 4);
}

TEST(StoryGraph, StepPagesExitsAndTheParkedTrigger) {
  const std::vector<ct::PackTriggerGroup> table = {
      {5,
       {{0x45,
         {ct::short_words(0x7000, 0x7000, 8, 0x60), ct::short_words(10, 20, 9, 0x61),
          ct::door_words(1, 2, 0, 330, 3, 4, 0, 17), ct::door_words(1, 2, 0, 330, 3, 4, 0, 17),
          ct::door_words(1, 2, 0, 78, 3, 4, 0, 7)}}}},
      {0xFFFF, {{0, {ct::short_words(1, 1, 8, 0x62)}}}}};
  // No actor programs here, so the pages come from the triggers alone: word 8 gives a page that
  // sets its flag, word 9 one that clears it.
  const Bytes pack = build({{}, {}, table});
  const StoryGraph g = build_story_graph({{pack, 99, 6, {}}});
  ASSERT_EQ(g.pages.size(), 2u) << "the group with a negative chunk gives nothing";
  EXPECT_TRUE(g.pages[0].removed);
  EXPECT_EQ(g.pages[0].kind, PageKind::Step);
  EXPECT_EQ(g.pages[0].sets, (std::vector<std::uint16_t>{0x60}));
  EXPECT_FALSE(g.pages[1].removed);
  EXPECT_EQ(g.pages[1].clears, (std::vector<std::uint16_t>{0x61}));
  EXPECT_TRUE(g.pages[0].id.starts_with("6.t"));
  // Two doors to pack 17 (read as pack 0) make one exit; a door into Doze none.
  ASSERT_EQ(g.exits.size(), 1u);
  EXPECT_EQ(g.exits[0].to_pack, 0);
  EXPECT_EQ(g.exits[0].to_place, story_place_name(0));
  EXPECT_EQ(g.exits[0].flag, 0x45);
  EXPECT_EQ(story_place_name(17), "npc/17");
  const std::string json = json::to_text(g);
  // The numbers are the first trigger in decimal: 0x7000 is 28672, flag 0x60 is 96 and the rung
  // 0x45 is 69.
  EXPECT_NE(json.find(R"("start":{"type":"step","x":28672,"z":28672,"flag":96,"set":true,"rung":69})"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace tw::core::story
