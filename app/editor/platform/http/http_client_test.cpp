/*
 * Runs the HTTPS client against a fake server on the loopback address, over real sockets and TLS.
 * The fixture gives each of its tests a fresh folder and server, and the server's certificate
 * becomes the client's only trusted root. Tests first register content and a behaviour per path,
 * then call fetch(), which performs one blocking GET and records what the handlers saw. Result,
 * head and body are checked separately, because a failed transfer may already have delivered some
 * of them. Timing tests pit a short time-out against a much longer delay, so the elapsed time
 * tells which limit ended the request.
 */
#include "editor/platform/http/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "test-tools/https/fake_https_server.hpp"

namespace tw::editor::http {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tw::testing::Behaviour;
using tw::testing::FakeHttpsServer;

// Far above any normal time: a wait that reaches it hangs. Time-outs under
// test are short, and whatever they are told apart from takes longer than this.
constexpr auto kLimit = 60s;

// The fixed seed gives the same bytes in every run, so a mismatch can be reproduced. Each 32-bit
// draw is cut to its low 8 bits.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void write_file(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Starts from a default Behaviour and lets the callable change only the fields that matter. The
// callable must take its argument by reference, or it would alter a copy and the defaults would be
// returned.
template <typename F>
Behaviour with(F set) {
  Behaviour b;
  set(b);
  return b;
}

struct Fetched {
  std::expected<void, Failure> result;
  std::optional<Head> head;
  // Counted apart from `head`, which a second call would merely overwrite.
  int heads = 0;
  std::vector<std::uint8_t> body;
  int chunks = 0;
  // Stays set once an empty piece is seen. Such a piece adds nothing to `body`, so comparing the
  // bytes would not reveal it.
  bool empty_chunk = false;
};

// Where the handlers answer Stop; the default lets the transfer run to its end.
struct StopAt {
  bool at_head = false;
  int after_chunks = 0;  // 0 = never
};

// Both handlers write into the local result by reference, which works because get() blocks until
// the transfer is over. On a failure, `head` and `body` keep what arrived before it.
Fetched fetch(Client& client, const std::string& url, StopAt stop = {}) {
  Fetched f;
  f.result = client.get(
      url,
      [&](const Head& head) {
        f.head = head;
        ++f.heads;
        return stop.at_head ? Flow::Stop : Flow::Continue;
      },
      [&](std::span<const std::uint8_t> piece) {
        if (piece.empty()) f.empty_chunk = true;
        f.body.insert(f.body.end(), piece.begin(), piece.end());
        ++f.chunks;
        // The piece is stored and counted before this test, so after_chunks = 1 stops on the first
        // piece with its bytes already in `body`.
        return stop.after_chunks != 0 && f.chunks >= stop.after_chunks ? Flow::Stop : Flow::Continue;
      });
  return f;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("tw_http_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left this folder behind; removing one that does not exist is
    // no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root" / "sub");
    // Only the "root" subfolder is served. The certificate, and the secret file of a later test,
    // lie beside it in dir_. The certificate is written here because options() names that file for
    // every client.
    server_ = std::make_unique<FakeHttpsServer>(dir_ / "root");
    server_->write_certificate(dir_ / "ca.pem");
  }
  void TearDown() override {
    // The server goes first, since its root folder is inside the one being deleted.
    server_.reset();
    fs::remove_all(dir_);
  }

  // The default read time-out is the test limit, so tests about something else do not trip over a
  // short one.
  ClientOptions options(std::chrono::milliseconds read_timeout = kLimit) const {
    ClientOptions o;
    o.user_agent = "tw-http-test/1";
    o.connect_timeout = kLimit;
    o.read_timeout = read_timeout;
    o.ca_file = (dir_ / "ca.pem").string();
    return o;
  }

  Client client(const ClientOptions& o) const {
    auto c = Client::create(o);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }

  std::string url(const std::string& path) const { return server_->base_url() + path; }

  fs::path dir_;
  std::unique_ptr<FakeHttpsServer> server_;
};

TEST_F(HttpClientTest, BodyArrivesInNonEmptyChunksEqualToTheFile) {
  const auto big = pattern(300 * 1024);
  server_->put("/big.bin", big);
  write_file(dir_ / "root" / "sub" / "disk.txt", "from the folder");
  auto c = client(options());

  // The query reaches the server but takes no part in finding the content: the hit is counted
  // under "/big.bin" below.
  auto f = fetch(c, url("/big.bin?v=1"));
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  ASSERT_TRUE(f.head);
  EXPECT_EQ(f.heads, 1);
  EXPECT_EQ(f.head->status, 200u);
  // Comparing the optional with a plain value also fails when no length was recorded.
  EXPECT_EQ(f.head->content_length, big.size());
  EXPECT_EQ(f.body, big);
  // 300 KiB in a single piece would mean the body had been gathered in memory before being handed
  // over.
  EXPECT_GT(f.chunks, 1);
  EXPECT_FALSE(f.empty_chunk);
  EXPECT_EQ(server_->hits("/big.bin"), 1u);

  // The same client again (connection reused), now from the root folder.
  f = fetch(c, url("/sub/disk.txt"));
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  EXPECT_EQ(std::string(f.body.begin(), f.body.end()), "from the folder");
}

// An HTTP error status is still a complete answer: get() succeeds, and the caller has to look at
// the status in the head.
TEST_F(HttpClientTest, MissingFileIsA404HeadNotAFailure) {
  auto c = client(options());
  const auto f = fetch(c, url("/nothing-here"));
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  ASSERT_TRUE(f.head);
  EXPECT_EQ(f.head->status, 404u);
  EXPECT_EQ(reason_phrase(f.head->status), "Not Found");
  EXPECT_EQ(f.chunks, 0);

  // An error answer may carry a body, and it goes through the chunk handler like any other.
  server_->put("/broken", std::string("oops"));
  server_->set_behaviour("/broken", with([](Behaviour& b) { b.status = 503; }));
  const auto g = fetch(c, url("/broken"));
  ASSERT_TRUE(g.result.has_value());
  EXPECT_EQ(g.head->status, 503u);
  EXPECT_EQ(std::string(g.body.begin(), g.body.end()), "oops");
}

TEST(HttpReasonPhrase, KnownAndUnknownStatuses) {
  // 299 and 306 lie between known codes yet have no phrase, so the lookup must match the exact
  // code rather than its hundreds. 0 and 600 cover values outside the usual range.
  const std::pair<unsigned, std::string_view> cases[] = {
      {100, "Continue"},     {200, "OK"},
      {206, "Partial Content"}, {301, "Moved Permanently"},
      {308, "Permanent Redirect"}, {404, "Not Found"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"},
      {511, "Network Authentication Required"}, {0, "<unknown status code>"},
      {299, "<unknown status code>"}, {306, "<unknown status code>"},
      {600, "<unknown status code>"},
  };
  for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST_F(HttpClientTest, ContentLengthOnlyWhenSent) {
  const auto bytes = pattern(50'000, 7);
  server_->put("/f", bytes);
  auto c = client(options());
  // The second pass sends no length, so the end of the body must be found without one and the same
  // 50,000 bytes must still come out.
  for (const bool chunked : {false, true}) {
    server_->set_behaviour("/f", with([&](Behaviour& b) { b.no_content_length = chunked; }));
    const auto f = fetch(c, url("/f"));
    ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
    if (chunked) {
      EXPECT_FALSE(f.head->content_length);
    } else {
      EXPECT_EQ(f.head->content_length, bytes.size());
    }
    EXPECT_EQ(f.body, bytes) << chunked;
    EXPECT_FALSE(f.empty_chunk);
  }
}

TEST_F(HttpClientTest, HandlerStopEndsTheTransferWithSuccess) {
  server_->put("/slow", pattern(2'000'000));
  // 100 s to send in full: a stop that did not abort would show.
  server_->set_behaviour("/slow", with([](Behaviour& b) { b.bytes_per_second = 20'000; }));
  auto c = client(options());

  const auto started = std::chrono::steady_clock::now();
  auto f = fetch(c, url("/slow"), StopAt{.at_head = true, .after_chunks = 0});
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  EXPECT_EQ(f.heads, 1);
  EXPECT_EQ(f.chunks, 0);

  // Exactly one piece is expected, so the handler must not be called again after it has answered
  // Stop.
  f = fetch(c, url("/slow"), StopAt{.at_head = false, .after_chunks = 1});
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  EXPECT_EQ(f.chunks, 1);
  // The clock covers both stopped transfers together. Sending either one in full would take 100 s
  // and overrun the 60 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);

  // The client is still usable afterwards.
  server_->put("/small", std::string("ok"));
  f = fetch(c, url("/small"));
  ASSERT_TRUE(f.result.has_value());
  EXPECT_EQ(std::string(f.body.begin(), f.body.end()), "ok");
}

TEST_F(HttpClientTest, ReadTimeOutIsTheLongestSilence) {
  server_->put("/stall", std::string("never"));
  server_->set_behaviour("/stall", with([](Behaviour& b) { b.stall = true; }));
  server_->put("/late-body", std::string("late"));
  // The body is held back for 120 s, so an end within 60 s can only come from the client's 300 ms
  // time-out.
  server_->set_behaviour("/late-body", with([](Behaviour& b) { b.stall_body_after_head = 2 * kLimit; }));
  const auto trickled = pattern(20'000, 3);
  server_->put("/trickle", trickled);
  // 2.5 s in all, in pieces 50 ms apart: longer than the time-out, never
  // silent for it (a twentieth of it) even on a busy machine.
  server_->set_behaviour("/trickle", with([](Behaviour& b) { b.bytes_per_second = 8000; }));
  // The short time-out serves the two stalls. The trickle gets 1 s, which leaves room for delays
  // between its 50 ms pieces.
  auto c = client(options(300ms));
  auto patient = client(options(1s));

  auto started = std::chrono::steady_clock::now();
  auto f = fetch(c, url("/stall"));
  ASSERT_FALSE(f.result.has_value());
  EXPECT_EQ(f.result.error().kind, FailureKind::Timeout) << f.result.error().description;
  // The silence began before any answer, so there is no head. The late body below differs: its
  // head is delivered and the request still fails.
  EXPECT_FALSE(f.head);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);

  started = std::chrono::steady_clock::now();
  f = fetch(c, url("/late-body"));
  ASSERT_FALSE(f.result.has_value());
  EXPECT_EQ(f.result.error().kind, FailureKind::Timeout);
  ASSERT_TRUE(f.head);
  EXPECT_EQ(f.head->status, 200u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);

  started = std::chrono::steady_clock::now();
  f = fetch(patient, url("/trickle"));
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
  EXPECT_EQ(f.body, trickled);
  // The transfer must outlast the 1 s time-out, otherwise its success would not show that the
  // limit applies to silence and not to the whole request.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(HttpClientTest, SilentHandshakeIsAConnectTimeOut) {
  // Listens (the kernel completes TCP) but never answers the TLS hello.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0 from the initialiser, so bind() picks a free one and getsockname() reads it
  // back for the address below.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

  ClientOptions o = options(2 * kLimit);  // a missed connect time-out would end on this one
  o.connect_timeout = 300ms;
  auto c = client(o);
  const auto started = std::chrono::steady_clock::now();
  const auto f = fetch(c, "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
  ASSERT_FALSE(f.result.has_value());
  // The TLS handshake counts towards the connect time, but running out of it is reported as
  // Timeout; Connect is for attempts that fail outright.
  EXPECT_EQ(f.result.error().kind, FailureKind::Timeout) << f.result.error().description;
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);
  ::close(listener);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectFailure) {
  server_->put("/x", std::string("x"));
  server_->stop();
  auto c = client(options());
  auto f = fetch(c, url("/x"));
  ASSERT_FALSE(f.result.has_value());
  EXPECT_EQ(f.result.error().kind, FailureKind::Connect) << f.result.error().description;
  EXPECT_FALSE(f.result.error().description.empty());

  // The same client is used again: a refused connection must not leave it unable to connect once
  // the server is back.
  server_->start();
  f = fetch(c, url("/x"));
  ASSERT_TRUE(f.result.has_value()) << f.result.error().description;
}

TEST_F(HttpClientTest, UntrustedCertificateIsAConnectFailure) {
  server_->put("/x", std::string("x"));
  // Supplies a well-formed root that did not issue the certificate of the server being contacted.
  FakeHttpsServer other;
  other.write_certificate(dir_ / "other.pem");

  ClientOptions system_roots = options();
  // An empty path selects the system's roots, which do not include the test server's.
  system_roots.ca_file.clear();
  ClientOptions other_root = options();
  other_root.ca_file = (dir_ / "other.pem").string();
  for (const auto& o : {system_roots, other_root}) {
    auto c = client(o);
    const auto f = fetch(c, url("/x"));
    ASSERT_FALSE(f.result.has_value()) << o.ca_file;
    EXPECT_EQ(f.result.error().kind, FailureKind::Connect) << f.result.error().description;
    EXPECT_FALSE(f.head);
  }
  // The handshake is refused before the request is sent, so the server never counts one.
  EXPECT_EQ(server_->total_hits(), 0u);
}

TEST_F(HttpClientTest, RefusesPlainAndUnusableAddresses) {
  auto c = client(options());
  for (const std::string& address : {"http://127.0.0.1:" + std::to_string(server_->port()) + "/x",
                                    std::string("file:///etc/hostname"), std::string("not a url"),
                                    url(std::string("/x\0.evil", 7))}) {
    const auto f = fetch(c, address);
    ASSERT_FALSE(f.result.has_value()) << address;
    EXPECT_EQ(f.result.error().kind, FailureKind::Other) << address << ": " << f.result.error().description;
    EXPECT_FALSE(f.result.error().description.empty());
  }
}

TEST_F(HttpClientTest, CutBodyIsAnOtherFailureAfterTheDeliveredBytes) {
  const auto bytes = pattern(10'000, 5);
  server_->put("/cut", bytes);
  auto c = client(options());
  // With a length, 4,000 of the announced 10,000 bytes show the cut. Without one, the client must
  // notice that the body never ended properly and not take the closed connection for its end.
  for (const bool chunked : {false, true}) {
    server_->set_behaviour("/cut", with([&](Behaviour& b) {
      b.cut_after = 4000;
      b.no_content_length = chunked;
    }));
    const auto f = fetch(c, url("/cut"));
    ASSERT_FALSE(f.result.has_value()) << chunked;
    EXPECT_EQ(f.result.error().kind, FailureKind::Other) << f.result.error().description;
    ASSERT_TRUE(f.head);
    if (!chunked) {
      EXPECT_EQ(f.head->content_length, bytes.size());
    }
    // The bytes before the cut have already been handed over, so a caller must treat what it
    // stored as incomplete when get() fails.
    EXPECT_EQ(f.body, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4000)) << chunked;
  }
}

TEST_F(HttpClientTest, RootFolderNeverServesOutsideIt) {
  write_file(dir_ / "secret.txt", "secret");
  write_file(dir_ / "root" / "inside.txt", "inside");
  // The link's own path is inside the root while its target is not, so checking the requested path
  // alone would let it through.
  fs::create_symlink(dir_ / "secret.txt", dir_ / "root" / "link.txt");
  auto c = client(options());

  auto f = fetch(c, url("/sub/%2e%2e/inside.txt"));
  ASSERT_TRUE(f.result.has_value());
  EXPECT_EQ(f.head->status, 404u) << "a dot segment is refused, even one that stays inside";
  // "%69" is "i". This shows that escapes are decoded, so the 404s below are refusals and not just
  // names that were never decoded.
  f = fetch(c, url("/%69nside.txt"));
  ASSERT_TRUE(f.result.has_value());
  EXPECT_EQ(f.head->status, 200u);
  EXPECT_EQ(std::string(f.body.begin(), f.body.end()), "inside");

  // Covers plain and escaped dot segments, escaped slashes, the link, broken escapes, a zero byte
  // and folders. For example "/sub/..%2f..%2fsecret.txt" decodes to "/sub/../../secret.txt", which
  // climbs from root/sub to the secret file beside the root.
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/sub/..%2f..%2fsecret.txt",
                           "/sub%2f%2e%2e%2f%2e%2e%2fsecret.txt", "/link.txt", "/%", "/%2", "/%zz", "/inside.txt%00",
                           "/", "/sub"}) {
    f = fetch(c, url(path));
    ASSERT_TRUE(f.result.has_value()) << path;
    EXPECT_EQ(f.head->status, 404u) << path;
    EXPECT_TRUE(f.body.empty()) << path;
  }
}

TEST_F(HttpClientTest, StopEndsStalledConnectionsPromptly) {
  server_->put("/stall", std::string("never"));
  server_->set_behaviour("/stall", with([](Behaviour& b) { b.stall = true; }));

  // One connection that never even starts TLS, one request stalled for good.
  const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server_->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Runs on its own thread because fetch() blocks. Its read time-out is 120 s, so an end within
  // the 60 s limit must come from the server's stop. The loop below waits for the hit, so that the
  // request is really stalled when stop() is called.
  auto pending = std::async(std::launch::async, [&] {
    auto c = client(options(2 * kLimit));
    return fetch(c, url("/stall"));
  });
  while (server_->hits("/stall") == 0) std::this_thread::sleep_for(10ms);

  // Other requests are served meanwhile.
  server_->put("/ok", std::string("ok"));
  // A separate client with its own connection, since the first one is busy on the other thread.
  auto c = client(options());
  ASSERT_TRUE(fetch(c, url("/ok")).result.has_value());

  const auto started = std::chrono::steady_clock::now();
  server_->stop();  // without waiting for the stalled request's time-out
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);
  // Waits for the stalled fetch to return; the check after it uses the same start time, so
  // stopping and returning share one limit.
  const auto f = pending.get();
  EXPECT_FALSE(f.result.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit);
  ::close(raw);
}

TEST(HttpCaFileFromEnv, ReadsTheVariable) {
  ::setenv("TW_TLS_CA_FILE", "/tmp/roots.pem", 1);
  EXPECT_EQ(ca_file_from_env(), "/tmp/roots.pem");
  ::setenv("TW_TLS_CA_FILE", "", 1);
  // A variable set to nothing counts as not set, which leaves the system's roots in use.
  EXPECT_EQ(ca_file_from_env(), "");
  ::unsetenv("TW_TLS_CA_FILE");
  EXPECT_EQ(ca_file_from_env(), "");
}

}  // namespace
}  // namespace tw::editor::http
