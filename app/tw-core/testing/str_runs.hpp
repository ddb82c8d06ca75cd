#pragma once
// STR movie runs for tests: stored 2336-byte Mode 2 sectors of every kind
// (video chunks with their header, XA audio, padding, other), written from
// the format independently of the parser and encoder they test.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

struct StrVideoChunk {
  std::uint32_t frame_number = 1;
  std::uint16_t chunk_index = 0;
  std::uint16_t chunk_count = 1;
  std::uint32_t frame_size = 0;
  std::uint16_t width = 16;
  std::uint16_t height = 16;
  std::uint16_t qscale = 1;
  std::uint16_t version = 2;
  Bytes data;  // up to 2016 bytes of frame data
  std::uint8_t file = 1;
  std::uint8_t channel = 1;
};

// One stored sector (2336 bytes) of each kind.
Bytes str_video_sector(const StrVideoChunk& chunk);
Bytes str_audio_sector(std::uint8_t file, std::uint8_t channel, std::uint8_t coding, const Bytes& payload = {});
Bytes str_padding_sector();
// Form 2 without the audio bit.
Bytes str_other_sector();

// A whole frame's chunks for `frame_bytes`, 2016 bytes a chunk.
std::vector<Bytes> str_frame_sectors(std::uint32_t frame_number, const Bytes& frame_bytes, std::uint16_t width,
                                     std::uint16_t height, std::uint16_t qscale = 1, std::uint16_t version = 2);

// Sectors joined in order.
Bytes str_run(const std::vector<Bytes>& sectors);

// A raw 2352-byte sector around a stored one (sync, header, mode 2).
Bytes str_raw_sector(const Bytes& stored, std::uint32_t lba);

}  // namespace tw::core::testing
