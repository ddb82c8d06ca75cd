#pragma once
// A capture's chunk list of the one chunk `id`, for tests whose ticks are
// told apart by their camera chunk alone.

#include <cstdint>
#include <vector>

#include "scene/capture.hpp"

namespace tw::remaster::testing {

inline std::vector<scene::ChunkDraw> one_chunk(std::uint16_t id) {
    scene::ChunkDraw chunk;
    chunk.chunk_id = id;
    return {chunk};
}

}  // namespace tw::remaster::testing
