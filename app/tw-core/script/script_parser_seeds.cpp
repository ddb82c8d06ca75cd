// Seeds for the script-parser target: the printed source of assembled-shape
// programs (every opcode, and seeded random trees with labels and blocks).

#include "fuzz_seeds.hpp"
#include "tw-core/script/printer.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace t = tw::core::testing;
namespace script = tw::core::script;

TW_FUZZ_SEEDS(script_parser) {
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("every-opcode", script::print_program_source(t::every_opcode_program(), "fuzz", {})));
  for (std::uint64_t n = 1; n <= 6; ++n) {
    seeds.push_back(tw::fuzz_seeds::text_seed(
        "random-" + std::to_string(n), script::print_program_source(t::random_script_program(n, {.statements = 8 + n * 4}), std::nullopt, {})));
  }
  return seeds;
}
