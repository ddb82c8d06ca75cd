/*
 * Turns source and target pieces laid side by side into a BPS patch. Bytes that agree at equal
 * offsets gather in a pending SourceRead and differing ones in a pending literal; growing one
 * first writes out the other, so at most one is waiting and actions reach the patch in target
 * order. Neighbouring feeds thereby merge into one action. finish writes out what is left and
 * appends the checksums, so it comes last and once.
 */
#include "tw-core/bps/writer.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"

namespace tw::core::bps {

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kMinRun = 8;  // shorter agreeing runs cost more as actions than as literal bytes

// First index in [from, end) where a and b differ, or end.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t end) {
  std::size_t i = from;
  // Eight bytes are compared at a time, and a differing word is left to the byte loop, which finds
  // the exact index. memcpy does the loads because the pointers may be unaligned.
  for (; i + 8 <= end; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < end && a[i] == b[i]) ++i;
  return i;
}

// First index e in [from, end) where a and b agree, or `none`.
std::size_t first_agreement(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t end,
                            std::size_t none) {
  for (std::size_t i = from; i < end; ++i) {
    if (a[i] == b[i]) return i;
  }
  return none;
}

}  // namespace

BpsWriter BpsWriter::create(std::uint64_t source_size, std::uint64_t target_size, ByteSpan metadata) {
  BpsWriter w;
  w.target_size_ = target_size;
  w.patch_ = {'B', 'P', 'S', '1'};
  write_bps_number(w.patch_, source_size);
  write_bps_number(w.patch_, target_size);
  write_bps_number(w.patch_, metadata.size());
  w.patch_.insert(w.patch_.end(), metadata.begin(), metadata.end());
  return w;
}

void BpsWriter::write_out_pending_read() {
  if (pending_read_ == 0) return;
  // An action number holds the length less one above two kind bits: a SourceRead of 8 bytes is 7 *
  // 4 + 0 = 28.
  write_bps_number(patch_, (pending_read_ - 1) * 4);
  pending_read_ = 0;
}

void BpsWriter::write_out_literal() {
  if (literal_.empty()) return;
  write_bps_number(patch_, (literal_.size() - 1) * 4 + 1);
  patch_.insert(patch_.end(), literal_.begin(), literal_.end());
  literal_.clear();
}

void BpsWriter::add_literal(ByteSpan bytes) {
  if (bytes.empty()) return;
  write_out_pending_read();
  literal_.insert(literal_.end(), bytes.begin(), bytes.end());
  literal_bytes_ += bytes.size();
}

void BpsWriter::grow_pending_read(std::uint64_t k) {
  if (k == 0) return;
  write_out_literal();
  pending_read_ += k;
  from_source_ += k;
}

void BpsWriter::feed_same_offset(ByteSpan source, ByteSpan target) {
  const std::size_t s = source.size();
  const std::size_t t = target.size();
  fed_ += t;
  const std::uint8_t* S = source.data();
  const std::uint8_t* T = target.data();
  if (s >= t && (t == 0 || std::memcmp(S, T, t) == 0)) {
    grow_pending_read(t);
    return;
  }
  const std::size_t both = std::min(s, t);
  for (std::size_t i = 0; i < t;) {
    if (i % kBlock == 0 && i + kBlock <= both && std::memcmp(S + i, T + i, kBlock) == 0) {
      grow_pending_read(kBlock);
      i += kBlock;
    } else if (i < s && S[i] == T[i]) {
      const std::size_t e = first_difference(S, T, i, both);
      // The run is measured inside this piece alone: four agreeing bytes at the end of one call
      // and four at the start of the next both become literal.
      if (e - i >= kMinRun) {
        grow_pending_read(e - i);
      } else {
        add_literal(target.subspan(i, e - i));
      }
      i = e;
    } else {
      // Byte i differs or lies past the source, so the search starts after it; without any
      // agreement the rest of the piece is literal.
      const std::size_t e = first_agreement(S, T, i + 1, both, t);
      add_literal(target.subspan(i, e - i));
      i = e;
    }
  }
}

void BpsWriter::feed_at_source_offset(ByteSpan source, std::uint64_t source_offset, ByteSpan target) {
  const std::size_t s = source.size();
  const std::size_t t = target.size();
  fed_ += t;
  const std::uint8_t* S = source.data();
  const std::uint8_t* T = target.data();
  const std::size_t both = std::min(s, t);
  for (std::size_t i = 0; i < t;) {
    if (i < s && S[i] == T[i]) {
      const std::size_t e = first_difference(S, T, i, both);
      if (e - i >= kMinRun) {
        write_out_pending_read();
        write_out_literal();
        write_bps_number(patch_, (e - i - 1) * 4 + 2);
        const std::uint64_t at = source_offset + i;
        // The offset is relative to the end of the last SourceCopy, with its sign in the lowest
        // bit: from cursor 70 to source offset 10 is 60 * 2 + 1 = 121. SourceReads do not move
        // this cursor.
        write_bps_number(patch_, at >= source_cursor_ ? (at - source_cursor_) * 2 : (source_cursor_ - at) * 2 + 1);
        source_cursor_ = source_offset + e;
        from_source_ += e - i;
      } else {
        add_literal(target.subspan(i, e - i));
      }
      i = e;
    } else {
      const std::size_t e = first_agreement(S, T, i + 1, both, t);
      add_literal(target.subspan(i, e - i));
      i = e;
    }
  }
}

BpsResult<Bytes> BpsWriter::finish(std::uint32_t source_crc32, std::uint32_t target_crc32) {
  if (fed_ != target_size_) return std::unexpected(fmt::format("fed {} target bytes, not {}", fed_, target_size_));
  write_out_pending_read();
  write_out_literal();
  std::uint8_t word[4];
  store_u32le(word, source_crc32);
  patch_.insert(patch_.end(), word, word + 4);
  store_u32le(word, target_crc32);
  patch_.insert(patch_.end(), word, word + 4);
  // This checksum covers all that precedes it, the two stored above included, so it must be
  // computed last.
  store_u32le(word, digest::crc32(patch_));
  patch_.insert(patch_.end(), word, word + 4);
  return std::move(patch_);
}

}  // namespace tw::core::bps
