#pragma once
// The flags a story page needs set before the in-editor play runs it: the
// trigger flag of the actor's scene and every flag the scene clears while it
// plays in the preview from the caller's flags (a scene that clears a flag
// expects to find it set). Reads two files and plays once; nothing is kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::scene {

// A game file by its id ("npc/6", "chunk/78") as the project has it.
using PageFileRead = std::function<CommandResult<Bytes>(const std::string& id)>;

// The executable the preview reads its tables from.
struct PageExe {
  ByteSpan exe;
  std::uint32_t load_address = 0;
  const layout::Layout* layout = nullptr;
};

// The scene's trigger flag (unless 0 or excluded), then the flags the
// preview saw the scene clear while neither set at the start nor excluded,
// in the order it cleared them, each once. Empty when the slot has no scene.
// The reader's errors; NPC_BAD "npc/{pack} did not parse"; EXE_TABLES.
CommandResult<std::vector<std::uint16_t>> load_page_context(const PageFileRead& read, const PageExe& exe,
                                                            std::uint16_t pack, std::uint32_t slot,
                                                            const std::vector<std::uint16_t>& start_flags,
                                                            const std::vector<std::uint16_t>& excluded);

}  // namespace tw::core::scene
