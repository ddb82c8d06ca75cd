#pragma once
// Read-only views of a sound bank for the Audio page: the bank's summary
// row, waveform buckets, a slot's PCM reply and its WAV export.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

struct BankSummary {
  std::string id;
  std::string kind;
  std::uint16_t index = 0;
  std::optional<std::string> name;
  std::uint8_t sound_slot = 0;
  std::string role;
  std::uint32_t file_bytes = 0;
  std::uint32_t file_sectors = 0;
  std::uint32_t tsq_bytes = 0;
  std::uint32_t adpcm_bytes = 0;  // 0 when the TVB header is invalid
  std::uint16_t songs = 0;
  std::uint16_t sfx = 0;
  std::uint16_t used_slots = 0;
  std::uint16_t offsets = 0;
  std::uint32_t spu_cap = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = BankSummary;
    return record<S>("BankSummary", field("id", &S::id), field("kind", &S::kind), field("index", &S::index),
                     field("name", &S::name), field("soundSlot", &S::sound_slot), field("role", &S::role),
                     field("fileBytes", &S::file_bytes), field("fileSectors", &S::file_sectors),
                     field("tsqBytes", &S::tsq_bytes), field("adpcmBytes", &S::adpcm_bytes), field("songs", &S::songs),
                     field("sfx", &S::sfx), field("usedSlots", &S::used_slots), field("offsets", &S::offsets),
                     field("spuCap", &S::spu_cap));
  }
  friend bool operator==(const BankSummary&, const BankSummary&) = default;
};

BankSummary bank_summary(const BankView& bank);

// Two values (largest, smallest) a bucket, in percent of the peak.
std::vector<std::int8_t> sample_waveform_buckets(std::span<const std::int16_t> pcm, std::size_t buckets);
// The same with the samples' largest absolute value already known.
std::vector<std::int8_t> sample_waveform_buckets(std::span<const std::int16_t> pcm, std::size_t buckets, std::int32_t peak);

// u32 count, i32 loop start (-1 unless looped), u32 flags (bit 0 looped,
// bit 1 silent), u32 ADSR word, then the samples; none without an extent.
std::optional<Bytes> sample_pcm_reply(const VoiceBankHeader& h, std::uint32_t slot);

// A 44-byte header, then the samples as mono 16-bit PCM.
Bytes write_wav_mono16(std::span<const std::int16_t> pcm, std::uint32_t rate);

// The slot decoded once from its first block to its end block.
std::optional<Bytes> export_bank_sample_wav(const VoiceBankHeader& h, std::uint32_t slot, std::uint32_t rate);

}  // namespace tw::core::audio
