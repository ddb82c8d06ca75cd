/*
 * Carries one agent tool call from its JSON parameters to an MCP result. call_tool resolves the
 * name and hands over to run_tool, which settles on one outcome (a refusal, the body's answer or a
 * caught exception) and then renders it as content items, an isError flag and an activity line.
 * Editing kinds hold the state's edit gate around two overlay snapshots, and the difference
 * between the snapshots is what the project-changed event names. An unknown tool leaves as an
 * RpcError; refusals and failed bodies are ordinary results with isError true.
 */
#include "editor/mcp/call.hpp"
#include "editor/mcp/tool_bodies.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/dispatch/app.hpp"
#include "editor/dispatch/runtime.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/schema_check.hpp"
#include "editor/mcp/state.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/summary.hpp"
#include "tw-core/text/path_text.hpp"

namespace tw::editor::mcp {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Compares i + 3 with the size instead of subtracting from it: the size is unsigned and would
  // wrap for fewer than three bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes remain, and the bits they don't fill stay zero. The single byte 0x66 gives
    // the sextets 25 and 32, so "Zg" and two padding signs; with two bytes the third character
    // carries data as well.
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Works on the serialized text, so escapes inside a string stay: the string a"b gives a\"b, and
// the number 12 gives 12. For an empty string the first loop takes both quotes, and the bound b <
// e keeps the second from running past it.
std::string json_plain_text(const json::Value& value) {
  std::string text = json::to_text(value);
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == '"') ++b;
  while (e > b && text[e - 1] == '"') --e;
  return text.substr(b, e - b);
}

namespace {

// A missing key gives an empty string, so a summary merely ends early: get_dialogue without a pack
// reads "npc/".
std::string arg(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v == nullptr ? std::string() : json_plain_text(*v);
}

// Unlike arg, this keeps the quotes of a string value; the callers use it for members of the
// answer that are numbers, such as chunk 1328.
std::string compact_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m == nullptr ? std::string() : json::to_text(*m);
}

// Empty parts are dropped together with their separator: "h1", "" and "78" joined by " · " give
// "h1 · 78".
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// Accepts null so that a find() result can be passed straight in. A negative number or a number
// written as a string yields nothing, and the caller then leaves that part of the summary out.
std::optional<std::uint64_t> member_u64(const json::Value* v, std::string_view key) {
  if (v == nullptr) return std::nullopt;
  const json::Value* m = v->find(key);
  return m == nullptr ? std::nullopt : m->as_u64();
}

}  // namespace

// `a` holds the call's arguments and `r` the body's answer; run_tool asks only after a body has
// answered with JSON. The shape of either is not assumed, so each member is tested before use. A
// tool without a branch here gets an empty summary.
std::string tool_summary(std::string_view tool, const json::Value& a, const json::Value& r) {
  auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), tool) != names.end();
  };
  if (is({"get_pack", "get_dialogue"})) return "npc/" + arg(a, "pack");
  if (is({"get_area", "play_warp", "emulator_warp"})) return "chunk " + arg(a, "chunk");
  if (tool == "get_page") return "page " + arg(a, "id");
  if (tool == "new_area") return "chunk " + compact_member(r, "chunk");
  if (tool == "get_enemy") return "enemy/" + arg(a, "index");
  if (tool == "edit_enemy") {
    std::vector<std::string> edited;
    // Entries that aren't strings are skipped: ["level",3,"atk"] reads "level, atk". A missing or
    // differently typed list counts as empty and reads "back to retail".
    if (const json::Value* e = r.find("edited"); e != nullptr && e->as_array() != nullptr) {
      for (const json::Value& x : *e->as_array()) {
        if (const std::string* s = x.as_string()) edited.push_back(*s);
      }
    }
    std::string list;
    for (const std::string& s : edited) list += (list.empty() ? "" : ", ") + s;
    return "enemy/" + arg(a, "index") + ": " + (edited.empty() ? std::string("back to retail") : list);
  }
  if (tool == "add_sound") return arg(a, "bank") + " ← " + core::text::last_path_part(arg(a, "path"));
  if (tool == "get_story") {
    const json::Value* place = a.find("place");
    return place != nullptr && place->as_string() != nullptr ? *place->as_string() : std::string("every place");
  }
  if (is({"get_script", "check_script", "edit_script"})) return "npc/" + arg(a, "pack") + " actor " + arg(a, "actor");
  if (is({"get_design", "save_design", "walk_design", "place_design"})) {
    return joined({arg(a, "id"), arg(a, "preset"), arg(a, "chunk")}, " · ");
  }
  if (tool == "story_uses") return arg(a, "kind") + " " + arg(a, "id");
  if (tool == "find_flags") return joined({arg(a, "flag"), arg(a, "query")}, " ");
  if (tool == "revert_file") return arg(a, "id");
  if (tool == "show_in_app") return arg(a, "screen");
  if (tool == "build_image") {
    std::string s = "build " + compact_member(r, "number");
    if (const json::Value* st = r.find("status"); st != nullptr && st->as_string() != nullptr) s += " " + *st->as_string();
    return s;
  }
  if (is({"stream_music", "remove_music"})) return "bgm/" + arg(a, "bgm") + " cue " + arg(a, "cue");
  if (tool == "remove_sound") return arg(a, "bank") + " cue " + arg(a, "cue");
  if (tool == "edit_dialogue") {
    const json::Value* lines = a.find("lines");
    // Anything but an array counts as 0 lines, and only a real JSON true marks a dry run; the
    // string "true" does not.
    std::size_t n = lines != nullptr && lines->as_array() != nullptr ? lines->as_array()->size() : 0;
    const json::Value* dry = a.find("dryRun");
    bool dry_run = dry != nullptr && dry->as_bool() != nullptr && *dry->as_bool();
    return fmt::format("npc/{}: {} line{}{}", arg(a, "pack"), n, n == 1 ? "" : "s", dry_run ? " (dry run)" : "");
  }
  if (tool == "get_game_data") return arg(a, "table");
  if (tool == "get_reference") return arg(a, "topic");
  if (tool == "edit_game_data") return arg(a, "table") + " " + arg(a, "index");
  if (tool == "emulator_launch") {
    std::string s;
    const json::Value* launched = r.find("launched");
    const json::Value* image = launched == nullptr ? nullptr : launched->find("image");
    if (image != nullptr && image->as_string() != nullptr) s = core::text::last_path_part(*image->as_string());
    if (auto chunk = member_u64(r.find("status"), "chunk")) s += fmt::format(" · chunk {}", *chunk);
    return s;
  }
  if (tool == "snapshot_project") return "“" + arg(a, "name") + "”";
  if (tool == "emulator_load_base_state") {
    if (auto chunk = member_u64(&r, "chunk")) return fmt::format("chunk {}", *chunk);
    return {};
  }
  return {};
}

namespace {

using Overlay = state::Overlay;

// Copies the map of ids to shared buffers, not the bytes behind them, so the copy stays as it was
// while a body replaces the overlay. Without an AppState both snapshots are empty and no change is
// seen.
Overlay overlay_snapshot(dispatch::App& app) {
  auto* s = app.states.find<state::AppState>();
  if (s == nullptr) return {};
  return s->overlay_file_source()->files;
}

// Ids in one snapshot only, or whose bytes differ; a shared buffer is equal
// without comparing.
std::vector<std::string> changed_ids(const Overlay& before, const Overlay& after) {
  std::vector<std::string> ids;
  auto same = [](const core::SharedBytes& x, const core::SharedBytes& y) {
    // Also settles two null buffers as equal, so the next test meets null on one side only.
    if (x == y) return true;
    if (!x || !y) return false;
    return *x == *y;
  };
  // This pass finds removed and altered ids, the next one only added ids, so no id is listed
  // twice. With npc/7 altered and enemy/17 added, the sort then gives enemy/17, npc/7 whichever
  // pass found them.
  for (const auto& [id, bytes] : before) {
    auto it = after.find(id);
    if (it == after.end() || !same(bytes, it->second)) ids.push_back(id);
  }
  for (const auto& [id, bytes] : after) {
    if (!before.contains(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Gives JSON null without an app state, without an open project or when the summary fails, so the
// event that carries it is sent in those cases too.
json::Value project_summary_value(dispatch::App& app) {
  auto* s = app.states.find<state::AppState>();
  if (s == nullptr) return nullptr;
  auto slot = s->project().lock();
  if (!*slot) return nullptr;
  auto summary = core::project::project_summary(**slot, core::project::kSummaryHistory);
  if (!summary) return nullptr;
  return json::to_value(*summary);
}

// Pack text and file names can hold bytes that are not UTF-8: each ill-formed
// run becomes U+FFFD, so a reply can always be written and read, also after
// an edit was staged.
std::string well_formed_text(std::string text) {
  if (core::disc::is_valid_utf8(text)) return text;
  return core::disc::utf8_lossy({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The text items of a reply are all made here, which keeps the reply valid UTF-8; the image data
// beside them is base64 and so plain ASCII.
json::Value text_item(std::string text) {
  json::Object o;
  o.insert_or_assign("type", "text");
  o.insert_or_assign("text", well_formed_text(std::move(text)));
  return o;
}

// A refusal in the JSON reader's own words ("invalid type: string …,
// expected u16", "missing field `pack`"), not a sentence of the tool's.
bool reader_words(std::string_view message) {
  for (std::string_view start : {"invalid ", "missing field", "unknown variant", "unknown field", "duplicate field",
                                 "expected ", "struct ", "EOF "}) {
    if (message.starts_with(start)) return true;
  }
  return false;
}

}  // namespace

// A missing or non-string name is looked up as an empty one. An unknown tool returns before
// run_tool, so it leaves no activity line.
std::expected<json::Value, RpcError> call_tool(dispatch::App& app, const std::string& client, const json::Value& params) {
  const json::Value* name_value = params.find("name");
  const std::string name =
      name_value != nullptr && name_value->as_string() != nullptr ? *name_value->as_string() : std::string();
  const McpTool* tool = find_tool(name);
  if (tool == nullptr) return std::unexpected(RpcError{-32602, "Unknown tool: " + name});
  const json::Value* given = params.find("arguments");
  // Static, so that both arms of the conditional below are lasting objects and the arguments are
  // passed by reference without a copy.
  static const json::Value kNoArguments = json::Object{};
  return run_tool(app, client, *tool, given == nullptr || given->is_null() ? kNoArguments : *given);
}

json::Value run_tool(dispatch::App& app, const std::string& client, const McpTool& record, const json::Value& arguments) {
  McpState& mcp = *app.states.find<McpState>();
  const McpTool* tool = &record;
  // Taken before the edit gate, so the logged time of an edit includes its wait for another
  // client's edit.
  const auto start = std::chrono::steady_clock::now();

  // A body the command layer handed in after the catalogue was built is found here.
  const ToolHandler handler = tool->handler != nullptr ? tool->handler : tool_body(tool->name);
  // Only defined here: a call refused by the switch or the schema does not reach the handler, and
  // NOT_BUILT is answered only after both checks have passed.
  auto run = [&]() -> core::CommandResult<ToolOutput> {
    if (handler == nullptr) {
      return std::unexpected(core::CommandError{"NOT_BUILT", fmt::format("The tool {} isn't built in this Tarnwick yet.", tool->name)});
    }
    // A body that throws answers like one that failed: the connection's
    // thread (and with it the editor) stays up, and the gate is let go.
    try {
      // Must be a named object that lives until the handler returns: while it does, read_arguments
      // can refuse in the words of this tool's schema.
      const ToolCallScope scope(tool->name, tool->input_schema);
      return handler(app, arguments);
    } catch (const std::exception& e) {
      return std::unexpected(core::CommandError{std::string(dispatch::kJobPanicked),
                                                fmt::format("The tool {} failed: {}", tool->name, e.what())});
    } catch (...) {
      return std::unexpected(core::CommandError{std::string(dispatch::kJobPanicked),
                                                fmt::format("The tool {} failed.", tool->name)});
    }
  };

  core::CommandResult<ToolOutput> outcome = std::unexpected(core::CommandError{});
  const bool edits = tool->kind == ToolKind::Change || tool->kind == ToolKind::Discard;
  if (edits && !mcp.allow_edits.load()) {
    outcome = std::unexpected(core::CommandError{"AGENT_EDITS_OFF", std::string(kEditsOffMessage)});
  } else if (auto refused = schema_names_refusal(tool->name, tool->input_schema, arguments)) {
    // Names the schema doesn't list, or required ones left out, are refused
    // before the body runs: a misspelt switch must not be taken as its default.
    outcome = std::unexpected(std::move(*refused));
  } else if (!edits) {
    // Reading tools take no gate and no snapshots: they may overlap an edit, and anything they
    // stage is not announced.
    outcome = run();
  } else {
    // The gate spans both snapshots, the body and the event. Otherwise another client's edit could
    // fall between the snapshots and be reported as this call's.
    std::lock_guard gate(mcp.edit_gate);
    Overlay before = overlay_snapshot(app);
    outcome = run();
    // Taken whatever the outcome: a body that staged a file and then failed or threw has still
    // changed the project, and the pages must hear of it.
    Overlay after = overlay_snapshot(app);
    std::vector<std::string> ids = changed_ids(before, after);
    // snapshot_project is announced even with no changed id; its event then carries an empty list.
    if (!ids.empty() || tool->name == "snapshot_project") {
      json::Array id_values(ids.begin(), ids.end());
      json::Object payload;
      payload.insert_or_assign("client", client);
      payload.insert_or_assign("ids", std::move(id_values));
      payload.insert_or_assign("project", project_summary_value(app));
      payload.insert_or_assign("tool", tool->name);
      app.events.emit("tw://project-changed", json::to_text(json::Value(std::move(payload))));
    }
  }
  // A body's reading of its arguments names the argument in the schema's
  // words (arguments_refusal). One that still refused in the reader's words
  // (a value it read on its own, a fault no argument stands for) is answered
  // with the first value the schema doesn't allow, when there is one.
  if (!outcome && outcome.error().code == "BAD_ARGUMENTS" && reader_words(outcome.error().message)) {
    if (auto misfit = schema_misfit(tool->name, tool->input_schema, arguments)) {
      // Only the message is replaced, the code stays. With a range of 2 to 111, index 200 is named
      // here; if no value misfits, the reader's words remain.
      outcome.error().message = std::move(*misfit);
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());

  json::Array content;
  bool ok = true;
  std::string summary;
  if (!outcome) {
    // The agent and the activity line get the same sentence, with the code in brackets at its end.
    std::string text = fmt::format("{} ({})", outcome.error().message, outcome.error().code);
    content.push_back(text_item(text));
    summary = std::move(text);
    ok = false;
  } else if (auto* image = std::get_if<ToolImage>(&*outcome)) {
    json::Object item;
    item.insert_or_assign("type", "image");
    item.insert_or_assign("data", base64_encode(image->png));
    item.insert_or_assign("mimeType", "image/png");
    content.push_back(std::move(item));
    content.push_back(text_item(image->caption));
    summary = image->caption;
  } else {
    const json::Value& value = std::get<json::Value>(*outcome);
    content.push_back(text_item(json::to_text(value)));
    summary = tool_summary(tool->name, arguments, value);
  }
  json::Object result;
  result.insert_or_assign("content", std::move(content));
  result.insert_or_assign("isError", !ok);
  // The summary doesn't pass through text_item, so it is made well formed here. Refused and failed
  // calls are logged too, after the gate is released.
  mcp_log_activity(mcp, app, client, std::string(tool->name), ok, well_formed_text(std::move(summary)), ms);
  return result;
}

}  // namespace tw::editor::mcp
