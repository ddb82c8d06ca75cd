/*
 * Checks the argument list handed to the remaster player, then plays a full round trip through the
 * real command handler with a scripted fake host standing in for the player. The round trip is one
 * ordered story in which each call relies on the state left by the one before. Refusals come
 * first, then a disc and a started game, a blocked move, and the move in with its hand-back. The
 * session pointer and the host's process id are what tell a moved game from a restarted one.
 */
#include "editor/commands/play/remaster.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/commands/play/play_session_testing.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

TEST(Remaster, TheCommandLine) {
  const std::map<std::string, std::string> keys{{"cross", "KeyK"}, {"circle", "KeyL"}, {"jump", "Space"}};
  struct Case {
    const char* what;
    std::optional<std::string> title;
    std::map<std::string, std::string> keys;
    std::optional<std::filesystem::path> settings;
    std::string retail_exe;
    std::vector<std::string> args;
  };
  // In the second row "jump" is dropped because it is no pad button, and circle comes before cross
  // by name order. In the third, "Key=W" is no plain key code either, so no pair is left and
  // --keys itself is omitted.
  const Case cases[] = {
      {"nothing known", std::nullopt, {}, std::nullopt, "", {"--host"}},
      {"everything", "My mod", keys, "/data/emu/remaster.txt", std::string(40, 'c'),
       {"--host", "--title", "My mod", "--keys", "circle=KeyL,cross=KeyK", "--settings", "/data/emu/remaster.txt",
        "--retail-exe", std::string(40, 'c')}},
      {"only names and codes the remaster takes", std::nullopt, {{"jump", "Space"}, {"up", "Key=W"}}, std::nullopt, "",
       {"--host"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remaster_arguments(c.title, c.keys, c.settings, c.retail_exe), c.args) << c.what;
  }
}

// Two scripted hosts: the remaster's closes its window as soon as the game
// has moved in, and the game comes back into a fresh host.
TEST(Remaster, IntoTheWindowAndBack) {
  testing::PlayHome place{"window"};
  core::testing::SavedEnv saved{"TW_REMASTER"};
  ::setenv("TW_REMASTER", TW_FAKE_EMU_HOST, 1);
  // Made before the app, which takes its sink and so reports every move to it from the start.
  testing::RunningEvents events{kRemasteredEvent};
  auto app = make_app(events.sink());
  auto handler = make_command_handler(app);
  auto link = std::make_shared<dispatch::testing::TestLink>();
  std::uint32_t id = 1;
  // One id serves both the responder and the wait and is raised only afterwards, so calls must run
  // one at a time.
  auto call = [&](const std::string& command, const std::string& args) {
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
    return link->wait(id++).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  };
  InProc& inproc = *app->states.find<InProc>();
  EXPECT_EQ(call("inproc_remaster", R"({"on":true})").text,
            R"({"code":"INPROC_NOT_RUNNING","message":"Start the game on the Play screen first."})");
  ASSERT_EQ(call("disc_open", R"({"path":)" + dispatch::testing::json_quoted(place.written.cue.string()) +
                                  R"(,"verify":false,"onEvent":{"__channel":9}})")
                .kind,
            Answer::Kind::Resolve);
  ASSERT_EQ(call("inproc_start", R"({"stateLoad":false})").kind, Answer::Kind::Resolve);
  const auto session = inproc.running_session()->session;
  const pid_t first = inproc.running_session()->host.host_pid();

  const Answer blocked = call("inproc_remaster", R"({"on":true})");
  EXPECT_NE(blocked.text.find(R"("code":"REMASTER_BLOCKED")"), std::string::npos) << blocked.text;
  EXPECT_EQ(call("inproc_remaster_show", "{}").text,
            R"({"code":"REMASTER_OFF","message":"The game isn't in the Remastered window."})");

  // The refusal kept in the session is what blocked the first try; once it is cleared, the same
  // call goes through.
  session->exe_refusal = std::nullopt;
  const Answer on = call("inproc_remaster", R"({"on":true})");
  ASSERT_EQ(on.kind, Answer::Kind::Resolve) << on.text;
  // The last event must be the hand-back's "false" before the checks below can look at the fresh
  // host.
  ASSERT_TRUE(events.last_is("false"));
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"true", "false"})) << "into the window, then back when it closed";
  EXPECT_FALSE(session->remastered.load());
  auto now = inproc.running_session();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->session, session) << "the same session throughout";
  EXPECT_NE(now->host.host_pid(), first);
  EXPECT_TRUE(now->pad_thread && now->pad_thread->running());
  // The status must follow the game to its new process, not keep the first host's id.
  EXPECT_EQ(session_status(inproc).stats.host_pid, static_cast<std::uint32_t>(now->host.host_pid()));
  // Off while off: nothing moves.
  ASSERT_EQ(call("inproc_remaster", R"({"on":false})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(inproc.running_session()->host.host_pid(), now->host.host_pid());
  stop_session(inproc);
}

}  // namespace
}  // namespace tw::editor::commands
