/*
 * Answers JSON-RPC messages for the MCP server. read_rpc_body parses the text twice, once into
 * values and once to cut out each message's id as written; handle_rpc_message then passes each
 * message with its id to handle_rpc_request, which picks the method and writes the reply. The ids
 * travel beside the values as text so that a reply can repeat them exactly. A new session id
 * leaves through DispatchResult, separate from the reply text.
 */
#include "editor/mcp/rpc.hpp"

#include <algorithm>
#include <utility>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/state.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/json/reader.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::editor::mcp {

// Sent to the client in the result of initialize. The text is static, so the returned view stays
// valid.
std::string_view server_instructions() {
  static constexpr std::string_view kText =
      "Tarnwick edits Guardian's Crusade (PlayStation, USA, SLUS-00811). These tools act on the disc and project the "
      "user has open in the Tarnwick app, through the same code as its screens.\n"
      "\n"
      "- Start with get_status: it says what is open and whether you may edit.\n"
      "- Edits are staged into the open project. The disc image is never written; the app shows each change at once; "
      "revert_file undoes a file. Take a snapshot_project before a large batch.\n"
      "- Files have canonical ids: npc/7 (event pack 7: actors, scripts, dialogue, triggers of one place), enemy/17, "
      "toy/22, chunk/78 (a world map area), exe. Dialogue lines are keyed by their retail offset in the pack "
      "(npc/7@07A8).\n"
      "- Read get_reference text_markup before editing dialogue and get_reference script_dsl before editing scripts. "
      "Run check_script before edit_script. edit_dialogue with dryRun prices an edit against the pack's byte budget.\n"
      "- find_flags names story flags; list_event_packs and list_areas name places.\n"
      "- The story is pages joined by flags: get_story lists a place's pages and links, get_page reads one page's "
      "nodes at their addresses, story_uses finds every node that touches a line, flag, item, chunk, battle, shop or "
      "sound.\n"
      "- Audio files (MP3, OGG, FLAC, WAV, M4A): stream_music puts one into a song (a base with the music player); "
      "add_sound makes one a new sound effect and answers with the script line that plays it (sfx 0x0132). "
      "list_sounds says which banks have room and where each bank's sounds play.\n"
      "- To test in game: build_image writes a patched disc; emulator_launch starts PCSX-Redux on the base's image (in "
      "free roam from its boot save state) or a build; with Redux attached, emulator_push and emulator_screenshot "
      "show a change live.\n"
      "- show_in_app brings the screen with your change up, so the user can see it.";
  return kText;
}

namespace {

// Null both for a missing member and for one that is not a string, so callers treat a member of
// the wrong type as absent.
const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m == nullptr ? nullptr : m->as_string();
}

json::Value initialize(McpState& state, const json::Value& params, std::string& session) {
  // A version that is not in the list is no error: the client is offered the first entry and can
  // decide for itself whether to go on.
  std::string version(kProtocolVersions[0]);
  if (const std::string* asked = string_member(params, "protocolVersion")) {
    if (std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), *asked) != std::end(kProtocolVersions)) {
      version = *asked;
    }
  }
  // The title goes before the name, and an empty string counts as missing: {"title":"","name":"R"}
  // registers "R", and without either the client is called "Agent".
  std::string name = "Agent";
  std::string client_version;
  if (const json::Value* info = params.find("clientInfo")) {
    const std::string* title = string_member(*info, "title");
    const std::string* plain = string_member(*info, "name");
    if (title != nullptr && !title->empty()) {
      name = *title;
    } else if (plain != nullptr && !plain->empty()) {
      name = *plain;
    }
    if (const std::string* v = string_member(*info, "version")) client_version = *v;
  }
  // The version is passed without a move because the result below still needs it.
  session = register_client(state, std::move(name), std::move(client_version), version);

  json::Object tools;
  tools.insert_or_assign("listChanged", false);
  json::Object capabilities;
  capabilities.insert_or_assign("tools", std::move(tools));
  json::Object server;
  server.insert_or_assign("name", "tarnwick");
  server.insert_or_assign("title", "Tarnwick");
  server.insert_or_assign("version", kVersion);
  json::Object result;
  result.insert_or_assign("protocolVersion", std::move(version));
  result.insert_or_assign("capabilities", std::move(capabilities));
  result.insert_or_assign("serverInfo", std::move(server));
  result.insert_or_assign("instructions", server_instructions());
  return result;
}

json::Value empty_list(std::string_view key) {
  json::Object o;
  o.insert_or_assign(std::string(key), json::Array{});
  return o;
}

// JSON text without the white space between its tokens.
std::string without_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    // Blanks inside a string belong to the value and are kept. The escape flag covers exactly one
    // character, so in "a\" b" the escaped quote does not end the string and the blank after it
    // survives, while [1, 2] outside a string becomes [1,2].
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    } else if (c == '"') {
      in_string = true;
    }
    out += c;
  }
  return out;
}

// The text of the id member of the message under the cursor ("" for a
// message that is no object or has none; the last one when it repeats, as
// the value keeps it).
bool read_message_id(json::Reader& r, std::string_view text, std::string& id) {
  // A message that is no object is still read past, so that the cursor stands at the next element
  // of a batch.
  if (r.skip_whitespace() != '{') return r.ignore_value();
  return json::read_members(r, [&] {
    std::string key;
    if (!r.read_key(key) || !r.object_colon()) return false;
    r.skip_whitespace();
    // Marked after the white space, so the slice starts at the value itself.
    const std::size_t start = r.mark();
    if (!r.ignore_value()) return false;
    // Cut from the source text and not written from a parsed value, so a number with more digits
    // than a numeric type can hold comes back whole. A later id overwrites an earlier one.
    if (key == "id") id = without_blanks(text.substr(start, r.mark() - start));
    return true;
  });
}

std::string reply_text(std::string_view id, std::expected<json::Value, RpcError> result) {
  if (!result) return rpc_error_text(id, result.error().code, result.error().message);
  json::Writer w;
  w.begin_object();
  w.key("id");
  // Written unescaped, so the id must already be valid JSON text, with its quotes if it is a
  // string. Messages without an id never get here.
  w.raw(id);
  w.key("jsonrpc");
  w.string("2.0");
  w.key("result");
  w.raw(json::to_text(*result));
  w.end_object();
  return w.take();
}

}  // namespace

std::expected<RpcBody, json::Error> read_rpc_body(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  RpcBody body{std::move(*value), {}};
  // The text reads as the value did, so the second pass meets no failure.
  json::Reader r(text);
  if (r.skip_whitespace() == '[') {
    // An id slot is added for each element before it is read, even one that is no object, which
    // keeps ids[i] in step with element i of the batch. The reference is used only during this
    // call, so growth of the vector cannot leave it dangling.
    json::read_elements(r, [&] { return read_message_id(r, text, body.ids.emplace_back()); });
  } else {
    read_message_id(r, text, body.ids.emplace_back());
  }
  return body;
}

// The id goes in as raw JSON, while the message is plain text that the writer quotes and escapes.
std::string rpc_error_text(std::string_view id, std::int64_t code, std::string_view message) {
  json::Writer w;
  w.begin_object();
  w.key("error");
  w.begin_object();
  w.key("code");
  w.signed_int(code);
  w.key("message");
  w.string(message);
  w.end_object();
  w.key("id");
  w.raw(id);
  w.key("jsonrpc");
  w.string("2.0");
  w.end_object();
  return w.take();
}

DispatchResult handle_rpc_request(dispatch::App& app, const json::Value& message, std::string_view id_text,
                                  const std::optional<std::string>& session) {
  const std::string* method = string_member(message, "method");
  // Without a method name there is no reply, even if the message has an id.
  if (method == nullptr) return {};
  const json::Value* id = message.find("id");
  // A missing id and a null id both mark a notification. It is dropped before the method is looked
  // at, so a tools/call without an id does not run its tool.
  if (id == nullptr || id->is_null()) return {};
  const json::Value* given_params = message.find("params");
  // Static because params is a reference that must stay valid for the whole call. An empty object
  // lets the methods look members up without asking whether params was given.
  static const json::Value kNoParams = json::Object{};
  const json::Value& params = given_params == nullptr ? kNoParams : *given_params;
  // McpState must have been added to the app's states before the first request arrives.
  McpState& state = *app.states.find<McpState>();

  DispatchResult out;
  // Starts as {}, which is the whole answer for ping and logging/setLevel.
  std::expected<json::Value, RpcError> result = json::Value(json::Object{});
  if (*method == "initialize") {
    std::string new_session;
    result = initialize(state, params, new_session);
    out.session = std::move(new_session);
  } else if (*method == "ping" || *method == "logging/setLevel") {
    // {} as it is
  } else if (*method == "tools/list") {
    // Listing tools passes false where tools/call passes true, the flag that sets a call apart
    // from mere activity of the client.
    touch_client(state, session, false);
    json::Object o;
    o.insert_or_assign("tools", list_tools());
    result = json::Value(std::move(o));
  } else if (*method == "tools/call") {
    std::string client = touch_client(state, session, true);
    result = call_tool(app, client, params);
  } else if (*method == "resources/list") {
    // Empty lists and not errors, for clients that ask although initialize announces only tools.
    result = empty_list("resources");
  } else if (*method == "resources/templates/list") {
    result = empty_list("resourceTemplates");
  } else if (*method == "prompts/list") {
    result = empty_list("prompts");
  } else {
    // -32601 is JSON-RPC's code for an unknown method.
    result = std::unexpected(RpcError{-32601, "Method not found: " + *method});
  }

  // Copied as the client wrote it.
  out.reply = reply_text(id_text, std::move(result));
  return out;
}

DispatchResult handle_rpc_message(dispatch::App& app, const RpcBody& body, const std::optional<std::string>& session) {
  // read_rpc_body gives one id per message.
  const json::Array* batch = body.value.as_array();
  // A single message has exactly one id entry, which may be empty text.
  if (batch == nullptr) return handle_rpc_request(app, body.value, body.ids[0], session);
  DispatchResult out;
  json::Writer replies;
  replies.begin_array();
  bool any = false;
  for (std::size_t i = 0; i < batch->size(); ++i) {
    // Messages run in order, each with the session the batch came in on: a call after an
    // initialize in the same batch does not use the new session.
    DispatchResult one = handle_rpc_request(app, (*batch)[i], body.ids[i], session);
    // If several messages start a session, the last one is reported.
    if (one.session) out.session = std::move(one.session);
    if (one.reply) {
      replies.raw(*one.reply);
      any = true;
    }
  }
  replies.end_array();
  // A batch of notifications alone, or an empty one, leaves the reply unset and does not send
  // "[]".
  if (any) out.reply = replies.take();
  return out;
}

}  // namespace tw::editor::mcp
