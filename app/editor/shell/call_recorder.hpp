/*
 * Stores each answer as an entry in call order, under a mutex, so that handlers may answer from
 * other threads while a test reads.
 */
#pragma once
// A CallLink that records every answer and channel message instead of
// sending it: for tests of command handlers.

#include <mutex>
#include <string>
#include <vector>

#include "editor/shell/ipc.hpp"

namespace tw::editor::shell {

class CallRecorder final : public CallLink {
 public:
  enum class Kind { Resolve, ResolveBytes, Reject, RejectText, ChannelJson, ChannelBytes };
  struct Entry {
    // Tells which payload is filled: `bytes` for ResolveBytes and ChannelBytes, `text` for the
    // other kinds. The unused one stays empty.
    Kind kind;
    std::uint32_t number;  // call id, or channel number
    std::string text;
    Bytes bytes;
  };

  void resolve(std::uint32_t id, std::string json) override { add({Kind::Resolve, id, std::move(json), {}}); }
  void resolve_bytes(std::uint32_t id, Bytes bytes) override { add({Kind::ResolveBytes, id, {}, std::move(bytes)}); }
  void reject(std::uint32_t id, std::string error) override { add({Kind::Reject, id, std::move(error), {}}); }
  void reject_text(std::uint32_t id, std::string text) override { add({Kind::RejectText, id, std::move(text), {}}); }
  void channel_json(std::uint32_t channel, std::string json) override {
    add({Kind::ChannelJson, channel, std::move(json), {}});
  }
  void channel_bytes(std::uint32_t channel, Bytes bytes) override {
    add({Kind::ChannelBytes, channel, {}, std::move(bytes)});
  }

  // Returns a copy made under the lock, so a test can walk it while more entries arrive; answers
  // added later need another call.
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  void add(Entry e) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(e));
  }
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace tw::editor::shell
