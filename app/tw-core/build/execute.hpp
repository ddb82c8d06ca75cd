#pragma once
// One build: refusals, the plan, the image, its read-back, the patch and the
// cue sheet; and the run around it with its numbered folder, record and log.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/build/plan.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/build/writer.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::build {

struct BuildRequest {
  std::string name;
  bool image = false;
  bool bps = false;
  bool postgap = false;
  std::vector<std::string> excluded;
  std::optional<std::uint32_t> new_area_first;
  std::optional<std::string> out_dir;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = BuildRequest;
    return record<R>("BuildRequest", field("name", &R::name), field("image", &R::image), field("bps", &R::bps),
                     field("postgap", &R::postgap), field("excluded", &R::excluded, defaulted),
                     field("newAreaFirst", &R::new_area_first), field("outDir", &R::out_dir));
  }
};

// The retail image behind a mounted base.
struct BaseSource {
  std::filesystem::path path;
  std::optional<std::string> crc32;
  std::uint32_t sectors = 0;
  bool verified = false;
};

// What a build records of the open disc: its path and size, and the
// checksums of `identity` when it was hashed.
DiscInput disc_input_of(const fs::OpenDisc& disc, const std::optional<identity::DiscIdentity>& identity);

// Why a BPS patch can't be made, or none: it is made against the retail disc
// (the one under the mounted base, else the open disc), which must be the
// verified USA dump. The sentence a build asking for one fails with
// (BUILD_BPS_UNVERIFIED), and what the plan tells before it is asked.
std::optional<std::string> bps_refusal(release::ReleaseId release, const DiscInput& disc,
                                       const std::optional<BaseSource>& base);

// What the build needs of the open project, so the library does not depend on
// how the project store keeps it.
struct BuildProject {
  std::filesystem::path folder;
  std::string name;
  std::uint64_t manifest_rev = 0;
  // Makes a snapshot and answers its id.
  std::function<Result<std::string>(std::string_view label, std::string_view reason)> create_snapshot;
  std::function<Result<void>(std::string_view kind, const std::map<std::string, json::Value>& fields)> append_history;
};

struct BuildTuning {
  std::uint32_t relocation_floor = kRelocationStart;  // tests lower it
};

struct ExecuteContext {
  const BuildRequest& request;
  const std::optional<BaseSource>& base_source;
  const fs::OpenDisc& disc;
  const std::vector<StagedFile>& staged;
  const BuildProject& project;
  BuildRecord& record;
  const std::string& label;
  const std::filesystem::path& out_dir;
  std::vector<std::filesystem::path>& delete_on_failure;
  std::vector<std::string>& log;
  const std::atomic<bool>& cancel;
  const progress::ProgressSink& progress;
  std::chrono::steady_clock::time_point started;
  BuildTuning tuning;
  // out_dir below project.folder when the outputs go into the build folder:
  // it and the small outputs are then reached through no symbolic link.
  std::optional<std::filesystem::path> out_rel = std::nullopt;
};

struct ExecuteOutput {
  BuildOutputs outputs;
  std::vector<PlanRecord> rows;
};

BuildResult<ExecuteOutput> execute_build(ExecuteContext& ctx);

// The whole run; every failure ends up in the record it answers.
BuildRecord run_build(const BuildProject& project, const fs::OpenDisc& disc,
                      const std::optional<identity::DiscIdentity>& identity, const std::vector<StagedFile>& staged,
                      const BuildRequest& request, const std::optional<BaseSource>& base_source,
                      const std::atomic<bool>& cancel, const progress::ProgressSink& progress,
                      BuildTuning tuning = {});

std::uint32_t next_build_number(const std::filesystem::path& project_folder);
std::string build_label(std::string_view name, std::uint32_t number);
std::string build_readme_text(std::string_view label, std::string_view project, std::uint32_t number,
                              std::string_view patch_name, std::uint64_t source_bytes, std::string_view source_crc,
                              std::uint64_t image_bytes, std::string_view image_crc);
// builds/NNNN of a project folder.
std::filesystem::path build_folder(const std::filesystem::path& project_folder, std::uint32_t number);

// The project's readable builds, highest number first.
std::vector<BuildRecord> list_build_records(const std::filesystem::path& project_folder);

// A record left "running" by a run that no longer exists (the editor was closed
// or killed) is marked failed with BUILD_INTERRUPTED, and its half-made work
// image is removed so its name is free again. Runs whose owner still lives are
// left alone. Answers the numbers mended.
std::vector<std::uint32_t> recover_stale_builds(const std::filesystem::path& project_folder);

}  // namespace tw::core::build
