// The decoder on arbitrary bytes at arbitrary entries: it never reads past
// the input, every instruction has its table length and lies next to the one
// before, and every program that decodes comes back byte for byte through
// tree, text, parser and assembler.

#include <cstddef>
#include <cstdint>

#include "tw-core/script/assembler.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"

using namespace tw::core;
using namespace tw::core::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 0x10000) return 0;
  const std::uint32_t entry = data[0] % 16;
  const ByteSpan bytes(data + 1, size - 1);
  auto decoded = decode_program(bytes, entry);
  (void)parse_walk_data(bytes, entry);
  (void)pool_line_preview({}, bytes, entry);
  if (!decoded) {
    if (decoded.error().at > bytes.size() + 16) __builtin_trap();
    return 0;
  }
  const auto& instrs = *decoded;
  if (instrs.empty() || instrs.size() > kMaxProgramInstructions + 1) __builtin_trap();
  std::uint32_t expect_at = entry;
  for (const Instruction& i : instrs) {
    if (i.at != expect_at || i.bytes.size() != instruction_length(i.op) || i.end() > bytes.size()) __builtin_trap();
    expect_at = i.end();
  }
  if (instrs.back().op != op::end || instrs.back().depth != 0) __builtin_trap();

  const Statements tree = build_statement_tree(instrs);
  const std::string text = print_program_source(tree, std::nullopt, {});
  const ParseResult parsed = parse_script_text(text);
  if (!parsed.diagnostics.empty()) __builtin_trap();
  auto again = assemble_program(parsed.program, entry, pool_offsets_as_is());
  if (!again) __builtin_trap();
  const ByteSpan original = bytes.subspan(entry, expect_at - entry);
  if (again->size() != original.size() || !std::equal(again->begin(), again->end(), original.begin())) {
    __builtin_trap();
  }
  return 0;
}
