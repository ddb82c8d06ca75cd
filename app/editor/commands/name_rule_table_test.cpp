// Every command that takes a name a person gives, against the same hostile
// names: each is refused by the one rule of names, with the sentence naming
// the character, and nothing is written anywhere.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/house_file_io.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace ct = core::testing;
using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::json_quoted;

// One row of the table. `what` labels a failure, and `name` is a std::string so that it can hold a
// NUL. When `blank` is set, `told` isn't looked at; the test accepts either of two general
// wordings instead.
struct HostileName {
  const char* what;
  std::string name;
  // What the refusal says: the character's code point, or the rest of the
  // sentence for a name too long or blank.
  std::string told;
  // Set for the empty name and for names of white space alone. The zero-width and lone-mark rows
  // leave it false on purpose, so they are also tried on commands that take a blank name as none.
  bool blank = false;
};

// Built once and shared by every caller. The NUL row gives its length (3 + 1 + 4 = 8) because a
// plain literal would end at the NUL. When adding a row, mind that a \x escape swallows any hex
// digits after it: a letter from a to f right behind one needs a split literal. Some `told` texts
// stop before the closing bracket because the sentence goes on after the code point.
const std::vector<HostileName>& hostile_names() {
  static const std::vector<HostileName> names = {
      {"NUL", std::string("Old\0well", 8), "(U+0000)"},
      {"tab", "Old\twell", "(U+0009)"},
      {"escape", "Old\x1B[2Jwell", "(U+001B)"},
      {"line feed", "Old\nwell", "(U+000A)"},
      {"carriage return", "Old\rwell", "(U+000D)"},
      {"next line", "Old\xC2\x85well", "(U+0085)"},
      {"line separator", "Old\xE2\x80\xA8well", "(U+2028)"},
      {"paragraph separator", "Old\xE2\x80\xA9well", "(U+2029)"},
      {"Arabic letter mark", "Old\xD8\x9Cwell", "(U+061C)"},
      {"left-to-right mark", "Old\xE2\x80\x8Ewell", "(U+200E)"},
      {"right-to-left mark", "Old\xE2\x80\x8Fwell", "(U+200F)"},
      {"left-to-right embedding", "Old\xE2\x80\xAAwell", "(U+202A)"},
      {"right-to-left override", "Old\xE2\x80\xAEwell", "(U+202E)"},
      {"left-to-right isolate", "Old\xE2\x81\xA6well", "(U+2066)"},
      {"pop directional isolate", "Old\xE2\x81\xA9well", "(U+2069)"},
      {"101 characters", std::string(101, 'a'), "is too long: keep it to 100 characters"},
      {"5,000 characters", std::string(5000, 'a'), "is too long: keep it to 100 characters"},
      {"empty", "", "", true},
      {"blank", "   ", "", true},
      {"ideographic space", "\xE3\x80\x80", "", true},
      // Nothing that shows: blank to every kind of name, a kind that takes a
      // blank name for none too (a person meant something by it).
      {"zero-width space", "\xE2\x80\x8B", "can't be blank: none of it shows (U+200B"},
      {"word joiner", "\xE2\x81\xA0", "can't be blank: none of it shows (U+2060"},
      {"byte-order mark", "\xEF\xBB\xBF", "can't be blank: none of it shows (U+FEFF"},
      {"soft hyphen", "\xC2\xAD", "can't be blank: none of it shows (U+00AD"},
      {"zero-width spaces among spaces", "  \xE2\x80\x8B \xE2\x80\x8B  ", "can't be blank: none of it shows (U+200B"},
      {"joiners and a variation selector", "\xE2\x80\x8D\xE2\x80\x8C\xEF\xB8\x8F", "can't be blank: none of it shows (U+200D"},
      {"invisible operators", "\xE2\x81\xA2\xE2\x81\xA3", "can't be blank: none of it shows (U+2062"},
      {"Hangul filler", "\xE3\x85\xA4", "can't be blank: none of it shows (U+3164"},
      {"tag characters", "\xF3\xA0\x80\x81\xF3\xA0\x81\xA1", "can't be blank: none of it shows (U+E0001"},
      // Marks with nothing that shows to sit on.
      {"a lone combining acute", "\xCC\x81", "can't be blank: none of it shows (U+0301 is a mark"},
      {"three combining acutes", "\xCC\x81\xCC\x81\xCC\x81", "can't be blank: none of it shows (U+0301 is a mark"},
      {"a zero-width space and a combining acute", "\xE2\x80\x8B\xCC\x81",
       "can't be blank: none of it shows (U+200B"},
      {"a space and a combining acute", " \xCC\x81", "can't be blank: none of it shows (U+0301 is a mark"},
  };
  return names;
}

// What a file was, to find it untouched after a call.
struct Seen {
  // Shows a file that was written again with the same bytes, which comparing contents alone would
  // miss.
  std::int64_t mtime_ns = 0;
  // Stays empty for whatever isn't a regular file.
  Bytes bytes;
  bool folder = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// Maps each path under `folder` to its state, so comparing two maps shows a file added, removed or
// changed. `folder` itself has no entry. A folder that can't be opened gives an empty map, and an
// error on the way ends the walk with what was seen so far.
std::map<fs::path, Seen> tree_of(const fs::path& folder) {
  std::map<fs::path, Seen> seen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st{};
    // lstat looks at a symbolic link itself, not at what it points to. An entry that can't be read
    // is left out.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // Seconds are widened to 64 bits before the multiplication, then the nanoseconds are added: 2
    // s and 5 ns become 2,000,000,005.
    Seen s{std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, {}, S_ISDIR(st.st_mode)};
    if (S_ISREG(st.st_mode)) s.bytes = ct::file_bytes(it->path());
    seen[it->path()] = std::move(s);
  }
  return seen;
}

// A one-wing cottage of the name.
core::house::HouseDesign cottage_named(const std::string& name) {
  // Only the name varies between calls; the storeys and the wing stay fixed, so a difference in
  // the answer comes from the name.
  core::house::HouseDesign d;
  d.name = name;
  d.storeys = 1;
  d.wings = {core::house::Wing{{2, 2}, 3, core::house::Axis::X, {}}};
  return d;
}

// The project's own writer makes the JSON, so it does the quoting of the name. That is why callers
// pass the raw name here and not the quoted one.
std::string house_design_json(const std::string& name) {
  std::string text;
  core::house::write_house_design_json(cottage_named(name), text);
  return text;
}

// Gives each test a fresh editor with a disc open and a project created, on folders of its own.
// `call` goes through the command handler as the window would, `tool` runs an agent tool's body
// directly; both work on the same `app`, so they see the same disc and project.
class NameRuleAcrossCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chunk 3 is the one that the kit and harvest calls name, so it has to be on the disc.
    const ct::BuiltDisc built = ct::DiscBuilder().chunk(3, ct::middle_quad_chunk()).build();
    fs::create_directories(temp / "disc");
    written = built.write(temp / "disc");
    // A failed ASSERT here keeps the test body from running, so no test starts without its disc
    // and project.
    ASSERT_EQ(call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) +
                                    R"(,"verify":false,"onEvent":{"__channel":9}})")
                  .kind,
              Answer::Kind::Resolve);
    ASSERT_EQ(call("project_create", R"({"name":"Demo","parent":)" + json_quoted((temp / "p").string()) + "}").kind,
              Answer::Kind::Resolve);
    fs::create_directories(temp / "in");
    wav = temp / "in" / "chime.wav";
    const Bytes tone = ct::wav_pcm16(std::vector<std::int16_t>(2205, 4000), 1, 22050);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // command can read the file.
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()),
                                               static_cast<std::streamsize>(tone.size()));
  }

  Answer call(const std::string& command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  }

  // A house file that holds a design of the name.
  std::string house_file(const std::string& name) {
    // The writer has to accept a hostile name, because it is the import that must refuse it. If it
    // doesn't, the failure is recorded and an empty file is written.
    auto text = core::house::write_house_file(cottage_named(name), "Tarnwick test");
    EXPECT_TRUE(text) << text.error().message;
    const fs::path file = temp / "in" / "design.twhouse";
    std::ofstream(file, std::ios::binary) << text.value_or("");
    return file.string();
  }

  // An agent tool's answer, as a {code, message} pair.
  std::optional<core::CommandError> tool(const char* name, const std::string& args) {
    // Nothing returned means that the tool took the arguments. An unknown tool or unreadable
    // arguments also return nothing, but they record a failure first.
    const mcp::ToolHandler body = mcp::tool_body(name);
    EXPECT_NE(body, nullptr) << name;
    if (body == nullptr) return std::nullopt;
    auto parsed = core::json::parse(args);
    EXPECT_TRUE(parsed) << args;
    if (!parsed) return std::nullopt;
    auto answered = body(*app, *parsed);
    if (answered) return std::nullopt;
    return answered.error();
  }

  // The order of these members matters: they are initialized from the top, so `home` and `temp`
  // exist before make_app runs and `handler` gets a finished `app`. They are destroyed from the
  // bottom up.
  ct::ScopedHome home;
  ct::TempDir temp;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  ct::WrittenDisc written;
  fs::path wav;
};

// One naming command: how it is called with a name, the code it refuses
// with, and whether a blank name means "none" to it (and is taken).
struct Naming {
  std::string what;
  std::string code;
  bool blank_means_none = false;
  // Gets the name twice: `quoted` is ready to be put into JSON, `name` is raw for the house
  // designs, whose writer quotes it. It may also write a file that the call needs.
  std::function<std::string(const std::string& quoted, const std::string& name)> args;
  std::string command;
  // When set, the agent tool of this name is run and `command` stays empty; when null, `command`
  // goes through the handler.
  const char* tool = nullptr;
};

TEST_F(NameRuleAcrossCommands, EveryNamingCommandRefusesTheSameHostileNamesAndWritesNothing) {
  // This parent folder doesn't exist, so the check after the loop also shows that project_create
  // makes no folder before it refuses the name.
  const std::string parent = json_quoted((temp / "new").string());
  const std::vector<Naming> namings = {
      {"project", "PROJECT_NAME", false, [&](const std::string& q, const std::string& name) { return R"({"name":)" + q + R"(,"parent":)" + parent + "}"; },
       "project_create"},
      {"snapshot", "SNAPSHOT_NAME", false, [](const std::string& q, const std::string& name) { return R"({"name":)" + q + "}"; },
       "project_snapshot"},
      {"house design", "HOUSE_NAME", false,
       [](const std::string& q, const std::string& name) { return R"({"id":null,"design":)" + house_design_json(name) + "}"; },
       "house_design_save"},
      {"imported house design", "HOUSE_NAME", false,
       [&](const std::string& q, const std::string& name) {
         return R"({"path":)" + json_quoted(house_file(name)) + "}";
       },
       "house_design_import"},
      {"exported house design", "HOUSE_NAME", false,
       [&](const std::string& q, const std::string& name) {
         return R"({"design":)" + house_design_json(name) + R"(,"path":)" +
                json_quoted((temp / "in" / "exported.twhouse").string()) + "}";
       },
       "house_design_export"},
      {"kit item", "GROUP_NAME", false,
       [](const std::string& q, const std::string& name) {
         return R"({"chunk":3,"placements":["b0"],"pieces":[],"name":)" + q + R"(,"shelf":""})";
       },
       "kit_group_save"},
      {"kit shelf", "SHELF_NAME", true,
       [](const std::string& q, const std::string& name) {
         // Here the item's own name is a fit one and the hostile name goes to the shelf, so the
         // refusal must carry the shelf's code.
         return R"({"chunk":3,"placements":[],"pieces":[],"name":"Old well","shelf":)" + q + "}";
       },
       "kit_group_save"},
      {"harvest", "HARVEST_NAME", false,
       [](const std::string& q, const std::string& name) {
         return R"({"chunk":3,"rect":{"c0":60,"r0":60,"c1":61,"r1":61},"name":)" + q +
                R"(,"skipGround":null,"objects":null,"band":null})";
       },
       "kit_harvest"},
      {"added sound", "SOUND_NAME", true,
       [&](const std::string& q, const std::string& name) {
         // Not a dry run: a name let through would really add the sound, and the comparison of the
         // trees would have something to find.
         return R"({"bank":"sys/0","path":)" + json_quoted(wav.string()) + R"(,"name":)" + q +
                R"(,"options":null,"dryRun":false})";
       },
       "sound_add"},
      {"sound", "SOUND_NAME", true,
       [](const std::string& q, const std::string& name) { return R"({"bank":"sys/0","cue":1,"name":)" + q + "}"; }, "sound_rename"},
      {"build", "BUILD_NAME", true,
       [](const std::string& q, const std::string& name) {
         return R"({"request":{"name":)" + q + R"(,"image":true,"bps":false,"postgap":false},"onEvent":{"__channel":3}})";
       },
       "build_run"},
      {"agents' snapshot", "SNAPSHOT_NAME", false, [](const std::string& q, const std::string& name) { return R"({"name":)" + q + "}"; }, "",
       "snapshot_project"},
      {"agents' build", "BAD_ARGUMENTS", true, [](const std::string& q, const std::string& name) { return R"({"name":)" + q + "}"; }, "",
       "build_image"},
      {"agents' sound", "SOUND_NAME", true,
       [&](const std::string& q, const std::string& name) { return R"({"bank":"sys/0","path":)" + json_quoted(wav.string()) + R"(,"name":)" + q + "}"; },
       "", "add_sound"},
  };
  for (const Naming& naming : namings) {
    for (const HostileName& hostile : hostile_names()) {
      // To these commands a blank name is a valid way to give none. So build_run skips "   " but
      // is still tried with a zero-width space.
      if (hostile.blank && naming.blank_means_none) continue;
      SCOPED_TRACE(naming.what + ", " + hostile.what);
      // Must come before the trees are read: for the import it writes design.twhouse under `temp`,
      // which would otherwise count as a change made by the command.
      const std::string args = naming.args(json_quoted(hostile.name), hostile.name);
      const std::map<fs::path, Seen> before = tree_of(temp.path());
      const std::map<fs::path, Seen> home_before = tree_of(home.path());
      core::CommandError refused;
      if (naming.tool != nullptr) {
        auto error = tool(naming.tool, args);
        // Stops the whole test at the first name taken, since the later rows would then run on a
        // project that has changed.
        ASSERT_TRUE(error) << "taken";
        refused = *error;
      } else {
        const Answer a = call(naming.command, args);
        ASSERT_EQ(a.kind, Answer::Kind::Reject) << a.text;
        auto error = core::json::parse(a.text);
        // Both keys are checked before the next line dereferences them.
        ASSERT_TRUE(error && error->find("code") && error->find("message")) << a.text;
        refused = {*error->find("code")->as_string(), *error->find("message")->as_string()};
      }
      // The code belongs to the way in, not to the rule: a bad build name is BUILD_NAME from
      // build_run but BAD_ARGUMENTS from the agents' build_image.
      EXPECT_EQ(refused.code, naming.code) << refused.message;
      if (hostile.blank) {
        // The rule's sentence, or the kind's own asking for a name.
        EXPECT_TRUE(refused.message.find("can't be blank") != std::string::npos ||
                    refused.message.find(" a name") != std::string::npos)
            << refused.message;
      } else {
        EXPECT_NE(refused.message.find(hostile.told), std::string::npos) << refused.message;
      }
      // The sentence is said once, with no code in it.
      EXPECT_EQ(refused.message.find(naming.code), std::string::npos) << refused.message;
      // The disc, the project and the input files are all under `temp`, so this one comparison
      // covers them; the home folder is compared apart.
      EXPECT_EQ(tree_of(temp.path()), before);
      EXPECT_EQ(tree_of(home.path()), home_before);
    }
  }
  EXPECT_FALSE(fs::exists(temp / "new"));
}

// The refusals above are the names' and no other argument's: a fit name
// goes through the same calls.
TEST_F(NameRuleAcrossCommands, AFitNameIsTaken) {
  // Two spaces at each end, to be trimmed, around letters of two and three UTF-8 bytes, to be
  // kept.
  const std::string fit = json_quoted("  Old well \xC3\xA9 \xE6\x9D\x91  ");
  const Answer snapshot = call("project_snapshot", R"({"name":)" + fit + "}");
  EXPECT_EQ(snapshot.kind, Answer::Kind::Resolve) << snapshot.text;
  // The name is kept as typed, without the white space at its ends.
  EXPECT_NE(snapshot.text.find("\"name\":\"Old well \xC3\xA9 \xE6\x9D\x91\""), std::string::npos) << snapshot.text;
  EXPECT_EQ(call("sound_rename", R"({"bank":"sys/0","cue":1,"name":)" + fit + "}").kind, Answer::Kind::Resolve);
  // Characters that show nothing beside ones that show: a joined emoji, a
  // soft hyphen inside a word, a variation selector after a letter; marks
  // on a letter that shows.
  for (const std::string name : {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "Well\xC2\xADhouse",
                                 "\xE2\x80\x8BOld well\xE2\x80\x8B", "\xE2\x9D\xA4\xEF\xB8\x8F",
                                 "Cafe\xCC\x81", "e\xCC\x81\xCC\x81"}) {
    const Answer taken = call("project_snapshot", R"({"name":)" + json_quoted(name) + "}");
    EXPECT_EQ(taken.kind, Answer::Kind::Resolve) << taken.text;
  }
  // The parent is missing here too, as it is in the test above, so its absence can't be what was
  // refused there.
  const Answer made = call("project_create", R"({"name":)" + fit + R"(,"parent":)" +
                                                 json_quoted((temp / "new").string()) + "}");
  EXPECT_EQ(made.kind, Answer::Kind::Resolve) << made.text;
}

}  // namespace
}  // namespace tw::editor::commands
