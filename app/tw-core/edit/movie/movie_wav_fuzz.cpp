// load_wav_for_movie on arbitrary bytes: a WAV it takes becomes stereo pairs
// at 37.8 kHz, never more than twenty minutes of them.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/movie/movie_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pcm = tw::core::edit::movie::load_wav_for_movie(tw::core::ByteSpan(data, size));
  if (!pcm) return 0;
  if (pcm->size() % 2 != 0) __builtin_trap();
  // Twenty minutes at 37800 pairs a second, and the resampler's rounding.
  if (pcm->size() / 2 > std::size_t{20} * 60 * 37800 + 64) __builtin_trap();
  return 0;
}
