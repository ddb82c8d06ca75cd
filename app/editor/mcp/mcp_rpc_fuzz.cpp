// JSON-RPC bodies from agents: any JSON value reaches the dispatcher, which
// must answer or stay silent, never crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/rpc.hpp"
#include "editor/mcp/state.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor;
  static const std::shared_ptr<dispatch::App> app = [] {
    auto a = std::make_shared<dispatch::App>();
    a->states.manage(std::make_shared<mcp::McpState>()).allow_edits = true;
    a->states.manage(std::make_shared<state::AppState>());
    return a;
  }();
  auto body = mcp::read_rpc_body(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!body) return 0;
  auto result = mcp::handle_rpc_message(*app, *body, std::nullopt);
  // A reply is one JSON text, whatever ids it copies.
  if (result.reply && !tw::core::json::parse(*result.reply)) __builtin_trap();
  if (app->states.find<mcp::McpState>()->clients.lock()->size() > mcp::kClientLimit) __builtin_trap();
  return 0;
}
