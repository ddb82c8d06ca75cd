// Any bytes as a kit scene file: reading never reads outside the text and
// fails with a message; what it accepts (through the text or as a value
// tree) writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/kit/scene.hpp"

namespace {

namespace json = tw::core::json;
namespace kit = tw::core::kit;

void check(const std::expected<kit::Scene, json::Error>& r) {
  if (!r) {
    if (r.error().message.empty()) std::abort();
    return;
  }
  const auto again = kit::parse_scene_json(kit::write_scene_json(*r));
  if (!again || !(*again == *r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(kit::parse_scene_json(text));
  if (auto tree = json::parse(text)) check(json::from_value<kit::Scene>(*tree));
  return 0;
}
