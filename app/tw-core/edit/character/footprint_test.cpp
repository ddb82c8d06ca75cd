/*
 * Checks the footprint of a one-triangle model against rectangles worked out by hand, then the
 * portability answer against image areas and bare rectangle lists. triangle_model supplies the
 * models: its page word selects the page and colour depth, and mode 0x20 leaves the texture bit
 * out.
 */
#include "tw-core/edit/character/footprint.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::edit::character {
namespace {

constexpr std::uint8_t kTexturedTriangle = 0x24;

// One textured triangle with u from 0 to 255 and v from 10 to 40, its colour
// table at (0, 480).
Bytes triangle_model(std::uint16_t page, std::uint8_t mode = kTexturedTriangle) {
  // The row sits above the six column bits, which stay 0.
  const std::uint32_t clut = 480u << 6;
  testing::TmdSpec spec;
  // The third corner, u 128 and v 16, lies between the other two and doesn't widen the box.
  spec.objects.push_back({3, 1, {{.output_length = 7, .input_words = 6, .mode = mode,
                                  .words = {0x0A00u | (clut << 16), 0x28FFu | (std::uint32_t{page} << 16), 0x1080u}}}});
  return testing::tmd_file(spec);
}

TEST(Footprint, TexelsAndColourTables) {
  struct Case {
    const char* what;
    Bytes model;
    std::vector<VramRect> want;
  };
  // u 0 to 255 spans 256 / 4 = 64 words at 4 bits, 128 at 8 bits and 256 in direct colour; v 10 to
  // 40 is 31 rows. Page bit 0x10 adds 256 to the row, giving 266.
  const Case cases[] = {
      {"4-bit on page 5", triangle_model(5), {{320, 10, 64, 31}, {0, 480, 16, 1}}},
      {"8-bit on page 5", triangle_model(5 | 0x80), {{320, 10, 128, 31}, {0, 480, 256, 1}}},
      {"direct colour, lower half", triangle_model(5 | 0x100 | 0x10), {{320, 266, 256, 31}}},
      {"untextured", triangle_model(5, 0x20), {}},
      {"not a model", Bytes{1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model_vram_footprint(c.model), c.want);
  }
}

TEST(Footprint, PortableOnlyInsideTheSystemImages) {
  const Bytes page = testing::tim_file({.flags = 0x08 | 0, .clut_rect = {0, 480, 16, 1}, .clut = std::vector<std::uint16_t>(16, 1),
                                        .image_rect = {320, 0, 64, 256}, .pixels = Bytes(64 * 2 * 256, 7)});
  const std::vector<ByteSpan> files{page, Bytes{0xFF, 0xFF}};
  const std::vector<VramRect> system = tim_vram_rects(files);
  EXPECT_EQ(system, (std::vector<VramRect>{{320, 0, 64, 256}, {0, 480, 16, 1}}));

  // Together the halves cover words 320 to 383, yet neither holds the 64-word rectangle by itself.
  const std::vector<VramRect> halves{{320, 0, 32, 256}, {352, 0, 32, 256}, {0, 480, 16, 1}};
  struct Case {
    const char* what;
    Bytes model;
    std::vector<VramRect> rects;
    bool portable;
  };
  // The 8-bit model fails on both counts: its texels need 128 words of a 64-word image, and its
  // colour table needs 256 entries where 16 are loaded.
  const Case cases[] = {
      {"inside", triangle_model(5), system, true},
      {"straddling two rectangles", triangle_model(5), halves, false},
      {"no system rectangles", triangle_model(5), {}, false},
      {"a wider row than the system's", triangle_model(5 | 0x80), system, false},
      {"untextured", triangle_model(5, 0x20), {}, true},
      {"not a model", Bytes{1, 2, 3}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model_is_portable(c.model, c.rects), c.portable);
  }
}

}  // namespace
}  // namespace tw::core::edit::character
