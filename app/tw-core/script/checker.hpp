#pragma once
// The checker: what the language and the assembler accept but the game would
// break on or misbehave with (flag, chunk, shop, cutscene and actor ranges,
// dangling text, code and walk references, walk paths, objective lengths,
// irregular block markers). Findings are sorted by line, errors first.

#include <cstdint>
#include <set>
#include <vector>

#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::script {

struct CheckContext {
  std::set<std::uint16_t> text_starts;   // D offsets where a line of the retail text pool starts
  std::set<std::uint16_t> code_starts;   // D offsets where a retail instruction starts
  std::vector<std::uint32_t> new_areas;  // the project's new-area chunk ids, in order
  std::uint32_t actor_count = 0;
  std::uint32_t d_span = 0;
  // The engine profile's usable flag count (flags::event_flag_count()).
  std::uint32_t flag_count = 512;
};

Diagnostics check_program(const Statements& program, const CheckContext& context);

}  // namespace tw::core::script
