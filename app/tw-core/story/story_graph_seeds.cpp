// Seeds for the story-graph target: the same packs as the pack-header target.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS_SAME_AS(story_graph, pack_header);
