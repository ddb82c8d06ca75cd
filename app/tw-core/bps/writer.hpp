#pragma once
// Writing a BPS patch from pieces its caller puts side by side. The writer
// never searches for matches: it only compares the source and target bytes
// it is given, and never emits TargetCopy.
//
//   auto w = BpsWriter::create(source_size, target_size, metadata);
//   w.feed_same_offset(source_chunk, target_chunk);   // front to back
//   w.feed_at_source_offset(sector, offset, piece);
//   auto patch = w.finish(source_crc, target_crc);

#include <cstdint>

#include "tw-core/bps/number.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::core::bps {

class BpsWriter {
 public:
  static BpsWriter create(std::uint64_t source_size, std::uint64_t target_size, ByteSpan metadata);

  // The next target piece, compared with the source bytes at the same target
  // offset; `source` may be shorter than `target` where the source ends.
  void feed_same_offset(ByteSpan source, ByteSpan target);
  // The next target piece, compared with `source`, taken from the source at
  // `source_offset`; agreeing runs become SourceCopy actions.
  void feed_at_source_offset(ByteSpan source, std::uint64_t source_offset, ByteSpan target);

  // The finished patch, once exactly the target size has been fed
  // (else "fed {fed} target bytes, not {target size}").
  BpsResult<Bytes> finish(std::uint32_t source_crc32, std::uint32_t target_crc32);

  // Target bytes described by SourceRead and SourceCopy, and carried as TargetRead.
  std::uint64_t from_source() const { return from_source_; }
  std::uint64_t literal_bytes() const { return literal_bytes_; }

 private:
  BpsWriter() = default;
  void write_out_pending_read();
  void write_out_literal();
  void add_literal(ByteSpan bytes);
  void grow_pending_read(std::uint64_t k);

  Bytes patch_;
  Bytes literal_;  // waiting to be written as one TargetRead
  std::uint64_t pending_read_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t source_cursor_ = 0;
  std::uint64_t target_size_ = 0;
  std::uint64_t from_source_ = 0;
  std::uint64_t literal_bytes_ = 0;
};

}  // namespace tw::core::bps
