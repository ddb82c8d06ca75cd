// A 30-second 320 × 240 clip with its sound brought in as a game movie (PNG
// frames and a WAV, fitted, encoded, read back and one frame checked) against
// FFmpeg encoding the same PNG files and WAV as MPEG-1 with every frame a key
// frame (at 15 frames a second, which MPEG-1 allows only as an extension), in
// the same run: prints "import ratio I" (goal: at most 6).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run_timing.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/movie/movie_import.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/str_runs.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace {

using namespace tw::core;

// Fixed at 320 × 240, the same size as the movie being replaced.
constexpr std::uint16_t kWidth = 320;
constexpr std::uint16_t kHeight = 240;
// The frame count hangs on 15 frames a second: 30 seconds give 450 frames. The same 15 is passed
// to ffmpeg as -framerate, so changing one alone would make its pictures run longer or shorter
// than the sound.
const std::uint32_t kSeconds = tw::bench::sized<std::uint32_t>(30, 1);
const std::uint32_t kFrames = kSeconds * 15;

// Draws frame f as RGBA: a disc of radius 30 (30 squared is the 900 below) over a drifting
// gradient. The centre starts at x = 40 and moves half a pixel a frame, so at f = 449 it is at
// 264.5 and the disc is still wholly inside the picture.
Bytes clip_picture(std::uint32_t f) {
  Bytes p(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* px = p.data() + (y * kWidth + x) * 4;
      const double dx = static_cast<double>(x) - 40.0 - f * 0.5, dy = static_cast<double>(y) - 120.0;
      const bool in = dx * dx + dy * dy < 900;
      // The divisor keeps the red ramp within a byte: with 450 frames x + f reaches 319 + 449 =
      // 768, and 768 * 255 / 770 is 254.
      px[0] = static_cast<std::uint8_t>(in ? 230 : (x + f) * 255 / (kWidth + kFrames));
      px[1] = static_cast<std::uint8_t>(in ? 40 : y * 255 / kHeight);
      // Stays between 38 and 218, so the cast to a byte never wraps.
      px[2] = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(x * y + f * 40) / 900.0));
      px[3] = 255;
    }
  }
  return p;
}

void write_bytes_to(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are handed to the
  // file system before ffmpeg opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
#ifndef TW_FFMPEG
  std::printf("ffmpeg is not installed (tools/deps.sh): no anchor to measure against\n");
  return 1;
#else
  testing::TempDir dir;
  std::vector<Bytes> pngs;
  pngs.reserve(kFrames);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    // Each frame is kept in memory for the import and written to disk for ffmpeg, so both sides
    // start from the same PNG bytes and the PNG encoding is timed for neither.
    pngs.push_back(*edit::encode_png_rgba(kWidth, kHeight, clip_picture(f)));
    write_bytes_to(dir / fmt::format("frame{:04}.png", f + 1), pngs.back());
  }
  std::vector<std::int16_t> tone;
  for (std::uint32_t i = 0; i < 44100 * kSeconds; ++i) {
    // The peak is 8000 + 3000 = 11000, well inside 16 bits, also when negated for the second
    // channel.
    const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0017));
    tone.push_back(v);
    tone.push_back(static_cast<std::int16_t>(-v));
  }
  const Bytes wav = testing::wav_pcm16(tone, 2, 44100);
  write_bytes_to(dir / "sound.wav", wav);

  // The movie being replaced: one 320 × 240 frame.
  const auto old_stored = std::make_shared<const Bytes>(
      testing::str_run(testing::str_frame_sectors(1, Bytes(900, 0x11), kWidth, kHeight)));
  // The parser asks for sectors by index and the lambda expands each from its stored form; the
  // count is the stored size divided by the size of one stored sector.
  const auto old = movie::parse_str_movie([&](std::uint32_t j) { return movie::expand_str_sector(*old_stored, j); },
                                          0, static_cast<std::uint32_t>(old_stored->size() / movie::kStoredSectorBytes));
  if (!old) {
    std::printf("the movie to replace does not parse\n");
    return 1;
  }

  std::size_t sink = 0;
  // The timed lambdas cannot return from main, so they raise this flag, which is read once both
  // have run.
  bool failed = false;
  const double ours = tw::bench::seconds_per_run([&] {
    auto r = edit::movie::import_movie_frames(*old, old_stored, pngs, ByteSpan(wav), edit::movie::FitMode::Contain);
    if (!r) {
      std::printf("the import failed: %s\n", r.error().message.c_str());
      failed = true;
      return;
    }
    sink += r->new_sectors.size();
  });
  const double theirs = tw::bench::seconds_per_run([&] {
    // The time covers starting the process, reading the inputs and writing clip.mpg. -y is needed
    // because repeated runs write the same output file.
    const int status = testing::run_program_quietly(
        {TW_FFMPEG, "-nostdin", "-v", "error", "-y", "-framerate", "15", "-i", (dir / "frame%04d.png").string(), "-i",
         (dir / "sound.wav").string(), "-c:v", "mpeg1video", "-strict", "unofficial", "-g", "1", "-q:v", "4", "-c:a", "mp2", "-ar", "44100",
         (dir / "clip.mpg").string()});
    if (status != 0) {
      std::printf("ffmpeg failed (%d)\n", status);
      failed = true;
    }
  });
  // Checked before the ratio, since a run that stopped early would give a meaningless time.
  if (failed) return 1;
  std::printf("%u frames of %u x %u with %u s of sound: import %.2f s, ffmpeg MPEG-1 intra %.2f s (%zu)\n", kFrames,
              kWidth, kHeight, kSeconds, ours, theirs, sink);
  std::printf("import ratio %.2f (goal <= 6)\n", ours / theirs);
  tw::bench::judge_goal(ours / theirs <= 6, "movie import within 6 x ffmpeg's MPEG-1 intra");
  return 0;
#endif
}
