/*
 * Runs builds and lists them for an agent, through the same build_run and build_list functions
 * that build.hpp offers, and trims the records they return. A call's JSON arguments become a build
 * request; the record comes back as JSON text, is parsed and cut, and is then searched for an
 * error, because a build can fail and still return a record. Failures leave as a CommandError with
 * a code and a sentence. Both tools take their state from the App they are passed.
 */
#include "editor/commands/build/build_tools.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/build/build.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::editor::commands {

namespace json = core::json;

namespace {

const core::CommandError kNoProjectForBuildTool{"NO_PROJECT", "Open or create a project to build."};

core::CommandError build_tool_json_error(const json::Error& e) { return core::CommandError{"JSON", e.message}; }

}  // namespace

// Copies the wanted members into a new object, since the parsed one is only reachable as const.
// Only top-level keys are compared: {"number":3,"plan":{},"error":null} becomes
// {"number":3,"error":null}, while an "inputs" key nested inside another member stays.
core::CommandResult<json::Value> cut_build_record(std::string_view record_json) {
  auto value = json::parse(record_json);
  if (!value) return std::unexpected(build_tool_json_error(value.error()));
  const json::Object* whole = value->as_object();
  if (whole == nullptr) return std::unexpected(core::CommandError{"JSON", "A build record isn't an object."});
  json::Object cut;
  for (const auto& [key, member] : *whole) {
    if (key != "plan" && key != "inputs" && key != "test") cut.insert_or_assign(key, member);
  }
  return json::Value(std::move(cut));
}

std::optional<core::CommandError> failed_build_error(const json::Value& record) {
  const json::Value* error = record.find("error");
  // An "error" member that is null, or anything else but an object, counts as no failure. Past
  // this point an error is always returned, with defaults for a code or message that is missing or
  // not a string.
  if (error == nullptr || error->as_object() == nullptr) return std::nullopt;
  const json::Value* code = error->find("code");
  const json::Value* message = error->find("message");
  const json::Value* number = record.find("number");
  std::string sentence = message != nullptr && message->as_string() != nullptr ? *message->as_string()
                                                                               : std::string("The build failed.");
  if (number != nullptr && number->as_u64()) sentence += fmt::format(" Build {} is listed as failed.", *number->as_u64());
  return core::CommandError{code != nullptr && code->as_string() != nullptr ? *code->as_string() : std::string("BUILD"),
                            std::move(sentence)};
}

std::optional<std::string> build_name_refusal(std::string_view name) {
  const bool control = std::ranges::any_of(name, [](char c) {
    // Plain char may be signed. Without the cast the first byte of "é", 0xC3, could read as -61,
    // fall below 0x20 and get the name refused.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  // The dot names are matched whole, so ".a" and "..b" pass. An empty name passes too;
  // build_image_tool doesn't send one here.
  if (name == "." || name == ".." || control || name.find_first_of("/\\") != std::string_view::npos) {
    return std::string(
        "A build's name becomes its file names, so it can't hold /, \\ or control characters, nor be . or ..");
  }
  return std::nullopt;
}

core::CommandResult<mcp::ToolOutput> build_image_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::BuildImageArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // A given name is used as written, unless it holds nothing but white space.
  const bool named = args->name && !core::disc::trim_unicode_space(*args->name).empty();
  // A blank name such as "  " skips both checks and gives way to the project's name further down.
  // When both checks would refuse a name, the sentence from build_name_problem is the one
  // returned.
  if (named) {
    if (auto refused = build_name_problem(*args->name)) {
      return std::unexpected(core::CommandError{"BAD_ARGUMENTS", std::move(*refused)});
    }
    if (auto refused = build_name_refusal(*args->name)) {
      return std::unexpected(core::CommandError{"BAD_ARGUMENTS", std::move(*refused)});
    }
  }
  state::AppState& files = *app.states.find<state::AppState>();

  std::string project_name;
  {
    // The lock is held for this block only. The name is copied out so that the project is free
    // again before build_run starts with the same state.
    auto slot = files.project().lock();
    if (!*slot) return std::unexpected(kNoProjectForBuildTool);
    project_name = (*slot)->file.name;
  }
  std::string name = named ? *args->name : std::move(project_name);
  bool bps = false;
  // An explicit value wins, false included; the disc is consulted only when the argument is
  // absent. With no disc open, or no identity for it, bps stays false.
  if (args->bps) {
    bps = *args->bps;
  } else if (state::DiscHandle disc = files.current_disc()) {
    const auto identity = files.opened_disc_identity(*disc);
    bps = identity && identity->matches_redump;
  }

  core::build::BuildRequest request;
  request.name = std::move(name);
  request.image = true;
  request.bps = bps;
  request.postgap = true;
  // Progress goes to a channel that sends nowhere: the agent gets the record.
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "build_run");
  auto record = build_run(ctx, files, std::move(request), shell::Channel());
  // This covers a build that returned no record at all. One that returned a record with an error
  // in it gets past here and is caught after the cut, which leaves "error" and "number" in place.
  if (!record) return std::unexpected(std::move(record.error()));
  auto cut = cut_build_record(record->text);
  if (!cut) return std::unexpected(std::move(cut.error()));
  // A build that ended in a refusal (nothing to build, a failed step) is the
  // call's failure, with the number it is listed under.
  if (auto failed = failed_build_error(*cut)) return std::unexpected(std::move(*failed));
  return mcp::ToolOutput(std::move(*cut));
}

core::CommandResult<mcp::ToolOutput> list_builds_tool(dispatch::App& app, const json::Value&) {
  state::AppState& files = *app.states.find<state::AppState>();
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "build_list");
  auto listed = json::parse(build_list(ctx, files).text);
  if (!listed || listed->as_object() == nullptr) {
    return std::unexpected(listed ? core::CommandError{"JSON", "The build list isn't an object."}
                                  : build_tool_json_error(listed.error()));
  }
  json::Object reply = *listed->as_object();
  json::Array rows;
  // A missing "builds" member, or one that isn't an array, leaves rows empty, so the reply carries
  // an array either way. Its other members are kept as they came.
  if (const json::Value* builds = reply.find("builds"); builds != nullptr && builds->as_array() != nullptr) {
    for (const json::Value& row : *builds->as_array()) {
      auto cut = cut_build_record(json::to_text(row));
      // A row that can't be cut becomes null instead of failing the call, so the remaining rows
      // keep their count and positions.
      rows.push_back(cut ? std::move(*cut) : json::Value(nullptr));
    }
  }
  reply.insert_or_assign("builds", std::move(rows));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

void register_build_tools() {
  mcp::set_tool_body("build_image", &build_image_tool);
  mcp::set_tool_body("list_builds", &list_builds_tool);
}

}  // namespace tw::editor::commands
