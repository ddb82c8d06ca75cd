#pragma once
// The disc commands: disc_open (asynchronous, with progress records on its
// `onEvent` channel), disc_close, disc_summary and iso_root, and the open
// routine and summary builder that other areas reuse.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::editor::commands {

// --- JSON views of the disc records, keys in their records' order.

struct VolumeView {
  std::string system_id;
  std::string volume_id;
  std::uint32_t volume_space_size = 0;
  std::uint32_t root_lba = 0;
  std::uint32_t root_size = 0;

  static VolumeView of(const core::iso9660::VolumeInfo& v);
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<VolumeView>("VolumeInfo", field("systemId", &VolumeView::system_id),
                              field("volumeId", &VolumeView::volume_id),
                              field("volumeSpaceSize", &VolumeView::volume_space_size),
                              field("rootLba", &VolumeView::root_lba), field("rootSize", &VolumeView::root_size));
  }
};

struct IdentityView {
  std::string crc32;
  std::string sha1;
  std::uint64_t size = 0;
  std::uint32_t sectors = 0;
  bool matches_redump = false;
  std::optional<std::string> release;  // "usa", "eu", "jp" or null
  bool from_project = false;

  static IdentityView of(const core::identity::DiscIdentity& id);
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<IdentityView>("DiscIdentity", field("crc32", &IdentityView::crc32),
                                field("sha1", &IdentityView::sha1), field("size", &IdentityView::size),
                                field("sectors", &IdentityView::sectors),
                                field("matchesRedump", &IdentityView::matches_redump),
                                field("release", &IdentityView::release),
                                field("fromProject", &IdentityView::from_project));
  }
};

struct ReleaseJson {
  std::string id;
  std::string title;
  std::string region;
  std::string serial;
  std::string exe_name;
  std::string dump;
  std::string crc32;
  std::uint32_t sectors = 0;
  std::uint64_t table_len = 0;
  bool editable = false;
  bool pal = false;

  static ReleaseJson of(core::release::ReleaseId id);
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReleaseJson>("ReleaseView", field("id", &ReleaseJson::id), field("title", &ReleaseJson::title),
                               field("region", &ReleaseJson::region), field("serial", &ReleaseJson::serial),
                               field("exeName", &ReleaseJson::exe_name), field("dump", &ReleaseJson::dump),
                               field("crc32", &ReleaseJson::crc32), field("sectors", &ReleaseJson::sectors),
                               field("tableLen", &ReleaseJson::table_len), field("editable", &ReleaseJson::editable),
                               field("pal", &ReleaseJson::pal));
  }
};

// A build of a project this editor knows whose image the open disc is (its
// CRC32 and SHA-1 are those the build recorded): the project's name as
// listed (else its folder's), the build's number and label.
struct KnownBuild {
  std::string project;
  std::uint32_t number = 0;
  std::string label;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<KnownBuild>("KnownBuild", field("project", &KnownBuild::project),
                              field("number", &KnownBuild::number), field("label", &KnownBuild::label));
  }
};

struct DiscSummary {
  std::string path;
  std::string file_name;
  std::uint64_t size = 0;
  std::uint32_t sectors = 0;
  VolumeView volume;
  std::uint32_t exe_lba = 0;
  std::uint64_t exe_size = 0;
  std::optional<IdentityView> fingerprint;
  ReleaseJson release;
  std::uint64_t table_entries = 0;
  std::uint64_t unique_files = 0;
  std::uint64_t alias_entries = 0;
  std::uint32_t last_lba = 0;
  std::optional<core::json::Value> base;  // the mounted base's record; bases fill it
  std::optional<std::string> known_base;
  std::optional<KnownBuild> known_build;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DiscSummary>(
        "DiscSummary", field("path", &DiscSummary::path), field("fileName", &DiscSummary::file_name),
        field("size", &DiscSummary::size), field("sectors", &DiscSummary::sectors),
        field("volume", &DiscSummary::volume), field("exeLba", &DiscSummary::exe_lba),
        field("exeSize", &DiscSummary::exe_size), field("fingerprint", &DiscSummary::fingerprint),
        field("release", &DiscSummary::release), field("tableEntries", &DiscSummary::table_entries),
        field("uniqueFiles", &DiscSummary::unique_files), field("aliasEntries", &DiscSummary::alias_entries),
        field("lastLba", &DiscSummary::last_lba), field("base", &DiscSummary::base),
        field("knownBase", &DiscSummary::known_base), field("knownBuild", &DiscSummary::known_build));
  }
};

struct IsoDirEntryView {
  std::string name;
  std::uint32_t lba = 0;
  std::uint32_t size = 0;
  bool is_dir = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<IsoDirEntryView>("IsoDirEntry", field("name", &IsoDirEntryView::name),
                                   field("lba", &IsoDirEntryView::lba), field("size", &IsoDirEntryView::size),
                                   field("isDir", &IsoDirEntryView::is_dir));
  }
};

// --- The open routine.

inline constexpr std::string_view kOpenTitle = "Opening disc";

// How long opening an image (its cue sheet read, the image file opened) may
// take before disc_open gives up: it touches a few small things on a disk
// that answers at once.
inline constexpr std::chrono::milliseconds kOpenTimeLimit{20'000};

// The image `path` names, opened: a cue sheet resolved to its binary file.
// Only regular files are opened; IO "could not read {path}: no answer within
// {n} seconds" when the file system hasn't answered within `limit`.
core::CommandResult<core::disc::DiscImage> open_disc_image(const std::filesystem::path& path,
                                                           std::chrono::milliseconds limit);

// Opens a cue sheet or raw image: image, volume descriptor, optional hashing,
// boot executable, file table. Sends "started" and each step's "stepDone"
// (and, while hashing, "progress") to `sink`; never "finished" or "failed".
core::CommandResult<core::fs::OpenDisc> open_disc_with_progress(const std::filesystem::path& path, bool verify,
                                                                const core::progress::ProgressSink& sink);
// The same without records (and no progress while hashing).
core::CommandResult<core::fs::OpenDisc> open_disc(const std::filesystem::path& path, bool verify);

// The build of a listed project (or of the project whose builds folder holds
// `image`) that made an image with these digests; none when no record has them.
std::optional<KnownBuild> known_build_for(const std::filesystem::path& image, std::string_view crc32,
                                          std::string_view sha1);

// The summary of a disc shown with `identity`; `base`, `knownBase` and `knownBuild` null.
DiscSummary summarize_disc(const core::fs::OpenDisc& disc, const std::optional<core::identity::DiscIdentity>& identity);
// The status builder: the identity to show, then the mounted base's record
// when the open disc is that base's image.
DiscSummary build_disc_summary(const core::fs::OpenDisc& disc, state::AppState& app);

// --- Commands.

core::CommandResult<DiscSummary> disc_open(dispatch::CallContext& ctx, state::AppState& app, std::string path,
                                           bool verify, shell::Channel on_event);
void disc_close(dispatch::CallContext& ctx, state::AppState& app);
// Null when no disc is open; never fails.
std::optional<DiscSummary> disc_summary(dispatch::CallContext& ctx, state::AppState& app);
core::CommandResult<std::vector<IsoDirEntryView>> iso_root(dispatch::CallContext& ctx, state::AppState& app);

void register_disc_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
