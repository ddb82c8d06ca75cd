/*
 * Builds a small two-page story graph by hand and checks which nodes the use queries return for a
 * key, then which node a lane yields for an offset. The graph repeats flags, an item and a text
 * offset across pages, so a match that ignored scope, pack or kind would give a wrong list. Both
 * tests walk a table of cases.
 */
#include "tw-core/story/uses.hpp"

#include <gtest/gtest.h>

namespace tw::core::story {
namespace {

StoryPage page_at(std::string place, std::uint16_t pack, FlowNodes flow) {
  StoryPage p;
  p.place = std::move(place);
  p.pack = pack;
  p.flow = std::move(flow);
  return p;
}
FlowNode branch(std::uint32_t at, std::string kind, std::int64_t value, FlowNodes then_nodes, FlowNodes else_nodes) {
  flow::Branch b;
  b.kind = std::move(kind);
  b.value = value;
  b.then_nodes = std::move(then_nodes);
  b.else_nodes = std::move(else_nodes);
  return {at, std::move(b)};
}

// Page 0 (Doze, pack 6): flag 1 set, a chest of item 5 with flag 129, a say of
// texts 40 and 44. Page 1 (Isten, pack 2): a branch on flag 1 whose then lane
// sets 129 and whose else lane gives item 5; a say of text 40.
StoryGraph sample() {
  StoryGraph g;
  g.pages.push_back(page_at("Doze", 6,
                            {{10, flow::Flag{1, true}},
                             {20, flow::Chest{129, 5}},
                             {30, flow::Say{std::nullopt, {"a", "b"}, {40, 44}}}}));
  g.pages.push_back(page_at("Isten", 2,
                            {branch(50, "flag", 1, {{53, flow::Flag{129, true}}}, {{60, flow::Give{5}}}),
                             {70, flow::Say{std::nullopt, {"c"}, {40}}}}));
  return g;
}

TEST(StoryUses, KeysMatchByKindNumberScopeAndPack) {
  const StoryGraph g = sample();
  struct Case {
    StoryUseKey key;
    std::vector<StoryUse> uses;
  };
  const Case cases[] = {
      {{UseKind::Flag, 1, 0, std::nullopt}, {{0, 10}, {1, 50}}},
      {{UseKind::Flag, 1, 0, "Doze"}, {{0, 10}}},
      {{UseKind::Flag, 129, 0, "Doze"}, {{0, 20}, {1, 53}}},
      {{UseKind::Item, 5, 0, std::nullopt}, {{0, 20}, {1, 60}}},
      {{UseKind::Text, 40, 6, std::nullopt}, {{0, 30}}},
      {{UseKind::Text, 44, 2, std::nullopt}, {}},
      {{UseKind::Battle, 1, 0, std::nullopt}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_story_uses(g, c.key), c.uses) << use_key_text(c.key);
  EXPECT_EQ(use_key_text({UseKind::Flag, 1, 0, "Doze"}), "flag:1@Doze");
  EXPECT_EQ(use_key_text({UseKind::Text, 40, 6, std::nullopt}), "text:6:40");
}

TEST(StoryUses, TheNodeAtAnOffsetPassesOverLabels) {
  const FlowNodes lane = {{7, flow::Op{0x09, "nop09"}},
                          {7, flow::Label{"L1"}},
                          branch(8, "yes", 0, {{12, flow::Flag{3, true}}}, {{14, flow::End{}}})};
  struct Case {
    std::uint32_t at;
    std::optional<std::uint32_t> found_at;
    bool op;
  };
  for (const Case c : {Case{7, 7, true}, Case{14, 14, false}, Case{12, 12, false}, Case{99, std::nullopt, false}}) {
    const FlowNode* n = find_story_node_at(lane, c.at);
    // ASSERT leaves the test on a mismatch, so the dereferences below run only when both sides
    // hold a value.
    ASSERT_EQ(n != nullptr, c.found_at.has_value()) << c.at;
    if (n == nullptr) continue;
    EXPECT_EQ(n->at, *c.found_at);
    // The op and the label share offset 7, so the offset alone could not tell which one came back.
    EXPECT_EQ(std::holds_alternative<flow::Op>(n->body), c.op);
  }
}

}  // namespace
}  // namespace tw::core::story
