// The Node reader on arbitrary JSON, through the conversion, the checker and
// the assembler: opcodes outside the tables are refused before any table is
// indexed, and whatever assembles reads back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/checker.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/tree.hpp"

using namespace tw::core;
using namespace tw::core::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto nodes = json::from_text<std::vector<Node>>(text);
  if (!nodes) return 0;
  (void)json::to_text(*nodes);
  auto tree = program_from_json_tree(*nodes);
  if (!tree) return 0;
  CheckContext ctx;
  ctx.d_span = 0x8000;
  ctx.actor_count = 4;
  (void)check_program(*tree, ctx);
  auto bytes = assemble_program(*tree, 0x100, [](const OperandValue&) -> std::expected<std::uint16_t, std::string> {
    return std::uint16_t{0x40};
  });
  if (bytes && !decode_program(*bytes, 0)) __builtin_trap();
  return 0;
}
