// Spot presets made from fuzzed lines: the first byte picks the kind and the
// numbers, the rest is the line. Never a fault; a preset that builds is a
// script the parser reads back without an error; one that fails names one
// of the script's own codes or the markup's, with a sentence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw-core/house/spot_scripts.hpp"
#include "tw-core/script/parser.hpp"

namespace {

namespace house = tw::core::house;

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint16_t u16(const std::uint8_t* data, std::size_t size, std::size_t at) {
  const std::uint16_t lo = at < size ? data[at] : 0;
  const std::uint16_t hi = at + 1 < size ? data[at + 1] : 0;
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::string line(reinterpret_cast<const char*>(data) + 5, size - 5);
  const std::uint16_t a = u16(data, size, 1);
  const std::uint16_t b = u16(data, size, 3);
  house::SpotPreset preset;
  switch (data[0] & 3) {
    case 0: {
      house::BedPreset bed{{static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)}, std::nullopt};
      if (data[0] & 4) bed.chunk = static_cast<std::uint16_t>(a ^ b);
      preset = bed;
      break;
    }
    case 1: preset = house::SignPreset{line}; break;
    case 2: preset = house::ChestPreset{a, b}; break;
    default: preset = house::ShopPreset{static_cast<std::uint8_t>(a), line}; break;
  }
  const std::string text = house::furniture_action_script(preset, b);
  check(!text.empty() && text.back() == '\n');
  const auto built = house::build_spot_script(preset, b);
  if (built) {
    const auto again = tw::core::script::parse_script_text(text);
    for (const auto& d : again.diagnostics) {
      check(d.level == tw::core::script::Severity::Warning || d.message.empty());
    }
    check(!built->empty());
  } else {
    check(!built.error().code.empty() && !built.error().message.empty());
  }
  return 0;
}
