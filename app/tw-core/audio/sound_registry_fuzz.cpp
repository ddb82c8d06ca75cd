// parse_sound_registry on arbitrary text: a document it takes, written back
// with its names, reads again with the same names and the same other keys.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/audio/sound_registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::core::audio;
  const auto parsed = parse_sound_registry(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto again = parse_sound_registry(sound_registry_text(parsed->first, parsed->second));
  if (!again) __builtin_trap();
  if (again->second != parsed->second) __builtin_trap();
  for (const auto& [key, value] : parsed->first) {
    if (key == "sounds") continue;
    const auto* kept = again->first.find(key);
    if (kept == nullptr || !(*kept == value)) __builtin_trap();
  }
  return 0;
}
