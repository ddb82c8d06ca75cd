// Seeds for the movie WAV target: mono and stereo 16-bit files at 44.1 kHz
// and at 8 kHz.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/audio_banks.hpp"

TW_FUZZ_SEEDS(movie_wav) {
  namespace t = tw::core::testing;
  std::vector<std::int16_t> tone;
  for (int i = 0; i < 400; ++i) tone.push_back(static_cast<std::int16_t>((i % 40 - 20) * 900));
  return {
      {"mono-44100", t::wav_pcm16(tone, 1, 44100)},
      {"stereo-8000", t::wav_pcm16(tone, 2, 8000)},
  };
}
