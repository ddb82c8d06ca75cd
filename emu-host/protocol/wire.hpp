#pragma once
// The compact binary serialisation shared by the host protocol and the machine
// state: unsigned LEB128 varints, zig-zag signed integers, little-endian
// floats, one-byte booleans and presence flags, length-prefixed strings, byte
// strings and sequences, enumerations as a varint variant index.
//
// `Writer` appends to a byte buffer and cannot fail. `Reader` walks a cursor
// over the input and keeps the first error it meets: once failed, every
// further read returns a zero value without moving, so a record reader can read
// its fields one after another and look at `error()` once at the end. Loops
// over counts taken from the input must stop as soon as `ok()` turns false.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::protocol {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// What a failing read met. The texts are fixed: peers and users see them.
enum class DecodeError : std::uint8_t {
  EndOfInput,  // the input ended before a value was complete
  BadVarint,   // a varint ran past the bytes its width allows
  BadBool,     // a bool byte other than 0 or 1
  BadOption,   // a presence byte other than 0 or 1
  BadUtf8,     // a text that is not UTF-8
  Invalid,     // a variant index out of range, a block of the wrong size, a record's own check
};

std::string_view decode_error_text(DecodeError error);

// A reader reserves at most this much memory ahead for one sequence or string.
inline constexpr std::size_t kMaxPreallocation = 1u << 20;

// Elements a sequence reader reserves before reading: none when the input
// cannot hold the declared count (each element takes at least one byte), else
// the count capped to what fits in `kMaxPreallocation`.
constexpr std::size_t sequence_reserve(std::uint64_t count, std::size_t remaining, std::size_t element_size) {
  if (count > remaining) return 0;
  const std::size_t cap = kMaxPreallocation / (element_size == 0 ? 1 : element_size);
  return count < cap ? static_cast<std::size_t>(count) : cap;
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(ByteView bytes);

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void byte(std::uint8_t v) { out_.push_back(v); }
  void boolean(bool v) { out_.push_back(v ? 1 : 0); }
  void u16(std::uint16_t v) { varint(v); }
  void u32(std::uint32_t v) { varint(v); }
  void u64(std::uint64_t v) { varint(v); }
  void i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    varint(static_cast<std::uint16_t>((u << 1) ^ (v < 0 ? 0xFFFFu : 0u)));
  }
  void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    varint((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
  }
  void f32(float v) { fixed_le(std::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { fixed_le(std::bit_cast<std::uint64_t>(v)); }
  // Raw bytes with no length in front.
  void raw(ByteView bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // Length, then the bytes.
  void byte_string(ByteView bytes) {
    u64(bytes.size());
    raw(bytes);
  }
  void text(std::string_view s) {
    u64(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void presence(bool present) { out_.push_back(present ? 1 : 0); }
  void variant_index(std::uint32_t index) { varint(index); }

  // Shortest unsigned LEB128 form.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }

  Bytes& buffer() { return out_; }

 private:
  template <class U>
  void fixed_le(U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Bytes& out_;
};

class Reader {
 public:
  explicit Reader(ByteView in) : p_(in.data()), begin_(in.data()), end_(in.data() + in.size()) {}
  // The reader keeps a view: a temporary buffer would be gone before the first read.
  explicit Reader(Bytes&&) = delete;

  bool ok() const { return !failed_; }
  std::optional<DecodeError> error() const {
    if (!failed_) return std::nullopt;
    return error_;
  }
  // Records the first error only; later ones are consequences of it.
  void fail(DecodeError e) {
    if (failed_) return;
    failed_ = true;
    error_ = e;
  }
  // A block of a fixed size stored with another length: the generic failure,
  // with both sizes kept for the message that names them.
  void fail_block_size(std::size_t given, std::size_t expected) {
    if (failed_) return;
    fail(DecodeError::Invalid);
    block_size_ = BlockSize{given, expected};
  }
  struct BlockSize {
    std::size_t given = 0;
    std::size_t expected = 0;
  };
  // The sizes of the block whose length failed the read, when that was the failure.
  std::optional<BlockSize> block_size_mismatch() const { return block_size_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  std::size_t position() const { return static_cast<std::size_t>(p_ - begin_); }

  std::uint8_t byte() {
    if (!ok()) return 0;
    if (p_ == end_) return fail(DecodeError::EndOfInput), 0;
    return *p_++;
  }
  bool boolean() { return flag(DecodeError::BadBool); }
  bool presence() { return flag(DecodeError::BadOption); }
  // A u16 takes at most 3 bytes, the last at most 3; a u32 at most 5, the last
  // at most 15; a u64 (and every length and count) at most 10, the last at most 1.
  std::uint16_t u16() { return varint<std::uint16_t, 3, 0x03>(); }
  std::uint32_t u32() { return varint<std::uint32_t, 5, 0x0F>(); }
  std::uint64_t u64() { return varint<std::uint64_t, 10, 0x01>(); }
  std::int16_t i16() {
    const std::uint16_t u = u16();
    return static_cast<std::int16_t>((u >> 1) ^ static_cast<std::uint16_t>(0u - (u & 1u)));
  }
  std::int32_t i32() {
    const std::uint32_t u = u32();
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
  }
  float f32() { return std::bit_cast<float>(fixed_le<std::uint32_t>()); }
  double f64() { return std::bit_cast<double>(fixed_le<std::uint64_t>()); }

  // The next `n` raw bytes, as a view into the input; empty on failure.
  ByteView take(std::uint64_t n) {
    if (!ok()) return {};
    if (n > remaining()) return fail(DecodeError::EndOfInput), ByteView{};
    ByteView out(p_, static_cast<std::size_t>(n));
    p_ += n;
    return out;
  }
  // A length-prefixed byte string as a view; the length is checked against
  // the input before anything is taken.
  ByteView byte_string_view() {
    const std::uint64_t n = u64();
    return take(n);
  }
  Bytes byte_string() {
    const ByteView v = byte_string_view();
    return Bytes(v.begin(), v.end());
  }
  std::string text() {
    const ByteView v = byte_string_view();
    if (!ok()) return {};
    if (!is_valid_utf8(v)) return fail(DecodeError::BadUtf8), std::string{};
    return std::string(reinterpret_cast<const char*>(v.data()), v.size());
  }
  // A variant index of an enumeration with `count` variants.
  std::uint32_t variant_index(std::uint32_t count) {
    const std::uint32_t index = u32();
    if (ok() && index >= count) fail(DecodeError::Invalid);
    return ok() ? index : 0;
  }

 private:
  bool flag(DecodeError bad) {
    const std::uint8_t b = byte();
    if (b > 1) return fail(bad), false;
    return b == 1;
  }

  template <class U, int MaxBytes, std::uint8_t LastMax>
  U varint() {
    if (!ok()) return 0;
    std::uint64_t out = 0;
    for (int i = 0; i < MaxBytes; ++i) {
      if (p_ == end_) return fail(DecodeError::EndOfInput), U{0};
      const std::uint8_t b = *p_++;
      out |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        if (i == MaxBytes - 1 && b > LastMax) return fail(DecodeError::BadVarint), U{0};
        return static_cast<U>(out);
      }
    }
    return fail(DecodeError::BadVarint), U{0};
  }

  template <class U>
  U fixed_le() {
    const ByteView b = take(sizeof(U));
    if (b.empty()) return 0;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(b[i]) << (8 * i));
    return v;
  }

  std::optional<BlockSize> block_size_;
  const std::uint8_t* p_;
  const std::uint8_t* begin_;
  const std::uint8_t* end_;
  bool failed_ = false;
  DecodeError error_ = DecodeError::EndOfInput;
};

// Reads a byte string into `block`; a length other than the block's size is
// the generic failure, with both sizes kept, however many bytes follow.
inline void read_fixed_bytes(Reader& r, std::span<std::uint8_t> block) {
  const ByteView v = r.byte_string_view();
  if (!r.ok()) return;
  if (v.size() != block.size()) return r.fail_block_size(v.size(), block.size());
  std::copy(v.begin(), v.end(), block.begin());
}

}  // namespace tw::protocol
