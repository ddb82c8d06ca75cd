// Seeds for the walk-map target: patches of the shared base chunk.

#include "chunk_patch_seeds.hpp"
#include "tw-core/testing/chunks.hpp"

TW_FUZZ_SEEDS(walk_map) { return tw::fuzz_seeds::chunk_patch_seeds(); }
