// Seeds for the SPU ADPCM target: blocks the encoder makes of a tone, a
// sweep and silence, looped and not.

#include <cmath>

#include "fuzz_seeds.hpp"
#include "tw-core/audio/adpcm.hpp"

namespace audio = tw::core::audio;

TW_FUZZ_SEEDS(adpcm) {
  std::vector<std::int16_t> tone(28 * 12), sweep(28 * 8), silence(28 * 2, 0);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(12000 * std::sin(static_cast<double>(i) * 0.2));
  for (std::size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<std::int16_t>(i % 2 ? 32767 - 100 * i : -32768 + 90 * i);
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"tone-looped", audio::encode_spu_adpcm(tone, true, 3)});
  seeds.push_back({"sweep", audio::encode_spu_adpcm(sweep, false, 0)});
  seeds.push_back({"silence", audio::encode_spu_adpcm(silence, false, 0)});
  return seeds;
}
