#pragma once
// The base commands: base_inspect, base_current, project_set_base and
// project_clear_base (inline), base_mount and project_mount_base
// (asynchronous, progress on `onEvent`), base_cancel and base_state
// (asynchronous); and the mounted base's facts that the disc
// summary carries.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/disc/disc.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/base/loaded_base.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

// A base's reserved or released lists; `packs` left out when empty.
struct ReservedView {
  std::vector<std::string> flags;
  std::vector<std::string> battles;
  std::vector<std::string> chunks;
  std::vector<std::string> packs;

  static ReservedView of(const core::base::BaseReserved& r);
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReservedView>("BaseReserved", field("flags", &ReservedView::flags),
                                field("battles", &ReservedView::battles), field("chunks", &ReservedView::chunks),
                                field("packs", &ReservedView::packs, omit_empty));
  }
};

struct BaseInfo {
  std::string dir;
  std::string id;
  std::string version;
  std::string tag;
  std::optional<std::string> name;
  std::uint32_t new_area_first = 0;
  std::string source_crc32;
  std::optional<bool> fits_disc;
  std::uint64_t patch_bytes = 0;
  bool has_flags = false;
  bool has_savestate = false;
  ReservedView reserved;
  std::optional<core::base::BaseBoot> boot;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseInfo>(
        "BaseInfo", field("dir", &BaseInfo::dir), field("id", &BaseInfo::id), field("version", &BaseInfo::version),
        field("tag", &BaseInfo::tag), field("name", &BaseInfo::name),
        field("newAreaFirst", &BaseInfo::new_area_first), field("sourceCrc32", &BaseInfo::source_crc32),
        field("fitsDisc", &BaseInfo::fits_disc), field("patchBytes", &BaseInfo::patch_bytes),
        field("hasFlags", &BaseInfo::has_flags), field("hasSavestate", &BaseInfo::has_savestate),
        field("reserved", &BaseInfo::reserved), field("boot", &BaseInfo::boot));
  }
};

// The `base` member of the disc summary.
struct MountedBaseFacts {
  std::string tag;
  std::optional<std::string> name;
  std::uint32_t new_area_first = 0;
  std::string retail_path;
  std::string retail_crc32;
  ReservedView reserved;
  ReservedView released;
  std::optional<std::string> savestate;
  std::uint32_t flag_count = 0;
  std::uint32_t tier2_ext = 0;

  static MountedBaseFacts of(const state::MountedBase& base);
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<MountedBaseFacts>(
        "MountedBaseFacts", field("tag", &MountedBaseFacts::tag), field("name", &MountedBaseFacts::name),
        field("newAreaFirst", &MountedBaseFacts::new_area_first),
        field("retailPath", &MountedBaseFacts::retail_path), field("retailCrc32", &MountedBaseFacts::retail_crc32),
        field("reserved", &MountedBaseFacts::reserved), field("released", &MountedBaseFacts::released),
        field("savestate", &MountedBaseFacts::savestate), field("flagCount", &MountedBaseFacts::flag_count),
        field("tier2Ext", &MountedBaseFacts::tier2_ext));
  }
};

// What the mounted base's boot save state is, read without an emulator.
struct BaseState {
  std::string tag;
  std::optional<std::string> name;
  std::optional<std::string> file;  // none when the manifest names no boot state
  std::uint64_t bytes = 0;          // 0 when the file can't be examined
  std::optional<std::uint32_t> chunk;
  bool idle_on_field = false;
  std::optional<std::string> problem;  // why the state didn't read
  std::string image;                   // the base image's cue sheet
  std::uint32_t sectors = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseState>("BaseState", field("tag", &BaseState::tag), field("name", &BaseState::name),
                             field("file", &BaseState::file), field("bytes", &BaseState::bytes),
                             field("chunk", &BaseState::chunk), field("idleOnField", &BaseState::idle_on_field),
                             field("problem", &BaseState::problem), field("image", &BaseState::image),
                             field("sectors", &BaseState::sectors));
  }
};

// The cancel tokens of the mounts running now. Each mount has its own:
// a mount that starts never clears another's, and base_cancel sets them all.
class MountCancels {
 public:
  using Token = std::shared_ptr<std::atomic<bool>>;
  Token begin();
  void end(const Token& token);
  void cancel_all();
  std::size_t running();

 private:
  std::mutex mutex_;
  std::vector<Token> running_;
};
MountCancels& mount_cancels();

// The application-data folder joined with "bases" (APP_DATA_DIR).
core::CommandResult<std::filesystem::path> bases_folder();
// The loaded base against the retail disc (the mounted base's, else the open one).
BaseInfo base_info(const core::base::LoadedBase& base, state::AppState& app);
// The mounted base's facts as JSON when `disc_path` is its image, else none.
std::optional<core::json::Value> mounted_base_json(state::AppState& app, const std::filesystem::path& disc_path);
// The tag of the first image folder in the bases folder whose ready.json
// records this CRC-32; none when there is none or no bases folder.
std::optional<std::string> known_base_for_crc(std::string_view crc32);

core::CommandResult<BaseInfo> base_inspect(dispatch::CallContext& ctx, state::AppState& app, std::string path);
core::CommandResult<std::optional<BaseInfo>> base_current(dispatch::CallContext& ctx, state::AppState& app);
core::CommandResult<core::project::ProjectSummary> project_set_base(dispatch::CallContext& ctx, state::AppState& app,
                                                                     std::string path);
// Mounts the chosen base over the open retail disc and only then records it
// in the open project, as project_set_base would: a mount or a record that
// fails leaves the project and the open disc as they were.
core::CommandResult<DiscSummary> project_mount_base(dispatch::CallContext& ctx, state::AppState& app,
                                                    std::string path, shell::Channel on_event);
// Forgets the open project's base (before its first edit) and unmounts it.
core::CommandResult<core::project::ProjectSummary> project_clear_base(dispatch::CallContext& ctx,
                                                                      state::AppState& app);
core::CommandResult<DiscSummary> base_mount(dispatch::CallContext& ctx, state::AppState& app,
                                                  shell::Channel on_event);
void base_cancel(dispatch::CallContext& ctx);
// The mounted base's boot save state, its chunk slot table at
// `chunk_slot_table` in the state's RAM. Never fails: a state that can't be
// read or parsed gives its message as `problem`.
BaseState base_boot_state_summary(const state::MountedBase& base, std::uint32_t chunk_slot_table);
// None when no base is mounted.
core::CommandResult<std::optional<BaseState>> base_state(dispatch::CallContext& ctx, state::AppState& app);

// Adds the commands and lends the project store the mounted base's key and
// the way back to the retail disc.
void register_bases_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
