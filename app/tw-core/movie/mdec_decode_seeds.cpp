// Seeds for the MDEC decode target: width and height bytes, then frames the
// encoder makes at fine and coarse scales.

#include "fuzz_seeds.hpp"
#include "tw-core/movie/mdec_encode.hpp"

namespace movie = tw::core::movie;

TW_FUZZ_SEEDS(mdec_decode) {
  const std::uint16_t w = 33, h = 20;
  tw::core::Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 5));
  const movie::AnalysedFrame a = movie::analyse_frame(p, w, h);
  tw::fuzz_seeds::Seeds seeds;
  for (const std::uint16_t scale : {1, 8, 63}) {
    std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h)};
    const auto e = movie::encode_mdec_bitstream(a, scale);
    seed.insert(seed.end(), e.bytes.begin(), e.bytes.end());
    seeds.push_back({"scale-" + std::to_string(scale), std::move(seed)});
  }
  return seeds;
}
