/*
 * Plays out an ADSR word step by step, in samples at 44100 Hz, and turns the result into a display
 * view. Attack, decay, sustain and release run in that order, each starting from the level left by
 * the one before, and append to one list of held levels. Phase lengths give the times and marks,
 * and the list is sampled at even spacing for the curve. The sustain fade is a separate run with a
 * longer cap.
 */
#include "tw-core/audio/adsr.hpp"

#include <algorithm>
#include <cmath>

namespace tw::core::audio {
namespace {

constexpr std::int64_t kMaxLevel = 0x7FFF;
// In samples: 3 s for attack, decay or release, then 0.45 s for sustain and 10 s for the fade.
constexpr std::uint64_t kPhaseCap = 132300;
constexpr std::uint64_t kSustainCap = 19845;
constexpr std::uint64_t kFadeCap = 441000;
constexpr double kRate = 44100;

struct EnvelopeSegment {
  std::uint64_t duration = 0;
  std::int64_t level = 0;
};

// Segments of one phase; a run at one level is kept as one segment.
struct Phase {
  // Shared by the four phases, so a phase may extend the last segment of the one before. Segment
  // edges therefore don't mark phase edges; `length` tells how long this phase ran.
  std::vector<EnvelopeSegment>& out;
  std::uint64_t length = 0;
  void add(std::uint64_t duration, std::int64_t level) {
    if (duration == 0) return;
    length += duration;
    if (!out.empty() && out.back().level == level) {
      out.back().duration += duration;
    } else {
      out.push_back({duration, level});
    }
  }
};

// Shifts above 11 lengthen the time between steps and shifts below 11 enlarge the step: shift 13
// steps every 4 samples with factor 1, shift 0 every sample with factor 2048.
std::uint64_t period(std::uint32_t shift) { return std::uint64_t{1} << (shift > 11 ? shift - 11 : 0); }
std::int64_t scale(std::uint32_t shift) { return std::int64_t{1} << (shift < 11 ? 11 - shift : 0); }

float round_to(double v, double unit) { return static_cast<float>(std::round(v / unit) * unit); }

}  // namespace

AdsrView render_adsr_envelope(std::uint32_t word) {
  const bool attack_exp = (word >> 15) & 1;
  const std::uint32_t attack_shift = (word >> 10) & 0x1F;
  const std::uint32_t attack_step = (word >> 8) & 3;
  const std::uint32_t decay_shift = (word >> 4) & 0xF;
  const std::uint32_t sustain_level = word & 0xF;
  const bool sustain_exp = (word >> 31) & 1;
  const bool sustain_down = (word >> 30) & 1;
  const std::uint32_t sustain_shift = (word >> 24) & 0x1F;
  const std::uint32_t sustain_step = (word >> 22) & 3;
  const bool release_exp = (word >> 21) & 1;
  const std::uint32_t release_shift = (word >> 16) & 0x1F;

  std::vector<EnvelopeSegment> segs;
  std::array<std::uint64_t, 4> lengths{};
  std::int64_t level = 0;

  {  // Attack
    Phase p{segs};
    // With step and shift 0 this is 7 * 2048 = 14336: levels 0, 14336 and 28672 are held for one
    // sample each before the next sum passes 0x7FFE.
    const std::int64_t add = (7 - static_cast<std::int64_t>(attack_step)) * scale(attack_shift);
    for (;;) {
      std::uint64_t every = period(attack_shift);
      if (attack_exp && level >= 0x6001) every *= 4;
      if (p.length + every > kPhaseCap) {
        p.add(kPhaseCap - p.length, level);
        break;
      }
      p.add(every, level);
      const std::int64_t sum = level + add;
      level = std::clamp<std::int64_t>(sum, 0, kMaxLevel);
      if (sum > 0x7FFE) break;
    }
    lengths[0] = p.length;
  }
  // Sustain level 0 gives 0x800. Level 15 gives 0x8000, above kMaxLevel, so decay is then skipped.
  const std::int64_t target = (std::int64_t{sustain_level} + 1) * 0x800;
  {  // Decay
    Phase p{segs};
    const std::int64_t value = -8 * scale(decay_shift);
    while (level > target) {
      const std::uint64_t every = period(decay_shift);
      if (p.length + every > kPhaseCap) {
        p.add(kPhaseCap - p.length, level);
        break;
      }
      p.add(every, level);
      // The fall is in proportion to the level. At shift 0 it roughly halves: 32767, 16383, 8191,
      // 4095, then 2047, just below a target of 0x800; sustain goes on from there.
      const std::int64_t next = level + ((level * value) >> 15);
      if (next == level) break;
      level = next;
    }
    lengths[1] = p.length;
  }
  const std::int64_t sustain_value =
      (sustain_down ? static_cast<std::int64_t>(sustain_step) - 8 : 7 - static_cast<std::int64_t>(sustain_step)) *
      scale(sustain_shift);
  const auto sustain_next = [&](std::int64_t l) {
    // The right shift rounds a negative product down, so a level above 0 loses at least 1 per
    // step.
    if (sustain_exp && sustain_down) return l + ((l * sustain_value) >> 15);
    return std::clamp<std::int64_t>(l + sustain_value, 0, kMaxLevel);
  };
  const auto sustain_period = [&](std::int64_t l) {
    std::uint64_t every = period(sustain_shift);
    if (sustain_exp && !sustain_down && l >= 0x6001) every *= 4;
    return every;
  };
  {  // Sustain
    Phase p{segs};
    for (;;) {
      const std::uint64_t every = sustain_period(level);
      if (p.length + every > kSustainCap) {
        p.add(kSustainCap - p.length, level);
        break;
      }
      p.add(every, level);
      level = sustain_next(level);
      // Only the exponential fall leaves early. A linear fall that reaches 0 holds it until the
      // cap, as a rise holds the maximum.
      if (sustain_exp && sustain_down && level <= 0) {
        level = 0;
        break;
      }
    }
    lengths[2] = p.length;
  }
  {  // Release
    Phase p{segs};
    const std::int64_t value = -8 * scale(release_shift);
    while (level > 0) {
      const std::uint64_t every = period(release_shift);
      if (p.length + every > kPhaseCap) {
        p.add(kPhaseCap - p.length, level);
        break;
      }
      p.add(every, level);
      if (release_exp) {
        const std::int64_t next = level + ((level * value) >> 15);
        if (next == level) break;
        level = std::max<std::int64_t>(next, 0);
      } else {
        // The step that would reach 0 ends the phase without a segment of its own. Word 0 releases
        // from 32767 through 16383, thus 2 samples.
        if (level + value <= 0) break;
        level += value;
      }
    }
    lengths[3] = p.length;
  }

  AdsrView v;
  for (std::size_t i = 0; i < 4; ++i) v.ms[i] = round_to(static_cast<double>(lengths[i]) / kRate * 1000, 0.01);
  const std::uint64_t whole = lengths[0] + lengths[1] + lengths[2] + lengths[3];
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    cumulative += lengths[i];
    v.marks[i] = whole ? round_to(static_cast<double>(cumulative) / static_cast<double>(whole), 0.0001) : 0.0f;
  }
  const std::uint64_t t_len = std::max<std::uint64_t>(whole, 1);
  v.env.resize(kAdsrEnvelopePoints, 0);
  for (std::size_t j = 0; j < kAdsrEnvelopePoints; ++j) {
    if (segs.empty()) break;
    const std::uint64_t t = std::min(t_len * j / kAdsrEnvelopePoints, t_len - 1);
    std::int64_t lv = segs.back().level;
    std::uint64_t end = 0;
    for (const auto& s : segs) {
      end += s.duration;
      if (end > t) {
        lv = s.level;
        break;
      }
    }
    v.env[j] = static_cast<std::uint8_t>(std::clamp(std::round(static_cast<double>(lv) / 32767 * 100), 0.0, 255.0));
  }
  v.sustain_level = static_cast<std::uint8_t>(std::min(100.0, std::round(static_cast<double>(target) / 32767 * 100)));
  v.sustain_down = sustain_down;
  v.sustain_exp = sustain_exp;
  if (sustain_down) {
    // Starts from the sustain target, not from the level decay reached. Level 15 with a linear
    // fall, shift 13 and step 0 takes 32768 / 8 = 4096 steps of 4 samples: 16384 samples, or 372
    // ms.
    std::int64_t l = target;
    std::uint64_t t = 0;
    while (l > 0 && t < kFadeCap) {
      t += sustain_period(l);
      const std::int64_t next = sustain_next(l);
      if (next == l) break;
      l = next;
    }
    v.sustain_fade_ms = static_cast<float>(std::round(static_cast<double>(std::min(t, kFadeCap)) / kRate * 1000));
  }
  return v;
}

}  // namespace tw::core::audio
