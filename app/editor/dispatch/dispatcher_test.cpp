/*
 * Tests the dispatcher and the command table from the call to the answer. A fixture registers
 * small commands for each kind of argument, result and thread, sends calls through the handler as
 * a transport would, and compares the answers a test link collected. A shared counter shows
 * whether a body ran, so a refused call can be told from one that ran and then failed. Separate
 * tests cover the wording for misfit values and the table's order and name limits.
 */
#include "editor/dispatch/dispatcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/dispatch/dev_commands.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/platform/threads.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::dispatch {
namespace {

using testing::Answer;
using testing::TestLink;
using ::testing::MatchesRegex;

// Counts the bodies that ran. It is atomic because asynchronous commands raise it on a runtime
// thread while the test reads it on its own.
struct Counter {
  std::atomic<int> calls{0};
};

struct Reply {
  std::string name;
  // Has no omit_none, so an empty count is written as null instead of being left out.
  std::optional<std::uint32_t> count;
  bool flag = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Reply>("Reply", field("name", &Reply::name), field("count", &Reply::count),
                         field("flag", &Reply::flag));
  }
};

// Returns what it was given, so the answer shows how each argument was read. The count goes up
// first, which makes an unchanged counter proof that the call was refused before the body.
core::CommandResult<Reply> echo(CallContext&, Counter& counter, std::string name, std::optional<std::uint32_t> count,
                                bool flag) {
  ++counter.calls;
  return Reply{std::move(name), count, flag};
}

// GoogleTest builds a new fixture for each test, so the counter, the link and the call ids start
// afresh and the expected counts hold for one test alone.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    app->states.manage(std::make_shared<Counter>());
    auto t = std::make_shared<CommandTable>();
    // These two names have 7 and 23 characters, the shortest and longest the table accepts, so
    // lookup is tried at both ends of its length index.
    t->add_inline("fs_read", [](CallContext&) { return std::string("seven"); });
    t->add_inline("edits_script_stage_tree", [](CallContext&) { return std::string("twenty-three"); });
    t->add_inline("test_echo", &echo, state<Counter>("counter"), arg<std::string>("name"),
                  arg<std::optional<std::uint32_t>>("count"), arg<bool>("flag"));
    // The same body and arguments as test_echo, so that a difference between the two answers can
    // only come from the mode or the command's name.
    t->add_async("test_echo_async", &echo, state<Counter>("counter"), arg<std::string>("name"),
                 arg<std::optional<std::uint32_t>>("count"), arg<bool>("flag"));
    t->add_inline("test_nothing", [](CallContext&) -> core::CommandResult<void> { return {}; });
    // Pairs an optional argument with one that may be null but must be given. The body returns
    // only the second, so a null answer shows that a given null reached it as none.
    t->add_inline(
        "test_step",
        [](CallContext&, Counter& counter, std::optional<std::string>, std::optional<std::string> to) {
          ++counter.calls;
          return to;
        },
        state<Counter>("counter"), arg<std::optional<std::string>>("from"), arg_or_null<std::string>("to"));
    // The next two commands both return bytes: a plain vector is answered as a JSON list of
    // numbers, a BinaryReply as raw bytes.
    t->add_inline("test_bytes", [](CallContext&) { return std::vector<std::uint8_t>{0, 7, 255}; });
    t->add_inline("test_binary", [](CallContext&) { return BinaryReply{{1, 2, 3}}; });
    t->add_inline("test_fail", [](CallContext&) -> core::CommandResult<int> {
      return std::unexpected(core::CommandError{"NO_DISC", "No disc is open."});
    });
    t->add_inline("test_thread", [](CallContext&) { return platform::current_thread_name(); });
    // Reports the thread of the task and then that of its blocking job, so one answer shows both
    // places where the work ran.
    t->add_async("test_heavy", [](CallContext& ctx) -> core::CommandResult<std::vector<std::string>> {
      const std::string task_thread = platform::current_thread_name();
      auto heavy = ctx.blocking([] { return platform::current_thread_name(); });
      if (!heavy) return std::unexpected(heavy.error());
      return std::vector<std::string>{task_thread, *heavy};
    });
    // The throw happens inside the blocking job, which hands it back as an error value. The body
    // passes that on as its own result, so no exception leaves the body here. The quotes in the
    // message test the escaping.
    t->add_async("test_panic", [](CallContext& ctx) -> core::CommandResult<int> {
      auto heavy = ctx.blocking([]() -> int { throw std::runtime_error("boom \"quoted\""); });
      if (!heavy) return std::unexpected(heavy.error());
      return *heavy;
    });
    // Throws in the body itself, outside any blocking job, so the answer has to come from the
    // dispatcher's catch block.
    t->add_async("test_task_throws", [](CallContext&) -> int { throw std::logic_error("cheap part"); });
    register_dev_commands(*t);
    // The handler shares ownership of the table, which therefore outlives the local pointer of
    // this constructor. Commands must be added before this point, since the handler sees the table
    // as const.
    handler = make_dispatcher(t, app);
  }

  // Calls and answers how the transport would: an unhandled call is "not found".
  bool call(std::string command, std::string args, std::uint32_t id) {
    return handler(testing::json_call(link, std::move(command), std::move(args)), shell::Responder(link, id));
  }

  // Sends a call that must be handled and waits for its answer. The wait lets inline and
  // asynchronous commands be tested alike. If no answer comes, the test is marked as failed and
  // goes on with an empty Answer, so the later comparisons don't read a missing value.
  Answer answer_of(std::string command, std::string args) {
    // Each call takes a fresh id, so answers of earlier calls on the same link can't be mistaken
    // for this one.
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(call(command, std::move(args), id)) << command;
    auto a = link->wait(id);
    EXPECT_TRUE(a.has_value()) << command << " was not answered";
    return a.value_or(Answer{});
  }

  std::shared_ptr<App> app = std::make_shared<App>();
  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  shell::CommandHandler handler;
  std::uint32_t next_id = 1;
};

TEST_F(DispatcherTest, SelectsExactNamesByLengthThenBytes) {
  EXPECT_EQ(answer_of("fs_read", "{}").text, "\"seven\"");
  EXPECT_EQ(answer_of("edits_script_stage_tree", "{}").text, "\"twenty-three\"");
  // Another case, a prefix, a longer or shorter name, white space: not handled and unanswered.
  for (std::string name : {"Fs_read", "FS_READ", "fs_rea", "fs_read ", " fs_read", "fs_reads", "fsread",
                           "edits_script_stage_tree_", "dev_lo", "", "dev_log\n"}) {
    const std::uint32_t id = next_id++;
    // Some of these names fail on length alone, such as the 6 characters of “fs_rea” or the 24 of
    // the long one. Others, such as “Fs_read”, have a valid length and fail only when the bytes
    // are compared.
    EXPECT_FALSE(call(name, "{}", id)) << name;
    // Returning false isn't enough: the dispatcher must also leave the responder unused, or the
    // transport's own not-found answer would be a second one.
    EXPECT_EQ(link->answer_count(id), 0u) << name;
  }
}

TEST_F(DispatcherTest, NotFoundText) { EXPECT_EQ(command_not_found_text("Fs_read"), "Command Fs_read not found"); }

TEST_F(DispatcherTest, ReadsArgumentsByTheirRules) {
  struct Case {
    const char* args;
    Answer::Kind kind;
    const char* text;
  };
  // Most refused cases would fail in one way only, but some hold two faults to fix the order of
  // the checks. With “Flag” misspelt and count given as text, the unknown name is reported. With
  // count as text and flag left out, the missing flag is reported.
  const Case cases[] = {
      {R"({"name":"a","count":3,"flag":true})", Answer::Kind::Resolve, R"({"name":"a","count":3,"flag":true})"},
      // Optional: missing and null are both absent.
      {R"({"name":"a","flag":false})", Answer::Kind::Resolve, R"({"name":"a","count":null,"flag":false})"},
      {R"({"name":"a","count":null,"flag":false})", Answer::Kind::Resolve, R"({"name":"a","count":null,"flag":false})"},
      // The names come first: one the command doesn't take, then the first
      // required one left out, each named with the names it takes.
      {R"({"name":"a","flag":false,"other":[1,{}]})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo has no argument “other”; it takes name, count and flag."})"},
      {R"({"name":"a","Flag":false,"count":"x"})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo has no argument “Flag”; it takes name, count and flag."})"},
      {R"({})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo needs “name”; it takes name, count and flag."})"},
      {R"({"name":"a","count":"x"})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo needs “flag”; it takes name, count and flag."})"},
      // Then the values, in the body's order: the first that fails is reported.
      // Each is refused with a code, naming the argument and what it takes.
      {R"({"name":"a","count":"x","flag":1})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo's “count” takes a whole number from 0 to 4294967295, not \"x\"."})"},
      // Null for a required argument is a wrong type, not a missing key.
      {R"({"name":null,"flag":true})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo's “name” takes text, not null."})"},
      {R"({"name":"a","count":4294967296,"flag":true})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo's “count” takes a whole number from 0 to 4294967295, not 4294967296."})"},
      {R"({"name":"a","flag":1})", Answer::Kind::Reject,
       R"({"code":"BAD_ARGUMENTS","message":"test_echo's “flag” takes true or false, not 1."})"},
  };
  for (const Case& c : cases) {
    const Answer a = answer_of("test_echo", c.args);
    EXPECT_EQ(a.kind, c.kind) << c.args;
    EXPECT_EQ(a.text, c.text) << c.args;
  }
  // Only the first three cases resolve. Any higher number would mean that a body ran although its
  // arguments were refused.
  EXPECT_EQ(app->states.find<Counter>()->calls.load(), 3);
}

enum class MisfitKind : std::uint8_t { Named, Auto };
// Found by the reader through the enum's own namespace. The names listed here are the ones the
// refusal offers, in this order: “named or auto”.
constexpr auto json_enum_names(MisfitKind) {
  return std::to_array<core::json::EnumName<MisfitKind>>({{MisfitKind::Named, "named"}, {MisfitKind::Auto, "auto"}});
}
// Each field has a type that is worded differently when it is refused: a bounded integer, a list
// of text, an enum, a list of fixed length and an integer of the full 64-bit range.
struct MisfitRow {
  std::uint16_t hp = 0;
  std::vector<std::string> names;
  MisfitKind kind = MisfitKind::Named;
  std::array<std::int8_t, 2> at{};
  std::optional<std::int64_t> far;
  static constexpr auto json_record() {
    using namespace core::json;
    // All five fields count in the sentence for a list of the wrong length, the optional “far”
    // included.
    return record<MisfitRow>("MisfitRow", field("hp", &MisfitRow::hp), field("names", &MisfitRow::names),
                             field("kind", &MisfitRow::kind), field("at", &MisfitRow::at),
                             field("far", &MisfitRow::far, omit_none));
  }
};

// Whatever the reader refuses inside an argument is told by its place and
// what that place takes, from the reader's own data (path, fault, expected).
TEST(ArgumentMisfitText, NamesThePlaceAndWhatItTakes) {
  // Every input is wrong in one place, and the expected text gives the path to it. A list of the
  // wrong length or a missing field is worded without the value. In the last case a long value is
  // cut after its opening quote and 36 characters, with an ellipsis in place of the rest. The long
  // text before it is a valid element and must not show up in the sentence about its neighbour.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"hp":-1,"names":[],"kind":"auto","at":[1,2]})",
       "rows's “row.hp” takes a whole number from 0 to 65535, not -1."},
      {R"({"hp":1,"names":["a",7],"kind":"auto","at":[1,2]})", "rows's “row.names[1]” takes text, not 7."},
      {R"({"hp":1,"names":"a","kind":"auto","at":[1,2]})", "rows's “row.names” takes a list, not \"a\"."},
      {R"({"hp":1,"names":[],"kind":"odd","at":[1,2]})", "rows's “row.kind” takes named or auto, not \"odd\"."},
      {R"({"hp":1,"names":[],"kind":"auto","at":[1,200]})",
       "rows's “row.at[1]” takes a whole number from -128 to 127, not 200."},
      {R"({"hp":1,"names":[],"kind":"auto","at":[1]})", "rows's “row.at” takes a list of 2 values."},
      {R"({"hp":1,"names":[],"kind":"auto","at":[1,2],"far":"x"})", "rows's “row.far” takes a whole number, not \"x\"."},
      {R"({"names":[],"kind":"auto","at":[1,2]})", "rows needs “row.hp”."},
      {R"([1])", "rows's “row” takes an object or a list of its 5 fields."},
      {R"({"hp":1,"names":[")" + std::string(60, 'x') + R"(",1],"kind":"auto","at":[1,2]})",
       "rows's “row.names[1]” takes text, not 1."},
      {R"({"hp":")" + std::string(60, 'x') + R"(","names":[],"kind":"auto","at":[1,2]})",
       "rows's “row.hp” takes a whole number from 0 to 65535, not \"" + std::string(36, 'x') + "\u2026."},
  };
  for (const auto& [text, sentence] : cases) {
    auto value = core::json::parse(text);
    // Both checks stop the test on failure, because the lines after them use the parsed value and
    // the reader's error, which exist only if parsing worked and reading didn't.
    ASSERT_TRUE(value) << text;
    auto read = core::json::from_value<MisfitRow>(*value);
    ASSERT_FALSE(read) << text;
    // The whole argument is passed, not the refused part. The error's path leads from “row” to the
    // value that is quoted, as in “row.names[1]” and its 7.
    EXPECT_EQ(argument_misfit_text("rows", "row", *value, read.error()), sentence) << text;
  }
}

// A key whose null means something must be given: left out it is refused,
// and null is read as none.
TEST_F(DispatcherTest, ArgumentsThatMayBeNullMustStillBeGiven) {
  // The optional “from” may be left out without complaint, as the first two cases show. The last
  // case gives the required “to” and is still refused, because “To” is another name.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"to":"b"})", R"("b")"},
      {R"({"to":null})", "null"},
      {R"({})", R"({"code":"BAD_ARGUMENTS","message":"test_step needs “to”; it takes from and to."})"},
      {R"({"from":"a"})", R"({"code":"BAD_ARGUMENTS","message":"test_step needs “to”; it takes from and to."})"},
      {R"({"to":null,"To":"b"})", R"({"code":"BAD_ARGUMENTS","message":"test_step has no argument “To”; it takes from and to."})"},
  };
  for (const auto& [args, text] : cases) EXPECT_EQ(answer_of("test_step", args).text, text) << args;
  EXPECT_EQ(answer_of("test_nothing", R"({"force":true})").text,
            R"({"code":"BAD_ARGUMENTS","message":"test_nothing takes no arguments; leave out “force”."})");
  // Only the first two cases reach the body, and test_nothing doesn't touch the counter.
  EXPECT_EQ(app->states.find<Counter>()->calls.load(), 2);
}

TEST_F(DispatcherTest, ArgumentsThatRepeatAKeyOrNestTooDeepAreUnreadable) {
  // The arguments follow the strict reader's rules as a whole: a repeated key
  // is refused wherever it stands, not settled by its last value, and an
  // object nested past the reader's limit says so instead of looking empty.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The second case repeats a key inside an argument the command doesn't take, yet the repeat is
  // what gets reported, so the reading of the whole object comes before the check of the names. In
  // the third, the raw string leaves the escape to the JSON reader, which turns it into “flag”
  // before keys are compared.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name":"a","name":"b","flag":true})", "invalid args for command `test_echo`: duplicate field `name`"},
      {R"({"name":"a","flag":true,"other":{"x":1,"x":1}})", "invalid args for command `test_echo`: duplicate field `x`"},
      {R"({"name":"a","flag":true,"fl\u0061g":false})", "invalid args for command `test_echo`: duplicate field `flag`"},
      {R"({"name":"a","flag":true,"other":)" + deep + "}", "invalid args for command `test_echo`: recursion limit exceeded"},
  };
  for (const auto& [args, text] : cases) {
    const Answer a = answer_of("test_echo", args);
    // An unreadable object is rejected with a plain sentence, whereas the refusal of a single
    // argument is an object with a code.
    EXPECT_EQ(a.kind, Answer::Kind::RejectText) << args;
    EXPECT_EQ(a.text, text) << args;
  }
  // The same on the runtime; nesting within the limit still reads.
  EXPECT_EQ(answer_of("test_echo_async", R"({"name":"a","name":"a","flag":true})").text,
            "invalid args for command `test_echo_async`: duplicate field `name`");
  // Nesting within the limit reads: the call is refused for its name alone.
  const std::string fits = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(answer_of("test_echo", R"({"name":"a","flag":true,"other":)" + fits + "}").text,
            R"({"code":"BAD_ARGUMENTS","message":"test_echo has no argument “other”; it takes name, count and flag."})");
  // None of these calls may reach the body, the asynchronous one included.
  EXPECT_EQ(app->states.find<Counter>()->calls.load(), 0);
}

TEST_F(DispatcherTest, RawBytesPayloadRejectsNamedArguments) {
  const std::uint32_t id = next_id++;
  // Calls the handler directly, since answer_of can only build JSON calls. The call still counts
  // as handled: the command exists, and its refusal is an answer.
  EXPECT_TRUE(handler(testing::raw_call(link, "test_echo", {1, 2}), shell::Responder(link, id)));
  auto a = link->wait(id);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, Answer::Kind::RejectText);
  // Names the first argument read from the payload. The counter declared before it comes from the
  // managed state and needs no key.
  EXPECT_EQ(a->text, "command test_echo expected a value for key name but the IPC call used a bytes payload");
}

TEST_F(DispatcherTest, EncodesResults) {
  // A command without a result still has to be answered, and its answer is the JSON null.
  EXPECT_EQ(answer_of("test_nothing", "{}").text, "null");
  EXPECT_EQ(answer_of("test_bytes", "{}").text, "[0,7,255]");
  const Answer binary = answer_of("test_binary", "{}");
  EXPECT_EQ(binary.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(binary.bytes, (shell::Bytes{1, 2, 3}));
  const Answer failed = answer_of("test_fail", "{}");
  EXPECT_EQ(failed.kind, Answer::Kind::Reject);
  EXPECT_EQ(failed.text, R"({"code":"NO_DISC","message":"No disc is open."})");
}

TEST_F(DispatcherTest, InlineRunsOnTheDeliveringThreadAsyncOnTheRuntime) {
  // Names the test's own thread. The test calls the handler itself and so plays the delivering
  // thread, and an inline body must report this very name.
  platform::set_current_thread_name("tw-test-caller");
  EXPECT_EQ(answer_of("test_thread", "{}").text, "\"tw-test-caller\"");
  const Answer heavy = answer_of("test_heavy", "{}");
  // The numbers are left open because either pool may use any of its threads.
  EXPECT_THAT(heavy.text, MatchesRegex(R"re(\["tw-async-[0-9]+","tw-blocking-[0-9]+"\])re"));
}

TEST_F(DispatcherTest, AsyncRejectsUnreadableArgumentsAfterReportingHandled) {
  const Answer ok = answer_of("test_echo_async", R"({"name":"b","flag":true})");
  EXPECT_EQ(ok.text, R"({"name":"b","count":null,"flag":true})");
  // The handler reports this call as handled, which answer_of checks, although its arguments turn
  // out to be wrong. They are read inside the task, so the refusal can only arrive as an answer.
  const Answer missing = answer_of("test_echo_async", R"({"flag":true})");
  EXPECT_EQ(missing.kind, Answer::Kind::Reject);
  EXPECT_EQ(missing.text,
            R"({"code":"BAD_ARGUMENTS","message":"test_echo_async needs “name”; it takes name, count and flag."})");
  // Counts the first call alone, as the second was refused before its body.
  EXPECT_EQ(app->states.find<Counter>()->calls.load(), 1);
}

TEST_F(DispatcherTest, PanicsAnswerJobPanickedAndTheProgramGoesOn) {
  const Answer heavy = answer_of("test_panic", "{}");
  EXPECT_EQ(heavy.kind, Answer::Kind::Reject);
  // The exception's text is quoted twice, once inside the message and once more by the JSON around
  // it. The inner quotes therefore arrive as three backslashes and a quote, and the pattern has to
  // escape each of those backslashes.
  EXPECT_THAT(heavy.text, MatchesRegex(R"re(\{"code":"JOB_PANICKED","message":"task [0-9]+ panicked with message \\"boom \\\\\\"quoted\\\\\\"\\""\})re"));
  const Answer task = answer_of("test_task_throws", "{}");
  EXPECT_THAT(task.text, MatchesRegex(R"re(\{"code":"JOB_PANICKED","message":"task [0-9]+ panicked with message \\"cheap part\\""\})re"));
  // An ordinary call after both failures shows that the handler still works.
  EXPECT_EQ(answer_of("fs_read", "{}").text, "\"seven\"");
}

TEST_F(DispatcherTest, DevCommands) {
  // The range is given as a list, which a record accepts in place of an object, with its fields in
  // declared order: start 0, length 16. It has to read before the body can give its own refusal.
  const Answer peek = answer_of("dev_peek", R"({"ranges":[[0,16]]})");
  EXPECT_EQ(peek.kind, Answer::Kind::Reject);
  EXPECT_EQ(peek.text, R"({"code":"DEV_ONLY","message":"dev_peek is for debug builds."})");
  // Text in place of the list is refused by the argument reader, so the answer is BAD_ARGUMENTS
  // and not DEV_ONLY.
  const Answer peek_text = answer_of("dev_peek", R"({"ranges":"0-16"})");
  EXPECT_EQ(peek_text.text, R"({"code":"BAD_ARGUMENTS","message":"dev_peek's “ranges” takes a list, not \"0-16\"."})");
  EXPECT_EQ(answer_of("dev_peek", "{}").text,
            R"({"code":"BAD_ARGUMENTS","message":"dev_peek needs “ranges”; it takes ranges."})");

  EXPECT_EQ(answer_of("dev_log", R"({"line":"hello"})").text, "null");
  const Answer log_number = answer_of("dev_log", R"({"line":5})");
  EXPECT_EQ(log_number.text, R"({"code":"BAD_ARGUMENTS","message":"dev_log's “line” takes text, not 5."})");
}

TEST(CommandTableTest, ListsByLengthThenBytes) {
  CommandTable t;
  // Added out of order on purpose, since each add has to find its place and rebuild the length
  // index. Plain alphabetical order would put disc_close before disc_open, but with 10 characters
  // against 9 it comes later.
  for (const char* name : {"settings_get", "dev_log", "disc_open", "dev_peek", "iso_root", "disc_close"}) {
    t.add_inline(name, [](CallContext&) {});
  }
  std::vector<std::string> names;
  for (const auto& e : t.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"dev_log", "dev_peek", "iso_root", "disc_open", "disc_close",
                                             "settings_get"}));
  for (const auto& n : names) EXPECT_EQ(t.find(n)->name, n);
  // Both misses have the length of a real name, so only the byte comparison can refuse them.
  // “disc_opem” sorts just before disc_open, and the search stops on that entry and finds it
  // unequal. “dev_loh” sorts after dev_log, the only name of 7 characters, and the search runs to
  // the end of that length.
  EXPECT_EQ(t.find("disc_opem"), nullptr);
  EXPECT_EQ(t.find("dev_loh"), nullptr);
}

TEST(CommandTableDeathTest, RefusesBadNames) {
  // In this style the child process runs the test program again from the start of this test
  // instead of only forking, which suits a program that has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CommandTable t;
  // Must succeed first, so that the next add of the same name is the duplicate.
  t.add_inline("dev_log", [](CallContext&) {});
  EXPECT_DEATH(t.add_inline("dev_log", [](CallContext&) {}), "command added twice: dev_log");
  // 25 characters, above the limit of 23; the name below has 3, under the minimum of 7.
  EXPECT_DEATH(t.add_inline("ab_cdef_ghijk_lmnop_qrstu", [](CallContext&) {}), "command name length");
  EXPECT_DEATH(t.add_inline("a_b", [](CallContext&) {}), "command name length");
}

}  // namespace
}  // namespace tw::editor::dispatch
