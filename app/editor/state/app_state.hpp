#pragma once
// The editor's shared state: what the user has open (disc, project, mounted
// base) and the overlay of staged file bytes that every editor reads before
// the disc. Each field sits behind its own named lock; callers take one lock,
// clone a handle or copy what they need and let go at once. When two locks
// are held together, "project lock" is taken first.
//
// Above them stands "edit lock": every change to the project (a staging, a
// revert, a catalogue or base record, opening another project or disc) holds
// it from its first read of what it changes to its one write, so two edits
// never read the same bytes and the second never writes over the first.
// It is taken before any other lock: edit lock, then disc, project, overlay.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/state/named_mutex.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/overlay/staged_files.hpp"
#include "tw-core/project/project_fwd.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::editor::state {

// The mounted base (editor/state/mounted_base.hpp).
struct MountedBase;

using DiscHandle = std::shared_ptr<const core::fs::OpenDisc>;  // null: no disc
using BaseHandle = std::shared_ptr<const MountedBase>;         // null: no base
// Staged bytes by file id: a file's canonical id and each of its aliases.
using Overlay = core::overlay::StagedFiles;
// Staged files whose stored bytes can't be had (a missing or corrupt object),
// by file id like the overlay: they read as this error, never as the disc.
using OverlayErrors = std::map<std::string, core::CoreError, std::less<>>;

// Destroys a project where its type is complete.
struct ProjectDeleter {
  void operator()(core::project::Project* project) const noexcept;
};
using ProjectPtr = std::unique_ptr<core::project::Project, ProjectDeleter>;

// What the state asks of an open project. The project area sets these once
// at start-up; until then an open project cannot exist and none is asked.
struct ProjectHooks {
  // The project's first new-area chunk id.
  std::function<std::uint32_t(const core::project::Project&)> new_area_first;
  // The project's recorded identity of its disc, when the record vouches for
  // the image file at this path as it is now.
  std::function<std::optional<core::identity::DiscIdentity>(const core::project::Project&,
                                                            const std::filesystem::path& image)>
      vouched_identity;
  // A stand-alone copy of the whole project record.
  std::function<ProjectPtr(const core::project::Project&)> copy_project;
};
void set_project_hooks(ProjectHooks hooks);

// One fixed overlay and the stamp it had, for readers that keep it a while.
struct OverlaySource {
  std::uint64_t stamp = 0;
  Overlay files;
  OverlayErrors errors;
};
// The file as `overlay` serves it (the error of a staged file it can't
// serve), else as `disc` has it: what read_file_overlay_first answers at
// the moment the copy was taken.
core::CommandResult<core::Bytes> read_file_from(const OverlaySource& overlay, const core::fs::OpenDisc& disc,
                                                std::string_view id);

// One file of a sandbox staging: its alias group, the disc's bytes and the new ones.
struct SandboxFile {
  std::span<const std::string> ids;
  core::ByteSpan disc_bytes;
  core::ByteSpan new_bytes;
};

// The scratch side of a sandbox view.
struct Sandbox {
  // Which NPC pack serves each of the view's scratch chunks.
  std::map<std::uint32_t, std::uint32_t> chunk_packs;
  // Ids staged into the view, each once, in the order of first staging.
  NamedMutex<std::vector<std::string>> files{"sandbox lock"};
};

// Whether the retail copy of an NPC pack is its reference, by the contents of
// the base's disc and the retail disc and by file id (pack_ref_key).
using PackRefCache = NamedMutex<std::map<std::string, bool, std::less<>>>;

// Sandbox views draw their stamps from here up, so they never meet the
// registered state's reload count.
inline constexpr std::uint64_t kSandboxStampBase = std::uint64_t{1} << 62;
// Where new areas begin when neither a project nor a disc says otherwise.
inline constexpr std::uint32_t kDefaultNewAreaFirst = 1328;

// The first 125-sector chunk slot, counted from the release's world archive,
// that begins at or after the end of its image, rounded up to a multiple of 4.
std::uint32_t release_new_area_first(core::release::ReleaseId release);

class AppState;

// Whether two open discs are the same image: the same path, holding the same
// bytes by their digests when both opens hashed it, else the same file (by
// its identity) with the same size and last change (both none counts as the
// same).
bool same_disc_image(const DiscHandle& a, const DiscHandle& b);

// Held by one change to the project at a time ("edit lock"); see
// AppState::lock_edits. The staging functions ask for it, so an edit can't
// stage without holding it.
struct EditSlot {
  const AppState* state = nullptr;
};
using EditLock = NamedMutex<EditSlot>::Guard;

class AppState {
 public:
  // The registered state: nothing open, an empty overlay, stamp 0.
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  DiscHandle current_disc();
  BaseHandle current_base();
  // Forgets the mounted base, then resets the engine profile to the retail one.
  void clear_base();
  // The project's first new-area id, else the open disc's release's, else 1328.
  std::uint32_t first_new_area_id();
  // The disc's own fingerprint, else the open project's vouched one, else none.
  std::optional<core::identity::DiscIdentity> opened_disc_identity(const core::fs::OpenDisc& disc);

  // The overlay's bytes for exactly this id, or null.
  core::SharedBytes overlay_lookup(std::string_view id);
  // A copy of the overlay's bytes, else the error of a staged file that
  // can't be served, else the file as `disc` has it.
  core::CommandResult<core::Bytes> read_file_overlay_first(const core::fs::OpenDisc& disc, std::string_view id);
  // The stamp (read first) and a copy of the overlay with its errors.
  std::shared_ptr<const OverlaySource> overlay_file_source();
  // Sandbox staging: under each id, the new bytes, or no entry when they equal
  // the disc's; notes the first id in the view's list. Nothing outside a view.
  void overlay_put_file(std::span<const std::string> ids, core::ByteSpan disc_bytes, core::ByteSpan new_bytes);
  // Every file of one sandbox staging put in one overlay write, so a copy of
  // the view's overlay holds all of the edit or none of it.
  void overlay_put_files(std::span<const SandboxFile> files);
  // A stand-alone copy of this state whose staging stays in its own overlay.
  std::unique_ptr<AppState> capture_game_view(std::map<std::uint32_t, std::uint32_t> chunk_packs);

  // Waits for "edit lock" and holds it until the guard goes: taken by every
  // command that changes the project, before its first read (see the top of
  // this file). Not reentrant: a body holding it hands it down.
  EditLock lock_edits() { return edits_.lock(); }
  // Whether `lock` is this state's edit lock.
  bool holds(const EditLock& lock) const { return lock->state == this; }

  // --- For the areas that own the fields.
  // Installs a disc under "disc lock"; the previous handle is released after
  // the lock (a reader holding it keeps a valid disc).
  void set_disc(DiscHandle disc);
  // Takes the disc out, leaving none.
  DiscHandle take_disc();
  // Runs `listener` whenever the open disc becomes another image or none
  // (not when the same image is opened again), after the change and outside
  // this state's locks; one listener, the last one set.
  void on_disc_change(std::function<void()> listener);
  // Runs `listener` when the open project is replaced by another project's
  // folder (not when the same folder is opened again, nor when the first
  // project is made on a disc played without one); one listener, the last
  // one set. The project store calls project_switched after a switch.
  void on_project_switch(std::function<void()> listener);
  void project_switched(const std::filesystem::path& before, const std::filesystem::path& now);
  void set_base(BaseHandle base);
  // Replaces the whole overlay and its errors together and counts one reload
  // (the end of reload_overlay).
  void replace_overlay(Overlay files, OverlayErrors errors = {});
  std::uint64_t change_stamp() const { return stamp_.load(); }
  // Present only in a sandbox view.
  Sandbox* sandbox() { return sandbox_.get(); }
  NamedMutex<ProjectPtr>& project() { return project_; }
  const std::shared_ptr<PackRefCache>& pack_refs() const { return pack_refs_; }

 private:
  AppState(std::shared_ptr<PackRefCache> pack_refs, std::unique_ptr<Sandbox> sandbox, std::uint64_t stamp);

  std::shared_ptr<PackRefCache> pack_refs_;
  NamedMutex<EditSlot> edits_{"edit lock", EditSlot{this}};
  NamedMutex<DiscHandle> disc_{"disc lock"};
  NamedMutex<std::function<void()>> disc_listener_{"disc listener lock"};
  NamedMutex<std::function<void()>> project_listener_{"project listener lock"};
  // Tells the listener when `now` is another image than `before`.
  void disc_changed(const DiscHandle& before, const DiscHandle& now);
  NamedMutex<ProjectPtr> project_{"project lock"};
  NamedMutex<BaseHandle> base_{"base lock"};
  struct OverlayFields {
    Overlay files;
    OverlayErrors errors;
  };
  NamedSharedMutex<OverlayFields> overlay_{"overlay lock"};
  std::atomic<std::uint64_t> stamp_{0};
  std::unique_ptr<Sandbox> sandbox_;
};

}  // namespace tw::editor::state
