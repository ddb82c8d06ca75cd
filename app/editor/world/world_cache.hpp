#pragma once
// The world cache: the derived world data of the open disc and the project's
// staged files (texture base, the two sheets by size, the pack views, the
// world index), kept in one entry that every world command takes first.
//
// A new staged-file stamp refreshes the entry: the files that changed say
// what is dropped (chunk, fe/, exe and sys/7 files drop the textures, the
// sheets and the index; npc/ files and ovr/2 the pack views and the pack
// rows of the index, whose chunk rows are kept). No edit command clears it.
// An entry is never replaced by one made from an older snapshot.
//
// Locks: "overlay lock" (inside the snapshot) before "world cache lock";
// "world index lock" for a whole index build; "overview lock", "interiors
// lock" and "triggers lock" for a lookup or an insert only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace tw::editor::world {

// What one pack's trigger views hold (built by the pack views).
struct PackView;

// The texture base, built once by its first user.
class TextureBaseCell {
 public:
  const core::world::TextureBase& get(const core::world::WorldSource& source);
  bool built() const;

 private:
  std::once_flag once_;
  std::atomic<bool> built_{false};
  core::world::TextureBase base_;
};

// Encoded pictures by normalised size.
using PictureCache = state::NamedMutex<std::map<std::uint32_t, core::SharedBytes>>;
using PackViewCache = state::NamedMutex<std::map<std::uint32_t, std::shared_ptr<const PackView>>>;
using IndexSlot = state::NamedMutex<std::shared_ptr<const core::world::WorldIndex>>;

struct WorldEntry {
  core::disc::DiscKey disc_key;
  state::DiscHandle disc;
  // The project's staged executable when it stages one that parses.
  std::optional<core::release::BootExe> staged_exe;
  std::shared_ptr<const state::OverlaySource> overlay;
  state::BaseHandle base;
  std::shared_ptr<TextureBaseCell> textures;
  std::shared_ptr<PictureCache> overview;
  std::shared_ptr<PictureCache> interiors;
  std::shared_ptr<PackViewCache> pack_views;
  std::shared_ptr<IndexSlot> index;
  // Chunk rows still good, pack rows not (only packs changed).
  std::shared_ptr<const core::world::WorldIndex> previous_index;

  std::uint64_t stamp() const { return overlay->stamp; }
  const core::release::BootExe& exe() const;
  core::world::WorldSource source() const;
};

// The staged executable when the snapshot stages one that parses.
std::optional<core::release::BootExe> staged_executable(const state::OverlaySource& overlay,
                                                        const core::fs::OpenDisc& disc);

// What a set of changed file ids touches.
struct WorldChange {
  bool textures = false;  // chunk/…, fe/…, exactly "exe" or "sys/7"
  bool packs = false;     // npc/… or exactly "ovr/2"
  friend bool operator==(const WorldChange&, const WorldChange&) = default;
};
WorldChange classify_world_change(const std::vector<std::string>& changed);

class WorldCache {
 public:
  // The entry for the open disc, made or refreshed as the staged files say.
  // Reads no game file and does not fail.
  std::shared_ptr<const WorldEntry> entry(state::AppState& app, const state::DiscHandle& disc);
  // The same with a snapshot taken before: a caller whose snapshot is older
  // than the entry's gets the entry.
  std::shared_ptr<const WorldEntry> entry(state::AppState& app, const state::DiscHandle& disc,
                                          std::shared_ptr<const state::OverlaySource> overlay);

 private:
  state::NamedMutex<std::shared_ptr<const WorldEntry>> slot_{"world cache lock"};
};

// The entry's index, built once: concurrent callers wait for the build.
std::shared_ptr<const core::world::WorldIndex> cached_world_index(const WorldEntry& entry);

// The `world_index` reply: the index, and whether the texture base read both sys/7 and fe/0.
core::world::WorldIndexReply world_index_body(const WorldEntry& entry);

// A chunk's video memory for the kit and house pictures, through the entry.
core::vram::Vram chunk_view_vram(WorldCache& cache, state::AppState& app, const state::DiscHandle& disc,
                                 std::uint32_t id, core::ByteSpan bytes);

}  // namespace tw::editor::world
