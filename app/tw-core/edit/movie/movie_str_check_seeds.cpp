// Seeds for the STR check target: a 32 × 32 frame as stored sectors, the
// same with sync, and a frame of another size.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/str_runs.hpp"

TW_FUZZ_SEEDS(movie_str_check) {
  namespace t = tw::core::testing;
  const auto frame = t::str_frame_sectors(1, tw::core::Bytes(900, 0x2A), 32, 32);
  tw::core::Bytes synced;
  for (std::uint32_t i = 0; i < frame.size(); ++i) {
    const auto raw = t::str_raw_sector(frame[i], 150 + i);
    synced.insert(synced.end(), raw.begin(), raw.end());
  }
  return {
      {"stored", t::str_run(frame)},
      {"synced", synced},
      {"other-size", t::str_run(t::str_frame_sectors(1, tw::core::Bytes(300, 0x10), 48, 16))},
  };
}
