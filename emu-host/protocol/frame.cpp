/*
 * Turns a byte stream into frames and frames into bytes. All reading goes through read_raw_frame,
 * which takes the length, the kind byte and the body; read_decoded then decodes message bodies and
 * passes pictures and the stream's end on unchanged. Messages are written through write_encoded
 * and pictures through write_picture_frame, and both check the length limit before the first byte
 * goes out. Nothing is kept between calls, so a read must begin exactly where the previous frame
 * ended.
 */
#include "protocol/frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tw::protocol {

namespace {

// A body buffer's size starts this small and at most doubles per step, so it
// stays within twice what arrived plus this.
constexpr std::size_t kFirstChunk = 64 * 1024;
// Room taken ahead for a body, up to its announced length: address space only,
// whose pages are touched as the bytes arrive. Every picture and a save state
// fit, so the buffer is never moved and its bytes are copied once.
constexpr std::size_t kReserveAhead = 8u << 20;

std::unexpected<FrameError> io_error(std::string text) {
  return std::unexpected(FrameError{FrameErrorKind::Io, std::move(text)});
}

std::unexpected<FrameError> invalid(std::string text) {
  return std::unexpected(FrameError{FrameErrorKind::InvalidData, std::move(text)});
}

std::unexpected<FrameError> cut_short() { return io_error("failed to fill whole buffer"); }

std::unexpected<FrameError> too_long(std::uint64_t n) { return invalid(fmt::format("a message of {} bytes", n)); }

// A source may hand over fewer bytes than asked for, so this loops until the span is full. Zero
// bytes while room is left means the stream ended. An empty span succeeds without touching the
// source, which lets a frame with an empty body pass.
std::expected<void, FrameError> read_exact(ByteSource& in, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    auto n = in.read_some(out.subspan(done));
    if (!n) return io_error(std::move(n.error()));
    if (*n == 0) return cut_short();
    done += *n;
  }
  return {};
}

std::expected<Bytes, FrameError> read_growing(ByteSource& in, std::size_t length) {
  Bytes buf;
  buf.reserve(std::min(length, kReserveAhead));
  std::size_t have = 0;
  while (have < length) {
    // For a length of 200000 the targets are 65536, 131072 and 200000. Each step must be filled
    // completely before the next one enlarges the buffer; a length of 0 skips the loop and gives
    // an empty body.
    const std::size_t target = std::min(length, std::max(kFirstChunk, have * 2));
    buf.resize(target);
    if (auto r = read_exact(in, std::span(buf).subspan(have, target - have)); !r) return std::unexpected(r.error());
    have = target;
  }
  return buf;
}

// Reads and discards through a fixed 4096-byte buffer, so refusing a long frame takes no memory in
// proportion to its length.
std::expected<void, FrameError> skip(ByteSource& in, std::size_t length) {
  std::array<std::uint8_t, 4096> scratch;
  while (length > 0) {
    const std::size_t step = std::min(length, scratch.size());
    if (auto r = read_exact(in, std::span(scratch).first(step)); !r) return r;
    length -= step;
  }
  return {};
}

template <class Message, class Decode>
FrameResult<Message> read_decoded(ByteSource& in, Decode decode_body) {
  auto raw = read_raw_frame(in);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (auto* body = std::get_if<Bytes>(&*raw)) {
    auto message = decode_body(ByteView(*body));
    if (!message) return invalid(std::string(decode_error_text(message.error())));
    // Index 1 is the message's slot in Frame; naming it by position leaves no conversion to choose
    // the alternative.
    return Frame<Message>(std::in_place_index<1>, std::move(*message));
  }
  if (auto* picture = std::get_if<PictureFrame>(&*raw)) return Frame<Message>(std::move(*picture));
  return Frame<Message>(StreamEnd{});
}

template <class Message>
std::expected<void, FrameError> write_encoded(ByteSink& out, const Message& message) {
  // The first five bytes hold the place of the length and kind, because the length is known only
  // once the body has been encoded behind them. It counts the kind byte but not itself: a 10-byte
  // body makes a 15-byte frame with n = 11.
  Bytes frame(5);
  Writer w(frame);
  encode(w, message);
  const std::uint64_t n = frame.size() - 4;
  if (n > kMaxFrameLength) return too_long(n);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
  frame[4] = kMessageFrame;
  if (auto r = out.write_all(frame); !r) return io_error(std::move(r.error()));
  if (auto r = out.flush(); !r) return io_error(std::move(r.error()));
  return {};
}

}  // namespace

FrameResult<Bytes> read_raw_frame(ByteSource& in) {
  std::array<std::uint8_t, 4> length_bytes{};
  std::size_t got = 0;
  // Not done with read_exact, because an end of stream here is a StreamEnd and not an error, even
  // after one to three length bytes.
  while (got < length_bytes.size()) {
    auto n = in.read_some(std::span(length_bytes).subspan(got));
    if (!n) return io_error(std::move(n.error()));
    if (*n == 0) return Frame<Bytes>(StreamEnd{});
    got += *n;
  }
  // Bytes 00 01 00 00 give 256. Each byte is widened to unsigned before its shift, since a plain
  // uint8_t would be promoted to signed int and the top byte could reach the sign bit.
  const std::uint32_t length = static_cast<std::uint32_t>(length_bytes[0]) |
                               (static_cast<std::uint32_t>(length_bytes[1]) << 8) |
                               (static_cast<std::uint32_t>(length_bytes[2]) << 16) |
                               (static_cast<std::uint32_t>(length_bytes[3]) << 24);
  // Refusing 0 keeps the subtraction of the kind byte below from wrapping. The body stays unread
  // after this error, so the stream is no longer at the start of a frame.
  if (length == 0 || length > kMaxFrameLength) return too_long(length);

  std::uint8_t kind = 0;
  if (auto r = read_exact(in, std::span(&kind, 1)); !r) return std::unexpected(r.error());
  const std::size_t rest = length - 1;

  if (kind == kMessageFrame) {
    auto body = read_growing(in, rest);
    if (!body) return std::unexpected(std::move(body.error()));
    return Frame<Bytes>(std::in_place_index<1>, std::move(*body));
  }
  if (kind == kPictureFrame) {
    // This check keeps the pixel count below from wrapping. The short body is consumed first, so
    // the next read starts at the following frame.
    if (rest < kPictureHeaderSize) {
      if (auto r = skip(in, rest); !r) return std::unexpected(r.error());
      return invalid("a short picture header");
    }
    std::array<std::uint8_t, kPictureHeaderSize> header{};
    if (auto r = read_exact(in, header); !r) return std::unexpected(r.error());
    auto pixels = read_growing(in, rest - kPictureHeaderSize);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    return Frame<Bytes>(PictureFrame{decode_picture_header(header), std::move(*pixels)});
  }
  // The whole frame is read before the kind is refused, so a stream cut
  // inside it still reports the cut.
  if (auto r = skip(in, rest); !r) return std::unexpected(r.error());
  return invalid(fmt::format("message kind {}", kind));
}

FrameResult<HostRequest> read_frame(ByteSource& in) {
  return read_decoded<HostRequest>(in, [](ByteView b) { return decode_request(b); });
}

FrameResult<HostMessage> read_host_message(ByteSource& in) {
  return read_decoded<HostMessage>(in, [](ByteView b) { return decode_host_message(b); });
}

std::expected<void, FrameError> write_request_frame(ByteSink& out, const HostRequest& request) {
  return write_encoded(out, request);
}

std::expected<void, FrameError> write_message_frame(ByteSink& out, const HostMessage& message) {
  return write_encoded(out, message);
}

std::expected<void, FrameError> write_picture_frame(ByteSink& out, const PictureHeader& header, ByteView pixels) {
  // Counted in 64 bits, so the sum is compared with the limit before it is cut to four bytes. The
  // pixels are written straight from the caller's view after the prefix, without being copied into
  // one buffer.
  const std::uint64_t n = std::uint64_t{pixels.size()} + 1 + kPictureHeaderSize;
  if (n > kMaxFrameLength) return too_long(n);
  std::array<std::uint8_t, 5 + kPictureHeaderSize> prefix{};
  for (int i = 0; i < 4; ++i) prefix[i] = static_cast<std::uint8_t>(n >> (8 * i));
  prefix[4] = kPictureFrame;
  const auto h = encode_picture_header(header);
  std::copy(h.begin(), h.end(), prefix.begin() + 5);
  if (auto r = out.write_all(prefix); !r) return io_error(std::move(r.error()));
  if (auto r = out.write_all(pixels); !r) return io_error(std::move(r.error()));
  if (auto r = out.flush(); !r) return io_error(std::move(r.error()));
  return {};
}

}  // namespace tw::protocol
