/*
 * Checks the scaled PNG against averages worked out here in a simpler way, and the refusal of
 * pictures without enough pixels. The PNG is decoded by outside programs, so an encoder and
 * decoder sharing one mistake can't agree by accident; where those programs are missing, that test
 * is skipped.
 */
#include "editor/commands/play/play_picture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;

// A picture whose pixel (x, y) is (x, y, x ^ y) with alpha 0.
protocol::reply::Picture gradient(std::uint32_t w, std::uint32_t h) {
  protocol::reply::Picture p{w, h, core::Bytes(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      // The casts wrap past 255, so x = 300 is stored as 44.
      px[0] = static_cast<std::uint8_t>(x);
      px[1] = static_cast<std::uint8_t>(y);
      px[2] = static_cast<std::uint8_t>(x ^ y);
      // Differs from the 255 the PNG must have, so a copied source alpha would show.
      px[3] = 0;
    }
  }
  return p;
}

bool have(const char* program) { return fs::exists(program); }

// The PNG's pixels as an outside decoder reads them: RGBA, rows from the top.
core::Bytes decoded_elsewhere(const core::Bytes& png, std::uint32_t w, std::uint32_t h) {
  core::testing::TempDir dir;
  const fs::path file = dir / "picture.png";
  const fs::path raw = dir / "picture.rgba";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  EXPECT_EQ(core::testing::run_program_quietly({"/usr/bin/pngcheck", "-q", file.string()}), 0);
  // The script checks mode and size before it writes the pixels. On a mismatch it exits with an
  // error and leaves no raw file, so the caller gets empty bytes and its comparison fails as well.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "assert im.mode == 'RGBA' and im.size == (int(sys.argv[3]), int(sys.argv[4])), (im.mode, im.size)\n"
      "open(sys.argv[2], 'wb').write(im.tobytes())\n";
  EXPECT_EQ(core::testing::run_program_quietly({"/usr/bin/python3", "-c", script, file.string(), raw.string(),
                                                std::to_string(w), std::to_string(h)}),
            0);
  std::ifstream in(raw, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(PlayPicture, ScaledByWholePixelBoxes) {
  if (!have("/usr/bin/pngcheck") || !have("/usr/bin/python3")) GTEST_SKIP() << "pngcheck or python3 missing";
  if (core::testing::run_program_quietly({"/usr/bin/python3", "-c", "import PIL"}) != 0) {
    GTEST_SKIP() << "python3-pil is not installed (tools/deps.sh installs it)";
  }
  const auto small = gradient(320, 240);
  const auto large = gradient(640, 480);
  struct Case {
    const char* what;
    const protocol::reply::Picture& source;
    std::uint32_t w, h;
    // One of box and step is 1 in each case, so a case either shrinks or enlarges.
    std::uint32_t box;  // source pixels per target pixel, each way
    std::uint32_t step;  // target pixels per source pixel, each way
  };
  const Case cases[] = {
      {"320 x 240 to the screenshot: 2 x 2 blocks", small, 640, 480, 1, 2},
      {"640 x 480 to a thumbnail: 4 x 4 averages", large, 160, 120, 4, 1},
  };
  for (const auto& c : cases) {
    const auto png = picture_png(c.source, c.w, c.h);
    ASSERT_TRUE(png) << c.what;
    core::Bytes expected(static_cast<std::size_t>(c.w) * c.h * 4);
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        std::uint32_t sum[3] = {0, 0, 0};
        for (std::uint32_t dy = 0; dy < c.box; ++dy) {
          for (std::uint32_t dx = 0; dx < c.box; ++dx) {
            // Enlarging with step 2 takes target x 5 to source x 2; shrinking with box 4 takes it
            // to source x 20 to 23.
            const std::uint32_t sx = x / c.step * c.box + dx;
            const std::uint32_t sy = y / c.step * c.box + dy;
            for (int k = 0; k < 3; ++k) sum[k] += c.source.rgba[(static_cast<std::size_t>(sy) * c.source.width + sx) * 4 + k];
          }
        }
        std::uint8_t* px = expected.data() + (static_cast<std::size_t>(y) * c.w + x) * 4;
        // Whole-number division rounds down, as the scaled picture must.
        for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(sum[k] / (c.box * c.box));
        px[3] = 255;  // opaque whatever the source alpha
      }
    }
    EXPECT_EQ(decoded_elsewhere(*png, c.w, c.h), expected) << c.what;
  }
}

TEST(PlayPicture, NoPictureWithoutPixels) {
  auto short_pixels = gradient(4, 4);
  // One byte less leaves 63: 63 / 4 is 15 whole pixels, and 15 / 4 is 3 full rows of the 4 needed.
  short_pixels.rgba.pop_back();
  const protocol::reply::Picture cases[] = {{0, 240, {}}, {320, 0, {}}, short_pixels};
  for (const auto& c : cases) EXPECT_FALSE(picture_png(c, 640, 480)) << c.width << "x" << c.height;
  // The same 4 x 4 picture with all its bytes is accepted, so the refusal above comes from the
  // missing byte.
  EXPECT_TRUE(picture_png(gradient(4, 4), 1, 1));
}

}  // namespace
}  // namespace tw::editor::commands
