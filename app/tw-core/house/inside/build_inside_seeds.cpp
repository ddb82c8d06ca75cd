// The design check's seeds: presets and designs that reach each group of
// checks, the inside with its cellar, hatch, stairs and residents among them.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(build_inside, house_checks);
