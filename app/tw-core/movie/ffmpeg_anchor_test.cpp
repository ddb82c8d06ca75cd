// Independent anchors: movies written by the encoder here, read by FFmpeg's
// psxstr demuxer with its adpcm_xa and mdec decoders.


#include <cmath>
#include <numbers>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tw-core/movie/encode.hpp"
#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/movie/xa.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"


namespace tw::core::movie {
namespace {

#ifdef TW_FFMPEG
// The path is fixed at build time. Without it the null below makes the fixture skip its tests.
constexpr const char* kFfmpeg = TW_FFMPEG;
#else
constexpr const char* kFfmpeg = nullptr;
#endif

int run(std::vector<std::string> args) { return tw::core::testing::run_program_quietly(std::move(args)); }

// A file that could not be opened reads as empty, which the callers' size checks then catch.
Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stored sectors as a raw 2352-byte image.
void write_raw(const Bytes& stored, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t i = 0; i < stored.size() / kStoredSectorBytes; ++i) {
    const Bytes raw = *expand_str_sector(stored, i);
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  }
}

// A disc of radius 30 (900 is its square) over colour ramps, moving right by 4 pixels a frame: in
// a 160-pixel picture its centre goes from x = 80 in frame 0 to x = 100 in frame 5. Frames that
// were swapped or repeated would therefore differ visibly.
Bytes anchor_picture(std::uint16_t w, std::uint16_t h, std::uint32_t f) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (y * w + x) * 4;
      const double dx = static_cast<double>(x) - w / 2.0 - f * 4.0, dy = static_cast<double>(y) - h / 2.0;
      const bool in = dx * dx + dy * dy < 900;
      px[0] = static_cast<std::uint8_t>(in ? 230 : x * 255 / w);
      px[1] = static_cast<std::uint8_t>(in ? 30 : y * 255 / h);
      px[2] = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(x * y) / 700.0));
      px[3] = 255;
    }
  return p;
}

class FfmpegAnchor : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can pass kFfmpeg on without
    // checking it for null.
    if (kFfmpeg == nullptr) GTEST_SKIP() << "ffmpeg is not installed (tools/deps.sh)";
  }
};

// XA decoding is integer arithmetic, so two decoders can be held to equal samples instead of to a
// tolerance. One differing sample would also spread, since later ones are predicted from it.
TEST_F(FfmpegAnchor, XaMatchesAdpcmXaSampleForSample) {
  // Loud, quiet and silent passages so that the encoder uses shifts across 0 to 12.
  std::vector<std::int16_t> pcm;
  // 120,960 values fill the 30 audio sectors of 24 frames exactly (240 / 8), leaving no padding at
  // the end.
  for (std::size_t i = 0; i < 4032 * 30; ++i) {
    // The integer division gives both values of a stereo pair the same time, at 37,800 pairs a
    // second.
    const double t = static_cast<double>(i / 2) / 37800.0;
    // The level changes with each sector of 4032 values: 30000, 600, 20, and round again.
    const double env = (i / 4032) % 3 == 0 ? 30000 : (i / 4032) % 3 == 1 ? 600 : 20;
    // Even values (left) get 220 Hz and odd ones (right) 250 Hz, so swapped channels would show.
    const double v = env * std::sin(2 * std::numbers::pi * (220 + 30 * static_cast<double>(i % 2)) * t) +
                     env * 0.3 * std::sin(2 * std::numbers::pi * 3100 * t);
    // The two sines can add up to 1.3 × 30000 = 39,000, and converting a double outside the 16-bit
    // range is undefined.
    pcm.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
  }
  StrEncodeSettings s;
  s.width = 32;
  s.height = 32;
  const std::uint32_t frames = 24;  // 30 audio sectors
  const auto r = encode_str_movie(
      s, frames,
      [&](std::uint32_t b, std::uint32_t e) {
        std::vector<Bytes> v;
        for (std::uint32_t f = b; f < e; ++f) v.push_back(anchor_picture(32, 32, f));
        return std::expected<std::vector<Bytes>, std::string>(std::move(v));
      },
      std::span<const std::int16_t>(pcm));
  ASSERT_TRUE(r) << r.error();
  tw::core::testing::TempDir dir;
  write_raw(r->sectors, dir / "movie.str");
  ASSERT_EQ(run({kFfmpeg, "-nostdin", "-v", "error", "-f", "psxstr", "-i", (dir / "movie.str").string(), "-map",
                 "0:a:0", "-f", "s16le", "-c:a", "pcm_s16le", (dir / "sound.pcm").string()}),
            0);
  const Bytes theirs = read_all(dir / "sound.pcm");

  XaChannelHistory h;
  std::vector<std::int16_t> ours;
  std::set<int> shifts;
  for (std::uint32_t l = 0; l < r->stats.audio_sectors; ++l) {
    // Audio sector l sits in slot 8l + 7, and its payload follows the 8 subheader bytes.
    const std::uint8_t* payload = r->sectors.data() + (8ull * l + 7) * kStoredSectorBytes + 8;
    // A sector has 18 groups of 128 bytes with 8 sound units each. The unit parameters start at
    // byte 4 of a group, with the shift in the low four bits.
    for (std::size_t g = 0; g < 18; ++g)
      for (std::size_t u = 0; u < 8; ++u) shifts.insert(payload[g * 128 + 4 + u] & 15);
    decode_xa_sound_group(h, std::span<const std::uint8_t>(payload, kXaPayloadBytes), {4, true}, ours);
  }
  // Guards the test itself: if the sound led to a few shifts only, equal samples would prove
  // little.
  EXPECT_GE(shifts.size(), 6u);
  ASSERT_EQ(theirs.size(), ours.size() * 2);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(static_cast<std::int16_t>(load_u16le(theirs.data() + 2 * i)), ours[i]) << "sample " << i;
  }
}

// Unlike the sound, the pictures are compared by their distance, since decoders may round the
// inverse transform and the colour conversion differently.
TEST_F(FfmpegAnchor, MdecFramesDecodeAlikeInFfmpeg) {
  const std::uint16_t w = 160, h = 112;
  StrEncodeSettings s;
  s.width = w;
  s.height = h;
  const std::uint32_t frames = 6;
  const auto r = encode_str_movie(
      s, frames,
      [&](std::uint32_t b, std::uint32_t e) {
        std::vector<Bytes> v;
        for (std::uint32_t f = b; f < e; ++f) v.push_back(anchor_picture(w, h, f));
        return std::expected<std::vector<Bytes>, std::string>(std::move(v));
      },
      std::nullopt);
  ASSERT_TRUE(r) << r.error();
  tw::core::testing::TempDir dir;
  write_raw(r->sectors, dir / "movie.str");
  // With passthrough, ffmpeg writes the frames as they come, neither repeating nor dropping one to
  // keep a steady rate. The size check relies on it: 160 × 112 × 3 = 53,760 bytes, six times over.
  ASSERT_EQ(run({kFfmpeg, "-nostdin", "-v", "error", "-f", "psxstr", "-i", (dir / "movie.str").string(), "-map",
                 "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
                 (dir / "frames.rgb").string()}),
            0);
  const Bytes theirs = read_all(dir / "frames.rgb");
  const std::size_t frame_bytes = static_cast<std::size_t>(w) * h * 3;
  ASSERT_EQ(theirs.size(), frame_bytes * frames);

  const auto stored = std::make_shared<const Bytes>(r->sectors);
  const auto m = parse_str_movie([&](std::uint32_t j) { return expand_str_sector(*stored, j); }, 0,
                                 r->stats.sectors);
  ASSERT_TRUE(m);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const auto d = decode_movie_frame(MovieSource(stored), *m, f);
    ASSERT_TRUE(d) << d.error().text();
    double se = 0;
    for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p)
      for (std::size_t c = 0; c < 3; ++c) {
        // ffmpeg's pixels take 3 bytes and ours 4, so the two sides step differently and alpha is
        // left out.
        const double diff = static_cast<double>(theirs[f * frame_bytes + p * 3 + c]) - d->rgba[p * 4 + c];
        se += diff * diff;
      }
    // Identical frames make se zero and the result infinite, which passes. The 30 dB limit allows
    // a mean squared error of about 65.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / static_cast<double>(frame_bytes)));
    EXPECT_GE(psnr, 30.0) << "frame " << f;
  }
}

}  // namespace
}  // namespace tw::core::movie
