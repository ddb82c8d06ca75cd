/*
 * Exercises the tool-call path, the schema's refusals and the agent state against a fixture that
 * records emitted events. Some tests go through call_tool with names from the catalogue; others
 * hand run_tool a record made on the spot, with a small function or lambda from here as its body.
 * The staging bodies reach the overlay through g_fixture, so a test that uses them must set it
 * before its first call and clears it at its end. Answers are often compared as whole JSON text,
 * which makes key order part of the check.
 */
#include "editor/mcp/call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "editor/mcp/replies.hpp"
#include "editor/mcp/schema_check.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Bad JSON in a test is reported with its text and read as null, so the test goes on instead of
// dereferencing an empty result.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// Folds both results into one string: the reply's JSON, or "error -32602 Unknown tool: x" for an
// RPC error.
std::string call(Fixture& f, std::string_view params) {
  auto r = call_tool(*f.app, "Client", parse(params));
  return r ? json::to_text(*r) : "error " + std::to_string(r.error().code) + " " + r.error().message;
}

TEST(CallTool, RefusalsAndMissingBodies) {
  Fixture f;
  f.mcp->allow_edits = false;
  EXPECT_EQ(call(f, R"({"name":"edit_enemy","arguments":{"index":5}})"),
            R"({"content":[{"text":"The user turned off agent edits in Tarnwick (Settings → AI agents → Let agents )"
            R"j(change the project). Reading still works; ask them to turn it on. (AGENT_EDITS_OFF)","type":"text"}],)j"
            R"("isError":true})");
  // Called without any arguments, yet the answer is the switch's: it is consulted before the
  // schema.
  EXPECT_TRUE(call(f, R"({"name":"revert_file"})").ends_with(R"j(. (AGENT_EDITS_OFF)","type":"text"}],"isError":true})j"));
  // Reading and emulator tools run whatever the switch says: their bodies answer.
  EXPECT_EQ(call(f, R"({"name":"play_press","arguments":{"buttons":["up"]}})"),
            R"j({"content":[{"text":"The tool play_press isn't built in this Tarnwick yet. (NOT_BUILT)","type":"text"}],)j"
            R"("isError":true})");
  // The name is matched exactly. The leading space is part of it, which is why two spaces follow
  // the colon.
  EXPECT_EQ(call(f, R"({"name":" get_status"})"), "error -32602 Unknown tool:  get_status");
  EXPECT_TRUE(f.named("tw://project-changed").empty());
  // Locked only after the last call, because run_tool writes to this same list.
  auto log = f.mcp->activity.lock();
  ASSERT_EQ(log->size(), 3u);  // the unknown tool logs nothing
  // The newest entry comes first: index 0 is the play_press call, index 2 the first edit_enemy
  // call.
  EXPECT_EQ(log->at(0).tool, "play_press");
  EXPECT_FALSE(log->at(2).ok);
  EXPECT_EQ(log->at(2).summary, std::string(kEditsOffMessage) + " (AGENT_EDITS_OFF)");
  EXPECT_EQ(f.named("agents://activity").size(), 3u);
}

// With agent edits off, every tool that changes or discards project work is
// refused before its arguments or body are looked at, built or not.
TEST(CallTool, EveryChangingToolIsRefusedWhileEditsAreOff) {
  Fixture f;
  f.mcp->allow_edits = false;
  std::vector<std::string_view> changing;
  // Walks the catalogue in its own order, so the list expected below fixes the order of the
  // editing tools as well as their names. A new tool of either kind has to be added there.
  for (const McpTool& tool : tool_catalogue()) {
    if (tool.kind != ToolKind::Change && tool.kind != ToolKind::Discard) continue;
    changing.push_back(tool.name);
    // The arguments are empty even for tools that require some; the answer must still be about the
    // switch.
    const std::string answer = call(f, R"({"name":")" + std::string(tool.name) + R"(","arguments":{}})");
    EXPECT_TRUE(answer.ends_with(R"j(. (AGENT_EDITS_OFF)","type":"text"}],"isError":true})j")) << tool.name << ": "
                                                                                                << answer;
  }
  // The catalogue's changing and discarding tools; emulator_push changes
  // only the emulator's disc, but is an edit all the same.
  EXPECT_EQ(changing, (std::vector<std::string_view>{
                          "snapshot_project", "revert_file", "edit_enemy", "edit_game_data", "edit_dialogue",
                          "edit_script", "new_area", "link_door", "remove_door", "add_actor", "remove_actor",
                          "stream_music", "remove_music", "add_sound", "remove_sound", "build_image", "emulator_push",
                          "save_design", "place_design"}));
  EXPECT_TRUE(f.named("tw://project-changed").empty());
}

// Bodies for records made in the tests.
// Every tool's schema lists its arguments and forbids others: a call with a
// name it doesn't list, or without one it requires, is refused before the
// body runs, naming the argument and what the tool takes.
TEST(CallTool, ArgumentNamesAreCheckedAgainstEachToolsSchema) {
  // Relies on the fixture starting with agent edits allowed: otherwise the editing tools would
  // answer AGENT_EDITS_OFF and not BAD_ARGUMENTS.
  Fixture f;
  for (const McpTool& tool : tool_catalogue()) {
    const std::string name(tool.name);
    const json::Value* props = tool.input_schema.find("properties");
    ASSERT_NE(props, nullptr) << name;
    std::string known;
    for (const auto& [key, value] : *props->as_object()) known += (known.empty() ? "" : ", ") + key;
    // Works for the whole catalogue only as long as no tool has an argument called "colour".
    const std::string unknown = call(f, R"({"name":")" + name + R"(","arguments":{"colour":"red"}})");
    EXPECT_NE(unknown.find("“colour”"), std::string::npos) << unknown;
    EXPECT_TRUE(unknown.ends_with(R"j( (BAD_ARGUMENTS)","type":"text"}],"isError":true})j")) << unknown;
    if (props->as_object()->empty()) {
      EXPECT_NE(unknown.find(name + " takes no arguments"), std::string::npos) << unknown;
    } else {
      // The names it takes, the last one at the end.
      std::string last;
      // The message lists the names in the order the properties iterate, so the last key stands
      // right before the full stop: "dryRun, lines and pack."
      for (const auto& [key, value] : *props->as_object()) last = key;
      EXPECT_NE(unknown.find(" " + last + ". (BAD_ARGUMENTS)"), std::string::npos) << unknown;
    }
    const json::Value* required = tool.input_schema.find("required");
    if (required != nullptr && !required->as_array()->empty()) {
      // With several required arguments missing, the refusal names the first one in the schema's
      // own list.
      const std::string first = *required->as_array()->front().as_string();
      const std::string missing = call(f, R"({"name":")" + name + R"(","arguments":{}})");
      EXPECT_NE(missing.find(name + " needs " + first + ": "), std::string::npos) << missing;
    }
  }
  // Inside a list of objects, and a switch spelt another way.
  EXPECT_EQ(call(f, R"({"name":"edit_dialogue","arguments":{"pack":4,"lines":[],"dry_run":true}})"),
            R"j({"content":[{"text":"edit_dialogue has no argument “dry_run”; it takes dryRun, lines and pack. )j"
            R"j((BAD_ARGUMENTS)","type":"text"}],"isError":true})j");
  // A line without text would put the line back to retail unasked (a
  // misspelt "txt" among them): null says so.
  for (const char* line : {R"({"offset":1})", R"({"offset":1,"txt":"a"})"}) {
    EXPECT_EQ(call(f, R"({"name":"edit_dialogue","arguments":{"pack":4,"lines":[)" + std::string(line) + "]}}"),
              R"j({"content":[{"text":"edit_dialogue's lines[0] needs text: text or null. )j"
              R"j((BAD_ARGUMENTS)","type":"text"}],"isError":true})j");
  }
  // NOT_BUILT shows that the arguments passed: the check lets an explicit null through, and the
  // call goes on to the body that isn't there.
  EXPECT_TRUE(call(f, R"({"name":"edit_dialogue","arguments":{"pack":4,"lines":[{"offset":1,"text":null}]}})")
                  .find("(NOT_BUILT)") != std::string::npos);
  // `to` is complete, so the one thing to refuse is the extra member of `from`, and the message
  // names the object that holds it.
  EXPECT_TRUE(call(f, R"({"name":"link_door","arguments":{"to":{"chunk":1,"x":0,"z":0,"facing":0},)"
                       R"("from":{"chunk":1,"x":0,"z":0,"facing":0,"y":3}}})")
                  .find("link_door's from has no member “y”; it takes chunk, facing, x and z.") != std::string::npos);
  EXPECT_TRUE(f.named("tw://project-changed").empty());
}

// What the refusal test's body reads.
struct CallTestArgs {
  // The only field that must be given; the two optionals may be left out or null. Its type sets
  // the reader's own range, 0 to 65535, against which the narrower range of the schema is tested.
  std::uint16_t index = 0;
  std::optional<std::vector<std::uint16_t>> tags;
  std::optional<std::string> mode;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    // The order counts: the array form of the arguments is read by position, so [2,null,null,4]
    // has one element more than there are fields.
    return record<CallTestArgs>("CallTestArgs", field("index", &CallTestArgs::index), field("tags", &CallTestArgs::tags),
                                field("mode", &CallTestArgs::mode));
  }
};

// A body's reading of its arguments is refused naming the argument, with the
// range its schema gives (within what the reader holds), from the reader's
// path rather than its words.
TEST(CallTool, ReaderRefusalsNameTheArgumentAndTheSchemasRange) {
  // Two bodies take turns on one record: the first reads its arguments through read_arguments, the
  // second refuses with a sentence of its own.
  Fixture f;
  auto reader = [](dispatch::App&, const json::Value& arguments) -> core::CommandResult<ToolOutput> {
    auto args = read_arguments<CallTestArgs>(arguments);
    if (!args) return std::unexpected(std::move(args.error()));
    // A value read on its own, in the reader's words.
    if (args->mode == "nested") return std::unexpected(core::CommandError{"BAD_ARGUMENTS", "invalid type: x, expected u8"});
    return ToolOutput(json::Value(args->index));
  };
  auto own = [](dispatch::App&, const json::Value&) -> core::CommandResult<ToolOutput> {
    // Starts with none of the reader's phrases, so run_tool must leave it as it is.
    return std::unexpected(core::CommandError{"BAD_ARGUMENTS", "Give both x and z, or neither."});
  };
  // The range 2 to 111 lies inside what the field's type holds, so a message shows which of the
  // two it came from; tags has no range and falls back to the type's.
  const json::Value properties = parse(R"({"index":{"type":"integer","minimum":2,"maximum":111},)"
                                       R"("tags":{"type":"array","items":{"type":"integer"}},)"
                                       R"("mode":{"type":"string","enum":["a","b","nested"]}})");
  // The record goes straight to run_tool, so its own handler and schema are used, not those the
  // catalogue holds under this name.
  McpTool tool{"get_enemy", "t", "d", tool_input_schema(*properties.as_object(), {"index"}), ToolKind::Read, reader};
  // Falls back to the whole answer when there is no text item, so a failed comparison shows what
  // came instead.
  auto text_of = [](const json::Value& answer) {
    const json::Value* text = answer.at_pointer("/content/0/text");
    return text != nullptr && text->as_string() != nullptr ? *text->as_string() : json::to_text(answer);
  };
  const std::pair<std::string, std::string> cases[] = {
      // The schema's range, not the reader's 0 to 65535.
      {R"({"index":70000})", "get_enemy's index takes a whole number from 2 to 111, not 70000."},
      {R"({"index":"seventeen"})", R"(get_enemy's index takes a whole number from 2 to 111, not "seventeen".)"},
      {R"({"index":-1})", "get_enemy's index takes a whole number from 2 to 111, not -1."},
      {R"({"index":1.5})", "get_enemy's index takes a whole number from 2 to 111, not 1.5."},
      // No range in the schema: the reader's.
      {R"({"index":2,"tags":[1,"seventeen"]})", R"(get_enemy's tags[1] takes a whole number from 0 to 65535, not "seventeen".)"},
      {R"({"index":2,"tags":[70000]})", "get_enemy's tags[0] takes a whole number from 0 to 65535, not 70000."},
      {R"({"index":2,"tags":3})", "get_enemy's tags takes a list of whole numbers, not 3."},
      // The array form names the field, and has no value to quote.
      {R"(["seventeen"])", "get_enemy's index takes a whole number from 2 to 111."},
      // A value the body read on its own: the first the schema doesn't allow.
      {R"({"index":200,"mode":"nested"})", "get_enemy's index takes a whole number from 2 to 111, not 200."},
      // Nothing the schema can tell: the reader's words stay.
      {R"({"index":2,"mode":"nested"})", "invalid type: x, expected u8"},
      {R"([2,null,null,4])", "invalid length 4, expected fewer elements in array"},
  };
  // The code is appended here because each case ends in the same one, the cases that keep the
  // reader's words included.
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(text_of(run_tool(*f.app, "C", tool, parse(arguments))), message + " (BAD_ARGUMENTS)") << arguments;
  }
  // With a good value the same body answers, and the text is the JSON of the number itself.
  EXPECT_EQ(text_of(run_tool(*f.app, "C", tool, parse(R"({"index":7})"))), "7") << "a value in range reads";
  // Outside a tool's call the reader's own sentence stays.
  EXPECT_EQ(read_arguments<CallTestArgs>(parse(R"({"index":70000})")).error().message,
            "invalid value: integer `70000`, expected u16");
  // The index is wrong for the schema here too, but the body's refusal isn't in the reader's words
  // and so is not replaced.
  tool.handler = own;
  EXPECT_EQ(text_of(run_tool(*f.app, "C", tool, parse(R"({"index":"seventeen"})"))),
            "Give both x and z, or neither. (BAD_ARGUMENTS)");
}

// The reader's path and fault, against a schema, in words.
TEST(SchemaCheck, ReaderRefusalsInTheSchemasWords) {
  // Each property covers one form: pack has both bounds, build only a lower one, x allows null,
  // and lines nests an object in a list.
  const json::Value schema = parse(
      R"({"type":"object","properties":{"pack":{"type":"integer","minimum":0,"maximum":49},)"
      R"("build":{"type":"integer","minimum":0},"x":{"type":["integer","null"]},)"
      R"("lines":{"type":"array","items":{"type":"object","properties":{"text":{"type":["string","null"]}}}}}})");
  // Builds the reader's error by hand, so path, fault and expected type can be varied without a
  // body. "(none)" stands for no refusal.
  const auto refusal = [&](std::string_view arguments, std::string path, json::Fault fault, std::string expected) {
    json::Error error{"reader words", 0, 0, std::move(path), fault, std::move(expected)};
    return schema_reader_refusal("t", schema, parse(arguments), error).value_or("(none)");
  };
  EXPECT_EQ(refusal(R"({"pack":50})", "pack", json::Fault::Value, "u16"), "t's pack takes a whole number from 0 to 49, not 50.");
  // The schema gives no upper bound, so it comes from the type: 4294967295 for u32. For u64, next,
  // the sentence gives only the lower bound.
  EXPECT_EQ(refusal(R"({"build":-1})", "build", json::Fault::Value, "u32"),
            "t's build takes a whole number from 0 to 4294967295, not -1.");
  EXPECT_EQ(refusal(R"({"build":-1})", "build", json::Fault::Value, "u64"), "t's build takes a whole number of at least 0, not -1.");
  // The schema gives no range, so the bounds are those of i16, and "or null" comes from the
  // schema's list of types.
  EXPECT_EQ(refusal(R"({"x":40000})", "x", json::Fault::Value, "i16"),
            "t's x takes a whole number from -32768 to 32767 or null, not 40000.");
  // y is not in the schema at all, so the wording comes from the reader's expected type alone.
  EXPECT_EQ(refusal(R"({"y":"a"})", "y", json::Fault::Type, "a boolean"), R"(t's y takes true or false, not "a".)");
  // For a missing member the path ends in the member itself, and the sentence splits it: lines[0]
  // is what lacks something, text is what it lacks. Where the schema doesn't know the member, as
  // with chunk next, no description follows.
  EXPECT_EQ(refusal(R"({"lines":[{}]})", "lines[0].text", json::Fault::Missing, ""), "t's lines[0] needs text: text or null.");
  EXPECT_EQ(refusal("{}", "chunk", json::Fault::Missing, ""), "t needs chunk.");
  // These faults yield no sentence even though the path names an argument, so a caller keeps the
  // reader's message.
  for (json::Fault no_argument : {json::Fault::Syntax, json::Fault::Duplicate, json::Fault::Length}) {
    EXPECT_EQ(refusal(R"({"pack":1})", "pack", no_argument, ""), "(none)");
  }
  EXPECT_EQ(refusal(R"({"pack":50})", "", json::Fault::Value, "u16"), "(none)") << "a fault of the whole";
}

// Bodies receive only the app and the arguments, so stage finds its fixture here. It points to a
// local of the running test and has to be cleared before that local is gone.
Fixture* g_fixture = nullptr;
// Counts the slow_edit bodies running at this moment; g_overlap counts entries that found another
// one inside. Both are atomic because four threads use them.
std::atomic<int> g_inside{0};
std::atomic<int> g_overlap{0};

// Copies the current files, sets one entry and replaces the whole overlay. Two of these at once
// could lose an entry, so the threaded test depends on the edit gate. The buffer is new each time:
// staging equal bytes again gives another pointer, which makes changed_ids compare the contents.
void stage(std::string_view id, std::uint8_t byte) {
  auto files = g_fixture->files->overlay_file_source()->files;
  files[std::string(id)] = std::make_shared<const core::Bytes>(core::Bytes{byte});
  g_fixture->files->replace_overlay(std::move(files));
}

// Needs a number `b` in the arguments, which becomes the byte of npc/7; enemy/17 gets the same
// byte each time. The keys go in as z, a so that the expected reply shows them sorted.
core::CommandResult<ToolOutput> stages_two(dispatch::App&, const json::Value& args) {
  stage("npc/7", static_cast<std::uint8_t>(*args.find("b")->as_u64()));
  stage("enemy/17", 1);
  json::Object o;
  o.insert_or_assign("z", 1);
  o.insert_or_assign("a", json::Array{"x"});
  return ToolOutput(json::Value(std::move(o)));
}

// Stages before it refuses, to show that a failed edit is still announced, and that the same body
// under a reading kind is not.
core::CommandResult<ToolOutput> stages_then_fails(dispatch::App&, const json::Value&) {
  stage("chunk/78", 9);
  return std::unexpected(core::CommandError{"NO_PROJECT", "Open or create a project to save edits."});
}

core::CommandResult<ToolOutput> nothing(dispatch::App&, const json::Value&) { return ToolOutput(json::Value()); }

core::CommandResult<ToolOutput> picture(dispatch::App&, const json::Value&) {
  return ToolOutput(ToolImage{{0x89, 'P', 'N', 'G'}, "What Tarnwick's emulator shows now."});
}

core::CommandResult<ToolOutput> slow_edit(dispatch::App&, const json::Value& args) {
  // fetch_add returns the count before this entry, so anything but 0 means another body is still
  // inside. The yield after it gives other threads a chance to enter.
  if (g_inside.fetch_add(1) != 0) g_overlap.fetch_add(1);
  std::this_thread::yield();
  stage(*args.find("id")->as_string(), 1);
  g_inside.fetch_sub(1);
  return ToolOutput(json::Value());
}

// Throws only after staging, so the change has to reach the pages although no outcome was
// returned.
core::CommandResult<ToolOutput> throws(dispatch::App&, const json::Value&) {
  stage("npc/9", 1);
  throw std::out_of_range("map::at");
}

// The schema is left empty, so these records accept whatever arguments a test passes.
McpTool record(std::string_view name, ToolKind kind, ToolHandler h) { return McpTool{name, "", "", {}, kind, h}; }

// A body that throws must not take the connection's thread (and the editor)
// down, nor keep the edit gate: it answers like a failed body.
TEST(CallTool, AThrowingBodyAnswersAnErrorAndFreesTheGate) {
  Fixture f;
  g_fixture = &f;
  // Both kinds are needed: they run the body through different branches, and only the editing one
  // holds the gate.
  for (ToolKind kind : {ToolKind::Change, ToolKind::Read}) {
    EXPECT_EQ(json::to_text(run_tool(*f.app, "C", record("t", kind, throws), {})),
              R"j({"content":[{"text":"The tool t failed: map::at (JOB_PANICKED)","type":"text"}],"isError":true})j");
  }
  // Succeeds only if the throwing edit let go of the gate. It has to be unlocked again, since
  // try_lock took it.
  EXPECT_TRUE(f.mcp->edit_gate.try_lock());
  f.mcp->edit_gate.unlock();
  auto events = f.named("tw://project-changed");
  // One event for two calls: the Read call also staged npc/9, but calls of that kind are not
  // compared.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"client":"C","ids":["npc/9"],"project":null,"tool":"t"})");
  auto log = f.mcp->activity.lock();
  ASSERT_EQ(log->size(), 2u);
  EXPECT_FALSE(log->at(0).ok);
  EXPECT_FALSE(log->at(1).ok);
  g_fixture = nullptr;
}

TEST(CallTool, EditingCallsAnnounceTheirChangedFiles) {
  Fixture f;
  g_fixture = &f;
  json::Value args = parse(R"({"b":3})");
  EXPECT_EQ(json::to_text(run_tool(*f.app, "C", record("t", ToolKind::Change, stages_two), args)),
            R"({"content":[{"text":"{\"a\":[\"x\"],\"z\":1}","type":"text"}],"isError":false})");
  // The same bytes staged again change nothing; other bytes under one id do.
  run_tool(*f.app, "C", record("t", ToolKind::Change, stages_two), args);
  // Only npc/7 differs now, from 3 to 4. enemy/17 has a new buffer with the same byte and must not
  // be listed.
  run_tool(*f.app, "C", record("t", ToolKind::Discard, stages_two), parse(R"({"b":4})"));
  EXPECT_EQ(json::to_text(run_tool(*f.app, "C", record("t", ToolKind::Change, stages_then_fails), {})),
            R"j({"content":[{"text":"Open or create a project to save edits. (NO_PROJECT)","type":"text"}],"isError":true})j");
  // This body stages nothing, so the event is due to the tool's name alone and its ids are empty.
  run_tool(*f.app, "C", record("snapshot_project", ToolKind::Change, nothing), {});
  run_tool(*f.app, "C", record("t", ToolKind::Read, stages_then_fails), {});  // reading tools are not watched
  auto events = f.named("tw://project-changed");
  // Six calls, four events: the second call staged the same bytes again, and the last one was a
  // reading tool.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].payload, R"({"client":"C","ids":["enemy/17","npc/7"],"project":null,"tool":"t"})");
  EXPECT_EQ(events[1].payload, R"({"client":"C","ids":["npc/7"],"project":null,"tool":"t"})");
  EXPECT_EQ(events[2].payload, R"({"client":"C","ids":["chunk/78"],"project":null,"tool":"t"})");
  EXPECT_EQ(events[3].payload, R"({"client":"C","ids":[],"project":null,"tool":"snapshot_project"})");
  g_fixture = nullptr;
}

TEST(CallTool, EditingCallsOfTwoClientsRunInTurn) {
  Fixture f;
  g_fixture = &f;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&f, i] {
      for (int k = 0; k < 25; ++k) {
        json::Object a;
        // The id is unique to thread and round, so each of the 4 * 25 = 100 calls changes exactly
        // one file.
        a.insert_or_assign("id", "npc/" + std::to_string(i) + "-" + std::to_string(k));
        run_tool(*f.app, "C" + std::to_string(i), record("t", ToolKind::Change, slow_edit), json::Value(a));
      }
    });
  }
  for (auto& t : threads) t.join();
  // No body found another one inside, so the gate held for all of them.
  EXPECT_EQ(g_overlap.load(), 0);
  auto events = f.named("tw://project-changed");
  ASSERT_EQ(events.size(), 100u);
  for (const auto& e : events) {
    json::Value p = parse(e.payload);
    // A second id would mean that another client's edit fell between the two snapshots of this
    // call.
    ASSERT_EQ(p.find("ids")->as_array()->size(), 1u) << e.payload;
    std::string client = *p.find("client")->as_string();
    std::string id = *p.find("ids")->as_array()->front().as_string();
    // Takes the thread's digit out of the id: "npc/2-13" gives "2", which must be client C2. One
    // character is enough for threads 0 to 3.
    EXPECT_EQ("C" + id.substr(4, 1), client) << e.payload;
  }
  g_fixture = nullptr;
}

TEST(CallTool, PictureAnswers) {
  Fixture f;
  // The four bytes 89 50 4E 47 are one full group, "iVBO", and one byte over, "Rw==". The caption
  // follows as a second item.
  EXPECT_EQ(json::to_text(run_tool(*f.app, "C", record("play_screenshot", ToolKind::Read, picture), {})),
            R"({"content":[{"data":"iVBORw==","mimeType":"image/png","type":"image"},)"
            R"({"text":"What Tarnwick's emulator shows now.","type":"text"}],"isError":false})");
  EXPECT_EQ(f.mcp->activity.lock()->front().summary, "What Tarnwick's emulator shows now.");
}

core::CommandResult<ToolOutput> stages_bad_text(dispatch::App&, const json::Value&) {
  stage("npc/9", 1);
  json::Object reply;
  // Three ill-formed runs: FF can't occur in UTF-8, C3 lacks its second byte because "(" follows,
  // and E2 82 is a three-byte sequence cut short. The last run gives one replacement character,
  // not two.
  reply.insert_or_assign("text", json::Value(std::string("A\xFF\xC3(B\xE2\x82")));
  return ToolOutput(json::Value(std::move(reply)));
}

core::CommandResult<ToolOutput> fails_with_bad_text(dispatch::App&, const json::Value&) {
  // C0 can't begin a well-formed sequence and AF can't stand alone, so this becomes two
  // replacement characters.
  return std::unexpected(core::CommandError{"NPC_BAD", "npc/9 says \xC0\xAF"});
}

// A reply holding bytes that are not UTF-8 (pack text) is still sent, each
// ill-formed run as U+FFFD, and the staged edit is not reported as failed.
TEST(CallTool, RepliesWithBadUtf8AreWrittenWithReplacementCharacters) {
  Fixture f;
  g_fixture = &f;
  f.mcp->allow_edits = true;
  const json::Value staged = run_tool(*f.app, "C", record("t", ToolKind::Change, stages_bad_text), {});
  const std::string text = json::to_text(staged);
  EXPECT_TRUE(core::disc::is_valid_utf8(text)) << text;
  EXPECT_EQ(*staged.find("isError"), json::Value(false));
  // The text item holds the body's answer as JSON inside a string, so it is parsed a second time
  // to reach the value.
  auto inner = json::parse(*staged.find("content")->as_array()->front().find("text")->as_string());
  ASSERT_TRUE(inner) << text;
  EXPECT_EQ(*inner->find("text"), json::Value("A\uFFFD\uFFFD(B\uFFFD"));
  const json::Value failed = run_tool(*f.app, "C", record("t", ToolKind::Read, fails_with_bad_text), {});
  EXPECT_EQ(*failed.find("content")->as_array()->front().find("text"),
            json::Value("npc/9 says \uFFFD\uFFFD (NPC_BAD)"));
  for (const auto& entry : *f.mcp->activity.lock()) EXPECT_TRUE(core::disc::is_valid_utf8(entry.summary));
  g_fixture = nullptr;
}

TEST(CallTool, Base64AndPlainText) {
  // Goes through uint8_t, since a plain char may be signed and the bytes from 0x80 up would be
  // negative.
  auto b64 = [](std::string_view s) {
    return base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  // Lengths 0 to 4 cover an empty input, one and two bytes over, a full group, and a full group
  // with a remainder.
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg==");
  EXPECT_EQ(b64("fo"), "Zm8=");
  EXPECT_EQ(b64("foo"), "Zm9v");
  EXPECT_EQ(b64("foob"), "Zm9vYg==");
  // The sextets are 63, 63, 59 and 61: the very end of the alphabet, from bytes that all have the
  // top bit set.
  EXPECT_EQ(b64("\xff\xfe\xfd"), "//79");
  // Only the outer quotes go; the escaped one inside keeps its backslash.
  EXPECT_EQ(json_plain_text(parse(R"("a\"b")")), R"(a\"b)");
  EXPECT_EQ(json_plain_text(parse("12")), "12");
  EXPECT_EQ(json_plain_text(parse(R"("")")), "");
  EXPECT_EQ(json_plain_text(parse("null")), "null");
}

TEST(CallTool, Summaries) {
  struct Case {
    const char* tool;
    const char* args;
    const char* result;
    const char* summary;
  };
  // Summaries are asked for directly, with no schema check before them, so the rows can hold
  // shapes a real call would be refused for: lists given as strings, a switch as text, members
  // left out.
  const Case cases[] = {
      {"get_pack", R"({"pack":7})", "{}", "npc/7"},
      {"get_dialogue", R"({})", "{}", "npc/"},
      {"emulator_warp", R"({"chunk":78})", "{}", "chunk 78"},
      {"get_page", R"({"id":"6.11"})", "{}", "page 6.11"},
      {"new_area", "{}", R"({"chunk":1328})", "chunk 1328"},
      {"get_enemy", R"({"index":"17"})", "{}", "enemy/17"},
      {"edit_enemy", R"({"index":17})", R"({"edited":["level",3,"atk"]})", "enemy/17: level, atk"},
      {"edit_enemy", R"({"index":17})", R"({"edited":[]})", "enemy/17: back to retail"},
      {"edit_enemy", R"({"index":17})", R"({"edited":"level"})", "enemy/17: back to retail"},
      {"add_sound", R"({"bank":"bgm/0","path":"C:\\a/b\\bell.wav"})", "{}", "bgm/0 ← bell.wav"},
      {"get_story", R"({"place":"Doze"})", "{}", "Doze"},
      {"get_story", R"({"place":5})", "{}", "every place"},
      {"get_story", "{}", "{}", "every place"},
      {"check_script", R"({"pack":6,"actor":2})", "{}", "npc/6 actor 2"},
      {"place_design", R"({"id":"h1","chunk":78})", "{}", "h1 · 78"},
      {"get_design", R"({"preset":"cottage"})", "{}", "cottage"},
      {"walk_design", "{}", "{}", ""},
      {"story_uses", R"({"kind":"flag","id":"0x81"})", "{}", "flag 0x81"},
      {"find_flags", R"({"flag":129,"query":"ferry"})", "{}", "129 ferry"},
      {"find_flags", R"({"query":"ferry"})", "{}", "ferry"},
      {"revert_file", R"({"id":"npc/7"})", "{}", "npc/7"},
      {"show_in_app", R"({"screen":"story"})", "{}", "story"},
      {"build_image", "{}", R"({"number":3,"status":"ok"})", "build 3 ok"},
      {"build_image", "{}", R"({"number":3,"status":1})", "build 3"},
      {"stream_music", R"({"bgm":4,"cue":1})", "{}", "bgm/4 cue 1"},
      {"remove_sound", R"({"bank":"sys/8","cue":2})", "{}", "sys/8 cue 2"},
      {"edit_dialogue", R"({"pack":7,"lines":[{}]})", "{}", "npc/7: 1 line"},
      {"edit_dialogue", R"({"pack":7,"lines":[],"dryRun":true})", "{}", "npc/7: 0 lines (dry run)"},
      {"edit_dialogue", R"({"pack":7,"lines":[1,2],"dryRun":"true"})", "{}", "npc/7: 2 lines"},
      {"edit_dialogue", R"({"pack":7,"lines":"x"})", "{}", "npc/7: 0 lines"},
      {"get_game_data", R"({"table":"items"})", "{}", "items"},
      {"get_reference", R"({"topic":"ids"})", "{}", "ids"},
      {"edit_game_data", R"({"table":"item","index":4})", "{}", "item 4"},
      {"emulator_launch", "{}", R"({"launched":{"image":"/x/y/game.cue"},"status":{"chunk":78}})",
       "game.cue · chunk 78"},
      {"emulator_launch", "{}", R"({"launched":{"image":"game.cue"},"status":{"chunk":-1}})", "game.cue"},
      {"snapshot_project", R"({"name":"Before"})", "{}", "“Before”"},
      {"emulator_load_base_state", "{}", R"({"chunk":12})", "chunk 12"},
      {"emulator_load_base_state", "{}", R"({"chunk":"12"})", ""},
      {"list_files", R"({"kind":"npc"})", "{}", ""},
  };
  for (const Case& c : cases) {
    // The name and arguments are printed on failure because one tool has several rows.
    EXPECT_EQ(tool_summary(c.tool, parse(c.args), parse(c.result)), c.summary) << c.tool << " " << c.args;
  }
}

TEST(AgentState, ActivityKeepsFiftyAndIdsContinueAfterClearing) {
  Fixture f;
  // One more than the list holds, so that exactly the oldest entry is dropped.
  for (int i = 0; i < 51; ++i) mcp_log_activity(*f.mcp, *f.app, "A", "t", true, "", 0);
  {
    auto log = f.mcp->activity.lock();
    ASSERT_EQ(log->size(), 50u);
    // Newest first: ids 51 down to 2 remain, and id 1 is gone.
    EXPECT_EQ(log->front().id, 51u);
    EXPECT_EQ(log->back().id, 2u);
  }
  clear_activity(*f.mcp);
  EXPECT_TRUE(f.mcp->activity.lock()->empty());
  mcp_log_activity(*f.mcp, *f.app, "A", "t", false, "s", 7);
  // Clearing empties the list but doesn't restart the count, so an id isn't given out twice.
  EXPECT_EQ(f.mcp->activity.lock()->front().id, 52u);
  EXPECT_EQ(f.named("agents://activity").back().payload,
            R"({"at":1700000000000,"client":"A","id":52,"ms":7,"ok":false,"summary":"s","tool":"t"})");
}

// Session ids are "tw-" and 128 random bits in hex: unrelated to the clock
// or to each other, so no other program can guess one.
TEST(AgentState, RegistryIsCappedAndForgets) {
  Fixture f;
  // Registered before the clock moves, which makes it the least recently seen once the others
  // follow.
  std::string first = register_client(*f.mcp, "first", "", "");
  std::set<std::string> ids{first};
  for (std::size_t i = 1; i < kClientLimit; ++i) {
    // Each client gets a later time than the one before, so which one must go is never a tie.
    ++f.clock;
    ids.insert(register_client(*f.mcp, "n", "", ""));
  }
  // A set drops duplicates, so the full size shows that the ids all differ.
  EXPECT_EQ(ids.size(), kClientLimit);
  for (const std::string& id : ids) {
    // Three characters of prefix and 128 / 4 = 32 hexadecimal digits make 35.
    EXPECT_EQ(id.size(), 35u) << id;
    EXPECT_TRUE(id.starts_with("tw-")) << id;
    // The search starts at position 3, past the prefix, whose letters and dash are not all
    // hexadecimal.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos) << id;
  }
  // Random digits: each of the 16 values makes about 1/16 of the 8,192
  // digits (512, 22 either way being one standard deviation).
  std::map<char, int> counts;
  for (const std::string& id : ids) {
    for (char c : id.substr(3)) ++counts[c];
  }
  EXPECT_EQ(counts.size(), 16u);
  for (const auto& [digit, count] : counts) {
    // The bounds are 512 less and plus 128, almost six standard deviations, so a sound generator
    // fails here only very rarely.
    EXPECT_GT(count, 384) << digit;
    EXPECT_LT(count, 640) << digit;
  }
  EXPECT_EQ(f.mcp->clients.lock()->size(), kClientLimit);
  ++f.clock;
  // One client over the limit: the size stays the same because `first` makes room.
  std::string last = register_client(*f.mcp, "last", "", "");
  EXPECT_EQ(f.mcp->clients.lock()->size(), kClientLimit);
  EXPECT_EQ(touch_client(*f.mcp, first, true), "Agent");  // the least recently seen went
  EXPECT_EQ(touch_client(*f.mcp, last, true), "last");
  mcp_forget_client(*f.mcp, last);
  // An id that was not registered is passed over without harm; the size at the end counts only one
  // removal.
  mcp_forget_client(*f.mcp, "tw-0-0");
  EXPECT_EQ(touch_client(*f.mcp, last, false), "Agent");
  // A call without a session id gets the general name as well.
  EXPECT_EQ(touch_client(*f.mcp, std::nullopt, true), "Agent");
  // One below the limit: only `last` was removed, and asking for unknown ids added no entry.
  EXPECT_EQ(f.mcp->clients.lock()->size(), kClientLimit - 1);
}

}  // namespace
}  // namespace tw::editor::mcp
