#pragma once
// Character files (.twchar): one character carried in from outside, with
// its model, pose block, animations, looks word, label and the video-memory
// pieces its textures need; and painting one such piece into a TIM file.
//
// Layout (little-endian): "TWCHAR", 0x00 0x01, a u32 header length H, H
// bytes of JSON header, the model (modelLen bytes), the pose block (posesLen
// bytes, when not null), each vram piece's w x h words in order, anything.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::save {

inline constexpr std::size_t kCharacterPreamble = 12;

// One step of an animation, as the pack's animation table stores it.
using AnimStep = std::array<std::uint8_t, 2>;
using Animation = std::vector<AnimStep>;

struct Character {
  std::string label;
  Bytes model;  // TMD
  std::vector<Animation> anims;
  std::optional<Bytes> poses;
  std::uint16_t looks = 0;
  friend bool operator==(const Character&, const Character&) = default;
};

// A rectangle of video-memory words, row by row, as they stand in VRAM.
struct VramPiece {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  std::vector<std::uint16_t> pixels;
  friend bool operator==(const VramPiece&, const VramPiece&) = default;
};

struct CharacterFile {
  Character character;
  std::vector<VramPiece> pieces;
  friend bool operator==(const CharacterFile&, const CharacterFile&) = default;
};

// The file's JSON header (an object, or an array of the six values).
struct CharacterHeader {
  std::string label;
  std::uint16_t looks = 0;
  std::vector<Animation> anims;
  std::uint32_t model_len = 0;
  std::optional<std::uint32_t> poses_len;
  std::vector<std::array<std::uint16_t, 4>> vram;  // x, y, w, h
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CharacterHeader>("Header", field("label", &CharacterHeader::label),
                                   field("looks", &CharacterHeader::looks), field("anims", &CharacterHeader::anims),
                                   field("modelLen", &CharacterHeader::model_len),
                                   field("posesLen", &CharacterHeader::poses_len),
                                   field("vram", &CharacterHeader::vram));
  }
};

// Reads a whole character file. Failures, first met first: CHARFILE_MAGIC,
// CHARFILE_SHORT, CHARFILE_HEADER, the model's TMD error, POSES_BAD. Every
// length is checked against the file before anything is taken.
EditResult<CharacterFile> read_character_file(ByteSpan file);

// The TIM with the piece painted in (a new copy), or none when the bytes are
// no TIM or the piece does not lie inside its image; VRAM_TAKEN when a word
// would replace a different non-zero one.
EditResult<std::optional<Bytes>> check_texture_vram_free(ByteSpan tim, const VramPiece& piece);

}  // namespace tw::core::save
