/*
 * Writes chosen files of the open project into the disc image that the attached emulator has
 * loaded, in two stages. plan_push gathers the bytes and disc positions from the app's state, and
 * send_push works from that plan alone, so later edits don't change what is sent. Files that can't
 * go are listed as skipped with a code and a reason while the others carry on; other failures end
 * the stage with an error. After sending, the game can be made to re-enter its chunk to load the
 * new data.
 */
#include "editor/redux/push.hpp"

#include <chrono>

#include <fmt/format.h>

#include "editor/redux/attach.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/overlay/staged_files.hpp"
#include "tw-core/savestate/field_state.hpp"

namespace tw::editor::redux {

namespace {

constexpr std::uint64_t kPushSectorBytes = 2048;
// A slot holds 125 * 2048 = 256000 bytes.
constexpr std::uint32_t kChunkSlotSectors = 125;

core::CommandError push_unknown_entry(std::string message) {
  return core::CommandError{"TABLE_UNKNOWN_ENTRY", std::move(message)};
}

}  // namespace

core::CommandResult<PushPlan> plan_push(state::AppState& app, EmuConnection& connection,
                                        const std::vector<std::string>& ids, bool reload) {
  // The disc and a copy of the overlay taken at one moment, between edits
  // (opening another disc or project is one too): every file goes as the
  // project had it then, never half of an edit landing while they are read.
  state::DiscHandle disc;
  std::shared_ptr<const state::OverlaySource> overlay;
  {
    // Held just for the two copies: the connection check and the file reads run after the lock is
    // gone. The shared pointer keeps the overlay alive for them.
    const state::EditLock between = app.lock_edits();
    disc = app.current_disc();
    overlay = app.overlay_file_source();
  }
  if (!disc) return std::unexpected(core::CommandError{"NO_DISC", "No disc is open."});
  auto port = connected_redux_port(connection);
  if (!port) return std::unexpected(std::move(port.error()));
  // Chunk positions are counted from this entry. It is required even when no chunk is asked for.
  const core::fs::FileEntry* world = core::fs::find_file_entry(*disc->table, "world");
  if (!world) return std::unexpected(push_unknown_entry("The disc has no world archive."));

  PushPlan plan;
  plan.port = *port;
  plan.reload = reload;
  plan.release = disc->exe.release;
  for (const std::string& id : ids) {
    if (id == "exe") {
      plan.skipped.push_back(
          {id, "EMU_PUSH_EXE", "The game reads the EXE once at boot. Build a disc image to test it."});
      continue;
    }
    PushedFile file{id, 0, 0, false};
    if (const auto chunk = core::fs::parse_chunk_name(id); chunk.valid) {
      // Slots follow one another from the archive's start, so chunk 39 lies 125 * 39 = 4875
      // sectors in.
      file.lba = world->lba + kChunkSlotSectors * chunk.number;
      file.sectors = kChunkSlotSectors;
    } else if (const core::fs::FileEntry* entry = core::fs::find_file_entry(*disc->table, id)) {
      file.lba = entry->lba;
      file.sectors = entry->sectors;
    } else {
      return std::unexpected(push_unknown_entry(fmt::format("No file {} on the disc.", id)));
    }
    auto bytes = state::read_file_from(*overlay, *disc, id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Worked out in 64 bits, so a large sector count can't wrap the product.
    const std::uint64_t room = std::uint64_t{file.sectors} * kPushSectorBytes;
    if (bytes->size() > room) {
      // Rounded up to whole sectors: 256001 bytes need 126, one more than a chunk slot has.
      const std::uint64_t needed = (bytes->size() + kPushSectorBytes - 1) / kPushSectorBytes;
      plan.skipped.push_back({id, "EMU_PUSH_GREW",
                              fmt::format("It needs {} sectors and its extent has {}. Build a disc image to test it.",
                                          needed, file.sectors)});
      continue;
    }
    // Filled with zeros to the full extent, so that nothing of a longer earlier file is left
    // behind the new end.
    bytes->resize(room, 0);
    file.staged = core::overlay::staged_lookup(&overlay->files, id) != nullptr;
    plan.items.push_back({std::move(file), std::move(*bytes)});
  }
  return plan;
}

core::CommandResult<PushReport> send_push(const PushPlan& plan, const LiveWaits& waits) {
  const auto start = std::chrono::steady_clock::now();
  // Comes before any sector is written, so a game of another release ends the push with nothing
  // changed.
  auto game = check_redux_game(plan.port, plan.release);
  if (!game) return std::unexpected(std::move(game.error()));
  auto info = read_cd_info(plan.port);
  if (!info) return std::unexpected(redux_unreachable_error(info.error()));
  const std::optional<std::uint32_t> image_sectors = redux_image_sectors(*info);

  PushReport report;
  report.skipped = plan.skipped;
  // Pointers into the plan's items, which spare a copy of the bytes; the plan is const and
  // outlives them.
  std::vector<const PushItem*> sending;
  for (const PushItem& item : plan.items) {
    // The end may touch the image's size but not pass it: with 1000 sectors, a chunk at LBA 875
    // fits and one at 876 is skipped. When the image's size isn't known, nothing is skipped here.
    if (image_sectors && item.file.lba + item.file.sectors > *image_sectors) {
      report.skipped.push_back({item.file.id, "EMU_PUSH_PAST_END",
                                fmt::format("It sits at LBA {}, past the end of the image Redux has loaded. Build a "
                                            "disc image with it and load that.",
                                            item.file.lba)});
    } else {
      sending.push_back(&item);
    }
  }
  std::vector<std::uint32_t> chunks;
  for (const PushItem* item : sending) {
    // A failure stops at this file; those before it have already been sent.
    if (auto sent = push_cd_sectors(plan.port, item->file.lba, item->bytes); !sent) {
      return std::unexpected(redux_unreachable_error(sent.error()));
    }
    report.pushed.push_back(item->file);
    // Gathered only from files that were sent, as the list of chunks the warp is to reload.
    if (const auto chunk = core::fs::parse_chunk_name(item->file.id); chunk.valid) chunks.push_back(chunk.number);
  }
  if (plan.reload && !report.pushed.empty()) {
    auto field = read_field_state(plan.port);
    if (!field) return std::unexpected(redux_unreachable_error(field.error()));
    const auto state = *field ? core::savestate::parse_field_state(**field) : std::nullopt;
    // A missing or unreadable state, or a game that isn't on a field map, is no error: the push
    // succeeds and reloaded stays unset.
    if (state && core::savestate::field_state_on_field(*state)) {
      // The warp leads to the chunk the game is already on, which makes it enter that chunk again.
      auto arrived = request_warp(plan.port, state->cur, chunks, waits);
      if (!arrived) return std::unexpected(redux_unreachable_error(arrived.error()));
      // An empty result covers a game that stayed busy as well as one that never arrived; the
      // files are in place either way.
      if (!*arrived) {
        return std::unexpected(core::CommandError{
            "EMU_RELOAD_TIMEOUT", fmt::format("The files were pushed, but the game didn't re-enter chunk {}. It "
                                              "reads them the next time it loads the chunk.",
                                              state->cur)});
      }
      report.reloaded = (*arrived)->cur;
    }
  }
  // The time includes the wait for the warp.
  report.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  return report;
}

}  // namespace tw::editor::redux
