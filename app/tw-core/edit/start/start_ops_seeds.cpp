// Seeds for the start card target: programs assembled from a full card with
// a warp after it, an emptied card, and a card cut short by a SET of 0xF9.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/script/assembler.hpp"

using namespace tw::core;
using namespace tw::core::edit::start;

namespace {

script::Node seed_op(std::uint8_t code, std::initializer_list<std::int64_t> values) {
  script::node::Op o;
  o.op = code;
  for (const std::int64_t v : values) o.args.push_back(script::Arg{script::arg::Num{v}});
  return script::Node{std::move(o)};
}

std::vector<std::uint8_t> assembled(const std::vector<script::Node>& nodes) {
  auto program = script::program_from_json_tree(nodes);
  if (!program) return {};
  auto bytes = script::assemble_program(*program, 0, script::pool_offsets_as_is());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

}  // namespace

TW_FUZZ_SEEDS(start_ops) {
  const std::vector<script::Node> rest = {seed_op(kOpWarp, {5, 326, 508, 76, 0}), seed_op(kOpEnd, {})};
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"full-card", assembled(build_start_ops({true, 5000, {3, 514, 1005}, {0x40, 0x41}}, rest))});
  seeds.push_back({"empty-card", assembled(build_start_ops({}, rest))});
  seeds.push_back({"baby-set-alone", assembled({seed_op(kOpSet, {0xF9}), seed_op(kOpGive, {3}), seed_op(kOpEnd, {})})});
  std::erase_if(seeds, [](const tw::fuzz_seeds::Seed& s) { return s.bytes.empty(); });
  return seeds;
}
