#include "editor/shell/facilities.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "editor/platform/window.hpp"
#include "editor/shell/wire.hpp"

namespace tw::editor::shell {
namespace {

using nlohmann::json;

// An argument that cannot be read; its text is the rejection.
struct BadArgs {
  std::string text;
};

class Args {
 public:
  Args(const Call& call, std::string command) : command_(std::move(command)) {
    const std::string* text = call.json_args();
    if (text == nullptr) throw BadArgs{fmt::format("command {} expected a JSON payload but the IPC call used a bytes payload", command_)};
    value_ = json::parse(*text, nullptr, false);
    if (value_.is_discarded()) throw BadArgs{fmt::format("invalid args for command `{}`: not JSON", command_)};
    if (!value_.is_object()) value_ = json::object();
  }

  std::string text(const char* key) const {
    const json* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_string()) throw wrong_type(key, *v, "a string");
    return v->get<std::string>();
  }

  bool flag(const char* key) const {
    const json* v = member(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) throw wrong_type(key, *v, "a boolean");
    return v->get<bool>();
  }

  std::vector<platform::FileFilter> filters() const {
    std::vector<platform::FileFilter> out;
    const json* v = member("filters");
    if (v == nullptr) return out;
    if (!v->is_array()) throw wrong_type("filters", *v, "a list of filters");
    for (const json& f : *v) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array()) {
        throw wrong_type("filters", f, "a filter {name, extensions}");
      }
      platform::FileFilter filter{f["name"].get<std::string>(), {}};
      for (const json& e : f["extensions"]) {
        if (!e.is_string()) throw wrong_type("filters", e, "an extension string");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return out;
  }

 private:
  // A missing member and null both mean "not given".
  const json* member(const char* key) const {
    auto it = value_.find(key);
    return it == value_.end() || it->is_null() ? nullptr : &*it;
  }

  BadArgs wrong_type(const char* key, const json& found, const char* expected) const {
    return BadArgs{fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}", key, command_,
                               found.type_name(), expected)};
  }

  std::string command_;
  json value_;
};

std::string path_or_null(const std::optional<std::string>& path) { return path ? wire::quote(*path) : "null"; }

}  // namespace

CommandHandler make_facility_handler(std::shared_ptr<platform::Window> window) {
  return [window = std::move(window)](Call call, Responder reply) -> bool {
    const std::string& cmd = call.command;
    try {
      if (cmd == "shell:headless") {
        reply.resolve(window ? "false" : "true");
      } else if (cmd == "shell:window_minimize") {
        if (window) window->minimize();
        reply.resolve("null");
      } else if (cmd == "shell:window_toggle_maximize") {
        if (window) window->toggle_maximize();
        reply.resolve("null");
      } else if (cmd == "shell:window_close") {
        // Answer first: the page may be gone once the window closes.
        reply.resolve("null");
        if (window) window->close();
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
          if (!paths || paths->empty()) {
            reply.resolve("null");
          } else if (options.multiple) {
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
