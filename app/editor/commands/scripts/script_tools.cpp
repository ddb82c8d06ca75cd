/*
 * Three JSON tool bodies over the script functions of edits.hpp. Each reads its arguments into the
 * same kind of argument record, calls script_source, script_check or script_stage, and reshapes
 * the result into a JSON object. A failure in either step is passed on as it came, before any
 * reply is built. The bodies keep no state of their own: what they read or stage is reached
 * through the app's AppState. An agent's call finds them by name once register_script_tools has
 * run.
 */
#include "editor/commands/scripts/script_tools.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/scripts/edits.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::commands {

namespace {

namespace json = core::json;
using core::CommandResult;

// The lookup is dereferenced without a check, so the app must already hold an AppState.
state::AppState& script_files(dispatch::App& app) { return *app.states.find<state::AppState>(); }

std::string script_pack_id(std::uint16_t pack) { return fmt::format("npc/{}", pack); }

// One finding at Error level is enough; other levels don't count, and an empty list gives false.
bool has_error_finding(const core::script::Diagnostics& diagnostics) {
  return std::ranges::any_of(diagnostics, [](const core::script::ScriptDiagnostic& d) {
    return d.level == core::script::Severity::Error;
  });
}

}  // namespace

// The record's dsl is read with the other arguments but has no effect here.
CommandResult<mcp::ToolOutput> get_script_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::ScriptArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto source = script_source(script_files(app), args->pack, args->actor);
  if (!source) return std::unexpected(std::move(source.error()));
  json::Object o;
  o.insert_or_assign("pack", json::Value(script_pack_id(args->pack)));
  o.insert_or_assign("actor", json::Value(args->actor));
  // Hex text of at least four digits, so 420 becomes "0x01A4".
  o.insert_or_assign("entry", json::Value(fmt::format("0x{:04X}", source->entry)));
  o.insert_or_assign("edited", json::Value(source->edited));
  o.insert_or_assign("sharedWith", json::to_value(source->slots));
  o.insert_or_assign("ops", json::Value(source->ops));
  o.insert_or_assign("bytes", json::Value(source->bytes));
  o.insert_or_assign("dsl", json::Value(std::move(source->dsl)));
  return mcp::ToolOutput(json::Value(std::move(o)));
}

CommandResult<mcp::ToolOutput> check_script_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::ScriptArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // A program with errors is still a successful call: the reply then carries ok false and the
  // findings.
  auto check = script_check(script_files(app), args->pack, args->actor, args->dsl);
  if (!check) return std::unexpected(std::move(check.error()));
  json::Object o;
  o.insert_or_assign("ok", json::Value(!has_error_finding(check->diagnostics)));
  o.insert_or_assign("diagnostics", json::to_value(check->diagnostics));
  o.insert_or_assign("plan", json::to_value(check->plan));
  return mcp::ToolOutput(json::Value(std::move(o)));
}

// The staging body reads the saved program back from the rebuilt bytes
// before it stages them, so once the pack is staged nothing here can fail.
CommandResult<mcp::ToolOutput> edit_script_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::ScriptArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Here, unlike in check_script_tool, a program with errors comes back as an error, so a reply
  // always means that the pack was staged.
  auto staged = script_stage(script_files(app), args->pack, args->actor, args->dsl);
  if (!staged) return std::unexpected(std::move(staged.error()));
  json::Object o;
  o.insert_or_assign("pack", json::Value(script_pack_id(args->pack)));
  o.insert_or_assign("actor", json::Value(args->actor));
  o.insert_or_assign("diagnostics", json::to_value(staged->check.diagnostics));
  o.insert_or_assign("plan", json::to_value(staged->check.plan));
  // The text of the staged program, not the text that was sent in; the two can differ, for
  // instance in comments.
  o.insert_or_assign("saved", json::Value(std::move(staged->source.dsl)));
  o.insert_or_assign("project", mcp::project_summary_json(staged->project));
  return mcp::ToolOutput(json::Value(std::move(o)));
}

void register_script_tools() {
  mcp::set_tool_body("get_script", &get_script_tool);
  mcp::set_tool_body("check_script", &check_script_tool);
  mcp::set_tool_body("edit_script", &edit_script_tool);
}

}  // namespace tw::editor::commands
