// Seeds for the page-message target: text calls (arguments of every shape,
// keys in any order) and binary raw calls.

#include "fuzz_seeds.hpp"
#include "editor/shell/wire.hpp"

namespace wire = tw::editor::shell::wire;

TW_FUZZ_SEEDS(wire) {
  using tw::fuzz_seeds::text_seed;
  tw::fuzz_seeds::Seeds seeds = {
      text_seed("call", R"({"type":"call","id":7,"cmd":"disc_open","args":{"path":"a\"b}","n":[1,{"x":[]}]}})"),
      text_seed("no-args", R"({"cmd":"disc_close","id":0,"type":"call"})"),
      text_seed("unicode", R"({"type":"call","id":4294967295,"cmd":"x","args":{"path":"\ud83d\ude00é"}})"),
  };
  // A raw call: kind byte, the JSON head's length and the head, then the body.
  const std::string head = R"({"type":"call","id":9,"cmd":"fs_write","headers":{"Content-Type":"x","n":"1"}})";
  std::vector<std::uint8_t> raw{wire::kRawCall};
  tw::fuzz_seeds::put_u32le(raw, static_cast<std::uint32_t>(head.size()));
  raw.insert(raw.end(), head.begin(), head.end());
  for (int i = 0; i < 16; ++i) raw.push_back(static_cast<std::uint8_t>(i));
  seeds.push_back({"raw-call", raw});
  return seeds;
}
