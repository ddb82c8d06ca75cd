// The movie frame cache as movie_frame uses it, for a 320 × 240 movie encoded
// at run time: a hit (the cached reply found and copied out) and a miss (the
// frame decoded into its reply and stored), each printed as a share of one
// frame's time at 15 frames a second: "hit H of a frame" (goal: at most
// 0.02) and "miss M of a frame" (goal: at most 0.25).

#include <chrono>
#include <cstdio>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/movie/frame_cache.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kWidth = 320;
constexpr std::uint16_t kHeight = 240;
constexpr std::uint32_t kFrames = 30;
// One frame lasts about 66.7 ms, so the goals allow about 1.33 ms for a hit and 16.7 ms for a
// miss.
constexpr double kFrameSeconds = 1.0 / 15;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Builds an opaque picture of four bytes a pixel that differs with f, so successive frames don't
// encode from identical input. The first channel is a ramp that shifts by three pixels a frame and
// wraps in the cast: x = 319, f = 29 gives 406 * 255 / 320 = 323, stored as 67.
Bytes picture(std::uint32_t f) {
  Bytes p(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* px = p.data() + (y * kWidth + x) * 4;
      px[0] = static_cast<std::uint8_t>((x + f * 3) * 255 / kWidth);
      px[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
      px[2] = static_cast<std::uint8_t>((x * y + f) & 0xFF);
      px[3] = 255;
    }
  }
  return p;
}

}  // namespace

int main() {
  movie::StrEncodeSettings s;
  s.width = kWidth;
  s.height = kHeight;
  auto encoded = movie::encode_str_movie(
      s, kFrames,
      [](std::uint32_t b, std::uint32_t e) {
        // The range is half open: b = 0, e = 3 yields pictures 0, 1 and 2.
        std::vector<Bytes> out;
        for (std::uint32_t f = b; f < e; ++f) out.push_back(picture(f));
        return std::expected<std::vector<Bytes>, std::string>(std::move(out));
      },
      std::nullopt);
  if (!encoded) {
    std::printf("the bench's movie does not encode: %s\n", encoded.error().c_str());
    return 1;
  }
  // Takes the sectors out of encoded, which must not be read for them afterwards.
  const auto stored = std::make_shared<const Bytes>(std::move(encoded->sectors));
  const movie::MovieSource source = stored;
  auto parsed = movie::parse_str_movie([&](std::uint32_t i) { return movie::read_movie_sector(source, i); }, 0,
                                       static_cast<std::uint32_t>(stored->size() / movie::kStoredSectorBytes));
  if (!parsed) {
    std::printf("the bench's movie does not parse\n");
    return 1;
  }
  const tw::core::disc::DiscKey disc{{}, 1};
  const movie::MovieKey key{1000, true, 1};
  movie::MovieFrameCache cache;
  // parsed is moved into the cache here, so everything below goes through shared.
  const auto shared = cache.store_movie(disc, key, std::move(*parsed));
  // The parsed count, not kFrames, bounds both loops and divides both times.
  const auto frames = static_cast<std::uint32_t>(shared->frames.size());
  std::size_t sink = 0;

  auto t = Clock::now();
  for (std::uint32_t f = 0; f < frames; ++f) {
    auto reply = cache.decode(source, *shared, f);
    if (!reply) {
      std::printf("frame %u does not decode\n", f);
      return 1;
    }
    auto bytes = std::make_shared<const Bytes>(std::move(*reply));
    cache.store_movie_frame(disc, key, f, bytes);
    // Copying the bytes out puts the same copy in the miss time as in the hit time, and sink,
    // printed at the end, uses the result.
    sink += Bytes(*bytes).size();
  }
  const double miss = seconds_since(t) / frames;

  const int kRounds = tw::bench::rounds(20);
  t = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    // The lookup is dereferenced unchecked, so it relies on the loop above having stored every
    // frame under this same disc and key.
    for (std::uint32_t f = 0; f < frames; ++f) sink += Bytes(*cache.lookup_movie_frame(disc, key, f)).size();
  }
  // With 20 rounds of 30 frames this divides by 600 lookups.
  const double hit = seconds_since(t) / (kRounds * frames);

  std::printf("%u frames, miss %.3f ms, hit %.4f ms (%zu)\n", frames, miss * 1e3, hit * 1e3, sink);
  std::printf("hit %.4f of a frame (goal <= 0.02)\n", hit / kFrameSeconds);
  std::printf("miss %.4f of a frame (goal <= 0.25)\n", miss / kFrameSeconds);
  tw::bench::judge_goal(hit / kFrameSeconds <= 0.02, "cache hit within 0.02 of a frame");
  tw::bench::judge_goal(miss / kFrameSeconds <= 0.25, "cache miss within a quarter of a frame");
  return 0;
}
