// Seeds for the house mesh builder: the design check's, which hold the
// presets and designs that reach every group of checks.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(house_mesh, house_checks);
