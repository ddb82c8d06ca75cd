// Any bytes, as game text and as markup: decoding and the line scan stay
// inside the input, and what the markup encoder accepts decodes back to
// markup that, once written canonically, stays the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/markup.hpp"

namespace text = tw::core::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tw::core::ByteSpan bytes(data, size);
  for (const bool wide : {false, true}) {
    const text::Toks toks = text::decode_game_text(bytes, wide);
    (void)text::game_text_markup(toks);
    (void)text::game_text_plain(toks);
    // Tokens survive their JSON form.
    auto back = tw::core::json::from_text<text::Toks>(tw::core::json::to_text(toks));
    if (!back || *back != toks) std::abort();
  }
  for (std::size_t start = 0; start <= size && start < 64; ++start) {
    const tw::core::ByteSpan line = text::game_text_length(bytes, start);
    if (!line.empty() && (line.data() < data || line.data() + line.size() > data + size)) std::abort();
  }

  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  if (auto encoded = text::encode_game_text(markup)) {
    // The bytes read back as markup that the encoder takes. Decoding is lossy
    // only where the bytes end inside a code (a box code at the very end reads
    // its style as 0), so once written canonically the markup stays the same.
    const std::string again = text::game_text_markup(text::decode_game_text(*encoded, false));
    auto re = text::encode_game_text(again);
    if (!re) std::abort();
    if (text::game_text_markup(text::decode_game_text(*re, false)) != again) std::abort();
  } else if (encoded.error().code.rfind("TEXT_", 0) != 0) {
    std::abort();
  }
  return 0;
}
