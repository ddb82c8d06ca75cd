// Requests come from any program on this computer: no bytes may crash the
// request reader or make it hold more than its limits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>

#include "editor/mcp/http.hpp"

namespace {

class Bytes : public tw::editor::mcp::ByteSource {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Hands out at most 97 bytes per call, so the reader has to join a request from pieces: with a
  // large n, a 200-byte input arrives as 97, 97 and 6 bytes. After that it returns 0, which stands
  // for the end of the input.
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    const std::size_t take = std::min({n, size_ - pos_, std::size_t{97}});
    std::memcpy(out, data_ + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::mcp;
  Bytes source(data, size);
  auto read = read_request(source);
  if (!read) return 0;
  if (const HttpRequest* request = std::get_if<HttpRequest>(&*read)) {
    const HttpRequest& r = *request;
    if (r.headers.size() > kMaxHeaders || r.body.size() > kMaxBody) __builtin_trap();
    // The body must match its declared length exactly, but only when that length is within
    // kMaxBody. A request declaring more skips this comparison and is held just to the size cap
    // above.
    if (r.declared_length <= kMaxBody && r.body.size() != r.declared_length) __builtin_trap();
    if (r.method.size() + r.path.size() > kMaxLine) __builtin_trap();
    for (const auto& [name, value] : r.headers) {
      if (name.size() + value.size() > kMaxLine) __builtin_trap();
    }
    if (const std::string* host = r.header("host")) (void)is_loopback_host(*host);
  }
  return 0;
}
