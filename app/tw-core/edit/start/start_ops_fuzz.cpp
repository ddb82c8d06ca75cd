// The start card read from a program decoded out of arbitrary bytes: the
// card and the rest written back in the card's own order read as the same
// card and the same rest.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/script/decoder.hpp"

using namespace tw::core;
using namespace tw::core::edit::start;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  auto decoded = script::decode_program(bytes, 0);
  if (!decoded) return 0;
  const std::vector<script::Node> nodes =
      script::json_tree_from_program(script::build_statement_tree(*decoded), *decoded);
  const StartOps ops = parse_start_ops(nodes);
  if (ops.rest.size() > nodes.size()) __builtin_trap();
  if (count_extra_ops(ops.rest) > ops.rest.size()) __builtin_trap();
  const StartOps again = parse_start_ops(build_start_ops(ops.card, ops.rest));
  if (again.card != ops.card || again.rest != ops.rest) __builtin_trap();
  return 0;
}
