#pragma once
// Progress records on a call's channel: each DownloadEvent as one JSON object
// tagged by `kind` ("started", "progress", "stepDone", "finished", "failed"),
// keys in the record's order, `detail` written as null when there is none.
//
// A job may report progress far faster than a page can show it (one record
// per block read). Progress records are therefore coalesced where they are
// sent, per channel: the latest value goes out at most once every
// kProgressInterval, and every other record (a step, the final record, any
// message that is not progress) goes out at once, after the value held back,
// so nothing is reordered and the last value before a step is never lost.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "editor/shell/ipc.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::editor::dispatch {

std::string download_event_json(const core::progress::DownloadEvent& event);

inline constexpr std::chrono::milliseconds kProgressInterval{50};

// True for a channel message whose kind is "progress".
bool is_progress_record(std::string_view json);

// A call link that coalesces the progress records sent on its channels and
// passes everything else through. Answers go out after the values held back.
// A value held back goes out on its own once its interval has passed, sent
// by one timer thread shared by every link, so a job that goes quiet still
// shows its latest value. Safe to use from any thread; dropping the last
// reference sends what is held. Make it with std::make_shared.
class CoalescingLink final : public shell::CallLink, public std::enable_shared_from_this<CoalescingLink> {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `clock` is for tests: a link with its own clock is not on the timer, and
  // its held values go out with the next record, the answer or send_due().
  explicit CoalescingLink(std::shared_ptr<shell::CallLink> inner, Clock clock = {});
  ~CoalescingLink() override;
  CoalescingLink(const CoalescingLink&) = delete;
  CoalescingLink& operator=(const CoalescingLink&) = delete;

  void resolve(std::uint32_t call_id, std::string json_value) override;
  void resolve_bytes(std::uint32_t call_id, shell::Bytes bytes) override;
  void reject(std::uint32_t call_id, std::string command_error_json) override;
  void reject_text(std::uint32_t call_id, std::string text) override;
  void channel_json(std::uint32_t channel, std::string json) override;
  void channel_bytes(std::uint32_t channel, shell::Bytes bytes) override;
  void when_closed(std::function<void()> done) override { inner_->when_closed(std::move(done)); }
  const shell::CallLink* connection() const override { return inner_->connection(); }

  // A progress event, written out as JSON only when it is sent.
  void channel_progress(std::uint32_t channel, const core::progress::Progress& event);
  // Sends every value held back.
  void flush();
  // Sends each held value whose interval has passed; true while a value
  // is still held back.
  bool send_due();

 private:
  using Held = std::variant<std::monostate, std::string, core::progress::Progress>;
  struct Lane {
    std::chrono::steady_clock::time_point last{};
    bool sent = false;
    Held held;
  };
  std::chrono::steady_clock::time_point now() const;
  // With the lock held: sends `value` now or holds it back.
  void offer(std::uint32_t channel, Held value);
  void send_held(std::uint32_t channel, Lane& lane);
  void flush_locked();

  std::shared_ptr<shell::CallLink> inner_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::uint32_t, Lane> lanes_;
  bool timed_ = false;  // on the timer's list
};

// The channel with its progress records coalesced: itself when its link
// already coalesces, else the same channel through a new CoalescingLink.
shell::Channel coalesced(shell::Channel channel);

// A sink that sends each record over `channel`, coalesced as above and best
// effort: a record that cannot be sent is dropped and the job goes on.
core::progress::ProgressSink channel_sink(shell::Channel channel);

}  // namespace tw::editor::dispatch
