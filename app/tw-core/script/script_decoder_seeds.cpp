// Seeds for the script-decoder target: assembled programs (every opcode at
// its operand extremes, and seeded random trees), each behind the target's
// entry byte.

#include "fuzz_seeds.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace t = tw::core::testing;
namespace script = tw::core::script;

namespace {

void add(tw::fuzz_seeds::Seeds& seeds, std::string name, const script::Statements& program, std::uint32_t entry) {
  auto bytes = script::assemble_program(program, entry, script::pool_offsets_as_is());
  if (!bytes) return;
  std::vector<std::uint8_t> input{static_cast<std::uint8_t>(entry)};
  input.resize(1 + entry, 0);
  input.insert(input.end(), bytes->begin(), bytes->end());
  seeds.push_back({std::move(name), std::move(input)});
}

}  // namespace

TW_FUZZ_SEEDS(script_decoder) {
  tw::fuzz_seeds::Seeds seeds;
  add(seeds, "every-opcode", t::every_opcode_program(), 0);
  for (std::uint64_t n = 1; n <= 6; ++n) {
    add(seeds, "random-" + std::to_string(n), t::random_script_program(n, {.statements = 10 + n * 5}), static_cast<std::uint32_t>(n % 4) * 4);
  }
  return seeds;
}
