// Seeds for the font picture target: a style, an overlay byte and a name
// before the builder's font, whole and cut short.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/font_tim.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(textbox) {
  tw::fuzz_seeds::Seeds seeds;
  const tw::core::Bytes font = t::font_tim();
  auto with = [&](std::uint8_t style, std::uint8_t overlay, std::string_view name, std::size_t keep) {
    tw::core::Bytes b{style, overlay};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), font.begin(), font.begin() + static_cast<std::ptrdiff_t>(std::min(keep, font.size())));
    return b;
  };
  seeds.push_back({"bottom-plate", with(0, 0, "Sam", font.size())});
  seeds.push_back({"top-overlay", with(3, 1, "Twentyletters-namexy", font.size())});
  seeds.push_back({"style-200-no-name", with(200, 1, "", font.size())});
  seeds.push_back({"cut-short", with(5, 0, "Al", font.size() / 2)});
  return seeds;
}
