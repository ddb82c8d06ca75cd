// Seeds for the play request target: the least request and a full one as the
// record layer writes them.

#include "fuzz_seeds.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/scene/play.hpp"

TW_FUZZ_SEEDS(play_request) {
  tw::core::scene::PlayRequest least;
  least.pack = 7;
  least.slot = 3;
  least.flags = {65};
  tw::core::scene::PlayRequest full = least;
  full.answers = {2, 1};
  full.baby = false;
  full.yaw = -512;
  full.hold_base = 0;
  full.hold_per_glyph = 0.25f;
  full.names = std::array<std::string, 5>{"A", "B", "C", "D", "E"};
  full.infer = false;
  full.exclude = {9, 0x123};
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("least", tw::core::json::to_text(least)));
  seeds.push_back(tw::fuzz_seeds::text_seed("full", tw::core::json::to_text(full)));
  return seeds;
}
