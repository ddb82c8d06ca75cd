/*
 * Chooses which copy of a game file counts as unedited and wraps the plain, base-aware and
 * overlay-first reads as file sources. For an NPC pack that differs between the open disc and the
 * retail one, read_file_base_aware asks the shared cache first and runs the costly rebuild check
 * only when no answer is stored.
 */
#include "editor/state/base_read.hpp"

#include <algorithm>
#include <string>

#include "editor/state/mounted_base.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::editor::state {

std::string pack_ref_key(const core::fs::OpenDisc& disc, const core::fs::OpenDisc& retail, std::string_view id) {
  const auto text = [](const core::disc::DiscKey& key) {
    // A disc without a digest goes by its open number, giving a key such as "open 3|<retail
    // sha1>|npc/7".
    return key.sha1.empty() ? "open " + std::to_string(key.open) : key.sha1;
  };
  return text(core::fs::disc_key(disc)) + "|" + text(core::fs::disc_key(retail)) + "|" + std::string(id);
}

core::CommandResult<core::Bytes> read_file_base_aware(PackRefCache& cache, const MountedBase* base,
                                                      const core::fs::OpenDisc& disc, std::string_view id) {
  auto bytes = core::fs::read_disc_file(disc, id);
  // A failed read leaves here too, with its error.
  if (!bytes || base == nullptr || !base->retail || !id.starts_with("npc/")) return bytes;
  auto retail = core::fs::read_disc_file(*base->retail, id);
  // With no retail copy to compare, its error is returned rather than the base's bytes.
  if (!retail) return retail;
  if (std::ranges::equal(*bytes, *retail)) return bytes;

  // Keyed by what the answer is made of, the two discs' contents, never by
  // the base's name: a base mounted again under its id and version may hold
  // other bytes.
  const std::string key = pack_ref_key(disc, *base->retail, id);
  std::optional<bool> use_retail;
  {
    auto known = cache.lock();
    if (auto it = known->find(key); it != known->end()) use_retail = it->second;
  }
  if (!use_retail) {
    // Decided without the lock: a whole pack rebuild.
    use_retail = core::edit::text::pack_edits_reproduce(*retail, *bytes);
    // Two threads may both miss and decide the same pack; the later store then simply replaces the
    // earlier one.
    cache.lock()->insert_or_assign(key, *use_retail);
  }
  return *use_retail ? std::move(retail) : std::move(bytes);
}

core::CommandResult<core::Bytes> read_file_via_base(AppState& state, const core::fs::OpenDisc& disc,
                                                    std::string_view id) {
  // Held for the whole call, so the raw pointer passed on stays valid even if the base is cleared
  // meanwhile.
  const BaseHandle base = state.current_base();
  return read_file_base_aware(*state.pack_refs(), base.get(), disc, id);
}

namespace {
std::optional<core::Bytes> bytes_or_none(core::CommandResult<core::Bytes> read) {
  if (!read) return std::nullopt;
  return std::move(*read);
}
}  // namespace

std::optional<core::Bytes> read_unedited_file(DiscHandle disc, std::string_view id) {
  if (!disc) return std::nullopt;
  return bytes_or_none(core::fs::read_disc_file(*disc, id));
}

FileSource base_file_source(AppState&, const core::fs::OpenDisc& disc) { return disc_file_source(disc); }

FileSource disc_file_source(const core::fs::OpenDisc& disc) {
  return [&disc](std::string_view id) { return bytes_or_none(core::fs::read_disc_file(disc, id)); };
}

// A staged file that can't be served also gives none here, not the disc's bytes.
FileSource project_file_source(AppState& state, const core::fs::OpenDisc& disc) {
  return [&state, &disc](std::string_view id) { return bytes_or_none(state.read_file_overlay_first(disc, id)); };
}

}  // namespace tw::editor::state
