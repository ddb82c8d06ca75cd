/*
 * Runs a loopback HTTP server for tests, and supplies a handler that imitates the emulator's web
 * API from a FakeGame. An acceptor thread starts one thread per connection, which reads a request,
 * records it, takes its reply from the handler or the early answer, and then closes or holds the
 * socket. mutex_ guards the stop flag, the recorded requests and the early answer, and changed_
 * wakes held connections at the end. The game has its own lock, taken by the handler while it
 * builds an answer.
 */
#include "editor/redux/testing/fake_redux.hpp"

#include <sys/socket.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "editor/platform/loopback_socket.hpp"

namespace tw::editor::redux::testing {

namespace {

namespace pf = tw::editor::platform;

// Covers a whole request: answer() makes one deadline of it for head and body, so slow chunks do
// not extend it.
constexpr auto kFakeReadLimit = std::chrono::seconds(60);

// The announced body length of a request head (0 without one).
std::size_t fake_request_length(std::string_view head) {
  // Header names are case-insensitive, hence the lowered copy. The line break in the search keeps
  // X-Content-Length from matching.
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the searched text with its line break. strtoull skips the blank after the
  // colon and stops at the line's end; a value without digits gives 0.
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

std::uint16_t unused_loopback_port() {
  auto l = pf::listen_loopback(0);
  if (!l) throw std::runtime_error("no free port: " + l.error().text);
  const std::uint16_t port = l->port;
  pf::close_socket(l->fd);
  return port;
}

FakeReply http_reply(unsigned status, std::string body, bool with_length) {
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  // Without a length, the client learns where the body ends from the connection closing.
  if (with_length) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n" + body;
  return FakeReply{std::move(raw)};
}

FakeRedux::FakeRedux(Handler handler, std::uint16_t port) : handler_(std::move(handler)) {
  auto listening = pf::listen_loopback(port);
  if (!listening) throw std::runtime_error("fake server: " + listening.error().text);
  listener_ = listening->fd;
  port_ = listening->port;
  acceptor_ = std::thread([this] { serve(); });
}

FakeRedux::~FakeRedux() { stop(); }

bool FakeRedux::stopping() {
  const std::lock_guard lock(mutex_);
  return stop_;
}

void FakeRedux::stop() {
  {
    // Set under the lock, so a held connection cannot test stop_ and then miss the notification
    // before it starts waiting.
    const std::lock_guard lock(mutex_);
    // True after a completed stop(), so the destructor's later call does not close the listener
    // twice.
    if (stop_ && !acceptor_.joinable()) return;
    stop_ = true;
  }
  changed_.notify_all();
  // Wakes the acceptor with a connection of our own.
  if (auto wake = pf::connect_loopback(port_, std::chrono::seconds(60))) pf::close_socket(*wake);
  // The acceptor ends first: it appends to connections_ without a lock, so the vector may be
  // walked only after this join.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& t : connections_) t.join();
  connections_.clear();
  pf::close_socket(listener_);
}

void FakeRedux::answer_early(std::string raw) {
  const std::lock_guard lock(mutex_);
  early_ = std::move(raw);
}

std::vector<FakeRequest> FakeRedux::requests() {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void FakeRedux::serve() {
  for (;;) {
    const int fd = pf::accept_connection(listener_);
    // Tested after the accept, where the thread sleeps; the socket may be the wake-up connection
    // from stop().
    if (stopping()) {
      if (fd != pf::kNoSocket) pf::close_socket(fd);
      return;
    }
    if (fd == pf::kNoSocket) continue;
    connections_.emplace_back([this, fd] { answer(fd); });
  }
}

void FakeRedux::answer(int fd) {
  std::string buffer;
  char chunk[16'384];
  const auto deadline = pf::SocketClock::now() + kFakeReadLimit;
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    auto got = pf::read_some(fd, chunk, sizeof chunk, deadline);
    if (!got || *got == 0) {
      pf::close_socket(fd);
      return;
    }
    buffer.append(chunk, *got);
    // Searches the whole buffer, as the blank line may be split between two reads. Bytes after it
    // already belong to the body.
    head_end = buffer.find("\r\n\r\n");
  }
  FakeRequest request;
  request.head = buffer.substr(0, head_end + 4);
  const auto first_space = request.head.find(' ');
  const auto second_space = request.head.find(' ', first_space + 1);
  request.method = request.head.substr(0, first_space);
  request.target = request.head.substr(first_space + 1, second_space - first_space - 1);
  const std::size_t length = fake_request_length(request.head);

  std::optional<std::string> early;
  {
    const std::lock_guard lock(mutex_);
    early = early_;
  }
  if (!early) {
    std::string body = buffer.substr(head_end + 4);
    while (body.size() < length) {
      auto got = pf::read_some(fd, chunk, sizeof chunk, deadline);
      // A body cut short is still recorded and passed to the handler with what arrived.
      if (!got || *got == 0) break;
      body.append(chunk, *got);
    }
    request.body.assign(body.begin(), body.end());
  }
  {
    // Recorded before the reply is written, so a client holding its answer finds its request in
    // requests().
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // The handler runs without mutex_, so calls for several connections may overlap and must guard
  // their own state.
  const FakeReply reply = early ? FakeReply{*early, FakeReply::Mode::Early} : handler_(request);
  switch (reply.mode) {
    case FakeReply::Mode::Send:
      (void)pf::write_all(fd, reply.raw, std::chrono::seconds(60));
      break;
    // Shutting just the sending side shows the client the end of the reply while its body stays
    // unread. A full close with unread data could reset the connection and lose the reply.
    case FakeReply::Mode::Early:
      (void)pf::write_all(fd, reply.raw, std::chrono::seconds(60));
      ::shutdown(fd, SHUT_WR);
      break;
    case FakeReply::Mode::Hold:
      (void)pf::write_all(fd, reply.raw, std::chrono::seconds(60));
      break;
    case FakeReply::Mode::Trickle:
      for (const char c : reply.raw) {
        if (!pf::write_all(fd, std::string_view(&c, 1), std::chrono::seconds(60))) break;
      }
      break;
  }
  if (reply.mode != FakeReply::Mode::Send) {
    // Held until the test ends; a trickle keeps sending until the client goes.
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (reply.mode == FakeReply::Mode::Trickle) {
        // Unlocked during the write, which may block, so stop() can take the mutex. The wait below
        // spaces the blanks 20 ms apart and ends early on a stop.
        lock.unlock();
        const bool sent = pf::write_all(fd, " ", std::chrono::seconds(60)).has_value();
        lock.lock();
        if (!sent) break;
        changed_.wait_for(lock, std::chrono::milliseconds(20));
      } else {
        changed_.wait(lock);
      }
    }
  }
  pf::close_socket(fd);
}

}  // namespace tw::editor::redux::testing

namespace tw::editor::redux::testing {

namespace {

// The value of `key` in the target's query ("" when absent).
std::string fake_query_value(std::string_view target, std::string_view key) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // The equals sign must follow the key, so flags does not match flags2=1; the size test keeps
    // that index in range. The value is returned as sent, without percent-decoding.
    if (item.starts_with(key) && item.size() > key.size() && item[key.size()] == '=') {
      return std::string(item.substr(key.size() + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

FakeRedux::Handler game_handler(FakeGame& game) {
  // Holds the game by reference, so the game must outlive the server's threads.
  return [&game](const FakeRequest& r) {
    const std::lock_guard lock(game.mutex);
    const std::string_view target = r.target;
    if (r.method == "GET" && target == "/api/v1/execution-flow") {
      return http_reply(200, std::string(R"({"running":)") + (game.running ? "true" : "false") + "}");
    }
    if (r.method == "GET" && target == "/api/v1/cd/info") {
      std::string iso;
      if (game.image_sectors) {
        // Adds 150 frames, two seconds at 75 a second. The default 186,005 becomes 186,155: 41
        // minutes (184,500), 22 seconds (1,650) and 5 frames.
        const std::uint32_t frames = *game.image_sectors + 150;
        iso = R"("iso":{"TD":[{"m":)" + std::to_string(frames / 4500) + R"(,"s":)" + std::to_string(frames / 75 % 60) +
              R"(,"f":)" + std::to_string(frames % 75) + "}]},";
      }
      return http_reply(200, "{" + iso + R"("id":")" + game.id + R"(","label":")" + game.label + R"("})");
    }
    if (r.method == "POST" && target.starts_with("/api/v1/cd/patch?")) {
      // The leading 0 makes a missing sector read as 0, where stoul would throw on an empty
      // string; 0123 is still decimal 123.
      game.patches.emplace_back(std::stoul("0" + fake_query_value(target, "sector")), r.body.size());
      return http_reply(200, "");
    }
    constexpr std::string_view kFiles = "/api/v1/cd/files?filename=";
    if (r.method == "GET" && target.starts_with(kFiles)) {
      for (const auto& [name, bytes] : game.files) {
        if (name == target.substr(kFiles.size())) return http_reply(200, std::string(bytes.begin(), bytes.end()));
      }
      return http_reply(404, "no such file");
    }
    // An unset optional makes the condition false and the request falls through to the final 404,
    // as in the script routes below.
    if (r.method == "GET" && target == "/api/v1/screen/still" && game.still) return http_reply(200, *game.still);
    if (r.method == "GET" && target.starts_with("/api/v1/lua/tw_field?") && game.field) {
      return http_reply(200, *game.field);
    }
    if (r.method == "GET" && target.starts_with("/api/v1/lua/tw_flags?") && game.flag_areas) {
      if (game.flags_reply) return http_reply(200, *game.flags_reply);
      const std::string address = fake_query_value(target, "flags");
      const std::size_t words = std::stoul("0" + fake_query_value(target, "words"));
      std::string text;
      for (const auto& [at, area] : *game.flag_areas) {
        if (at != address) continue;
        // Stops at the area's end too: 5 words asked of an area holding 1 and 0x20 give "00000001
        // 00000020". An unknown address gives an empty 200 reply.
        for (std::size_t i = 0; i < words && i < area.size(); ++i) {
          char word[16];
          std::snprintf(word, sizeof word, "%s%08x", text.empty() ? "" : " ", area[i]);
          text += word;
        }
      }
      return http_reply(200, text);
    }
    if (r.method == "POST" && target.starts_with("/api/v1/lua/tw_warp?") && game.busy_warps) {
      // Recorded before the busy test, so attempts answered "busy" are listed too.
      game.warps.emplace_back(target.substr(target.find('?') + 1));
      if (*game.busy_warps > 0) {
        --*game.busy_warps;
        return http_reply(200, "busy");
      }
      if (game.warp_arrives) {
        const unsigned long chunk = std::stoul("0" + fake_query_value(target, "chunk"));
        std::string ids;
        // Chunk 39 lands in slot 39 % 4 = 3, giving 65535,65535,65535,39. The new field is set
        // even if the game had none.
        for (unsigned long slot = 0; slot < 4; ++slot) {
          ids += (slot == 0 ? "" : ",") + std::to_string(slot == chunk % 4 ? chunk : 65535);
        }
        game.field = std::to_string(chunk) + " " + ids + " 1,1,1,1 0 0 1";
      } else if (game.field) {
        // The warp starts a transition that never ends.
        std::vector<std::string> words;
        for (std::size_t at = 0; at <= game.field->size();) {
          const std::size_t space = std::min(game.field->find(' ', at), game.field->size());
          words.push_back(game.field->substr(at, space - at));
          at = space + 1;
        }
        // The default field becomes "39 36,37,38,39 1,1,1,1 0 128 1"; a text without exactly six
        // words is left alone.
        if (words.size() == 6) game.field = words[0] + " " + words[1] + " " + words[2] + " 0 128 " + words[5];
      }
      return http_reply(200, "ok");
    }
    // Counts down as a warp does, but neither records the request nor changes the field.
    if (r.method == "POST" && target.starts_with("/api/v1/lua/tw_place?") && game.busy_places) {
      if (*game.busy_places > 0) {
        --*game.busy_places;
        return http_reply(200, "busy");
      }
      return http_reply(200, "ok");
    }
    return http_reply(404, "");
  };
}

}  // namespace tw::editor::redux::testing
