/*
 * Checks the layout arithmetic, the font table and the two CPU images without a window or GPU.
 * Expected values are worked out by hand from small sizes, and the layout tests feed
 * native_placement's result into layout_quads as well as testing each alone. The font test
 * compares against a reference file and is skipped when that can't be opened.
 */
#include "app/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/font8x8.hpp"

namespace tw::remaster {
namespace {

TEST(RemasterLayout, PictureRowCentredBelowTheToolbar) {
  LayoutInputs in;
  // The width would allow a row 375 high, so the height of 300 decides: two areas of 400 leave 100
  // on either side.
  in.width = 1000;
  in.height = 300;
  auto q = layout_quads(in);
  EXPECT_EQ(q[0], (Quad{100, 0, 400, 300}));
  EXPECT_EQ(q[1], (Quad{500, 0, 400, 300}));
  EXPECT_EQ(q[2], (Quad{500, 0, 400, 300}));
  EXPECT_EQ(q[3], (Quad{8, 8, 1, 1}));

  in.beside_hidden = true;  // native only: the area alone, centred
  in.aspect = 16.0 / 9.0;
  // Toolbar and height grow by 40 together, so the row stays 300 high and only its top moves.
  in.toolbar = 40;
  in.height = 340;
  in.overlay_width = 100;
  in.overlay_height = 20;
  q = layout_quads(in);
  EXPECT_EQ(q[0].width, 0);
  EXPECT_NEAR(q[1].x, (1000 - 16.0 / 9.0 * 300) / 2, 1e-9);
  EXPECT_EQ(q[1].y, 40);
  EXPECT_NEAR(q[2].width, 400, 1e-9);  // the CPU picture stays 4:3, centred
  EXPECT_NEAR(q[2].x + q[2].width / 2, 500, 1e-9);
  EXPECT_EQ(q[3], (Quad{8, 48, 100, 20}));
}

TEST(RemasterLayout, OverlayScaleByWindowHeight) {
  // The pairs sit on both sides of each step, and 4000 shows the cap at 3.
  for (auto [height, scale] : std::initializer_list<std::pair<double, double>>{
           {300, 1}, {719, 1}, {720, 2}, {1079, 2}, {1080, 3}, {4000, 3}}) {
    LayoutInputs in;
    in.width = 800;
    in.height = height;
    in.overlay_width = 10;
    in.overlay_height = 5;
    const auto q = layout_quads(in);
    EXPECT_EQ(q[3].width, 10 * scale) << height;
  }
}

TEST(RemasterLayout, GpuNativePictureFollowsItsPlacement) {
  // The picture spans x -10 to 190 and y 20 to 120, and the canvas cuts it to 0 to 160 and 20 to
  // 100. Sampling therefore runs from 10/200 to 170/200 across and from 0 to 80/100 down.
  const auto view = native_placement(-10, 20, 200, 100, 160, 100);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->placement, (Rect{0, 0.2, 1, 1}));
  EXPECT_EQ(view->sampling, (Rect{0.05, 0, 0.85, 0.8}));
  EXPECT_FALSE(native_placement(200, 0, 10, 10, 160, 100).has_value());
  // Starting exactly on the canvas's lower edge already counts as outside.
  EXPECT_FALSE(native_placement(0, 100, 10, 10, 160, 100).has_value());
  LayoutInputs in;
  in.width = 1000;
  in.height = 300;
  in.beside_hidden = true;
  in.native_view = view;
  const auto q = layout_quads(in);
  // The area is 300 high, so the placement's 0.2 to 1 becomes 60 to 300.
  EXPECT_NEAR(q[2].y, 60, 1e-9);
  EXPECT_NEAR(q[2].height, 240, 1e-9);
  EXPECT_EQ(q[2].texture, view->sampling);
}

// A quad magnifies when it is at least as large as the part of the texture
// it samples, in both directions.
TEST(RemasterLayout, MagnifyingQuads) {
  struct Case {
    Quad quad;
    double width, height;
    bool magnifies;
  };
  // Only the sampled share counts: half of 1280 needs 640 pixels, so 400 is too few, while a
  // quarter needs 320 and just gets them.
  for (const Case& c : {
           Case{Quad{0, 0, 640, 480}, 320, 240, true},
           Case{Quad{0, 0, 320, 240}, 320, 240, true},   // texel for pixel
           Case{Quad{0, 0, 319, 480}, 320, 240, false},  // narrower than the picture
           Case{Quad{0, 0, 640, 239}, 320, 240, false},
           Case{Quad{0, 0, 400, 300, Rect{0.25, 0, 0.75, 1}}, 1280, 300, false},
           Case{Quad{0, 0, 320, 300, Rect{0.25, 0, 0.5, 1}}, 1280, 300, true},  // a quarter of it sampled
           Case{Quad{0, 0, 0, 240}, 320, 240, false},    // the original hidden: nothing either way
       }) {
    EXPECT_EQ(magnifies(c.quad, c.width, c.height), c.magnifies) << c.quad.width << " x " << c.quad.height;
  }
}

TEST(RemasterLayout, VerticesInClipSpace) {
  const std::array<Quad, 4> quads{Quad{0, 0, 100, 50}, Quad{50, 25, 50, 25}, Quad{}, Quad{}};
  const auto v = quad_vertices(quads, 100, 50);
  EXPECT_EQ(sizeof v, 384u);
  // Vertices 0 and 2 are opposite corners, top left and bottom right, at four floats each.
  EXPECT_EQ((std::array<float, 8>{v[0], v[1], v[2], v[3], v[8], v[9], v[10], v[11]}),
            (std::array<float, 8>{-1, 1, 0, 0, 1, -1, 1, 1}));
  EXPECT_EQ((std::array<float, 2>{v[24], v[25]}), (std::array<float, 2>{0, 0}));  // quad 1 starts at the centre
  EXPECT_NEAR(window_aspect(1280, 760, 40, false), 1280.0 / 720 - 4.0 / 3.0, 1e-12);
  // A height of 0 is raised to 1, so the ratio is 100 / 1 instead of a division by zero.
  EXPECT_EQ(window_aspect(100, 0, 0, true), 100);
}

TEST(RemasterText, FontIsTheSharedTable) {
  std::ifstream in(TW_FONT8X8_REFERENCE);
  if (!in) GTEST_SKIP() << "no reference font table at " << TW_FONT8X8_REFERENCE;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    // Entries are a hexadecimal code point followed by eight row bytes; other lines are skipped.
    if (!line.starts_with("U+")) continue;
    std::istringstream fields(line.substr(2));
    unsigned cp = 0;
    fields >> std::hex >> cp;
    for (int i = 0; i < 8; ++i) {
      unsigned byte = 0;
      fields >> std::hex >> byte;
      EXPECT_EQ(kFont8x8.at(cp)[i], byte) << cp;
    }
    ++rows;
  }
  // Without this count a file holding no entries would pass.
  EXPECT_EQ(rows, 128);
}

TEST(RemasterText, LinesInCells) {
  const RgbaImage none = text_image({});
  EXPECT_EQ(none.width, 16u);
  EXPECT_EQ(none.height, 16u);
  // The accented letter takes two bytes in UTF-8 but one cell, so the width is that of three
  // characters.
  const RgbaImage img = text_image({"!", "a\u00e9b"});
  EXPECT_EQ(img.width, 8u * 3 + 8);
  EXPECT_EQ(img.height, 26u);
  auto px = [&](std::uint32_t x, std::uint32_t y) {
    const auto* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> ink{236, 233, 226, 255}, box{8, 9, 12, 190};
  // "!" row 0 is 0x18: pixels 3 and 4 of the cell at (4, 3).
  EXPECT_EQ(px(4 + 3, 3), ink);
  EXPECT_EQ(px(4 + 2, 3), box);
  // The second character of line 2 is above 127: an empty cell.
  for (std::uint32_t y = 13; y < 21; ++y) {
    for (std::uint32_t x = 12; x < 20; ++x) EXPECT_EQ(px(x, y), box);
  }
}

TEST(RemasterText, PlaceholderGridAndCaption) {
  const RgbaImage p = placeholder_image();
  ASSERT_EQ(p.pixels.size(), 320u * 240 * 4);
  auto rgb = [&](std::uint32_t x, std::uint32_t y) {
    const auto* q = &p.pixels[(std::size_t{y} * 320 + x) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  EXPECT_EQ(rgb(0, 5), (std::array<int, 4>{30, 32, 40, 255}));
  // Here only x is a multiple of 32, and one coordinate is enough for a grid line.
  EXPECT_EQ(rgb(64, 200), (std::array<int, 4>{30, 32, 40, 255}));
  EXPECT_EQ(rgb(33, 33), (std::array<int, 4>{17, 18, 23, 255}));
  EXPECT_EQ(rgb(20, 107), (std::array<int, 4>{8, 9, 12, 190}));  // the caption's box, 280 x 26 at (20, 107)
  EXPECT_EQ(rgb(19, 107), (std::array<int, 4>{17, 18, 23, 255}));
}

}  // namespace
}  // namespace tw::remaster
