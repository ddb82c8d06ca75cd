#include "editor/dispatch/call_context.hpp"

#include <fmt/format.h>

namespace tw::editor::dispatch {

CallContext::CallContext(shell::Call call, shell::Responder responder, std::shared_ptr<App> app)
    : call_(std::move(call)), responder_(std::move(responder)), app_(std::move(app)) {}

std::expected<const core::json::Value*, std::string> CallContext::argument(std::string_view key) {
  const std::string* text = call_.json_args();
  if (text == nullptr) return std::unexpected(bytes_payload_text(call_.command, key));
  if (!args_) {
    // The transport hands over the object the page wrote; anything else
    // reads as no arguments at all.
    auto parsed = core::json::parse(*text);
    args_ = parsed && parsed->as_object() != nullptr ? std::move(*parsed) : core::json::Value(core::json::Object());
  }
  return args_->find(key);
}

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view command, std::string_view key, const core::json::Error& reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason.message);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string state_missing_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} needs the state {}, which is not registered", command, key);
}

}  // namespace tw::editor::dispatch
