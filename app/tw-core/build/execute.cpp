/*
 * Carries one build from staged edits to finished output files. execute_build plans the disc and
 * refuses what can't be built before it creates the output folder, then writes the whole image to
 * a .bin.partial work file. The flush to storage, the read-back check and the optional BPS patch
 * then run side by side on that file, which takes its .bin name only once they have succeeded. The
 * ExecuteContext is shared by all steps: it carries the inputs and the cancel flag in, and gathers
 * log lines and the paths to delete on failure.
 */
#include "tw-core/build/execute.hpp"

#include <algorithm>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "tw-core/bps/build_patch.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/build/verify.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/ascii.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::build {

namespace {

BuildError err(std::string code, std::string message, std::optional<std::string> asset = std::nullopt) {
  return {std::move(code), std::move(message), std::move(asset)};
}

// Looks at the name itself without following it, so a symbolic link whose target is gone still
// counts as taken.
bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec)) && !ec;
}

std::string usa_crc() { return digest::crc32_hex(release::release_info(release::ReleaseId::Usa).crc32); }

std::string plan_state(const PlanItem& item) {
  if (!item.included) return "excluded (built from the source)";
  switch (item.verdict) {
    case Verdict::InPlace: return "ok (in place)";
    case Verdict::Relocate: return fmt::format("OVERFLOW -> relocate to LBA {}", item.new_lba.value_or(0));
    case Verdict::Blocked: return "blocked";
  }
  // The switch has no default, so a compiler can warn when a verdict is added without a text; a
  // value outside the cases reads as blocked.
  return "blocked";
}

bps::PatchPlan patch_plan(const BuildPlan& plan) {
  bps::PatchPlan p;
  p.source_sectors = plan.source_sectors;
  p.new_volume = plan.new_volume;
  for (const PlanItem& i : plan.items) {
    // The verdict crosses over by its numeric value, so Verdict and bps::PlanVerdict must keep the
    // same enumerators in the same order. The other fields are matched by position.
    p.items.push_back(bps::PatchPlanItem{i.included, static_cast<bps::PlanVerdict>(i.verdict), i.new_lba, i.lba,
                                         i.alloc, i.need, i.chunk});
  }
  return p;
}

// With a base source, "base" is the path of the opened image, while crc32 and sectors describe the
// retail disc under it. Without one, the opened image gives its size and the record its CRC32. An
// unknown CRC32 is written as null, so the key is present either way.
std::string patch_metadata(const ExecuteContext& ctx) {
  json::Object source;
  if (ctx.base_source) {
    source.insert_or_assign("base", json::Value(ctx.disc.image.path().string()));
    source.insert_or_assign("crc32", ctx.base_source->crc32 ? json::Value(*ctx.base_source->crc32) : json::Value());
    source.insert_or_assign("sectors", json::Value(ctx.base_source->sectors));
  } else {
    source.insert_or_assign("bytes", json::Value(ctx.disc.image.size()));
    const auto& crc = ctx.record.inputs.disc.crc32;
    source.insert_or_assign("crc32", crc ? json::Value(*crc) : json::Value());
  }
  json::Object meta;
  meta.insert_or_assign("build", json::Value(ctx.record.number));
  meta.insert_or_assign("label", json::Value(ctx.label));
  meta.insert_or_assign("project", json::Value(ctx.project.name));
  meta.insert_or_assign("source", json::Value(std::move(source)));
  meta.insert_or_assign("tool", json::Value("Tarnwick"));
  meta.insert_or_assign("version", json::Value(kAppVersion));
  return json::to_text(json::Value(std::move(meta)));
}

// An output file; in the build folder it goes through no symbolic link.
Result<void> write_output(const ExecuteContext& ctx, const std::filesystem::path& file, ByteSpan bytes) {
  // Only the file's name is joined to out_rel, so callers can pass the same full path in both
  // cases and the file still lands directly in the build folder.
  if (ctx.out_rel) return write_file_beneath(ctx.project.folder, *ctx.out_rel / file.filename(), bytes);
  return disc::write_file_atomic(file, bytes);
}

}  // namespace

DiscInput disc_input_of(const fs::OpenDisc& disc, const std::optional<identity::DiscIdentity>& identity) {
  DiscInput out;
  out.path = disc.image.path().string();
  out.sectors = disc.image.sector_count();
  // An empty CRC32 means the checksum isn't known. The digests and the verified flag then keep
  // their defaults, and bps_refusal words a missing CRC32 differently from a wrong one.
  if (identity && !identity->crc32.empty()) {
    out.crc32 = identity->crc32;
    out.sha1 = identity->sha1;
    out.verified = identity->matches_redump;
  }
  return out;
}

// Returns nothing when a BPS may be made, else the reason to show. A base source decides alone: if
// it is verified, neither the release nor the opened image's own checksum is looked at. In both
// branches the missing CRC32 is handled before the message that dereferences it.
std::optional<std::string> bps_refusal(release::ReleaseId release, const DiscInput& disc,
                                       const std::optional<BaseSource>& base) {
  constexpr std::string_view needs = "a BPS needs the verified Redump dump as its source";
  if (base) {
    if (base->verified) return std::nullopt;
    if (!base->crc32) return fmt::format("{}: the retail disc under this base is unverified", needs);
    return fmt::format("{}: the retail disc under this base has CRC32 {}, not {}", needs, *base->crc32, usa_crc());
  }
  if (release != release::ReleaseId::Usa) {
    return fmt::format("{}: {} is read-only", needs, release::release_info(release).title);
  }
  if (disc.verified) return std::nullopt;
  if (!disc.crc32) return fmt::format("{}: this project's disc is unverified (it was opened without its checksum)", needs);
  return fmt::format("{}: this image has CRC32 {}, not the {} dump's {}", needs, *disc.crc32,
                     release::release_info(release::ReleaseId::Usa).dump, usa_crc());
}

// Stops at the first failure and returns it. The context keeps what was gathered until then, so
// the log and delete_on_failure are meaningful after an error as well.
BuildResult<ExecuteOutput> execute_build(ExecuteContext& ctx) {
  const BuildRequest& req = ctx.request;
  const fs::OpenDisc& disc = ctx.disc;
  auto fail = [](BuildError e) { return std::unexpected(std::move(e)); };

  if (disc.exe.release != release::ReleaseId::Usa) {
    return fail(err("RELEASE_READ_ONLY", fmt::format("{} opens read-only: Tarnwick builds the USA release only, for now",
                                                     release::release_info(disc.exe.release).title)));
  }
  if (!req.image && !req.bps) return fail(err("BUILD_NO_OUTPUT", "choose a disc image, a BPS patch or both"));
  if (req.bps) {
    // This goes by the checksums recorded earlier, which spares a hopeless build the work. The
    // CRC32 the patch maker reports for the source is compared again further down.
    if (auto why = bps_refusal(disc.exe.release, ctx.record.inputs.disc, ctx.base_source)) {
      return fail(err("BUILD_BPS_UNVERIFIED", std::move(*why)));
    }
  }

  PlanOptions options;
  options.inclusion = Inclusion::excluded(req.excluded);
  options.new_area_first = req.new_area_first.value_or(kFirstNewArea);
  options.postgap = req.postgap;
  options.relocation_floor = ctx.tuning.relocation_floor;
  BuildPlan plan = compute_build_plan(disc, ctx.staged, options);

  // A blocked item stops the build only while it is included; excluding it lets the rest go ahead.
  // The first one in plan order is reported, with its own refusal code if it has one.
  for (const PlanItem& item : plan.items) {
    if (item.included && item.verdict == Verdict::Blocked) {
      if (item.refusal) return fail(err(item.refusal->code, item.refusal->message, item.id));
      return fail(err("BUILD_BLOCKED", fmt::format("{} can't be built", item.id), item.id));
    }
  }
  if (plan.nothing) return fail(err("BUILD_NOTHING", "Nothing to build: your project matches the retail disc."));
  // An image of exactly kDiscCapacity sectors still passes.
  if (plan.new_volume > kDiscCapacity) {
    return fail(err("BUILD_CAPACITY", fmt::format("the image would be {} sectors; a 74-minute CD-R holds {}",
                                                  with_commas(plan.new_volume), with_commas(kDiscCapacity))));
  }
  // An edit is only valid over the bytes it was made from, so each active item's current disc
  // bytes are hashed first. Edits without a base have nothing to compare. The hashes are compared
  // as text, so a base must use the same letter case as sha256_hex.
  for (const PlanItem& item : plan.items) {
    if (!item.active()) continue;
    const StagedFile* file = find_staged(ctx.staged, item.id);
    if (file == nullptr || !file->base) continue;
    auto bytes = fs::read_disc_file(disc, item.id);
    if (!bytes) return fail(build_error_from_command_error(bytes.error()));
    if (digest::sha256_hex(*bytes) != *file->base) {
      return fail(err("BASE_MISMATCH", fmt::format("{}'s bytes on the disc aren't the ones the edit was made against", item.id),
                      item.id));
    }
  }

  std::error_code ec;
  if (ctx.out_rel) {
    // Refuses a link anywhere from the project folder down, just before the
    // image goes in by its plain path.
    if (auto made = platform::make_folders_beneath(ctx.project.folder, *ctx.out_rel); !made) {
      return fail(build_error_from_core_error(
          project::write_error(project::ProjectPath{ctx.project.folder, *ctx.out_rel}, made.error())));
    }
  } else {
    std::filesystem::create_directories(ctx.out_dir, ec);
    if (ec) return fail(build_io_error(ctx.out_dir, ec));
  }
  const std::filesystem::path bin = ctx.out_dir / (ctx.label + ".bin");
  const std::filesystem::path cue = ctx.out_dir / (ctx.label + ".cue");
  const std::filesystem::path bps_path = ctx.out_dir / (ctx.label + ".bps");
  const std::filesystem::path readme = ctx.out_dir / (ctx.label + "-README.txt");
  // The work file sits beside the final .bin, so the rename at the end stays within one folder and
  // needs no second copy.
  const std::filesystem::path work = ctx.out_dir / (ctx.label + ".bin.partial");
  // The work path is tested even when no image was asked for, because it is written in every
  // build. Testing before the existence check gives the source image its own error instead of
  // "already exists".
  if (is_same_file(disc.image.path(), bin) || is_same_file(disc.image.path(), work)) {
    return fail(err("BUILD_OUT_IS_SOURCE", "the output would overwrite the source image"));
  }
  // Only names this build will write have to be free. A BPS-only build labelled Mod needs
  // Mod.bin.partial, Mod.bps and Mod-README.txt to be absent, but may run beside an existing
  // Mod.bin.
  std::vector<std::filesystem::path> must_not_exist{work};
  if (req.image) must_not_exist.insert(must_not_exist.end(), {bin, cue});
  if (req.bps) must_not_exist.insert(must_not_exist.end(), {bps_path, readme});
  for (const auto& p : must_not_exist) {
    if (path_exists(p)) {
      return fail(err("BUILD_OUT_EXISTS", fmt::format("{} already exists; choose another name or folder", p.string())));
    }
  }

  // Taken after the refusals above, so a build turned down by them leaves no snapshot. A project
  // without a snapshot function yields an error here, so no image is written without a snapshot.
  auto snapshot = ctx.project.create_snapshot
                      ? ctx.project.create_snapshot(fmt::format("pre-build #{}", ctx.record.number), "pre-build")
                      : Result<std::string>(std::unexpected(CoreError::io(ctx.project.folder, "no project store")));
  if (!snapshot) return fail(build_error_from_core_error(snapshot.error()));
  ctx.record.inputs.snapshot = "snapshots/" + *snapshot;
  ctx.log.push_back("pre-build snapshot: " + *ctx.record.inputs.snapshot);
  for (const PlanItem& item : plan.items) {
    ctx.log.push_back(fmt::format("plan {:<10} {:>9} B  lba {:>6}  alloc {:>5}  need {:>5}  {}", item.id, item.bytes,
                                  item.lba, item.alloc, item.need, plan_state(item)));
  }
  if (ctx.cancel.load()) return fail(build_cancelled());
  const auto active = static_cast<std::uint64_t>(
      std::count_if(plan.items.begin(), plan.items.end(), [](const PlanItem& i) { return i.active(); }));
  if (ctx.progress) {
    ctx.progress(progress::StepDone{kStepPrepare, fmt::format("{} file{} \xC2\xB7 {} sectors", active, plural_s(active),
                                                              with_commas(plan.edc_sectors))});
  }

  // Listed before the copy starts, so that a half-written file is covered too. The later outputs
  // follow the same order: list first, then write.
  ctx.delete_on_failure.push_back(work);
  auto written = copy_and_write_plan(disc, plan, ctx.staged, work, ctx.cancel, ctx.progress, /*flush=*/false);
  if (!written) return fail(written.error());
  ctx.log.insert(ctx.log.end(), written->log.begin(), written->log.end());
  // The image goes to storage while the read-back and the patch read it from
  // memory; nothing is kept before the flush has succeeded (on an early
  // return the future's destructor still waits for it).
  auto flushed = std::async(std::launch::async, [&work] { return flush_build_image(work); });

  // The patch is made beside the read-back; it is kept only when the
  // read-back passes. Its progress waits until the read-back's is done, so
  // the sink is never called from two threads and steps arrive in order.
  const std::filesystem::path source = ctx.base_source ? ctx.base_source->path : disc.image.path();
  // The patch thread holds references to these locals. They must stay declared above patch and
  // patch_stop, because locals are destroyed in reverse order and patch_stop has to wait for the
  // thread while they still exist.
  const std::string meta = req.bps ? patch_metadata(ctx) : std::string();
  const bps::PatchPlan patch_steps = patch_plan(plan);
  // Separate from ctx.cancel, so an early return can stop the patch without marking the whole
  // build as cancelled.
  std::atomic<bool> stop_patch{false};
  std::mutex patch_progress_mutex;
  bool patch_progress_open = false;
  std::optional<progress::DownloadEvent> patch_progress_held;
  const progress::ProgressSink patch_progress = [&](const progress::DownloadEvent& event) {
    std::lock_guard lock(patch_progress_mutex);
    if (!patch_progress_open) {
      // Holds just the latest event. If three arrive before the gate opens, only the third is
      // passed on.
      patch_progress_held = event;
    } else if (ctx.progress) {
      ctx.progress(event);
    }
  };
  std::future<CommandResult<bps::BuildPatch>> patch;
  if (req.bps) {
    patch = std::async(std::launch::async, [&] {
      return bps::make_build_bps(source, work, text_bytes(meta), patch_steps, stop_patch, patch_progress);
    });
  }
  // Every early return stops the patch and waits for it before what it reads goes.
  struct PatchStop {
    std::atomic<bool>& stop;
    std::future<CommandResult<bps::BuildPatch>>& patch;
    ~PatchStop() {
      // The future is invalid when no BPS was requested and again after get(), so the destructor
      // has nothing to do in either case.
      if (patch.valid()) {
        stop = true;
        patch.wait();
      }
    }
  } patch_stop{stop_patch, patch};

  auto check = verify_build_image(work, disc, plan, ctx.staged, *written, ctx.cancel, ctx.progress);
  if (!check) return fail(check.error());
  ctx.log.push_back(fmt::format("verified {}/{} file(s), {} sector(s) re-checked; CRC32 {} SHA-1 {}", check->files_verified,
                                check->files_verified, check->sectors_rechecked, check->crc32, check->sha1));

  BuildOutputs out;
  if (req.bps) {
    {
      // Opening the gate and replaying the held event happen under one lock, so a newer event from
      // the patch thread can't reach the sink ahead of the older one.
      std::lock_guard lock(patch_progress_mutex);
      patch_progress_open = true;
      if (patch_progress_held && ctx.progress) ctx.progress(*patch_progress_held);
    }
    // A cancel reaches the patch while the build waits for it.
    while (patch.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (ctx.cancel.load()) stop_patch = true;
    }
    auto made = patch.get();
    if (!made) {
      BuildError e = build_error_from_command_error(made.error());
      // A stopped patch comes back as an error of its own, so after a cancel that error is
      // replaced by the cancelled one.
      return fail(ctx.cancel.load() ? build_cancelled() : std::move(e));
    }
    std::string source_crc = digest::crc32_hex(made->source_crc32);
    std::string target_crc = digest::crc32_hex(made->target_crc32);
    // Compares what the patch maker read with what was recorded for the base, to catch a retail
    // disc that changed in between. Case is ignored because the recorded text may be in capitals:
    // 0BADC0DE equals 0badc0de.
    if (ctx.base_source && ctx.base_source->crc32 && !text::equal_ignoring_ascii_case(source_crc, *ctx.base_source->crc32)) {
      return fail(err("BUILD_BPS_SOURCE_CHANGED",
                      fmt::format("the retail disc's CRC32 is {} now, not {}; open the verified retail disc again",
                                  source_crc, *ctx.base_source->crc32)));
    }
    // Applies with or without a base source. Both sides come from crc32_hex, so a plain comparison
    // is enough.
    if (source_crc != usa_crc()) {
      return fail(err("BUILD_BPS_UNVERIFIED", fmt::format("a BPS needs the verified Redump dump as its source; {} has CRC32 {}, not {}",
                                                          source.string(), source_crc, usa_crc())));
    }
    ctx.delete_on_failure.push_back(bps_path);
    if (auto w = write_output(ctx, bps_path, made->patch); !w) return fail(build_error_from_core_error(w.error()));
    ctx.delete_on_failure.push_back(readme);
    auto source_size = std::filesystem::file_size(source, ec);
    if (ec) return fail(build_io_error(source, ec));
    std::string notes = build_readme_text(ctx.label, ctx.project.name, ctx.record.number, ctx.label + ".bps", source_size,
                                          source_crc, check->bytes, check->crc32);
    if (auto w = write_output(ctx, readme, text_bytes(notes)); !w) return fail(build_error_from_core_error(w.error()));
    ctx.log.push_back(fmt::format("wrote {}.bps {} bytes ({} new, {} carried over); applying it to the source (CRC32 {}) "
                                  "reproduces CRC32 {}",
                                  ctx.label, made->patch.size(), made->literal, made->from_source, source_crc, target_crc));
    if (ctx.progress) ctx.progress(progress::StepDone{kStepBps, fmt::format("{} B \xC2\xB7 verified", with_commas(made->patch.size()))});
    // This CRC32 is of the patch file itself, not of the source or the image it produces.
    out.bps = OutputFile{bps_path.string(), made->patch.size(), digest::crc32_hex(digest::crc32(made->patch)), std::nullopt};
    out.readme = readme.string();
  }

  // Has to come before the work file is removed or renamed, since the flush opens it by path. It
  // also decides a BPS-only build: if the flush fails, the patch already written is in
  // delete_on_failure.
  if (auto flush_result = flushed.get(); !flush_result) return fail(flush_result.error());
  if (!req.image) {
    // Without an image output the work file only served the read-back and the patch.
    std::filesystem::remove(work, ec);
  } else {
    // Last point where a cancel is honoured; from here the image gets its final name.
    if (ctx.cancel.load()) return fail(build_cancelled());
    // The work path and the .bin are both listed by now: a failed rename leaves the first behind,
    // a failed cue sheet the second.
    ctx.delete_on_failure.push_back(bin);
    std::filesystem::rename(work, bin, ec);
    if (ec) return fail(build_io_error(bin, ec));
    ctx.delete_on_failure.push_back(cue);
    std::string sheet = disc::cue_sheet_text(ctx.label + ".bin");
    if (auto w = write_output(ctx, cue, text_bytes(sheet)); !w) return fail(build_error_from_core_error(w.error()));
    ctx.log.push_back(fmt::format("wrote {}.bin and {}.cue in {}", ctx.label, ctx.label, ctx.out_dir.string()));
    out.bin = OutputFile{bin.string(), check->bytes, check->crc32, check->sha1};
    out.cue = cue.string();
  }

  // Filled in for a BPS-only build too, where size and digests describe the image the patch
  // produces although no .bin is kept.
  out.image_bytes = check->bytes;
  out.crc32 = check->crc32;
  out.sha1 = check->sha1;
  out.files_verified = check->files_verified;
  out.sectors_appended = plan.appended;
  out.entries_rewritten = plan.entries_repointed;
  out.sectors_encoded = written->sectors_encoded;
  out.sectors_changed = written->sectors_changed;
  out.exe_sectors_written = written->exe_sectors_written;
  out.volume_from = written->volume_from;
  out.volume_to = written->volume_to;
  out.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ctx.started).count());
  return ExecuteOutput{std::move(out), std::move(written->rows)};
}

}  // namespace tw::core::build
