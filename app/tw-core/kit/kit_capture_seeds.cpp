// Seeds for the capture target: each mode over a handful of polygons on
// own-page and borrowed tiles.

#include <cstdint>
#include <vector>

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(kit_capture) {
  tw::fuzz_seeds::Seeds seeds;
  const auto make = [](std::uint8_t flags, std::vector<std::uint8_t> extra) {
    // The order must match the fuzz target's reads: flags, area, option bytes, vertices, polygons.
    std::vector<std::uint8_t> b = {flags, 10, 10, 17, 17};
    b.insert(b.end(), extra.begin(), extra.end());
    // Five bytes per vertex, and 48 must equal the target's kVertices, or the polygon bytes below
    // would shift.
    for (std::uint8_t i = 0; i < 48; ++i) {
      b.push_back(static_cast<std::uint8_t>(i % 8));
      b.push_back(static_cast<std::uint8_t>(i * 5));
      b.push_back(static_cast<std::uint8_t>(i * 3 + 1));
      b.push_back(static_cast<std::uint8_t>(i / 8));
      b.push_back(static_cast<std::uint8_t>(i * 7));
    }
    for (std::uint8_t k = 0; k < 12; ++k) {
      b.push_back(static_cast<std::uint8_t>(k % 8));
      for (std::uint8_t c = 0; c < 4; ++c) {
        b.push_back(static_cast<std::uint8_t>(k * 4 + c));
        b.push_back(static_cast<std::uint8_t>(c & 1 ? 31 : 0));
        b.push_back(static_cast<std::uint8_t>(c & 2 ? 31 : 0));
      }
      // Picks the page and palette row: k = 5 gives 17, page 13 and row 482.
      b.push_back(static_cast<std::uint8_t>(k % 2 | (k % 3) << 3));
    }
    return b;
  };
  seeds.push_back({"area.bin", make(2, {})});
  seeds.push_back({"objects.bin", make(1 | 2, {})});
  // With these flags the four bytes become ground 0, a band from -28 to 72, and palette row 480.
  seeds.push_back({"list-and-band.bin", make(8 | 16 | 64, {128, 100, 200, 0})});
  seeds.push_back({"borrowed-pages.bin", make(128 | 4, {})});
  return seeds;
}
