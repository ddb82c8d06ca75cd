/*
 * Runs the update commands through a real dispatcher against a local HTTPS server and compares the
 * exact JSON answers and channel records. The fixture points the environment, the install target
 * and the restart hook at a temporary directory, and puts the environment and hooks back
 * afterwards. A test usually makes keys, publishes a manifest with or without a signed program,
 * calls a command, then looks at the answer, the target file and the recorded restarts. Tests that
 * need keys are skipped where minisign isn't available.
 */
#include "editor/commands/updates/updates.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/settings/settings.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/updater/testing/minisign_tool.hpp"
#include "test-tools/https/fake_https_server.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace tool = updater::testing;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using dispatch::testing::error_json;

// Must equal the `__channel` number that install() passes, or call() would collect no records.
constexpr std::uint32_t kUpdatesChannel = 7;
constexpr std::string_view kNewer = "0.2.0";
const std::string kSignatureFailure =
    "The download didn\u2019t match Tarnwick\u2019s signature, so nothing was installed.";

// A program file of `size` bytes that is not the old one.
std::string program_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Steps through the alphabet by 7, giving a, h, o, v, c and so on. As 7 and 26 share no factor,
  // the pattern repeats after 26 bytes, so lost or shifted bytes show up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything is changed. TW_UPDATE_PUBKEY is on the list although make_keys sets it
    // later, so TearDown can restore it too.
    for (const char* name : {"XDG_DATA_HOME", "TW_TLS_CA_FILE", "TW_UPDATE_URL", "TW_UPDATE_PUBKEY"}) {
      const char* old = std::getenv(name);
      saved_env.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    // The client has to accept the fake server's certificate, so it is written out and named in
    // TW_TLS_CA_FILE.
    server.write_certificate(temp.path() / "ca.pem");
    ::setenv("TW_TLS_CA_FILE", (temp.path() / "ca.pem").c_str(), 1);
    ::setenv("TW_UPDATE_URL", (server.base_url() + "/latest.json").c_str(), 1);

    // The program an install replaces: never the test's own.
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "old program";
    // Records the path instead of starting a program. Returning no reason counts as a restart
    // under way, so a successful install answers null here.
    set_update_hooks({target, [this](const fs::path& program) -> std::optional<std::string> {
                        std::lock_guard lock(restart_mutex);
                        restarted.push_back(program);
                        return std::nullopt;
                      }});

    auto table = std::make_shared<dispatch::CommandTable>();
    register_updates_commands(*table);
    handler = dispatch::make_dispatcher(table, std::make_shared<dispatch::App>());
  }

  void TearDown() override {
    // The hooks are process-wide and the restart lambda holds `this`, so they must be gone before
    // the fixture is destroyed.
    set_update_hooks({});
    for (const auto& [name, value] : saved_env) {
      // A variable that was unset is unset again, which is not the same as setting it to an empty
      // text.
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

  // Signing needs the minisign program; without it the test is skipped.
  bool make_keys() {
    // Tests call this first and skip on false. Those that only check for updates need it too,
    // because without a public key the command fails before it gives a release.
    if (!tool::minisign_available()) return false;
    key = tool::make_key_pair(temp.path(), "release");
    ::setenv("TW_UPDATE_PUBKEY", key.public_base64.c_str(), 1);
    return true;
  }

  // Publishes `bytes` as the new program, signed with `trusted_comment` by
  // `signer` (the release key when none), and a manifest for `version`.
  void publish(std::string_view version, const std::string& bytes, const std::string& trusted_comment,
               const tool::KeyPair* signer = nullptr, const std::string& target_name = "linux-x86_64") {
    const fs::path file = temp.path() / "tarnwick-new";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    // The signature is made over the file on disk, while the server hands out `bytes`; both have
    // the same content, so a rejection comes from the signer or the trusted comment.
    const std::string signature = tool::sign_file(signer ? *signer : key, file, trusted_comment);
    server.put("/tarnwick", bytes);
    put_manifest(version, "\"- Faster builds\"", "\"2025-03-01T10:00:00Z\"",
                 "{\"" + target_name + "\":{\"url\":\"" + server.base_url() + "/tarnwick\",\"signature\":\"" +
                     signature + "\"}}");
  }

  void put_manifest(std::string_view version, std::string_view notes, std::string_view pub_date,
                    std::string_view platforms) {
    // The version gets its quotes here, but notes, pub_date and platforms are inserted as raw
    // JSON. Callers can therefore pass null or a number, and must quote and escape strings
    // themselves.
    server.put("/latest.json", "{\"version\":\"" + std::string(version) + "\",\"notes\":" + std::string(notes) +
                                   ",\"pub_date\":" + std::string(pub_date) +
                                   ",\"platforms\":" + std::string(platforms) + "}");
  }

  struct Call {
    Answer answer;
    std::vector<std::string> records;
  };
  Call call(std::string command, std::string args = "{}") {
    // A new link for every call, so request id 1 can be used again and records of earlier calls
    // don't mix in.
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
    auto a = link->wait(1);
    EXPECT_TRUE(a.has_value()) << command << " was not answered";
    // A missing answer has already been reported above; the empty one keeps the test running to
    // its next check.
    return {a.value_or(Answer{}), link->channel_messages(kUpdatesChannel)};
  }
  Call install() { return call("update_install", R"({"onEvent":{"__channel":7}})"); }

  std::string target_text() const { return tool::read_file_text(target); }

  // Holds no value for a variable that was not set.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_env;
  core::testing::TempDir temp;
  tw::testing::FakeHttpsServer server;
  tool::KeyPair key;
  // Built from `temp`, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path target = temp.path() / "bin" / "tarnwick";
  // Guards `restarted`, as the hook may run on another thread than the test's.
  std::mutex restart_mutex;
  std::vector<fs::path> restarted;
  shell::CommandHandler handler;
};

TEST_F(UpdateCommandsTest, StatusFollowsTheSettingsFile) {
  const std::string on = R"({"version":")" + std::string(kVersion) + R"(","autoCheck":true,"canInstall":true})";
  const std::string off = R"({"version":")" + std::string(kVersion) + R"(","autoCheck":false,"canInstall":true})";
  EXPECT_EQ(call("update_status").answer.text, on);
  EXPECT_EQ(call("update_set_auto_check", R"({"on":false})").answer.text, off);
  // Loads the settings separately, to show that the change was stored and not just echoed in the
  // answer.
  EXPECT_FALSE(settings::load_settings().updates.auto_check);
  EXPECT_EQ(call("update_status").answer.text, off);

  // A save that fails leaves the setting as it was.
  fs::remove_all(temp.path() / "data");
  // A plain file now stands where XDG_DATA_HOME expects a directory, so the settings can't be
  // written beneath it.
  std::ofstream(temp.path() / "data") << "in the way";
  const Answer failed = call("update_set_auto_check", R"({"on":true})").answer;
  EXPECT_EQ(failed.kind, Answer::Kind::Reject);
  EXPECT_TRUE(failed.text.starts_with(R"({"code":"IO",)")) << failed.text;
}

TEST_F(UpdateCommandsTest, CheckAnswersTheNewerReleaseOrNull) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  // Nothing has to listen at this address: a check reads the manifest and doesn't fetch the
  // program.
  const std::string platforms = R"({"linux-x86_64":{"url":"https://127.0.0.1:1/x","signature":"c2ln"}})";
  struct Case {
    std::string version, notes, pub_date, answer;
  };
  // The expected answers spell out 0.1.27 as the current version, so they have to change along
  // with kVersion. Versions compare by number: 0.1.9 is older than 0.1.27, although it sorts later
  // as text. A leading v and a build suffix don't make a release newer. Notes of nothing but white
  // space become null, as does a pub_date that is a number, while any string is passed on as the
  // date, even "soon".
  const std::vector<Case> cases{
      {std::string(kVersion), "\"new\"", "null", "null"},
      {"0.1.9", "\"old\"", "null", "null"},
      {"v0.1.27+build.4", "\"same\"", "null", "null"},
      {"0.2.0", "\"- Faster\\n- **Safer**\"", "\"2025-03-01T10:00:00Z\"",
       R"({"version":"0.2.0","current":"0.1.27","notes":"- Faster\n- **Safer**","date":"2025-03-01T10:00:00Z"})"},
      {"0.2.0", "\" \\n\\t\u00a0\u3000\"", "1740823200",
       R"({"version":"0.2.0","current":"0.1.27","notes":null,"date":null})"},
      {"0.2.0-rc.1", "null", "\"soon\"", R"({"version":"0.2.0-rc.1","current":"0.1.27","notes":null,"date":"soon"})"},
  };
  for (const Case& c : cases) {
    put_manifest(c.version, c.notes, c.pub_date, platforms);
    const Call got = call("update_check");
    EXPECT_EQ(got.answer.kind, Answer::Kind::Resolve) << c.version;
    EXPECT_EQ(got.answer.text, c.answer) << c.version;
  }
  // Up to date, install has nothing to do.
  put_manifest(kVersion, "null", "null", platforms);
  // An install makes its own check first, so it stops here before any download.
  EXPECT_EQ(install().answer.text, error_json("UPDATE_NONE", "Tarnwick is already up to date."));
}

TEST_F(UpdateCommandsTest, CheckFailuresAreMapped) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  const std::string not_found = error_json("UPDATE_NOT_FOUND", "The update server has no release listed.");
  struct Case {
    const char* what;
    std::string manifest;
    std::string answer;
  };
  const std::string entry = R"({"url":"https://127.0.0.1:1/x","signature":"c2ln"})";
  // A manifest that can't be used gives the same answer as a missing one. A valid manifest without
  // an entry for this computer is told apart as UPDATE_NO_BUILD, and a plain "linux" entry is
  // accepted when there is none for linux-x86_64.
  const std::vector<Case> cases{
      {"not JSON", "version 0.2.0", not_found},
      {"no version", R"({"platforms":{}})", not_found},
      {"bad version", R"({"version":"0.2","platforms":{}})", not_found},
      {"no platforms", R"({"version":"0.2.0"})", not_found},
      {"entry without url", R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})", not_found},
      {"other computers only", R"({"version":"0.2.0","platforms":{"windows-x86_64":)" + entry + "}}",
       error_json("UPDATE_NO_BUILD", "The new version has no build for this computer yet.")},
      {"fallback target", R"({"version":"0.2.0","platforms":{"linux":)" + entry + "}}",
       R"({"version":"0.2.0","current":"0.1.27","notes":null,"date":null})"},
  };
  for (const Case& c : cases) {
    server.put("/latest.json", c.manifest);
    EXPECT_EQ(call("update_check").answer.text, c.answer) << c.what;
  }

  // The server still answers, but has no manifest: not found, as opposed to the offline case
  // below.
  server.remove("/latest.json");
  EXPECT_EQ(call("update_check").answer.text, not_found);

  // With the server stopped there is no connection at all, which maps to UPDATE_OFFLINE.
  server.stop();
  EXPECT_EQ(
      call("update_check").answer.text,
      error_json("UPDATE_OFFLINE", "Couldn\u2019t reach the update server. Check your connection and try again."));
  server.start();

  ::setenv("TW_UPDATE_URL", "", 1);
  // Errors of the kind Failed have no fixed sentence, so the updater's message has to come through
  // word for word, for a check and an install alike.
  EXPECT_EQ(
      call("update_check").answer.text,
      error_json("UPDATE_FAILED", "No update server is set up: set TW_UPDATE_URL to the release manifest's address."));
  EXPECT_EQ(
      install().answer.text,
      error_json("UPDATE_FAILED", "No update server is set up: set TW_UPDATE_URL to the release manifest's address."));
  ::setenv("TW_UPDATE_URL", (server.base_url() + "/latest.json").c_str(), 1);
  ::unsetenv("TW_UPDATE_PUBKEY");
  // The address is set again before the key is removed, so the missing key is what gets reported.
  // Only the start of the message is compared.
  const Answer no_key = call("update_check").answer;
  EXPECT_TRUE(no_key.text.starts_with(R"({"code":"UPDATE_FAILED","message":"No update signing key is set up)"))
      << no_key.text;
}

TEST_F(UpdateCommandsTest, AGoodSignatureInstallsAndRestarts) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  const std::string bytes = program_bytes(300'000);
  publish(kNewer, bytes, "timestamp:1740823200 file:tarnwick version:0.2.0");
  const Call got = install();
  EXPECT_EQ(got.answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(got.answer.text, "null");

  // Stops the test here if records are missing, because back() and the index size() - 2 below need
  // two of them.
  ASSERT_GE(got.records.size(), 2u);
  EXPECT_EQ(got.records.back(), R"({"kind":"installing"})");
  EXPECT_EQ(got.records[got.records.size() - 2], R"({"kind":"progress","downloaded":300000,"total":300000})");
  // How many progress records arrive depends on how the download is split, so the loop checks the
  // form of each one and leaves out the last record, which is "installing".
  for (std::size_t i = 0; i + 1 < got.records.size(); ++i) {
    EXPECT_TRUE(got.records[i].starts_with(R"({"kind":"progress","downloaded":)")) << got.records[i];
    EXPECT_TRUE(got.records[i].ends_with(R"(,"total":300000})")) << got.records[i];
  }

  EXPECT_EQ(target_text(), bytes);
  // The old file was written as plain data; the installed one must be executable, or it couldn't
  // be started again.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
  // The install goes through a ".part" file beside the target, which must not be left behind.
  EXPECT_FALSE(fs::exists(fs::path(target).concat(".part")));
  // Exactly one restart, with the path that was just replaced.
  EXPECT_EQ(restarted, std::vector<fs::path>{target});
}

TEST_F(UpdateCommandsTest, ADownloadWithoutLengthHasNoTotal) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  const std::string bytes = program_bytes(100'000);
  publish(kNewer, bytes, "version:0.2.0");
  tw::testing::Behaviour chunked;
  // Without a Content-Length header the updater can't know the size, so `total` is null in every
  // progress record while `downloaded` still counts up to 100000.
  chunked.no_content_length = true;
  server.set_behaviour("/tarnwick", chunked);
  const Call got = install();
  EXPECT_EQ(got.answer.text, "null");
  ASSERT_GE(got.records.size(), 2u);
  EXPECT_EQ(got.records[got.records.size() - 2], R"({"kind":"progress","downloaded":100000,"total":null})");
  for (std::size_t i = 0; i + 1 < got.records.size(); ++i) EXPECT_TRUE(got.records[i].ends_with(R"("total":null})"));
  EXPECT_EQ(target_text(), bytes);
}

TEST_F(UpdateCommandsTest, NothingIsInstalledWithoutTheRightSignature) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  // A valid key pair, but not the one whose public half make_keys put in the environment.
  const tool::KeyPair other = tool::make_key_pair(temp.path(), "other");
  const std::string bytes = program_bytes(50'000);
  struct Case {
    const char* what;
    std::string comment;
    const tool::KeyPair* signer;
  };
  // The signer is a pointer, and null means the release key. The last three rows are properly
  // signed, yet their trusted comment doesn't name exactly the one version 0.2.0 that the manifest
  // offers. Two versions are refused even though one of them matches.
  const std::vector<Case> cases{
      {"another key", "version:0.2.0", &other},
      {"another version", "timestamp:1 version:0.1.99", nullptr},
      {"no version", "timestamp:1 file:tarnwick", nullptr},
      {"two versions", "version:0.2.0 version:0.1.0", nullptr},
  };
  for (const Case& c : cases) {
    publish(kNewer, bytes, c.comment, c.signer);
    const Call got = install();
    EXPECT_EQ(got.answer.text, error_json("UPDATE_SIGNATURE", kSignatureFailure)) << c.what;
    ASSERT_FALSE(got.records.empty()) << c.what;
    // "installing" is sent once the download is complete and before the signature is judged, so a
    // caller can see it and still get an error.
    EXPECT_EQ(got.records.back(), R"({"kind":"installing"})") << c.what;
    EXPECT_EQ(target_text(), "old program") << c.what;
    EXPECT_FALSE(fs::exists(fs::path(target).concat(".part"))) << c.what;
  }
  // Checked after the loop, so it covers all the cases: a refused program must not lead to a
  // restart.
  EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommandsTest, DownloadFailuresLeaveTheProgramAlone) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  const std::string bytes = program_bytes(50'000);
  const std::string offline =
      error_json("UPDATE_OFFLINE", "Couldn\u2019t reach the update server. Check your connection and try again.");

  publish(kNewer, bytes, "version:0.2.0");
  // The manifest still lists the program, so the check succeeds and the download fails. That
  // counts as offline, and no progress is sent because no part of the program arrived.
  server.remove("/tarnwick");
  Call got = install();
  EXPECT_EQ(got.answer.text, offline);
  EXPECT_TRUE(got.records.empty());

  // Puts the program back on the server after the removal above.
  publish(kNewer, bytes, "version:0.2.0");
  tw::testing::Behaviour cut;
  // The connection ends after 20,000 of 50,000 bytes. Progress may have been reported by then, but
  // "installing" must not follow a partial download.
  cut.cut_after = 20'000;
  server.set_behaviour("/tarnwick", cut);
  got = install();
  EXPECT_EQ(got.answer.text, offline);
  EXPECT_TRUE(std::none_of(got.records.begin(), got.records.end(),
                           [](const std::string& r) { return r == R"({"kind":"installing"})"; }));

  // A signature text that is not one: the updater's own sentence.
  put_manifest(kNewer, "null", "null",
               R"({"linux-x86_64":{"url":")" + server.base_url() + R"(/tarnwick","signature":"%%%"}})");
  // The signature text can't be read at all, which is a Failed error with its own message and not
  // UPDATE_SIGNATURE.
  got = install();
  EXPECT_TRUE(got.answer.text.starts_with(R"({"code":"UPDATE_FAILED","message":"The update's signature can't be read)"))
      << got.answer.text;

  EXPECT_EQ(target_text(), "old program");
  EXPECT_FALSE(fs::exists(fs::path(target).concat(".part")));
  EXPECT_TRUE(restarted.empty());
}

TEST_F(UpdateCommandsTest, ASecondInstallWaitsForNone) {
  if (!make_keys()) GTEST_SKIP() << tool::kMinisignMissing;
  const std::string bytes = program_bytes(50'000);
  publish(kNewer, bytes, "version:0.2.0");
  tw::testing::Behaviour held;
  held.hold_body_after_head = true;  // until the second install has been answered
  server.set_behaviour("/tarnwick", held);

  // Written by the thread and read after join(), so it needs no lock.
  std::optional<Call> first;
  std::thread running([&] { first = install(); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Waits until the first install has asked for the program, which proves it holds the install
  // flag. The limit of one minute keeps a broken install from hanging the test here.
  while (server.hits("/tarnwick") == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server.hits("/tarnwick"), 1u);
  // Answered while the first download is still held, so the second call is refused at once and
  // doesn't queue.
  EXPECT_EQ(install().answer.text, error_json("UPDATE_FAILED", "An update is already being installed."));
  // Must come before join(): the first install can't finish while its body is held back.
  server.release_held();
  running.join();
  EXPECT_EQ(first->answer.text, "null");
  EXPECT_EQ(target_text(), bytes);
  // Still one request, so the refused install did not download anything.
  EXPECT_EQ(server.hits("/tarnwick"), 1u);
}

TEST(UpdateTextTest, BlankMeansUnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank(""));
  // Includes both ends of the range U+2000 to U+200A and characters of one, two and three bytes in
  // UTF-8.
  EXPECT_TRUE(is_blank(" \t\r\n\v\f\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\u200b"));  // zero width space is not white space
  // 0xFF is read as a lead byte with nothing after it, so it decodes to U+FFFD and counts as text.
  EXPECT_FALSE(is_blank("\xff"));
}

}  // namespace
}  // namespace tw::editor::commands
