// Any --keys text: a refusal names the piece, or every button keeps exactly
// one key and no key drives a bit twice over.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto bindings = parse_key_bindings(text);
  if (!bindings) {
    if (!bindings.error().starts_with("--keys: ")) std::abort();
    return 0;
  }
  int bits = 0;
  std::uint16_t all = 0;
  for (const auto& [key, word] : *bindings) {
    if (word == 0 || (all & word) != 0) std::abort();
    all |= word;
    bits += std::popcount(word);
  }
  if (bits != 14 || (all & 0x0006) != 0) std::abort();
  return 0;
}
