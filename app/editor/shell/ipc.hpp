#pragma once
// What passes between the page transport and the command dispatcher: a call
// with its arguments and the window it came from, the one-time answer to it,
// the call's channels, and the events every window receives. JSON travels as
// text here; the transport and the dispatcher each read it their own way.
//
// A dispatcher plugs in as a CommandHandler:
//
//   server.set_command_handler([](Call call, Responder reply) {
//     if (call.command != "dev_log") return false;     // "Command … not found"
//     reply.resolve("null");
//     return true;
//   });
//
// The handler runs on a worker thread of the transport, never on the
// window's thread, so an inline command may block that worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw::editor::shell {

using Bytes = std::vector<std::uint8_t>;

// The connection a call arrived on, as its answers and channels see it.
// The transport implements it; a test may implement it to record answers.
// Every member may be called from any thread; once the connection is gone
// they do nothing.
class CallLink {
 public:
  virtual ~CallLink() = default;
  virtual void resolve(std::uint32_t call_id, std::string json_value) = 0;
  virtual void resolve_bytes(std::uint32_t call_id, Bytes bytes) = 0;
  virtual void reject(std::uint32_t call_id, std::string command_error_json) = 0;
  virtual void reject_text(std::uint32_t call_id, std::string text) = 0;
  virtual void channel_json(std::uint32_t channel, std::string json) = 0;
  virtual void channel_bytes(std::uint32_t channel, Bytes bytes) = 0;
  // Runs `done` once when the connection closes, at once when it has; a
  // link that never closes never runs it. It runs on no lock of the link.
  virtual void when_closed(std::function<void()> done) { (void)done; }
  // The connection itself, for a link that wraps another.
  virtual const CallLink* connection() const { return this; }
};

// A channel the page made for one call (the argument `{"__channel": K}`).
// Messages reach the page in the order they were sent; a copy of the handle
// sends on the same channel. Sends after the page went away are dropped.
class Channel {
 public:
  Channel() = default;  // sends nowhere
  Channel(std::shared_ptr<CallLink> link, std::uint32_t id) : link_(std::move(link)), id_(id) {}

  std::uint32_t id() const { return id_; }
  // The connection it sends on (null for a channel that sends nowhere).
  const std::shared_ptr<CallLink>& link() const { return link_; }
  void send_json(std::string json) const {
    if (link_) link_->channel_json(id_, std::move(json));
  }
  void send_bytes(Bytes bytes) const {
    if (link_) link_->channel_bytes(id_, std::move(bytes));
  }

 private:
  std::shared_ptr<CallLink> link_;
  std::uint32_t id_ = 0;
};

// The arguments of a call: the JSON text of the arguments object, exactly
// as the page wrote it ("{}" when it sent none).
struct JsonPayload {
  std::string text;
};

// A raw-bytes call: the bytes and the headers the page sent with them.
// Header names are lower-case.
struct RawPayload {
  Bytes bytes;
  std::map<std::string, std::string> headers;
};

struct Call {
  std::string command;
  std::variant<JsonPayload, RawPayload> payload;
  std::string window_label;  // the calling window: "main", "play"
  std::shared_ptr<CallLink> link;

  const std::string* json_args() const {
    auto* p = std::get_if<JsonPayload>(&payload);
    return p != nullptr ? &p->text : nullptr;
  }
  const RawPayload* raw() const { return std::get_if<RawPayload>(&payload); }

  // The channel K of an argument written `{"__channel": K}`, on the
  // connection this call came from.
  Channel channel(std::uint32_t k) const { return Channel(link, k); }
};

// The page's pending promise for one call. It is answered once: later
// answers are ignored. Copies answer the same call.
class Responder {
 public:
  Responder(std::shared_ptr<CallLink> link, std::uint32_t call_id);

  // `json_value` is the result's JSON text ("null" for nothing).
  void resolve(std::string json_value) const;
  // An array buffer for the page.
  void resolve_bytes(Bytes bytes) const;
  // `command_error_json` is the CommandError object {"code","message"}.
  void reject(std::string command_error_json) const;
  // A plain-text rejection ("Command x not found", unreadable arguments).
  void reject_text(std::string text) const;

  bool answered() const { return state_->answered.load(); }
  std::uint32_t call_id() const { return state_->call_id; }

 private:
  struct State {
    std::shared_ptr<CallLink> link;
    std::uint32_t call_id;
    std::atomic<bool> answered{false};
  };
  // True for the first answer only.
  bool claim() const { return !state_->answered.exchange(true); }
  std::shared_ptr<State> state_;
};

// Answers whether it served the call. A call it does not serve must be left
// unanswered: the transport then rejects it with "Command {name} not found".
using CommandHandler = std::function<bool(Call, Responder)>;

// Sends an event to every connected window.
class EventSink {
 public:
  using Emit = std::function<void(std::string_view event, std::string_view payload_json)>;
  EventSink() = default;  // emits nowhere
  explicit EventSink(Emit emit) : emit_(std::move(emit)) {}

  // `payload_json` is the event's JSON payload ("null" for none).
  void emit(std::string_view event, std::string_view payload_json) const {
    if (emit_) emit_(event, payload_json);
  }

 private:
  Emit emit_;
};

}  // namespace tw::editor::shell
