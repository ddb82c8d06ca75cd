#pragma once
// The emulator's whole VRAM as the texture source of models and sky cells
// (every word loaded), and the built-in record of each kind of game file.

#include <cstdint>
#include <vector>

#include "tw-core/release/release.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::remaster::assets {

using VramImage = core::vram::MarkedVram;
using FileKindRecord = core::release::SubTable;

// Takes over a copy of the whole VRAM (1024 x 512 words) as a texture source
// in which every word counts as loaded and no field colour is substituted.
VramImage vram_image_view(std::vector<std::uint16_t> words);

// The record of file kind 0 to 13 (movie to enemy) of the game's file table.
const FileKindRecord& file_kind_record(std::uint8_t kind);

}  // namespace tw::remaster::assets
