#pragma once
// Loading a base folder: its base.json, checked, with every file it names
// confined to the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/savestate/redux_state.hpp"

namespace tw::core::base {

struct LoadedBase {
  std::filesystem::path folder;  // exactly as the caller gave it
  BaseManifest manifest;
  // The profile's "exeLayout" when it reads as a layout. Loading only reads
  // it: inspecting a base must not change the process-wide registry, so the
  // mount registers it (register_base_exe_layout).
  std::optional<layout::Layout> exe_layout;
};

// Reads `folder`/base.json (BASE_NO_MANIFEST, BASE_BAD_MANIFEST), checks the
// id and the version (each one plain name: they name the image folder in the
// bases folder), reads the profile's "exeLayout" into `exe_layout`, then
// checks that the patch, the flag catalogue and the boot save state are
// regular files inside the folder (BASE_MISSING_FILE).
CommandResult<LoadedBase> load_base_manifest(const std::filesystem::path& folder);

// Registers the base's executable layout, when it has one, in the
// process-wide layout registry (replacing one with the same exeSha1).
void register_base_exe_layout(const LoadedBase& base);

// The folder joined with a file name from the manifest.
std::filesystem::path base_file_path(const LoadedBase& base, std::string_view name);

// The folder joined with `name` when that names a regular file that stays
// inside the folder: no absolute name, root or drive, no ".." component, and
// no symbolic link that leads out of it. None otherwise.
std::optional<std::filesystem::path> contained_base_file(const std::filesystem::path& folder, std::string_view name);

// The most read of each file a base folder holds: a file over its cap is
// refused before any of it is held.
inline constexpr std::uint64_t kManifestCap = 4u << 20;      // base.json
inline constexpr std::uint64_t kPatchCap = 1ull << 30;       // the BPS patch
inline constexpr std::uint64_t kSavestateCap = savestate::kStateFileCap;  // the boot save state
inline constexpr std::uint64_t kRecordCap = 1u << 20;        // ready.json, published.json

// `name` in the folder, read whole when contained_base_file admits it: the
// link-free path it resolves to is walked again without following any link,
// so nothing swapped in meanwhile is read. The system's text on failure
// ("File too large" over `cap`).
std::expected<Bytes, std::string> read_base_file(const std::filesystem::path& folder, std::string_view name,
                                                 std::uint64_t cap);

// The boot save state: none when the manifest names none; BASE_IO
// "{name}: {error}" when it can't be read; else the parsed state, or the
// reader's code with "{name}: " before its message.
CommandResult<std::optional<savestate::ReduxSaveState>> load_base_savestate(const LoadedBase& base);

}  // namespace tw::core::base
