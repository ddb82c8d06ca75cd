/*
 * Finds where the pages of a story graph use a given text, flag, item, chunk, battle, shop or
 * sound. A search walks the flow tree of each page, turns each node into the keys it uses and
 * compares them with the sought key; a hit is kept as page index and node position. The same walk,
 * stopped early, finds a single node by its position. Nothing is stored between calls, and a
 * returned node pointer points into the lanes the caller passed.
 */
#include "tw-core/story/uses.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace tw::core::story {

namespace {

// Flags below this belong to a place: 63 gets the page's place as scope, 64 gets none. Key
// building and matching must use the same limit.
constexpr std::uint16_t kUsesScratchEnd = 64;

// Visits the nodes of a lane depth first, branches before their lanes, the
// then lane before the else lane, until `visit` answers true.
template <class Visit>
const FlowNode* walk_lane(const FlowNodes& lane, Visit&& visit) {
  // Each entry is a lane and the index of its next node, so a lane resumes after its nested lanes
  // are done, and deep nesting does not grow the call stack.
  std::vector<std::pair<const FlowNodes*, std::size_t>> stack{{&lane, 0}};
  while (!stack.empty()) {
    auto& [nodes, next] = stack.back();
    if (next >= nodes->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the pushes below, which may reallocate the stack and leave `nodes`
    // and `next` dangling. `node` lives in the lane itself and stays valid.
    const FlowNode& node = (*nodes)[next++];
    const int verdict = visit(node);  // 1: stop here, 0: go on, -1: do not enter
    if (verdict > 0) return &node;
    if (verdict < 0) continue;
    if (const auto* b = std::get_if<flow::Branch>(&node.body)) {
      // The last lane pushed is walked first, so else goes in before then. A branch with then A
      // and else B, followed by C, is visited as branch, A, B, C.
      stack.push_back({&b->else_nodes, 0});
      stack.push_back({&b->then_nodes, 0});
    }
  }
  return nullptr;
}

}  // namespace

std::string use_key_text(const StoryUseKey& key) {
  switch (key.kind) {
    case UseKind::Text:
      return fmt::format("text:{}:{}", key.pack, key.value);
    case UseKind::Flag:
      // Flag 16 scoped to Doze reads "flag:16@Doze"; flag 64 without a scope reads "flag:64".
      return key.scope ? fmt::format("flag:{}@{}", key.value, *key.scope) : fmt::format("flag:{}", key.value);
    case UseKind::Item:
      return fmt::format("item:{}", key.value);
    case UseKind::Chunk:
      return fmt::format("chunk:{}", key.value);
    case UseKind::Battle:
      return fmt::format("battle:{}", key.value);
    case UseKind::Shop:
      return fmt::format("shop:{}", key.value);
    case UseKind::Sfx:
      return fmt::format("sfx:{}", key.value);
    case UseKind::Bgm:
      break;
  }
  return fmt::format("bgm:{}", key.value);
}

std::vector<StoryUseKey> node_use_keys(const FlowNode& node, const StoryPage& page) {
  std::vector<StoryUseKey> out;
  const auto add = [&](UseKind kind, std::uint16_t value) { out.push_back({kind, value, 0, std::nullopt}); };
  const auto add_flag = [&](std::uint16_t flag) {
    out.push_back({UseKind::Flag, flag, 0, flag < kUsesScratchEnd ? std::optional<std::string>(page.place) : std::nullopt});
  };
  // Node types without a case below give no keys. Only text keys carry the pack, since a text
  // offset has meaning only within its own pack.
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, flow::Say>) {
          for (const std::uint16_t t : n.texts) out.push_back({UseKind::Text, t, page.pack, std::nullopt});
        } else if constexpr (std::is_same_v<T, flow::Objective>) {
          out.push_back({UseKind::Text, n.offset, page.pack, std::nullopt});
        } else if constexpr (std::is_same_v<T, flow::Flag>) {
          add_flag(n.flag);
        } else if constexpr (std::is_same_v<T, flow::Branch>) {
          // Checked before the casts, which would wrap 65536 to flag 0. The return leaves only
          // this visitor, so the node gives no keys.
          if (n.value < 0 || n.value > 0xFFFF) return;
          if (n.kind == "flag") add_flag(static_cast<std::uint16_t>(n.value));
          if (n.kind == "item") add(UseKind::Item, static_cast<std::uint16_t>(n.value));
        } else if constexpr (std::is_same_v<T, flow::Give>) {
          add(UseKind::Item, n.value);
        } else if constexpr (std::is_same_v<T, flow::Chest>) {
          add(UseKind::Item, n.item);
          add_flag(n.flag);
        } else if constexpr (std::is_same_v<T, flow::Warp> || std::is_same_v<T, flow::Inn>) {
          add(UseKind::Chunk, n.chunk);
        } else if constexpr (std::is_same_v<T, flow::Battle>) {
          add(UseKind::Battle, n.value);
        } else if constexpr (std::is_same_v<T, flow::Shop>) {
          add(UseKind::Shop, n.value);
        } else if constexpr (std::is_same_v<T, flow::Stage>) {
          for (const std::uint16_t s : n.sfx) add(UseKind::Sfx, s);
          for (const std::uint16_t b : n.bgm) add(UseKind::Bgm, b);
        }
      },
      node.body);
  return out;
}

// The arguments are not interchangeable: a sought flag without a scope matches in every place,
// while a scoped one below 64 needs a node key with the same scope. From 64 up the scope is
// ignored.
bool use_key_matches(const StoryUseKey& node_key, const StoryUseKey& sought) {
  if (node_key.kind != sought.kind || node_key.value != sought.value) return false;
  switch (sought.kind) {
    case UseKind::Flag:
      return !sought.scope || sought.value >= kUsesScratchEnd || (node_key.scope && *node_key.scope == *sought.scope);
    case UseKind::Text:
      return node_key.pack == sought.pack;
    default:
      return true;
  }
}

std::vector<StoryUse> find_story_uses(const StoryGraph& graph, const StoryUseKey& key) {
  std::vector<StoryUse> out;
  for (std::uint32_t i = 0; i < graph.pages.size(); ++i) {
    const StoryPage& page = graph.pages[i];
    walk_lane(page.flow, [&](const FlowNode& node) {
      const auto keys = node_use_keys(node, page);
      // A node is listed once even when several of its keys match. Hits come in page order, then
      // in walk order.
      if (std::ranges::any_of(keys, [&](const StoryUseKey& k) { return use_key_matches(k, key); })) {
        out.push_back({i, node.at});
      }
      return 0;
    });
  }
  return out;
}

const FlowNode* find_story_node_at(const FlowNodes& lane, std::uint32_t at) {
  return walk_lane(lane, [&](const FlowNode& node) {
    const bool label = std::holds_alternative<flow::Label>(node.body);
    // A label at the sought position is passed over so that another node with the same position
    // can be found; if there is only the label, the result is null.
    if (node.at == at) return label ? -1 : 1;
    return 0;
  });
}

}  // namespace tw::core::story
