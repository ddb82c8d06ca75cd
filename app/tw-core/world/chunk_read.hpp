#pragma once
// The bytes of a chunk as the project has them: the staged copy of
// "chunk/" and the id first, else the disc's.

#include <cstdint>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/overlay/staged_files.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::core::world {

// For the commands: CHUNK_RANGE for an id that is no chunk, then the staged
// copy, else the open disc's bytes (errors of the disc read pass through).
CommandResult<Bytes> read_chunk_bytes(const overlay::StagedFiles* staged, const fs::OpenDisc& disc, std::uint32_t id);

// For a world context's file source: the staged copy, else the chunk's slot
// of the world archive; no range check.
Result<Bytes> read_chunk_file(const fs::DiscView& source, std::uint32_t id);

}  // namespace tw::core::world
