/*
 * Turns a sound bank into what a viewer shows or saves: summary counts, a min/max waveform, a
 * binary PCM reply and WAV files. The two slot functions get a byte range from
 * voice_bank_slot_extent and decode just that part of the header's borrowed data, so the bank's
 * bytes must outlive the VoiceBankHeader passed in. A slot without an extent gives no result
 * rather than an empty one. Nothing is remembered between calls.
 */
#include "tw-core/audio/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/tsq.hpp"

namespace tw::core::audio {

BankSummary bank_summary(const BankView& bank) {
  BankSummary v;
  v.id = bank.id;
  v.kind = std::string(bank_kind_name(bank.role));
  v.index = bank.index;
  // The system bank is named by its two files; enemy and baby-form banks by
  // the name their file stores.
  v.name = bank.role == BankKind::SystemSe ? std::optional<std::string>("SE.TSQ + SE.TVB") : bank.name;
  v.file_bytes = bank.file_bytes;
  v.file_sectors = bank.file_sectors;
  v.tsq_bytes = static_cast<std::uint32_t>(bank.tsq.size());
  if (const auto h = parse_voice_bank_header(bank.tvb)) {
    v.adpcm_bytes = h->data_size;
    // The parser refuses offsets past the data size, so a slot that fails this test sits exactly
    // at it, which marks it unused.
    for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) v.used_slots += h->offsets[s] < h->data_size ? 1 : 0;
    v.offsets = static_cast<std::uint16_t>(voice_bank_distinct_offsets(*h).size());
  }
  for (const auto& c : list_tsq_cues(bank.tsq)) {
    if (c.sound_effect) {
      ++v.sfx;
    } else {
      ++v.songs;
    }
  }
  // Has to follow the header step, since it takes adpcm_bytes; an invalid header passes 0.
  const auto placement = spu_budget_table(bank, v.adpcm_bytes);
  v.sound_slot = placement.sound_slot;
  v.role = placement.role;
  v.spu_cap = placement.spu_cap;
  return v;
}

std::vector<std::int8_t> sample_waveform_buckets(std::span<const std::int16_t> pcm, std::size_t buckets) {
  std::int32_t peak = 0;
  // The peak is kept in 32 bits because the absolute value of -32768 does not fit in 16.
  for (const std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<std::int32_t>(v)));
  return sample_waveform_buckets(pcm, buckets, peak);
}

std::vector<std::int8_t> sample_waveform_buckets(std::span<const std::int16_t> pcm, std::size_t buckets, std::int32_t peak) {
  std::vector<std::int8_t> out;
  const std::size_t n = pcm.size();
  if (n == 0 || buckets == 0) return out;
  const float p = peak < 2 ? 1.0f : static_cast<float>(peak);
  const auto pct = [&](std::int16_t v) {
    // A caller's peak may be smaller than the samples: 200 against a peak of 100 is 200 percent,
    // stored as 127. Without the clamp the cast to int8 would be out of range.
    return static_cast<std::int8_t>(std::clamp(std::round(static_cast<float>(v) / p * 100.0f), -128.0f, 127.0f));
  };
  // floor(i * n / buckets) without overflow.
  const auto edge = [&](std::size_t i) { return i * (n / buckets) + i * (n % buckets) / buckets; };
  out.reserve(2 * buckets);
  for (std::size_t i = 0; i < buckets; ++i) {
    const std::size_t from = std::min(edge(i), n - 1);
    std::size_t to = edge(i + 1);
    // With more buckets than samples, neighbouring edges coincide. For 4 samples in 8 buckets,
    // bucket 0 has both edges at 0 and is widened to [0, 1); an empty range would leave lo and hi
    // with nothing to point at.
    to = std::min(std::max(to, from + 1), n);
    const auto [lo, hi] = std::minmax_element(pcm.begin() + static_cast<std::ptrdiff_t>(from),
                                              pcm.begin() + static_cast<std::ptrdiff_t>(to));
    out.push_back(pct(*hi));
    out.push_back(pct(*lo));
  }
  return out;
}

std::optional<Bytes> sample_pcm_reply(const VoiceBankHeader& h, std::uint32_t slot) {
  const auto ext = voice_bank_slot_extent(h, slot);
  if (!ext) return std::nullopt;
  const auto d = decode_spu_adpcm(h.data.subspan(ext->first, ext->second - ext->first));
  // A repeat flag without a loop start counts as one-shot, as there is no position to report.
  const bool looped = d.repeat && d.loop_start.has_value();
  Bytes out(16 + 2 * d.pcm.size());
  store_u32le(out.data(), static_cast<std::uint32_t>(d.pcm.size()));
  store_u32le(out.data() + 4, looped ? static_cast<std::uint32_t>(*d.loop_start) : 0xFFFFFFFFu);
  store_u32le(out.data() + 8, (looped ? 1u : 0u) | (d.peak < 2 ? 2u : 0u));
  // The index is in range because only slots below 128 have an extent.
  store_u32le(out.data() + 12, h.adsr[slot]);
  for (std::size_t i = 0; i < d.pcm.size(); ++i) store_u16le(out.data() + 16 + 2 * i, static_cast<std::uint16_t>(d.pcm[i]));
  return out;
}

namespace {

// The 44-byte header of a mono 16-bit WAV of `data` bytes at `rate`.
void put_mono16_wav_header(std::uint8_t* out, std::uint32_t data, std::uint32_t rate) {
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its own tag and length: 44 + data - 8, so a file without samples
  // stores 36.
  store_u32le(out + 4, data + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  store_u32le(out + 16, 16);
  store_u16le(out + 20, 1);
  store_u16le(out + 22, 1);
  store_u32le(out + 24, rate);
  // One channel of two bytes makes the byte rate twice the sample rate and the frame size 2.
  store_u32le(out + 28, rate * 2);
  store_u16le(out + 32, 2);
  store_u16le(out + 34, 16);
  std::memcpy(out + 36, "data", 4);
  store_u32le(out + 40, data);
}

}  // namespace

Bytes write_wav_mono16(std::span<const std::int16_t> pcm, std::uint32_t rate) {
  const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
  Bytes out(44 + std::size_t{data});
  put_mono16_wav_header(out.data(), data, rate);
  for (std::size_t i = 0; i < pcm.size(); ++i) store_u16le(out.data() + 44 + 2 * i, static_cast<std::uint16_t>(pcm[i]));
  return out;
}

std::optional<Bytes> export_bank_sample_wav(const VoiceBankHeader& h, std::uint32_t slot, std::uint32_t rate) {
  const auto ext = voice_bank_slot_extent(h, slot);
  if (!ext) return std::nullopt;
  // Decoded straight into the file's bytes: no sample list, peak or copy.
  const ByteSpan adpcm = h.data.subspan(ext->first, ext->second - ext->first);
  // Sized as if every whole block were decoded. Decoding may stop sooner at an end block, so the
  // buffer is then cut to the bytes written, and the header goes in last because it needs that
  // length.
  Bytes out(44 + adpcm.size() / kAdpcmBlockBytes * kAdpcmBlockSamples * 2);
  const std::size_t data = decode_spu_adpcm_le(adpcm, out.data() + 44);
  out.resize(44 + data);
  put_mono16_wav_header(out.data(), static_cast<std::uint32_t>(data), rate);
  return out;
}

}  // namespace tw::core::audio
