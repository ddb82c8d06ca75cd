#include "tw-core/movie/audio_reply.hpp"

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
  for (const std::int16_t s : samples) {
    store_u16le(p, static_cast<std::uint16_t>(s));
    p += 2;
  }
  return out;
}

}  // namespace tw::core::movie
