// Seeds for the flag-index target: the same packs as the pack-header target.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(flag_index, pack_header);
