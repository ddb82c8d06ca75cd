// Any text as a settings file: the record stays in range, and what it
// writes reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool host : {false, true}) {
    const ViewSettings s = read_view_settings(text, default_view_settings(host));
    if (s.aspect >= kAspectPresets.size() || !(s.distance >= 1.0 && s.distance <= 4.0)) std::abort();
    if (s.fps != 30 && s.fps != 60 && s.fps != 120) std::abort();
    if (read_view_settings(format_view_settings(s), default_view_settings(!host)) != s) std::abort();
  }
  return 0;
}
