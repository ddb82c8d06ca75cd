#include "tw-core/bps/apply.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/memory.hpp"

namespace tw::core::bps {

namespace {

constexpr const char* kPastTarget = "an action writes past the target size";
constexpr const char* kTargetReadPast = "TargetRead past the end of the patch";
constexpr const char* kSourceCopyBefore = "SourceCopy before the start";
constexpr const char* kTargetCopyBefore = "TargetCopy before the start";
constexpr const char* kTargetCopyPast = "TargetCopy reads past what's written";

std::string produced_message(std::uint64_t produced, std::uint64_t target_size) {
  return fmt::format("the patch produced {} bytes, not {}", produced, target_size);
}

struct Action {
  ActionKind kind;
  std::uint64_t length;  // at least 1
};

BpsResult<Action> read_action(ByteSpan patch, std::uint64_t& cursor) {
  auto n = read_bps_number(patch, cursor);
  if (!n) return std::unexpected(n.error());
  return Action{static_cast<ActionKind>(*n & 3), (*n >> 2) + 1};
}

// Moves a cursor that lies in [0, limit] by the relative offset read at
// `read_cursor`. A result past `limit` is given as some value past it (or as
// the largest value), which every caller refuses.
struct Moved {
  bool before_start = false;
  std::uint64_t at = 0;
};
BpsResult<Moved> move_cursor(ByteSpan patch, std::uint64_t& read_cursor, std::uint64_t cursor, std::uint64_t limit) {
  auto n = read_bps_number(patch, read_cursor);
  if (!n) return std::unexpected(n.error());
  const RelativeOffset d = decode_relative(*n);
  if (d.negative) {
    if (d.magnitude > cursor) return Moved{true, 0};
    return Moved{false, cursor - d.magnitude};
  }
  if (d.magnitude > limit - cursor) return Moved{false, limit == UINT64_MAX ? limit : limit + 1};
  return Moved{false, cursor + d.magnitude};
}

// Checks shared by both appliers before the first action.
BpsResult<BpsHeader> checked_header(ByteSpan patch) {
  auto h = parse_bps_header(patch);
  if (!h) return std::unexpected(h.error());
  if (!h->info.patch_ok) return std::unexpected(std::string(kPatchCorruptText));
  return h;
}

// From this size of source or target on, the in-memory applier hashes on a
// thread of its own; from this size of target on, it writes into memory made
// ready by several threads.
constexpr std::uint64_t kLargeInMemory = 8u << 20;
constexpr unsigned kPrefaultThreads = 4;
// The target's CRC follows the bytes made in steps of at least this.
constexpr std::uint64_t kPublishEvery = 4u << 20;

// The in-memory applier's CRC-32s on a thread of their own: first the
// source's (when asked for), then the target's, as far as its bytes are
// published as final. `target` is where the target is made; it never moves.
class BackgroundCrcs {
 public:
  BackgroundCrcs(std::optional<ByteSpan> source, const std::uint8_t* target)
      : thread_([this, source, target] { run(source, target); }) {}
  ~BackgroundCrcs() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  BackgroundCrcs(const BackgroundCrcs&) = delete;
  BackgroundCrcs& operator=(const BackgroundCrcs&) = delete;

  std::uint32_t source_crc() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return source_crc_.has_value(); });
    return *source_crc_;
  }
  // The target's first `n` bytes are final (passed on in large steps only).
  void publish(std::uint64_t n) {
    if (n - published_ >= kPublishEvery) pass_on(n);
  }
  // The CRC of the target's first `n` bytes, all of them final.
  std::uint32_t target_crc(std::uint64_t n) {
    pass_on(n);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return hashed_ == n; });
    return target_crc_;
  }

 private:
  void pass_on(std::uint64_t n) {
    published_ = n;
    {
      std::lock_guard lock(mutex_);
      ready_ = n;
    }
    changed_.notify_all();
  }

  void run(std::optional<ByteSpan> source, const std::uint8_t* target) {
    const std::uint32_t s = source ? digest::crc32(*source) : 0;
    {
      std::lock_guard lock(mutex_);
      source_crc_ = s;
    }
    changed_.notify_all();
    digest::Crc32 crc;
    for (std::uint64_t hashed = 0;;) {
      std::uint64_t ready = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_ > hashed; });
        if (ready_ <= hashed) return;
        ready = ready_;
      }
      crc.update(ByteSpan(target + hashed, ready - hashed));
      hashed = ready;
      {
        std::lock_guard lock(mutex_);
        hashed_ = hashed;
        target_crc_ = crc.value();
      }
      changed_.notify_all();
    }
  }

  std::uint64_t published_ = 0;  // the applier's side: the last count passed on
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::uint32_t> source_crc_;
  std::uint64_t ready_ = 0;
  std::uint64_t hashed_ = 0;
  std::uint32_t target_crc_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything above is set up
};

// What one action adds to the in-memory target: `length` bytes of the
// source, of the patch, or of the target itself, from `offset` on.
struct MemoryPiece {
  enum From : std::uint8_t { Source, Patch, Target } from;
  std::uint64_t offset;
  std::uint64_t length;
};

// Walks the actions from `cursor`, checking every bound before `take` is
// given the piece an action adds. Returns the number of bytes made. No
// bound depends on the bytes, so a walk that takes nothing finds every
// error a copying one would.
template <class Take>
BpsResult<std::uint64_t> walk_memory_actions(ByteSpan patch, std::uint64_t cursor, std::uint64_t source_size,
                                      std::uint64_t target_size, Take take) {
  const std::uint64_t actions_end = patch.size() - kChecksumsSize;
  std::uint64_t p = 0;
  std::uint64_t source_cursor = 0;
  std::uint64_t target_cursor = 0;
  while (cursor < actions_end) {
    auto action = read_action(patch, cursor);
    if (!action) return std::unexpected(action.error());
    const std::uint64_t length = action->length;
    if (!fits(target_size, p, length)) return std::unexpected(kPastTarget);
    switch (action->kind) {
      case ActionKind::SourceRead: {
        if (!fits(source_size, p, length)) return std::unexpected("SourceRead past the end of the source");
        take(MemoryPiece{MemoryPiece::Source, p, length});
        break;
      }
      case ActionKind::TargetRead: {
        if (!fits(actions_end, cursor, length)) return std::unexpected(kTargetReadPast);
        take(MemoryPiece{MemoryPiece::Patch, cursor, length});
        cursor += length;
        break;
      }
      case ActionKind::SourceCopy: {
        auto moved = move_cursor(patch, cursor, source_cursor, source_size);
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kSourceCopyBefore);
        if (!fits(source_size, moved->at, length)) return std::unexpected("SourceCopy past the end of the source");
        take(MemoryPiece{MemoryPiece::Source, moved->at, length});
        source_cursor = moved->at + length;
        break;
      }
      case ActionKind::TargetCopy: {
        auto moved = move_cursor(patch, cursor, target_cursor, p);
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kTargetCopyBefore);
        // Byte by byte the index stays below the growing output once its first
        // byte is, so one check stands for all of them.
        if (moved->at >= p) return std::unexpected(kTargetCopyPast);
        take(MemoryPiece{MemoryPiece::Target, moved->at, length});
        target_cursor = moved->at + length;
        break;
      }
    }
    p += length;
  }
  return p;
}

// Appends the `length` bytes a TargetCopy from `start` makes. Where they
// overlap the bytes being made they repeat the last `at - start` bytes, so
// each copy from `start` can be as long as everything made since `start`.
void append_target_copy(Bytes& out, std::uint64_t start, std::uint64_t length) {
  const std::uint64_t at = out.size();
  out.resize(at + length);
  std::uint8_t* data = out.data();
  for (std::uint64_t done = 0; done < length;) {
    const std::uint64_t n = std::min(length - done, at + done - start);
    std::memcpy(data + at + done, data + start, n);
    done += n;
  }
}

}  // namespace

BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source) {
  return apply_bps_in_memory(patch, source, SourceCrc::Check);
}

BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source, SourceCrc source_crc) {
  auto header = checked_header(patch);
  if (!header) return std::unexpected(header.error());
  const BpsInfo& info = header->info;
  const auto wrong_source = [&] {
    return std::unexpected(
        fmt::format("{}{} bytes with CRC32 {}", kPatchWrongSourceStart, info.source_size, info.source_crc32));
  };
  // The CRC of a source of the wrong size is never computed.
  if (source.size() != info.source_size) return wrong_source();
  const bool check_source = source_crc == SourceCrc::Check;
  if (info.target_size > kMaxInMemoryTarget) {
    if (check_source && crc32_hex(source) != info.source_crc32) return wrong_source();
    return std::unexpected(
        fmt::format("the patch's target of {} bytes is too large to build in memory", info.target_size));
  }

  // The actions are walked once without copying: every bound is checked,
  // and memory is taken only for a target the patch really makes.
  const std::uint64_t target_size = info.target_size;
  const std::uint64_t actions_start = header->actions_start;
  const auto walked = walk_memory_actions(patch, actions_start, source.size(), target_size, [](const MemoryPiece&) {});
  const bool makes_target = walked && *walked == target_size;
  Bytes out;
  // A large apply has its CRCs made on a thread of their own (the source's
  // first, then the target's behind the copies), and a large target is made
  // in memory whose pages several threads make ready first.
  std::optional<BackgroundCrcs> crcs;
  if (makes_target && std::max(source.size(), target_size) >= kLargeInMemory) {
    out.reserve(target_size);
    crcs.emplace(check_source ? std::optional<ByteSpan>(source) : std::nullopt, out.data());
    if (target_size >= kLargeInMemory) {
      platform::prefault_for_writing(std::span(out.data(), out.capacity()), kPrefaultThreads);
    }
  }
  // A wrong source is reported before anything the actions would make of it.
  if (check_source && digest::crc32_hex(crcs ? crcs->source_crc() : digest::crc32(source)) != info.source_crc32) {
    return wrong_source();
  }
  if (!walked) return std::unexpected(walked.error());
  if (!makes_target) return std::unexpected(produced_message(*walked, target_size));

  out.reserve(target_size);
  (void)walk_memory_actions(patch, actions_start, source.size(), target_size, [&](const MemoryPiece& piece) {
    switch (piece.from) {
      case MemoryPiece::Source:
      case MemoryPiece::Patch: {
        const auto from = (piece.from == MemoryPiece::Source ? source : patch).subspan(piece.offset, piece.length);
        out.insert(out.end(), from.begin(), from.end());
        break;
      }
      case MemoryPiece::Target:
        append_target_copy(out, piece.offset, piece.length);
        break;
    }
    if (crcs) crcs->publish(out.size());
  });
  const std::uint32_t target_crc = crcs ? crcs->target_crc(out.size()) : digest::crc32(out);
  if (digest::crc32_hex(target_crc) != info.target_crc32) return std::unexpected(std::string(kPatchBadResultText));
  return out;
}

BpsResult<BpsInfo> apply_bps(ByteSpan patch, const std::atomic<bool>& cancel, BpsSource& source, BpsSink& sink) {
  auto header = checked_header(patch);
  if (!header) return std::unexpected(header.error());
  const BpsInfo& info = header->info;
  const std::uint64_t target_size = info.target_size;
  const std::uint64_t source_size = info.source_size;
  const std::uint64_t actions_end = patch.size() - kChecksumsSize;

  digest::Crc32 crc;
  const bool sink_crc = sink.computes_crc32();
  std::vector<std::uint8_t> buffer(kApplyBuffer);
  auto emit = [&](ByteSpan bytes) -> BpsResult<void> {
    if (!sink_crc) crc.update(bytes);
    return sink.append(bytes);
  };
  // SourceRead and SourceCopy: `length` source bytes at `offset`, piece by piece.
  auto copy_source = [&](std::uint64_t offset, std::uint64_t length) -> BpsResult<void> {
    if (!fits(source_size, offset, length)) return std::unexpected("a copy reads past the end of the source");
    for (std::uint64_t done = 0; done < length;) {
      if (cancel.load()) return std::unexpected("cancelled");
      const std::uint64_t most = std::min<std::uint64_t>(length - done, kApplyBuffer);
      // Straight into the sink where it has room, else through the buffer.
      if (const auto room = sink.room(most); !room.empty()) {
        if (auto r = source.read_exact_at(offset + done, room); !r) return r;
        if (!sink_crc) crc.update(room);
        if (auto r = sink.commit(room.size()); !r) return r;
        done += room.size();
        continue;
      }
      const auto piece = std::span<std::uint8_t>(buffer).first(most);
      if (auto r = source.read_exact_at(offset + done, piece); !r) return r;
      if (auto r = emit(piece); !r) return r;
      done += piece.size();
    }
    return {};
  };

  std::uint64_t p = 0;  // bytes given to the sink
  std::uint64_t cursor = header->actions_start;
  std::uint64_t source_cursor = 0;
  std::uint64_t target_cursor = 0;
  while (cursor < actions_end) {
    auto action = read_action(patch, cursor);
    if (!action) return std::unexpected(action.error());
    const std::uint64_t length = action->length;
    if (!fits(target_size, p, length)) return std::unexpected(kPastTarget);
    switch (action->kind) {
      case ActionKind::SourceRead: {
        if (auto r = copy_source(p, length); !r) return std::unexpected(r.error());
        break;
      }
      case ActionKind::TargetRead: {
        if (!fits(actions_end, cursor, length)) return std::unexpected(kTargetReadPast);
        if (auto r = emit(patch.subspan(cursor, length)); !r) return std::unexpected(r.error());
        cursor += length;
        break;
      }
      case ActionKind::SourceCopy: {
        auto moved = move_cursor(patch, cursor, source_cursor, source_size);
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kSourceCopyBefore);
        if (auto r = copy_source(moved->at, length); !r) return std::unexpected(r.error());
        source_cursor = moved->at + length;
        break;
      }
      case ActionKind::TargetCopy: {
        auto moved = move_cursor(patch, cursor, target_cursor, p);
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kTargetCopyBefore);
        const std::uint64_t start = moved->at;
        if (start >= p) return std::unexpected(kTargetCopyPast);
        const std::uint64_t distance = p - start;
        std::uint64_t piece = std::min({length, distance, std::uint64_t{kApplyBuffer}});
        if (auto r = sink.read_back_at(start, std::span<std::uint8_t>(buffer).first(piece)); !r) {
          return std::unexpected(r.error());
        }
        if (length <= distance || distance > kApplyBuffer) {
          // Every piece lies wholly in what the sink already holds.
          for (std::uint64_t copied = 0;;) {
            if (auto r = emit(std::span<const std::uint8_t>(buffer).first(piece)); !r) return std::unexpected(r.error());
            copied += piece;
            if (copied == length) break;
            piece = std::min<std::uint64_t>(length - copied, kApplyBuffer);
            if (auto r = sink.read_back_at(start + copied, std::span<std::uint8_t>(buffer).first(piece)); !r) {
              return std::unexpected(r.error());
            }
          }
        } else {
          // An overlapping copy repeats its last `distance` bytes: lay the
          // pattern out whole times over the buffer and write that.
          const std::uint64_t pattern_len = distance * (kApplyBuffer / distance);
          for (std::uint64_t at = distance; at < pattern_len; at += distance) {
            std::copy_n(buffer.begin(), distance, buffer.begin() + static_cast<std::ptrdiff_t>(at));
          }
          for (std::uint64_t written = 0; written < length;) {
            const std::uint64_t n = std::min(pattern_len, length - written);
            if (auto r = emit(std::span<const std::uint8_t>(buffer).first(n)); !r) return std::unexpected(r.error());
            written += n;
          }
        }
        target_cursor = start + length;
        break;
      }
    }
    p += length;
  }
  if (p != target_size) return std::unexpected(produced_message(p, target_size));
  std::uint32_t target_crc = crc.value();
  if (sink_crc) {
    auto appended = sink.appended_crc32();
    if (!appended) return std::unexpected(appended.error());
    target_crc = *appended;
  }
  if (digest::crc32_hex(target_crc) != info.target_crc32) return std::unexpected(std::string(kPatchBadResultText));
  return std::move(header->info);
}

}  // namespace tw::core::bps
