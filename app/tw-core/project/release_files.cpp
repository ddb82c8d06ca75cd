/*
 * Sifts file ids by the disc release a project belongs to. ReleaseFiles decides on one id,
 * leave_out_foreign_ids puts every key and alias of a manifest through it and gathers the refused
 * ones, and left_out_sentence words that gathering for the user.
 */
#include "tw-core/project/release_files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tw-core/fs/file_table.hpp"

namespace tw::core::project {

ReleaseFiles ReleaseFiles::of(const ProjectFile& file) {
  return {release::release_by_serial(file.disc.serial).value_or(release::ReleaseId::Usa), file.base.has_value()};
}

bool ReleaseFiles::names_file(std::string_view id) const { return fs::is_release_file_id(release, id, spare_rows); }

void note_left_out(std::vector<std::string>& ids, std::string_view id) {
  if (std::ranges::find(ids, id) == ids.end()) ids.emplace_back(id);
}

void leave_out_foreign_ids(Manifest& manifest, const ReleaseFiles& files, std::vector<std::string>& left_out) {
  for (auto it = manifest.entries.begin(); it != manifest.entries.end();) {
    if (!files.names_file(it->first)) {
      // Noted before the erase, which destroys the key that it->first refers to.
      note_left_out(left_out, it->first);
      it = manifest.entries.erase(it);
      continue;
    }
    // Only the alias goes: npc/12 with the aliases npc/13 and ../y keeps its entry and npc/13.
    std::erase_if(it->second.alias_group, [&](const std::string& id) {
      if (files.names_file(id)) return false;
      note_left_out(left_out, id);
      return true;
    });
    ++it;
  }
}

std::string left_out_sentence(std::string_view where, const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::string shown;
  for (const std::string& id : ids) shown += (shown.empty() ? "" : ", ") + fs::shown_file_id(id);
  return ids.size() == 1 ? fmt::format("A name in {} that is no file of this disc was left out: {}.", where, shown)
                         : fmt::format("Names in {} that are no files of this disc were left out: {}.", where, shown);
}

}  // namespace tw::core::project
