#pragma once
// Content packs in the open project: where their patches are kept and how
// they are fetched, the pack list, and the commands that add a pack, take it
// out again and save its edited flyover. Nothing of a pack is remembered
// between commands: a pack is in the project exactly when the project's
// copies of its files show the pack's results.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/flyover/flyover.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/pack/apply.hpp"
#include "tw-core/pack/manifest.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

struct FlyoverView {
  core::flyover::Flyover flyover;
  core::flyover::FlyoverRoom room;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FlyoverView>("FlyoverView", field("flyover", &FlyoverView::flyover),
                               field("room", &FlyoverView::room));
  }
};

struct PackListEntry {
  std::string id;
  std::string title;
  std::string summary;
  core::pack::PackRelease release = core::pack::PackRelease::Usa;
  std::vector<std::string> files;  // then "exe" when the pack writes into the executable
  core::pack::PackState state;
  bool downloaded = false;
  std::uint64_t download_bytes = 0;
  std::optional<FlyoverView> flyover;  // only for an applied pack whose file holds the block
  std::optional<core::pack::PlayAs> play_as;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackListEntry>(
        "PackListEntry", field("id", &PackListEntry::id), field("title", &PackListEntry::title),
        field("summary", &PackListEntry::summary), field("release", &PackListEntry::release),
        field("files", &PackListEntry::files), field("state", &PackListEntry::state),
        field("downloaded", &PackListEntry::downloaded), field("downloadBytes", &PackListEntry::download_bytes),
        field("flyover", &PackListEntry::flyover), field("playAs", &PackListEntry::play_as));
  }
};

// What a command that changes the project answers: the project summary
// (none in a sandbox view) and, when something else happened that the user
// should know, one sentence about it.
struct PackReply {
  std::optional<core::project::ProjectSummary> project;
  std::optional<std::string> notice;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackReply>("PackReply", field("project", &PackReply::project),
                             field("notice", &PackReply::notice));
  }
};

// --- Patches and their download.

// `packs` in the application-data folder (APP_DATA_DIR); not created here.
core::CommandResult<std::filesystem::path> packs_dir();
// TW_PACKS_URL when set to valid text (taken unchanged, empty included),
// else the build's default, which is empty unless the build sets one.
std::string packs_url();
// The server address without its trailing "/", then /{id}/{version}/{patch}.
std::string pack_patch_url(std::string_view server, const core::pack::PackManifest& manifest,
                           const core::pack::PackFile& file);
// The pack's download folder: "{id}-{version}" in the packs folder.
std::filesystem::path pack_download_dir(const std::filesystem::path& packs, const core::pack::PackManifest& manifest);
// The stored patch when it is intact (its pinned size and SHA-256); none
// otherwise. Reads at most one byte more than the pinned size.
std::optional<core::Bytes> downloaded_pack_file(const std::filesystem::path& packs,
                                                const core::pack::PackManifest& manifest,
                                                const core::pack::PackFile& file);
// The pack's patch loader: a file entry → downloaded_pack_file for it in
// `packs`. Holds a reference to `manifest`: it lives only as long as the call
// it is handed to.
core::pack::PatchLoader pack_patch_source(const std::filesystem::path& packs,
                                          const core::pack::PackManifest& manifest);
// Downloads every patch of the pack that is not stored intact, one after
// another, each checked before it is stored. One fetch of a pack runs at a
// time; a second waits and then finds the files stored.
core::CommandResult<void> fetch_pack_files(const std::filesystem::path& packs,
                                           const core::pack::PackManifest& manifest);
// The longest wait for the next bytes of a patch download: the download
// client's 30 seconds, unless a test sets a shorter wait for a stalled server.
void set_pack_read_timeout(std::chrono::milliseconds limit);

// --- The pack in the project.

// The pack's readers over the disc, the base it was mounted over and the
// project's staged files. Files already computed in the same edit (`pending`)
// are read before the project's.
core::pack::PackReaders pack_readers(state::AppState& app, const state::DiscHandle& disc,
                                     const std::filesystem::path& packs, const core::pack::PackManifest& manifest,
                                     const std::vector<project::FileBytes>* pending = nullptr);
// The open disc's release as packs name it.
core::pack::PackRelease disc_pack_release(const core::fs::OpenDisc& disc);

PackListEntry pack_list_entry(state::AppState& app, const state::DiscHandle& disc, const std::filesystem::path& packs,
                              const core::pack::PackManifest& manifest);

// Whether a pack in conflict may be added again: every planned file is
// either already the pack's or untouched in the project (read through the
// readers the pack's state was read with).
bool pack_can_reapply(const core::pack::PackManifest& manifest, const core::pack::PackReaders& readers);

// Under a held edit lock: every file and the executable a pack's addition
// stages, computed and checked but not staged (PACK_UNAVAILABLE,
// PACK_CONFLICT, the plan's and the executable's errors). A flight the
// project already has in the pack's flyover file is kept when it fits.
core::CommandResult<std::vector<project::FileBytes>> pack_addition_files(
    state::AppState& app, const state::EditLock& edit, const state::DiscHandle& disc,
    const std::filesystem::path& packs, const core::pack::PackManifest& manifest,
    const std::vector<project::FileBytes>& pending = {});
// Under a held edit lock: every pack file back to the disc's copy and the
// pack's executable writes taken back, computed but not staged.
core::CommandResult<std::vector<project::FileBytes>> revert_pack_files(
    state::AppState& app, const state::EditLock& edit, const state::DiscHandle& disc,
    const core::pack::PackManifest& manifest, const std::vector<project::FileBytes>& pending = {});

// The body of pack_apply: fetches the missing patches, then under the edit
// lock checks the state again and stages the whole pack in one write.
core::CommandResult<PackReply> add_pack_to_project(state::AppState& app, std::string_view id);
core::CommandResult<std::vector<PackListEntry>> packs_list(state::AppState& app);
core::CommandResult<PackReply> pack_remove(state::AppState& app, std::string_view id);
core::CommandResult<PackReply> pack_flyover_set(state::AppState& app, std::string_view id,
                                                const core::flyover::Flyover& flyover);
core::CommandResult<void> pack_fetch(std::string_view id);
// Chooses who the player plays as: the play-as pack `id`, or the Knight and
// the Baby with none. The chosen pack is checked and its patches fetched
// before anything changes; then under the edit lock every other play-as pack
// in the project is taken out and the chosen one added, all in one write.
// None when nothing had to change.
core::CommandResult<std::optional<core::project::ProjectSummary>> play_as_set(state::AppState& app,
                                                                              std::optional<std::string> id);

void register_packs_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
