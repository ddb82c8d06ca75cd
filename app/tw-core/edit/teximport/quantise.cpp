#include "tw-core/edit/teximport/quantise.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tw::core::edit::teximport {
namespace {

float srgb_to_linear(std::uint8_t c) {
  const float v = static_cast<float>(c) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Linear light of every channel value, worked out once.
const std::array<float, 256>& linear_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = srgb_to_linear(static_cast<std::uint8_t>(c));
    return t;
  }();
  return table;
}

std::uint32_t rgb_key(const Rgb& c) { return static_cast<std::uint32_t>(c[0]) << 16 | c[1] << 8 | c[2]; }
Rgb rgb_of_key(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
}

// One distinct colour and how many pixels of a box have it.
struct HistogramEntry {
  Rgb colour;
  std::uint32_t count;
};

// The distinct colours in ascending order with their counts: the keys
// sorted by three byte-wide counting passes, then counted in runs.
std::vector<HistogramEntry> histogram_of(std::span<const Rgb> colours) {
  std::vector<std::uint32_t> keys(colours.size()), spare(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) keys[i] = rgb_key(colours[i]);
  for (int shift = 0; shift < 24; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (std::uint32_t k : keys) ++start[((k >> shift) & 0xFF) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (std::uint32_t k : keys) spare[start[(k >> shift) & 0xFF]++] = k;
    keys.swap(spare);
  }
  std::vector<HistogramEntry> out;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i + 1;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    out.push_back({rgb_of_key(keys[i]), static_cast<std::uint32_t>(j - i)});
    i = j;
  }
  return out;
}

// A box of the median cut: its colours with their counts, which stand for
// the box's list with every repeat.
struct CutBox {
  std::vector<HistogramEntry> entries;
  std::uint64_t size = 0;   // colours with repeats
  int widest = 0;           // channel with the largest range (later channel wins a tie)
  std::uint64_t score = 0;  // size × range of the widest channel
};

void measure_box(CutBox& box) {
  Rgb lo{255, 255, 255}, hi{0, 0, 0};
  box.size = 0;
  for (const auto& e : box.entries) {
    box.size += e.count;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      lo[ch] = std::min(lo[ch], e.colour[ch]);
      hi[ch] = std::max(hi[ch], e.colour[ch]);
    }
  }
  int widest = 0, range = -1;
  for (int ch = 0; ch < 3; ++ch) {
    const int r = hi[static_cast<std::size_t>(ch)] - lo[static_cast<std::size_t>(ch)];
    if (r >= range) {
      range = r;
      widest = ch;
    }
  }
  box.widest = widest;
  box.score = box.size * static_cast<std::uint64_t>(range);
}

// Sorted by the widest channel, the first size / 2 colours (repeats counted)
// go below, the rest above; a colour whose repeats straddle the cut is shared.
std::pair<CutBox, CutBox> split_box(const CutBox& box) {
  const auto ch = static_cast<std::size_t>(box.widest);
  std::array<std::uint64_t, 256> below{};  // colours (repeats counted) under each value
  for (const HistogramEntry& e : box.entries) below[e.colour[ch]] += e.count;
  std::uint64_t left = box.size / 2;
  std::size_t cut = 0;  // the value whose colours straddle the cut, or are the first above it
  while (cut < 255 && left >= below[cut]) left -= below[cut++];
  CutBox lower, upper;
  for (const HistogramEntry& e : box.entries) {
    const std::uint8_t v = e.colour[ch];
    if (v < cut) {
      lower.entries.push_back(e);
    } else if (v > cut) {
      upper.entries.push_back(e);
    } else if (left >= e.count) {
      lower.entries.push_back(e);
      left -= e.count;
    } else if (left > 0) {
      lower.entries.push_back({e.colour, static_cast<std::uint32_t>(left)});
      upper.entries.push_back({e.colour, static_cast<std::uint32_t>(e.count - left)});
      left = 0;
    } else {
      upper.entries.push_back(e);
    }
  }
  measure_box(lower);
  measure_box(upper);
  return {std::move(lower), std::move(upper)};
}

// The cube root to single precision: a guess from the exponent bits, then
// two Halley steps in double precision.
float cube_root(float x) {
  if (!(x > 0.0f) || !std::isfinite(x)) return std::cbrt(x);
  double y = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) / 3 + 709921077u);
  const double v = x;
  for (int i = 0; i < 2; ++i) {
    const double t = y * y * y;
    y *= (t + 2 * v) / (2 * t + v);
  }
  return static_cast<float>(y);
}

}  // namespace

Lab oklab_from_srgb(Rgb colour) {
  const auto& lin = linear_table();
  const float r = lin[colour[0]], g = lin[colour[1]], b = lin[colour[2]];
  const float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  const float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  const float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  const float l_ = cube_root(l), m_ = cube_root(m), s_ = cube_root(s);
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
  const std::vector<HistogramEntry> histogram = histogram_of(colours);
  if (histogram.size() <= k) {
    std::vector<Rgb> distinct;
    distinct.reserve(histogram.size());
    for (const HistogramEntry& e : histogram) distinct.push_back(e.colour);
    return distinct;
  }

  std::vector<CutBox> boxes(1);
  boxes[0].entries = histogram;
  measure_box(boxes[0]);
  while (boxes.size() < k) {
    std::size_t best = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].size < 2) continue;
      if (best == boxes.size() || boxes[i].score >= boxes[best].score) best = i;
    }
    if (best == boxes.size()) break;
    CutBox chosen = std::move(boxes[best]);
    boxes[best] = std::move(boxes.back());
    boxes.pop_back();
    auto [lower, upper] = split_box(chosen);
    boxes.push_back(std::move(lower));
    boxes.push_back(std::move(upper));
  }

  std::vector<Rgb> centres;
  centres.reserve(boxes.size());
  for (const auto& box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (const auto& e : box.entries) {
      for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += std::uint64_t{e.colour[ch]} * e.count;
    }
    centres.push_back({static_cast<std::uint8_t>(sum[0] / box.size), static_cast<std::uint8_t>(sum[1] / box.size),
                       static_cast<std::uint8_t>(sum[2] / box.size)});
  }

  // The histogram's Lab values in blocks of four entries (a last short block
  // padded with entries of no weight); each block is held against every
  // centre in index order, so the first of equally near centres stays.
  using Floats = float __attribute__((vector_size(16)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = 4;
  const std::size_t n = histogram.size(), c = centres.size(), blocks = (n + kLanes - 1) / kLanes;
  std::vector<Floats> hl(blocks), ha(blocks), hb(blocks);
  for (std::size_t i = 0; i < blocks * kLanes; ++i) {
    const Lab lab = i < n ? oklab_from_srgb(histogram[i].colour) : Lab{0.0f, 0.0f, 0.0f};
    hl[i / kLanes][i % kLanes] = lab[0], ha[i / kLanes][i % kLanes] = lab[1], hb[i / kLanes][i % kLanes] = lab[2];
  }
  std::vector<Lab> labs(c);
  std::vector<std::array<double, 4>> sums(c);
  for (int pass = 0; pass < 6; ++pass) {
    for (std::size_t j = 0; j < c; ++j) labs[j] = oklab_from_srgb(centres[j]);
    std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
    for (std::size_t block = 0; block < blocks; ++block) {
      const Floats l = hl[block], a = ha[block], b = hb[block];
      Floats best = Floats{} + 3e38f;
      Ints which = Ints{} + 0;
      for (std::size_t j = 0; j < c; ++j) {
        const Floats dl = l - labs[j][0], da = a - labs[j][1], db = b - labs[j][2];
        const Floats d = dl * dl + da * da + db * db;
        const Ints nearer = d < best;
        which = nearer ? Ints{} + static_cast<std::int32_t>(j) : which;
        best = nearer ? d : best;
      }
      for (std::size_t lane = 0; lane < kLanes && block * kLanes + lane < n; ++lane) {
        const HistogramEntry& e = histogram[block * kLanes + lane];
        auto& sum = sums[static_cast<std::size_t>(which[lane])];
        const double w = e.count;
        sum[0] += w * e.colour[0];
        sum[1] += w * e.colour[1];
        sum[2] += w * e.colour[2];
        sum[3] += w;
      }
    }
    for (std::size_t j = 0; j < c; ++j) {
      if (!(sums[j][3] > 0)) continue;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const double v = std::round(sums[j][ch] / sums[j][3]);
        centres[j][ch] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return centres;
}

}  // namespace tw::core::edit::teximport
