// Seeds for the EXE text target: slots sharing texts, a null slot, a text
// that fits and one that doesn't, and a base that points the slot elsewhere.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_seeds.hpp"

namespace {

// pick, base pick, the text, 24 slot targets (offsets into the strings), the strings.
std::vector<std::uint8_t> input(std::uint8_t pick, std::uint8_t base_pick, const std::string& text,
                      const std::vector<std::uint16_t>& targets, const std::string& strings) {
  std::vector<std::uint8_t> b{pick, base_pick, static_cast<std::uint8_t>(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  for (std::size_t k = 0; k < 24; ++k) {
    const std::uint16_t t = k < targets.size() ? targets[k] : 0xFFFF;
    b.push_back(static_cast<std::uint8_t>(t));
    b.push_back(static_cast<std::uint8_t>(t >> 8));
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

}  // namespace

TW_FUZZ_SEEDS(text_fields) {
  const std::string strings("Herb\0\0\0\0Nut\0Longer name\0Fig\0", 28);
  const std::vector<std::uint16_t> shared = {0, 0, 0, 8, 12, 24, 8, 0xFFFF};
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"shared-fits", input(0, 24, "Berries", shared, strings)});
  seeds.push_back({"shared-long", input(0, 24, "Eightish", shared, strings)});
  seeds.push_back({"repoint", input(4, 24, "Nut", shared, strings)});
  seeds.push_back({"restore", input(0, 4, "Longer name", shared, strings)});
  seeds.push_back({"emptied", input(2, 24, "", shared, strings)});
  seeds.push_back({"accent", input(5, 24, "Caf\xC3\xA9", shared, strings)});
  return seeds;
}
