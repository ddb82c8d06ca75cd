// The lexer and parser on arbitrary text: findings carry a place and a known
// family; a text that parses prints back to the same statements, and the
// checker and assembler take it without failing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/script/assembler.hpp"
#include "tw-core/script/checker.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"

using namespace tw::core;
using namespace tw::core::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParseResult r = parse_script_text(text);
  for (const ScriptDiagnostic& d : r.diagnostics) {
    if (d.line == 0 || d.col == 0) __builtin_trap();
    if (!d.code.starts_with("DSL_") && !d.code.starts_with("TEXT_")) __builtin_trap();
  }
  if (!r.diagnostics.empty()) return 0;
  Statements first = r.program;
  const ParseResult back = parse_script_text(print_program_source(first, "fuzz", {}));
  if (!back.diagnostics.empty()) __builtin_trap();
  Statements second = back.program;
  clear_lines(first);
  clear_lines(second);
  if (!first.empty()) {
    if (const auto* last = std::get_if<InstrStmt>(&first.back().v); last && last->opcode == 0) first.pop_back();
  }
  if (first != second) __builtin_trap();
  CheckContext ctx;
  ctx.d_span = 0x8000;
  (void)check_program(r.program, ctx);
  (void)assemble_program(r.program, 0x1000, pool_offsets_as_is());
  return 0;
}
