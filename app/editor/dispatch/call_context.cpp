#include "editor/dispatch/call_context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "editor/dispatch/glue.hpp"
#include "editor/dispatch/progress_channel.hpp"

namespace tw::editor::dispatch {

CallContext::CallContext(shell::Call call, shell::Responder responder, std::shared_ptr<App> app)
    : call_(std::move(call)), responder_(std::move(responder)), app_(std::move(app)) {
  // Every channel of the call goes through one link that coalesces progress.
  if (call_.link) {
    progress_ = std::make_shared<CoalescingLink>(call_.link);
    call_.link = progress_;
  }
}

CallContext inner_call_context(App& app, std::string command) {
  // The caller owns the editor: the context only points at it.
  std::shared_ptr<App> unowned(std::shared_ptr<App>(), &app);
  return CallContext(shell::Call{std::move(command), shell::JsonPayload{"{}"}, "", nullptr},
                     shell::Responder(nullptr, 0), std::move(unowned));
}

const shell::Responder& CallContext::responder() const {
  if (progress_) progress_->flush();
  return responder_;
}

std::expected<const core::json::Value*, std::string> CallContext::argument(std::string_view key) {
  if (call_.json_args() == nullptr) return std::unexpected(bytes_payload_text(call_.command, key));
  auto object = arguments();
  if (!object) return std::unexpected(std::move(object.error()));
  return (*object)->find(key);
}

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
      args_ = std::unexpected(unreadable_args_text(call_.command, parsed.error()));
    } else if (parsed->as_object() == nullptr) {
      args_ = core::json::Value(core::json::Object());
    } else {
      args_ = std::move(*parsed);
    }
  }
  if (!*args_) return std::unexpected(args_->error());
  return (*args_)->as_object();
}

namespace detail {

std::optional<ArgFailure> refuse_argument_names(CallContext& ctx, const std::vector<ArgInfo>& args) {
  auto given = ctx.arguments();
  if (!given) return ArgFailure{std::move(given.error()), std::nullopt};
  if (*given == nullptr) return std::nullopt;
  std::vector<std::string> known;
  for (const ArgInfo& a : args) {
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
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return core::CommandError{
      "BAD_PATH", fmt::format("The path given as \u201C{}\u201D holds a NUL character, which no file name can hold.", key)};
}

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, const core::json::Error& reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason.message);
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
  return fmt::format("{} needs \u201C{}\u201D; it takes {}.", command, key, joined_words(known, "and"));
}

}  // namespace tw::editor::dispatch
