/*
 * Runs the client against a fake server on a loopback port, whose handler gives the reply to each
 * request and which records what it was sent. The first cases go through real sockets with
 * redux_request; similar answers are then fed to ResponseReader by hand, so that framing is
 * checked apart from timing. Parsers and percent encoding are called directly, while the typed
 * calls are checked both by what they return and by the ordered list of targets the fake recorded.
 * Some handlers refer to test locals, so changing a local between two calls changes the next
 * reply.
 */
#include "editor/redux/client.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "editor/redux/testing/fake_redux.hpp"
#include "tw-core/platform/child_process.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::redux {
namespace {

using testing::FakeRedux;
using testing::FakeReply;
using testing::FakeRequest;
using testing::http_reply;
using Mode = FakeReply::Mode;

// Long enough that no machine misses it; the cases that end at the deadline
// wait for it by design (the peer never finishes).
constexpr Millis kAnswerLimit{60'000};
// For peers that never finish an answer. The outcome is the same time-out whether or not their
// first bytes came in time, so this can be short.
constexpr Millis kShortDeadline{400};
// A deadline that must pass after the answer's first bytes have arrived.
constexpr Millis kDeadlineAfterData{3'000};

std::string as_text(const core::Bytes& b) { return std::string(b.begin(), b.end()); }


// An answer ends when its announced length is reached, when the stream closes or when time is up.
// A close accepts a short body (5 announced, 3 sent gives "abc"); a deadline accepts one only if
// no length was announced (9 announced, 2 sent gives the system's time-out text).
TEST(ReduxClientTest, ReadsAnswersByTheirLengthTheirEndOrTheDeadline) {
  struct Case {
    const char* name;
    FakeReply reply;
    Millis limit;
    std::uint16_t status;
    std::string body;  // expected body, or the error's text
    bool fails = false;
  };
  // One byte over the cap, and sent without a length, so the reader has to count what arrives
  // instead of refusing an announced size.
  const std::string big(kBodyCap + 1, 'x');
  // A status that isn't a number up to 65535 still counts as an answer: "abc" and 70000 give 0,
  // while "+404" reads as 404. Blanks around the length are skipped, and its 7 cuts the ten bytes
  // sent to "1234567". The long head passes the cap because its first line stands in front of
  // 65,536 filler bytes.
  const Case cases[] = {
      {"length 5, cut after 3", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", Mode::Send}, kAnswerLimit, 200,
       "abc"},
      {"no length, ends at close", http_reply(200, "all of it", false), kAnswerLimit, 200, "all of it"},
      {"no length, ends at the deadline", {"HTTP/1.1 200 OK\r\n\r\npart", Mode::Hold}, kDeadlineAfterData, 200, "part"},
      {"capital header, blanks around 7", {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:   7  \r\n\r\n1234567890", Mode::Send},
       kAnswerLimit, 200, "1234567"},
      {"status not a number", {"HTTP/1.1 abc X\r\nContent-Length: 0\r\n\r\n", Mode::Send}, kAnswerLimit, 0, ""},
      {"status with a plus", {"HTTP/1.1 +404 X\r\nContent-Length: 0\r\n\r\n", Mode::Send}, kAnswerLimit, 404, ""},
      {"status above 65535", {"HTTP/1.1 70000 X\r\nContent-Length: 0\r\n\r\n", Mode::Send}, kAnswerLimit, 0, ""},
      {"closed before the head", {"HTTP/1.1 200 OK\r\n", Mode::Send}, kAnswerLimit, 0, kNoResponse, true},
      {"silent", {"", Mode::Hold}, kShortDeadline, 0, std::strerror(ETIMEDOUT), true},
      {"length known, body short at the deadline", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab", Mode::Hold},
       kShortDeadline, 0, std::strerror(ETIMEDOUT), true},
      {"a head that trickles forever", {"HTTP/1.1 200 OK\r\n", Mode::Trickle}, kShortDeadline, 0,
       std::strerror(ETIMEDOUT), true},
      {"a head past 64 KiB", {"HTTP/1.1 200 OK\r\nX: " + std::string(kHeadCap, 'h'), Mode::Hold}, kAnswerLimit, 0,
       kHeadTooLarge, true},
      {"a body past 64 MiB", http_reply(200, big, false), kAnswerLimit, 0, kBodyTooLarge, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, gone at the end of the round; the handler refers to `c`, which
    // outlives it.
    FakeRedux fake([&](const FakeRequest&) { return c.reply; });
    auto r = redux_request(fake.port(), "GET", "/api/v1/x", {}, c.limit);
    // In a failing case `body` holds the error's text, and `status` isn't looked at.
    if (c.fails) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.body);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(as_text(r->body), c.body);
    }
  }
}

// The same answers cut into pieces of every size: the head's end may fall
// anywhere between two reads.
TEST(ReduxClientTest, TheReaderTakesAnAnswerInAnyPieces) {
  struct Case {
    const char* name;
    std::string answer;
    bool timed_out;                    // how the stream ends when the answer isn't complete
    std::optional<std::string> body;   // none: no answer
  };
  // Where 5 bytes are announced and more follow, the rest is dropped whatever the piece size. The
  // last row has its length line but not the blank line that ends a head, so even a close gives no
  // answer.
  const Case cases[] = {
      {"length 5 then more", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more", false, "hello"},
      {"length 0", "HTTP/1.1 204 No Content\r\ncontent-length: 0\r\n\r\n", false, ""},
      {"5 announced, 3 sent", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", false, "abc"},
      {"5 announced, 3 sent, deadline", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", true, std::nullopt},
      {"no length, closed", "HTTP/1.1 200 OK\r\n\r\nall of it", false, "all of it"},
      {"no length, deadline", "HTTP/1.1 200 OK\r\n\r\nall of it", true, "all of it"},
      {"head never ends", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // From one byte at a time up to the whole answer at once. In pieces of 1 the four bytes that
    // end the head come in four calls; in the largest piece head and body come together.
    for (std::size_t piece = 1; piece <= c.answer.size(); ++piece) {
      ResponseReader reader;
      std::optional<std::expected<ReduxResponse, std::string>> done;
      // Stops at the first result, so the reader gets no bytes after it has answered. substr
      // shortens the last piece where the text ends.
      for (std::size_t at = 0; at < c.answer.size() && !done; at += piece) {
        done = reader.take(std::string_view(c.answer).substr(at, piece));
      }
      // Nothing was settled by the last byte, so the way the stream ends decides: a close and a
      // deadline differ when an announced body is short.
      if (!done) {
        if (auto r = reader.at_end(c.timed_out)) done = std::move(*r);
      }
      ASSERT_EQ(done.has_value(), c.body.has_value()) << c.name << ", pieces of " << piece;
      if (!done) continue;
      ASSERT_TRUE(done->has_value()) << c.name << ": " << done->error();
      EXPECT_EQ(as_text((*done)->body), *c.body) << c.name << ", pieces of " << piece;
      // Taken from the row's own text, since just one row has a status other than 200.
      EXPECT_EQ((*done)->status, c.answer.starts_with("HTTP/1.1 204") ? 204 : 200) << c.name;
    }
  }
  // One piece, one byte over the cap and without a head's end: the reader must refuse it at once
  // instead of asking for more.
  ResponseReader big_head;
  const auto refused = big_head.take(std::string(kHeadCap + 1, 'h'));
  // Two layers: the optional says the reader has finished, and the expected inside it says that it
  // failed.
  ASSERT_TRUE(refused.has_value() && !refused->has_value());
  EXPECT_EQ(refused->error(), kHeadTooLarge);
}

// Whole heads are compared, so an added header, another order or another line end fails here. A
// request without a body still sends Content-Length: 0, and a "?" with nothing behind it stays in
// the target.
TEST(ReduxClientTest, SendsOneHeadWithHostLengthAndClose) {
  FakeRedux fake([](const FakeRequest&) { return http_reply(200, ""); });
  const core::Bytes body{1, 2, 3};
  ASSERT_TRUE(redux_request(fake.port(), "POST", "/api/v1/lua/tw_quit?", body, kAnswerLimit).has_value());
  ASSERT_TRUE(redux_request(fake.port(), "GET", "/api/v1/cd/info", {}, kAnswerLimit).has_value());
  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].head, "POST /api/v1/lua/tw_quit? HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(fake.port()) +
                              "\r\nContent-Length: 3\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[1].head, "GET /api/v1/cd/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(fake.port()) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// With no listener the connect is refused, and the client gives the system's text as its error.
// Comparing with strerror instead of a fixed sentence keeps the test independent of the platform's
// wording.
TEST(ReduxClientTest, NothingListeningIsTheSystemsText) {
  auto r = redux_request(testing::unused_loopback_port(), "GET", "/api/v1/cd/info", {}, kAnswerLimit);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), std::strerror(ECONNREFUSED));
  EXPECT_EQ(redux_unreachable_error(r.error()),
            (core::CommandError{"EMU_UNREACHABLE", std::string("PCSX-Redux didn't answer: ") + std::strerror(ECONNREFUSED)}));
}

TEST(ReduxClientTest, AnAnswerSentBeforeTheUploadEndedStillCounts) {
  // The peer says 404 after the head and never reads: the upload can't
  // finish, and the answer waiting behind it is what counts.
  FakeRedux fake([](const FakeRequest&) { return http_reply(200, ""); });
  // The early 404 differs from the handler's 200, so the status checked below tells which answer
  // was read.
  fake.answer_early("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  // 32 MiB is far more than socket buffers usually hold, so sending stalls while the peer doesn't
  // read.
  const core::Bytes state(32 * 1024 * 1024, 7);
  // The limit bounds each write as well as the answer, so 2 s keeps the stalled upload from
  // holding the test for long.
  auto r = redux_request(fake.port(), "POST", "/api/v1/state-raw", state, Millis{2'000});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 404);
}

// Reading a reply and getting a size from it are separate matters. A missing or null `iso` and an
// empty or missing `TD` read but give no size. A null `id`, a key given twice, a missing `f` or
// text after the object fails the whole reply, while an unknown key such as `extra` is passed
// over.
TEST(ReduxClientTest, ReadsFlowAndCdInfoReplies) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> sectors;  // of a CdInfo that reads
    bool reads;
  };
  // The first row is (41·60+22)·75+5−150 = 186,005 sectors. The next two sit on the border:
  // 0:02:00 is 150 − 150 = 0, which is a size, and 0:01:74 is 149, below 150, which gives none.
  const Case cases[] = {
      {R"({"iso":{"TD":[{"m":41,"s":22,"f":5}]},"id":"SLUS00811","label":"GC","extra":1})", 41u * 4500 + 22 * 75 + 5 - 150,
       true},
      {R"({"iso":{"TD":[{"m":0,"s":2,"f":0}]}})", 0u, true},
      {R"({"iso":{"TD":[{"m":0,"s":1,"f":74}]}})", std::nullopt, true},
      {R"({"iso":{"TD":[]}})", std::nullopt, true},
      {R"({"iso":{}})", std::nullopt, true},
      {R"({"iso":null,"id":"","label":""})", std::nullopt, true},
      {R"({})", std::nullopt, true},
      {R"({"id":null})", std::nullopt, false},
      {R"({"iso":{"TD":[{"m":1,"m":2,"s":0,"f":0}]}})", std::nullopt, false},
      {R"({"iso":{"TD":[{"m":1,"s":0}]}})", std::nullopt, false},
      {R"({"id":"x"} trailing)", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto info = parse_cd_info(c.text);
    ASSERT_EQ(info.has_value(), c.reads);
    if (info) {
      EXPECT_EQ(redux_image_sectors(*info), c.sectors);
    }
  }
  EXPECT_EQ(parse_cd_info(R"({"id":"SLUS00811","label":"GC"})")->id, "SLUS00811");
  // (73·60+22)·75 − 150 = 330,000 sectors.
  EXPECT_EQ(redux_image_sectors(*parse_cd_info(R"({"iso":{"TD":[{"m":73,"s":22,"f":0}]}})")), 330'000u);
  EXPECT_TRUE(parse_flow(R"({"running":true})")->running);
  EXPECT_FALSE(parse_flow(R"({"running":false,"x":[]})")->running);
  // `running` is required and must be a JSON boolean: an empty object fails, and 1 isn't taken for
  // true.
  EXPECT_FALSE(parse_flow(R"({})").has_value());
  EXPECT_FALSE(parse_flow(R"({"running":1})").has_value());
}

// One fake serves all the calls, and `reply_status` and `reply_body` set what the next one gets.
// Each call adds one request to the record, so a call that is added, dropped or moved here needs
// the same change in `expected` below.
TEST(ReduxClientTest, TypedCallsAnswerTheirSentences) {
  std::string reply_body;
  unsigned reply_status = 200;
  FakeRedux fake([&](const FakeRequest&) { return http_reply(reply_status, reply_body); });
  const auto port = fake.port();

  reply_body = R"({"running":true})";
  // An expected equals a plain value only when it holds that value, so an error fails the check
  // without being dereferenced.
  EXPECT_EQ(read_execution_flow(port), true);
  reply_body = "not json";
  EXPECT_FALSE(read_execution_flow(port).has_value());
  reply_status = 500;
  EXPECT_EQ(read_execution_flow(port).error(), "/api/v1/execution-flow answered 500");
  EXPECT_EQ(read_cd_info(port).error(), "/api/v1/cd/info answered 500");
  EXPECT_EQ(resume_execution(port).error(), "execution-flow resume answered 500");
  EXPECT_EQ(read_cd_file(port, "SLUS_008.11;1").error(), "cd/files answered 500");
  EXPECT_EQ(read_screen_still(port).error(), "screen/still answered 500");
  // The sentences above leave the reply's body out; the next two calls quote it with its outer
  // blanks and line end trimmed, so "  no room \n" ends up as "no room".
  reply_body = "  no room \n";
  EXPECT_EQ(post_state_raw(port, {}).error(), "state-raw answered 500: no room");
  EXPECT_EQ(call_lua_handler(port, "GET", "tw_field", "slots=0x801CE800").error(),
            "lua/tw_field answered 500: no room");

  // A 404 has a meaning of its own for some calls: no file, no handler, or false for an endpoint
  // that isn't there. For the still picture it has none and stays an error.
  reply_status = 404;
  EXPECT_EQ(read_cd_file(port, "SLUS_008.11;1").value(), std::nullopt);
  EXPECT_EQ(post_state_raw(port, {}), false);
  EXPECT_EQ(call_lua_handler(port, "GET", "tw_field", "").value(), std::nullopt);
  EXPECT_EQ(lua_load_state(port, "/x"), LoadState::NoHandler);
  EXPECT_EQ(read_screen_still(port).error(), "screen/still answered 404");

  reply_status = 200;
  // For a state load status 200 isn't enough, as the text decides: "ok" is Loaded, "nofile" is
  // NotLoaded.
  reply_body = "ok";
  EXPECT_EQ(lua_load_state(port, "C:\\a b.raw"), LoadState::Loaded);
  reply_body = "nofile";
  EXPECT_EQ(lua_load_state(port, "/tmp/100%.raw"), LoadState::NotLoaded);
  reply_body = "PS-X EXE";
  // value() gives an optional here, so a 200 must hold bytes where the 404 above gave none.
  EXPECT_EQ(read_cd_file(port, "SLUS_008.11;1").value(), core::Bytes(reply_body.begin(), reply_body.end()));
  EXPECT_EQ(post_state_raw(port, {}), true);

  const auto seen = fake.requests();
  // Method and target in one string, so that verb, query, encoding and order are settled by one
  // comparison.
  std::vector<std::string> targets;
  for (const auto& r : seen) targets.push_back(r.method + " " + r.target);
  const std::vector<std::string> expected = {
      "GET /api/v1/execution-flow",
      "GET /api/v1/execution-flow",
      "GET /api/v1/execution-flow",
      "GET /api/v1/cd/info",
      "POST /api/v1/execution-flow?function=resume",
      "GET /api/v1/cd/files?filename=SLUS_008.11;1",
      "GET /api/v1/screen/still",
      "POST /api/v1/state-raw",
      "GET /api/v1/lua/tw_field?slots=0x801CE800",
      "GET /api/v1/cd/files?filename=SLUS_008.11;1",
      "POST /api/v1/state-raw",
      "GET /api/v1/lua/tw_field?",
      "POST /api/v1/lua/tw_load_state?path=/x",
      "GET /api/v1/screen/still",
      "POST /api/v1/lua/tw_load_state?path=C%3A%5Ca%20b.raw",
      "POST /api/v1/lua/tw_load_state?path=/tmp/100%25.raw",
      "GET /api/v1/cd/files?filename=SLUS_008.11;1",
      "POST /api/v1/state-raw",
  };
  EXPECT_EQ(targets, expected);
}

#ifdef TW_CURL
// curl reads what the stand-in answers as the client does, lengths or not.
TEST(ReduxClientTest, CurlReadsTheStandInAsTheClientDoes) {
  // Declared before the fake, so it is destroyed after it and the handler can use it for as long
  // as the fake serves.
  testing::FakeGame game;
  game.files.emplace_back("SLUS_008.11;1", core::Bytes{'P', 'S', '-', 'X'});
  game.flag_areas->emplace_back("0x801C0000", std::vector<std::uint32_t>{0x11, 0x80000000});
  const auto serve_game = testing::game_handler(game);
  // The picture is answered here without a length, so both readers have to go by the close; the
  // other targets go to the game's handler.
  FakeRedux fake([&](const FakeRequest& r) {
    if (r.target == "/api/v1/screen/still") return http_reply(200, "picture bytes", false);
    return serve_game(r);
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(fake.port());
  // Every endpoint the stand-in serves, and one it doesn't (an empty 404).
  const std::pair<const char*, const char*> endpoints[] = {
      {"GET", "/api/v1/execution-flow"},
      {"GET", "/api/v1/cd/info"},
      {"GET", "/api/v1/cd/files?filename=SLUS_008.11;1"},
      {"POST", "/api/v1/cd/patch?sector=16"},
      {"GET", "/api/v1/screen/still"},
      {"GET", "/api/v1/lua/tw_field?slots=0x801CE800"},
      {"GET", "/api/v1/lua/tw_flags?flags=0x801C0000&words=2"},
      {"POST", "/api/v1/lua/tw_warp?slots=0x801CE800&chunk=40&reload="},
      {"POST", "/api/v1/lua/tw_place?slots=0x801CE800&knight=0x80146600&x=1&h=2&z=3"},
      {"GET", "/api/v1/no-such-endpoint"},
  };
  const std::string patch = "sector bytes";
  const core::testing::TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before curl opens it.
  std::ofstream(dir / "patch.bin", std::ios::binary) << patch;
  for (const auto& [method, target] : endpoints) {
    SCOPED_TRACE(target);
    const bool with_body = std::string_view(target).starts_with("/api/v1/cd/patch");
    const core::Bytes body = with_body ? core::Bytes(patch.begin(), patch.end()) : core::Bytes{};
    auto ours = redux_request(fake.port(), method, target, body, kAnswerLimit);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    std::vector<std::string> args{"-s", "-X", method, base + target};
    // --data-binary sends the file's bytes unchanged, so curl and the client upload the same 12
    // bytes.
    if (with_body) args.insert(args.end(), {"--data-binary", "@" + (dir / "patch.bin").string()});
    auto child = core::platform::ChildProcess::spawn(TW_CURL, {.args = args});
    ASSERT_TRUE(child.has_value());
    child->close_stdin();
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    const std::string theirs = core::platform::read_all_fd(child->stdout_fd());
    EXPECT_EQ(child->wait().status, 0);
    EXPECT_EQ(theirs, as_text(ours->body));
  }
  // Both patches arrived whole, at the sector asked.
  const std::lock_guard lock(game.mutex);
  // One entry from the client and one from curl, each for sector 16 with 12 bytes.
  EXPECT_EQ(game.patches, (std::vector<std::pair<std::uint32_t, std::size_t>>{{16, patch.size()}, {16, patch.size()}}));
}
#endif

// Works on bytes, not characters: the two UTF-8 bytes of one accented letter become two escapes.
// "%" is encoded too, so a path that already looks escaped arrives as it was written, and "?",
// "&", "=" and "+" can't change the query.
TEST(ReduxClientTest, PercentEncodesEveryByteButTheUnreserved) {
  EXPECT_EQ(percent_encode_path("C:\\a b.raw"), "C%3A%5Ca%20b.raw");
  EXPECT_EQ(percent_encode_path("AZaz09-._~/"), "AZaz09-._~/");
  EXPECT_EQ(percent_encode_path("%?&=+"), "%25%3F%26%3D%2B");
  EXPECT_EQ(percent_encode_path("\xC3\xA9"), "%C3%A9");
}

// 131,073 bytes are one more than a piece holds, so a second request carries the last byte alone.
// Its sector is 1000 + 131,072 / 2048 = 1064.
TEST(ReduxClientTest, PushesSectorsInPiecesOf64) {
  unsigned status = 200;
  FakeRedux fake([&](const FakeRequest& r) {
    // Only the second piece gets `status`, so the failure set further down comes in the middle of
    // a push.
    return r.target.ends_with("sector=1064&mode=M2_FORM1") ? http_reply(status, " full ") : http_reply(200, "");
  });
  const core::Bytes bytes(131'073, 5);
  ASSERT_TRUE(push_cd_sectors(fake.port(), 1000, bytes).has_value());
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/v1/cd/patch?sector=1000&mode=M2_FORM1");
  EXPECT_EQ(seen[0].body.size(), 131'072u);
  EXPECT_EQ(seen[1].target, "/api/v1/cd/patch?sector=1064&mode=M2_FORM1");
  EXPECT_EQ(seen[1].body.size(), 1u);

  status = 507;
  // The first piece has already been accepted when the second fails, so the error names the sector
  // where the push stopped, not the one where it began.
  EXPECT_EQ(push_cd_sectors(fake.port(), 1000, bytes).error(), "cd/patch at sector 1064 answered 507: full");
  EXPECT_TRUE(push_cd_sectors(fake.port(), 1000, {}).has_value());
  // Two requests from the first push, two from the failed one and none for the empty one.
  EXPECT_EQ(fake.requests().size(), 4u);
}

}  // namespace
}  // namespace tw::editor::redux
