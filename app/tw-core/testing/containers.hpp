#pragma once
// Small game-shaped containers for tests: offset-table files, TIM images, TMD
// models, sound index blocks, banked files and pose-block object data. Written
// from the formats, independently of the readers they test.

#include <array>
#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

// A table of one 32-bit offset per section, then the sections back to back.
Bytes offset_table_file(const std::vector<Bytes>& sections);
// The given offsets, then zero bytes up to `size` bytes in all.
Bytes offset_table_raw(const std::vector<std::uint32_t>& offsets, std::size_t size);

// x, y, w, h in video memory; x and w count 16-bit words.
using VramRect = std::array<std::uint16_t, 4>;

struct TimSpec {
  std::uint32_t flags = 0;  // bit 3: a CLUT block follows; bits 0-1: pixel mode
  VramRect clut_rect{};
  std::vector<std::uint16_t> clut;  // written only when bit 3 is set
  VramRect image_rect{};
  Bytes pixels;
};

// id 0x10, flags, the CLUT block when the flags ask for one, the image block.
Bytes tim_file(const TimSpec& spec);

struct TmdPrimitive {
  std::uint8_t output_length = 0;
  std::uint8_t input_words = 0;  // the body that follows the header, in 4-byte words
  std::uint8_t flag = 0;
  std::uint8_t mode = 0;
  // The body's first words; filler follows up to `input_words` words.
  std::vector<std::uint32_t> words{};
};

struct TmdObjectSpec {
  std::uint32_t vertices = 0;  // 8 bytes each
  std::uint32_t normals = 0;   // 8 bytes each
  std::vector<TmdPrimitive> primitives;
  std::uint32_t scale = 0;
};

struct TmdSpec {
  bool absolute_pointers = false;  // flags bit 0: pointers count from the file start, else from byte 12
  std::vector<TmdObjectSpec> objects;
};

// Header, object table, then each object's vertices, normals and primitives in
// object order. The file ends exactly at the last primitive.
Bytes tmd_file(const TmdSpec& spec);

// A 2048-byte index block: `offsets` in words 0 onwards, `data_size` in word 255.
Bytes index_block(std::uint32_t data_size, const std::vector<std::uint32_t>& offsets = {});
// An index block followed by `data_size` non-zero bytes of data.
Bytes indexed_sound_file(std::uint32_t data_size);
// Header words a and b, non-zero filler up to b, an index block at b, then
// `data_size` non-zero bytes of data.
Bytes banked_file(std::uint32_t a, std::uint32_t b, std::uint32_t data_size);

struct ExtentBlock {
  std::uint32_t value = 0;
  std::vector<std::array<std::int16_t, 3>> vertices;
};
// An object is a non-empty chain of blocks; the builder links them (link word
// 1) and ends the chain (link word 0 on the last).
using ExtentObject = std::vector<ExtentBlock>;

// The object count, then every object's blocks.
Bytes model_object_extents(const std::vector<ExtentObject>& objects);

}  // namespace tw::core::testing
