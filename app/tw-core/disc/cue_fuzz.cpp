// Cue sheet text of any shape: the name parser and the name normaliser must
// neither crash nor read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto name = tw::core::disc::parse_cue_binary_name(text)) {
    // The name is a piece of the text.
    if (name->size() > size) __builtin_trap();
    (void)tw::core::disc::file_name_slug(*name);
  }
  (void)tw::core::disc::file_name_slug(text);
  (void)tw::core::disc::is_valid_utf8(text);
  return 0;
}
