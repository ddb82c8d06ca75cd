/*
 * Checks the music and sound tools mostly from the outside, by sending tools/call requests and
 * comparing the exact texts that come back. One table runs with no disc, one checks only how
 * arguments become options, and the fixture AudioToolCalls adds a built disc, a song file and a
 * count of project change events. Its tests start without a project, so those that stage
 * something, or must show that nothing was staged, call open_project first.
 */
#include "editor/commands/audio/audio_tools.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/commands/audio/music_disc_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

// The music and sound tools through tools/call with no disc open: the list
// tools take any arguments, the removals read theirs first, and the removals
// wait for agent edits to be on.
TEST(AudioTools, ArgumentsAndRefusalsWithoutADisc) {
  const auto app = make_app({});
  // A reference into the app's own state, so changing allow_edits below affects the very next
  // call.
  auto& agents = *app->states.find<mcp::McpState>();
  // The arguments are pasted in as raw JSON, which lets a row send null, an array or a bare string
  // where an object is expected.
  const auto said = [&](std::string_view name, std::string_view arguments) {
    auto params = core::json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" +
                                    std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    const core::json::Value result = *mcp::call_tool(*app, "test", *params);
    // Refusals arrive as ordinary content text too, so one accessor serves successes and errors.
    return *(*result.find("content")->as_array())[0].find("text")->as_string();
  };
  struct Case {
    // These are views: the strings no_disc and off must outlive the table that points at them.
    std::string_view tool, arguments, edits_on, edits_off;
  };
  const std::string no_disc = "No disc is open. (NO_DISC)";
  const std::string off =
      "The user turned off agent edits in Tarnwick (Settings \u2192 AI agents \u2192 Let agents change the project). "
      "Reading still works; ask them to turn it on. (AGENT_EDITS_OFF)";
  // With edits off, even malformed arguments get the switched-off answer, so that check comes
  // before the arguments are read. With edits on, the well-formed remove_sound row gets as far as
  // NO_DISC. An array is read by position, hence the complaint about its length for [3]. Keys are
  // case-sensitive: Bgm is refused although bgm is there. The bgm limits differ as well: 255 for
  // remove_music, 60 for stream_music.
  const Case cases[] = {
      {"list_music", "null", no_disc, no_disc},
      {"list_music", R"([1,"x"])", no_disc, no_disc},
      {"list_sounds", R"("anything")", no_disc, no_disc},
      {"remove_music", "null", "remove_music needs bgm: a whole number. (BAD_ARGUMENTS)", off},
      {"remove_music", R"({"bgm":"3","cue":1})", R"(remove_music's bgm takes a whole number from 0 to 255, not "3". (BAD_ARGUMENTS))", off},
      {"remove_music", R"({"bgm":256,"cue":1})", "remove_music's bgm takes a whole number from 0 to 255, not 256. (BAD_ARGUMENTS)", off},
      {"remove_music", "[3]", "invalid length 1, expected struct A with 2 elements (BAD_ARGUMENTS)", off},
      {"remove_music", R"({"bgm":3,"cue":1,"note":"x"})",
       "remove_music has no argument \u201Cnote\u201D; it takes bgm and cue. (BAD_ARGUMENTS)", off},
      {"remove_sound", R"({"bank":"bgm/1","cue":1})", no_disc, off},
      {"remove_sound", R"({"bank":1,"cue":1})", "remove_sound's bank takes text, not 1. (BAD_ARGUMENTS)", off},
      {"stream_music", R"({"bgm":3,"cue":1,"path":"/a.wav","Bgm":"x"})",
       "stream_music has no argument \u201CBgm\u201D; it takes bgm, cue, dryRun, loopFrom, path, rate, stereo and volume. "
       "(BAD_ARGUMENTS)",
       off},
      {"stream_music", R"({"bgm":300,"cue":1,"path":"/a.wav"})", "stream_music's bgm takes a whole number from 0 to 60, not 300. (BAD_ARGUMENTS)", off},
      {"stream_music", R"({"bgm":61,"cue":1.5,"path":"/a.wav"})", "stream_music's cue takes a whole number from 1 to 50, not 1.5. (BAD_ARGUMENTS)", off},
      {"stream_music", R"({"bgm":57,"cue":1})", "stream_music needs path: text. (BAD_ARGUMENTS)", off},
      {"stream_music", R"({"bgm":3,"cue":1,"path":"/a.wav","loopFrom":"end"})", R"(stream_music's loopFrom takes a number or null, not "end". (BAD_ARGUMENTS))", off},
      {"add_sound", R"({"bank":"bgm/3","path":"/a.wav","comment":1})",
       "add_sound has no argument \u201Ccomment\u201D; it takes bank, dryRun, loop, name, path, rate and volume. "
       "(BAD_ARGUMENTS)",
       off},
      {"add_sound", R"({"bank":"bgm/3","path":"/a.wav","volume":"loud"})", R"(add_sound's volume takes a number from 0 to 1, not "loud". (BAD_ARGUMENTS))", off},
      {"add_sound", R"(["bgm/3"])", "invalid length 1, expected struct A with 7 elements (BAD_ARGUMENTS)", off},
  };
  for (bool allow : {true, false}) {
    // Both passes use the same app, so the setting has to be looked up per call and not once at
    // startup.
    agents.allow_edits = allow;
    for (const Case& c : cases) {
      EXPECT_EQ(said(c.tool, c.arguments), allow ? c.edits_on : c.edits_off) << c.tool << " " << c.arguments;
    }
  }
}

namespace json = core::json;

// Text that does not parse becomes a default Value, so the mistake shows up in the caller's next
// check and not here.
json::Value audio_tool_json(std::string_view text) { return json::parse(text).value_or(json::Value()); }

// The options the two adding tools hand the Audio page's bodies: the
// defaults an agent gets and what each argument changes.
TEST(AudioToolOptions, StreamAndSoundOptionsFromTheArguments) {
  // Left without its closing brace so that each row can append more keys; the loop adds the brace.
  const std::string head = R"({"bgm":3,"cue":1,"path":"/a.wav")";
  const std::string whole = R"(,"looping":{"kind":"whole"})";
  struct Case {
    std::string extra;  // more keys of the arguments
    std::string want;   // the stream options as JSON
  };
  // An absent loopFrom loops the whole song but null turns looping off, whereas for rate, stereo
  // and volume null means the same as absent. The last row's Rate is ignored and rate stays 32000:
  // read_arguments lets unknown keys pass, while a tools/call refuses them.
  const Case streams[] = {
      {"", R"({"rate":22050,"stereo":true)" + whole + R"(,"volume":0.8,"normalize":true})"},
      {R"(,"rate":null,"stereo":null,"volume":null,"dryRun":null)",
       R"({"rate":22050,"stereo":true)" + whole + R"(,"volume":0.8,"normalize":true})"},
      {R"(,"loopFrom":0)", R"({"rate":22050,"stereo":true)" + whole + R"(,"volume":0.8,"normalize":true})"},
      {R"(,"loopFrom":-3)", R"({"rate":22050,"stereo":true)" + whole + R"(,"volume":0.8,"normalize":true})"},
      {R"(,"loopFrom":null)", R"({"rate":22050,"stereo":true,"looping":{"kind":"off"},"volume":0.8,"normalize":true})"},
      {R"(,"loopFrom":12.5)",
       R"({"rate":22050,"stereo":true,"looping":{"kind":"from","at":12.5},"volume":0.8,"normalize":true})"},
      {R"(,"rate":32000,"stereo":false,"volume":0.5,"Rate":8000)",
       R"({"rate":32000,"stereo":false)" + whole + R"(,"volume":0.5,"normalize":true})"},
  };
  for (const Case& c : streams) {
    auto args = mcp::read_arguments<mcp::StreamMusicArgs>(audio_tool_json(head + c.extra + "}"));
    ASSERT_TRUE(args) << c.extra << ": " << args.error().message;
    // Comparing the whole JSON text also pins the fields that no argument sets, such as normalize.
    EXPECT_EQ(json::to_text(stream_music_options(*args)), c.want) << c.extra;
  }
  const std::string sound = R"({"bank":"bgm/3","path":"/a.wav")";
  // Unlike the stream's, an absent rate or volume stays null here and no number is filled in. The
  // name is not part of these options, since the tool passes it to the add separately.
  const Case sounds[] = {
      {"", R"({"rate":null,"volume":null,"looping":false,"keepSilence":false,"noNormalize":false,"reverb":false})"},
      {R"(,"rate":11025,"volume":0.25,"loop":true,"name":"Creak")",
       R"({"rate":11025,"volume":0.25,"looping":true,"keepSilence":false,"noNormalize":false,"reverb":false})"},
      {R"(,"rate":null,"volume":null,"loop":null)",
       R"({"rate":null,"volume":null,"looping":false,"keepSilence":false,"noNormalize":false,"reverb":false})"},
  };
  for (const Case& c : sounds) {
    auto args = mcp::read_arguments<mcp::AddSoundArgs>(audio_tool_json(sound + c.extra + "}"));
    ASSERT_TRUE(args) << c.extra << ": " << args.error().message;
    EXPECT_EQ(json::to_text(add_sound_options(*args)), c.want) << c.extra;
  }
}

// A disc with the music player open in an editor, a song on disk, and the
// events the pages hear.
class AudioToolCalls : public ::testing::Test {
 protected:
  // Leaves a disc open and edits allowed, but no project.
  void SetUp() override {
    project::install_project_hooks();
    app_->states.find<mcp::McpState>()->allow_edits = true;
    const core::testing::BuiltDisc built = testing::music_disc(true);
    testing::register_music_player_layout(built);
    disc_ = core::testing::open_built_disc(built);
    // The same handle stays in disc_, because open_project needs it for the disc reference and the
    // image path.
    files().set_disc(disc_);
    const core::Bytes wav = testing::song_wav();
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a tool can read it. Binary mode keeps the bytes from being translated.
    std::ofstream(song(), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  }
  state::AppState& files() { return *app_->states.find<state::AppState>(); }
  // The stem matters: with no name given, the tests expect "Night Song" as the stream's title and
  // the sound's name.
  std::string song() const { return (dir_ / "Night Song.wav").string(); }
  void open_project() {
    namespace cp = core::project;
    // Needs disc_, so it can run only after SetUp has opened the disc.
    auto made = cp::create_project(
        {dir_.path() / "p", "Music", cp::disc_ref_for(*disc_), disc_->image.path().string(), "test"});
    // ASSERT leaves only the current function and needs it to return void, so a failure here ends
    // this helper and not the test that called it.
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *files().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Gets nothing but the app state, so the new project must be stored there first.
    ASSERT_TRUE(project::reload_overlay(files()));
  }
  // The text of the call's one content item, and whether it failed.
  std::pair<std::string, bool> call(std::string_view tool, const std::string& arguments) {
    auto params = json::parse(R"({"name":")" + std::string(tool) + R"(","arguments":)" + arguments + "}");
    EXPECT_TRUE(params) << arguments;
    const json::Value result = *mcp::call_tool(*app_, "test", *params);
    const std::string text = *(*result.find("content")->as_array())[0].find("text")->as_string();
    // The flag tells a refusal from a result, which the text alone does not.
    return {text, *result.find("isError")->as_bool()};
  }
  // The reply of a call that must succeed.
  json::Value reply(std::string_view tool, const std::string& arguments) {
    auto [text, failed] = call(tool, arguments);
    // EXPECT and not ASSERT, because this function returns a value; the failed call's text goes
    // into the message.
    EXPECT_FALSE(failed) << tool << " " << arguments << ": " << text;
    return audio_tool_json(text);
  }
  std::size_t project_changes() {
    // Takes the lock the event sink takes, so the count can be read even if an event arrives on
    // another thread.
    const std::lock_guard hold(events_lock_);
    return changes_;
  }
  static std::string keys(const json::Value& v) {
    std::string out;
    // The comma goes in front of each key but the first, giving for example "bgm,cue,file".
    for (const auto& [key, member] : *v.as_object()) out += (out.empty() ? "" : ",") + key;
    return out;
  }
  // Strings keep their JSON quotes, so the text "3" and the number 3 stay different. The key must
  // exist, as find's result is dereferenced.
  static std::string text(const json::Value& v, std::string_view key) { return json::to_text(*v.find(key)); }

  core::testing::TempDir dir_;
  state::DiscHandle disc_;
  std::mutex events_lock_;
  std::size_t changes_ = 0;
  // The sink captures this and uses events_lock_ and changes_. Members are destroyed in reverse
  // order, so app_ has to stay below them: declared earlier, it could still send an event after
  // they were gone.
  std::shared_ptr<dispatch::App> app_ = make_app(shell::EventSink([this](std::string_view event, std::string_view) {
    const std::lock_guard hold(events_lock_);
    // Other events are dropped, so the count covers changes to the project alone.
    if (event == "tw://project-changed") ++changes_;
  }));
};

// The arguments before the path that each of the two tools takes.
constexpr std::pair<std::string_view, std::string_view> kEachToolsOwn[] = {
    {"stream_music", R"({"bgm":3,"cue":2)"},
    {"add_sound", R"({"bank":"bgm/3")"},
};

TEST_F(AudioToolCalls, DryRunsReportWithoutAProject) {
  // Quoted as JSON once here, so it can be joined into the arguments as it stands.
  const std::string path = dispatch::testing::json_quoted(song());
  struct Case {
    std::string extra;
    std::string channels, loop_seconds, rate;  // of the stream's report
  };
  // A whole loop reports 0.0 and no loop reports null. For 0.25 s, 0.25 * 22050 is 5512.5 frames,
  // just past three sectors (5376), so the loop starts at the fourth boundary: 7168 / 22050 =
  // 0.32507... s.
  const Case cases[] = {
      {"", "2", "0.0", "22050.0"},
      {R"(,"loopFrom":null,"stereo":false)", "1", "null", "22050.0"},
      // The loop point moves on to the stream's next whole sector (1792 frames).
      {R"(,"loopFrom":0.25)", "2", "0.3250793650793651", "22050.0"},
      {R"(,"loopFrom":-3,"rate":11025)", "2", "0.0", "11025.0"},
  };
  for (const Case& c : cases) {
    const json::Value r = reply("stream_music", R"({"bgm":3,"cue":2,"dryRun":true,"path":)" + path + c.extra + "}");
    EXPECT_EQ(keys(r), "bgm,cue,file,files,info,project,warnings") << c.extra;
    // The values are joined without separators: file "new/0", bgm 3, cue 2, no files, null
    // project. The last two are what a dry run answers.
    EXPECT_EQ(text(r, "file") + text(r, "bgm") + text(r, "cue") + text(r, "files") + text(r, "project"),
              R"("new/0"32[]null)");
    const json::Value& info = *r.find("info");
    EXPECT_EQ(text(info, "title"), R"("Night Song")");
    EXPECT_EQ(text(*info.find("head"), "channels") + " " + text(info, "loopSeconds") + " " + text(info, "rate"),
              c.channels + " " + c.loop_seconds + " " + c.rate)
        << c.extra;
  }
  // A sound made at the add's own rate, named after its file.
  const json::Value r = reply("add_sound", R"({"bank":"bgm/3","dryRun":true,"path":)" + path + "}");
  EXPECT_EQ(keys(r), "bank,bankAdpcm,bytes,cue,files,name,project,rate,script,seconds,spuCap,warnings");
  EXPECT_EQ(text(r, "bank") + text(r, "name") + text(r, "rate") + text(r, "files") + text(r, "project"),
            R"("bgm/3""Night Song"22050.0[]null)");
  // Only the start is compared, which leaves the number after it free.
  EXPECT_TRUE(r.find("script")->as_string()->starts_with("sfx 0x")) << text(r, "script");
  // Five dry runs have succeeded by now, and not one may announce a change.
  EXPECT_EQ(project_changes(), 0u);
  // Not a dry run: a project is needed.
  for (const auto& [tool, given] : kEachToolsOwn) {
    // The given text has no closing brace, so the path and the brace are added here. With dryRun
    // left out the call is a real one, and the true in the pair is its error flag.
    EXPECT_EQ(call(tool, std::string(given) + R"(,"path":)" + path + "}"),
              std::pair(std::string("Open or create a project to save edits. (NO_PROJECT)"), true));
  }
}

TEST_F(AudioToolCalls, StreamingAndAddingStageIntoTheProject) {
  open_project();
  const std::string path = dispatch::testing::json_quoted(song());
  json::Value r = reply("stream_music", R"({"bgm":3,"cue":2,"path":)" + path + "}");
  // One streamed song touches three files: the new stream, the music bank and the executable. The
  // order is part of the check.
  EXPECT_EQ(text(r, "files"), R"(["new/0","bgm/3","exe"])");
  EXPECT_EQ(text(*r.find("project"), "name") + text(*r.find("project"), "changedFiles"), R"("Music"3)");
  // Three files but one event, as it is sent per call; opening the project added none.
  EXPECT_EQ(project_changes(), 1u);
  r = reply("add_sound", R"({"bank":"bgm/4","name":"Creak","path":)" + path + "}");
  // The given name wins over the file's own, and only the bank itself is staged.
  EXPECT_EQ(text(r, "bank") + text(r, "name") + text(r, "files"), R"("bgm/4""Creak"["bgm/4"])");
  // The counter is never reset, so this is one more than after the import.
  EXPECT_EQ(project_changes(), 2u);
}

// The file an agent names is read only when it is a regular file: a folder,
// a device or a pipe is refused before anything is read (a pipe nobody
// writes would hold the call for ever), and nothing is staged.
TEST_F(AudioToolCalls, OnlyARegularFileIsRead) {
  // With a project open, a refusal cannot be the NO_PROJECT one, so the answers below must come
  // from the file check.
  open_project();
  const std::string pipe = (dir_ / "pipe.wav").string();
  // The pipe has a .wav name, so it can be refused only for what it is and not for its extension.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_.path().string();
  const std::string missing = (dir_ / "missing.wav").string();
  // The answers begin with the path as given; the missing file's goes on with the system's own
  // message.
  const std::pair<std::string, std::string> cases[] = {
      {folder, folder + " is a folder, not an audio file. (IO)"},
      {"/dev/null", "/dev/null is a device, a pipe or a socket, not an audio file. (IO)"},
      {pipe, pipe + " is a device, a pipe or a socket, not an audio file. (IO)"},
      {missing, missing + ": No such file or directory (IO)"},
  };
  for (const auto& [path, answer] : cases) {
    for (const auto& [tool, given] : kEachToolsOwn) {
      // Both tools must give the same answer for the same path, so the four cases make eight
      // calls.
      EXPECT_EQ(call(tool, std::string(given) + R"(,"path":)" + dispatch::testing::json_quoted(path) + "}"),
                std::pair(answer, true))
          << tool;
    }
  }
  EXPECT_EQ(project_changes(), 0u);
  // Looks at the project itself, in case something was staged without an event.
  EXPECT_TRUE(project::list_manifest(files()).empty());
}

}  // namespace
}  // namespace tw::editor::commands
