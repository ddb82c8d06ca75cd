/*
 * Checks the settings against real files in a temporary folder, then the theme commands through a
 * dispatcher and a test link. The fixture redirects the application-data folder before each test
 * and clears the window hooks around it. WindowLog takes the place of the window and records the
 * calls it gets, so the tests can compare their order as well as their content.
 */
#include "editor/settings/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/settings/settings_commands.hpp"
#include "editor/settings/theme.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::settings {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

// Binary mode keeps line breaks as they are for exact comparison. A file that does not open gives
// an empty string, not an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(p, std::ios::binary) << text;
}

// Points the application-data folder at a fresh temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    // Empty hooks stand for having no window, so a test that installs none can still apply a
    // theme.
    set_window_theme_hooks({});
  }
  // Installed hooks point into a WindowLog local to the test body, which is gone by now; they must
  // not stay for the next test.
  void TearDown() override { set_window_theme_hooks({}); }

  // Built by hand instead of through settings_path, so that the first test can check that function
  // against it.
  fs::path file() const { return temp.path() / std::string(kAppIdentifier) / "settings.json"; }

  core::testing::TempDir temp;
};

// Pins the key order and the missing final line break. The unset paths appear as null, while the
// empty "keys", "gamepad" and "retailExeSha1" are left out by omit_empty.
constexpr std::string_view kDefaultText = R"({
  "theme": "system",
  "agents": {
    "enabled": false,
    "port": 7811,
    "allowEdits": true
  },
  "updates": {
    "autoCheck": true
  },
  "emulator": {
    "reduxPath": null,
    "biosPath": null
  },
  "inproc": {
    "volume": 0.8,
    "muted": false
  }
})";

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndTheFirstSaveMakesIt) {
  EXPECT_EQ(settings_path().value(), file());
  EXPECT_EQ(load_settings(), Settings{});
  // Loading must not create the file; that is left to the first save.
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_EQ(save_settings(Settings{}).value(), file());
  EXPECT_EQ(read_text(file()), kDefaultText);
  // A missing file is not an unreadable one, so nothing is set aside.
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));
}

TEST_F(SettingsTest, MissingSectionsAndKeysTakeTheirDefaults) {
  Settings dark;
  dark.theme = ThemePref::Dark;
  // Comparing with a whole default Settings that differs in one field also proves that the other
  // fields kept their defaults.
  EXPECT_EQ(parse_settings(R"({"theme":"dark"})"), dark);
  Settings agents;
  agents.agents.enabled = true;
  EXPECT_EQ(parse_settings(" {\"agents\":{\"enabled\":true}}\n"), agents);
  // 65535 is the largest port the 16-bit field holds, and 0.25 is exact in binary, so the float
  // can be compared for equality below.
  auto full = parse_settings(
      R"({"theme":"glass","agents":{"enabled":true,"port":65535,"allowEdits":false},"updates":{"autoCheck":false},)"
      R"("emulator":{"reduxPath":"/opt/redux","biosPath":null},"inproc":{"volume":0.25,"muted":true,"keys":{"up":"KeyW"}}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->theme, ThemePref::Glass);
  EXPECT_EQ(full->agents, (AgentSettings{true, 65535, false}));
  EXPECT_FALSE(full->updates.auto_check);
  EXPECT_EQ(full->emulator.redux_path, "/opt/redux");
  EXPECT_EQ(full->inproc.volume, 0.25f);
  EXPECT_EQ(full->inproc.keys.at("up"), "KeyW");
}

// Each text has one fault, and a fault in one section costs the good ones too: port 65536, one
// above the field's range, also loses the valid "dark" beside it. Repeated keys are tried at the
// top level and inside "agents" because different readers handle them.
TEST_F(SettingsTest, AnyFaultMakesTheWholeFileUnreadable) {
  for (const char* text : {
           R"({"theme":"blue"})",
           R"({"theme":"dark","agents":{"port":65536}})",
           R"({"inproc":{"muted":"yes"}})",
           "\xEF\xBB\xBF{}",
           R"({} x)",
           R"({"theme":"dark","theme":"light"})",
           R"({"agents":{"port":1,"port":2}})",
           R"(["system"])",
           R"({"theme":"dark")",
           "",
       }) {
    EXPECT_EQ(parse_settings(text), std::nullopt) << text;
  }
}

TEST_F(SettingsTest, UnknownKeysSurviveWhereTheFileKeepsThem) {
  write_text(file(), R"({"zeta":{"b":[1,2],"a":null},"theme":"light","alpha":true,)"
                     R"("emulator":{"custom":{"x":1},"reduxPath":"r"},"inproc":{"dropped":1,"gamepad":{"start":"s","cross":"south"}}})");
  // The edit touches one value, so the other differences in the text come from the rewrite: named
  // keys take their fixed order, unknown ones follow sorted, and "dropped" vanishes because the
  // inproc section keeps no unknown keys.
  ASSERT_TRUE(update_settings([](Settings& s) { s.agents.port = 9000; }));
  EXPECT_EQ(read_text(file()), R"({
  "theme": "light",
  "agents": {
    "enabled": false,
    "port": 9000,
    "allowEdits": true
  },
  "updates": {
    "autoCheck": true
  },
  "emulator": {
    "reduxPath": "r",
    "biosPath": null,
    "custom": {
      "x": 1
    }
  },
  "inproc": {
    "volume": 0.8,
    "muted": false,
    "gamepad": {
      "cross": "south",
      "start": "s"
    }
  },
  "alpha": true,
  "zeta": {
    "a": null,
    "b": [
      1,
      2
    ]
  }
})");
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideBeforeTheDefaultsReplaceIt) {
  // The text is valid JSON; the string given for the volume is the fault. The key binding beside
  // it is the kind of choice the copy preserves.
  const std::string broken = R"({"inproc":{"keys":{"cross":"KeyK"},"volume":"loud"}})";
  write_text(file(), broken);
  EXPECT_EQ(load_settings(), Settings{});
  EXPECT_EQ(read_text(file()), broken);  // reading never touches the file

  // The change is made to the defaults here, since nothing could be read from the broken file.
  ASSERT_TRUE(update_settings([](Settings& s) { s.theme = ThemePref::Dark; }));
  EXPECT_EQ(read_text(file().string() + ".bad"), broken);
  EXPECT_EQ(load_settings().theme, ThemePref::Dark);

  // A readable file is replaced in place, with no copy.
  fs::remove(file().string() + ".bad");
  // The previous update left a file that reads, so this save finds the Read state and skips the
  // rename.
  ASSERT_TRUE(save_settings(Settings{}));
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));
}

// Each of the 16 threads adds a key of its own. If the read were outside the lock, two threads
// could start from the same content and the later save would drop the earlier key, leaving fewer
// than 16.
TEST_F(SettingsTest, ConcurrentWritersLoseNoChange) {
  constexpr int kWriters = 16;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // Captures `i` by value, since the loop changes it while the threads run.
    threads.emplace_back([i] {
      auto saved = update_settings([i](Settings& s) { s.extra["writer" + std::to_string(i)] = core::json::Value(i); });
      EXPECT_TRUE(saved.has_value());
    });
  }
  // Joined before loading, so that all the saves have ended when the keys are counted.
  for (auto& t : threads) t.join();
  const Settings s = load_settings();
  EXPECT_EQ(s.extra.size(), static_cast<std::size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) EXPECT_TRUE(s.extra.contains("writer" + std::to_string(i))) << i;
}

// What the window layer was asked to do.
struct WindowLog {
  std::vector<std::string> steps;
  // What the window answers when asked whether it is dark; empty stands for no answer.
  std::optional<bool> dark_answer;
  bool refuse_background = false;

  // The hooks hold a pointer to this log, so it must stay in place and alive for as long as they
  // are installed.
  WindowThemeHooks hooks() {
    WindowThemeHooks h;
    h.set_app_theme = [this](AppTheme t) {
      steps.push_back(t == AppTheme::Dark ? "app dark" : t == AppTheme::Light ? "app light" : "app system");
    };
    // Being asked is not recorded as a step, so the expected lists hold just the calls that change
    // something.
    h.main_window_dark = [this] { return dark_answer; };
    h.clear_main_window_effects = [this] { steps.push_back("clear effects"); };
    h.set_main_window_background = [this](Rgb c) {
      // A colour that is neither background is logged with a question mark, so it fails the
      // comparison instead of passing for one of them.
      steps.push_back(c == kDarkBackground ? "window dark" : c == kLightBackground ? "window light" : "window ?");
      // The step is already recorded when the refusal is returned, so a refused call still shows
      // in the list.
      return !refuse_background;
    };
    h.set_main_webview_background = [this](Rgb c) {
      steps.push_back(c == kDarkBackground ? "view dark" : c == kLightBackground ? "view light" : "view ?");
    };
    return h;
  }
};

TEST_F(SettingsTest, ApplyingAThemeColoursTheWindow) {
  struct Case {
    ThemePref theme;
    std::optional<bool> system_dark;
    bool refuse;
    std::vector<std::string> steps;
  };
  // The System rows show where the shade comes from: an answer of true gives dark, no answer gives
  // light. In the last row the window refuses its background, and the list ends there because the
  // view is then left alone.
  const Case cases[] = {
      {ThemePref::Glass, std::nullopt, false, {"app dark", "clear effects", "window dark", "view dark"}},
      {ThemePref::Dark, std::nullopt, false, {"app dark", "clear effects", "window dark", "view dark"}},
      {ThemePref::Light, std::nullopt, false, {"app light", "clear effects", "window light", "view light"}},
      {ThemePref::System, true, false, {"app system", "clear effects", "window dark", "view dark"}},
      {ThemePref::System, std::nullopt, false, {"app system", "clear effects", "window light", "view light"}},
      {ThemePref::Dark, std::nullopt, true, {"app dark", "clear effects", "window dark"}},
  };
  for (const Case& c : cases) {
    WindowLog log;
    log.dark_answer = c.system_dark;
    log.refuse_background = c.refuse;
    set_window_theme_hooks(log.hooks());
    apply_theme(c.theme);
    // Cleared inside the loop because the log ends with this round.
    set_window_theme_hooks({});
    EXPECT_EQ(log.steps, c.steps) << static_cast<int>(c.theme);
  }
  apply_theme(ThemePref::Dark);  // no window: nothing to do, nothing fails
}

class SettingsCommandsTest : public SettingsTest {
 protected:
  // Runs before SetUp has redirected the folder. That does no harm, since the commands look up the
  // path when they are called.
  SettingsCommandsTest() {
    auto table = std::make_shared<dispatch::CommandTable>();
    register_settings_commands(*table);
    handler = dispatch::make_dispatcher(table, std::make_shared<dispatch::App>());
  }
  Answer call(std::string command, std::string args) {
    // A fresh id for each call ties the awaited answer to its own request.
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, id)));
    // Without an answer an empty one is returned, so the caller's comparison fails instead of the
    // test crashing.
    return link->wait(id).value_or(Answer{});
  }
  std::string report(std::string_view theme) {
    std::string out = "{\"theme\":\"" + std::string(theme) + "\",\"path\":";
    // Quoted by the JSON writer's own function, so characters in the temporary path that need
    // escaping match the real answer.
    core::json::append_quoted(out, file().string());
    return out + "}";
  }

  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  shell::CommandHandler handler;
  std::uint32_t next_id = 1;
};

TEST_F(SettingsCommandsTest, GetAndSetTheTheme) {
  EXPECT_EQ(call("settings_get", "{}").text, report("system"));
  WindowLog log;
  set_window_theme_hooks(log.hooks());
  EXPECT_EQ(call("settings_set_theme", R"({"theme":"glass"})").text, report("glass"));
  EXPECT_EQ(log.steps, (std::vector<std::string>{"app dark", "clear effects", "window dark", "view dark"}));
  EXPECT_EQ(load_settings().theme, ThemePref::Glass);
  EXPECT_EQ(call("settings_get", "{}").text, report("glass"));

  // Emptied so that the next comparison sees the steps of one command.
  log.steps.clear();
  EXPECT_EQ(call("settings_window_dark", R"({"dark":false})").text, "null");
  // This command changes the two backgrounds alone: there is no app theme step and no clearing of
  // effects, unlike after settings_set_theme.
  EXPECT_EQ(log.steps, (std::vector<std::string>{"window light", "view light"}));

  const Answer bad = call("settings_set_theme", R"({"theme":"blue"})");
  EXPECT_EQ(bad.kind, Answer::Kind::Reject);
  // Compares the start of the message, up to where the accepted values would be listed.
  EXPECT_TRUE(bad.text.starts_with(R"({"code":"BAD_ARGUMENTS","message":"settings_set_theme's “theme” takes )"))
      << bad.text;
}

TEST_F(SettingsCommandsTest, AFailedSaveLeavesTheWindowAlone) {
  // The application-data folder cannot be made: a file stands in its way.
  write_text(temp.path() / std::string(kAppIdentifier), "in the way");
  WindowLog log;
  set_window_theme_hooks(log.hooks());
  // The path itself can still be named, so the failure comes from making the folder inside the
  // save. That is why the code is IO and not APP_DATA_DIR.
  const Answer a = call("settings_set_theme", R"({"theme":"dark"})");
  EXPECT_EQ(a.kind, Answer::Kind::Reject);
  EXPECT_TRUE(a.text.starts_with(R"({"code":"IO","message":")")) << a.text;
  EXPECT_TRUE(log.steps.empty());
}

}  // namespace
}  // namespace tw::editor::settings
