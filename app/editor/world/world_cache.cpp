/*
 * Keeps one world entry for the open disc and replaces it when a newer snapshot of the staged
 * files arrives. The new entry shares those cells of the old one that the changed file names leave
 * valid, and starts the others empty. The texture base and the index are built on first use,
 * through TextureBaseCell::get and cached_world_index.
 */
#include "editor/world/world_cache.hpp"

#include <utility>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::editor::world {
namespace {

using core::world::WorldIndex;

bool starts_with(const std::string& id, std::string_view prefix) { return id.starts_with(prefix); }

std::shared_ptr<WorldEntry> fresh_entry(state::AppState& app, const state::DiscHandle& disc,
                                        std::shared_ptr<const state::OverlaySource> overlay) {
  auto entry = std::make_shared<WorldEntry>();
  entry->disc_key = core::fs::disc_key(*disc);
  entry->disc = disc;
  // Has to come before the overlay is moved into the entry.
  entry->staged_exe = staged_executable(*overlay, *disc);
  entry->overlay = std::move(overlay);
  entry->base = app.current_base();
  entry->textures = std::make_shared<TextureBaseCell>();
  entry->overview = std::make_shared<PictureCache>("overview lock");
  entry->interiors = std::make_shared<PictureCache>("interiors lock");
  entry->pack_views = std::make_shared<PackViewCache>("triggers lock");
  entry->index = std::make_shared<IndexSlot>("world index lock");
  return entry;
}

}  // namespace

// Nothing staged and a staged file that doesn't parse both give none, and the entry then uses the
// disc's own executable.
std::optional<core::release::BootExe> staged_executable(const state::OverlaySource& overlay,
                                                        const core::fs::OpenDisc& disc) {
  const core::SharedBytes* bytes = core::overlay::staged_lookup(&overlay.files, "exe");
  if (bytes == nullptr) return std::nullopt;
  auto exe = core::release::parse_boot_exe(disc.exe.lba, **bytes);
  if (!exe) return std::nullopt;
  return std::move(*exe);
}

// The first caller's source decides the content and later ones are ignored, so entries may share a
// cell only while no texture file differs between them. Callers arriving during the load wait for
// it.
const core::world::TextureBase& TextureBaseCell::get(const core::world::WorldSource& source) {
  std::call_once(once_, [&] {
    base_ = core::world::load_texture_base(source);
    // Set after base_ is filled, so built() can answer without waiting for a load.
    built_.store(true);
  });
  return base_;
}

bool TextureBaseCell::built() const { return built_.load(); }

const core::release::BootExe& WorldEntry::exe() const { return staged_exe ? *staged_exe : disc->exe; }

core::world::WorldSource WorldEntry::source() const {
  return {{disc->image, *disc->table, &overlay->files}, exe()};
}

// "npc/10" sets packs only, "exe" textures only, and "bgm/1" neither, which lets the next entry
// keep everything.
WorldChange classify_world_change(const std::vector<std::string>& changed) {
  WorldChange change;
  for (const std::string& id : changed) {
    if (starts_with(id, "chunk/") || starts_with(id, "fe/") || id == "exe" || id == "sys/7") change.textures = true;
    if (starts_with(id, "npc/") || id == "ovr/2") change.packs = true;
  }
  return change;
}

std::shared_ptr<const WorldEntry> WorldCache::entry(state::AppState& app, const state::DiscHandle& disc) {
  return entry(app, disc, app.overlay_file_source());
}

std::shared_ptr<const WorldEntry> WorldCache::entry(state::AppState& app, const state::DiscHandle& disc,
                                                    std::shared_ptr<const state::OverlaySource> overlay) {
  // Held to the end, so callers racing with one new snapshot get one entry. An old index's lock
  // may be taken below while this is held, so code holding an index lock must not call in here.
  auto slot = slot_.lock();
  const std::shared_ptr<const WorldEntry> old = *slot;
  if (!old || old->disc_key != core::fs::disc_key(*disc)) {
    *slot = fresh_entry(app, disc, std::move(overlay));
    return *slot;
  }
  // An entry made from this snapshot or a later one stands.
  if (old->stamp() >= overlay->stamp) return old;

  const WorldChange change = classify_world_change(core::fs::diff_override_names(old->overlay->files, overlay->files));
  auto next = fresh_entry(app, disc, std::move(overlay));
  if (!change.textures) {
    next->textures = old->textures;
    next->overview = old->overview;
    next->interiors = old->interiors;
  }
  if (!change.packs) next->pack_views = old->pack_views;
  // Sharing the slot itself means an index built later through either entry serves both. After a
  // texture change neither slot nor previous index is carried over, which forces a full build.
  if (!change.textures && !change.packs) {
    next->index = old->index;
    next->previous_index = old->previous_index;
  } else if (!change.textures) {
    // Only packs changed: the chunk rows of the old index (or of the one it kept) stay good.
    auto held = *old->index->lock();
    // With no index built between two pack edits, the rows kept from before the first are passed
    // on again.
    next->previous_index = held ? std::move(held) : old->previous_index;
  }
  *slot = next;
  return next;
}

// The lock is held through the build, so a second caller waits and gets the same index.
std::shared_ptr<const WorldIndex> cached_world_index(const WorldEntry& entry) {
  auto slot = entry.index->lock();
  if (*slot) return *slot;
  const core::world::WorldSource source = entry.source();
  if (entry.previous_index) {
    *slot = std::make_shared<const WorldIndex>(core::world::reindex_packs(source, entry.previous_index->chunks));
  } else {
    *slot = std::make_shared<const WorldIndex>(core::world::build_world_index(source));
  }
  return *slot;
}

core::world::WorldIndexReply world_index_body(const WorldEntry& entry) {
  const auto index = cached_world_index(entry);
  const bool complete = entry.textures->get(entry.source()).complete();
  return core::world::world_index_reply(*index, complete);
}

core::vram::Vram chunk_view_vram(WorldCache& cache, state::AppState& app, const state::DiscHandle& disc,
                                 std::uint32_t id, core::ByteSpan bytes) {
  // Held for the whole call: the source points into the entry's overlay, and the texture base
  // belongs to its cell.
  const auto entry = cache.entry(app, disc);
  const core::world::WorldSource source = entry->source();
  return core::world::chunk_vram(entry->textures->get(source), source, id, bytes);
}

}  // namespace tw::editor::world
