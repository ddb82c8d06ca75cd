/*
 * Turns an id into a "chunk/{id}" name and looks it up, the command entry testing the id's range
 * before any lookup.
 */
#include "tw-core/world/chunk_read.hpp"

#include <fmt/format.h>

#include "tw-core/world/chunk_summary.hpp"

namespace tw::core::world {

CommandResult<Bytes> read_chunk_bytes(const overlay::StagedFiles* staged, const fs::OpenDisc& disc, std::uint32_t id) {
  if (auto range = check_chunk_id(id); !range) return std::unexpected(range.error());
  const std::string file_id = fmt::format("chunk/{}", id);
  // Copied out, because the staged bytes are shared and const while the caller owns its result.
  if (const SharedBytes* copy = overlay::staged_lookup(staged, file_id)) return Bytes(**copy);
  return fs::read_disc_file(disc, file_id);
}

Result<Bytes> read_chunk_file(const fs::DiscView& source, std::uint32_t id) {
  return fs::read_named_file(source.image, source.table, source.staged, fmt::format("chunk/{}", id));
}

}  // namespace tw::core::world
