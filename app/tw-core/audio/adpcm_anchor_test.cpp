// The SPU ADPCM decoder against an independent one: FFmpeg's (the `ffmpeg`
// program reading a VAG file). FFmpeg rounds its prediction differently, so
// the two agree closely but not to the sample.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::audio {
namespace {

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A mono VAG file: "VAGp", version 0x20, reserved, data size and rate as
// big-endian u32, a 16-byte name, the ADPCM data from byte 48.
Bytes vag_file(ByteSpan adpcm, std::uint32_t rate) {
  Bytes out(48, 0);
  const auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  out[0] = 'V';
  out[1] = 'A';
  out[2] = 'G';
  out[3] = 'p';
  be32(4, 0x20);
  be32(12, static_cast<std::uint32_t>(adpcm.size()));
  be32(16, rate);
  out.insert(out.end(), adpcm.begin(), adpcm.end());
  return out;
}

std::vector<std::int16_t> ffmpeg_decode(const std::filesystem::path& in) {
  const std::string cmd = "ffmpeg -v error -nostdin -f vag -i '" + in.string() + "' -f s16le -acodec pcm_s16le -";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(cmd.c_str(), "r"), &pclose);
  std::vector<std::int16_t> out;
  if (!pipe) return out;
  std::int16_t buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, sizeof(std::int16_t), 4096, pipe.get())) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

TEST(SpuAdpcmAnchor, AgreesWithFfmpegsDecoder) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // A chord with noise and a loud burst, so every filter and many shifts occur.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 300);
  std::vector<std::int16_t> pcm(44100);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i) / 44100;
    double v = 6000 * std::sin(2 * std::numbers::pi * 220 * t) + 4000 * std::sin(2 * std::numbers::pi * 1330 * t) +
               noise(rng);
    if (i > 20000 && i < 24000) v *= 2.5;  // loud but unclipped: FFmpeg keeps unclamped history
    pcm[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  const Bytes adpcm = encode_spu_adpcm(pcm, false, 0);
  const auto ours = decode_spu_adpcm(adpcm).pcm;

  testing::TempDir dir;
  {
    const Bytes vag = vag_file(adpcm, 44100);
    std::ofstream(dir / "a.vag", std::ios::binary).write(reinterpret_cast<const char*>(vag.data()),
                                                          static_cast<std::streamsize>(vag.size()));
  }
  const auto theirs = ffmpeg_decode(dir / "a.vag");
  ASSERT_GE(theirs.size(), ours.size());
  double sig = 0;
  double err = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    sig += double(theirs[i]) * theirs[i];
    err += (double(theirs[i]) - ours[i]) * (double(theirs[i]) - ours[i]);
  }
  const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
  EXPECT_GE(snr, 45.0);
}

}  // namespace
}  // namespace tw::core::audio
