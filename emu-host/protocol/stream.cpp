/*
 * Implements the in-memory streams and the read buffer, whose unread bytes lie between head_ and
 * tail_.
 */
#include "protocol/stream.hpp"

#include <algorithm>
#include <cstring>

namespace tw::protocol {

std::expected<std::size_t, std::string> MemorySource::read_some(std::span<std::uint8_t> into) {
  const std::size_t n = std::min({into.size(), data_.size() - pos_, max_chunk_});
  if (n) std::memcpy(into.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::expected<void, std::string> VectorSink::write_all(ByteView b) {
  bytes.insert(bytes.end(), b.begin(), b.end());
  return {};
}

std::expected<void, std::string> VectorSink::flush() {
  ++flushes;
  return {};
}

// At least one byte, since a refill into an empty buffer would return 0 and look like the end.
BufferedSource::BufferedSource(ByteSource& inner, std::size_t capacity)
    : inner_(inner), buffer_(std::max<std::size_t>(capacity, 1)) {}

std::expected<std::size_t, std::string> BufferedSource::read_some(std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  if (head_ == tail_) {
    if (into.size() >= buffer_.size()) return inner_.read_some(into);
    auto n = inner_.read_some(buffer_);
    // Failure and end pass through with head_ == tail_, so the next call asks the inner source
    // again.
    if (!n || *n == 0) return n;
    head_ = 0;
    tail_ = *n;
  }
  // May return less than asked; it doesn't refill to complete a read.
  const std::size_t n = std::min(into.size(), tail_ - head_);
  std::memcpy(into.data(), buffer_.data() + head_, n);
  head_ += n;
  return n;
}

}  // namespace tw::protocol
