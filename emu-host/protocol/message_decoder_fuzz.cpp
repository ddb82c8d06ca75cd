// Request and host-message bodies: decoding must fail cleanly or give a value
// whose encoding decodes to the same encoding again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/messages.hpp"

using namespace tw::protocol;

namespace {

template <class Decode, class Encode>
void check(ByteView body, Decode decode, Encode encode) {
  auto first = decode(body);
  if (!first) return;
  const Bytes canonical = encode(*first);
  auto second = decode(canonical);
  if (!second || encode(*second) != canonical) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView body(data, size);
  check(body, decode_request, encode_request);
  check(body, decode_host_message, encode_host_message);
  if (auto m = decode_host_message(body)) {
    if (auto* reply = std::get_if<message::Reply>(&m->value); reply && reply->result) {
      (void)describe_reply(*reply->result);
    }
  }
  return 0;
}
