#pragma once
// The blank slate of one pack: the game's own story taken out (retail actors
// and examine spots out of the game, retail trigger records moved out of
// every area) so that a new story can be built, and put back again. Nothing
// records it but the pack bytes: its state is read back from them. Nothing
// here reads or stages files.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit::blank {

struct BlankSlateResult {
  Bytes pack;
  BlankReport report;
};

struct BlankRestore {
  Bytes pack;
  // What came back, also what the user had taken out or emptied by hand:
  // retail slots ascending, retail trigger records in table order.
  std::vector<std::uint32_t> slots;
  std::vector<std::uint32_t> records;
};

// NPC_BAD_HEADER, and the errors of the layer derivation, the freeable
// blocks, the rebuild and the trigger writes.
EditResult<BlankSlateResult> blank_slate_pack(ByteSpan retail, ByteSpan project, const Options& options);
// What of the pack's story is taken out and what is left. NPC_BAD_HEADER and
// the errors of the removal and trigger readings.
EditResult<BlankReport> blank_slate_pack_status(ByteSpan retail, ByteSpan project);
// Every taken-out actor and emptied record back (of `chunk` only, when given).
EditResult<BlankRestore> restore_blank_slate_pack(ByteSpan retail, ByteSpan project,
                                                  std::optional<std::uint16_t> chunk);

// The start scene of a blank-slated game (chunk 326 at (508, -33, 76), facing
// 5): the project's pack unchanged when it has one there, else with one made.
// The errors of finding and making a scene.
EditResult<scene::PlacedScene> ensure_blank_start_scene(ByteSpan retail, ByteSpan project,
                                                        const engine::EngineProfile& profile);

}  // namespace tw::core::edit::blank
