/*
 * Lists the new-area chunks in use and finds free ids. The list joins staged files, staged files
 * with errors and the ids whose slots fit in a mounted base's image. The slot search walks upward
 * past the used ids and keeps its position in the caller's struct between calls.
 */
#include "editor/state/new_areas.hpp"

#include <algorithm>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::editor::state {

namespace {

void add_staged_chunk(std::vector<std::uint32_t>& out, std::string_view id) {
  const core::fs::ChunkName name = core::fs::parse_chunk_name(id);
  if (name.valid && core::fs::is_new_area_chunk(name.number)) out.push_back(name.number);
}

}  // namespace

std::vector<std::uint32_t> list_new_areas(AppState& state) {
  std::vector<std::uint32_t> out;
  // A staged chunk whose stored bytes went bad is still a staged file.
  const auto overlay = state.overlay_file_source();
  for (const auto& [id, bytes] : overlay->files) add_staged_chunk(out, id);
  for (const auto& [id, error] : overlay->errors) add_staged_chunk(out, id);

  const DiscHandle disc = state.current_disc();
  if (disc && state.current_base()) {
    if (const core::fs::FileEntry* world = core::fs::find_file_entry(*disc->table, "world")) {
      const std::uint64_t sectors = disc->image.sector_count();
      const std::uint32_t first = state.first_new_area_id();
      for (std::uint32_t n = core::fs::kNewAreaFirst; n < first; ++n) {
        // Slot n ends n + 1 slots after the archive's start; with 125 sectors each, 1328 ends at
        // lba + 166125. The 64-bit factor keeps the product from wrapping.
        const std::uint64_t end = world->lba + std::uint64_t{core::fs::kChunkSlotSectors} * (n + 1);
        // Ends grow with n, so no later slot can fit either.
        if (end > sectors) break;
        out.push_back(n);
      }
    }
  }
  std::ranges::sort(out);
  // unique drops only neighbouring repeats, so the sort must come first.
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

std::optional<std::uint32_t> first_free_area_in_slot(AreaSlotSearch& search, std::uint32_t base_chunk,
                                                     const std::vector<std::uint32_t>& used) {
  const auto free_in_slot = [&](std::uint32_t id) {
    return (id & 3u) == (base_chunk & 3u) && std::ranges::find(used, id) == used.end();
  };
  if (search.exhausted || search.next > search.last) return std::nullopt;
  for (std::uint32_t id = search.next; id < search.last; ++id) {
    if (free_in_slot(id)) {
      search.next = id + 1;
      return id;
    }
  }
  // The last id is tried outside the loop, and this flag, not next, records that it has been
  // passed.
  search.exhausted = true;
  if (free_in_slot(search.last)) return search.last;
  return std::nullopt;
}

}  // namespace tw::editor::state
