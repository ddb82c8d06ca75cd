#pragma once
// A voice's ADSR envelope (ADSR1 in the low 16 bits, ADSR2 in the high 16)
// rendered for display: phase durations, marks and a sampled curve.

#include <array>
#include <cstdint>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::audio {

inline constexpr std::size_t kAdsrEnvelopePoints = 134;

struct AdsrView {
  std::array<float, 4> ms{};     // attack, decay, sustain, release; 2 decimals
  std::array<float, 3> marks{};  // ends of attack, decay, sustain over the whole length; 4 decimals
  std::vector<std::uint8_t> env;  // 134 levels in percent
  std::uint8_t sustain_level = 0;  // percent, at most 100
  bool sustain_down = false;
  bool sustain_exp = false;
  float sustain_fade_ms = 0;  // decreasing sustain: from its level to silence, at most 10 s
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using A = AdsrView;
    return record<A>("AdsrView", field("ms", &A::ms), field("marks", &A::marks), field("env", &A::env),
                     field("sustainLevel", &A::sustain_level), field("sustainDown", &A::sustain_down),
                     field("sustainExp", &A::sustain_exp), field("sustainFadeMs", &A::sustain_fade_ms));
  }
  friend bool operator==(const AdsrView&, const AdsrView&) = default;
};

AdsrView render_adsr_envelope(std::uint32_t word);

}  // namespace tw::core::audio
