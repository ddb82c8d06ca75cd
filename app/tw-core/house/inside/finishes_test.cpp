#include "tw-core/house/inside/finishes.hpp"

#include <gtest/gtest.h>

namespace tw::core::house {
namespace {

// A 4-bit page image at VRAM (x, y), w words (4 w texels) by h rows.
container::Tim page(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  container::Tim tim;
  tim.image = {x, y, w, h};
  tim.width = 4u * w;
  tim.height = h;
  tim.bpp = 4;
  return tim;
}

// The three interior areas' pages as the layout of the finish table has them.
container::Tim page_of(std::uint32_t chunk) {
  switch (chunk) {
    case 324: return page(640, 0, 64, 512);
    case 327: return page(832, 256, 64, 256);
    default: return page(768, 0, 64, 256);
  }
}

TEST(InsideFinishes, EveryFinishLiesOnItsPage) {
  for (const InsideFinish& f : inside_finishes()) {
    SCOPED_TRACE(f.id);
    const auto rect = finish_page_rect(f, page_of(f.chunk));
    ASSERT_TRUE(rect.has_value()) << rect.error().message;
    EXPECT_EQ(rect->w, f.uv[2] - f.uv[0]);
    EXPECT_EQ(rect->h, f.uv[3] - f.uv[1]);
    EXPECT_EQ(rect->clut, f.clut);
  }
  const auto green = finish_page_rect(*find_inside_finish("rug-green"), page_of(324));
  const auto red = finish_page_rect(*find_inside_finish("rug-red"), page_of(324));
  ASSERT_TRUE(green && red);
  EXPECT_EQ(*green, (FinishRect{128, 320, 191, 383, 0x7B03, 63, 63}));
  EXPECT_EQ(red->top, green->top);
  EXPECT_NE(red->clut, green->clut);
  EXPECT_EQ(finish_page_rect(*find_inside_finish("earth"), page_of(327))->top, 160);

  ASSERT_NE(find_inside_finish("planks"), nullptr);
  EXPECT_EQ(find_inside_finish("planks")->clut, 0x7982);
  for (const char* id : {"Planks", "planks ", "plank", ""}) EXPECT_EQ(find_inside_finish(id), nullptr) << id;
}

TEST(InsideFinishes, APageOfAnotherLayoutIsRefused) {
  const InsideFinish& logs = *find_inside_finish("logs");        // rows 0..95 of page x 640
  const InsideFinish& beam = *find_inside_finish("logs-beam");   // columns 192..255
  const InsideFinish& rug = *find_inside_finish("rug-green");    // rows 256 + 64..127
  struct Case {
    const InsideFinish* finish;
    container::Tim page;
  };
  const Case cases[] = {
      {&logs, page(641, 0, 64, 512)},  // one column off the page corner
      {&logs, page(640, 1, 64, 512)},  // starts below the rectangle's top
      {&logs, page(640, 0, 64, 95)},   // ends above its bottom
      {&rug, page(640, 0, 64, 256)},   // the upper half only
      {&beam, page(640, 0, 48, 512)},  // 192 texels wide: the columns run past it
  };
  for (const Case& c : cases) {
    const auto rect = finish_page_rect(*c.finish, c.page);
    ASSERT_FALSE(rect.has_value());
    EXPECT_EQ(rect.error().code, "INSIDE_FINISH");
  }
  EXPECT_EQ(finish_page_rect(logs, page(641, 0, 64, 512)).error().message,
            "Finish \u201clogs\u201d isn't on chunk 324's page.");
  EXPECT_TRUE(finish_page_rect(logs, page(640, 0, 64, 96)).has_value());
}

}  // namespace
}  // namespace tw::core::house
