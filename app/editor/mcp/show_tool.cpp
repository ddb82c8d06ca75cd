/*
 * Turns a screen name and its arguments into a route inside the app, and asks the app to go there
 * by emitting an event. show_in_app_tool reads the arguments, show_route picks the path, and
 * story_route handles the one screen whose arguments depend on each other. Optional values travel
 * as key and value pairs, from which query_from_pairs drops the empty ones.
 */
#include "editor/mcp/show_tool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::editor::mcp {

namespace {

using Pairs = std::vector<std::pair<std::string, std::optional<std::string>>>;

std::optional<std::string> show_decimal(const std::optional<std::uint32_t>& n) {
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

// Whatever form the value was given in, the route carries it in decimal. One that can't be read
// gives none, so its key is left out of the route without an error.
std::optional<std::string> show_number(const std::optional<json::Value>& value) {
  if (!value) return std::nullopt;
  return show_decimal(json_number_or_hex(*value));
}

// True for empty text, which is what lets "6.t" through; is_page_id tests for the other empty
// parts itself.
bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, a dot, then digits or "t" and digits: 6.11, 12.t1234, 6.t.
bool is_page_id(std::string_view page) {
  // Splits at the first dot, so a second one lands in the rest and fails the digit test: "6.11.2"
  // is refused.
  const auto dot = page.find('.');
  if (dot == std::string_view::npos || dot == 0 || !all_digits(page.substr(0, dot))) return false;
  std::string_view rest = page.substr(dot + 1);
  if (rest.empty()) return false;
  if (rest.front() == 't') return all_digits(rest.substr(1));
  return all_digits(rest);
}

// A files id keeps its "/" so npc/7 stays readable; every other byte a
// route's query can't carry as it is ("&", "#", "?", blanks) is encoded.
std::string encode_file_id(std::string_view id) {
  std::string out;
  // The cast keeps bytes above 127 from arriving as negative numbers where char is signed.
  for (char c : id) out += c == '/' ? std::string(1, c) : percent_encode_byte(static_cast<std::uint8_t>(c));
  return out;
}

core::CommandError bad_show_argument(std::string message) {
  return core::CommandError{"BAD_ARGUMENTS", std::move(message)};
}

core::CommandResult<std::string> story_route(const ShowArgs& args) {
  // A page wins over place and flag, which are read only without one. A place opens the map view,
  // with the flag sent as "state"; a blank place counts as none and opens the plain story screen,
  // flag or not.
  if (!args.page) {
    const std::string_view place = args.place ? core::disc::trim_unicode_space(*args.place) : std::string_view();
    if (place.empty()) return std::string("/p/story");
    std::string route = "/p/story?view=map&place=" + percent_encode(place);
    if (auto state = show_number(args.flag)) route += "&state=" + *state;
    return route;
  }
  const std::string_view page = core::disc::trim_unicode_space(*args.page);
  if (!is_page_id(page)) {
    return std::unexpected(bad_show_argument(fmt::format("\u201C{}\u201D isn't a page id (6.11, 6.t1234).", page)));
  }
  // The page needs no encoding: after the check it holds only digits, a dot and perhaps a "t".
  std::string route = "/p/story?page=" + std::string(page);
  if (args.at) {
    const std::string* text = args.at->as_string();
    // The word "trigger" is tried before a number. Anything that is neither is refused, unlike an
    // unreadable flag, which is just left out.
    if (text != nullptr && core::disc::trim_unicode_space(*text) == "trigger") {
      route += "&at=trigger";
    } else if (auto at = json_number_or_hex(*args.at)) {
      route += "&at=" + std::to_string(*at);
    } else {
      return std::unexpected(
          bad_show_argument(fmt::format("\u201C{}\u201D isn't a node address.", json::to_text(*args.at))));
    }
  }
  return route;
}

}  // namespace

// Values go in as they are, so callers must have encoded them.
std::string query_from_pairs(const Pairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!value) continue;
    out += out.empty() ? '?' : '&';
    out += key;
    out += '=';
    out += *value;
  }
  return out;
}

core::CommandResult<std::string> show_route(const ShowArgs& args) {
  const std::string& screen = args.screen;
  const auto path = [](std::string_view p, const Pairs& pairs = {}) { return std::string(p) + query_from_pairs(pairs); };
  // Screen names must match exactly. Arguments a screen has no use for are ignored, and without
  // its own it opens at the bare path.
  if (screen == "overview") return path("/p/overview");
  if (screen == "files") {
    return path("/p/files", {{"id", args.id ? std::optional(encode_file_id(*args.id)) : std::nullopt}});
  }
  if (screen == "enemy") return path("/p/data/enemies", {{"enemy", show_decimal(args.index)}});
  if (screen == "dialogue") return path("/p/text", {{"pack", show_decimal(args.pack)}, {"line", show_number(args.offset)}});
  if (screen == "script") return path("/p/events", {{"pack", show_decimal(args.pack)}, {"actor", show_decimal(args.actor)}});
  if (screen == "world") return path("/p/world", {{"chunk", show_decimal(args.chunk)}});
  if (screen == "world_editor") return path("/p/world/edit", {{"chunk", show_decimal(args.chunk)}});
  if (screen == "flag") return path("/p/flags", {{"flag", show_number(args.flag)}});
  if (screen == "story") return story_route(args);
  if (screen == "changes") return path("/p/patcher");
  if (screen == "build") return path("/p/build");
  if (screen == "play") return path("/p/play");
  if (screen == "houses") {
    return path("/p/houses", {{"design", args.id ? std::optional(percent_encode(*args.id)) : std::nullopt}});
  }
  return std::unexpected(bad_show_argument(fmt::format("No screen \u201C{}\u201D.", screen)));
}

core::CommandResult<ToolOutput> show_in_app_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = read_arguments<ShowArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Both refusals return before the event is emitted, so a bad request leaves the app where it
  // was.
  auto route = show_route(*args);
  if (!route) return std::unexpected(std::move(route.error()));
  json::Object event;
  // The event takes a copy because the reply below moves the route away; "shown" reports the route
  // sent, not that a screen has opened.
  event.insert_or_assign("to", *route);
  app.events.emit("agents://navigate", json::to_text(json::Value(std::move(event))));
  json::Object reply;
  reply.insert_or_assign("shown", std::move(*route));
  return ToolOutput(json::Value(std::move(reply)));
}

}  // namespace tw::editor::mcp
