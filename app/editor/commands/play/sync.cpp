/*
 * Brings edits into a running game by rebuilding the play image and patching just the sectors that
 * differ from the session's current set. Data passes in one direction: image, sector difference,
 * host call, touched LBAs, then the names of the files those LBAs fall in. The session's patch map
 * is the shared state, replaced under its mutex and after the host has accepted the patches.
 * Re-entering the chunk comes last, because the game must find the new sectors in place when it
 * reads the disc again.
 */
#include "editor/commands/play/sync.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/house_walk.hpp"

namespace tw::editor::commands {

namespace {

std::uint64_t ms_since(std::chrono::steady_clock::time_point began) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
}

core::CommandError reload_timeout(std::uint32_t chunk) {
  return core::CommandError{
      "INPROC_RELOAD_TIMEOUT",
      fmt::format("The game didn't re-enter chunk {}. Changes land the next time it loads the chunk.", chunk)};
}

}  // namespace

SectorDifference sector_difference(const SectorMap& laid, const SectorMap& wanted) {
  SectorDifference d;
  for (const auto& [lba, sector] : wanted) {
    const auto it = laid.find(lba);
    // A sector equal to the one laid is left out, so rebuilding the same image yields an empty
    // difference.
    if (it == laid.end() || it->second != sector) {
      d.set.push_back(protocol::SectorPatch{lba, protocol::Bytes(sector.begin(), sector.end())});
    }
  }
  for (const auto& [lba, sector] : laid) {
    if (!wanted.contains(lba)) d.clear.push_back(lba);
  }
  return d;
}

core::CommandResult<std::vector<std::uint32_t>> replace_sector_patches(const emu::HostClient& host,
                                                                       PlaySession& session, SectorMap wanted) {
  // Held across the comparison, the host call and the assignment, so two callers can't both
  // compare against the same old map and leave the host with a set the session doesn't describe.
  const std::lock_guard lock(session.patches_mutex);
  SectorDifference d = sector_difference(session.patches, wanted);
  std::vector<std::uint32_t> touched;
  touched.reserve(d.set.size() + d.clear.size());
  // The LBAs are collected before the call below, which moves both lists out of the difference.
  for (const auto& p : d.set) touched.push_back(p.lba);
  touched.insert(touched.end(), d.clear.begin(), d.clear.end());
  if (!d.empty()) {
    if (auto ok = host.call_expect_ok(protocol::request::PatchSectors{std::move(d.set), std::move(d.clear)}); !ok) {
      return std::unexpected(inproc_failed(std::move(ok.error())));
    }
  }
  // Reached on success or when there was nothing to send; after a host error the old map stays,
  // and the next sync compares against it again.
  session.patches = std::move(wanted);
  return touched;
}

SyncNames name_synced_files(const core::build::BuildPlan& plan, const std::vector<std::uint32_t>& touched,
                            std::uint32_t image_sectors, std::uint32_t running_sectors, bool exe_current) {
  SyncNames names;
  if (image_sectors > running_sectors) {
    names.needs_reset.push_back(
        fmt::format("the image grew to {} sectors (the running disc has {})", image_sectors, running_sectors));
  }
  // The set LBAs come first and the cleared ones after, so 12, 13, 10 is a possible order; the
  // binary search below needs them ascending.
  std::vector<std::uint32_t> sorted = touched;
  std::ranges::sort(sorted);
  for (const core::build::PlanItem& row : plan.items) {
    if (!row.active()) continue;
    const bool moved = row.verdict == core::build::Verdict::Relocate && row.new_lba;
    // A relocated file is looked up at its new place with the length it needs, other files at
    // their old place with the whole space allotted.
    const std::uint32_t first = moved ? *row.new_lba : row.lba;
    const std::uint32_t end = first + (moved ? row.need : row.alloc);
    // The first touched LBA at or after the start settles it. With 10 and 25 touched, a file over
    // 20 to 29 finds 25 and is named, while one over 11 to 19 also finds 25, which lies past its
    // end.
    const auto hit = std::ranges::lower_bound(sorted, first);
    if (hit == sorted.end() || *hit >= end) continue;
    names.changed.push_back(row.id);
    if (row.id == "exe") {
      if (!exe_current) names.needs_reset.emplace_back("exe: the game reads the EXE once at boot");
    } else if (row.verdict == core::build::Verdict::Relocate) {
      // Tested before the chunk case, so a relocated chunk is reported here and left out of the
      // reload list.
      names.needs_reset.push_back(fmt::format("{}: relocated, and the file table is in the EXE the game loaded", row.id));
    } else if (row.chunk) {
      names.reload.push_back(*row.chunk);
    }
  }
  return names;
}

core::CommandResult<SyncResult> sync_project(state::AppState& app, InProc& inproc, bool reload) {
  const auto began = std::chrono::steady_clock::now();
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  PlaySession& session = *running->session;
  if (session.build) {
    return std::unexpected(core::CommandError{
        "INPROC_BUILD_IMAGE",
        fmt::format("Build #{} runs as it was built. To see the project's changes, stop it and Play the project.",
                    *session.build)});
  }
  const bool paused = session.paused.load();
  // The house walk keeps its house laid over the disc; with none the EXE the
  // game booted with is never taken as current.
  std::optional<WalkState> walk;
  {
    // Copies the walk so that the mutex is free while the image is built.
    const std::lock_guard lock(session.walk_mutex);
    walk = session.walk;
  }
  std::optional<WalkBuild> walk_build;
  if (walk) {
    auto made = build_walk_view(app, walk->design, walk->info.areas, walk->pack);
    if (!made) return std::unexpected(std::move(made.error()));
    walk_build = std::move(*made);
  }
  auto image = build_play_image(walk_build ? *walk_build->view : app);
  if (!image) return std::unexpected(std::move(image.error()));
  const std::uint32_t image_sectors = image->sectors;
  auto touched = replace_sector_patches(running->host, session, std::move(image->sector_map));
  if (!touched) return std::unexpected(std::move(touched.error()));
  SyncNames names = name_synced_files(image->plan, *touched, image_sectors, session.sectors, false);

  SyncResult result;
  result.sectors = touched->size();
  // The test is on changed files, not on the reload list: an EXE edit alone has no chunk to read
  // again but still makes the game re-enter. Withdrawn sectors that match no active file don't.
  if (reload && !paused && !names.changed.empty()) {
    auto outcome = warp_and_wait(running->host, std::nullopt, names.reload);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // The patches are already laid at this point, so the timeout concerns the re-entry and not the
    // patching.
    if (outcome->kind == WarpOutcome::Kind::TimedOut) return std::unexpected(reload_timeout(outcome->chunk));
    if (outcome->kind == WarpOutcome::Kind::Arrived) result.reloaded = outcome->chunk;
  }
  result.changed = std::move(names.changed);
  result.needs_reset = std::move(names.needs_reset);
  result.ms = ms_since(began);
  return result;
}

core::CommandResult<SyncResult> inproc_sync(dispatch::CallContext&, state::AppState& app, InProc& inproc,
                                            bool reload) {
  return sync_project(app, inproc, reload);
}

core::CommandResult<ReenterResult> inproc_reenter(dispatch::CallContext&, InProc& inproc) {
  const auto began = std::chrono::steady_clock::now();
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (running->session->paused.load()) {
    return std::unexpected(
        core::CommandError{"INPROC_PAUSED", "Resume the game first: it re-enters the chunk while running."});
  }
  auto outcome = warp_and_wait(running->host, std::nullopt, {});
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Re-entry is the whole request here, so being off the field is an error; a sync in that state
  // succeeds with no reloaded chunk.
  if (outcome->kind == WarpOutcome::Kind::NotOnField) {
    return std::unexpected(core::CommandError{"INPROC_NOT_ON_FIELD", "The game isn't on a field map."});
  }
  if (outcome->kind == WarpOutcome::Kind::TimedOut) return std::unexpected(reload_timeout(outcome->chunk));
  return ReenterResult{outcome->chunk, ms_since(began)};
}

void register_sync_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  table.add_async("inproc_sync", &inproc_sync, dispatch::state<state::AppState>("state"), inproc,
                  arg<bool>("reload"));
  table.add_async("inproc_reenter", &inproc_reenter, inproc);
}

}  // namespace tw::editor::commands
