// Any bytes as a character file and as a TIM: a file that reads has pieces of
// w x h words and never more bytes than it holds; painting its pieces into a
// sample TIM, or a sample piece into the bytes, gives a copy of the same
// length that differs only inside the image's words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/container/tim.hpp"
#include "tw-core/save/character_file.hpp"
#include "tw-core/testing/containers.hpp"

namespace save = tw::core::save;

namespace {

void paint(tw::core::ByteSpan tim, const save::VramPiece& piece) {
  const auto painted = save::check_texture_vram_free(tim, piece);
  if (!painted || !*painted) return;
  const tw::core::Bytes& out = **painted;
  const auto parsed = tw::core::container::parse_tim(tim);
  if (!parsed || out.size() != tim.size()) std::abort();
  const std::uint64_t words = static_cast<std::uint64_t>(parsed->image.w) * parsed->image.h;
  const std::uint64_t first = parsed->end - 2 * words;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if ((i < first || i >= parsed->end) && out[i] != tim[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tw::core::Bytes sample_tim = [] {
    tw::core::testing::TimSpec spec;
    spec.image_rect = {640, 256, 16, 8};
    spec.pixels.assign(16 * 8 * 2, 0);
    spec.pixels[10] = 0x34;
    return tw::core::testing::tim_file(spec);
  }();
  const tw::core::ByteSpan bytes(data, size);
  if (const auto file = save::read_character_file(bytes)) {
    std::uint64_t taken = file->character.model.size() + (file->character.poses ? file->character.poses->size() : 0);
    for (const save::VramPiece& p : file->pieces) {
      if (p.pixels.size() != static_cast<std::size_t>(p.w) * p.h) std::abort();
      taken += 2 * p.pixels.size();
      paint(sample_tim, p);
    }
    if (taken > size) std::abort();
  }
  paint(bytes, save::VramPiece{640, 256, 2, 2, {1, 2, 3, 4}});
  return 0;
}
