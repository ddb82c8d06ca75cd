// Seeds for the script-node target: the JSON trees the editor sends for
// programs (every opcode, and seeded random trees), made from assembled and
// decoded programs as the editor makes them.

#include "fuzz_seeds.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/tree.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace t = tw::core::testing;
namespace script = tw::core::script;

namespace {

void add(tw::fuzz_seeds::Seeds& seeds, std::string name, const script::Statements& program) {
  auto bytes = script::assemble_program(program, 0, script::pool_offsets_as_is());
  if (!bytes) return;
  auto instrs = script::decode_program(*bytes, 0);
  if (!instrs) return;
  const auto nodes = script::json_tree_from_program(script::build_statement_tree(*instrs), *instrs);
  seeds.push_back(tw::fuzz_seeds::text_seed(std::move(name), tw::core::json::to_text(nodes)));
}

}  // namespace

TW_FUZZ_SEEDS(script_node) {
  tw::fuzz_seeds::Seeds seeds;
  add(seeds, "every-opcode", t::every_opcode_program());
  for (std::uint64_t n = 1; n <= 4; ++n) add(seeds, "random-" + std::to_string(n), t::random_script_program(n, {.statements = 6 + n * 4}));
  return seeds;
}
