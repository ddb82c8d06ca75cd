/*
 * Checks the emulator set-up from its smallest helpers up to the commands: what a BIOS dump says
 * of itself, which program a path names, the two probes, the missing sentence, shell quoting, and
 * last the calls that store paths and install the handler script. The probe tests build real files
 * in a temporary folder, because the answers depend on a file's kind, size and permissions.
 * Messages are compared whole, so new wording has to be entered here too. The last test is one
 * sequence in which later steps rely on the settings stored by earlier ones.
 */
#include "editor/redux/setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/redux/profile.hpp"
#include "editor/settings/settings.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::redux {
namespace {

namespace fsys = std::filesystem;
using core::release::ReleaseId;

// Makes the parent folders first, since an output stream does not create them. An existing file is
// replaced, not appended to.
void setup_put(const fsys::path& path, std::string_view text) {
  fsys::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void make_runnable(const fsys::path& path) {
  // The file has to exist before it can be given a permission. Its content is never run here; the
  // execute bit is what matters.
  setup_put(path, "#!/bin/sh\n");
  fsys::permissions(path, fsys::perms::owner_all);
}

// A 512 KiB dump with the given texts placed at 0x100 apart.
core::Bytes bios_with(std::initializer_list<std::string_view> texts) {
  // The filling is neither zero nor ASCII, so a text ends at the zero written below and no filling
  // byte can pass for part of it.
  core::Bytes b(524'288, 0xAA);
  std::size_t at = 0x1000;
  for (const auto t : texts) {
    std::copy(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    // The 33 bytes of "System ROM Version 4.1 12/16/97 E" at 0x1000 put this zero at 0x1021. A
    // text and its zero must fit in 0x100 bytes, or the next copy overwrites the end.
    b[at + t.size()] = 0;
    at += 0x100;
  }
  return b;
}

TEST(ReduxSetupTest, IdentifiesBiosDumps) {
  using R = std::variant<std::string, BiosIdentity>;
  // 19 bytes of prefix, 43 of filling and 2 of ending make 64, one more than the longest text
  // accepted. The ending alone would give region A, so an empty identity shows that the length
  // rejects it.
  const std::string long_text = "System ROM Version " + std::string(43, 'v') + " A";
  struct Case {
    const char* name;
    core::Bytes bytes;
    R expected;
  };
  // The rows fix the choice among several texts: one ending in A, E or J beats an earlier one that
  // does not, and without such a text the first is reported with no region. A wrong size gives an
  // error string, while a full-size dump without a text gives an empty identity.
  const Case cases[] = {
      {"half a dump", core::Bytes(262'144), R{"262144 bytes; a PlayStation BIOS has 524,288"}},
      {"no text", core::Bytes(524'288, 0xFF), R{BiosIdentity{}}},
      {"American", bios_with({"System ROM Version 4.1 12/16/97 A"}), R{BiosIdentity{"System ROM Version 4.1 12/16/97 A", 'A'}}},
      {"European", bios_with({"System ROM Version 4.1 12/16/97 E"}), R{BiosIdentity{"System ROM Version 4.1 12/16/97 E", 'E'}}},
      {"Japanese", bios_with({"System ROM Version 3.0 09/09/96 J"}), R{BiosIdentity{"System ROM Version 3.0 09/09/96 J", 'J'}}},
      {"a letter-less text first", bios_with({"System ROM Version 2.2", "System ROM Version 4.1 12/16/97 E"}),
       R{BiosIdentity{"System ROM Version 4.1 12/16/97 E", 'E'}}},
      {"no letters: the first", bios_with({"System ROM Version 2.2 XY", "System ROM Version 3.3Z"}),
       R{BiosIdentity{"System ROM Version 2.2 XY", std::nullopt}}},
      {"a 64-byte text is ignored", bios_with({long_text}), R{BiosIdentity{}}},
      {"another letter", bios_with({"System ROM Version 4.1 12/16/97 U"}),
       R{BiosIdentity{"System ROM Version 4.1 12/16/97 U", std::nullopt}}},
  };
  // Confirms the length first, since a miscounted filling would leave the limit untested.
  ASSERT_EQ(long_text.size(), 64u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identify_bios(c.bytes), c.expected);
  }
  // 63 bytes before the zero still count.
  const std::string just = "System ROM Version " + std::string(42, 'v') + " E";
  ASSERT_EQ(just.size(), 63u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(identify_bios(bios_with({just})), (R{BiosIdentity{just, 'E'}}));
}

TEST(ReduxSetupTest, ChecksTheEmulatorProgram) {
  core::testing::TempDir dir;
  make_runnable(dir / "pcsx-redux");
  // A newly written file has no execute bit, so this one reaches the permission answer.
  setup_put(dir / "plain.exe", "MZ");
  fsys::create_directories(dir / "folder");
  fsys::create_directories(dir / "Empty.app");
  fsys::create_directories(dir / "None.app" / "Contents" / "MacOS");
  // Created in the order b, a, while a is expected, so the choice must not follow creation order.
  make_runnable(dir / "Two.app" / "Contents" / "MacOS" / "b");
  make_runnable(dir / "Two.app" / "Contents" / "MacOS" / "a");
  // The upper-case extension must still count as a bundle, and the program sharing the bundle's
  // name must win over a, which sorts before it.
  make_runnable(dir / "Named.APP" / "Contents" / "MacOS" / "a");
  make_runnable(dir / "Named.APP" / "Contents" / "MacOS" / "Named");
  using R = std::variant<fsys::path, std::string>;
  const std::pair<fsys::path, R> cases[] = {
      {dir / "pcsx-redux", R{dir / "pcsx-redux"}},
      {dir / "plain.exe", R{std::string("not executable (chmod +x)")}},
      {dir / "missing", R{std::string("not found")}},
      {dir / "folder", R{std::string("a folder, not a program")}},
      {dir / "Empty.app", R{std::string("an app bundle without Contents/MacOS")}},
      {dir / "None.app", R{std::string("an app bundle with no program in Contents/MacOS")}},
      {dir / "Two.app", R{dir / "Two.app" / "Contents" / "MacOS" / "a"}},
      {dir / "Named.APP", R{dir / "Named.APP" / "Contents" / "MacOS" / "Named"}},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(resolve_redux_program(path), expected);
  }
  // Padded input shows that the path is trimmed before it is looked up and reported. On success
  // the detail is the full path; a failure begins with the file name alone.
  EXPECT_EQ(probe_redux_path("  " + (dir / "pcsx-redux").string() + " \n"),
            (SetupItem{(dir / "pcsx-redux").string(), true, (dir / "pcsx-redux").string(), dir / "pcsx-redux"}));
  EXPECT_EQ(probe_redux_path((dir / "plain.exe").string()).detail, "plain.exe \u00b7 not executable (chmod +x)");
  // Blanks alone trim to nothing, which counts as not chosen, not as not found.
  EXPECT_EQ(probe_redux_path("   "),
            (SetupItem{std::nullopt, false, "Not chosen \u00b7 PCSX-Redux (the pcsx-redux program, or PCSX-Redux.app)"}));
}

TEST(ReduxSetupTest, ChecksTheBiosAgainstTheRelease) {
  core::testing::TempDir dir;
  const auto put_bytes = [&](const char* name, const core::Bytes& b) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a probe reads it.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return (dir / name).string();
  };
  const auto eu = put_bytes("eu.bin", bios_with({"System ROM Version 4.1 12/16/97 E"}));
  const auto half = put_bytes("half.bin", core::Bytes(262'144));
  const auto bare = put_bytes("bare.bin", core::Bytes(524'288));
  struct Case {
    std::optional<std::string> path;
    ReleaseId release;
    bool ok;
    std::string detail;
  };
  // The same E dump fails for the USA release and passes for the European one. A dump with no
  // version text is accepted, as nothing in it contradicts the release. A folder reads as "not
  // found", unlike in the program check, which has its own answer for folders.
  const Case cases[] = {
      {std::nullopt, ReleaseId::Usa, false,
       "Not chosen \u00b7 a 512 KB BIOS dump from an American PlayStation (SCPH-1001, 5501, 7001\u2026)"},
      {" ", ReleaseId::Jp, false,
       "Not chosen \u00b7 a 512 KB BIOS dump from a Japanese PlayStation (SCPH-1000, 5500, 7000\u2026)"},
      {std::nullopt, ReleaseId::Eu, false,
       "Not chosen \u00b7 a 512 KB BIOS dump from a European PlayStation (SCPH-1002, 5502, 7002\u2026)"},
      {eu, ReleaseId::Usa, false,
       "eu.bin \u00b7 System ROM Version 4.1 12/16/97 E \u00b7 a European BIOS: Guardian's Crusade (USA) needs an American one"},
      {eu, ReleaseId::Eu, true, "eu.bin \u00b7 System ROM Version 4.1 12/16/97 E \u00b7 Europe"},
      {half, ReleaseId::Usa, false, "half.bin \u00b7 262144 bytes; a PlayStation BIOS has 524,288"},
      {bare, ReleaseId::Usa, true, "bare.bin \u00b7 512 KB, no version string"},
      {(dir / "missing.bin").string(), ReleaseId::Usa, false, "missing.bin \u00b7 not found"},
      {dir.path().string(), ReleaseId::Usa, false, display_file_name(dir.path()) + " \u00b7 not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const SetupItem item = probe_bios_path(c.path, c.release);
    EXPECT_EQ(item.ok, c.ok);
    EXPECT_EQ(item.detail, c.detail);
  }
}

TEST(ReduxSetupTest, SaysWhatIsMissing) {
  // The details x and y must not show up in the sentence: an item without a path is to be chosen,
  // and one with a failing path is to be fixed, with its detail in brackets.
  const SetupItem none_redux{std::nullopt, false, "x"};
  const SetupItem none_bios{std::nullopt, false, "y"};
  const SetupItem bad_redux{"/p/pcsx-redux.exe", false, "pcsx-redux.exe \u00b7 not found"};
  const SetupItem bad_bios{"/b.bin", false, "b.bin \u00b7 not found"};
  const SetupItem good{"/g", true, "/g"};
  const std::string tail = " so Tarnwick can launch Redux. Both are in Settings \u2192 Emulator too.";
  EXPECT_EQ(setup_missing_sentence(none_redux, none_bios), "Choose PCSX-Redux and a BIOS" + tail);
  // Choices are named before repairs, so the BIOS leads here although the emulator is the first
  // argument.
  EXPECT_EQ(setup_missing_sentence(bad_redux, none_bios),
            "Choose a BIOS, and fix PCSX-Redux (pcsx-redux.exe \u00b7 not found)" + tail);
  EXPECT_EQ(setup_missing_sentence(bad_redux, bad_bios),
            "Fix PCSX-Redux (pcsx-redux.exe \u00b7 not found) and a BIOS (b.bin \u00b7 not found)" + tail);
  EXPECT_EQ(setup_missing_sentence(good, good), std::nullopt);
}

TEST(ReduxSetupTest, CommandWordsAreQuotedForTheShell) {
  EXPECT_EQ(quote_command_word("pcsx-redux"), "pcsx-redux");
  EXPECT_EQ(quote_command_word("-webserver-port"), "-webserver-port");
  EXPECT_EQ(quote_command_word("/a/b_c.lua"), "/a/b_c.lua");
  // Without the quotes the shell would drop an empty word, and the arguments after it would move
  // up.
  EXPECT_EQ(quote_command_word(""), "''");
  EXPECT_EQ(quote_command_word("C:\\a b\\x.lua"), "'C:\\a b\\x.lua'");
  // Inside single quotes the shell leaves $, backticks and backslashes alone. The quote itself has
  // to close the quoting, appear escaped, and open it again; the shell joins the pieces into one
  // word.
  EXPECT_EQ(quote_command_word("it's $HOME `x`"), "'it'\\''s $HOME `x`'");
  EXPECT_EQ(redux_command_line("pcsx-redux", 0, "/home/u/my emu/tarnwick-redux.lua"),
            "pcsx-redux -webserver -webserver-port 0 -dofile '/home/u/my emu/tarnwick-redux.lua'");
#ifdef TW_SH
  // The shell reads each word back as it was.
  const std::string odd = "it's a \"b\" $HOME `x` \\";
  core::testing::TempDir dir;
  const auto out = dir / "out";
  auto child = core::platform::ChildProcess::spawn(
      TW_SH, {.args = {"-c", "printf %s " + quote_command_word(odd) + " > " + quote_command_word(out.string())}});
  ASSERT_TRUE(child.has_value());
  // The output file is complete once the shell has ended, so the wait comes before the read.
  EXPECT_EQ(child->wait().status, 0);
  EXPECT_EQ(core::testing::file_text(out), odd);
#endif
}

// Settings and the emulator folder in a fresh home for each test.
class ReduxSetupCommands : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body and destroyed after it, also when an
  // assertion ends the body early.
  core::testing::ScopedHome home_;
};

TEST_F(ReduxSetupCommands, ReportSetPathAndTheScriptCommand) {
  state::AppState app;
  Launcher launcher;
  auto report = redux_setup_report(app, launcher);
  ASSERT_TRUE(report.has_value());
  EXPECT_FALSE(report->ready);
  EXPECT_EQ(report->missing,
            "Choose PCSX-Redux and a BIOS so Tarnwick can launch Redux. Both are in Settings \u2192 Emulator too.");
  EXPECT_EQ(report->profile, (*emu_dir() / "profile").string());
  // Asking for a report must not create anything: the profile path is given while its folder does
  // not exist yet.
  EXPECT_FALSE(fsys::exists(*emu_dir()));
  EXPECT_EQ(report->launched, std::nullopt);

  make_runnable(home_ / "bin" / "pcsx-redux");
  ASSERT_TRUE(set_emulator_path(app, launcher, "redux", "  " + (home_ / "bin" / "pcsx-redux").string()).has_value());
  EXPECT_EQ(settings::load_settings().emulator.redux_path, (home_ / "bin" / "pcsx-redux").string());
  // The name is matched with its case, and a refused call must leave the stored BIOS path unset.
  EXPECT_EQ(set_emulator_path(app, launcher, "BIOS", "/x").error(),
            (core::CommandError{"BAD_ARGUMENTS", "No emulator path \u201cBIOS\u201d."}));
  EXPECT_EQ(settings::load_settings().emulator.bios_path, std::nullopt);
  // Blanks are accepted as no path, and the emulator stored earlier stays in place.
  report = set_emulator_path(app, launcher, "bios", "   ");
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->redux.ok);
  EXPECT_EQ(report->bios.path, std::nullopt);
  EXPECT_EQ(report->missing,
            "Choose a BIOS so Tarnwick can launch Redux. Both are in Settings \u2192 Emulator too.");

  // The program in the command comes from the stored settings; the caller gives just the port.
  auto lua = install_redux_lua(0);
  ASSERT_TRUE(lua.has_value());
  EXPECT_EQ(lua->path, (*emu_dir() / "tarnwick-redux.lua").string());
  EXPECT_EQ(core::testing::file_text(lua->path), kReduxScript);
  EXPECT_EQ(lua->command, quote_command_word((home_ / "bin" / "pcsx-redux").string()) +
                              " -webserver -webserver-port 0 -dofile " + quote_command_word(lua->path));
  // With the stored path cleared, the command falls back to the bare program name.
  ASSERT_TRUE(set_emulator_path(app, launcher, "redux", std::nullopt).has_value());
  EXPECT_TRUE(install_redux_lua(8080)->command.starts_with("pcsx-redux -webserver -webserver-port 8080 -dofile "));
}

}  // namespace
}  // namespace tw::editor::redux
