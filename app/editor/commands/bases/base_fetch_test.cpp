/*
 * Exercises the commands that list, download and open bases, first through their helper functions
 * and then through the command handler against a fake HTTPS server. A typical fixture test
 * publishes files, serves a catalogue that lists them, sends commands over a test link, and then
 * checks the answer, the channel's records, the server's hit counts and the files on disk.
 * Publishing must come before serving, because the catalogue carries the sizes and hashes that
 * publishing computes. The environment and the process-wide catalogue cache are shared between
 * tests, so the fixture sets the first and clears the second before each one.
 */
#include "editor/commands/bases/base_fetch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/checked_json.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/shell/app_info.hpp"
#include "test-tools/https/fake_https_server.hpp"
#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/base/downloaded.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace cb = core::base;
namespace bt = core::base::test;
// The fake server's, also when another file of the batch declares commands::testing.
namespace https_testing = ::tw::testing;
using dispatch::testing::Answer;
using dispatch::testing::checked;
using dispatch::testing::TestLink;
using dispatch::testing::error_json;
using namespace std::chrono_literals;

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  // Keeps the pointer and not a copy, so the name must outlive this object; string literals do.
  explicit EnvVar(const char* name) : name_(name) {
    // The old value is copied at once, since a later setenv or unsetenv may invalidate what getenv
    // returned.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvVar() {
    // An empty old_ means the variable was not set at all, which is not the same as set to an
    // empty string, so it is removed again instead of being set to "".
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void set(const std::string& value) const { setenv(name_, value.c_str(), 1); }
  void unset() const { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A JSON value's boolean member (false when it is none).
bool flag(const core::json::Value& v, std::string_view key) {
  // A missing member, a member of another type and a false one all give false; only a boolean true
  // gives true.
  const auto* m = v.find(key);
  return m && m->as_bool() && *m->as_bool();
}

// Starts from the default Behaviour and lets the callable change just the fields a case needs, so
// a whole behaviour can be written as one expression, as in a table of cases.
template <class F>
https_testing::Behaviour behaviour(F set) {
  https_testing::Behaviour b;
  set(b);
  return b;
}

TEST(BaseFetchHelpers, DownloadRootAndHost) {
  // The query and fragment go first, then the last path segment, then a folder named exactly
  // "bases" before it: "/x/bases/index.json" gives "/x/", while "/mybases/" stays. Without a slash
  // in front, "bases/" stays too, and a text with no slash at all just gets one appended.
  const std::pair<std::string, std::string> roots[] = {
      {"https://h.test/x/bases/index.json", "https://h.test/x/"},
      {"https://h.test/bases/index.json?at=1#top", "https://h.test/"},
      {"https://h.test/cat/list.json", "https://h.test/cat/"},
      {"https://h.test/mybases/index.json", "https://h.test/mybases/"},
      {"https://h.test", "https://h.test/"},
      {"https://h.test/", "https://h.test/"},
      {"bases/index.json", "bases/"},
      {"index.json", "index.json/"},
  };
  for (const auto& [url, root] : roots) EXPECT_EQ(download_root(url), root) << url;

  // The port is part of the host that messages show, while user information before the "@" is
  // dropped. A missing scheme changes neither.
  EXPECT_EQ(url_host("https://h.test:8443/bases/index.json"), "h.test:8443");
  EXPECT_EQ(url_host("https://me:pw@h.test/x"), "h.test");
  EXPECT_EQ(url_host("me:pw@h.test:8443/x"), "h.test:8443");
  EXPECT_EQ(url_host("h.test/x"), "h.test");
  EXPECT_EQ(url_host("https://h.test"), "h.test");

  const std::string url = "https://h.test:1/bases/index.json";
  // A connect failure and a timeout share one code and a fixed text that leaves out the low-level
  // reason. Other failures quote the reason, here "broken pipe".
  EXPECT_EQ(core::json::to_text(download_error({http::FailureKind::Connect, "refused"}, url)),
            error_json("BASES_OFFLINE", "Couldn\u2019t reach h.test:1. Check your connection and try again."));
  EXPECT_EQ(download_error({http::FailureKind::Timeout, "slow"}, url).code, "BASES_OFFLINE");
  EXPECT_EQ(core::json::to_text(download_error({http::FailureKind::Other, "broken pipe"}, url)),
            error_json("BASES_NETWORK", "The download from h.test:1 stopped: broken pipe. Try again."));
}

TEST(BaseFetchHelpers, CatalogueAddressFromTheEnvironment) {
  EnvVar var("TW_BASES_URL");
  var.unset();
  // The fallback is whatever the build gives when the variable is unset, possibly nothing, so the
  // checks below hold for builds with and without a default address.
  const std::string fallback = bases_catalogue_url();
  // Blank covers more than ASCII spaces: an ideographic space and bytes that aren't valid UTF-8
  // also lead to the fallback.
  for (const char* blank : {"", "   ", "\t\u3000 ", "\xff\xfe"}) {
    var.set(blank);
    EXPECT_EQ(bases_catalogue_url(), fallback) << blank;
  }
  // A value with something in it is returned exactly as set, leading space included.
  var.set(" https://h.test/bases/index.json");
  EXPECT_EQ(bases_catalogue_url(), " https://h.test/bases/index.json");

  // The fetch is tried only when there is no address, so this test never goes to the network.
  if (fallback.empty()) {
    var.unset();
    EXPECT_EQ(fetch_bases_catalogue(bases_catalogue_url()).error(),
              (core::CommandError{"BASES_NETWORK",
                                  "No bases server is set up yet: set TW_BASES_URL to the catalogue's address."}));
  }
}

TEST(BaseFetchHelpers, RowsAndTheNewerAppError) {
  cb::Published e;
  e.id = "demo";
  e.version = "2.0";
  e.min_app = "9.1";
  e.summary = "S";
  e.path = "demo/";
  // The two sizes add up to the row's "bytes": 10 + 32 = 42. The name is left unset, which the row
  // shows as null.
  e.files = {{"base.json", 10, std::string(64, 'a')}, {"base.bps", 32, std::string(64, 'b')}};
  EXPECT_EQ(core::json::to_text(published_view(e, "1.0.0", true)),
            R"({"id":"demo","version":"2.0","tag":"demo@2.0","name":null,"summary":"S","minApp":"9.1",)"
            R"("published":null,"bytes":42,"files":["base.json","base.bps"],"fitsApp":false,"downloaded":true})");
  // The minimum itself fits, and a shorter version compares equal to a longer one that ends in
  // zero: 9.1 against 9.1.0.
  EXPECT_TRUE(published_view(e, "9.1.0", false).fits_app);
  EXPECT_EQ(needs_newer_app_error(e, "1.0.0"),
            (core::CommandError{"BASE_NEEDS_NEWER_APP",
                                "demo@2.0 needs Tarnwick 9.1 or newer, and this is 1.0.0. Update from Settings \u2192 Updates."}));
  e.name = "Demo";
  EXPECT_TRUE(needs_newer_app_error(e, "1.0.0").message.starts_with("Demo needs Tarnwick 9.1 or newer"));
}

// A published base on the fake server: base.json, base.bps and boot.sav
// under /{id}/{version}/, and the catalogue at /bases/index.json.
class BaseFetch : public ::testing::Test {
 protected:
  // Large enough to make many progress steps. The "1.2 MB" texts below also rest on it: the whole
  // package must stay under 1,250,000 bytes to round that way, which leaves 15,433 for the other
  // two files.
  static constexpr std::size_t kSavSize = 1'234'567;

  void SetUp() override {
    // The catalogue is cached for the process: a case must never read the
    // one an earlier case's server gave.
    forget_bases_catalogue();
    // Home and data folder both point into the temporary folder, so code that finds its folders
    // through these variables works on the test's own files.
    home.set(temp.path().string());
    data.set((temp / "data").string());
    // The certificate must be on disk before a command connects, as the variable passes on just
    // the file's path.
    server.write_certificate(temp / "ca.pem");
    ca.set((temp / "ca.pem").string());
    url = server.base_url() + "/bases/index.json";
    bases_url.set(url);
  }

  // Writes a real package under temp, takes each size and hash from the bytes written and puts the
  // files on the server. The catalogue isn't touched; that is serve's part. A manifest_id makes
  // base.json claim another id than the entry has, and when empty it is the entry's own.
  cb::Published publish(const std::string& id, const std::string& version, std::string_view manifest_id = "",
                        std::string_view min_app = "0.0.0") {
    const fs::path src = temp / fmt::format("src-{}-{}", id, version);
    bt::write_base(src, retail, R"(,"savestates":{"boot":"boot.sav"})", 0,
                   manifest_id.empty() ? id : std::string(manifest_id), version);
    core::Bytes sav(kSavSize);
    // A fixed seed gives the same varied bytes on every run. Each byte is the top 8 bits of a
    // 32-bit state that wraps around, which is well defined for unsigned numbers; the first state
    // is 3554416254, so the first byte is 211.
    std::uint32_t x = 12345;
    for (auto& b : sav) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loop below reads the file back.
    std::ofstream(src / "boot.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(sav.data()), static_cast<std::streamsize>(sav.size()));

    cb::Published e;
    e.id = id;
    e.version = version;
    e.name = "Brimvale";
    e.min_app = std::string(min_app);
    e.path = id + "/" + version + "/";
    // The order counts: tests reach boot.sav as files[2] and rely on it being fetched last, after
    // the two small files.
    for (const char* name : {"base.json", "base.bps", "boot.sav"}) {
      core::Bytes bytes = bt::read_bytes(src / name);
      // Size and hash must be taken before the next line moves the bytes away.
      e.files.push_back({name, bytes.size(), core::digest::sha256_hex(bytes)});
      server.put(file_path(e, name), std::move(bytes));
    }
    return e;
  }
  // Replaces the whole catalogue on the server with these entries. A client that has already
  // cached the earlier one may go on using it, which several tests depend on.
  void serve(const std::vector<cb::Published>& entries) {
    server.put("/bases/index.json", core::json::to_text(cb::BasesCatalogue{1, entries}));
  }
  static std::string file_path(const cb::Published& e, std::string_view name) {
    return "/" + e.path + std::string(name);  // the root of /bases/index.json is the server's top
  }
  // Asks the library for the folder instead of spelling its name, so the tests don't depend on how
  // package folders are named. It dereferences bases_folder() unchecked, so it needs the
  // environment from SetUp.
  fs::path package(const cb::Published& e) const { return cb::package_dir(*bases_folder(), e); }

  // What one finished command left behind: its final answer and the records it sent on the channel
  // meanwhile.
  struct Call {
    Answer answer;
    std::vector<std::string> records;
    // Text that isn't JSON becomes a default value instead of an error, so a lookup in it must be
    // prepared to find nothing.
    core::json::Value value() const { return core::json::parse(answer.text).value_or(core::json::Value()); }
    // Success gives the word "resolved", which can't equal an expected error, so a test that wants
    // a refusal fails with a readable difference.
    std::string error() const { return answer.kind == Answer::Kind::Resolve ? "resolved" : answer.text; }
    // The refusal's code and message.
    std::pair<std::string, std::string> refusal() const {
      const auto v = value();
      const auto* code = v.find("code");
      const auto* message = v.find("message");
      // Anything but a refusal with both members gives an empty code and the raw text, so a failed
      // comparison still shows what came.
      if (answer.kind != Answer::Kind::Reject || !code || !message) return {"", answer.text};
      return {*code->as_string(), *message->as_string()};
    }
    // Each record as "kind" or "kind:detail"/"kind:code"; progress as "progress:{detail}".
    std::vector<std::string> kinds() const {
      std::vector<std::string> out;
      for (const std::string& r : records) {
        const auto v = core::json::parse(r).value();
        std::string k = *checked(v).find("kind")->as_string();
        // Only a text detail is appended, so a stepDone record with the detail "already
        // downloaded" becomes "stepDone:already downloaded", and a record without one stays a bare
        // kind.
        if (const auto* d = v.find("detail"); d && d->as_string()) k += ":" + *d->as_string();
        if (const auto* c = v.find("code")) k += ":" + *c->as_string();
        out.push_back(std::move(k));
      }
      return out;
    }
  };

  // Starts a call; its answer is link->wait(id).
  void start(const std::shared_ptr<TestLink>& link, std::uint32_t id, const std::string& command,
             const std::string& args) {
    // ASSERT_TRUE returns from the enclosing function without a value, so this function has to be
    // void. It ends only this function: the calling test goes on.
    ASSERT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
  }
  // Each call gets a link of its own, so id 1 and channel 8 can't be mixed up with those of an
  // earlier call.
  Call call(const std::string& command, const std::string& args = "{}") {
    auto link = std::make_shared<TestLink>();
    start(link, 1, command, args);
    // The parts of a braced list are evaluated from left to right, so the records are collected
    // after the answer has come. A missing answer becomes a "no answer" rejection, so the test
    // fails on its own check and doesn't read an empty optional.
    return {link->wait(1).value_or(Answer{Answer::Kind::RejectText, "no answer", {}}), link->channel_messages(8)};
  }
  static std::string download_args(std::string_view id, std::string_view version, int channel = 8) {
    // Doubled braces are literal ones in a fmt pattern. The id and version go through the JSON
    // writer, which quotes and escapes them, so odd ids still make valid arguments.
    return fmt::format(R"({{"id":{},"version":{},"onEvent":{{"__channel":{}}}}})", core::json::to_text(std::string(id)),
                       core::json::to_text(std::string(version)), channel);
  }
  // Keeps the default channel 8, the one whose messages call() collects.
  Call download(std::string_view id = "brimvale", std::string_view version = "1.0") {
    return call("base_download", download_args(id, version));
  }
  // Counts requests for the entry's files alone; catalogue requests are checked apart from these.
  std::size_t file_hits(const cb::Published& e) const {
    std::size_t n = 0;
    for (const auto& f : e.files) n += server.hits(file_path(e, f.name));
    return n;
  }

  // Members are destroyed in reverse order, so the handler, app and server go first, then the
  // variables get their old values, and the temporary folder is removed last.
  core::testing::TempDir temp;
  EnvVar home{"HOME"}, data{"XDG_DATA_HOME"}, ca{"TW_TLS_CA_FILE"}, bases_url{"TW_BASES_URL"};
  core::Bytes retail = core::Bytes(40 * 2352, 0x11);
  https_testing::FakeHttpsServer server;
  std::string url;
  // App and handler are built before SetUp runs, so the environment set there reaches them only
  // through what they read later, when a command is called.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
};

TEST_F(BaseFetch, CatalogueRowsTellWhatIsDownloadedAndWhatFits) {
  const cb::Published a = publish("brimvale", "1.0");
  const cb::Published newer = publish("brimvale", "2.0", "", "99.0");
  serve({a, newer});

  const Call first = call("bases_catalogue");
  ASSERT_EQ(first.answer.kind, Answer::Kind::Resolve) << first.answer.text;
  // Listing the catalogue reports nothing on the channel; its result is the answer alone.
  EXPECT_TRUE(first.records.empty());
  const std::uint64_t total = cb::published_total_bytes(a);
  // The first row is written out in full to pin the JSON's member order and form. The second may
  // come from published_view, as its own test pins that.
  EXPECT_EQ(first.answer.text,
            R"({"url":)" + core::json::to_text(url) + R"(,"appVersion":")" + std::string(kVersion) +
                R"(","bases":[{"id":"brimvale","version":"1.0","tag":"brimvale@1.0","name":"Brimvale","summary":null,)"
                R"("minApp":"0.0.0","published":null,"bytes":)" +
                std::to_string(total) +
                R"(,"files":["base.json","base.bps","boot.sav"],"fitsApp":true,"downloaded":false},)" +
                core::json::to_text(published_view(newer, kVersion, false)) + "]}");
  EXPECT_FALSE(flag(checked(first.value()).find("bases")->as_array()->at(1), "fitsApp"));

  ASSERT_EQ(download().answer.kind, Answer::Kind::Resolve);
  auto downloaded = [&] {
    return flag(checked(call("bases_catalogue").value()).find("bases")->as_array()->at(0), "downloaded");
  };
  EXPECT_TRUE(downloaded());
  bt::write_text(package(a) / "extra.txt", "x");  // extra files don't matter
  EXPECT_TRUE(downloaded());
  // One byte too few is enough for the row to count as not downloaded.
  fs::resize_file(package(a) / "boot.sav", kSavSize - 1);
  EXPECT_FALSE(downloaded());
  fs::remove(package(a) / "boot.sav");
  EXPECT_FALSE(downloaded());
}

TEST_F(BaseFetch, CatalogueStatusAndSizeFailures) {
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // Nothing has been served yet, so the server answers 404. The message names the last path
  // segment, not the whole address.
  EXPECT_EQ(call("bases_catalogue").error(),
            error_json("BASES_HTTP", host + " answered 404 Not Found for index.json. Try again later."));

  // 204 passes the status test; its empty body is not a catalogue.
  server.put("/bases/index.json", "");
  server.set_behaviour("/bases/index.json", behaviour([&](https_testing::Behaviour& b) { b.status = 204; }));
  const Call empty = call("bases_catalogue");
  EXPECT_TRUE(empty.error().starts_with(R"({"code":"BASES_BAD_CATALOGUE")")) << empty.error();

  // Exactly at the cap is read; one byte more is refused, with or without a length given.
  const std::string doc = R"({"version":1,"bases":[]})";
  // Spaces after a JSON document are allowed, so padding to exactly kCatalogueCap bytes keeps it
  // readable, and the size alone decides the outcomes below.
  std::string at_cap = doc + std::string(kCatalogueCap - doc.size(), ' ');
  server.put("/bases/index.json", at_cap);
  EXPECT_EQ(call("bases_catalogue").answer.kind, Answer::Kind::Resolve);
  const std::string far = error_json("BASES_BAD_CATALOGUE", "The bases catalogue doesn't read: it is far bigger than a catalogue.");
  server.put("/bases/index.json", at_cap + " ");
  EXPECT_EQ(call("bases_catalogue").error(), far);
  // Without a Content-Length the size shows only while the body arrives, so this reaches the limit
  // by the bytes received and not by the header.
  server.set_behaviour("/bases/index.json", behaviour([&](https_testing::Behaviour& b) { b.no_content_length = true; }));
  EXPECT_EQ(call("bases_catalogue").error(), far);
}

TEST_F(BaseFetch, AnOfflineFetchKeepsTheCacheThatADownloadThenUses) {
  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  ASSERT_EQ(call("bases_catalogue").answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(server.hits("/bases/index.json"), 1u);

  server.stop();
  const Call offline = call("bases_catalogue");
  EXPECT_EQ(offline.error(), error_json("BASES_OFFLINE", "Couldn\u2019t reach 127.0.0.1:" +
                                                             std::to_string(server.port()) +
                                                             ". Check your connection and try again."));
  server.start();
  // Counted after the restart, so the comparisons below cover just the requests of the downloads
  // that follow.
  const std::size_t catalogue_hits = server.hits("/bases/index.json");
  const Call got = download();
  ASSERT_EQ(got.answer.kind, Answer::Kind::Resolve) << got.answer.text;
  // No new catalogue request: the failed fetch while offline left the earlier catalogue in the
  // cache, and the download took its entry from there.
  EXPECT_EQ(server.hits("/bases/index.json"), catalogue_hits);

  // An entry the cache lacks: one fresh fetch, then not published.
  const Call missing = download("brimvale", "9.9");
  EXPECT_EQ(missing.error(), error_json("BASE_NOT_PUBLISHED", "brimvale@9.9 isn't in the bases catalogue any more."));
  EXPECT_EQ(missing.kinds(), (std::vector<std::string>{"failed:BASE_NOT_PUBLISHED"}));
  EXPECT_EQ(server.hits("/bases/index.json"), catalogue_hits + 1);

  // Names no entry can have never become folders.
  for (const char* id : {"../brimvale", "a/b", ".hidden"}) {
    EXPECT_EQ(download(id, "1.0").error(),
              error_json("BASE_NOT_PUBLISHED", std::string(id) + "@1.0 isn't in the bases catalogue any more."));
  }
  // The packages folder holds just the one real package, so none of the refused ids or versions
  // left a folder behind.
  std::vector<std::string> folders;
  for (const auto& d : fs::directory_iterator(cb::packages_folder(*bases_folder()))) {
    folders.push_back(d.path().filename().string());
  }
  EXPECT_EQ(folders, (std::vector<std::string>{package(a).filename().string()}));
  EXPECT_FALSE(fs::exists(*bases_folder() / "brimvale@1.0"));
}

// A download that fails on what the cached catalogue said drops it: "Try
// again" reads the catalogue the server gives now.
TEST_F(BaseFetch, TryAgainAfterTheCatalogueChangedReadsItAfresh) {
  const cb::Published old_entry = publish("brimvale", "1.0");
  serve({old_entry});
  ASSERT_EQ(call("bases_catalogue").answer.kind, Answer::Kind::Resolve);
  const std::size_t catalogue_hits = server.hits("/bases/index.json");

  // The server republishes the same version with another boot.sav.
  core::Bytes changed = bt::read_bytes(temp / "src-brimvale-1.0" / "boot.sav");
  // Changes one byte and keeps the length, so the size check passes and the hash has to catch it.
  changed[7] ^= 0xff;
  cb::Published new_entry = old_entry;
  new_entry.files[2].sha256 = core::digest::sha256_hex(changed);
  server.put(file_path(new_entry, "boot.sav"), changed);
  serve({new_entry});

  const Call failed = download();
  EXPECT_EQ(failed.refusal().first, "BASE_DOWNLOAD_HASH") << failed.answer.text;
  // The first try works from the cached catalogue with the old hash and makes no catalogue
  // request; its failure is what makes the second try fetch once.
  EXPECT_EQ(server.hits("/bases/index.json"), catalogue_hits);
  const Call again = download();
  ASSERT_EQ(again.answer.kind, Answer::Kind::Resolve) << again.answer.text;
  EXPECT_EQ(server.hits("/bases/index.json"), catalogue_hits + 1);
  EXPECT_EQ(bt::read_bytes(package(new_entry) / "boot.sav"), changed);
}

// An address with user information: the password is sent to the server,
// never shown in an answer or a message nor kept in the package's record.
TEST_F(BaseFetch, UserInformationIsNeverShownNorKept) {
  const std::string secret = "s3cret-pw";
  // Puts the user information right behind the scheme, whose length is what substr skips; host,
  // port and path stay as they were.
  const std::string with_user = "https://reader:" + secret + "@" + url.substr(std::string_view("https://").size());
  bases_url.set(with_user);
  auto leaks = [&](const std::string& text) { return text.find(secret) != std::string::npos; };

  const Call missing = call("bases_catalogue");  // 404 before anything is served
  EXPECT_TRUE(missing.error().starts_with(R"({"code":"BASES_HTTP")")) << missing.error();
  EXPECT_FALSE(leaks(missing.error())) << missing.error();

  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  const Call listed = call("bases_catalogue");
  ASSERT_EQ(listed.answer.kind, Answer::Kind::Resolve) << listed.answer.text;
  // The answer shows the address without its user information, which is exactly the fixture's
  // plain url.
  EXPECT_EQ(*checked(listed.value()).find("url")->as_string(), url);
  const Call got = download();
  ASSERT_EQ(got.answer.kind, Answer::Kind::Resolve) << got.answer.text;
  const core::Bytes record = bt::read_bytes(package(a) / "published.json");
  EXPECT_FALSE(leaks(std::string(record.begin(), record.end())));
  for (const std::string& r : got.records) EXPECT_FALSE(leaks(r)) << r;

  server.stop();
  const Call offline = call("bases_catalogue");
  EXPECT_EQ(offline.error(), error_json("BASES_OFFLINE", "Couldn\u2019t reach 127.0.0.1:" + std::to_string(server.port()) +
                                                             ". Check your connection and try again."));
  const std::string other = "https://me:" + secret + "@h.test/x";
  // The failure text itself holds the full address. The second kind quotes that text in its
  // message, so the password has to be removed there too, not just from the host.
  for (const auto kind : {http::FailureKind::Connect, http::FailureKind::Other}) {
    const core::CommandError e = download_error({kind, "failed at " + other}, other);
    EXPECT_FALSE(leaks(e.message)) << e.message;
  }
}

TEST_F(BaseFetch, NoServerSetUpTouchesNoNetwork) {
  bases_url.set(" ");
  // A blank value falls back to the built-in address. With one of those, the calls below would go
  // to a real server, so the test is skipped.
  if (!bases_catalogue_url().empty()) GTEST_SKIP() << "built with a default catalogue address";
  const std::string none =
      error_json("BASES_NETWORK", "No bases server is set up yet: set TW_BASES_URL to the catalogue's address.");
  EXPECT_EQ(call("bases_catalogue").error(), none);
  const Call d = download();
  EXPECT_EQ(d.error(), none);
  // The refusal comes before any "started" record, so a listener on the channel sees the failure
  // alone.
  EXPECT_EQ(d.kinds(), (std::vector<std::string>{"failed:BASES_NETWORK"}));
  EXPECT_EQ(server.total_hits(), 0u);
}

TEST_F(BaseFetch, DownloadsThenResumesFileByFile) {
  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  const std::uint64_t total = cb::published_total_bytes(a);
  // A link left at a part file's name is replaced, never written through.
  bt::write_text(temp / "outside.sav", "keep");
  // The package folder has to exist before a link can be placed in it, so the download also starts
  // with a folder that is already there.
  fs::create_directories(package(a));
  fs::create_symlink(temp / "outside.sav", package(a) / "boot.sav.part");

  const Call fresh = download();
  ASSERT_EQ(fresh.answer.kind, Answer::Kind::Resolve) << fresh.answer.text;
  const auto info = fresh.value();
  EXPECT_EQ(*checked(info).find("dir")->as_string(), package(a).string());
  EXPECT_EQ(*checked(info).find("tag")->as_string(), "brimvale@1.0");
  EXPECT_TRUE(flag(info, "hasSavestate"));
  EXPECT_EQ(server.hits("/bases/index.json"), 1u);
  EXPECT_EQ(file_hits(a), 3u);
  EXPECT_TRUE(fs::exists(package(a) / "published.json"));
  for (const auto& f : a.files) EXPECT_FALSE(fs::exists(package(a) / (f.name + ".part")));
  EXPECT_EQ(bt::read_bytes(temp / "outside.sav"), core::Bytes({'k', 'e', 'e', 'p'}));

  // Five is the least possible: started, one progress record, two stepDone records and finished.
  ASSERT_GE(fresh.records.size(), 5u);  // progress records may be coalesced on the channel
  EXPECT_EQ(fresh.records.front(),
            R"({"kind":"started","title":"Downloading brimvale@1.0","steps":["Downloading","Checking the package"]})");
  const std::vector<std::string> tail(fresh.records.end() - 3, fresh.records.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      fmt::format(R"({{"kind":"stepDone","step":0,"detail":"{:.1f} MB downloaded"}})", total / 1e6),
                      R"({"kind":"stepDone","step":1,"detail":"3 files, SHA-256 checked"})", R"({"kind":"finished"})"}));
  // The fixed text pins the rounding, as the line before it is built with the same format as its
  // expectation.
  EXPECT_EQ(tail[0], R"({"kind":"stepDone","step":0,"detail":"1.2 MB downloaded"})");
  // Progress: one on opening each file, then one per whole percent; the last at 100%.
  std::uint64_t last_done = 0;
  std::size_t progress = 0;
  // Covers the records between "started" and the last three. Writing i + 3 < size avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 1; i + 3 < fresh.records.size(); ++i) {
    const auto v = core::json::parse(fresh.records[i]).value();
    ASSERT_EQ(*checked(v).find("kind")->as_string(), "progress") << fresh.records[i];
    EXPECT_EQ(checked(v).find("total")->as_u64(), total);
    EXPECT_GE(checked(v).find("done")->as_u64().value(), last_done);
    last_done = checked(v).find("done")->as_u64().value();
    ++progress;
  }
  EXPECT_EQ(last_done, total);
  // At most one record for each of the 3 files on opening, and 101 for the percentages 0 to 100.
  EXPECT_LE(progress, 3u + 101u);
  EXPECT_EQ(checked(core::json::parse(fresh.records[1]).value()).find("done")->as_u64(), 0u);

  // Everything intact: nothing fetched, progress up to the last file (the
  // channel may coalesce the progress records sent close together).
  const Call again = download();
  ASSERT_EQ(again.answer.kind, Answer::Kind::Resolve) << again.answer.text;
  // The answer is the same whether the files were fetched or found on disk.
  EXPECT_EQ(again.answer.text, fresh.answer.text);
  EXPECT_EQ(file_hits(a), 3u);
  std::vector<std::string> kinds = again.kinds();
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ(kinds.front(), "started");
  EXPECT_EQ(std::vector<std::string>(kinds.end() - 4, kinds.end()),
            (std::vector<std::string>{"progress:boot.sav", "stepDone:already downloaded",
                                      "stepDone:3 files, SHA-256 checked", "finished"}));
  for (std::size_t i = 1; i + 4 < kinds.size(); ++i) EXPECT_TRUE(kinds[i].starts_with("progress:")) << kinds[i];

  // One file changed in place (same size): only it is fetched again.
  core::Bytes changed = bt::read_bytes(package(a) / "boot.sav");
  // Size and name stay the same, so only a check of the contents can notice this change.
  changed[1000] ^= 0x42;
  std::ofstream(package(a) / "boot.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
  const Call mend = download();
  ASSERT_EQ(mend.answer.kind, Answer::Kind::Resolve) << mend.answer.text;
  EXPECT_EQ(server.hits(file_path(a, "boot.sav")), 2u);
  // Three requests from the first download and one for the mended file.
  EXPECT_EQ(file_hits(a), 4u);
  EXPECT_EQ(cb::downloaded_file_state(package(a), a.files[2]), cb::DownloadedFileState::Intact);
}

TEST_F(BaseFetch, CancelDuringAFetchKeepsFinishedFilesAndASecondCallIsBusy) {
  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  const std::string sav = file_path(a, "boot.sav");
  // Its body waits until the second call and the cancel have come.
  server.set_behaviour(sav, behaviour([&](https_testing::Behaviour& b) { b.hold_body_after_head = true; }));

  // Cancelling with nothing running changes nothing: a download clears the flag.
  EXPECT_EQ(call("base_download_cancel").answer.text, "null");

  auto link = std::make_shared<TestLink>();
  start(link, 1, "base_download", download_args("brimvale", "1.0"));
  // Waiting for boot.sav's progress record proves that the two files before it are done and the
  // download is now inside the held one. Without this, the cancel could come at any point.
  ASSERT_TRUE(link->wait_message(8, R"("detail":"boot.sav")", 1))
      << (link->answer(1) ? link->answer(1)->text : "timed out");

  // Its own id and channel 9 keep this call's answer and records apart from those of the running
  // download.
  start(link, 2, "base_download", download_args("brimvale", "1.0", 9));
  const auto busy = link->wait(2);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->text, error_json("BASE_DOWNLOAD_BUSY", "A base is already downloading."));
  // The busy refusal is given as an answer only; unlike other failures it sends no "failed"
  // record.
  EXPECT_TRUE(link->channel_messages(9).empty());

  start(link, 3, "base_download_cancel", "{}");
  EXPECT_EQ(link->wait(3)->text, "null");
  // The body is let go only after the cancel has been answered. The other way round, the download
  // could finish before the cancel is seen.
  server.release_held();
  const auto cancelled = link->wait(1);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->text, error_json("CANCELLED", "The download was cancelled."));
  EXPECT_EQ(link->channel_messages(8).back(),
            R"({"kind":"failed","code":"CANCELLED","message":"The download was cancelled."})");
  EXPECT_FALSE(fs::exists(package(a) / "boot.sav.part"));
  EXPECT_FALSE(fs::exists(package(a) / "boot.sav"));
  EXPECT_TRUE(fs::exists(package(a) / "base.json"));
  EXPECT_TRUE(fs::exists(package(a) / "base.bps"));
  EXPECT_FALSE(fs::exists(package(a) / "published.json"));

  // The next download skips the finished files.
  server.clear_behaviours();
  const std::size_t json_hits = server.hits(file_path(a, "base.json"));
  const Call resumed = download();
  ASSERT_EQ(resumed.answer.kind, Answer::Kind::Resolve) << resumed.answer.text;
  EXPECT_EQ(server.hits(file_path(a, "base.json")), json_hits);
  // One request over both downloads: the file finished before the cancel was used again.
  EXPECT_EQ(server.hits(file_path(a, "base.bps")), 1u);
}

TEST_F(BaseFetch, ABadFileIsDeletedAndTheFilesBeforeItStay) {
  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  const std::string sav = file_path(a, "boot.sav");
  const core::Bytes good = bt::read_bytes(temp / "src-brimvale-1.0" / "boot.sav");
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // One byte too many, ten too few, and one flipped bit at the right length: the first two must
  // fail on size and the third on the hash. The catalogue on the server stays correct throughout.
  core::Bytes longer = good;
  longer.push_back(0);
  core::Bytes shorter(good.begin(), good.end() - 10);
  core::Bytes other = good;
  other[5] ^= 1;
  const std::string other_sha = core::digest::sha256_hex(other);

  struct Case {
    https_testing::Behaviour behaviour;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {behaviour([&](https_testing::Behaviour& b) { b.body_override = longer; }),
       "BASE_DOWNLOAD_SIZE",
       fmt::format("boot.sav came in bigger than the catalogue's {} bytes, so it was deleted.", kSavSize)},
      {behaviour([&](https_testing::Behaviour& b) { b.body_override = shorter; }),
       "BASE_DOWNLOAD_SIZE",
       fmt::format("boot.sav stopped at {} of {} bytes, so the partial file was deleted. Try again.", kSavSize - 10,
                   kSavSize)},
      {behaviour([&](https_testing::Behaviour& b) { b.body_override = other; }),
       "BASE_DOWNLOAD_HASH",
       fmt::format("boot.sav doesn't match the catalogue's SHA-256 (got {}\u2026, expected {}\u2026), so it was "
                   "deleted. Try again.",
                   other_sha.substr(0, 12), a.files[2].sha256.substr(0, 12))},
      {behaviour([&](https_testing::Behaviour& b) { b.status = 404; }), "BASES_HTTP", host + " answered 404 Not Found for boot.sav. Try again later."},
  };
  for (const Case& c : cases) {
    // Each round replaces the behaviour of boot.sav alone, so the two files before it keep
    // succeeding and must survive every failure.
    server.set_behaviour(sav, c.behaviour);
    const Call d = download();
    EXPECT_EQ(d.error(), error_json(c.code, c.message));
    EXPECT_EQ(d.kinds().back(), "failed:" + c.code);
    EXPECT_FALSE(fs::exists(package(a) / "boot.sav.part")) << c.message;
    EXPECT_FALSE(fs::exists(package(a) / "boot.sav")) << c.message;
    EXPECT_TRUE(fs::exists(package(a) / "base.bps")) << c.message;
    EXPECT_FALSE(fs::exists(package(a) / "published.json")) << c.message;
  }

  // A connection closed mid-body is a network failure, and leaves nothing either.
  server.set_behaviour(sav, behaviour([&](https_testing::Behaviour& b) { b.cut_after = 5000; }));
  const Call cut = download();
  EXPECT_EQ(cut.refusal().first, "BASES_NETWORK");
  EXPECT_TRUE(cut.refusal().second.starts_with("The download from " + host + " stopped: ")) << cut.error();
  EXPECT_FALSE(fs::exists(package(a) / "boot.sav.part"));

  // A folder standing at a file's name can't be cleared.
  server.clear_behaviours();
  // The folder inside makes it non-empty, and fs::remove refuses to delete a non-empty folder.
  fs::create_directories(package(a) / "boot.sav" / "inside");
  const Call blocked = download();
  EXPECT_EQ(blocked.refusal().first, "BASE_IO");
  // Only the path at the start is compared, because what follows may differ between systems.
  EXPECT_TRUE(blocked.refusal().second.starts_with((package(a) / "boot.sav").string() + ": ")) << blocked.error();
  fs::remove_all(package(a) / "boot.sav");
  EXPECT_EQ(download().answer.kind, Answer::Kind::Resolve);
}

TEST_F(BaseFetch, AMismatchedBaseJsonLeavesNoPackage) {
  // The files match their sizes and hashes in the catalogue; only the id inside base.json differs,
  // so the download gets past every file before it is refused.
  const cb::Published a = publish("brimvale", "1.0", "other");
  serve({a});
  const Call d = download();
  EXPECT_EQ(d.error(), error_json("BASE_DOWNLOAD_MISMATCH",
                                  "The catalogue lists brimvale@1.0, but the downloaded base.json is other@1.0."));
  EXPECT_EQ(d.kinds().back(), "failed:BASE_DOWNLOAD_MISMATCH");
  // The downloading step is reported done, so the mismatch is found in the step after it.
  EXPECT_EQ(d.kinds().at(d.kinds().size() - 2), "stepDone:1.2 MB downloaded");
  // The whole folder goes, unlike after a bad file, where the good files stay for the next try.
  EXPECT_FALSE(fs::exists(package(a)));
}

TEST_F(BaseFetch, ARecordThatCannotBeWrittenIsAFailure) {
  const cb::Published a = publish("brimvale", "1.0");
  serve({a});
  // A non-empty folder at the record's name keeps the record from being put there, after all the
  // package's files have arrived.
  fs::create_directories(package(a) / "published.json" / "inside");
  const Call d = download();
  EXPECT_EQ(d.refusal().first, "BASE_IO");
  EXPECT_TRUE(d.refusal().second.starts_with((package(a) / "published.json").string() + ": ")) << d.error();
  EXPECT_EQ(d.kinds().back(), "failed:BASE_IO");
  const auto kinds = d.kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finished"), 0);
  EXPECT_TRUE(fs::exists(package(a) / "boot.sav"));  // the files stay for the next try
}

TEST_F(BaseFetch, ABaseForANewerEditorIsNotDownloaded) {
  const cb::Published a = publish("brimvale", "1.0", "", "99.0.0");
  serve({a});
  const Call d = download();
  EXPECT_EQ(d.error(), error_json("BASE_NEEDS_NEWER_APP", "Brimvale needs Tarnwick 99.0.0 or newer, and this is " +
                                                              std::string(kVersion) +
                                                              ". Update from Settings \u2192 Updates."));
  // The version is checked before the download starts: no "started" record is sent and no file is
  // requested.
  EXPECT_EQ(d.kinds(), (std::vector<std::string>{"failed:BASE_NEEDS_NEWER_APP"}));
  EXPECT_EQ(file_hits(a), 0u);
}

TEST_F(BaseFetch, DownloadedBasesAreListedAndOpenedWithoutTheNetwork) {
  EXPECT_EQ(call("bases_downloaded").answer.text,
            R"({"appVersion":")" + std::string(kVersion) + R"(","bases":[],"changed":[]})");

  // Compared as numbers, 1.10 is newer than 1.9; as text it would be the other way round. The
  // expected list below has 1.10 first, though 1.9 was published and downloaded first.
  const cb::Published old = publish("brimvale", "1.9");
  const cb::Published cur = publish("brimvale", "1.10");
  serve({old, cur});
  ASSERT_EQ(download("brimvale", "1.9").answer.kind, Answer::Kind::Resolve);
  const Call got = download("brimvale", "1.10");
  ASSERT_EQ(got.answer.kind, Answer::Kind::Resolve);
  // From here on nothing can be fetched, so what follows must come from the files on disk.
  server.stop();

  EXPECT_EQ(call("bases_downloaded").answer.text,
            core::json::to_text(DownloadedBasesView{
                std::string(kVersion), {published_view(cur, kVersion, true), published_view(old, kVersion, true)}, {}}));
  const Call opened = call("base_open_downloaded", R"({"id":"brimvale","version":"1.10"})");
  EXPECT_EQ(opened.answer.text, got.answer.text);
  EXPECT_EQ(call("base_open_downloaded", R"({"id":"brimvale","version":"1.10"})").answer.text, got.answer.text);
  // Opening a downloaded base answers with its details but doesn't make it the current one.
  EXPECT_EQ(call("base_current").answer.text, "null");

  // One file gone: listed as changed, and refused when opened.
  fs::remove(package(old) / "base.bps");
  const std::string changed =
      "brimvale@1.9's base.bps is missing, so it can't be used. Download it again when the bases catalogue can be reached.";
  // The damaged base moves from the first list to the second, with its tag, name and reason.
  // Opening it gives the same reason as its error text.
  EXPECT_EQ(call("bases_downloaded").answer.text,
            core::json::to_text(DownloadedBasesView{std::string(kVersion),
                                                    {published_view(cur, kVersion, true)},
                                                    {{"brimvale@1.9", "Brimvale", changed}}}));
  EXPECT_EQ(call("base_open_downloaded", R"({"id":"brimvale","version":"1.9"})").error(),
            error_json("BASE_DOWNLOAD_CHANGED", changed));

  const std::string not_downloaded = "hasn't been downloaded, and the bases catalogue can't be reached to fetch it.";
  EXPECT_EQ(call("base_open_downloaded", R"({"id":"brimvale","version":"3.0"})").error(),
            error_json("BASE_NOT_DOWNLOADED", "brimvale@3.0 " + not_downloaded));
  // An id that tries to leave the folder gets the same answer as one that was never downloaded.
  EXPECT_EQ(call("base_open_downloaded", R"({"id":"../brimvale","version":"1.10"})").error(),
            error_json("BASE_NOT_DOWNLOADED", "../brimvale@1.10 " + not_downloaded));
  EXPECT_NE(call("base_open_downloaded", R"({"id":"brimvale"})").answer.text.find("needs \u201Cversion\u201D"),
            std::string::npos);

  // Intact but for a newer editor: listed as not fitting, refused when opened (named by its key without a name).
  cb::Published needy = cur;
  needy.min_app = "99.0";
  needy.name.reset();
  // Rewrites just the record beside the package; the files keep their sizes and hashes, so the row
  // still counts as downloaded and only the version check fails.
  ASSERT_TRUE(cb::write_published_json(package(cur), url, needy));
  const auto listed = call("bases_downloaded").value();
  const auto& row = checked(listed).find("bases")->as_array()->at(0);
  EXPECT_FALSE(flag(row, "fitsApp"));
  EXPECT_TRUE(flag(row, "downloaded"));
  EXPECT_EQ(call("base_open_downloaded", R"({"id":"brimvale","version":"1.10"})").error(),
            error_json("BASE_NEEDS_NEWER_APP", "brimvale@1.10 needs Tarnwick 99.0 or newer, and this is " +
                                                   std::string(kVersion) + ". Update from Settings \u2192 Updates."));
}

}  // namespace
}  // namespace tw::editor::commands
