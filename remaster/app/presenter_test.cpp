#include "app/presenter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/toolbar.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/testing/temp_dir.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace tw::remaster {
namespace {

// A presenter drawing off screen on whatever device there is (the CPU one
// on machines without a GPU), with every validation message kept.
struct Validated {
  std::vector<std::string> messages;
  std::unique_ptr<Presenter> presenter;

  explicit Validated(std::uint32_t width = 640, std::uint32_t height = 480,
                     VkFormat format = VK_FORMAT_R8G8B8A8_UNORM) {
    PresenterOptions options;
    options.width = width;
    options.height = height;
    options.offscreen_format = format;
    options.device.on_validation_message = [this](std::string_view m) { messages.emplace_back(m); };
    auto made = Presenter::create(std::move(options));
    if (!made) ADD_FAILURE() << made.error();
    if (made) presenter = std::move(*made);
  }
  ~Validated() {
    presenter.reset();
    for (const auto& m : messages) ADD_FAILURE() << "validation: " << m;
  }
};

using Pixel = std::array<int, 4>;

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// `src` blended over the opaque `dst` as the quads blend.
Pixel over(Pixel src, Pixel dst) {
  Pixel out;
  for (int c = 0; c < 3; ++c) out[c] = (src[c] * src[3] + dst[c] * (255 - src[3]) + 127) / 255;
  out[3] = 255;
  return out;
}

bool near(Pixel a, Pixel b) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(a[c] - b[c]) > 1) return false;
  }
  return true;
}

constexpr Pixel kClear{9, 9, 11, 255};

// The first frame at 640 x 480 with the original beside: the original's
// quad is (0, 120, 320, 240) and still empty, the native area is
// (320, 120, 320, 240) and shows the placeholder texel for pixel over black.
RgbaImage expected_first_frame() {
  const RgbaImage placeholder = placeholder_image();
  RgbaImage want{640, 480, {}};
  for (std::uint32_t y = 0; y < 480; ++y) {
    for (std::uint32_t x = 0; x < 640; ++x) {
      Pixel p = kClear;
      if (x >= 320 && y >= 120 && y < 360) p = over(at(placeholder, x - 320, y - 120), {0, 0, 0, 255});
      want.pixels.insert(want.pixels.end(), p.begin(), p.end());
    }
  }
  return want;
}

void expect_frame(const RgbaImage& got, const RgbaImage& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  int wrong = 0;
  for (std::uint32_t y = 0; y < want.height && wrong < 5; ++y) {
    for (std::uint32_t x = 0; x < want.width && wrong < 5; ++x) {
      const Pixel w = at(want, x, y), g = at(got, x, y);
      // Within rounding of the blend.
      if (!near(g, w)) {
        ++wrong;
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << g[0] << " " << g[1] << " " << g[2] << " " << g[3]
                      << ", wanted " << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
      }
    }
  }
}

TEST(RemasterPresenter, FirstFrameIsTheClearColourAndThePlaceholderInEitherByteOrder) {
  for (VkFormat format : {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM}) {
    SCOPED_TRACE(format);
    Validated v(640, 480, format);
    ASSERT_TRUE(v.presenter);
    EXPECT_FALSE(v.presenter->adapter_description().empty());
    const RgbaImage frame = v.presenter->capture_frame();
    expect_frame(frame, expected_first_frame());
    // The placeholder's grid lines, opaque, land exactly.
    EXPECT_EQ(at(frame, 320, 200), (Pixel{30, 32, 40, 255}));
    EXPECT_EQ(at(frame, 321, 121), (Pixel{17, 18, 23, 255}));
    EXPECT_EQ(at(frame, 320 + 32, 121), (Pixel{30, 32, 40, 255}));
  }
}

TEST(RemasterPresenter, QuadsShowTheOriginalOverlayAndNativePictures) {
  Validated v;
  ASSERT_TRUE(v.presenter);
  Presenter& p = *v.presenter;
  // A 4 x 3 original: every texel becomes an 80 x 80 block.
  std::vector<std::uint8_t> original;
  for (int i = 0; i < 12; ++i) original.insert(original.end(), {std::uint8_t(20 * i), 100, std::uint8_t(250 - 20 * i), 255});
  p.upload_slot(Slot::original, original, 4, 3);
  const RgbaImage text = text_image({"A"});
  p.upload_slot(Slot::overlay, text.pixels, text.width, text.height);
  RgbaImage frame = p.capture_frame();
  for (int ty = 0; ty < 3; ++ty) {
    for (int tx = 0; tx < 4; ++tx) {
      const int i = ty * 4 + tx;
      const Pixel want{20 * i, 100, 250 - 20 * i, 255};
      for (auto [dx, dy] : {std::pair{0, 0}, {79, 0}, {0, 79}, {79, 79}, {40, 40}}) {
        EXPECT_EQ(at(frame, 80 * tx + dx, 120 + 80 * ty + dy), want) << tx << "," << ty;
      }
    }
  }
  // The overlay at (8, 8), one pixel a texel below 720 pixels of height.
  for (std::uint32_t y = 0; y < text.height; ++y) {
    for (std::uint32_t x = 0; x < text.width; ++x) {
      const Pixel t = at(text, x, y);
      const Pixel want = t[3] == 255 ? t : over(t, kClear);
      ASSERT_TRUE(near(at(frame, 8 + x, 8 + y), want)) << x << "," << y;
    }
  }
  EXPECT_EQ(at(frame, 8 + 16, 8), kClear);

  // A 2 x 2 GPU picture one texel left of a 2 x 2 canvas: its right column
  // fills the left half of the native area.
  auto native = std::make_shared<gpu::Texture>(p.device(), 2, 2, VK_FORMAT_R8G8B8A8_UNORM,
                                               VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  gpu::Buffer staging(p.device(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  const std::vector<std::uint8_t> texels = {1, 2, 3, 255, 200, 0, 0, 255, 4, 5, 6, 255, 0, 200, 0, 255};
  native->upload(texels, staging);
  p.show_native_texture(native, 2, 2, 2, 2, -1, 0);
  p.show_native_texture(native, 2, 2, 2, 2, 5, 0);  // nothing inside: unchanged
  frame = p.capture_frame();
  EXPECT_EQ(at(frame, 320, 120), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(frame, 479, 239), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(frame, 320, 240), (Pixel{0, 200, 0, 255}));
  EXPECT_EQ(at(frame, 480, 200), (Pixel{0, 0, 0, 255}));  // the backdrop
  EXPECT_EQ(at(frame, 639, 359), (Pixel{0, 0, 0, 255}));

  // A CPU image replaces the GPU picture; empty and short images are ignored.
  const std::vector<std::uint8_t> blue = {0, 0, 255, 255};
  p.upload_slot(Slot::native_image, blue, 1, 1);
  p.upload_slot(Slot::native_image, blue, 0, 1);
  p.upload_slot(Slot::native_image, blue, 2, 1);
  frame = p.capture_frame();
  EXPECT_EQ(at(frame, 320, 120), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(frame, 639, 359), (Pixel{0, 0, 255, 255}));
}

TEST(RemasterPresenter, ZeroSizeKeepsOnePixel) {
  Validated v;
  ASSERT_TRUE(v.presenter);
  v.presenter->resize_surface(0, 0);
  const RgbaImage frame = v.presenter->capture_frame();
  EXPECT_EQ(frame.width, 1u);
  EXPECT_EQ(frame.height, 1u);
  v.presenter->resize_surface(1000, 300);  // the row starts at x0 = 100
  const RgbaImage wide = v.presenter->capture_frame();
  EXPECT_EQ(at(wide, 99, 150), kClear);
  EXPECT_EQ(at(wide, 500, 0), (Pixel{30, 32, 40, 255}));  // the placeholder's first row
}

// The toolbar pass over the frame, with both palettes and twice the pixels
// per point; hidden, the frame below shows again.
TEST(RemasterPresenter, ToolbarPassDrawsThePanelOverTheFrame) {
  Validated v(800, 300);
  ASSERT_TRUE(v.presenter);
  Presenter& p = *v.presenter;
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DeltaTime = 1.0f / 60;
  const ToolbarFonts fonts = setup_toolbar_fonts();
  p.take_toolbar_atlas();
  const RgbaImage plain = p.capture_frame();
  struct Case {
    bool dark;
    float scale;
  };
  for (const Case c : {Case{true, 1}, Case{false, 1}, Case{true, 2}}) {
    SCOPED_TRACE(c.dark);
    io.DisplaySize = ImVec2(800 / c.scale, 300 / c.scale);
    ViewSettings s;
    ImGui::NewFrame();
    const float height = toolbar_panel(fonts, c.dark, s);
    ImGui::Render();
    p.update_toolbar_paint(ImGui::GetDrawData(), c.scale);
    p.toolbar_height = height * c.scale;
    const RgbaImage frame = p.capture_frame();
    const ToolbarPalette palette = toolbar_palette(c.dark);
    const Pixel fill{palette.background[0], palette.background[1], palette.background[2], 255};
    // Inside the panel's margin, left and right; below it the frame.
    EXPECT_EQ(at(frame, static_cast<std::uint32_t>(6 * c.scale), static_cast<std::uint32_t>(20 * c.scale)), fill);
    EXPECT_EQ(at(frame, 799 - static_cast<std::uint32_t>(6 * c.scale), static_cast<std::uint32_t>(35 * c.scale)), fill);
    const auto below = static_cast<std::uint32_t>(41 * c.scale);
    EXPECT_NE(at(frame, 6, below), fill);
    // The title's text is drawn in (about, when magnified) the text colour on its row.
    bool text_seen = false;
    for (std::uint32_t x = static_cast<std::uint32_t>(12 * c.scale); x < 100 * c.scale && !text_seen; ++x) {
      for (std::uint32_t y = 0; y < 40 * c.scale && !text_seen; ++y) {
        const Pixel px = at(frame, x, y);
        text_seen = std::abs(px[0] - palette.text[0]) <= 16 && std::abs(px[1] - palette.text[1]) <= 16 &&
                    std::abs(px[2] - palette.text[2]) <= 16;
      }
    }
    EXPECT_TRUE(text_seen);
  }
  // Hidden: no paint, the frame as it was without a toolbar.
  ViewSettings hidden;
  hidden.toolbar = false;
  ImGui::NewFrame();
  toolbar_panel(fonts, true, hidden);
  ImGui::Render();
  p.update_toolbar_paint(ImGui::GetDrawData(), 1);
  p.toolbar_height = 0;
  const RgbaImage again = p.capture_frame();
  EXPECT_EQ(again.pixels, plain.pixels);
  p.update_toolbar_paint(nullptr, 1);
  ImGui::DestroyContext(context);
}

// The overlay's lines as the GPU draws them, checked by ImageMagick against
// the CPU text image over the clear colour (cropped from the frame at 8, 8).
TEST(RemasterPresenter, OverlayTextMatchesItsImageByImageMagick) {
  if (std::system("command -v compare >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's compare not found";
  Validated v;
  ASSERT_TRUE(v.presenter);
  const RgbaImage text = text_image({"fps 59.9  frame 1234", "native 60 / 2.1 ms", "~ {ok} [x] #7"});
  v.presenter->upload_slot(Slot::overlay, text.pixels, text.width, text.height);
  const RgbaImage frame = v.presenter->capture_frame();
  RgbaImage drawn{text.width, text.height, {}}, want{text.width, text.height, {}};
  for (std::uint32_t y = 0; y < text.height; ++y) {
    for (std::uint32_t x = 0; x < text.width; ++x) {
      const Pixel d = at(frame, 8 + x, 8 + y);
      const Pixel t = at(text, x, y);
      const Pixel w = t[3] == 255 ? t : over(t, kClear);
      drawn.pixels.insert(drawn.pixels.end(), d.begin(), d.end());
      want.pixels.insert(want.pixels.end(), w.begin(), w.end());
    }
  }
  core::testing::TempDir dir;
  auto write = [&](const RgbaImage& image, const std::string& name) {
    const auto png = core::edit::encode_png_rgba(image.width, image.height, image.pixels);
    ASSERT_TRUE(png.has_value());
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png->data(), 1, png->size(), f);
    std::fclose(f);
  };
  write(drawn, "drawn.png");
  write(want, "want.png");
  // `compare` prints the count of pixels differing by more than the fuzz.
  const std::string command = "compare -metric AE -fuzz 1% " + (dir / "drawn.png").string() + " " +
                              (dir / "want.png").string() + " null: 2>&1";
  std::string said;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) said += buffer;
    ::pclose(p);
  }
  EXPECT_EQ(said, "0");
}

}  // namespace
}  // namespace tw::remaster
