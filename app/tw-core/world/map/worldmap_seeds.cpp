// Seeds for the world map target: patches of the shared base chunk.

#include "chunk_patch_seeds.hpp"
#include "tw-core/testing/chunks.hpp"

tw::fuzz_seeds::Seeds tw_fuzz_seeds() { return tw::fuzz_seeds::chunk_patch_seeds(); }
