#pragma once
// Frames of the host protocol: a u32 little-endian length N (1 to 2^30, the
// kind byte included), a kind byte (0 message, 1 picture) and N - 1 body bytes.
// Both directions use the same frames; the editor writes request messages, the
// host writes host messages and pictures.
//
// The reader never trusts N with memory: a body buffer grows with the bytes
// that actually arrived, so a stray length on the pipe costs nothing until the
// data is there. Only address space for up to 8 MiB is taken ahead, so a
// frame of that size is filled in place, with no copy as it grows.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "protocol/messages.hpp"
#include "protocol/picture.hpp"
#include "protocol/stream.hpp"
#include "protocol/wire.hpp"

namespace tw::protocol {

inline constexpr std::uint32_t kMaxFrameLength = 1u << 30;
inline constexpr std::uint8_t kMessageFrame = 0;
inline constexpr std::uint8_t kPictureFrame = 1;

enum class FrameErrorKind : std::uint8_t {
  Io,           // the stream failed or ended inside a frame
  InvalidData,  // the bytes arrived but do not form a frame or message
};

struct FrameError {
  FrameErrorKind kind = FrameErrorKind::Io;
  std::string text;
  bool operator==(const FrameError&) const = default;
};

// The stream ended cleanly, before or inside a frame's 4 length bytes.
struct StreamEnd {
  bool operator==(const StreamEnd&) const = default;
};

struct PictureFrame {
  PictureHeader header;
  Bytes pixels;  // as many as arrived; not checked against width × height
  bool operator==(const PictureFrame&) const = default;
};

template <class Message>
using Frame = std::variant<StreamEnd, Message, PictureFrame>;
template <class Message>
using FrameResult = std::expected<Frame<Message>, FrameError>;

// One frame with a message body left undecoded.
FrameResult<Bytes> read_raw_frame(ByteSource& in);
// The host's side: message frames decode as requests.
FrameResult<HostRequest> read_frame(ByteSource& in);
// The editor's side: message frames decode as host messages.
FrameResult<HostMessage> read_host_message(ByteSource& in);

// Each writes one whole frame and flushes. A frame longer than the limit is
// refused before anything is written, as the peer would refuse it.
std::expected<void, FrameError> write_request_frame(ByteSink& out, const HostRequest& request);
std::expected<void, FrameError> write_message_frame(ByteSink& out, const HostMessage& message);
std::expected<void, FrameError> write_picture_frame(ByteSink& out, const PictureHeader& header, ByteView pixels);

}  // namespace tw::protocol
