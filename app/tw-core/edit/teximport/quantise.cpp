#include "tw-core/edit/teximport/quantise.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tw::core::edit::teximport {
namespace {

float linear(std::uint8_t c) {
  const float v = static_cast<float>(c) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::uint32_t key_of(const Rgb& c) { return static_cast<std::uint32_t>(c[0]) << 16 | c[1] << 8 | c[2]; }

struct Box {
  std::vector<Rgb> colours;
  int widest = 0;          // channel with the largest range (later channel wins a tie)
  std::uint64_t score = 0; // colours × range of the widest channel
};

void measure(Box& box) {
  Rgb lo{255, 255, 255}, hi{0, 0, 0};
  for (const auto& c : box.colours) {
    for (int ch = 0; ch < 3; ++ch) {
      lo[ch] = std::min(lo[ch], c[ch]);
      hi[ch] = std::max(hi[ch], c[ch]);
    }
  }
  int widest = 0, range = -1;
  for (int ch = 0; ch < 3; ++ch) {
    const int r = hi[ch] - lo[ch];
    if (r >= range) {
      range = r;
      widest = ch;
    }
  }
  box.widest = widest;
  box.score = static_cast<std::uint64_t>(box.colours.size()) * static_cast<std::uint64_t>(range);
}

}  // namespace

Lab oklab_from_srgb(Rgb colour) {
  const float r = linear(colour[0]), g = linear(colour[1]), b = linear(colour[2]);
  const float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  const float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  const float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  const float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
          1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
          0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

float lab_distance_squared(const Lab& a, const Lab& b) {
  const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}

std::vector<Rgb> quantise_colours(std::span<const Rgb> colours, std::size_t k) {
  if (colours.empty()) return {};
  std::vector<Rgb> distinct(colours.begin(), colours.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() <= k) return distinct;

  std::vector<Box> boxes;
  boxes.push_back({std::vector<Rgb>(colours.begin(), colours.end())});
  measure(boxes[0]);
  while (boxes.size() < k) {
    std::size_t best = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colours.size() < 2) continue;
      if (best == boxes.size() || boxes[i].score >= boxes[best].score) best = i;
    }
    if (best == boxes.size()) break;
    Box chosen = std::move(boxes[best]);
    boxes[best] = std::move(boxes.back());
    boxes.pop_back();
    const int ch = chosen.widest;
    std::sort(chosen.colours.begin(), chosen.colours.end(), [ch](const Rgb& a, const Rgb& b) { return a[ch] < b[ch]; });
    const std::size_t half = chosen.colours.size() / 2;
    Box lower{std::vector<Rgb>(chosen.colours.begin(), chosen.colours.begin() + static_cast<std::ptrdiff_t>(half))};
    Box upper{std::vector<Rgb>(chosen.colours.begin() + static_cast<std::ptrdiff_t>(half), chosen.colours.end())};
    measure(lower);
    measure(upper);
    boxes.push_back(std::move(lower));
    boxes.push_back(std::move(upper));
  }

  std::vector<Rgb> centres;
  for (const auto& box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (const auto& c : box.colours) {
      for (int ch = 0; ch < 3; ++ch) sum[ch] += c[ch];
    }
    const std::uint64_t n = box.colours.size();
    centres.push_back({static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                       static_cast<std::uint8_t>(sum[2] / n)});
  }

  struct Entry {
    Rgb colour;
    Lab lab;
    std::uint32_t count;
  };
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  counts.reserve(distinct.size());
  for (const auto& c : colours) ++counts[key_of(c)];
  std::vector<Entry> histogram;
  histogram.reserve(distinct.size());
  for (const auto& c : distinct) histogram.push_back({c, oklab_from_srgb(c), counts[key_of(c)]});

  std::vector<Lab> labs(centres.size());
  std::vector<std::array<double, 4>> sums(centres.size());
  for (int pass = 0; pass < 6; ++pass) {
    for (std::size_t i = 0; i < centres.size(); ++i) labs[i] = oklab_from_srgb(centres[i]);
    std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
    for (const auto& e : histogram) {
      std::size_t nearest = 0;
      float best = lab_distance_squared(e.lab, labs[0]);
      for (std::size_t i = 1; i < labs.size(); ++i) {
        const float d = lab_distance_squared(e.lab, labs[i]);
        if (d < best) {
          best = d;
          nearest = i;
        }
      }
      const double w = e.count;
      sums[nearest][0] += w * e.colour[0];
      sums[nearest][1] += w * e.colour[1];
      sums[nearest][2] += w * e.colour[2];
      sums[nearest][3] += w;
    }
    for (std::size_t i = 0; i < centres.size(); ++i) {
      if (!(sums[i][3] > 0)) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const double v = std::round(sums[i][ch] / sums[i][3]);
        centres[i][ch] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return centres;
}

}  // namespace tw::core::edit::teximport
