#include "tw-core/audio/voice_bank.hpp"

#include <algorithm>
#include <limits>

namespace tw::core::audio {
namespace {

constexpr std::size_t kDataSizeAt = 1020;
constexpr std::size_t kAdsrAt = 1024;

}  // namespace

std::optional<VoiceBankHeader> parse_voice_bank_header(ByteSpan tvb) {
  if (tvb.size() < kVoiceBankHeaderSize) return std::nullopt;
  // Lengths are 32-bit throughout the audio formats.
  if (tvb.size() - kVoiceBankHeaderSize > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  VoiceBankHeader h;
  h.data_size = load_u32le(tvb.data() + kDataSizeAt);
  if (h.data_size > kVoiceBankMaxData) return std::nullopt;
  for (std::uint32_t slot = 0; slot < kVoiceBankSlots; ++slot) {
    h.offsets[slot] = load_u32le(tvb.data() + 4 * slot);
    if (h.offsets[slot] > h.data_size) return std::nullopt;
    h.adsr[slot] = load_u32le(tvb.data() + kAdsrAt + 4 * slot);
  }
  h.data = tvb.subspan(kVoiceBankHeaderSize);
  h.available = static_cast<std::uint32_t>(h.data.size());
  h.usable = std::min(h.available, h.data_size);
  return h;
}

}  // namespace tw::core::audio
