// Seeds for the story-graph target: the same packs as the pack-header target.

#include "../npc/pack_header_seeds.cpp"
