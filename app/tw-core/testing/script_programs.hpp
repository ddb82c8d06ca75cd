#pragma once
// Event-script programs for tests and benchmarks: seeded random program
// trees that assemble and read back (nested and irregular blocks, labels and
// gotos in and out, every opcode, operand extremes), and a synthetic NPC pack
// holding such programs at their final D offsets.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/script/tree.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::testing {

struct ScriptProgramOptions {
  std::size_t statements = 40;              // top-level statements, roughly
  std::size_t max_depth = 4;                // nesting of if blocks and raw blocks
  std::vector<std::uint16_t> text_offsets;  // pool lines to refer to (any offset when empty)
  std::vector<std::uint16_t> outside_code;  // goto targets outside the program (any when empty)
};

// A program tree that assembles at any base where its labels stay in reach.
script::Statements random_script_program(std::uint64_t seed, const ScriptProgramOptions& options);

// Every opcode twice in one program, once with each operand at its minimum
// and once at its maximum; if cards as folded blocks and as raw cards.
script::Statements every_opcode_program();

struct ScriptPack {
  BuiltPack pack;
  Bytes d_section;                     // the pack's bytes from D on
  std::vector<std::uint32_t> entries;  // program D offsets
  std::vector<std::uint32_t> text_starts;
};

// A pack of `programs` random programs (the first is every_opcode_program),
// each assembled at its own D offset, until the D section holds about
// `d_bytes` bytes (0: no size target).
ScriptPack build_script_pack(std::uint64_t seed, std::size_t programs, std::size_t statements, std::size_t d_bytes = 0);

}  // namespace tw::core::testing
