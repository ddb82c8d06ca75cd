#pragma once
// The one check of the file ids a project holds: a project folder comes from
// anyone, so every id in it (a manifest key, an alias of its group, a
// snapshot's, a history line's) is taken only when it names a file of the
// project's release (fs::is_release_file_id), and left out and named
// otherwise.

#include <string>
#include <string_view>
#include <vector>

#include "tw-core/project/documents.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

struct ReleaseFiles {
  release::ReleaseId release = release::ReleaseId::Usa;
  bool spare_rows = false;  // the project has a base, whose layout may add spare rows

  // The release of the project's disc serial (an unknown serial counts as USA).
  static ReleaseFiles of(const ProjectFile& file);
  bool names_file(std::string_view id) const;
};

// Adds `id` to `ids` unless it is there.
void note_left_out(std::vector<std::string>& ids, std::string_view id);

// Takes out of `manifest` every entry whose key is no file of the release,
// and every such id of the other entries' alias groups (the entry stays for
// the file it is staged as); each id taken out is added to `left_out`, once.
void leave_out_foreign_ids(Manifest& manifest, const ReleaseFiles& files, std::vector<std::string>& left_out);

// "A name in {where} that is no file of this disc was left out: ../x." or
// "Names in {where} that are no files of this disc were left out: ../x, SYS/3.",
// each name as fs::shown_file_id shows it; "" for none.
std::string left_out_sentence(std::string_view where, const std::vector<std::string>& ids);

}  // namespace tw::core::project
