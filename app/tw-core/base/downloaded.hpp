#pragma once
// The downloaded bases store: one package folder per base inside
// "packages" of the bases folder, holding the base's files under their
// catalogue names, published.json with the entry they were fetched against
// (written last), and file_checks.json with the files last found intact.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/catalogue.hpp"
#include "tw-core/base/loaded_base.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::base {

enum class DownloadedFileState { Intact, Missing, Differs };

struct DownloadedBase {
  std::filesystem::path folder;
  Saved saved;
  CommandResult<void> check;  // check_downloaded_base's answer
};

struct SavedBase {
  LoadedBase base;  // the package folder and its base.json
  Saved saved;
};

// The bases folder joined with "packages".
std::filesystem::path packages_folder(const std::filesystem::path& bases);
// The package folder's name: "{id}@{version}". An "@" belongs to neither part
// (the name rule has none), so two bases never share a folder, as "a-b" with
// "c" and "a" with "b-c" would when joined with "-".
std::string package_folder_name(std::string_view id, std::string_view version);
std::filesystem::path package_dir(const std::filesystem::path& bases, const Published& entry);

// The file against its record: Missing when there is nothing under its name
// (or the name leads outside the folder), Differs when it is not a regular
// file inside the folder, has another size or another SHA-256. BASE_IO when
// it can't be read.
CommandResult<DownloadedFileState> downloaded_file_state(const std::filesystem::path& folder,
                                                         const PublishedFile& file);
// Loads the folder's base.json and requires it to be the entry's base
// (BASE_DOWNLOAD_MISMATCH), with every file it names among the entry's, so
// nothing it names escapes the size and SHA-256 check (BASE_MISSING_FILE).
CommandResult<LoadedBase> check_package_manifest(const std::filesystem::path& folder, const Published& entry);
// Writes published.json through "published.json.part" and a rename (BASE_IO).
CommandResult<void> write_published_json(const std::filesystem::path& folder, std::string_view catalogue,
                                         const Published& entry);
// Reads published.json: format 1, the entry checked (digests lowered), and
// the folder named after the entry (BASE_SAVED_BAD).
CommandResult<Saved> read_published_json(const std::filesystem::path& folder);
// Every file of the saved entry intact, checked in order
// (BASE_DOWNLOAD_CHANGED at the first that isn't, BASE_IO). A file is hashed
// once per size and modification time: the folder keeps the files found
// intact in file_checks.json (a file changed in the two seconds before it was
// hashed is hashed again next time).
CommandResult<void> check_downloaded_base(const std::filesystem::path& folder, const Saved& saved);
// Every package folder with a readable published.json, re-checked, by id
// and then newest version first. Never fails.
std::vector<DownloadedBase> list_downloaded_bases(const std::filesystem::path& bases);
// A downloaded base without the network: BASE_NOT_DOWNLOADED, or the
// errors of reading, re-checking and loading it.
CommandResult<SavedBase> open_saved_base(const std::filesystem::path& bases, std::string_view id,
                                         std::string_view version);
// Every file present as a regular file of its catalogue size (no hashing).
bool package_files_present(const std::filesystem::path& folder, const Published& entry);

}  // namespace tw::core::base
