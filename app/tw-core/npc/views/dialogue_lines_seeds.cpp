// Seeds for the dialogue listing target: the same packs as the pack-header target.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(dialogue_lines, pack_header);
