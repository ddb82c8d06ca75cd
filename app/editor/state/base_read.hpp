#pragma once
// The reference copy of a game file: its bytes before any edit of the
// project. Without a base that is the open disc's file. On a mounted base an
// NPC pack the base changed has two candidates: the base image's copy and the
// retail disc's. The retail copy is the reference when the base's pack is
// one the pack writer rebuilds from it (its changes read back as ordinary
// edit layers); otherwise the base's copy is. That answer is worked out once
// per base version and pack and kept in the state's pack-reference cache.

#include <functional>
#include <optional>
#include <string_view>

#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::state {

// `disc` is the open disc (the base image when a base is mounted). Holds
// "pack refs lock" only around the look-up and the store, never while
// reading or deciding. The disc readers' errors.
// The pack-reference cache's key for a file of `disc` against the retail
// disc beneath it: both discs' keys (core::fs::disc_key) and the file id.
std::string pack_ref_key(const core::fs::OpenDisc& disc, const core::fs::OpenDisc& retail, std::string_view id);

core::CommandResult<core::Bytes> read_file_base_aware(PackRefCache& cache, const MountedBase* base,
                                                      const core::fs::OpenDisc& disc, std::string_view id);

// The same with this state's cache and mounted base.
core::CommandResult<core::Bytes> read_file_via_base(AppState& state, const core::fs::OpenDisc& disc,
                                                    std::string_view id);

// The file as the disc behind `disc` holds it, no staged copy considered;
// none without a disc or when the read fails. The handle keeps the disc open
// for the read even when another command closes it meanwhile.
std::optional<core::Bytes> read_unedited_file(DiscHandle disc, std::string_view id);

// Game file id → the file's bytes, or none when it can't be read (the error
// is dropped; the receiver decides what none means). The sources below hold
// references to what they read from: they live only as long as the call they
// are handed to.
using FileSource = std::function<std::optional<core::Bytes>(std::string_view)>;

// The file as the project's base has it, no staged copy considered: with a
// base mounted the open disc is the base's image, so this reads `disc`.
FileSource base_file_source(AppState& state, const core::fs::OpenDisc& disc);
// The file as `disc` holds it.
FileSource disc_file_source(const core::fs::OpenDisc& disc);
// The project's staged copy of the file, else the disc's.
FileSource project_file_source(AppState& state, const core::fs::OpenDisc& disc);

}  // namespace tw::editor::state
