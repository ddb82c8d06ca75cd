/*
 * Passes the answer to a page's call on to its link, once. Each method first claims the state
 * shared by all copies of the Responder, so later answers are dropped; with a null link the call
 * still counts as answered.
 */
#include "editor/shell/ipc.hpp"

namespace tw::editor::shell {

Responder::Responder(std::shared_ptr<CallLink> link, std::uint32_t call_id)
    : state_(std::make_shared<State>(std::move(link), call_id)) {}

void Responder::resolve(std::string json_value) const {
  if (!claim()) return;
  // Empty text is not valid JSON.
  if (json_value.empty()) json_value = "null";
  if (state_->link) state_->link->resolve(state_->call_id, std::move(json_value));
}

void Responder::resolve_bytes(Bytes bytes) const {
  if (claim() && state_->link) state_->link->resolve_bytes(state_->call_id, std::move(bytes));
}

void Responder::reject(std::string command_error_json) const {
  if (claim() && state_->link) state_->link->reject(state_->call_id, std::move(command_error_json));
}

void Responder::reject_text(std::string text) const {
  if (claim() && state_->link) state_->link->reject_text(state_->call_id, std::move(text));
}

}  // namespace tw::editor::shell
