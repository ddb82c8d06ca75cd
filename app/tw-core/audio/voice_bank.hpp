#pragma once
// TVB voice banks: 128 sample offsets, the ADPCM data size and 128 ADSR words
// in a 2048-byte header, then the SPU ADPCM data.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

// One used slot's sample: the slots sharing its bytes and where they lie.
struct SampleSpan {
  std::vector<std::uint32_t> shares;  // the other used slots with this offset, ascending
  std::uint32_t slot = 0;
  std::uint32_t first = 0;            // lowest used slot with this offset
  std::uint32_t offset = 0;
  std::uint32_t size = 0;             // to the next distinct used offset or the data size (not clipped)
  friend bool operator==(const SampleSpan&, const SampleSpan&) = default;
};

// [begin, end) of the data area.
using ByteRange = std::pair<std::uint32_t, std::uint32_t>;

// The slot's bytes clipped to the usable length; none when the slot is above
// 127, unused, or starts past the usable length.
std::optional<ByteRange> voice_bank_slot_extent(const VoiceBankHeader& h, std::uint32_t slot);
std::vector<std::uint32_t> voice_bank_distinct_offsets(const VoiceBankHeader& h);
std::vector<std::uint32_t> voice_bank_slots_at_offset(const VoiceBankHeader& h, std::uint32_t offset);
std::array<std::optional<SampleSpan>, kVoiceBankSlots> voice_bank_sample_spans(const VoiceBankHeader& h);

// The writers: none when the bank is not a valid TVB or the slot does not
// suit the operation (see each).
// Keeps the samples of the marked used slots, packed in offset order.
std::optional<Bytes> repack_voice_bank(ByteSpan tvb, const std::array<bool, kVoiceBankSlots>& keep);
// A used slot becomes unused; a shared sample's bytes stay.
std::optional<Bytes> remove_voice_bank_sample(ByteSpan tvb, std::uint32_t slot);
// A used slot's bytes (and those of the slots sharing them) become `adpcm`,
// padded to whole blocks; later samples move.
std::optional<Bytes> replace_voice_bank_sample(ByteSpan tvb, std::uint32_t slot, ByteSpan adpcm);
// An unused slot gets `adpcm` (padded to whole blocks) after the data and the
// ADSR word.
std::optional<Bytes> add_voice_bank_sample(ByteSpan tvb, std::uint32_t slot, ByteSpan adpcm, std::uint32_t adsr);

}  // namespace tw::core::audio
