#pragma once
// TVB voice banks: 128 sample offsets, the ADPCM data size and 128 ADSR words
// in a 2048-byte header, then the SPU ADPCM data.

#include <array>
#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

inline constexpr std::uint32_t kVoiceBankHeaderSize = 2048;
inline constexpr std::uint32_t kVoiceBankSlots = 128;
inline constexpr std::uint32_t kVoiceBankMaxData = 0x80000;

// A valid TVB, borrowing its bytes.
struct VoiceBankHeader {
  ByteSpan data;                 // from byte 2048 to the end of the file
  std::uint32_t usable = 0;      // min(bytes present after the header, data size)
  std::array<std::uint32_t, kVoiceBankSlots> offsets{};
  std::array<std::uint32_t, kVoiceBankSlots> adsr{};
  std::uint32_t available = 0;   // bytes present after the header
  std::uint32_t data_size = 0;
};

// None unless the bytes hold the whole header, the data size is at most
// 0x80000 and no slot's offset lies past it.
std::optional<VoiceBankHeader> parse_voice_bank_header(ByteSpan tvb);

}  // namespace tw::core::audio
