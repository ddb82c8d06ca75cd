// A game file of arbitrary bytes taken as a TIM: the export through a few
// palettes, the import of a small PNG of each mode, and a palette word written
// at a few places. Nothing may read or write outside the file, and a size
// claimed by a header must not be made before its pixels are there.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"

using namespace tw::core;
namespace tex = tw::core::edit::teximport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan file(data, size);
  static const Bytes png = [] {
    Bytes rgba(4 * 2 * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    return *edit::encode_png_rgba(4, 2, rgba);
  }();
  for (std::uint64_t row : {0u, 1u, 7u}) {
    for (std::uint64_t col : {0u, 1u}) {
      (void)tex::export_tim_png(file, 0, row, col);
      (void)tex::import_png_to_tim(file, 0, png, row, col, row == 1);
    }
    for (std::uint64_t entry : {0u, 15u, 300u}) {
      (void)tex::set_tim_palette_word(file, 0, row, entry, std::string("#80ff08"));
      (void)tex::set_tim_palette_word(file, 0, row, entry, std::nullopt);
    }
  }
  (void)tex::read_u16_words(file, 1, 0, 300);
  return 0;
}
