/*
 * Answers two independent, stateless questions about an actor from the raw D section, giving an
 * empty result instead of an error when the bytes do not fit the expected shape.
 */
#include "tw-core/script/actor_info.hpp"

#include "tw-core/script/decoder.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/wide_chars.hpp"
#include "tw-core/trigger/ladder.hpp"

namespace tw::core::script {

std::optional<std::string> actor_display_name(ByteSpan d_section, std::uint32_t program) {
  auto instrs = decode_program(d_section, program);
  if (!instrs) return std::nullopt;
  for (const Instruction& ins : *instrs) {
    for (const Operand& o : ins.operands) {
      if (!is_text_kind(o.kind)) continue;
      const auto at = static_cast<std::size_t>(o.value);
      // The first text operand decides: an offset past the section ends the search, and later text
      // operands are not tried.
      if (at >= d_section.size()) return std::nullopt;
      std::string name =
          text::game_text_plain(text::decode_game_text(text::game_text_length(d_section, at), text::text_wide_chars()));
      if (name.empty()) return std::nullopt;
      return name;
    }
  }
  return std::nullopt;
}

LadderCondition ladder_condition(ByteSpan d_section, std::uint32_t ladder) {
  if (ladder == 0) return {};
  const auto rungs = trigger::scan_ladder_rungs(d_section, ladder);
  if (rungs.size() < 2) return {};
  const trigger::PlacementRung& last = rungs.back();
  if (last.cond != 0 || last.kind != trigger::RungKind::Absent) return {};
  // Rungs between the first and the last are not looked at, so a longer ladder is judged by its
  // two ends.
  const trigger::PlacementRung& first = rungs.front();
  if (first.cond == 0 || first.kind == trigger::RungKind::Absent) return {};
  return {1, first.cond};
}

}  // namespace tw::core::script
