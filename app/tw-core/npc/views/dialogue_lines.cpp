/*
 * Walks the reached programs in order and gathers their text operands in a map keyed by pool
 * offset, so a line shown in several places becomes one entry with several sites. The first
 * reference fixes an entry's text, kind and speaker; later ones add only sites and new actors.
 */
#include "tw-core/npc/views/dialogue_lines.hpp"

#include <algorithm>
#include <map>

#include "tw-core/text/game_text.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::npc {

namespace {

constexpr std::uint8_t kNoSpeakerOp = 0x20;

TextKind line_kind_of(script::DecodedKind k) {
  switch (k) {
    case script::DecodedKind::Name: return TextKind::Name;
    case script::DecodedKind::Objective: return TextKind::Objective;
    case script::DecodedKind::Choice: return TextKind::Choice;
    default: return TextKind::Say;
  }
}

}  // namespace

std::vector<DialogueLine> npc_dialogue_lines(const NpcPackHeader& header, ByteSpan pack) {
  const ByteSpan dsec = npc_pack_d_section(header, pack);
  const bool wide = text::text_wide_chars();
  std::map<std::uint32_t, DialogueLine> lines;
  for (const ReachedProgram& p : decode_reachable_programs(header, pack)) {
    // Declared inside the loop, so a name does not carry over into the next program.
    std::optional<std::string> speaker;
    for (const script::Instruction& i : p.instrs) {
      for (const script::Operand& o : i.operands) {
        if (!script::is_text_kind(o.kind)) continue;
        const auto off = static_cast<std::uint32_t>(o.value);
        const ByteSpan bytes = text::game_text_length(dsec, off);
        const TextKind kind = line_kind_of(o.kind);
        auto [it, fresh] = lines.try_emplace(off);
        DialogueLine& line = it->second;
        if (fresh) {
          line.offset = off;
          line.kind = kind;
          line.tokens = text::decode_game_text(bytes, wide);
          line.plain = text::game_text_plain(line.tokens);
          line.len = static_cast<std::uint32_t>(bytes.size());
          // The end byte counts before rounding: length 3 gives 4, length 4 gives 8.
          line.slot = (line.len + 1 + 3) & ~std::uint32_t{3};
          if (kind != TextKind::Name) line.speaker = speaker;
        }
        // Set for a repeated name line too, because the speaker follows the statements, not the
        // first sightings.
        if (kind == TextKind::Name) speaker = line.plain;
        if (std::ranges::find(line.actors, p.actor) == line.actors.end()) line.actors.push_back(p.actor);
        line.sites.push_back(i.at);
      }
      if (i.op == kNoSpeakerOp) speaker.reset();
    }
  }
  std::vector<DialogueLine> out;
  out.reserve(lines.size());
  for (auto& [off, line] : lines) out.push_back(std::move(line));
  return out;
}

}  // namespace tw::core::npc
