#pragma once
// A call link that records what the dispatcher sends, for tests: answers by
// call id and channel messages in send order, with waits for answers that
// arrive from other threads.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/dispatch/command_error_json.hpp"
#include "editor/shell/ipc.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::editor::dispatch::testing {

struct Answer {
  enum class Kind : std::uint8_t { Resolve, ResolveBytes, Reject, RejectText };
  Kind kind = Kind::Resolve;
  std::string text;         // JSON value, CommandError JSON or plain text
  shell::Bytes bytes;       // ResolveBytes
};

class TestLink final : public shell::CallLink {
 public:
  void resolve(std::uint32_t id, std::string json) override { put(id, {Answer::Kind::Resolve, std::move(json), {}}); }
  void resolve_bytes(std::uint32_t id, shell::Bytes bytes) override {
    put(id, {Answer::Kind::ResolveBytes, {}, std::move(bytes)});
  }
  void reject(std::uint32_t id, std::string json) override { put(id, {Answer::Kind::Reject, std::move(json), {}}); }
  void reject_text(std::uint32_t id, std::string text) override {
    put(id, {Answer::Kind::RejectText, std::move(text), {}});
  }
  void channel_json(std::uint32_t channel, std::string json) override {
    std::lock_guard lock(mutex_);
    channel_json_[channel].push_back(std::move(json));
    changed_.notify_all();
  }
  void channel_bytes(std::uint32_t channel, shell::Bytes bytes) override {
    std::lock_guard lock(mutex_);
    channel_bytes_[channel].push_back(std::move(bytes));
  }
  void when_closed(std::function<void()> done) override {
    {
      std::lock_guard lock(mutex_);
      if (!closed_) {
        when_closed_.push_back(std::move(done));
        return;
      }
    }
    done();
  }
  // Closes the link as a page's connection closes.
  void close() {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      done.swap(when_closed_);
    }
    for (auto& f : done) f();
  }
  std::vector<shell::Bytes> channel_binary(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    auto it = channel_bytes_.find(channel);
    return it == channel_bytes_.end() ? std::vector<shell::Bytes>{} : it->second;
  }

  // The answer to call `id`, waiting up to `timeout` for it.
  std::optional<Answer> wait(std::uint32_t id, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return answers_.contains(id); })) return std::nullopt;
    return answers_.find(id)->second;
  }
  // The answer to call `id` if there is one now.
  std::optional<Answer> answer(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(id);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t answer_count(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return answers_.count(id);
  }
  // Waits up to `timeout` for a message on `channel` holding `text`; false
  // when none came, also when call `id` was answered first.
  bool wait_message(std::uint32_t channel, std::string_view text, std::uint32_t id,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    auto came = [&] {
      auto it = channel_json_.find(channel);
      if (it == channel_json_.end()) return false;
      return std::ranges::any_of(it->second, [&](const std::string& m) { return m.find(text) != std::string::npos; });
    };
    changed_.wait_for(lock, timeout, [&] { return came() || answers_.contains(id); });
    return came();
  }
  std::vector<std::string> channel_messages(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    auto it = channel_json_.find(channel);
    return it == channel_json_.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  void put(std::uint32_t id, Answer a) {
    std::lock_guard lock(mutex_);
    answers_.emplace(id, std::move(a));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::uint32_t, Answer> answers_;
  std::map<std::uint32_t, std::vector<std::string>> channel_json_;
  std::map<std::uint32_t, std::vector<shell::Bytes>> channel_bytes_;
  bool closed_ = false;
  std::vector<std::function<void()>> when_closed_;
};

// A call of `command` with a JSON arguments object from window "main".
inline shell::Call json_call(std::shared_ptr<TestLink> link, std::string command, std::string args) {
  return shell::Call{std::move(command), shell::JsonPayload{std::move(args)}, "main", std::move(link)};
}

// A raw-bytes call.
inline shell::Call raw_call(std::shared_ptr<TestLink> link, std::string command, shell::Bytes bytes) {
  return shell::Call{std::move(command), shell::RawPayload{std::move(bytes), {}}, "main", std::move(link)};
}

// `s` as a JSON string, quotes included.
inline std::string json_quoted(std::string_view s) {
  std::string out;
  core::json::append_quoted(out, s);
  return out;
}

// The rejection text of a CommandError {code, message}.
inline std::string error_json(std::string_view code, std::string_view message) {
  return command_error_json(core::CommandError{std::string(code), std::string(message)});
}

}  // namespace tw::editor::dispatch::testing
