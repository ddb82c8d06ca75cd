// Seeds for the pack comparison: a length word, the retail pack, then the
// project's: the dialogue pack unedited, with a line rewritten in place,
// with its trigger table cut short, and a pack that is no pack.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using tw::core::Bytes;

TW_FUZZ_SEEDS(pack_compare) {
  tw::fuzz_seeds::Seeds seeds;
  const t::BuiltPack retail = t::dialogue_pack();
  seeds.push_back({"unedited", tw::fuzz_seeds::length_split(retail.bytes, retail.bytes)});
  Bytes line = retail.bytes;
  line[retail.d + retail.text_at[1]] = 'N';
  seeds.push_back({"line", tw::fuzz_seeds::length_split(retail.bytes, line)});
  Bytes cut(retail.bytes.begin(), retail.bytes.begin() + retail.d + retail.table1_at + 2);
  seeds.push_back({"cut", tw::fuzz_seeds::length_split(retail.bytes, cut)});
  seeds.push_back({"junk", tw::fuzz_seeds::length_split(retail.bytes, Bytes(64, 0xFF))});
  return seeds;
}
