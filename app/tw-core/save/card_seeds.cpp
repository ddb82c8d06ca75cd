// Seeds for the card target: a sample card raw, as .vmp and as .gme, the
// emulator's freshly formatted card, and the sample card's first frames.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/save_cards.hpp"

TW_FUZZ_SEEDS(card) {
  namespace t = tw::core::testing;
  const tw::core::Bytes card = t::sample_save_card();
  return {{"raw", card},
          {"vmp", t::vmp_card(card)},
          {"gme", t::gme_card(card)},
          {"formatted", t::emulator_formatted_card()},
          {"directory", tw::core::Bytes(card.begin(), card.begin() + 2048)}};
}
