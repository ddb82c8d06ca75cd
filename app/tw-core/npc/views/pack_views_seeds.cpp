// Seeds for the pack-view target: the same packs as the pack-header target.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(pack_views, pack_header);
