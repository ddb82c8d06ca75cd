#pragma once
// Queries over a built story graph: every flow node that touches one thing (a
// dialogue line, a flag, an item, a chunk, a battle, a shop, a sound effect
// or a music track), and the flow node at a D offset of a page. Both walk
// the flow with an explicit stack.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/story/graph.hpp"

namespace tw::core::story {

enum class UseKind : std::uint8_t { Text, Flag, Item, Chunk, Battle, Shop, Sfx, Bgm };

// What a flow node touches. `pack` is the text's pack; `scope` the place
// name of a scratch flag (63 or below), none for any other key.
struct StoryUseKey {
  UseKind kind = UseKind::Flag;
  std::uint16_t value = 0;  // the offset of a text, else the number
  std::uint16_t pack = 0;
  std::optional<std::string> scope;
  friend bool operator==(const StoryUseKey&, const StoryUseKey&) = default;
};

// "text:7:120", "flag:1@Doze", "flag:129", "item:5", "chunk:78", ...
std::string use_key_text(const StoryUseKey& key);

struct StoryUse {
  std::uint32_t page = 0;
  std::uint32_t at = 0;
  friend bool operator==(const StoryUse&, const StoryUse&) = default;
};

std::vector<StoryUseKey> node_use_keys(const FlowNode& node, const StoryPage& page);
bool use_key_matches(const StoryUseKey& node_key, const StoryUseKey& sought);
// In page order, and within a page depth first (a branch before its then
// lane, the then lane before the else lane), each node once.
std::vector<StoryUse> find_story_uses(const StoryGraph& graph, const StoryUseKey& key);
// The first node of the lane (depth first) at `at` that is no label.
const FlowNode* find_story_node_at(const FlowNodes& lane, std::uint32_t at);

}  // namespace tw::core::story
