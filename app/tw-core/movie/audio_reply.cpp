/*
 * Decodes a movie's XA audio sectors to interleaved 16-bit PCM and packs such samples as a binary
 * reply or a WAV file. decode_movie_audio takes rate, sample width and channel count from the
 * first sector, then appends sector after sector with one shared history; the two writers are
 * separate and work on finished samples. A failed read ends the decoding with an error and no
 * partial sound.
 */
#include "tw-core/movie/audio_reply.hpp"

#include <algorithm>

#include "tw-core/movie/xa.hpp"

namespace tw::core::movie {

std::uint64_t audio_frame_count(std::uint64_t samples, std::uint8_t channels) {
  return samples / (channels == 0 ? 1u : channels);
}

Bytes movie_audio_reply(std::span<const std::int16_t> samples, std::uint32_t sample_rate, std::uint8_t channels) {
  Bytes out(kAudioHeaderBytes + 2 * samples.size());
  store_u32le(out.data(), sample_rate);
  store_u32le(out.data() + 4, channels);
  store_u32le(out.data() + 8, static_cast<std::uint32_t>(audio_frame_count(samples.size(), channels)));
  store_u32le(out.data() + 12, 0);
  std::uint8_t* p = out.data() + kAudioHeaderBytes;
  // Every sample is sent, even one outside a whole frame: 5 samples of 2 channels give 2 frames in
  // the header but 10 bytes after it.
  for (const std::int16_t s : samples) {
    store_u16le(p, static_cast<std::uint16_t>(s));
    p += 2;
  }
  return out;
}

Bytes encode_pcm_wav(const MovieAudio& sound) {
  const std::uint32_t channels = sound.channels == 0 ? 1 : sound.channels;
  const auto data = static_cast<std::uint32_t>(2 * sound.samples.size());
  Bytes out(44 + std::size_t{data});
  std::uint8_t* p = out.data();
  std::copy_n("RIFF", 4, p);
  // The RIFF size leaves out its own first 8 bytes: 44 + data - 8.
  store_u32le(p + 4, data + 36);
  std::copy_n("WAVEfmt ", 8, p + 8);
  store_u32le(p + 16, 16);
  store_u16le(p + 20, 1);
  store_u16le(p + 22, static_cast<std::uint16_t>(channels));
  store_u32le(p + 24, sound.rate);
  store_u32le(p + 28, sound.rate * channels * 2);
  store_u16le(p + 32, static_cast<std::uint16_t>(channels * 2));
  store_u16le(p + 34, 16);
  std::copy_n("data", 4, p + 36);
  store_u32le(p + 40, data);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) store_u16le(p + 44 + 2 * i, static_cast<std::uint16_t>(sound.samples[i]));
  return out;
}

MovieResult<MovieAudio> decode_movie_audio(const StrMovie& movie, const SectorReader& read) {
  const auto& stream = movie.info.audio;
  if (!stream || movie.audio_sectors.empty()) return std::unexpected(MovieError::no_audio());
  // Raw offsets: the coding byte of the subheader, then the 2324 bytes of user data.
  constexpr std::size_t kCodingAt = 19;
  constexpr std::size_t kUserAt = 24;
  // The first sector is read ahead because its coding byte sets the format for the whole loop,
  // where it is moved in at k == 0 and not read again.
  auto first = read(movie.first_sector + movie.audio_sectors.front());
  if (!first) return std::unexpected(MovieError::core(std::move(first.error())));
  if (first->size() < kUserAt + kXaPayloadBytes) {
    return std::unexpected(MovieError::core(CoreError::sector_out_of_range(movie.first_sector + movie.audio_sectors.front(), movie.first_sector + movie.sector_count)));
  }
  const std::uint8_t coding = (*first)[kCodingAt];
  MovieAudio out;
  // With coding 0x14, bits 2-3 are 1 (18900 Hz), bits 4-5 are 1 (8 bits) and bits 0-1 are 0
  // (mono).
  out.rate = ((coding >> 2) & 3) == 1 ? 18900 : 37800;
  const XaFormat format{static_cast<std::uint8_t>(((coding >> 4) & 3) == 1 ? 8 : 4), (coding & 3) == 1};
  out.channels = format.stereo ? 2 : 1;
  const std::size_t per_channel = (format.bits_per_sample == 8 ? 2016u : 4032u) / (format.stereo ? 2 : 1);
  out.samples.reserve(static_cast<std::size_t>(stream->frames) * out.channels);
  XaChannelHistory history;
  for (std::size_t k = 0; k < movie.audio_sectors.size(); ++k) {
    const std::uint32_t s = movie.audio_sectors[k];
    if (k > 0 && stream->stride != 0) {
      const std::uint32_t gap = s - movie.audio_sectors[k - 1];
      if (gap > stream->stride) {
        // Rounds the gap to whole strides and takes off the one that this sector fills: at stride
        // 8 a gap of 16 gives 20 / 8 - 1 = 1 place, a gap of 11 gives 0.
        const std::uint64_t places = (std::uint64_t{gap} + stream->stride / 2) / stream->stride - 1;
        out.samples.insert(out.samples.end(), places * per_channel * out.channels, 0);
      }
    }
    Result<Bytes> sector = k == 0 ? std::move(first) : read(movie.first_sector + s);
    if (!sector) return std::unexpected(MovieError::core(std::move(sector.error())));
    if (sector->size() < kUserAt + kXaPayloadBytes) {
      return std::unexpected(MovieError::core(CoreError::sector_out_of_range(movie.first_sector + s, movie.first_sector + movie.sector_count)));
    }
    decode_xa_sound_group(history, std::span(*sector).subspan(kUserAt, kXaPayloadBytes), format, out.samples);
  }
  return out;
}

}  // namespace tw::core::movie
