#pragma once
// Character files (.twchar) for tests, written from the format: magic, the
// header's length and JSON text, then the model, pose block and vram words.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

struct CharacterPieceSpec {
  std::uint16_t x = 0, y = 0, w = 0, h = 0;
  std::vector<std::uint16_t> words;  // written as given, w x h or not
};

struct CharacterFileSpec {
  std::string label = "Hero";
  std::uint16_t looks = 0x1234;
  std::vector<std::vector<std::array<std::uint8_t, 2>>> anims{{{1, 2}, {3, 4}}, {}};
  Bytes model{};                // defaults to a one-object TMD
  std::optional<Bytes> poses{}; // defaults to none
  std::vector<CharacterPieceSpec> pieces{};
  Bytes tail{};                 // after the last piece
  // Overrides: the header text as given, and the modelLen / posesLen written.
  std::optional<std::string> header_text{};
  std::optional<std::uint32_t> model_len{};
  std::optional<std::uint32_t> poses_len{};
};

// A small TMD the model codec reads, and a pose block of one object.
Bytes character_model();
Bytes character_poses();

// The header JSON as an object, keys in the format's order.
std::string character_header_json(const CharacterFileSpec& spec);

// The whole file.
Bytes character_file(const CharacterFileSpec& spec);

}  // namespace tw::core::testing
