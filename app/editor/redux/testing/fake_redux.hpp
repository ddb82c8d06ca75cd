#pragma once
// A stand-in for the emulator's web server, for tests: a loopback HTTP/1.1
// server taking one request per connection and answering what a handler
// gives, byte for byte, so tests can send the answers a real server might
// (no length, a cut body, an early answer, silence, a trickle).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::editor::redux::testing {

struct FakeRequest {
  std::string method;
  std::string target;  // path with query
  std::string head;    // the whole head as sent
  core::Bytes body;
};

struct FakeReply {
  enum class Mode : std::uint8_t {
    Send,       // read the request's body, send `raw`, close
    Early,      // (answer_early) `raw` after the head alone; the body is never read
    Hold,       // read the body, send `raw`, keep the connection open without a word
    Trickle,    // read the body, send `raw` one byte at a time, then keep sending blanks
  };
  std::string raw;
  Mode mode = Mode::Send;
};

// A loopback port nothing listens on (it was free a moment ago).
std::uint16_t unused_loopback_port();

// "HTTP/1.1 {status} X" with or without Content-Length, then the body.
FakeReply http_reply(unsigned status, std::string body, bool with_length = true);

class FakeRedux {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;
  // Listens on 127.0.0.1:`port` (0: a free port the system gives).
  explicit FakeRedux(Handler handler, std::uint16_t port = 0);
  ~FakeRedux();
  FakeRedux(const FakeRedux&) = delete;
  FakeRedux& operator=(const FakeRedux&) = delete;

  std::uint16_t port() const { return port_; }
  // From now on every request is answered with `raw` as soon as its head
  // has arrived, and its body is never read.
  void answer_early(std::string raw);
  // The requests answered so far, in arrival order.
  std::vector<FakeRequest> requests();
  // Ends every held connection and the server.
  void stop();

 private:
  void serve();
  void answer(int fd);
  bool stopping();

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<FakeRequest> requests_;
  std::optional<std::string> early_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tw::editor::redux::testing

namespace tw::editor::redux::testing {

// What the stand-in's emulator shows: its execution flow, its disc, the
// disc's files and the handler script's field-state reply. The answers are
// read under the game's own lock at each request, so a test may change
// them between calls.
struct FakeGame {
  std::mutex mutex;
  bool running = true;
  std::string id = "SLUS00811";
  std::string label = "GUARDIANS CRUSADE";
  std::vector<std::pair<std::string, core::Bytes>> files;  // by name with its ";1"
  std::optional<std::string> field = "39 36,37,38,39 1,1,1,1 0 0 1";  // none: no script
  // tw_flags: the words at each "flags=" address (as sent); none: no handler.
  std::optional<std::vector<std::pair<std::string, std::vector<std::uint32_t>>>> flag_areas =
      std::vector<std::pair<std::string, std::vector<std::uint32_t>>>{};
  std::optional<std::string> flags_reply;  // answers every tw_flags with this text instead
  // tw_warp: "busy" this many times, then "ok", after which the field state
  // shows the game arrived (while `warp_arrives` is false, in a transition
  // that never ends); none: no handler.
  std::optional<int> busy_warps = 0;
  bool warp_arrives = true;
  // tw_place: "busy" this many times, then "ok"; none: no handler.
  std::optional<int> busy_places = 0;
  // screen/still: the picture's bytes; none: 404.
  std::optional<std::string> still;
  // cd/info's image size in sectors; none: the reply has no `iso`.
  std::optional<std::uint32_t> image_sectors = 186'005;
  // cd/patch: each request's first sector and byte count, in arrival order.
  std::vector<std::pair<std::uint32_t, std::size_t>> patches;
  // tw_warp: each request's query, in arrival order.
  std::vector<std::string> warps;
};

// A handler answering execution-flow, cd/info, cd/files and the script's
// tw_field, tw_flags, tw_warp and tw_place from the game, 404 for anything else.
FakeRedux::Handler game_handler(FakeGame& game);

}  // namespace tw::editor::redux::testing
