#include "tw-core/bps/apply.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"

namespace tw::core::bps {

namespace {

constexpr const char* kCorrupt = "PATCH_CORRUPT: the patch's own checksum doesn't match";
constexpr const char* kBadResult = "PATCH_BAD_RESULT: the result doesn't match the patch's target CRC32";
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
  if (!h->info.patch_ok) return std::unexpected(kCorrupt);
  return h;
}

}  // namespace

BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source) {
  return apply_bps_in_memory(patch, source, SourceCrc::Check);
}

BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source, SourceCrc source_crc) {
  auto header = checked_header(patch);
  if (!header) return std::unexpected(header.error());
  const BpsInfo& info = header->info;
  // The CRC of a source of the wrong size is never computed.
  if (source.size() != info.source_size ||
      (source_crc == SourceCrc::Check && crc32_hex(source) != info.source_crc32)) {
    return std::unexpected(
        fmt::format("PATCH_WRONG_SOURCE: the patch needs {} bytes with CRC32 {}", info.source_size, info.source_crc32));
  }
  if (info.target_size > kMaxInMemoryTarget) {
    return std::unexpected(
        fmt::format("the patch's target of {} bytes is too large to build in memory", info.target_size));
  }

  const std::uint64_t target_size = info.target_size;
  const std::uint64_t actions_end = patch.size() - kChecksumsSize;
  Bytes out;
  // Memory follows the bytes actually produced, never the header's word alone.
  out.reserve(std::min<std::uint64_t>(target_size, source.size() + patch.size()));
  auto make_room = [&](std::uint64_t length) {
    const std::uint64_t need = out.size() + length;
    if (need > out.capacity()) {
      out.reserve(std::min<std::uint64_t>(target_size, std::max<std::uint64_t>(need, out.capacity() * 2)));
    }
  };

  std::uint64_t cursor = header->actions_start;
  std::uint64_t source_cursor = 0;
  std::uint64_t target_cursor = 0;
  while (cursor < actions_end) {
    auto action = read_action(patch, cursor);
    if (!action) return std::unexpected(action.error());
    const std::uint64_t length = action->length;
    if (!fits(target_size, out.size(), length)) return std::unexpected(kPastTarget);
    switch (action->kind) {
      case ActionKind::SourceRead: {
        if (!fits(source.size(), out.size(), length)) return std::unexpected("SourceRead past the end of the source");
        make_room(length);
        const auto from = source.subspan(out.size(), length);
        out.insert(out.end(), from.begin(), from.end());
        break;
      }
      case ActionKind::TargetRead: {
        if (!fits(actions_end, cursor, length)) return std::unexpected(kTargetReadPast);
        make_room(length);
        const auto from = patch.subspan(cursor, length);
        out.insert(out.end(), from.begin(), from.end());
        cursor += length;
        break;
      }
      case ActionKind::SourceCopy: {
        auto moved = move_cursor(patch, cursor, source_cursor, source.size());
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kSourceCopyBefore);
        if (!fits(source.size(), moved->at, length)) return std::unexpected("SourceCopy past the end of the source");
        make_room(length);
        const auto from = source.subspan(moved->at, length);
        out.insert(out.end(), from.begin(), from.end());
        source_cursor = moved->at + length;
        break;
      }
      case ActionKind::TargetCopy: {
        auto moved = move_cursor(patch, cursor, target_cursor, out.size());
        if (!moved) return std::unexpected(moved.error());
        if (moved->before_start) return std::unexpected(kTargetCopyBefore);
        const std::uint64_t start = moved->at;
        // Byte by byte the index stays below the growing output once its first
        // byte is, so one check stands for all of them.
        if (start >= out.size()) return std::unexpected(kTargetCopyPast);
        make_room(length);
        for (std::uint64_t i = 0; i < length; ++i) {
          const std::uint8_t b = out[start + i];
          out.push_back(b);
        }
        target_cursor = start + length;
        break;
      }
    }
  }
  if (out.size() != target_size) return std::unexpected(produced_message(out.size(), target_size));
  if (crc32_hex(out) != info.target_crc32) return std::unexpected(kBadResult);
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
  if (digest::crc32_hex(target_crc) != info.target_crc32) return std::unexpected(kBadResult);
  return std::move(header->info);
}

}  // namespace tw::core::bps
