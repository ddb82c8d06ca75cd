#pragma once
// The emulator's whole VRAM as the texture source of models and sky cells
// (every word loaded), and the built-in record of each kind of game file.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/release/release.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::remaster::assets {

using VramImage = core::vram::MarkedVram;
using FileKindRecord = core::release::SubTable;

// Takes over a copy of the whole VRAM (1024 x 512 words) as a texture source
// in which every word counts as loaded and no field colour is substituted.
VramImage vram_image_view(std::vector<std::uint16_t> words);

// One capture's texture source over its VRAM words (1024 x 512), made the
// first time something asks for it and then kept for the rest of the capture.
class CaptureTextureSource {
 public:
  explicit CaptureTextureSource(std::span<const std::uint16_t> words) : words_(words) {}
  // A source that is already made.
  explicit CaptureTextureSource(const VramImage& image) : given_(&image) {}
  const VramImage& get();
  bool made() const { return given_ != nullptr || image_.has_value(); }

 private:
  std::span<const std::uint16_t> words_;
  const VramImage* given_ = nullptr;
  std::optional<VramImage> image_;
};

// The record of file kind 0 to 13 (movie to enemy) of the game's file table.
const FileKindRecord& file_kind_record(std::uint8_t kind);

}  // namespace tw::remaster::assets
