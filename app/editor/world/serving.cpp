/*
 * Answers which pack serves a chunk and builds a chunk's walk map, reading the open disc through
 * the state's staged files. The functions hand the core a WorldSource over either a snapshot taken
 * for the call or the cached world entry's. In pack_for_chunk a sandbox's pack assignments come
 * ahead of the story rule, and load_chunk_walk_map keeps a state with a sandbox out of the
 * WorldCache.
 */
#include "editor/world/serving.hpp"

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/world/map/serving_pack.hpp"

namespace tw::editor::world {

// The result holds a pointer to overlay->files, so the snapshot has to outlive it; callers keep
// the StateSource in a local for that.
core::world::WorldSource StateSource::source() const {
  return {{disc->image, *disc->table, &overlay->files}, staged_exe ? *staged_exe : disc->exe};
}

StateSource state_source(state::AppState& app, const state::DiscHandle& disc) {
  auto overlay = app.overlay_file_source();
  // Parsed from the snapshot that is kept, and before it is moved away, so executable and files
  // agree.
  auto exe = staged_executable(*overlay, *disc);
  return {disc, std::move(overlay), std::move(exe)};
}

core::Result<std::optional<std::uint32_t>> pack_for_chunk(state::AppState& app, const state::DiscHandle& disc,
                                                          std::uint32_t chunk, const core::trigger::FlagReader& flag,
                                                          std::optional<std::span<const core::world::IndexedPack>> packs) {
  const state::Sandbox* sandbox = app.sandbox();
  if (sandbox) {
    // An assignment wins whatever the flags say and without a read; a chunk the map lacks falls
    // through to the story rule.
    if (auto found = sandbox->chunk_packs.find(chunk); found != sandbox->chunk_packs.end()) return found->second;
  }
  const StateSource held = state_source(app, disc);
  return core::world::pack_for_chunk(held.source(), chunk, flag, nullptr, packs);
}

core::Result<std::string> packless_door_refusal(state::AppState& app, const state::DiscHandle& disc,
                                                std::uint32_t chunk, const core::trigger::FlagReader& flag) {
  // A few, so the sentence stays one line to read.
  constexpr std::size_t kNamed = 3;
  const state::Sandbox* sandbox = app.sandbox();
  const StateSource held = state_source(app, disc);
  const core::world::WorldSource source = held.source();
  auto near = core::world::served_chunks_near(source, chunk, flag, kNamed, sandbox ? &sandbox->chunk_packs : nullptr,
                                              core::world::index_packs(source));
  if (!near) return std::unexpected(std::move(near.error()));
  return core::world::packless_door_sentence(chunk, *near);
}

core::Result<core::world::WalkMap> load_chunk_walk_map(WorldCache& cache, state::AppState& app,
                                                       const state::DiscHandle& disc, std::uint32_t chunk,
                                                       std::span<const core::world::WalkPoint> extra) {
  if (app.sandbox() == nullptr) {
    const auto entry = cache.entry(app, disc);
    // Only looks into the slot and never starts a build. The lock ends with this statement; the
    // copied pointer keeps the index alive.
    std::shared_ptr<const core::world::WorldIndex> index = *entry->index->lock();
    if (index) return core::world::load_chunk_walk_map(entry->source(), chunk, extra, index->packs);
    return core::world::load_chunk_walk_map(entry->source(), chunk, extra);
  }
  const StateSource held = state_source(app, disc);
  return core::world::load_chunk_walk_map(held.source(), chunk, extra);
}

}  // namespace tw::editor::world
