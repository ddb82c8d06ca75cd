// Seeds for the message-decoder target: the encoding of every request and
// every host message kind, each with its fields at their defaults.

#include <utility>
#include <variant>

#include "fuzz_seeds.hpp"
#include "protocol/messages.hpp"

using namespace tw::protocol;

namespace {

template <class Whole, class Kinds, class Encode, std::size_t... I>
void every_kind(tw::fuzz_seeds::Seeds& seeds, const std::string& prefix, Kinds Whole::*member, Encode encode,
                std::index_sequence<I...>) {
  (
      [&] {
        Whole whole{};
        (whole.*member).template emplace<I>();
        const Bytes bytes = encode(whole);
        seeds.push_back({prefix + std::to_string(I), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
      }(),
      ...);
}

}  // namespace

TW_FUZZ_SEEDS(message_decoder) {
  tw::fuzz_seeds::Seeds seeds;
  using RequestKind = HostRequest::Kind;
  every_kind(seeds, "request-", &HostRequest::kind, encode_request,
             std::make_index_sequence<std::variant_size_v<RequestKind>>{});
  using MessageKind = decltype(HostMessage::value);
  every_kind(seeds, "message-", &HostMessage::value, encode_host_message,
             std::make_index_sequence<std::variant_size_v<MessageKind>>{});
  return seeds;
}
