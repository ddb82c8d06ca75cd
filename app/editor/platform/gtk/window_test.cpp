#include "editor/platform/window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::editor::platform {
namespace {

using namespace std::chrono_literals;

// Far above any normal wait: only a hang reaches it.
constexpr auto kLimit = 60s;

// Fulfilled on the window thread once a file chooser shows there.
std::future<void> chooser_shown() {
  auto shown = std::make_unique<std::promise<void>>();
  auto future = shown->get_future();
  g_timeout_add(
      10,
      +[](gpointer data) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        bool found = false;
        for (GList* w = windows; w != nullptr && !found; w = w->next)
          found = GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data));
        g_list_free(windows);
        if (!found) return G_SOURCE_CONTINUE;
        std::unique_ptr<std::promise<void>> promise(static_cast<std::promise<void>*>(data));
        promise->set_value();
        return G_SOURCE_REMOVE;
      },
      shown.release());
  return future;
}

// Needs an X server; the window smoke test runs it under Xvfb.
TEST(Window, OperationsFromOtherThreadsAndAClosingWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  std::string error;
  ASSERT_TRUE(start_windowing(error)) << error;

  WindowConfig config;
  config.url = "about:blank";
  std::atomic<int> loads = 0;
  std::promise<void> first_load;
  std::string destroyed;
  config.on_page_load_started = [&](std::string_view label) {
    EXPECT_EQ(label, "main");
    if (++loads == 1) first_load.set_value();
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
      EXPECT_EQ(first_load.get_future().wait_for(kLimit), std::future_status::ready) << "no page load started";
      auto shown = chooser_shown();
      std::thread dialog([&] { dialog_answer = opened->open_dialog({"Open", false, false, {{"Disc", {"cue"}}}, ""}); });
      EXPECT_EQ(shown.wait_for(kLimit), std::future_status::ready) << "the file chooser never showed";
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

// Where the second window is asked for.
enum class AskedFrom {
  OnOpen,             // on_open itself, on the window thread
  ThreadDuringOnOpen,  // another thread, answered while on_open still runs
  ThreadAfterOnOpen,   // another thread on_open starts and leaves
};

// A window opened beside the main one closes on its own without ending the
// run; it is made when asked for from on_open on, even before the loop
// turns; before and after the run, nothing opens.
TEST(Window, ASecondWindowClosesAlone) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  std::string error;
  ASSERT_TRUE(start_windowing(error)) << error;
  const std::pair<AskedFrom, const char*> cases[] = {
      {AskedFrom::OnOpen, "asked from on_open"},
      {AskedFrom::ThreadDuringOnOpen, "asked from another thread while on_open runs"},
      {AskedFrom::ThreadAfterOnOpen, "asked from another thread once on_open has returned"},
  };
  for (const auto& [from, name] : cases) {
    SCOPED_TRACE(name);
    WindowConfig play;
    play.label = "play";
    play.url = "about:blank";
    EXPECT_EQ(open_window(play), nullptr) << "no run, no window";

    std::promise<std::string> gone;
    play.on_destroyed = [&](std::string_view label) { gone.set_value(std::string(label)); };
    WindowConfig config;
    config.url = "about:blank";
    std::thread worker;
    std::shared_ptr<Window> second;
    std::future_status closed = std::future_status::timeout;
    std::string gone_label;
    run_window(config, [&](std::shared_ptr<Window> opened) {
      if (from == AskedFrom::OnOpen) second = open_window(play);
      if (from == AskedFrom::ThreadDuringOnOpen) {
        // on_open holds its moment open until the answer comes, turning the
        // window thread's events itself so a queued opening can run.
        auto asked = std::async(std::launch::async, [&] { return open_window(play); });
        const auto until = std::chrono::steady_clock::now() + kLimit;
        while (asked.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < until)
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
        ASSERT_EQ(asked.wait_for(0s), std::future_status::ready) << "the second window's opening never answered";
        second = asked.get();
      }
      worker = std::thread([&, opened] {
        if (from == AskedFrom::ThreadAfterOnOpen) second = open_window(play);
        if (second) {
          second->focus();
          second->set_title("Play");
          auto f = gone.get_future();
          second->close();
          closed = f.wait_for(kLimit);
          if (closed == std::future_status::ready) gone_label = f.get();
          EXPECT_FALSE(opened->is_maximized()) << "the main window still answers";
        }
        opened->close();
      });
    });
    worker.join();
    EXPECT_NE(second, nullptr) << "the second window was not made";
    if (second == nullptr) continue;
    EXPECT_EQ(second->label(), "play");
    EXPECT_EQ(closed, std::future_status::ready);
    EXPECT_EQ(gone_label, "play");
    second->focus();  // gone: does nothing
    EXPECT_EQ(open_window(play), nullptr) << "the run ended";
  }
}

// The window manager's close request, as the toolkit delivers it: a delete
// event on the toplevel titled `title`. Runs on the window thread.
void deliver_close_request(const char* title) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (!GTK_IS_WINDOW(widget) || g_strcmp0(gtk_window_get_title(GTK_WINDOW(widget)), title) != 0) continue;
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_list_free(windows);
}

// Runs `fn` on the window thread and waits for it.
void on_window_thread(std::function<void()> fn) {
  auto done = std::make_unique<std::pair<std::function<void()>, std::promise<void>>>(std::move(fn), std::promise<void>());
  auto future = done->second.get_future();
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* d = static_cast<std::pair<std::function<void()>, std::promise<void>>*>(data);
        d->first();
        d->second.set_value();
        delete d;
        return G_SOURCE_REMOVE;
      },
      done.release());
  ASSERT_EQ(future.wait_for(kLimit), std::future_status::ready) << "the window thread never ran the task";
}

// The window manager's close asks the handler first: kept open while the
// handler says so, closed at once when it doesn't, and close() is never asked.
TEST(Window, TheWindowManagersCloseAsksFirst) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  std::string error;
  ASSERT_TRUE(start_windowing(error)) << error;
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "the handler keeps it open" : "the handler lets it close");
    WindowConfig config;
    config.url = "about:blank";
    config.title = "Asked";
    std::vector<std::string> asked;
    config.on_close_requested = [&](std::string_view label) {
      asked.emplace_back(label);
      return keep;
    };
    bool destroyed = false;
    config.on_destroyed = [&](std::string_view) { destroyed = true; };
    std::thread worker;
    bool open_after_request = false;
    run_window(config, [&](std::shared_ptr<Window> opened) {
      worker = std::thread([&, opened] {
        // A close the handler lets through destroys the window within the delivery.
        on_window_thread([&] {
          deliver_close_request("Asked");
          open_after_request = !destroyed;
        });
        if (open_after_request) opened->close();
      });
    });
    worker.join();
    EXPECT_EQ(asked, std::vector<std::string>{"main"});
    EXPECT_EQ(open_after_request, keep);
    EXPECT_TRUE(destroyed);
  }
}

}  // namespace
}  // namespace tw::editor::platform
