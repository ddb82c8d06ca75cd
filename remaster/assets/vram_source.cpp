/*
 * Wraps a full VRAM copy as a texture source, builds it on demand for a capture, and looks up file
 * kind records by index.
 */
#include "assets/vram_source.hpp"

#include <cassert>

namespace tw::remaster::assets {

VramImage vram_image_view(std::vector<std::uint16_t> words) {
  assert(words.size() == std::size_t{core::vram::kVramWidth} * core::vram::kVramHeight && "a whole VRAM");
  VramImage image;
  image.words.words = std::move(words);
  // Sets the loaded bit of every word, so zero words count as loaded too.
  image.loaded.assign(image.loaded.size(), ~std::uint64_t{0});
  image.fill_window = false;
  return image;
}

const VramImage& CaptureTextureSource::get() {
  // A ready-made source wins; otherwise the first call copies the words, which must still be alive
  // then.
  if (given_ != nullptr) return *given_;
  if (!image_) image_ = vram_image_view({words_.begin(), words_.end()});
  return *image_;
}

const FileKindRecord& file_kind_record(std::uint8_t kind) {
  assert(kind < core::release::kSubTablesA.size() && "every kind has a sub-table");
  return core::release::kSubTablesA[kind];
}

}  // namespace tw::remaster::assets
