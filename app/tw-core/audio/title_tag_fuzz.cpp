// title_tag_text on arbitrary bytes: the text is always valid UTF-8, at most
// twice as long as the tag (a Latin-1 byte becomes two), with no ASCII space
// at either end, and UTF-8 tags come back as they were, only trimmed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/audio/decode.hpp"
#include "tw-core/disc/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string text = tw::core::audio::title_tag_text(raw);
  if (!tw::core::disc::is_valid_utf8(text)) __builtin_trap();
  if (text.size() > 2 * size) __builtin_trap();
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  if (!text.empty() && (kSpace.find(text.front()) != std::string_view::npos || kSpace.find(text.back()) != std::string_view::npos)) {
    __builtin_trap();
  }
  if (tw::core::disc::is_valid_utf8(raw) && text != tw::core::disc::trim_ascii(raw)) __builtin_trap();
  return 0;
}
