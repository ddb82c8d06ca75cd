// Seeds for the frame-reader target: a piece-size byte, then streams of
// whole frames (every request kind, every host message kind, a picture),
// the last one cut short.

#include <utility>
#include <variant>

#include "fuzz_seeds.hpp"
#include "protocol/frame.hpp"
#include "protocol/messages.hpp"
#include "protocol/picture.hpp"

using namespace tw::protocol;

namespace {

// The added 1 is the kind byte, which the reader counts in the length; an empty body is therefore
// written with length 1.
void frame(std::vector<std::uint8_t>& out, std::uint8_t kind, const std::vector<std::uint8_t>& body) {
  tw::fuzz_seeds::put_u32le(out, static_cast<std::uint32_t>(body.size() + 1));
  out.push_back(kind);
  out.insert(out.end(), body.begin(), body.end());
}

// The fold over the comma operator runs the lambda once for each index, in order, so the frames
// follow the variant's wire order. Each alternative is built with its default values.
template <class Whole, class Kinds, class Encode, std::size_t... I>
std::vector<std::uint8_t> every_kind(Kinds Whole::*member, Encode encode, std::index_sequence<I...>) {
  std::vector<std::uint8_t> out;
  (
      [&] {
        Whole whole{};
        (whole.*member).template emplace<I>();
        const Bytes bytes = encode(whole);
        frame(out, kMessageFrame, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      }(),
      ...);
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(frame_reader) {
  // The index count comes from the variant itself, so a kind added to it gets a frame here without
  // a change.
  const auto requests = every_kind(&HostRequest::kind, encode_request,
                                   std::make_index_sequence<std::variant_size_v<HostRequest::Kind>>{});
  const auto messages = every_kind(&HostMessage::value, encode_host_message,
                                   std::make_index_sequence<std::variant_size_v<decltype(HostMessage::value)>>{});
  PictureHeader header{};
  header.width = 4;
  header.height = 2;
  const auto head = encode_picture_header(header);
  std::vector<std::uint8_t> picture(head.begin(), head.end());
  // 4 by 2 pixels at 4 bytes each: 32 bytes after the header.
  picture.resize(picture.size() + 4 * 2 * 4, 0x7F);

  tw::fuzz_seeds::Seeds seeds;
  // The fuzz target turns these into pieces of 1 byte, 7 bytes and 1 MiB.
  for (const std::uint8_t piece : {std::uint8_t{0}, std::uint8_t{6}, std::uint8_t{0xF0}}) {
    const std::string suffix = "-" + std::to_string(piece);
    std::vector<std::uint8_t> a{piece};
    a.insert(a.end(), requests.begin(), requests.end());
    frame(a, kPictureFrame, picture);
    seeds.push_back({"requests" + suffix, a});
    std::vector<std::uint8_t> b{piece};
    b.insert(b.end(), messages.begin(), messages.end());
    // A frame takes at least 5 bytes, so dropping 3 stays within the last one.
    b.resize(b.size() - 3);  // the last frame cut short
    seeds.push_back({"messages" + suffix, b});
  }
  return seeds;
}
