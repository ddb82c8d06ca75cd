// Arbitrary bytes read as a PNG and fitted into a 4-bit, an 8-bit and a
// 16-bit TIM: the reader refuses what it can't read, and the import keeps to
// the TIM's own bytes.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/testing/containers.hpp"

using namespace tw::core;
namespace tex = tw::core::edit::teximport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan png(data, size);
  static const Bytes four = testing::tim_file({8, {0, 480, 16, 1}, std::vector<std::uint16_t>(16, 0x7C1F), {640, 0, 4, 8}, Bytes(64, 0x12)});
  static const Bytes eight = testing::tim_file({9, {0, 481, 256, 1}, std::vector<std::uint16_t>(256, 0x03E0), {704, 0, 8, 8}, Bytes(128, 0x34)});
  static const Bytes direct = testing::tim_file({2, {}, {}, {100, 0, 16, 8}, Bytes(256, 0x56)});
  if (auto decoded = tex::decode_png_rgba(png)) {
    if (decoded->rgba.size() != std::size_t{decoded->width} * decoded->height * 4) __builtin_trap();
    if (decoded->indexed && decoded->indexed->indices.size() != std::size_t{decoded->width} * decoded->height) __builtin_trap();
  }
  for (const Bytes* tim : {&four, &eight, &direct}) {
    (void)tex::import_png_to_tim(*tim, 0, png, 0, 0, false);
    (void)tex::import_png_to_tim(*tim, 0, png, 0, 0, true);
  }
  return 0;
}
