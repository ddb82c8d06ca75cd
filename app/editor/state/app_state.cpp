/*
 * Keeps the open disc, project, mounted base and staged-file overlay, each behind its own lock,
 * and serves reads from the overlay before the disc. Disc, base and overlay are swapped under
 * their lock and the old value is released after it. A change to the overlay is written first and
 * the stamp moved afterwards, while overlay_file_source reads the stamp first, so a copy may be
 * newer than its stamp but not older. Sandbox views made by capture_game_view are the same class
 * with an overlay of their own.
 */
#include "editor/state/app_state.hpp"

#include <algorithm>
#include <utility>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::editor::state {

namespace {

// Local to the function, so the hooks exist by the first call, whichever static initialiser makes
// it. One set serves all AppState objects, views included.
NamedSharedMutex<ProjectHooks>& project_hooks() {
  static NamedSharedMutex<ProjectHooks> hooks{"project hooks"};
  return hooks;
}

// One counter for all views, so no two of them carry the same stamp.
std::atomic<std::uint64_t> g_sandbox_stamps{kSandboxStampBase};

constexpr std::uint32_t kChunkSlotSectors = 125;

}  // namespace

void set_project_hooks(ProjectHooks hooks) { *project_hooks().write() = std::move(hooks); }

core::CommandResult<core::Bytes> read_file_from(const OverlaySource& overlay, const core::fs::OpenDisc& disc,
                                                std::string_view id) {
  // Staged bytes win over an error under the same id, as in read_file_overlay_first; the two
  // functions must keep the same order to give the same answers.
  if (const core::SharedBytes* staged = core::overlay::staged_lookup(&overlay.files, id)) return **staged;
  if (auto it = overlay.errors.find(id); it != overlay.errors.end()) {
    return std::unexpected(core::to_command_error(it->second));
  }
  return core::fs::read_disc_file(disc, id);
}

std::uint32_t release_new_area_first(core::release::ReleaseId release) {
  const auto& info = core::release::release_info(release);
  // Unsigned, so the image must not end before world_lba or the difference wraps round.
  const std::uint32_t d = info.sectors - info.world_lba;
  // Both steps round up. With 1130 sectors, 9 full slots and 5 sectors over make 10 slots, and (10
  // + 3) / 4 * 4 gives 12; with exactly 1000 sectors the 8 slots stay 8.
  const std::uint32_t slots = d / kChunkSlotSectors + (d % kChunkSlotSectors != 0 ? 1 : 0);
  return (slots + 3) / 4 * 4;
}

AppState::AppState() : pack_refs_(std::make_shared<PackRefCache>("pack refs lock")) {}

AppState::AppState(std::shared_ptr<PackRefCache> pack_refs, std::unique_ptr<Sandbox> sandbox, std::uint64_t stamp)
    : pack_refs_(std::move(pack_refs)), stamp_(stamp), sandbox_(std::move(sandbox)) {}

AppState::~AppState() = default;

// The handle is copied while the temporary guard still lives, so the caller's disc stays valid
// after another one is installed.
DiscHandle AppState::current_disc() { return *disc_.lock(); }

BaseHandle AppState::current_base() { return *base_.lock(); }

void AppState::clear_base() {
  // Declared outside the block so that a base whose last handle this is gets destroyed after the
  // lock is let go.
  BaseHandle old;
  {
    auto base = base_.lock();
    old = std::exchange(*base, nullptr);
  }
  core::engine::set_engine_profile(nullptr);
}

std::uint32_t AppState::first_new_area_id() {
  // Held to the end, also while current_disc takes its own lock below, which keeps the project
  // lock the first of the two.
  auto project = project_.lock();
  if (*project) {
    auto hooks = project_hooks().read();
    // If this hook isn't set, an open project is passed over and the disc's release decides.
    if (hooks->new_area_first) return hooks->new_area_first(**project);
  }
  if (DiscHandle disc = current_disc()) return release_new_area_first(disc->exe.release);
  return kDefaultNewAreaFirst;
}

std::optional<core::identity::DiscIdentity> AppState::opened_disc_identity(const core::fs::OpenDisc& disc) {
  if (disc.fingerprint) return disc.fingerprint;
  auto project = project_.lock();
  if (!*project) return std::nullopt;
  auto hooks = project_hooks().read();
  if (!hooks->vouched_identity) return std::nullopt;
  // Runs under the project lock, so the project being asked can't be replaced meanwhile.
  return hooks->vouched_identity(**project, disc.image.path());
}

core::SharedBytes AppState::overlay_lookup(std::string_view id) {
  auto overlay = overlay_.read();
  const core::SharedBytes* found = core::overlay::staged_lookup(&overlay->files, id);
  // Null also for an id that is staged with an error; the reading functions are the ones that tell
  // the two apart.
  return found != nullptr ? *found : nullptr;
}

core::CommandResult<core::Bytes> AppState::read_file_overlay_first(const core::fs::OpenDisc& disc,
                                                                   std::string_view id) {
  core::SharedBytes staged;
  {
    auto overlay = overlay_.read();
    if (const core::SharedBytes* found = core::overlay::staged_lookup(&overlay->files, id)) {
      staged = *found;
    } else if (auto it = overlay->errors.find(id); it != overlay->errors.end()) {
      return std::unexpected(core::to_command_error(it->second));
    }
  }
  // Copied outside the lock: the buffer is shared and never changes.
  if (staged) return *staged;
  return core::fs::read_disc_file(disc, id);
}

std::shared_ptr<const OverlaySource> AppState::overlay_file_source() {
  auto source = std::make_shared<OverlaySource>();
  // A change landing between this load and the copy leaves new files under the old stamp, and the
  // difference from change_stamp then shows it. Loaded after the copy, the stamp could vouch for
  // files it doesn't describe.
  source->stamp = stamp_.load();
  {
    auto overlay = overlay_.read();
    source->files = overlay->files;
    source->errors = overlay->errors;
  }
  return source;
}

void AppState::overlay_put_file(std::span<const std::string> ids, core::ByteSpan disc_bytes,
                                core::ByteSpan new_bytes) {
  const SandboxFile file{ids, disc_bytes, new_bytes};
  overlay_put_files(std::span(&file, 1));
}

void AppState::overlay_put_files(std::span<const SandboxFile> files) {
  // all_of also holds for an empty span, so a call with nothing to stage draws no new stamp. A
  // file without ids among others that have some is just skipped.
  if (!sandbox_ || std::ranges::all_of(files, [](const SandboxFile& f) { return f.ids.empty(); })) return;
  {
    auto overlay = overlay_.write();
    for (const SandboxFile& file : files) {
      const bool same_as_disc = std::ranges::equal(file.disc_bytes, file.new_bytes);
      // The bytes never change once staged, so every id can share one buffer.
      core::SharedBytes staged =
          same_as_disc ? nullptr : std::make_shared<const core::Bytes>(file.new_bytes.begin(), file.new_bytes.end());
      for (const std::string& id : file.ids) {
        // Cleared in both cases: once the entry is dropped, an error left here would be served
        // instead of the disc's file.
        overlay->errors.erase(id);
        if (same_as_disc) {
          overlay->files.erase(id);
        } else {
          overlay->files.insert_or_assign(id, staged);
        }
      }
    }
  }
  {
    auto noted = sandbox_->files.lock();
    for (const SandboxFile& file : files) {
      if (file.ids.empty()) continue;
      // Only the first id of an alias group is noted, and a file staged back to the disc's bytes
      // stays in the list.
      if (std::ranges::find(*noted, file.ids.front()) == noted->end()) noted->push_back(file.ids.front());
    }
  }
  stamp_.exchange(g_sandbox_stamps.fetch_add(1));
}

std::unique_ptr<AppState> AppState::capture_game_view(std::map<std::uint32_t, std::uint32_t> chunk_packs) {
  DiscHandle disc = current_disc();
  // This guard and the overlay's last until the return, so neither field can change while it is
  // copied. Without a copy_project hook the view has no project.
  auto project = project_.lock();
  ProjectPtr project_copy;
  if (*project) {
    auto hooks = project_hooks().read();
    if (hooks->copy_project) project_copy = hooks->copy_project(**project);
  }
  BaseHandle base = current_base();
  auto overlay = overlay_.read();
  OverlayFields overlay_copy = *overlay;
  const std::uint64_t stamp = g_sandbox_stamps.fetch_add(1);

  auto sandbox = std::make_unique<Sandbox>();
  sandbox->chunk_packs = std::move(chunk_packs);
  // The constructor is private and so out of make_unique's reach. The pack-reference cache is
  // shared, so an answer worked out in the view also serves this state.
  std::unique_ptr<AppState> view(new AppState(pack_refs_, std::move(sandbox), stamp));
  *view->disc_.lock() = std::move(disc);
  *view->project_.lock() = std::move(project_copy);
  *view->base_.lock() = std::move(base);
  *view->overlay_.write() = std::move(overlay_copy);
  return view;
}

void AppState::set_disc(DiscHandle disc) {
  DiscHandle old;
  // Copied before `disc` is moved from, because the comparison after the swap needs both handles.
  DiscHandle now = disc;
  {
    auto guard = disc_.lock();
    old = std::exchange(*guard, std::move(disc));
  }
  disc_changed(old, now);
}

DiscHandle AppState::take_disc() {
  DiscHandle old;
  {
    auto guard = disc_.lock();
    old = std::exchange(*guard, nullptr);
  }
  disc_changed(old, nullptr);
  return old;
}

void AppState::on_disc_change(std::function<void()> listener) { *disc_listener_.lock() = std::move(listener); }

void AppState::on_project_switch(std::function<void()> listener) { *project_listener_.lock() = std::move(listener); }

namespace {

// Runs the listener a slot holds, copied out so that it runs outside the slot's lock.
void tell_listener(NamedMutex<std::function<void()>>& slot) {
  std::function<void()> listener;
  {
    auto guard = slot.lock();
    listener = *guard;
  }
  // An unset slot holds an empty function, and calling that would throw.
  if (listener) listener();
}

}  // namespace

void AppState::project_switched(const std::filesystem::path& before, const std::filesystem::path& now) {
  if (before.empty() || before == now) return;
  tell_listener(project_listener_);
}

bool same_disc_image(const DiscHandle& a, const DiscHandle& b) {
  // No disc before and after counts as no change; a disc on one side only is a change.
  if (!a || !b) return !a && !b;
  if (a->image.path() != b->image.path()) return false;
  // Other bytes at the same path are another disc: by their digests when both
  // opens hashed the image, else by the file itself (another file renamed
  // over it, or the same file written since).
  if (a->fingerprint && b->fingerprint) return a->fingerprint->sha1 == b->fingerprint->sha1;
  const auto& seen_a = a->image.file_seen();
  const auto& seen_b = b->image.file_seen();
  // When either open lacks this record, the equal paths found above decide alone.
  return !seen_a || !seen_b || *seen_a == *seen_b;
}

void AppState::disc_changed(const DiscHandle& before, const DiscHandle& now) {
  if (same_disc_image(before, now)) return;
  tell_listener(disc_listener_);
}

void AppState::set_base(BaseHandle base) {
  BaseHandle old;
  {
    auto guard = base_.lock();
    old = std::exchange(*guard, std::move(base));
  }
}

void AppState::replace_overlay(Overlay files, OverlayErrors errors) {
  // Takes the old maps out, so their buffers are freed after the write lock is gone and hold up no
  // reader.
  OverlayFields old;
  {
    auto overlay = overlay_.write();
    old = std::exchange(*overlay, OverlayFields{std::move(files), std::move(errors)});
  }
  stamp_.fetch_add(1);
}

}  // namespace tw::editor::state
