/*
 * Gives a command its view of one call: the arguments as JSON, a responder for the answer and the
 * app. The argument text is parsed on first use, and the result, good or bad, is kept for later
 * lookups. Before a command runs, the given names can be held against the ones it declares. The
 * rest turns a failure of the JSON reader into a sentence for a person, by finding the refused
 * value again through the reader's path and putting the reader's type names into plain words.
 */
#include "editor/dispatch/call_context.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "editor/dispatch/glue.hpp"
#include "editor/dispatch/progress_channel.hpp"

namespace tw::editor::dispatch {

// A call may come without a link; then there is no progress link, and responder() has nothing to
// flush.
CallContext::CallContext(shell::Call call, shell::Responder responder, std::shared_ptr<App> app)
    : call_(std::move(call)), responder_(std::move(responder)), app_(std::move(app)) {
  // Every channel of the call goes through one link that coalesces progress.
  if (call_.link) {
    progress_ = std::make_shared<CoalescingLink>(call_.link);
    call_.link = progress_;
  }
}

// Makes a context for a command run from inside the editor, with an empty argument object and no
// link. Since it does not keep the app alive, the app must outlive the context.
CallContext inner_call_context(App& app, std::string command) {
  // The caller owns the editor: the context only points at it.
  std::shared_ptr<App> unowned(std::shared_ptr<App>(), &app);
  return CallContext(shell::Call{std::move(command), shell::JsonPayload{"{}"}, "", nullptr},
                     shell::Responder(nullptr, 0), std::move(unowned));
}

// The responder was made before the link was wrapped, so an answer does not pass through the
// coalescing link. Progress still held there is sent first; otherwise it could arrive after the
// answer.
const shell::Responder& CallContext::responder() const {
  if (progress_) progress_->flush();
  return responder_;
}

// There are three outcomes: an error text, a null pointer for a key that was not given, or a
// pointer to the value. That value belongs to the parsed arguments kept in this context, so the
// pointer must not outlive them.
std::expected<const core::json::Value*, std::string> CallContext::argument(std::string_view key) {
  // Has to come first: for a bytes payload arguments() succeeds with a null object, which the
  // lookup below would follow.
  if (call_.json_args() == nullptr) return std::unexpected(bytes_payload_text(call_.command, key));
  auto object = arguments();
  if (!object) return std::unexpected(std::move(object.error()));
  return (*object)->find(key);
}

// A null object without an error means the call carried bytes instead of JSON, so callers must
// test for it before use.
std::expected<const core::json::Object*, std::string> CallContext::arguments() {
  const std::string* text = call_.json_args();
  if (text == nullptr) return nullptr;
  if (!args_) {
    // The transport hands over the object the page wrote. It is read as
    // strictly as any record: a key given twice, at any depth, or nesting
    // past the reader's limit makes the whole call unreadable. A value that
    // is not an object reads as no arguments at all.
    auto parsed = core::json::parse(*text, core::json::DuplicateKeys::Refuse);
    if (!parsed) {
      // The failure is kept like a good result, so later lookups give the same text without
      // parsing again.
      args_ = std::unexpected(unreadable_args_text(call_.command, parsed.error()));
    } else if (parsed->as_object() == nullptr) {
      // So a call sent with [1,2] or null acts like one sent with {}.
      args_ = core::json::Value(core::json::Object());
    } else {
      args_ = std::move(*parsed);
    }
  }
  // The outer optional says whether parsing was tried, the inner result whether it worked. The
  // error is copied out, which leaves it in place for the next lookup.
  if (!*args_) return std::unexpected(args_->error());
  return (*args_)->as_object();
}

namespace detail {

// Reports the first problem it finds: unreadable arguments, then an unknown name, then a missing
// one. A misspelt required name is therefore reported as unknown, not as missing. A bytes payload
// passes here, and argument() refuses it later.
std::optional<ArgFailure> refuse_argument_names(CallContext& ctx, const std::vector<ArgInfo>& args) {
  auto given = ctx.arguments();
  if (!given) return ArgFailure{std::move(given.error()), std::nullopt};
  if (*given == nullptr) return std::nullopt;
  std::vector<std::string> known;
  for (const ArgInfo& a : args) {
    // States come from the app and not from the page, so a page that sends one by name is told
    // that the name is unknown.
    if (a.kind != ArgKind::State) known.emplace_back(a.key);
  }
  for (const auto& [name, value] : **given) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    return ArgFailure{{}, core::CommandError{"BAD_ARGUMENTS", unknown_name_text(ctx.command(), "argument", name, known)}};
  }
  for (const ArgInfo& a : args) {
    if (!a.required || a.kind == ArgKind::State || (*given)->find(a.key) != nullptr) continue;
    return ArgFailure{{}, core::CommandError{"BAD_ARGUMENTS", missing_argument_text(ctx.command(), a.key, known)}};
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<core::CommandError> refuse_nul_path(std::string_view key, std::string_view path) {
  // System calls that take C strings stop at the first NUL, so a path such as "a", NUL, "b" would
  // reach the file system as "a".
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return core::CommandError{
      "BAD_PATH", fmt::format("The path given as \u201C{}\u201D holds a NUL character, which no file name can hold.", key)};
}

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

namespace {

// The value at a reader's path ("a.b[2].c") within `root`, or null.
const core::json::Value* value_at_path(const core::json::Value& root, std::string_view path) {
  // Walks the path one step at a time. For "a.b[2].c" it looks up a, then b, takes the third item
  // and looks up c. A step that finds nothing makes the pointer null and ends the loop; an empty
  // path gives the root itself.
  const core::json::Value* at = &root;
  std::size_t i = 0;
  while (at != nullptr && i < path.size()) {
    if (path[i] == '.') {
      ++i;
    } else if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      if (close == std::string_view::npos) return nullptr;
      const core::json::Array* items = at->as_array();
      // strtoull needs text that ends in a NUL, which a piece of a string_view does not have,
      // hence the copy.
      const std::size_t n = static_cast<std::size_t>(std::strtoull(std::string(path.substr(i + 1, close - i - 1)).c_str(), nullptr, 10));
      at = items != nullptr && n < items->size() ? &(*items)[n] : nullptr;
      i = close + 1;
    } else {
      // The largest size_t value stands for "not found", so the smaller of the two is the nearer
      // separator, or "not found" when the name runs to the end.
      const std::size_t end = std::min(path.find('.', i), path.find('[', i));
      at = at->find(path.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? path.size() : end;
    }
  }
  return at;
}

// The value as JSON text, shortened past 40 characters.
std::string given_words(const core::json::Value& value) {
  std::string text = core::json::to_text(value);
  // The ellipsis takes three bytes in UTF-8, so a shortened text is 37 + 3 = 40 bytes, the same as
  // the longest one left whole.
  if (text.size() > 40) text = text.substr(0, 37) + "\u2026";
  return text;
}

// The names after "expected " in a reader's message, backquotes dropped:
// "a or b", "one of a, b or c".
std::string expected_in_message(std::string_view message) {
  const std::size_t at = message.find("expected ");
  if (at == std::string_view::npos) return {};
  std::string out;
  // Skips the nine characters of "expected " itself.
  for (char c : message.substr(at + 9)) {
    if (c != '`') out += c;
  }
  return out;
}

// What a reader's "invalid type: …, expected …" or "invalid value: …"
// says was given, for a place the path can't find in the value (a record
// written as the list of its fields): "-1", "\"x\"", "null", "a list".
std::string given_in_message(std::string_view message) {
  for (std::string_view lead : {"invalid type: ", "invalid value: "}) {
    if (!message.starts_with(lead)) continue;
    std::string_view given = message.substr(lead.size());
    // Cuts at the last ", expected ", so a given text that happens to hold those words is kept
    // whole.
    given = given.substr(0, given.rfind(", expected "));
    if (const std::size_t open = given.find('`'); open != std::string_view::npos && given.back() == '`') {
      // For "integer `-1`" the first backquote is at 8 and the length is 12, so 12 - 8 - 2 = 2
      // characters are taken: "-1".
      return std::string(given.substr(open + 1, given.size() - open - 2));
    }
    if (given.starts_with("string ")) return std::string(given.substr(7));
    if (given == "sequence") return "a list";
    if (given == "map") return "an object";
    return std::string(given);
  }
  return {};
}

}  // namespace

// The result points into a static table, so it stays valid for the whole run; null means the name
// is not one of these integer types.
const ReaderInts* reader_ints(std::string_view expected) {
  static constexpr ReaderInts kInts[] = {
      {"u8", 0, 255},
      {"u16", 0, 65535},
      {"u32", 0, 4294967295u},
      {"u64", 0, std::numeric_limits<std::uint64_t>::max()},
      {"i8", -128, 127},
      {"i16", -32768, 32767},
      {"i32", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
      {"i64", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
  };
  for (const ReaderInts& t : kInts) {
    if (t.name == expected) return &t;
  }
  return nullptr;
}

std::string reader_expected_words(std::string_view expected) {
  if (const ReaderInts* t = reader_ints(expected)) {
    // Bounds past 32 bits say nothing a person would type.
    const bool lo = t->lo != std::numeric_limits<std::int64_t>::min();
    // So "u8" reads "a whole number from 0 to 255", "u64" reads "a whole number of at least 0",
    // and "i64", with neither bound worth showing, reads "a whole number".
    const bool hi = t->hi <= std::numeric_limits<std::uint32_t>::max();
    if (lo && hi) return fmt::format("a whole number from {} to {}", t->lo, t->hi);
    if (lo) return fmt::format("a whole number of at least {}", t->lo);
    return "a whole number";
  }
  struct Named {
    std::string_view name;
    std::string_view words;
  };
  static constexpr Named kNames[] = {
      {"f32", "a number"},       {"f64", "a number"},       {"a boolean", "true or false"},
      {"a string", "text"},      {"a sequence", "a list"},  {"a map", "an object"},
      {"a character", "one character"}, {"string or map", "text or an object"}, {"unit", "null"},
      {"variant identifier", "one of its names"},
  };
  for (const Named& n : kNames) {
    if (expected == n.name) return std::string(n.words);
  }
  // A record may also be written as the list of its fields, in order.
  if (expected.starts_with("struct ") && expected.ends_with(" elements")) {
    // With " elements" cut off, the text after the last space is the count: "struct Frame with 3
    // elements" gives 3. This test must stay above the plainer "struct " one, which would match as
    // well and lose the list form.
    const std::string_view rest = expected.substr(0, expected.size() - std::string_view(" elements").size());
    return fmt::format("an object or a list of its {} fields", rest.substr(rest.rfind(' ') + 1));
  }
  if (expected.starts_with("struct ") || expected.starts_with("adjacently tagged enum ")) return "an object";
  if (expected.starts_with("an array of length ")) {
    return fmt::format("a list of {} values", expected.substr(std::string_view("an array of length ").size()));
  }
  // Words that are not known here pass through as the reader wrote them.
  return expected.empty() ? std::string("a value") : std::string(expected);
}

std::string argument_misfit_text(std::string_view command, std::string_view key, const core::json::Value& value,
                                 const core::json::Error& reason) {
  std::string place(key);
  // An index joins the name directly and a field takes a dot, so "req" becomes "req[1]" or
  // "req.x".
  if (!reason.path.empty()) place += (reason.path.front() == '[' ? "" : ".") + reason.path;
  // A map's key that is no number says so in its message alone.
  if (const core::json::Value* at = value_at_path(value, reason.path);
      at != nullptr && reason.message.ends_with("expected key to be a number in quotes")) {
    return fmt::format("{}'s \u201C{}\u201D takes names that are each a whole number, not {}.", command, place,
                       given_words(*at));
  }
  switch (reason.fault) {
    case core::json::Fault::Missing:
      return fmt::format("{} needs \u201C{}\u201D.", command, place);
    case core::json::Fault::Type:
    case core::json::Fault::Value:
    case core::json::Fault::Choice: {
      // A refused choice may carry its allowed names in the message alone, so they are taken from
      // there when the expected field is empty.
      const std::string words = reason.fault == core::json::Fault::Choice && reason.expected.empty()
                                    ? expected_in_message(reason.message)
                                    : reader_expected_words(reason.expected);
      const core::json::Value* at = value_at_path(value, reason.path);
      // When the path leads nowhere in the value, the message is the remaining source for what was
      // given.
      const std::string given = at != nullptr ? given_words(*at) : given_in_message(reason.message);
      // With either half missing the sentence would have a gap, so the reader's own message is
      // shown instead.
      if (words.empty() || given.empty()) {
        return fmt::format("{}'s \u201C{}\u201D can't be read: {}.", command, place, reason.message);
      }
      // A number refused where an object stands is one of its names.
      if (at != nullptr && at->as_object() != nullptr && words.starts_with("a whole number")) {
        return fmt::format("{}'s \u201C{}\u201D takes names that are each {}, not {}.", command, place, words, given);
      }
      return fmt::format("{}'s \u201C{}\u201D takes {}, not {}.", command, place, words, given);
    }
    case core::json::Fault::Length: {
      // A list of two values for a record of three fields ends here, and the text becomes "takes
      // an object or a list of its 3 fields".
      const std::string words = expected_in_message(reason.message);
      if (words == "fewer elements in array") {
        return fmt::format("{}'s \u201C{}\u201D holds more values than it takes.", command, place);
      }
      if (!words.empty()) {
        return fmt::format("{}'s \u201C{}\u201D takes {}.", command, place, reader_expected_words(words));
      }
      break;
    }
    case core::json::Fault::Syntax:
    case core::json::Fault::Duplicate:
      break;
  }
  // Also reached by a length fault whose message names nothing expected.
  return fmt::format("{}'s \u201C{}\u201D can't be read: {}.", command, place, reason.message);
}

std::string unreadable_args_text(std::string_view command, const core::json::Error& reason) {
  return fmt::format("invalid args for command `{}`: {}", command, reason.message);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string state_missing_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} needs the state {}, which is not registered", command, key);
}

std::string unknown_name_text(std::string_view owner, std::string_view what, std::string_view name,
                              const std::vector<std::string>& known) {
  if (known.empty()) return fmt::format("{} takes no arguments; leave out \u201C{}\u201D.", owner, name);
  return fmt::format("{} has no {} \u201C{}\u201D; it takes {}.", owner, what, name, joined_words(known, "and"));
}

std::string missing_argument_text(std::string_view command, std::string_view key,
                                  const std::vector<std::string>& known) {
  // The list is not empty when refuse_argument_names calls this, because the missing argument is
  // itself among the known names.
  return fmt::format("{} needs \u201C{}\u201D; it takes {}.", command, key, joined_words(known, "and"));
}

}  // namespace tw::editor::dispatch
