// The footprint of an arbitrary model, and the portability test against the
// images of arbitrary files: neither reads outside its input; a model is
// always portable against its own footprint.

#include <cstddef>
#include <cstdint>
#include <array>
#include <span>

#include "tw-core/edit/character/footprint.hpp"

using namespace tw::core;
using namespace tw::core::edit::character;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes model(data, data + size);
  const auto footprint = model_vram_footprint(model);
  if (!model_is_portable(model, footprint)) __builtin_trap();
  const std::size_t half = size / 2;
  const Bytes first(data, data + half);
  const Bytes second(data + half, data + size);
  const std::array<ByteSpan, 2> files{first, second};
  (void)model_is_portable(model, tim_vram_rects(files));
  return 0;
}
