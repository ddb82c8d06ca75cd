/*
 * Carries one build from request to finished record, and mends the records of builds that died on
 * the way. run_build mends first, takes the next number, stores an owner file and a "running"
 * record, and then hands the work to execute_build. Success, failure and cancellation all end in
 * the same closing steps, which store the final record and the log and drop the owner file. The
 * "running" status and the owner file together are the state that recover_stale_builds reads to
 * tell a live build from a dead one, so the order in which they are written and removed matters.
 */
#include <algorithm>

#include <fmt/format.h>

#include "tw-core/build/execute.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/read_write_file.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::build {

namespace {

// Holds the process id of the run that owns the build folder, as decimal text.
constexpr std::string_view kOwnerFile = "owner";

// Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10. For "é",
// stored as C3 A9, C3 counts and A9 doesn't, which gives 1.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

json::Value error_value(const BuildError& e) { return json::to_value(e); }

}  // namespace

namespace {

// Number 7 gives builds/0007, and 12345 keeps its five digits. The path stays relative because the
// *_beneath calls take the project root and the rest separately.
std::filesystem::path build_folder_rel(std::uint32_t number) {
  return std::filesystem::path("builds") / fmt::format("{:04}", number);
}

}  // namespace

std::filesystem::path build_folder(const std::filesystem::path& project_folder, std::uint32_t number) {
  return project_folder / build_folder_rel(number);
}

// Returns one more than the highest number in use, so gaps are not refilled: with 0001 and 0003
// present the answer is 4. Entries whose names don't read as a build number are passed over.
std::uint32_t next_build_number(const std::filesystem::path& project_folder) {
  std::uint32_t best = 0;
  // A builds folder that is a symbolic link doesn't list: the run then fails
  // on making its folder rather than writing wherever the link points.
  auto names = platform::list_folder_beneath(project_folder, "builds");
  if (!names) return 1;
  for (const std::string& name : *names) {
    if (auto n = build_number_of_entry(name)) best = std::max(best, *n);
  }
  return best + 1;
}

// Makes the text that names the build's files. A cleaned name of " ..My mod" loses its blank, then
// one dot per turn, and ends as "My mod".
std::string build_label(std::string_view name, std::uint32_t number) {
  std::string clean = sanitize_file_name_chars(name);
  // Leading dots and blanks go together, so a name of only dots and blanks
  // ("  . . ") leaves nothing rather than a dot-file name.
  std::string_view s = disc::trim_ascii(clean);
  while (!s.empty() && s.front() == '.') s = disc::trim_ascii(s.substr(1));
  if (s.empty()) return fmt::format("build-{}", number);
  return std::string(s);
}

std::string build_readme_text(std::string_view label, std::string_view project, std::uint32_t number,
                              std::string_view patch_name, std::uint64_t source_bytes, std::string_view source_crc,
                              std::uint64_t image_bytes, std::string_view image_crc) {
  // The underline is as long as the label in characters, not bytes, so an accented title isn't
  // overlined by extra signs. The label also names the .bin and the .cue below; the FILE line has
  // to match the name given to flips, or the cue sheet would point at a file that isn't there.
  std::vector<std::string> lines = {
      std::string(label),
      std::string(utf8_chars(label), '='),
      "",
      "A patch for Guardian's Crusade (USA, PlayStation, SLUS-00811), made with Tarnwick",
      fmt::format("(project \"{}\", build #{}). You need your own copy of the game as a disc", project, number),
      "image: the patch holds none of the game, only what the mod changes.",
      "",
      "1. CHECK YOUR IMAGE. It must be ONE .bin file (one track) of exactly",
      fmt::format("   {} bytes with CRC32 {} (the Redump dump of the USA disc).", with_commas(source_bytes), source_crc),
      "   If yours differs, stop: the patched disc would not work.",
      "",
      "2. PATCH IT with any BPS patcher:",
      "   - Rom Patcher JS, in a browser: https://www.marcrobledo.com/RomPatcher.js/",
      fmt::format("   - Floating IPS:  flips --apply {} {} {}", shell_quoted(patch_name), shell_quoted("your game.bin"),
                  shell_quoted(fmt::format("{}.bin", label))),
      "   - Tarnwick:   File patcher > Apply a patch",
      fmt::format("   The result is {} bytes, CRC32 {}.", with_commas(image_bytes), image_crc),
      "",
      fmt::format("3. MAKE A .CUE named \"{}.cue\" next to the patched .bin:", label),
      "",
      fmt::format("     FILE \"{}.bin\" BINARY", label),
      "       TRACK 01 MODE2/2352",
      "         INDEX 01 00:00:00",
      "",
      "4. PLAY. Open the .cue in your emulator (DuckStation, PCSX-Redux, ...).",
  };
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// Newest first. The sort is stable, so records that share a number keep the order in which they
// were read.
std::vector<BuildRecord> list_build_records(const std::filesystem::path& project_folder) {
  auto records = read_build_records(project_folder);
  std::stable_sort(records.begin(), records.end(),
                   [](const BuildRecord& a, const BuildRecord& b) { return a.number > b.number; });
  return records;
}

// Turns records still marked "running" by a process that is gone into failed ones, and returns the
// numbers of those it could store. Call it only while this process has no build under way, because
// a record owned by this process id is taken as a leftover too.
std::vector<std::uint32_t> recover_stale_builds(const std::filesystem::path& project_folder) {
  std::vector<std::uint32_t> mended;
  const std::uint32_t self = platform::process_id();
  for (BuildRecord& record : read_build_records(project_folder)) {
    if (record.status != kStatusRunning) continue;
    const std::filesystem::path dir = record.dir;
    std::optional<std::uint32_t> owner;
    // Only the last part of the recorded folder is used here, so the owner file is looked up and
    // the record rewritten under this project's builds/ even if the project was moved since.
    const std::filesystem::path rel = std::filesystem::path("builds") / dir.filename();
    if (auto text = read_text_beneath(project_folder, rel / kOwnerFile, 64)) {
      // With no owner file, or with text that gives no number, the owner stays empty and the build
      // counts as stale.
      owner = build_number_of_entry(disc::trim_ascii(*text));
    }
    // This process runs one build at a time and is not running one now, so its
    // own leftovers are stale too.
    if (owner && *owner != self && platform::process_alive(*owner)) continue;
    // The record comes from the project folder, which may have been shared:
    // its leftover is removed only when it lies inside this project, so a
    // crafted record cannot delete a file elsewhere. A leftover outside stays
    // and the next build names it (BUILD_OUT_EXISTS).
    if (!record.label.empty() && !record.inputs.out_dir.empty()) {
      const std::filesystem::path partial =
          (std::filesystem::path(record.inputs.out_dir) / (record.label + ".bin.partial")).lexically_normal();
      // For project /p, a partial file in /p/builds/0007 gives builds/0007/..., while one in /q
      // gives ../q/... and is left alone. Paths with no common root give an empty result, which is
      // refused as well. This compares text only, so entry_beneath is asked afterwards what really
      // lies there.
      const std::filesystem::path rel = partial.lexically_relative(project_folder.lexically_normal());
      const bool inside = !rel.empty() && rel.is_relative() && *rel.begin() != "..";
      if (inside) {
        auto entry = platform::entry_beneath(project_folder, rel);
        if (entry && entry->kind == platform::EntryKind::file) {
          // The error is dropped on purpose: a leftover that can't be removed must not keep the
          // record from being mended.
          std::error_code ec;
          std::filesystem::remove(project_folder / rel, ec);
        }
      }
    }
    record.status = std::string(kStatusFailed);
    record.finished = disc::now_utc_iso8601();
    record.error = BuildError{"BUILD_INTERRUPTED", "the build stopped before it finished (the editor was closed or stopped)",
                              std::nullopt};
    record.plan.clear();
    record.result.reset();
    // The record's folder is an entry of builds/; a link there is not written through.
    if (write_build_record(project_folder, rel / "build.json", record)) {
      std::error_code ec;
      std::filesystem::remove(dir / kOwnerFile, ec);
      // Where the record couldn't be stored, it still says "running" on disk, and the next
      // recovery tries it again.
      mended.push_back(record.number);
    }
  }
  return mended;
}

// Failure and cancellation come back in the record's status and error, not as a separate error
// result, so a caller has to look at the status.
BuildRecord run_build(const BuildProject& project, const fs::OpenDisc& disc,
                      const std::optional<identity::DiscIdentity>& identity, const std::vector<StagedFile>& staged,
                      const BuildRequest& request, const std::optional<BaseSource>& base_source,
                      const std::atomic<bool>& cancel, const progress::ProgressSink& progress, BuildTuning tuning) {
  const auto started = std::chrono::steady_clock::now();
  // This has to come before the run stores its own record, which carries this process id and would
  // be taken for a leftover.
  recover_stale_builds(project.folder);
  const std::uint32_t number = next_build_number(project.folder);
  const std::filesystem::path folder_rel = build_folder_rel(number);
  const std::filesystem::path folder = project.folder / folder_rel;
  const std::string label = build_label(request.name, number);
  const std::filesystem::path out_dir = request.out_dir ? std::filesystem::path(*request.out_dir) : folder;

  BuildRecord record;
  record.number = number;
  record.label = label;
  record.status = std::string(kStatusRunning);
  record.started = disc::now_utc_iso8601();
  record.dir = folder.string();
  record.inputs.app = std::string(kAppVersion);
  record.inputs.manifest_rev = project.manifest_rev;
  record.inputs.disc = disc_input_of(disc, identity);
  if (request.image) record.inputs.outputs.push_back("bin+cue");
  if (request.bps) record.inputs.outputs.push_back("bps");
  record.inputs.postgap = request.postgap;
  record.inputs.out_dir = out_dir.string();
  record.inputs.excluded = request.excluded;

  std::vector<std::string> steps = build_step_titles();
  // The patch step is the last title, so dropping it leaves the positions of the other steps
  // unchanged.
  if (!request.bps) steps.pop_back();
  if (progress) progress(progress::Started{"Building " + label, steps});
  std::vector<std::string> log{fmt::format("build #{} {} \xC2\xB7 Tarnwick {} \xC2\xB7 {}", number, label, kAppVersion, record.started)};
  // Paths put in this list are deleted if the run doesn't succeed. The context passes it on to
  // execute_build.
  std::vector<std::filesystem::path> delete_on_failure;

  // The steps run inside a lambda called on the spot, so each early return lands in `outcome` and
  // the closing code below runs for it too.
  BuildResult<ExecuteOutput> outcome = [&]() -> BuildResult<ExecuteOutput> {
    if (auto made = platform::make_folders_beneath(project.folder, folder_rel); !made) {
      // A link on the way (a shared project's builds folder) is named.
      return std::unexpected(
          build_error_from_core_error(project::write_error(project::ProjectPath{project.folder, folder_rel}, made.error())));
    }
    std::string pid = std::to_string(platform::process_id());
    // The owner goes in before the "running" record. The other way round, another process could
    // find a running record without an owner and mark this live build as failed.
    if (auto w = write_file_beneath(project.folder, folder_rel / kOwnerFile, text_bytes(pid)); !w) {
      return std::unexpected(build_error_from_core_error(w.error()));
    }
    // Stored before the real work starts, so that a crash leaves a record for recover_stale_builds
    // to find.
    if (auto w = write_build_record(project.folder, folder_rel / "build.json", record); !w) {
      return std::unexpected(build_error_from_core_error(w.error()));
    }
    if (project.append_history) {
      std::map<std::string, json::Value> fields{{"number", json::Value(number)},
                                                {"status", json::Value(kStatusRunning)},
                                                {"label", json::Value(label)}};
      if (auto h = project.append_history("build.started", fields); !h) {
        return std::unexpected(build_error_from_core_error(h.error()));
      }
    }
    ExecuteContext ctx{request, base_source, disc,    staged, project,  record, label,
                       out_dir, delete_on_failure, log, cancel, progress, started, tuning};
    // Set only when the outputs go into the build folder itself. A folder chosen by the user may
    // lie outside the project and then has no path below its root.
    if (!request.out_dir) ctx.out_rel = folder_rel;
    return execute_build(ctx);
  }();

  record.finished = disc::now_utc_iso8601();
  if (outcome) {
    record.status = std::string(kStatusBuilt);
    record.plan = std::move(outcome->rows);
    record.result = std::move(outcome->outputs);
  } else {
    // Goes backwards so that a file listed after its folder is removed first;
    // std::filesystem::remove fails on a folder that isn't empty.
    for (auto it = delete_on_failure.rbegin(); it != delete_on_failure.rend(); ++it) {
      std::error_code ec;
      std::filesystem::remove(*it, ec);
    }
    const BuildError& e = outcome.error();
    // The error code alone separates a cancelled run from a failed one, so it must stay the same
    // as the code build_cancelled gives.
    record.status = std::string(e.code == "BUILD_CANCELLED" ? kStatusCancelled : kStatusFailed);
    record.error = e;
    log.push_back(fmt::format("{} {}: {}", e.code == "BUILD_CANCELLED" ? "CANCELLED" : "FAILED", e.code, e.message));
  }
  std::error_code ec;
  // If the folder couldn't be made, for example because of a link on the way, nothing is stored
  // here and the outcome lives only in the returned record and the history.
  auto made = platform::entry_beneath(project.folder, folder_rel);
  if (made && made->kind == platform::EntryKind::folder) {
    (void)write_build_record(project.folder, folder_rel / "build.json", record);
    std::string text;
    for (const auto& line : log) {
      text += line;
      text += '\n';
    }
    (void)write_file_beneath(project.folder, folder_rel / "log.txt", text_bytes(text));
    // Removed after the final record is written: as long as the stored status is "running", the
    // owner file is what shows the build to be alive.
    std::filesystem::remove(folder / kOwnerFile, ec);
  }
  // The outcome is settled by now, so a failed append is ignored here, whereas a failed
  // "build.started" entry stops the run.
  if (project.append_history) {
    std::map<std::string, json::Value> fields{{"number", json::Value(number)},
                                              {"status", json::Value(record.status)},
                                              {"label", json::Value(label)}};
    if (record.error) fields.emplace("error", error_value(*record.error));
    (void)project.append_history("build.finished", fields);
  }
  return record;
}

}  // namespace tw::core::build
