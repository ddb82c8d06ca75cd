// Any bytes as a walk request or a walk path reply: reading stays inside the
// text and fails with a message; what reads writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/world/walk_path.hpp"

namespace {

namespace json = tw::core::json;

template <class T>
void read_back(std::string_view text) {
  auto r = json::from_text<T>(text);
  if (r) {
    auto again = json::from_text<T>(json::to_text(*r));
    if (!again || !(*again == *r)) std::abort();
  } else if (r.error().message.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_back<tw::core::world::WalkRequest>(text);
  read_back<tw::core::world::WalkPath>(text);
  if (auto v = json::parse(text)) (void)json::from_value<tw::core::world::WalkRequest>(*v);
  return 0;
}
