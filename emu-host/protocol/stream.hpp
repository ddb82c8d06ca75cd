#pragma once
// The byte streams the frame codec reads and writes. A program adapts its
// pipes (the host's standard streams, the editor's child pipes) to these; the
// in-memory ones serve tests, benchmarks and anything that frames into memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>

#include "protocol/wire.hpp"

namespace tw::protocol {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at least one byte into `into` (when it is not empty), or 0 when the
  // stream has ended. A failure carries the system's text.
  virtual std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual std::expected<void, std::string> write_all(ByteView bytes) = 0;
  virtual std::expected<void, std::string> flush() = 0;
};

// Serves bytes from memory, at most `max_chunk` per read.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(ByteView data, std::size_t max_chunk = std::numeric_limits<std::size_t>::max())
      : data_(data), max_chunk_(max_chunk == 0 ? 1 : max_chunk) {}
  // Keeps a view: a temporary buffer would be gone before the first read.
  explicit MemorySource(Bytes&&, std::size_t = 0) = delete;
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override;
  std::size_t consumed() const { return pos_; }

 private:
  ByteView data_;
  std::size_t pos_ = 0;
  std::size_t max_chunk_;
};

// Collects everything written.
class VectorSink : public ByteSink {
 public:
  std::expected<void, std::string> write_all(ByteView bytes) override;
  std::expected<void, std::string> flush() override;

  Bytes bytes;
  std::size_t flushes = 0;
};

// A read buffer in front of another source, so the small reads of a frame's
// length, kind and header do not each reach the pipe. Reads at least as large
// as the buffer bypass it.
class BufferedSource : public ByteSource {
 public:
  explicit BufferedSource(ByteSource& inner, std::size_t capacity = std::size_t{1} << 20);
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override;

 private:
  ByteSource& inner_;
  Bytes buffer_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace tw::protocol
