// Seeds for the XA decode target: a format byte, then a sector the encoder
// makes of a tone.

#include <cmath>

#include "fuzz_seeds.hpp"
#include "tw-core/movie/xa.hpp"

namespace movie = tw::core::movie;

TW_FUZZ_SEEDS(xa_decode) {
  std::vector<std::int16_t> pcm(movie::kXaSectorValues);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(12000 * std::sin(static_cast<double>(i) / 30.0));
  movie::XaChannelHistory h;
  const auto payload = movie::encode_xa_sector(h, pcm);
  tw::fuzz_seeds::Seeds seeds;
  for (const std::uint8_t format : {0, 1, 2, 3}) {
    std::vector<std::uint8_t> seed{format};
    seed.insert(seed.end(), payload.begin(), payload.end());
    seeds.push_back({"tone-format-" + std::to_string(format), std::move(seed)});
  }
  return seeds;
}
