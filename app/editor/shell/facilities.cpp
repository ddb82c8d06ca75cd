/*
 * Answers the pages' `shell:` commands for windows, titles and file dialogs, and runs the question
 * put to a page before its window closes. The handler picks the calling window by label, reads
 * arguments through Args and replies through the Responder; an unreadable argument is thrown as
 * BadArgs to a single catch that rejects the call. Windows opened here are held in OpenWindows
 * until their on_destroyed callback removes them. CloseRequests keeps the close state by label:
 * ask sends an event and starts a timer, a page's answer clears the wait, and the timer closes the
 * window if the wait still stands.
 */
#include "editor/shell/facilities.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/platform/window.hpp"
#include "editor/shell/wire.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::shell {
namespace {

namespace json = core::json;

// An argument that cannot be read; its text is the rejection.
struct BadArgs {
  std::string text;
};

// One entry of the `filters` argument, kept apart from platform::FileFilter so that the JSON
// mapping stays here; filters() moves the members across.
struct FilterArg {
  std::string name;
  std::vector<std::string> extensions;
  static constexpr auto json_record() {
    return json::record<FilterArg>("FileFilter", json::field("name", &FilterArg::name),
                                   json::field("extensions", &FilterArg::extensions));
  }
};

// The arguments object, read by the same strict rules as every command's: a
// key given twice at any depth makes the call unreadable, a member of the
// wrong shape is refused naming its key, and a missing or null member is
// "not given".
class Args {
 public:
  Args(const Call& call, std::string command) : command_(std::move(command)) {
    const std::string* text = call.json_args();
    if (text == nullptr) throw BadArgs{fmt::format("command {} expected a JSON payload but the IPC call used a bytes payload", command_)};
    auto parsed = json::parse(*text, json::DuplicateKeys::Refuse);
    if (!parsed) throw BadArgs{fmt::format("invalid args for command `{}`: {}", command_, parsed.error().message)};
    // A payload that is valid JSON but not an object, such as null or a list, leaves value_ as the
    // empty object, so each member then reads as not given.
    if (parsed->as_object() != nullptr) value_ = std::move(*parsed);
  }

  // A missing member becomes an empty string, which good_label and good_route then refuse.
  std::string text(const char* key) const { return read<std::string>(key).value_or(std::string()); }
  // The clamp covers given values and fallbacks alike: a width of 100 becomes 200, and a missing
  // width becomes the fallback of 1120. A value that is not an int throws instead.
  int size(const char* key, int fallback) const { return std::clamp(read<int>(key).value_or(fallback), 200, 8192); }
  bool flag(const char* key) const { return read<bool>(key).value_or(false); }

  std::vector<platform::FileFilter> filters() const {
    std::vector<platform::FileFilter> out;
    for (FilterArg& f : read<std::vector<FilterArg>>("filters").value_or(std::vector<FilterArg>{}))
      out.push_back({std::move(f.name), std::move(f.extensions)});
    return out;
  }

 private:
  template <class T>
  std::optional<T> read(const char* key) const {
    const json::Value* v = value_.find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    auto got = json::from_value<T>(*v);
    if (!got) throw BadArgs{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, got.error().message)};
    return std::move(*got);
  }

  std::string command_;
  json::Value value_{json::Object()};
};

std::string path_or_null(const std::optional<std::string>& path) { return path ? wire::quote(*path) : "null"; }

// A window label the pages may open: 1 to 32 lower-case letters, digits or
// '-', and not the main window's.
bool good_label(const std::string& label) {
  if (label.empty() || label.size() > 32 || label == "main") return false;
  return std::ranges::all_of(label, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// A route of the pages: "/" and then letters, digits, '/', '-' or '_'.
bool good_route(const std::string& route) {
  // The route is appended to the page address after a '#', so characters with a meaning in an
  // address are kept out: "/tools/a-1" passes, "/a?b" and "/a#b" do not.
  if (route.empty() || route.front() != '/' || route.size() > 128) return false;
  return std::ranges::all_of(route, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_';
  });
}

// The windows the pages opened, by label, under one lock.
class OpenWindows {
 public:
  // Hands out shared ownership, so the caller can use the window after the lock is released even
  // if remove runs meanwhile.
  std::shared_ptr<platform::Window> find(const std::string& label) {
    const std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }
  void add(const std::string& label, std::shared_ptr<platform::Window> w) {
    const std::lock_guard lock(mutex_);
    windows_[label] = std::move(w);
  }
  void remove(const std::string& label) {
    const std::lock_guard lock(mutex_);
    windows_.erase(label);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<platform::Window>> windows_;
};

}  // namespace

// Held by shared_ptr because each pending timer keeps a reference and may fire after the
// CloseRequests object is gone.
struct CloseRequests::State {
  EventSink events;
  After after;
  std::chrono::milliseconds limit;
  std::mutex mutex;
  struct Entry {
    // Weak, so that a close request in progress does not keep a destroyed window alive.
    std::weak_ptr<platform::Window> window;
    // Whether the page shown said it answers close requests.
    bool answers = false;
    // The request waiting for the page's answer: its number, or 0 for none.
    std::uint64_t waiting = 0;
  };
  std::map<std::string, Entry, std::less<>> windows;
  // One counter serves all labels, so a timer left from a closed window cannot match a new window
  // under the same label. It starts at 1 because 0 means no request is waiting.
  std::uint64_t next = 1;
};

CloseRequests::CloseRequests(EventSink events, After after, std::chrono::milliseconds limit)
    : state_(std::make_shared<State>()) {
  state_->events = std::move(events);
  // Without a scheduler from the caller, each request gets its own detached thread that sleeps for
  // the limit and then runs the check. The check must therefore own all it uses, as nothing joins
  // the thread.
  state_->after = after ? std::move(after) : After([](std::chrono::milliseconds wait, std::function<void()> fn) {
    std::thread([wait, fn = std::move(fn)] {
      std::this_thread::sleep_for(wait);
      fn();
    }).detach();
  });
  state_->limit = limit;
}

void CloseRequests::attach(const std::string& label, std::weak_ptr<platform::Window> window) {
  const std::lock_guard lock(state_->mutex);
  // The page may have said it answers before the window was known here.
  State::Entry& entry = state_->windows[label];
  // Only the window and the wait are set; an `answers` flag already stored under this label is
  // kept.
  entry.window = std::move(window);
  entry.waiting = 0;
}

void CloseRequests::page_answers(std::string_view label, bool answers) {
  const std::lock_guard lock(state_->mutex);
  auto it = state_->windows.find(label);
  // An entry made here has no window yet, so ask returns false for it until attach supplies one.
  if (it == state_->windows.end()) it = state_->windows.emplace(std::string(label), State::Entry{}).first;
  it->second.answers = answers;
  // A page that no longer answers cannot settle an open request, so the wait is dropped and its
  // timer will do nothing.
  if (!answers) it->second.waiting = 0;
}

// False means that no page was asked: the label is unknown, the window is gone, or its page has
// not said that it answers. True means that a request is now waiting, whether new or from an
// earlier call.
bool CloseRequests::ask(std::string_view label) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(state_->mutex);
    auto it = state_->windows.find(label);
    if (it == state_->windows.end() || it->second.window.expired() || !it->second.answers) return false;
    // Asked again while the page works on the first request: that one's limit stands.
    if (it->second.waiting != 0) return true;
    number = it->second.waiting = state_->next++;
  }
  // Sent with the lock released: the mutex is not recursive, so a sink or scheduler that called
  // back into this class on the same thread would otherwise deadlock.
  state_->events.emit(kWindowCloseRequestedEvent, wire::quote(label));
  state_->after(state_->limit, [state = state_, name = std::string(label), number] {
    std::shared_ptr<platform::Window> window;
    {
      const std::lock_guard lock(state->mutex);
      auto it = state->windows.find(name);
      // The number ties the timer to its own request. If request 1 is answered and the user asks
      // again, waiting holds 2, so the timer of request 1 returns here and request 2 keeps its
      // full limit.
      if (it == state->windows.end() || it->second.waiting != number) return;
      it->second.waiting = 0;
      window = it->second.window.lock();
    }
    if (!window) return;
    std::fprintf(stderr, "tarnwick: the page of window '%s' did not answer its close request in %lld s; closing it\n",
                 name.c_str(), static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(state->limit).count()));
    // Called outside the lock because closing can lead to on_destroyed, whose detach takes the
    // same mutex.
    window->close();
  });
  return true;
}

// Settles the waiting request for either answer, closing or staying open. With no request waiting,
// or an unknown label, nothing changes.
void CloseRequests::answered(std::string_view label) {

  const std::lock_guard lock(state_->mutex);
  auto it = state_->windows.find(label);
  if (it != state_->windows.end()) it->second.waiting = 0;
}

// A timer still running for this label finds no entry and ends without closing anything.
void CloseRequests::detach(std::string_view label) {
  const std::lock_guard lock(state_->mutex);
  if (auto it = state_->windows.find(label); it != state_->windows.end()) state_->windows.erase(it);
}

CommandHandler make_facility_handler(std::shared_ptr<platform::Window> window) {
  FacilityWindows windows;
  windows.main = std::move(window);
  return make_facility_handler(std::move(windows));
}

// The handler returns false only for a command it does not know, leaving the reply unused;
// otherwise it returns true, also after a rejection. Copies of the handler share one `opened`
// table.
CommandHandler make_facility_handler(FacilityWindows facility) {
  auto opened = std::make_shared<OpenWindows>();
  return [facility = std::move(facility), opened](Call call, Responder reply) -> bool {
    const std::string& cmd = call.command;
    // The window operations act on the window that called.
    std::shared_ptr<platform::Window> window = facility.main;
    // A label missing from the table falls back to the main window, which is null when running
    // headless.
    if (call.window_label != "main") {
      if (auto other = opened->find(call.window_label)) window = std::move(other);
    }
    try {
      if (cmd == "shell:window_open") {
        Args args(call, cmd);
        const std::string label = args.text("label");
        const std::string route = args.text("route");
        if (!good_label(label)) throw BadArgs{fmt::format("invalid args `label` for command `{}`: not a window label", cmd)};
        if (!good_route(route)) throw BadArgs{fmt::format("invalid args `route` for command `{}`: not a page route", cmd)};
        if (!facility.open || !facility.page_address) {
          reply.reject_text("windows are not available");
          return true;
        }
        // A label names at most one listed window: opening it again brings that window forward,
        // and the route, title and sizes of the new call are ignored.
        if (auto open = opened->find(label)) {
          open->focus();
          reply.resolve("null");
          return true;
        }
        platform::WindowConfig config;
        config.label = label;
        config.title = args.text("title");
        config.url = facility.page_address(label) + "#" + route;
        config.width = args.size("width", 1120);
        config.height = args.size("height", 780);
        config.min_width = args.size("minWidth", 560);
        config.min_height = args.size("minHeight", 440);
        config.decorated = true;
        config.ends_run = false;
        // Captures its own references rather than the handler's, so it still works once the
        // handler is gone. The label is copied first because remove may drop the last reference to
        // the window that the view might point into.
        config.on_destroyed = [opened, events = facility.events, closes = facility.closes](std::string_view gone) {
          const std::string name(gone);
          opened->remove(name);
          if (closes) closes->detach(name);
          events.emit(kWindowDestroyedEvent, wire::quote(name));
        };
        if (facility.closes) {
          config.on_close_requested = [closes = facility.closes](std::string_view l) { return closes->ask(l); };
          // A new load replaces the page that had promised to answer, so the promise lapses until
          // the next page sends shell:window_answers_close.
          config.on_page_load_started = [closes = facility.closes](std::string_view l) { closes->page_answers(l, false); };
        }
        auto made = facility.open(config);
        if (!made) {
          reply.reject_text("the window could not be opened");
          return true;
        }
        // Must come before add, which moves `made` away and would leave nothing to attach.
        if (facility.closes) facility.closes->attach(label, made);
        opened->add(label, std::move(made));
        reply.resolve("null");
      } else if (cmd == "shell:window_focus" || cmd == "shell:window_exists" || cmd == "shell:window_close_label") {
        Args args(call, cmd);
        auto target = opened->find(args.text("label"));
        if (cmd == "shell:window_exists") {
          reply.resolve(target ? "true" : "false");
          return true;
        }
        // Focus and close answer null even when no window has the label; a page that needs to know
        // asks shell:window_exists.
        reply.resolve("null");
        if (target && cmd == "shell:window_focus") target->focus();
        if (target && cmd == "shell:window_close_label") target->close();
      } else if (cmd == "shell:headless") {
        reply.resolve(facility.main ? "false" : "true");
      } else if (cmd == "shell:window_minimize") {
        if (window) window->minimize();
        reply.resolve("null");
      } else if (cmd == "shell:window_toggle_maximize") {
        if (window) window->toggle_maximize();
        reply.resolve("null");
      } else if (cmd == "shell:window_close") {
        // Answer first: the page may be gone once the window closes.
        reply.resolve("null");
        // Clears the wait before closing, so the timer does not report the page as silent and
        // close the window a second time.
        if (facility.closes) facility.closes->answered(call.window_label);
        if (window) window->close();
      } else if (cmd == "shell:window_answers_close") {
        if (facility.closes) facility.closes->page_answers(call.window_label, true);
        reply.resolve("null");
      } else if (cmd == "shell:window_keep_open") {
        if (facility.closes) facility.closes->answered(call.window_label);
        reply.resolve("null");
      } else if (cmd == "shell:window_is_maximized") {
        reply.resolve(window && window->is_maximized() ? "true" : "false");
      } else if (cmd == "shell:window_start_drag") {
        if (window) window->start_drag();
        reply.resolve("null");
      } else if (cmd == "shell:set_title") {
        Args args(call, cmd);
        if (window) window->set_title(args.text("title"));
        reply.resolve("null");
      } else if (cmd == "shell:dialog_open" || cmd == "shell:dialog_save" || cmd == "shell:dialog_folder") {
        Args args(call, cmd);
        if (!window) {
          reply.reject_text("dialogs are not available");
        } else if (cmd == "shell:dialog_open") {
          platform::OpenDialogOptions options{args.text("title"), args.flag("multiple"), args.flag("directory"),
                                              args.filters(), args.text("defaultPath")};
          auto paths = window->open_dialog(options);
          // No result and an empty list both reach the page as null, also when several files were
          // allowed.
          if (!paths || paths->empty()) {
            reply.resolve("null");
          } else if (options.multiple) {
            // With `multiple` set the answer is a list even for one file: one path gives ["/a"],
            // two give ["/a","/b"].
            std::string list = "[";
            for (std::size_t i = 0; i < paths->size(); ++i) list += (i ? "," : "") + wire::quote((*paths)[i]);
            reply.resolve(list + "]");
          } else {
            reply.resolve(wire::quote(paths->front()));
          }
        } else if (cmd == "shell:dialog_save") {
          platform::SaveDialogOptions options{args.text("title"), args.text("defaultPath"), args.filters()};
          reply.resolve(path_or_null(window->save_dialog(options)));
        } else {
          reply.resolve(path_or_null(window->folder_dialog(args.text("title"))));
        }
      } else {
        return false;
      }
    } catch (const BadArgs& bad) {
      reply.reject_text(bad.text);
    }
    return true;
  };
}

}  // namespace tw::editor::shell
