#include "editor/platform/window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tw::editor::platform {
namespace {

using namespace std::chrono_literals;

// Needs an X server; the window smoke test runs it under Xvfb.
TEST(Window, OperationsFromOtherThreadsAndAClosingWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  std::string error;
  ASSERT_TRUE(start_windowing(error)) << error;

  WindowConfig config;
  config.url = "about:blank";
  std::atomic<int> loads = 0;
  std::string destroyed;
  config.on_page_load_started = [&](std::string_view label) {
    EXPECT_EQ(label, "main");
    ++loads;
  };
  config.on_destroyed = [&](std::string_view label) { destroyed = label; };

  std::shared_ptr<Window> window;
  std::thread worker;
  std::optional<std::vector<std::string>> dialog_answer = std::vector<std::string>{"unset"};
  bool maximized_at_start = true;
  std::optional<bool> dark_after_dark, dark_after_light;
  bool background_set = false;
  run_window(config, [&](std::shared_ptr<Window> opened) {
    window = opened;
    // The calls come from other threads, as the pages' calls do.
    worker = std::thread([&, opened] {
      maximized_at_start = opened->is_maximized();
      opened->set_title("Tarnwick test");
      opened->set_theme(Theme::Dark);
      dark_after_dark = opened->is_dark();
      opened->set_theme(Theme::Light);
      dark_after_light = opened->is_dark();
      opened->set_theme(Theme::FollowSystem);
      background_set = opened->set_background({0x11, 0x11, 0x13});
      opened->set_webview_background({0x11, 0x11, 0x13});
      opened->start_drag();  // no button is held: nothing happens
      std::thread dialog([&] { dialog_answer = opened->open_dialog({"Open", false, false, {{"Disc", {"cue"}}}, ""}); });
      std::this_thread::sleep_for(500ms);
      opened->close();  // with the dialog still open
      dialog.join();
    });
  });
  worker.join();

  EXPECT_FALSE(maximized_at_start);
  EXPECT_EQ(dark_after_dark, true);
  EXPECT_EQ(dark_after_light, false);  // the test server's default theme is a light one
  EXPECT_TRUE(background_set);
  EXPECT_EQ(dialog_answer, std::nullopt);  // a dialog open at close answers "cancelled"
  EXPECT_EQ(destroyed, "main");
  EXPECT_GE(loads.load(), 1);
  EXPECT_EQ(window->label(), "main");

  // The window is gone: every operation answers at once.
  EXPECT_FALSE(window->is_maximized());
  EXPECT_EQ(window->is_dark(), std::nullopt);
  EXPECT_FALSE(window->set_background({0, 0, 0}));
  EXPECT_EQ(window->folder_dialog("Pick"), std::nullopt);
  window->close();
}

}  // namespace
}  // namespace tw::editor::platform
