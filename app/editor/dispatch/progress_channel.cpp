/*
 * Thins out progress records on their way to the page, while other messages and the call's answer
 * go straight through, in order. A CoalescingLink wraps another link and keeps one lane per
 * channel: a record that comes too soon after the last one waits there, and a newer one replaces
 * it. A waiting record leaves when the Ticker thread finds it due, or earlier, ahead of the next
 * other message on its channel, the call's answer or the link's destruction. The link's mutex
 * guards the lanes, and the Ticker's own mutex guards its list of links.
 */
#include "editor/dispatch/progress_channel.hpp"

#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>
#include <variant>

#include "tw-core/json/writer.hpp"

namespace tw::editor::dispatch {

namespace {

namespace progress = core::progress;

void optional_text(core::json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

// The timer behind every CoalescingLink that holds a value back: it wakes
// every interval while a link is on its list and sends what has come due.
class Ticker {
 public:
  static Ticker& instance() {
    static Ticker ticker;
    return ticker;
  }

  void add(std::weak_ptr<CoalescingLink> link) {
    {
      std::lock_guard lock(mutex_);
      links_.push_back(std::move(link));
      // The thread starts with the first link added; testing joinable() under the mutex keeps two
      // callers from starting it twice.
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

  ~Ticker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    // An unjoined std::thread would end the program when destroyed, so stop_ is set and the thread
    // woken first.
    if (thread_.joinable()) thread_.join();
  }

 private:
  Ticker() = default;

  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (links_.empty()) {
        wake_.wait(lock, [&] { return stop_ || !links_.empty(); });
        continue;
      }
      // Only stop_ ends this wait early. A link added meanwhile waits for the tick under way, so
      // its value may need a further tick to come due.
      wake_.wait_for(lock, kProgressInterval, [&] { return stop_; });
      if (stop_) break;
      // The links are called without the list's lock: a link adds itself
      // while holding its own lock, so the order is always link, then list.
      std::vector<std::weak_ptr<CoalescingLink>> batch;
      // Taking the whole list lets links add themselves to the emptied one during the sends; those
      // still holding a value are appended afterwards.
      batch.swap(links_);
      lock.unlock();
      std::vector<std::weak_ptr<CoalescingLink>> keep;
      for (auto& weak : batch) {
        // The list holds weak pointers, so waiting here never keeps a link alive; one already
        // destroyed just drops out.
        if (auto link = weak.lock()) {
          try {
            if (link->send_due()) keep.push_back(weak);
          } catch (...) {
            // A record that can't be sent is dropped, as any progress is.
          }
        }
      }
      batch.clear();
      lock.lock();
      links_.insert(links_.end(), keep.begin(), keep.end());
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::weak_ptr<CoalescingLink>> links_;
  std::thread thread_;
  bool stop_ = false;
};

}  // namespace

// Writes "kind" first in every record, which is_progress_record relies on. A Progress with step 1,
// done 5, total 10 and no detail gives the keys kind, step, done, total, detail, the last being
// null.
std::string download_event_json(const progress::DownloadEvent& event) {
  core::json::Writer w;
  w.begin_object();
  w.key("kind");
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::Started>) {
          w.string("started");
          w.key("title");
          w.string(e.title);
          w.key("steps");
          w.begin_array();
          for (const auto& step : e.steps) w.string(step);
          w.end_array();
        } else if constexpr (std::is_same_v<E, progress::Progress>) {
          w.string("progress");
          w.key("step");
          w.unsigned_int(e.step);
          w.key("done");
          w.unsigned_int(e.done);
          w.key("total");
          w.unsigned_int(e.total);
          w.key("detail");
          optional_text(w, e.detail);
        } else if constexpr (std::is_same_v<E, progress::StepDone>) {
          w.string("stepDone");
          w.key("step");
          w.unsigned_int(e.step);
          w.key("detail");
          optional_text(w, e.detail);
        } else if constexpr (std::is_same_v<E, progress::Finished>) {
          w.string("finished");
        } else {
          // Takes whichever alternative is left, so a new event type without code and message
          // fails to compile here.
          w.string("failed");
          w.key("code");
          w.string(e.code);
          w.key("message");
          w.string(e.message);
        }
      },
      event);
  w.end_object();
  return w.take();
}

bool is_progress_record(std::string_view json) {
  constexpr std::string_view kHead = R"({"kind":"progress")";
  // The size test comes first because the character after the head is read. That character must
  // end the value: a record going on with ',' or closing with '}' counts, one with "kind" in a
  // later place does not.
  return json.size() > kHead.size() && json.starts_with(kHead) && (json[kHead.size()] == ',' || json[kHead.size()] == '}');
}

CoalescingLink::CoalescingLink(std::shared_ptr<shell::CallLink> inner, Clock clock)
    : inner_(std::move(inner)), clock_(std::move(clock)) {}

CoalescingLink::~CoalescingLink() {
  try {
    flush();
  } catch (...) {
    // The page is gone or the record could not be written: nothing to tell.
  }
}

std::chrono::steady_clock::time_point CoalescingLink::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void CoalescingLink::send_held(std::uint32_t channel, Lane& lane) {
  // The lane is emptied before sending, so a send that throws can't leave the record to go out a
  // second time. An empty lane sends nothing.
  Held held = std::exchange(lane.held, std::monostate{});
  if (auto* text = std::get_if<std::string>(&held)) {
    inner_->channel_json(channel, std::move(*text));
  } else if (auto* event = std::get_if<progress::Progress>(&held)) {
    inner_->channel_json(channel, download_event_json(*event));
  }
}

// Expects mutex_ to be held. The first record on a channel goes out at once; later ones inside the
// interval overwrite each other, so of three only the third is sent.
void CoalescingLink::offer(std::uint32_t channel, Held value) {
  Lane& lane = lanes_[channel];
  const auto t = now();
  if (lane.sent && t - lane.last < kProgressInterval) {
    lane.held = std::move(value);
    // timed_ is true while the link is on the Ticker's list, which keeps it from being listed
    // twice. With a clock passed in, no timer runs and a held value waits for a later call.
    if (!timed_ && !clock_) {
      timed_ = true;
      Ticker::instance().add(weak_from_this());
    }
    return;
  }
  // Overwriting the held value drops an older record, which must not follow this newer one.
  lane.held = std::move(value);
  lane.last = t;
  lane.sent = true;
  send_held(channel, lane);
}

void CoalescingLink::flush_locked() {
  for (auto& [channel, lane] : lanes_) send_held(channel, lane);
}

// The Ticker keeps the link listed while this returns true. Setting timed_ under the same lock
// means a later offer knows whether to add the link again.
bool CoalescingLink::send_due() {
  std::lock_guard lock(mutex_);
  const auto t = now();
  bool held = false;
  for (auto& [channel, lane] : lanes_) {
    if (std::holds_alternative<std::monostate>(lane.held)) continue;
    if (t - lane.last >= kProgressInterval) {
      lane.last = t;
      send_held(channel, lane);
    } else {
      held = true;
    }
  }
  timed_ = held;
  return held;
}

void CoalescingLink::flush() {
  std::lock_guard lock(mutex_);
  flush_locked();
}

void CoalescingLink::resolve(std::uint32_t call_id, std::string json_value) {
  std::lock_guard lock(mutex_);
  // Held progress goes out before the answer, so the page never gets it after the call has ended.
  flush_locked();
  inner_->resolve(call_id, std::move(json_value));
}

void CoalescingLink::resolve_bytes(std::uint32_t call_id, shell::Bytes bytes) {
  std::lock_guard lock(mutex_);
  flush_locked();
  inner_->resolve_bytes(call_id, std::move(bytes));
}

void CoalescingLink::reject(std::uint32_t call_id, std::string command_error_json) {
  std::lock_guard lock(mutex_);
  flush_locked();
  inner_->reject(call_id, std::move(command_error_json));
}

void CoalescingLink::reject_text(std::uint32_t call_id, std::string text) {
  std::lock_guard lock(mutex_);
  flush_locked();
  inner_->reject_text(call_id, std::move(text));
}

void CoalescingLink::channel_json(std::uint32_t channel, std::string json) {
  std::lock_guard lock(mutex_);
  if (is_progress_record(json)) {
    offer(channel, std::move(json));
    return;
  }
  // Sends the held record first, so a "finished" event can't be overtaken by older progress.
  if (auto lane = lanes_.find(channel); lane != lanes_.end()) send_held(channel, lane->second);
  inner_->channel_json(channel, std::move(json));
}

void CoalescingLink::channel_bytes(std::uint32_t channel, shell::Bytes bytes) {
  std::lock_guard lock(mutex_);
  if (auto lane = lanes_.find(channel); lane != lanes_.end()) send_held(channel, lane->second);
  inner_->channel_bytes(channel, std::move(bytes));
}

void CoalescingLink::channel_progress(std::uint32_t channel, const progress::Progress& event) {
  std::lock_guard lock(mutex_);
  offer(channel, event);
}

shell::Channel coalesced(shell::Channel channel) {
  // A channel without a link, or one already wrapped, comes back unchanged; a second wrapper would
  // keep separate lanes and delay records twice.
  if (!channel.link() || std::dynamic_pointer_cast<CoalescingLink>(channel.link())) return channel;
  return shell::Channel(std::make_shared<CoalescingLink>(channel.link()), channel.id());
}

progress::ProgressSink channel_sink(shell::Channel channel) {
  channel = coalesced(std::move(channel));
  // Null only when the channel has no link; the sink then ignores every event.
  auto link = std::dynamic_pointer_cast<CoalescingLink>(channel.link());
  return [link = std::move(link), id = channel.id()](const progress::DownloadEvent& event) {
    if (!link) return;
    try {
      // Progress stays a struct until it is sent, so a record that gets replaced is never written
      // as JSON.
      if (const auto* p = std::get_if<progress::Progress>(&event)) {
        link->channel_progress(id, *p);
      } else {
        link->channel_json(id, download_event_json(event));
      }
    } catch (...) {
      // Progress is a courtesy to the page; the job does not depend on it.
    }
  };
}

}  // namespace tw::editor::dispatch
