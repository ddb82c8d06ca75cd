/*
 * Reads the start card from the beginning of the starter scene's program and writes a changed card
 * back in its place. parse_start_ops splits the program into the card and the rest at the first
 * instruction that can't belong to a card, and build_start_ops puts a card in a fixed order before
 * that rest. Writing checks the new card, reads the current program, swaps the card and stages the
 * whole through write_actor_program. What follows the card is carried over unchanged.
 */
#include "tw-core/edit/start/start_program.hpp"

#include <optional>
#include <utility>

#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/script/program_tree.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::start {
namespace {

constexpr std::uint16_t kFlagBabyWith = 0xF9;
constexpr std::uint16_t kFlagCleared = 0xFC;
constexpr std::uint16_t kFlagWipe = 0xFD;
constexpr std::uint16_t kFlagBabyAway = 0xFE;
constexpr std::uint16_t kFlagStart = 0xFF;

script::Node card_op(std::uint8_t code, std::int64_t value) {
  script::node::Op o;
  o.op = code;
  o.args.push_back(script::Arg{script::arg::Num{value}});
  return script::Node{std::move(o)};
}

struct OneNumber {
  std::uint8_t op = 0;
  std::int64_t value = 0;
};

// An instruction with exactly one number argument.
std::optional<OneNumber> one_number(const script::Node& node) {
  // Nodes that aren't instructions, and arguments that aren't numbers, give none, which ends the
  // card in parse_start_ops.
  const auto* o = std::get_if<script::node::Op>(&node.value);
  if (o == nullptr || o->args.size() != 1) return std::nullopt;
  const auto* n = std::get_if<script::arg::Num>(&o->args[0].value);
  if (n == nullptr) return std::nullopt;
  return OneNumber{o->op, n->value};
}

// The same five flags that check_start_card refuses by number. Reading one as an ordinary flag
// would give a card that can't be written back.
bool starter_own_flag(std::int64_t f) {
  return f == kFlagBabyWith || f == kFlagCleared || f == kFlagWipe || f == kFlagBabyAway || f == kFlagStart;
}

// The program the scene at `slot` runs as a tree: a retail slot through the
// source view, an added one (every scene's director) from its own entry.
EditResult<std::vector<script::Node>> starter_program(ByteSpan retail, ByteSpan project, std::uint32_t slot) {
  const auto rh = npc::parse_npc_pack_header(retail);
  if (!rh) return edit_error("NPC_BAD_HEADER", "The reference pack has no header.");
  // The retail pack decides the road: a slot it has goes through the source view, while a slot
  // past its actors exists only in the project and is looked up in that header.
  if (slot < rh->actors.size()) {
    auto source = script_edit::script_source_for_actor(retail, project, slot, "starter");
    if (!source) return std::unexpected(std::move(source.error()));
    return std::move(source->tree);
  }
  const auto ph = npc::parse_npc_pack_header(project);
  if (!ph) return edit_error("NPC_BAD_HEADER", "The project's pack has no header.");
  if (slot >= ph->actors.size()) return edit_error("SCRIPT_NO_ACTOR", "The pack has no actor {}.", slot);
  auto statements = script_edit::project_program_statements(retail, project, ph->actors[slot].script);
  if (!statements) return std::unexpected(std::move(statements.error()));
  return script::json_tree_from_program(*statements, {});
}

}  // namespace

StartOps parse_start_ops(const std::vector<script::Node>& nodes) {
  StartOps out;
  std::size_t i = 0;
  for (; i < nodes.size(); ++i) {
    const std::optional<OneNumber> n = one_number(nodes[i]);
    if (!n) break;
    if (n->op == kOpSet) {
      // Whether the engine has the flag isn't tested here, because flag_count is known only when
      // writing.
      if (n->value > 0 && n->value < 0xFFFF && !starter_own_flag(n->value)) {
        out.card.flags.push_back(static_cast<std::uint16_t>(n->value));
        continue;
      }
      // The SET belongs to the card only after the CLEAR of 0xFE has turned the Baby on. Alone it
      // ends the card and stays in the rest, so that it isn't lost when the card is rebuilt.
      if (n->value == kFlagBabyWith && out.card.baby) continue;
      break;
    }
    if (n->op == kOpClear) {
      // build_start_ops writes these two clears for every card, so they are passed over without
      // leaving anything in it.
      if (n->value == kFlagCleared || n->value == kFlagStart) continue;
      if (n->value == kFlagBabyAway) {
        out.card.baby = true;
        continue;
      }
      break;
    }
    if (n->op == kOpGive) {
      // Any 16-bit number is taken, even one check_start_card would refuse; a larger or negative
      // one would be cut by the cast, so it ends the card.
      if (n->value < 0 || n->value > 0xFFFF) break;
      out.card.items.push_back(static_cast<std::uint16_t>(n->value));
      continue;
    }
    // Rubies are a pair: the reset, then the amount. A reset followed by 5000 reads as 5000
    // rubies, and the extra step of i passes the second instruction. A reset without a fitting
    // amount after it ends the card and stays in the rest.
    if (n->op == kOpAddRubies && n->value == kRubiesReset && i + 1 < nodes.size()) {
      const std::optional<OneNumber> next = one_number(nodes[i + 1]);
      if (next && next->op == kOpAddRubies && next->value >= 0 && next->value <= kMaxRubies) {
        out.card.rubies = static_cast<std::uint32_t>(next->value);
        ++i;
        continue;
      }
    }
    break;
  }
  // i is at the instruction that ended the card, or at the end when everything belonged to it,
  // which leaves the rest empty.
  out.rest.assign(nodes.begin() + static_cast<std::ptrdiff_t>(i), nodes.end());
  return out;
}

std::vector<script::Node> build_start_ops(const StartCardContent& card, const std::vector<script::Node>& rest) {
  // Both clears are written even for an empty card. Parsing drops them again, so repeated writes
  // don't pile them up.
  std::vector<script::Node> out{card_op(kOpClear, kFlagStart), card_op(kOpClear, kFlagCleared)};
  if (card.baby) {
    // The CLEAR has to come before the SET, because parse_start_ops accepts the SET only once the
    // Baby is on.
    out.push_back(card_op(kOpClear, kFlagBabyAway));
    out.push_back(card_op(kOpSet, kFlagBabyWith));
  }
  // A card with 0 rubies still writes the pair; only a card without a value leaves the rubies
  // alone.
  if (card.rubies) {
    out.push_back(card_op(kOpAddRubies, kRubiesReset));
    out.push_back(card_op(kOpAddRubies, *card.rubies));
  }
  for (const std::uint16_t item : card.items) out.push_back(card_op(kOpGive, item));
  for (const std::uint16_t flag : card.flags) out.push_back(card_op(kOpSet, flag));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::uint32_t count_extra_ops(const std::vector<script::Node>& rest) {
  std::uint32_t n = 0;
  for (const script::Node& node : rest) {
    const auto* o = std::get_if<script::node::Op>(&node.value);
    // Ends and warps don't count as extra, so a rest of one warp and one end gives 0. Only the top
    // level is counted: a node that holds others is one.
    if (o != nullptr && (o->op == kOpEnd || o->op == kOpWarp)) continue;
    ++n;
  }
  return n;
}

EditResult<ReadStartCard> read_start_card(ByteSpan retail, ByteSpan project, std::uint32_t slot) {
  auto tree = starter_program(retail, project, slot);
  if (!tree) return std::unexpected(std::move(tree.error()));
  StartOps ops = parse_start_ops(*tree);
  return ReadStartCard{std::move(ops.card), count_extra_ops(ops.rest)};
}

EditResult<Bytes> write_start_card(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                   const StartCardContent& card, std::uint32_t flag_count,
                                   const std::vector<std::uint32_t>& new_areas, const engine::EngineProfile& profile) {
  // Checked before the packs are read, so a faulty card is reported even when the program can't be
  // read.
  if (auto fault = check_start_card(card, flag_count)) return std::unexpected(std::move(*fault));
  auto tree = starter_program(retail, project, slot);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The card found here is dropped; only the rest is used, behind the new card.
  const StartOps ops = parse_start_ops(*tree);
  auto staged = script_edit::write_actor_program(retail, project, slot, build_start_ops(card, ops.rest), new_areas,
                                                 profile);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (staged->pack) return std::move(*staged->pack);
  // No pack means that staging refused the program. The first error's message is passed on under
  // START_SCRIPT, and the general message below serves when no finding is an error.
  for (const script::ScriptDiagnostic& d : staged->check.diagnostics) {
    if (d.level == script::Severity::Error) return edit_error("START_SCRIPT", "{}", d.message);
  }
  return edit_error("START_SCRIPT", "The starter scene's program doesn't assemble.");
}

}  // namespace tw::core::edit::start
