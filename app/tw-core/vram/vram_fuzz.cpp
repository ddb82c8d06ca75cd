// TIM loading on arbitrary bytes: nothing outside the image is written, and
// marking covers at most the whole image whatever size a block claims.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/vram/vram.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto image = std::make_unique<vram::MarkedVram>();
  const ByteSpan bytes(data, size);
  (void)vram::load_tim_into_vram_marked(*image, bytes);
  for (std::uint16_t page : {0x00, 0x8A, 0x11F})
    for (std::uint8_t uv : {0, 7, 255}) (void)vram::vram_sample_texel(*image, page, 0x7FFF, uv, uv);
  return 0;
}
