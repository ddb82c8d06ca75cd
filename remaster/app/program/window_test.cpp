// The presenter drawing into a real window on an X server (the test runs
// under one of its own), with Vulkan's validation layer on: frames with
// every quad, the toolbar and a native texture presented through resizes,
// a collapsed surface and a capture in the window's own colour format, and
// not one validation message on the way.

#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/presenter.hpp"
#include "app/toolbar.hpp"

namespace tw::remaster {
namespace {

using Pixel = std::array<int, 4>;

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

std::vector<std::uint8_t> filled(std::uint32_t width, std::uint32_t height, Pixel colour) {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{4} * width * height);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    for (int c : colour) out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

struct Window {
  SDL_Window* window = nullptr;
  Window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      ADD_FAILURE() << "video: " << SDL_GetError();
      return;
    }
    window = SDL_CreateWindow("presenter test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 760,
                              SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) ADD_FAILURE() << "window: " << SDL_GetError();
  }
  ~Window() {
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  std::pair<std::uint32_t, std::uint32_t> drawable() const {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
  }
  // Lets the window system deliver what the last call caused.
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
  }
};

TEST(RemasterWindow, PresentsToAnXWindowWithoutValidationMessages) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  Window w;
  ASSERT_NE(w.window, nullptr);
  std::mutex lock;
  std::vector<std::string> messages;
  {
    PresenterOptions options = window_presenter_options(w.window);
    options.device.on_validation_message = [&](std::string_view m) {
      const std::lock_guard guard(lock);
      messages.emplace_back(m);
    };
    auto made = Presenter::create(std::move(options));
    ASSERT_TRUE(made.has_value()) << made.error();
    Presenter& p = **made;
    EXPECT_EQ(p.width(), 1280u);
    EXPECT_EQ(p.height(), 760u);

    // Every quad shows something, and the toolbar is drawn over them.
    const auto original = filled(320, 240, {200, 40, 10, 255});
    p.upload_slot(Slot::original, original, 320, 240);
    const RgbaImage overlay = text_image({"window test", "1280 x 760"});
    p.upload_slot(Slot::overlay, overlay.pixels, overlay.width, overlay.height);
    auto texture = std::make_shared<gpu::Texture>(p.device(), 64, 48, VK_FORMAT_R8G8B8A8_UNORM,
                                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    gpu::Buffer staging(p.device(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    texture->upload(filled(64, 48, {20, 220, 90, 255}), staging);
    NativePicture native;
    native.texture = texture;
    native.width = 64;
    native.height = 48;
    native.canvas_width = 64;
    native.canvas_height = 48;
    p.show_native_picture(native);

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    const ToolbarFonts fonts = setup_toolbar_fonts();
    p.take_toolbar_atlas();
    auto run_toolbar = [&] {
      io.DisplaySize = ImVec2(static_cast<float>(p.width()), static_cast<float>(p.height()));
      ViewSettings s;
      ImGui::NewFrame();
      const float height = toolbar_panel(fonts, true, s);
      ImGui::Render();
      p.update_toolbar_paint(ImGui::GetDrawData(), 1);
      p.toolbar_height = height;
    };

    // Between frames the slots change size and the native texture is
    // replaced, as they do while playing: the frame still on its way must
    // not lose what it draws from.
    const auto smaller = filled(160, 120, {200, 40, 10, 255});
    auto present = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        w.pump();
        run_toolbar();
        if (i % 2 == 1) {
          p.upload_slot(Slot::original, smaller, 160, 120);
          p.upload_slot(Slot::original, original, 320, 240);
          auto next = std::make_shared<gpu::Texture>(p.device(), 64, 48, VK_FORMAT_R8G8B8A8_UNORM,
                                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
          next->upload(filled(64, 48, {20, 220, 90, 255}), staging);
          native.texture = std::move(next);
          p.show_native_picture(native);
        }
        EXPECT_TRUE(p.present_frame()) << "frame " << i << " at " << p.width() << " x " << p.height();
      }
    };
    present(12);

    // Resized by the window system: the surface follows the drawable size.
    SDL_SetWindowSize(w.window, 800, 600);
    w.pump();
    const auto [rw, rh] = w.drawable();
    p.resize_surface(rw, rh);
    present(6);
    EXPECT_EQ(p.width(), rw);
    EXPECT_EQ(p.height(), rh);

    // A collapsed window keeps one pixel, and the frames after it draw again.
    p.resize_surface(0, 0);
    p.present_frame();
    p.resize_surface(rw, rh);
    present(6);

    // The capture reads the window's format back as RGBA: the original's
    // colour in its quad, the native texture's in the native area.
    const RgbaImage frame = p.capture_frame();
    ASSERT_EQ(frame.width, p.width());
    const double t = p.toolbar_height;
    const double a = 4.0 / 3.0, f = 4.0 / 3.0;
    const double h = std::min(frame.width / (a + f), std::max(frame.height - t, 1.0));
    const double x0 = (frame.width - (a + f) * h) / 2, y0 = t + (std::max(frame.height - t, 1.0) - h) / 2;
    EXPECT_EQ(at(frame, static_cast<std::uint32_t>(x0 + h * f / 2), static_cast<std::uint32_t>(y0 + h * 3 / 4)),
              (Pixel{200, 40, 10, 255}));
    EXPECT_EQ(at(frame, static_cast<std::uint32_t>(x0 + h * f + h * a / 2), static_cast<std::uint32_t>(y0 + h / 2)),
              (Pixel{20, 220, 90, 255}));
    present(2);
    ImGui::DestroyContext(context);
  }
  const std::lock_guard guard(lock);
  for (const auto& m : messages) ADD_FAILURE() << "validation: " << m;
}

}  // namespace
}  // namespace tw::remaster
