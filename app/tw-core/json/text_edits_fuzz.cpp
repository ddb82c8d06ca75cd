// Any text as a dialogue edit set (retail line offsets written as decimal
// keys, markup strings as values): a set read is written back and reads the
// same; whatever fails, fails with a message.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tw-core/json/record.hpp"

namespace json = tw::core::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using Edits = std::map<std::uint32_t, std::string>;
  auto edits = json::from_text<Edits>(text);
  if (!edits) {
    if (edits.error().message.empty()) __builtin_trap();
    return 0;
  }
  auto again = json::from_text<Edits>(json::to_text(*edits));
  if (!again || *again != *edits) __builtin_trap();
  return 0;
}
