// The window on GTK 3 with a WebKitGTK web view. GTK is not thread-safe:
// every toolkit call runs on the thread that started it, and calls from other
// threads are queued onto its main context and awaited.

#include "editor/platform/window.hpp"
#include "editor/platform/window_fit.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace tw::editor::platform {
namespace {

// Pointer positions within this many pixels of the window's edge resize it,
// since a frameless window has no border of its own to grab.
constexpr int kResizeBorder = 5;

// The thread that started the toolkit; every toolkit call runs there.
std::thread::id window_thread;

// Carries a std::function through GLib's untyped callback data. It lives on the heap because the
// queueing call returns before the loop runs it.
struct Invocation {
  std::function<void()> fn;
};

// Returning G_SOURCE_REMOVE makes the source fire once. GLib does not dispatch a source again
// while it is running, so an `fn` that turns the loop itself is not re-entered.
gboolean run_invocation(gpointer data) {
  static_cast<Invocation*>(data)->fn();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source lets go of its callback, whether or not run_invocation ever ran.
void free_invocation(gpointer data) { delete static_cast<Invocation*>(data); }

// Queues `fn` on the window thread's loop. Unlike g_main_context_invoke,
// never runs it on the calling thread, even while no loop turns.
void queue_on_window_thread(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where a steady stream of events could hold back
  // callers that are blocked waiting for an answer.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_invocation, new Invocation{std::move(fn)}, free_invocation);
  g_source_attach(source, g_main_context_default());
  // The context took its own reference on attaching, so this one is given up and the source is
  // freed once it has fired.
  g_source_unref(source);
}

std::string hex_colour(Colour c) {
  // Seven characters and the terminator: red 255, green 128, blue 0 gives "#ff8000".
  char text[8];
  g_snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// A glob that matches the extension in any letter case: "bin" -> "*.[bB][iI][nN]".
std::string extension_pattern(const std::string& extension) {
  // Returned as it is, since the loop below would escape the star and match only a file whose
  // extension is a literal star.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    // Only ASCII letters get a two-case set; digits and the bytes of other characters are copied,
    // so "7z" becomes "*.7[zZ]".
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  // The filters are offered in the order given. One without extensions gets no pattern and so
  // matches no file.
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Takes ownership of a string GLib allocated and frees it after copying; null becomes an empty
// string.
std::string take_filename(gchar* name) {
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

// The last mouse press that was passed on to the page. Starting a window move needs the button,
// root position and time of a real event, and the page asks for the move only after that event has
// been handled, so they are kept here.
struct Press {
  guint button = 0;
  double x_root = 0;
  double y_root = 0;
  guint32 time = 0;
  bool held = false;
};

// A toolkit window that can be called from other threads. The Window calls, apart from label, go
// through run or choose to dispatch, which carries them to the window thread. A null window_ marks
// a destroyed window, while the object itself may live on in its callers' hands. Tasks hold a
// shared_ptr to it, so it must be owned by one before such a call is made.
class GtkMainWindow final : public Window, public std::enable_shared_from_this<GtkMainWindow> {
 public:
  explicit GtkMainWindow(const WindowConfig& config) : config_(config) {}

  void open();
  // After the loop ended: refuses new work and answers what is still queued.
  void retire();

  // Read without changing threads, which works because config_ is not modified after construction.
  std::string label() const override { return config_.label; }

  void minimize() override {
    run<bool>([](GtkMainWindow& w) { gtk_window_iconify(w.window_); return true; }, false);
  }
  void toggle_maximize() override {
    run<bool>(
        [](GtkMainWindow& w) {
          if (gtk_window_is_maximized(w.window_)) {
            gtk_window_unmaximize(w.window_);
          } else {
            gtk_window_maximize(w.window_);
          }
          return true;
        },
        false);
  }
  void close() override {
    run<bool>(
        [](GtkMainWindow& w) {
          // A modal dialog holds the pointer grab, and the toolkit drops a
          // close request under a grab: the dialogs go first.
          w.cancel_choosers();
          w.close_granted_ = true;  // the close asked for here is not asked again
          // This only asks: the delete event follows from a later turn of the loop, then on_delete
          // and on_destroy run. close can therefore return while the window still exists.
          gtk_window_close(w.window_);
          return true;
        },
        false);
  }
  bool is_maximized() override {
    return run<bool>([](GtkMainWindow& w) { return gtk_window_is_maximized(w.window_) != FALSE; }, false);
  }
  void set_title(const std::string& title) override {
    run<bool>([title](GtkMainWindow& w) { gtk_window_set_title(w.window_, title.c_str()); return true; }, false);
  }
  void focus() override {
    run<bool>(
        [](GtkMainWindow& w) {
          gtk_window_present(w.window_);
          // Presenting the window does not choose a widget inside it; the page needs the focus for
          // key presses to reach it.
          if (w.view_ != nullptr) gtk_widget_grab_focus(w.view_);
          return true;
        },
        false);
  }
  void start_drag() override {
    run<bool>(
        [](GtkMainWindow& w) {
          // Only while the button that went down in the page is still held:
          // a drag started after its release would follow the bare pointer.
          if (!w.press_.held) return false;
          gtk_window_begin_move_drag(w.window_, static_cast<gint>(w.press_.button), static_cast<gint>(w.press_.x_root),
                                     static_cast<gint>(w.press_.y_root), w.press_.time);
          return true;
        },
        false);
  }

  void set_theme(Theme theme) override {
    run<bool>(
        [theme](GtkMainWindow&) {
          // These settings belong to the application, not to one window, so a change made through
          // one window shows in the others too.
          GtkSettings* settings = gtk_settings_get_default();
          if (theme == Theme::FollowSystem) {
            // Removes the value set by the application so that the system's own applies again;
            // setting FALSE here would force it instead.
            gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
          } else {
            g_object_set(settings, "gtk-application-prefer-dark-theme", theme == Theme::Dark ? TRUE : FALSE, nullptr);
          }
          return true;
        },
        false);
  }
  std::optional<bool> is_dark() override {
    return run<std::optional<bool>>(
        [](GtkMainWindow&) -> std::optional<bool> {
          GtkSettings* settings = gtk_settings_get_default();
          gboolean prefer_dark = FALSE;
          gchar* theme_name = nullptr;
          // g_object_get returns a copy of the theme name, which is why it is freed below.
          g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
          // Dark variants of a theme are named so ("Adwaita-dark", "Yaru-dark").
          bool dark = prefer_dark != FALSE;
          if (theme_name != nullptr) {
            // Lower-casing first lets "Adwaita-Dark" match as well. The colon form covers names
            // written as theme and variant, such as "Adwaita:dark".
            gchar* lower = g_ascii_strdown(theme_name, -1);
            dark = dark || g_str_has_suffix(lower, "-dark") || g_str_has_suffix(lower, ":dark");
            g_free(lower);
            g_free(theme_name);
          }
          return dark;
        },
        std::nullopt);
  }
  bool set_background(Colour colour) override {
    return run<bool>(
        [colour](GtkMainWindow& w) {
          // One provider is made on first use and reloaded after that, so repeated calls replace
          // the rule instead of stacking up providers.
          if (w.background_css_ == nullptr) {
            w.background_css_ = gtk_css_provider_new();
            gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w.window_)),
                                           GTK_STYLE_PROVIDER(w.background_css_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
          }
          const std::string css = "window { background-color: " + hex_colour(colour) + "; }";
          return gtk_css_provider_load_from_data(w.background_css_, css.c_str(), -1, nullptr) != FALSE;
        },
        false);
  }
  void set_webview_background(Colour colour) override {
    run<bool>(
        [colour](GtkMainWindow& w) {
          // Scales bytes to the range 0 to 1, so 128 becomes about 0.502, with full opacity. view_
          // needs no test here, since it is cleared together with window_, which run has already
          // checked.
          const GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1.0};
          webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(w.view_), &rgba);
          return true;
        },
        false);
  }

  std::optional<std::vector<std::string>> open_dialog(const OpenDialogOptions& options) override;
  std::optional<std::string> save_dialog(const SaveDialogOptions& options) override;
  std::optional<std::string> folder_dialog(const std::string& title) override;

 private:
  using Answer = std::optional<std::vector<std::string>>;

  // Runs `fn` on the window thread with the window present and waits for
  // its value; `fallback` once the window is gone.
  template <class R, class F>
  R run(F fn, R fallback) {
    // std::function requires a copyable callable and a promise can only be moved, so the promise
    // is shared.
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    std::function<void()> task = [self = shared_from_this(), fn = std::move(fn), promise, fallback]() mutable {
      // window_ is tested inside the task because it changes only on the window thread; a test
      // made by the caller could be out of date when the task runs.
      promise->set_value(self->window_ != nullptr ? fn(*self) : fallback);
    };
    return dispatch(std::move(task), future, fallback);
  }

  template <class R>
  R dispatch(std::function<void()> task, std::future<R>& future, R fallback) {
    // Queueing from the window thread and then waiting would block the one thread able to run the
    // task.
    if (std::this_thread::get_id() == window_thread) {
      // Already on the window thread: start here and keep the loop turning
      // until the answer comes (a dialog answers from a later event).
      task();
      while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, TRUE);
    } else {
      // Held for the check and the queueing but not for the wait. A task queued here therefore
      // comes before retire sets retired_, and retire's draining runs it. Waiting with the lock
      // held would block retire, which takes it on the window thread.
      std::lock_guard lock(mutex_);
      if (retired_) return fallback;
      queue_on_window_thread(std::move(task));
    }
    try {
      return future.get();
    } catch (const std::future_error&) {
      return fallback;  // the queued task was dropped without running
    }
  }

  // Shows a file chooser and answers its chosen paths when it closes.
  Answer choose(GtkFileChooserAction action, const std::string& title, const char* accept,
                std::function<void(GtkFileChooser*)> prepare);

  // GTK calls plain functions, so the object returns through `self`. That pointer is borrowed and
  // holds no reference: the object must outlive the widgets it is connected to.
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);

  // Closes every open file chooser; each answers "cancelled".
  void cancel_choosers();
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;
  void set_edge_cursor(std::optional<GdkWindowEdge> edge);

  // A shown dialog and the way to answer its caller. The entry stands for one reference to
  // `dialog` and one pending answer. Whoever takes it out of choosers_ releases the reference and
  // calls `done` once, since a promise cannot be set twice.
  struct OpenChooser {
    GtkFileChooserNative* dialog;
    std::function<void(Answer)> done;
  };

  WindowConfig config_;
  GtkWindow* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  Press press_;
  bool close_granted_ = false;  // window thread only
  // The edge the pointer currently shows, kept so that set_edge_cursor can ignore motion that
  // changes nothing.
  std::optional<GdkWindowEdge> cursor_edge_;
  GtkCssProvider* background_css_ = nullptr;  // owned; released with the window
  std::vector<std::unique_ptr<OpenChooser>> choosers_;  // window thread only

  std::mutex mutex_;  // guards retired_ against queueing onto a finished loop
  bool retired_ = false;
};

// Calls the toolkit directly instead of through run, so it has to be called on the window thread.
// Until it has run, window_ is null and tasks give their fallback.
void GtkMainWindow::open() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config_.title.c_str());
  // The first size fits the work area of the monitor the window opens on.
  WindowSize work{};
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some displays, Wayland ones among them, name no primary monitor; the first one is used then.
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) {
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      work = {area.width, area.height};
    }
  }
  const FittedWindow fitted =
      fit_window({config_.width, config_.height}, {config_.min_width, config_.min_height}, work);
  gtk_window_set_default_size(window_, fitted.size.width, fitted.size.height);
  GdkGeometry hints{};
  hints.min_width = fitted.minimum.width;
  hints.min_height = fitted.minimum.height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, config_.decorated ? TRUE : FALSE);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  // Nothing the pages keep needs to outlive the run: the page address (its
  // port) changes with every launch.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  view_ = webkit_web_view_new_with_context(context);
  // The view keeps its own reference to the context, so this one can go.
  g_object_unref(context);
  // Motion has to be reported with no button down as well, because that is when the edge cursor
  // changes.
  gtk_widget_add_events(view_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  // Connected handlers run before the web view's own, which is what lets on_button_press withhold
  // a press from the page.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), view_);
  // Loading starts after the signals are connected, so on_load_changed also hears of the first
  // page.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), config_.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void GtkMainWindow::retire() {
  {
    // Once this block is left, a caller in dispatch has either queued its task already, and the
    // loop below runs it, or sees retired_ and gets its fallback.
    std::lock_guard lock(mutex_);
    retired_ = true;
  }
  // Tasks queued before retiring still run, and find no window.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

void GtkMainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // The pointers are cleared before anything is called back, so a task that runs from here on
  // takes its fallback instead of touching a dead widget. Open choosers are answered next, which
  // frees the callers waiting on them, and the loop is told to quit last.
  w->window_ = nullptr;
  w->view_ = nullptr;
  if (w->background_css_ != nullptr) {
    g_object_unref(w->background_css_);
    w->background_css_ = nullptr;
  }
  w->cancel_choosers();
  if (w->config_.on_destroyed) w->config_.on_destroyed(w->config_.label);
  if (w->config_.ends_run) gtk_main_quit();
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // For GTK, FALSE lets the window be destroyed and TRUE keeps it. Without a handler, or after
  // close() granted it, the window goes unasked; otherwise a handler that returns true holds it
  // open.
  if (w->close_granted_ || !w->config_.on_close_requested) return FALSE;
  return w->config_.on_close_requested(w->config_.label) ? TRUE : FALSE;
}

void GtkMainWindow::cancel_choosers() {
  // The list is emptied before a dialog is touched. Should a response still arrive while one is
  // being destroyed, its handler finds no entry and returns, so the answer is not given twice.
  auto choosers = std::move(choosers_);
  choosers_.clear();
  for (auto& c : choosers) {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(c->dialog));
    g_object_unref(c->dialog);
    c->done(std::nullopt);
  }
}

void GtkMainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // Reloads and later navigations start a load too, so the callback can run many times for one
  // window.
  if (event == WEBKIT_LOAD_STARTED && w->config_.on_page_load_started) w->config_.on_page_load_started(w->config_.label);
}

std::optional<GdkWindowEdge> GtkMainWindow::edge_at(double x, double y) const {
  // A maximized window has no edges to drag, so the page gets the presses there.
  if (view_ == nullptr || gtk_window_is_maximized(window_)) return std::nullopt;
  const double width = gtk_widget_get_allocated_width(view_);
  const double height = gtk_widget_get_allocated_height(view_);
  // In a view 800 wide, x below 5 counts as left and x from 795 as right. Corners are tested
  // before sides because a corner point meets both conditions: (2, 3) is top and left, and testing
  // top first would resize in one direction only.
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

void GtkMainWindow::set_edge_cursor(std::optional<GdkWindowEdge> edge) {
  if (edge == cursor_edge_) return;
  cursor_edge_ = edge;
  GdkWindow* gdk_window = gtk_widget_get_window(view_);
  if (gdk_window == nullptr) return;
  if (!edge) {
    // A null cursor removes the resize shape, and the window falls back to its parent's cursor.
    gdk_window_set_cursor(gdk_window, nullptr);
    return;
  }
  const char* name = "default";
  switch (*edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: name = "nw-resize"; break;
    case GDK_WINDOW_EDGE_NORTH_EAST: name = "ne-resize"; break;
    case GDK_WINDOW_EDGE_SOUTH_WEST: name = "sw-resize"; break;
    case GDK_WINDOW_EDGE_SOUTH_EAST: name = "se-resize"; break;
    case GDK_WINDOW_EDGE_NORTH: name = "n-resize"; break;
    case GDK_WINDOW_EDGE_SOUTH: name = "s-resize"; break;
    case GDK_WINDOW_EDGE_WEST: name = "w-resize"; break;
    case GDK_WINDOW_EDGE_EAST: name = "e-resize"; break;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), name);
  gdk_window_set_cursor(gdk_window, cursor);
  // The lookup gives null when the cursor theme lacks the name. Setting null is allowed, but there
  // is then nothing to release.
  if (cursor != nullptr) g_object_unref(cursor);
}

gboolean GtkMainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // A double click also arrives here, as an event of another type; only the plain press of the
  // primary button may start a resize.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (auto edge = w->edge_at(event->x, event->y)) {
      gtk_window_begin_resize_drag(w->window_, *edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;  // the page never sees a press that resizes
    }
  }
  // A press that starts a resize has returned above, so it is not recorded and start_drag cannot
  // use it.
  w->press_ = Press{event->button, event->x_root, event->y_root, event->time, true};
  return FALSE;
}

gboolean GtkMainWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->press_.held = false;
  return FALSE;
}

gboolean GtkMainWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // While the primary button is down the cursor is left alone, so dragging or selecting in the
  // page up to the edge does not switch it to a resize arrow.
  if ((event->state & GDK_BUTTON1_MASK) == 0) w->set_edge_cursor(w->edge_at(event->x, event->y));
  return FALSE;
}

GtkMainWindow::Answer GtkMainWindow::choose(GtkFileChooserAction action, const std::string& title, const char* accept,
                                            std::function<void(GtkFileChooser*)> prepare) {
  // Goes to dispatch directly because run would answer as soon as its function returned, whereas
  // here the response handler sets the promise later. That is also why the task tests window_
  // itself. `accept` is captured as a bare pointer, so it must stay valid until the dialog is
  // built; the callers pass literals.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  std::function<void()> task = [self = shared_from_this(), action, title, accept, prepare = std::move(prepare),
                                promise]() {
    if (self->window_ == nullptr) {
      promise->set_value(std::nullopt);
      return;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), self->window_, action, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    prepare(GTK_FILE_CHOOSER(dialog));
    auto chooser = std::make_unique<OpenChooser>(OpenChooser{dialog, [promise](Answer a) { promise->set_value(std::move(a)); }});
    // The plus turns the lambda into a function pointer, which G_CALLBACK needs; the window
    // therefore comes in as data and not as a capture.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       auto* w = static_cast<GtkMainWindow*>(data);
                       auto it = std::find_if(w->choosers_.begin(), w->choosers_.end(),
                                              [d](const auto& c) { return GTK_NATIVE_DIALOG(c->dialog) == d; });
                       if (it == w->choosers_.end()) return;
                       // Taken out of the list before answering, so cancel_choosers can no longer
                       // reach this dialog and answer it again.
                       std::unique_ptr<OpenChooser> c = std::move(*it);
                       w->choosers_.erase(it);
                       Answer answer;
                       // Cancel and closing the dialog leave `answer` empty, which the caller sees
                       // as nothing chosen.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         std::vector<std::string> paths;
                         // Both the list and its strings belong to the caller: take_filename frees
                         // the strings, g_slist_free the nodes.
                         GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         for (GSList* n = names; n != nullptr; n = n->next) paths.push_back(take_filename(static_cast<gchar*>(n->data)));
                         g_slist_free(names);
                         answer = std::move(paths);
                       }
                       g_object_unref(c->dialog);
                       c->done(std::move(answer));
                     }),
                     self.get());
    // Stored before the dialog is shown, so the response handler can find the entry.
    self->choosers_.push_back(std::move(chooser));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  return dispatch<Answer>(std::move(task), future, std::nullopt);
}

std::optional<std::vector<std::string>> GtkMainWindow::open_dialog(const OpenDialogOptions& options) {
  const auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  return choose(action, options.title, "_Open", [options](GtkFileChooser* chooser) {
    gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
    if (!options.directory) add_filters(chooser, options.filters);
    if (!options.default_path.empty()) {
      // A default that is a folder is opened; another path is taken as a file, whose folder is
      // opened and the file selected.
      if (g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
      }
    }
  });
}

std::optional<std::string> GtkMainWindow::save_dialog(const SaveDialogOptions& options) {
  auto answer = choose(GTK_FILE_CHOOSER_ACTION_SAVE, options.title, "_Save", [options](GtkFileChooser* chooser) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options.filters);
    if (options.default_path.empty()) return;
    gchar* folder = g_path_get_dirname(options.default_path.c_str());
    gchar* name = g_path_get_basename(options.default_path.c_str());
    // A bare name such as "map.bin" has the folder ".", so only the name is suggested.
    // "/srv/maps/map.bin" opens /srv/maps, if it exists, with map.bin filled in. The name is set
    // as text because the file need not exist yet.
    if (std::string(folder) != "." && g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(folder);
    g_free(name);
  });
  // Accepting can also yield an empty list, so that is tested before front() and counts as
  // cancelled.
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

std::optional<std::string> GtkMainWindow::folder_dialog(const std::string& title) {
  auto answer = choose(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "_Select", [](GtkFileChooser*) {});
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

}  // namespace

bool start_windowing(std::string& error) {
  // Whichever thread calls this becomes the window thread, and dispatch and open_window compare
  // against it, so this call has to come before them.
  window_thread = std::this_thread::get_id();
  // Unlike gtk_init, this variant returns on failure instead of ending the process, so the reason
  // can be reported.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    error = "the window system could not be opened (no display?)";
    return false;
  }
  return true;
}

namespace {

// The windows opened beside the main one, retired with it; and whether the
// loop runs to open them on. The loop counts as running from before
// `on_open` until it ends: a window asked for in between is made once the
// loop turns (or at once, on the window thread).
std::mutex others_mutex;
// Holds a reference to each window until the run ends, even to one closed earlier, so the borrowed
// pointers in its signal handlers stay valid.
std::vector<std::shared_ptr<GtkMainWindow>> others;
bool loop_runs = false;

}  // namespace

void run_window(const WindowConfig& config, const std::function<void(std::shared_ptr<Window>)>& on_open) {
  auto window = std::make_shared<GtkMainWindow>(config);
  window->open();
  {
    const std::lock_guard lock(others_mutex);
    loop_runs = true;
  }
  // Runs before the loop turns, so window calls from other threads wait until it returns. It must
  // not itself wait for such a call.
  if (on_open) on_open(window);
  // Blocks until a window with ends_run is destroyed and on_destroy quits the loop.
  gtk_main();
  std::vector<std::shared_ptr<GtkMainWindow>> opened;
  {
    const std::lock_guard lock(others_mutex);
    // Cleared under the same lock that takes the list, so no window can be added after the list
    // was taken.
    loop_runs = false;
    opened = std::move(others);
    others.clear();
  }
  window->retire();
  // Retired outside the lock: draining may run an open_window task, which takes others_mutex
  // itself and would deadlock.
  for (auto& w : opened) w->retire();
}

std::shared_ptr<Window> open_window(const WindowConfig& config) {
  WindowConfig own = config;
  // Whatever the caller passed, closing this window must not end the loop that serves the others.
  own.ends_run = false;
  auto window = std::make_shared<GtkMainWindow>(own);
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  // On the window thread: a task still queued when the loop has ended (the
  // last turns of retiring the main window run it) opens nothing, and a
  // window it opens is in `others` before the loop can end.
  auto task = [window, promise] {
    bool runs = false;
    {
      const std::lock_guard lock(others_mutex);
      runs = loop_runs;
      if (runs) others.push_back(window);
    }
    if (runs) window->open();
    promise->set_value(runs);
  };
  const bool here = std::this_thread::get_id() == window_thread;
  {
    // The check and the queueing share one lock, so run_window cannot end the loop between them
    // and the queued task is still reached by retire's draining.
    const std::lock_guard lock(others_mutex);
    if (!loop_runs) return nullptr;
    if (!here) queue_on_window_thread(task);
  }
  // Run after the lock is released, because the task locks others_mutex itself.
  if (here) task();
  try {
    if (!future.get()) return nullptr;
  } catch (const std::future_error&) {
    return nullptr;
  }
  return window;
}

}  // namespace tw::editor::platform
