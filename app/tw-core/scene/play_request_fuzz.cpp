// Any bytes as a scene play request: reading stays inside the text and fails
// with a message; what reads writes out and reads back the same, and its
// hold rule and playback measure answer for any values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/scene/play.hpp"

namespace json = tw::core::json;
namespace scene = tw::core::scene;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = json::from_text<scene::PlayRequest>(text);
  if (!r) {
    if (r.error().message.empty()) std::abort();
    return 0;
  }
  auto again = json::from_text<scene::PlayRequest>(json::to_text(*r));
  if (!again || !(*again == *r)) std::abort();
  (void)scene::hold_frames(scene::text_hold(*r))(r->answers.size() * 1000003ull);
  (void)scene::name_inserts(*r);
  if (scene::playback_size_error(size, r->pack, r->slot).has_value() !=
      (scene::playback_bytes(size, r->pack, r->slot) > scene::kPlaybackMostBytes)) {
    std::abort();
  }
  return 0;
}
