/*
 * Checks the profile code on real files in temporary folders: the paths, the exact settings text,
 * the script's installation and the whole preparation. Expected files are compared byte for byte
 * and folder permissions by their mode bits. Where the build names a jq or a LuaJIT program, the
 * tests also run it on the written files, to confirm the key order and to try the script's
 * handlers.
 */
#include "editor/redux/profile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tw-core/platform/child_process.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::redux {
namespace {

namespace fsys = std::filesystem;
using core::testing::file_text;

// The stream is a temporary, so it is flushed and closed by the end of the statement and the next
// line can read the file.
void put_text(const fsys::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A program's standard output and exit status (no shell).
std::pair<std::string, int> program_output(const std::string& program, std::vector<std::string> args) {
  auto child = core::platform::ChildProcess::spawn(program, {.args = std::move(args)});
  // A program that can't be started gives its error text and -1, so the caller's check for status
  // 0 fails.
  if (!child) return {child.error(), -1};
  child->close_stdin();
  // The output is read to its end before the wait: a child that fills the pipe would otherwise
  // block and never exit.
  std::string out = core::platform::read_all_fd(child->stdout_fd());
  const auto ended = child->wait();
  return {out, ended.status.value_or(-1)};
}

unsigned mode_of(const fsys::path& p) {
  // Zeroed, so a path that can't be examined gives mode 0, which no check here expects.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ReduxProfileTest, PathsOfTheEmulatorFolder) {
  const auto p = redux_profile_paths("/data/emu");
  EXPECT_EQ(p.profile, "/data/emu/profile");
  EXPECT_EQ(p.script, "/data/emu/tarnwick-redux.lua");
  EXPECT_EQ(p.card1, "/data/emu/profile/card1.mcd");
  EXPECT_EQ(p.card2, "/data/emu/profile/card2.mcd");
  EXPECT_EQ(p.output_log, "/data/emu/profile/redux-output.log");
  EXPECT_EQ(p.log, "/data/emu/profile/redux.log");
}

TEST(ReduxProfileTest, SettingsKeepWhatTheUserSetAndForceTheFive) {
  // The keys stand in byte order, digits before capitals: 8Megs, AutoUpdate, Debug,
  // ShownAutoUpdateConfig.
  const std::string forced_only =
      "{\n  \"emulator\": {\n    \"8Megs\": false,\n    \"AutoUpdate\": false,\n    \"Debug\": {\n"
      "      \"WebServer\": true,\n      \"WebServerBindAddress\": \"127.0.0.1\"\n    },\n"
      "    \"ShownAutoUpdateConfig\": true\n  }\n}";
  struct Case {
    const char* name;
    std::optional<std::string> old;
    std::string expected;
  };
  // A value of the wrong type at the top, at emulator or at Debug ends in the same text as no
  // file. In the mixed case the bind address and 8Megs are overwritten, while Port, Fast, alpha
  // and zeta stay.
  const Case cases[] = {
      {"no file", std::nullopt, forced_only},
      {"not json", "{\"emulator\":", forced_only},
      {"an array", "[1,2]", forced_only},
      {"emulator a string", R"({"emulator":"x"})", forced_only},
      {"emulator an array", R"({"emulator":[true]})", forced_only},
      {"others kept and sorted",
       R"({"zeta":1,"emulator":{"8Megs":true,"Fast":2,"Debug":{"WebServerBindAddress":"0.0.0.0","Port":9}},"alpha":[]})",
       "{\n  \"alpha\": [],\n  \"emulator\": {\n    \"8Megs\": false,\n    \"AutoUpdate\": false,\n    \"Debug\": {\n"
       "      \"Port\": 9,\n      \"WebServer\": true,\n      \"WebServerBindAddress\": \"127.0.0.1\"\n    },\n"
       "    \"Fast\": 2,\n    \"ShownAutoUpdateConfig\": true\n  },\n  \"zeta\": 1\n}"},
      {"Debug an array", R"({"emulator":{"Debug":[1]}})", forced_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pcsx_settings_text(c.old), c.expected);
  }
}

TEST(ReduxProfileTest, TheScriptIsWrittenOnlyWhenItDiffers) {
  core::testing::TempDir dir;
  const auto script = dir / "emu" / "tarnwick-redux.lua";
  ASSERT_TRUE(install_redux_script(script).has_value());
  EXPECT_EQ(file_text(script), kReduxScript);
  EXPECT_EQ(mode_of(dir / "emu"), 0700u);

  // The same bytes: left alone with its time stamp.
  const auto old_time = fsys::file_time_type::clock::now() - std::chrono::hours(24);
  // A day back, so that a rewrite would surely show in the time stamp.
  fsys::last_write_time(script, old_time);
  ASSERT_TRUE(install_redux_script(script).has_value());
  EXPECT_EQ(fsys::last_write_time(script), old_time);

  // The first text is one byte longer; the second has the same length with its bytes shifted,
  // which a comparison of sizes alone would miss.
  for (const std::string changed : {std::string(kReduxScript) + "\n", std::string(kReduxScript.substr(1)) + "x"}) {
    put_text(script, changed);
    // A leftover temporary must neither stop the replacement nor outlast it.
    put_text(dir / "emu" / "tarnwick-redux.lua.tw-tmp", "stale");
    ASSERT_TRUE(install_redux_script(script).has_value());
    EXPECT_EQ(file_text(script), kReduxScript);
    EXPECT_FALSE(fsys::exists(dir / "emu" / "tarnwick-redux.lua.tw-tmp"));
  }

  // A link planted at the script's place is refused, and what it names is untouched.
  put_text(dir / "elsewhere.txt", "mine");
  // The script has to go first, as a link can't be made over an existing name.
  fsys::remove(script);
  fsys::create_symlink(dir / "elsewhere.txt", script);
  EXPECT_FALSE(install_redux_script(script).has_value());
  EXPECT_EQ(file_text(dir / "elsewhere.txt"), "mine");
}

TEST(ReduxProfileTest, PreparingWritesAPrivateProfile) {
  core::testing::TempDir dir;
  const auto paths = redux_profile_paths(dir / "emu");
  fsys::create_directories(paths.profile);
  // Opened to everyone on purpose, to show that preparing tightens a folder that already exists.
  fsys::permissions(dir / "emu", fsys::perms::all);
  put_text(dir / "emu" / "bootstrap.lua", "old");
  put_text(paths.profile / "pcsx.json", R"({"emulator":{"Fast":2},"zeta":1})");
  ASSERT_TRUE(prepare_redux_profile(paths).has_value());
  EXPECT_EQ(mode_of(dir / "emu"), 0700u);
  EXPECT_EQ(mode_of(paths.profile), 0700u);
  EXPECT_FALSE(fsys::exists(dir / "emu" / "bootstrap.lua"));
  EXPECT_EQ(file_text(paths.script), kReduxScript);
  const std::string written = file_text(paths.profile / "pcsx.json");
  // The settings text has its own test; this one shows that the old file was read and the result
  // written back.
  EXPECT_EQ(written, pcsx_settings_text(R"({"emulator":{"Fast":2},"zeta":1})"));
#ifdef TW_JQ
  // jq sorts the same document the same way.
  const auto [sorted, status] = program_output(TW_JQ, {"-S", ".", (paths.profile / "pcsx.json").string()});
  EXPECT_EQ(status, 0);
  // jq ends its output with a line feed, which the written file doesn't have.
  EXPECT_EQ(sorted, written + "\n");
#endif

  // A profile that can't be made names the folder.
  const auto blocked = redux_profile_paths(dir / "file");
  // A plain file stands where the emulator folder should be, so no folder can be made there.
  put_text(dir / "file", "not a folder");
  const auto failed = prepare_redux_profile(blocked);
  ASSERT_FALSE(failed.has_value());
  // Only the start is compared, because the reason after it is the system's own wording.
  EXPECT_TRUE(failed.error().starts_with("Couldn't prepare the Redux profile in " + blocked.profile.string() + ": "))
      << failed.error();
}

TEST(ReduxProfileTest, TheEmbeddedScriptIsTheSourceAndItsHandlersAnswer) {
  EXPECT_EQ(kReduxScript, file_text(TW_REDUX_SCRIPT_FILE));
#ifdef TW_LUAJIT
  core::testing::TempDir dir;
  const auto script = dir / "tarnwick-redux.lua";
  ASSERT_TRUE(install_redux_script(script).has_value());
  const auto [out, status] = program_output(TW_LUAJIT, {TW_REDUX_SCRIPT_CASES, script.string()});
  EXPECT_EQ(status, 0) << out;
  // The summary line is required as well as status 0, so a run that ends early without one fails.
  EXPECT_TRUE(out.ends_with(" passed, 0 failed\n")) << out;
#else
  // The comparison with the source file above has already run, and a failure there still counts.
  GTEST_SKIP() << "luajit is not installed";
#endif
}

}  // namespace
}  // namespace tw::editor::redux
