/*
 * Checks the pictures with programs that share no code with the encoder: pngcheck judges the file
 * and Pillow counts the drawn pixels. The readable cases are skipped where those tools are
 * missing, while the refusals run everywhere.
 */
#include "tw-core/kit/picture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/kit/capture.hpp"
#include "tw-core/testing/kit_chunks.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::kit {
namespace {

namespace fs = std::filesystem;

Prefab pictured_boxes() {
  CaptureOptions options;
  options.skip_ground = true;
  auto p = capture_prefab(testing::kit_source_chunk(12, 3), 7, {40, 40, 49, 49}, "boxes", options, nullptr);
  EXPECT_TRUE(p.has_value());
  return *p;
}

// pngcheck accepts the file, and Pillow reads it as an RGBA picture of
// w × h in which at least `min_drawn` pixels are not the blank background.
void check_elsewhere(const Bytes& png, std::uint32_t w, std::uint32_t h, std::uint32_t min_drawn) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "picture.png";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before pngcheck opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  EXPECT_EQ(testing::run_program_quietly({"/usr/bin/pngcheck", "-q", file.string()}), 0);
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "assert im.mode == 'RGBA' and im.size == (int(sys.argv[2]), int(sys.argv[3])), (im.mode, im.size)\n"
      "drawn = sum(1 for p in im.getdata() if p != (0, 0, 0, 0))\n"
      "assert drawn >= int(sys.argv[4]), drawn\n";
  // A failed Python assert ends the script with a nonzero status, which is how size, mode and
  // pixel count reach this test.
  EXPECT_EQ(testing::run_program_quietly({"/usr/bin/python3", "-c", script, file.string(), std::to_string(w),
                                          std::to_string(h), std::to_string(min_drawn)}),
            0);
}

bool tools_present() {
  // The checks run left to right, so Python is started only when it exists.
  return fs::exists("/usr/bin/pngcheck") && fs::exists("/usr/bin/python3") &&
         testing::run_program_quietly({"/usr/bin/python3", "-c", "import PIL"}) == 0;
}

TEST(PrefabPictures, PlanAndViewAreReadableElsewhere) {
  if (!tools_present()) GTEST_SKIP() << "pngcheck or python3-pil missing (tools/deps.sh installs them)";
  const Prefab prefab = pictured_boxes();
  struct Case {
    std::string what;
    std::optional<Bytes> png;
    std::uint32_t w, h, drawn;
  };
  // Seen from above, the tops of the 12 boxes (40 units square each) are
  // drawn, less a pixel of edge each way.
  const std::vector<Case> cases = {
      {"plan, 8 pixels a cell", prefab_preview_chunk(prefab, 8), 80, 80, 12 * 9 * 9},
      {"plan, 3 pixels a cell", prefab_preview_chunk(prefab, 3), 30, 30, 12 * 2 * 2},
      {"view, 96 pixels", prefab_view_picture(prefab, 96), 96, 96, 96 * 96 / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.png.has_value());
    check_elsewhere(*c.png, c.w, c.h, c.drawn);
  }
}

TEST(PrefabPictures, NoPictureForWhatCannotBePlaced) {
  Prefab too_wide = pictured_boxes();
  // 200 columns exceed the chunk's 128. The heights are resized to match, so the prefab passes the
  // shape check and is refused for its footprint.
  too_wide.area = {0, 0, 199, 0};
  too_wide.heights.assign(200, CellHeight::rel(0));
  Prefab broken = pictured_boxes();
  // This index lies far beyond the pool of a dozen boxes, so the shape check refuses it.
  broken.prims[0].prim.idx[0] = 60000;
  for (const Prefab* p : {&too_wide, &broken}) {
    EXPECT_FALSE(prefab_preview_chunk(*p, 8).has_value());
    EXPECT_FALSE(prefab_view_picture(*p, 96).has_value());
  }
  // Here the prefab is good and the zero scale alone is refused.
  EXPECT_FALSE(prefab_preview_chunk(pictured_boxes(), 0).has_value());
}

}  // namespace
}  // namespace tw::core::kit
