// A texture import with a new palette: a 256 x 256 photo-like picture into a
// 4-bit TIM, against ImageMagick reducing the same picture to 16 colours
// (`convert -colors 16`) in the same run, in time and in colour error (mean
// OKLab distance of every pixel to the colour it got). Goal: time at most
// 1 x. The error is the import's result: above 1.1 x it is a wrong result,
// and the benchmark fails.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_timing.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/quantise.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/run_program.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;
namespace tex = edit::teximport;

constexpr std::uint32_t kSide = 256;

// Smooth gradients, a few soft blobs and a little grain: like a photograph.
Bytes photo() {
  Bytes rgba(kSide * kSide * 4);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double grain = static_cast<double>(seed >> 24) / 255.0 * 12 - 6;
      const double blob = 90 * std::exp(-((x - 80.0) * (x - 80.0) + (y - 150.0) * (y - 150.0)) / 1800.0);
      const double r = 40 + 0.6 * x + blob + grain, g = 60 + 0.5 * y + 0.3 * blob + grain,
                   b = 150 - 0.3 * x + 0.2 * y + grain;
      std::uint8_t* p = &rgba[(y * kSide + x) * 4];
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return rgba;
}

double mean_error(const Bytes& want, const Bytes& got) {
  double sum = 0;
  for (std::size_t i = 0; i + 3 < want.size(); i += 4) {
    const tex::Lab a = tex::oklab_from_srgb({want[i], want[i + 1], want[i + 2]});
    const tex::Lab b = tex::oklab_from_srgb({got[i], got[i + 1], got[i + 2]});
    sum += std::sqrt(tex::lab_distance_squared(a, b));
  }
  return sum / (want.size() / 4);
}

Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
  const Bytes picture = photo();
  const Bytes png = *edit::encode_png_rgba(kSide, kSide, picture);
  testing::TimSpec spec;
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 16, 1};
  spec.clut = std::vector<std::uint16_t>(16, 0x1234);
  spec.image_rect = {512, 0, kSide / 4, kSide};
  spec.pixels = Bytes(kSide / 4 * kSide * 2, 0);
  const Bytes tim = testing::tim_file(spec);

  const auto dir = std::filesystem::temp_directory_path() / "tw-tex-import-bench";
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "in.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }

  double ours = 1e30, theirs = 1e30;
  tex::TexImport imported;
  for (int round = 0; round < 5; ++round) {
    auto start = Clock::now();
    imported = *tex::import_png_to_tim(tim, 0, png, 0, 0, true);
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    const int status = testing::run_program_quietly({"/usr/bin/env", "convert", (dir / "in.png").string(), "-dither",
                                                     "None", "-colors", "16", "-depth", "8",
                                                     "rgba:" + (dir / "out.rgba").string()});
    theirs = std::min(theirs, std::chrono::duration<double>(Clock::now() - start).count());
    if (status != 0) {
      std::printf("ImageMagick's convert did not run (status %d)\n", status);
      return 2;
    }
  }
  // The share of the colour reduction alone.
  std::vector<tex::Rgb> colours;
  for (std::size_t i = 0; i < picture.size(); i += 4) colours.push_back({picture[i], picture[i + 1], picture[i + 2]});
  double reduce = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    const auto made = tex::quantise_colours(colours, 16);
    reduce = std::min(reduce, std::chrono::duration<double>(Clock::now() - start).count());
    if (made.empty()) return 2;
  }
  const auto back = container::parse_tim(imported.file);
  const Bytes ours_rgba = container::tim_to_rgba(*back, 0, 0);
  const Bytes theirs_rgba = read_all(dir / "out.rgba");
  std::filesystem::remove_all(dir);
  const double our_error = mean_error(picture, ours_rgba), their_error = mean_error(picture, theirs_rgba);
  std::printf("convert -colors 16        %8.3f ms  (anchor), error %.4f\n", theirs * 1e3, their_error);
  std::printf("of which quantise_colours %8.3f ms, the whole import %8.3f ms\n", reduce * 1e3, ours * 1e3);
  std::printf("tex import time R %.2f x  (goal <= 1)\n", ours / theirs);
  std::printf("tex import error R %.2f x  (at most 1.1, else a wrong result)\n", our_error / their_error);
  tw::bench::judge_goal(ours / theirs <= 1.0, "tex import no slower than ImageMagick's convert");
  // The error is the import's result, not its speed: worse than the goal is a wrong result.
  if (our_error / their_error > 1.1) {
    std::fprintf(stderr, "the import's colour error is %.2f x ImageMagick's (at most 1.1)\n", our_error / their_error);
    return 1;
  }
  return 0;
}
