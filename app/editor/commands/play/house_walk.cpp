/*
 * Stands a house design on unused area ids in a separate view of the project, puts the resulting
 * EXE and disc sectors into the running game and takes the Knight to the door; ending the walk
 * undoes this. walk_house gathers the origin and the NPC pack, builds the view and its image, and
 * only then changes the game: EXE bytes, sector patches, the walk's record, the warps, the
 * Knight's place. The record, session.walk, is shared by walk_house and end_house_walk and is read
 * and written under walk_mutex. It keeps the EXE from before the first walk, the EXE now in memory
 * and the place to return to, and a walk started over another inherits the first and the last of
 * these.
 */
#include "editor/commands/play/house_walk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "editor/commands/world/doors.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/houses/house.hpp"
#include "editor/commands/houses/house_inside.hpp"
#include "editor/commands/play/boot.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/commands/play/play_image.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/new_areas.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/savestate/field_state.hpp"

namespace tw::editor::commands {

namespace house = core::house;
using core::CommandError;

namespace {

// The limit handed to each wait for a field map, after a restart as well as in a session already
// running.
constexpr std::uint64_t kWalkFieldSeconds = 90;
// Pack numbers run from 0 to 49; a larger value read from the game counts as no pack loaded.
constexpr std::uint32_t kWalkPackCount = 50;
// The last id a scratch area may take, itself included.
constexpr std::uint32_t kWalkLastArea = 2499;

std::uint64_t walk_ms_since(std::chrono::steady_clock::time_point began) {
  const auto d = std::chrono::steady_clock::now() - began;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

CommandError walk_no_disc() { return CommandError{"NO_DISC", "No disc is open."}; }

std::string walk_chunk_id(std::uint32_t chunk) { return "chunk/" + std::to_string(chunk); }

// Needs at least four bytes: the caller checks the length of the read first. 07 00 00 00 gives 7.
std::uint32_t walk_le32(const core::Bytes& b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
// The value is signed, as coordinates go below zero: the bytes 00 F8 make 0xF800, which is -2048.
// `at + 1` must lie inside `b`.
std::int16_t walk_le16(const core::Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}

// The EXE as `state` serves it.
core::CommandResult<core::Bytes> read_walk_exe(state::AppState& state) {
  const state::DiscHandle disc = state.current_disc();
  if (!disc) return std::unexpected(walk_no_disc());
  return state.read_file_overlay_first(*disc, "exe");
}

// The game's memory made to hold `to` where it held `from`.
core::CommandResult<void> poke_exe_change(const emu::HostClient& host, const core::Bytes& from,
                                          const core::Bytes& to) {
  // Only the bytes that differ are written, and two equal EXEs end here without touching the game.
  auto pokes = diff_exe_pokes(from, to);
  if (!pokes) return std::unexpected(std::move(pokes.error()));
  if (pokes->empty()) return {};
  return write_game_memory(host, *pokes);
}

// No walk is sent as the text null on the same event, so a listener learns of a walk's start and
// its end from one place.
void emit_walk(const shell::EventSink& events, const std::optional<WalkInfo>& info) {
  events.emit(kWalkEvent, info ? core::json::to_text(*info) : std::string("null"));
}

}  // namespace

// Takes the lowest free ids, the first for the ground outside and one more for each storey inside.
// With two storeys and the second id taken, the result is the first, third and fourth. Nothing is
// reserved: until the project's areas change, the next walk of the same design gets the same ids.
core::CommandResult<std::vector<std::uint32_t>> pick_scratch_areas(state::AppState& app,
                                                                   const house::HouseDesign& design) {
  const std::vector<std::uint32_t> taken_list = state::list_new_areas(app);
  const std::set<std::uint32_t> taken(taken_list.begin(), taken_list.end());
  const std::size_t count = 1 + (design.inside ? house::inside_storey_list(design).size() : 0);
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = app.first_new_area_id(); id <= kWalkLastArea && ids.size() < count; ++id) {
    if (!taken.contains(id)) ids.push_back(id);
  }
  // Too few ids is an error rather than a shorter list, which would leave a storey without an
  // area.
  if (ids.size() < count) {
    return std::unexpected(
        CommandError{"AREA_FULL", "Every new-area id is taken: there is nowhere to stand the house."});
  }
  return ids;
}

// Builds the house in a captured view, with a cache of its own, so the staged chunk and inside
// areas go to that view and not to `app`. `areas` is in the order pick_scratch_areas gives: the
// outside first, then the storeys. The result owns the view and the cache, which walk_house needs
// again for the image and for finding ground.
core::CommandResult<WalkBuild> build_walk_view(state::AppState& app, const house::HouseDesign& design,
                                               const std::vector<std::uint32_t>& areas, std::uint32_t pack) {
  // The first problem marked as an error stops the build; the others don't hold up a walk.
  for (const house::HouseProblem& problem : house::list_design_problems(design)) {
    if (problem.error) return std::unexpected(CommandError{"HOUSE_DESIGN", problem.message});
  }
  if (!app.current_disc()) return std::unexpected(walk_no_disc());
  if (areas.empty()) {
    return std::unexpected(
        CommandError{"AREA_FULL", "Every new-area id is taken: there is nowhere to stand the house."});
  }
  std::map<std::uint32_t, std::uint32_t> packs;
  // Each scratch area is given the one pack the game has loaded, and walk_house asks the game for
  // that same pack before it warps.
  for (const std::uint32_t area : areas) packs.emplace(area, pack);
  WalkBuild build;
  build.areas = areas;
  build.view = app.capture_game_view(std::move(packs));
  build.cache = std::make_unique<world::WorldCache>();
  state::AppState& view = *build.view;
  world::WorldCache& cache = *build.cache;
  const std::uint32_t outside = areas.front();

  auto scratch = house_scratch_chunk(view, cache, design, outside);
  if (!scratch) return std::unexpected(std::move(scratch.error()));
  auto bytes = core::edit::encode_chunk(scratch->chunk);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  // One lock covers both the chunk staged here and the inside areas written below, and is held
  // until the function returns.
  const state::EditLock edit = view.lock_edits();
  if (auto staged = project::stage_project_file(view, edit, walk_chunk_id(outside), std::move(*bytes), "editor");
      !staged) {
    return std::unexpected(std::move(staged.error()));
  }

  build.info.name = design.name;
  // A placement made up for the walk: no scene holds it, but the inside writer and the door lookup
  // need to know where the prefab stands.
  core::edit::ScenePlacement placement;
  placement.id = "walk";
  placement.prefab = "walk";
  placement.col = scratch->col;
  placement.row = scratch->row;
  const core::kit::Prefab& prefab = scratch->house.prefab;

  if (design.inside) {
    const std::vector<std::int8_t> storeys = house::inside_storey_list(design);
    house::StoreyAreas storey_areas;
    // Storey i goes to areas[i + 1], since areas[0] is the outside: storeys {0, 1} with areas {A,
    // B, C} give 0 to B and 1 to C. The second condition ends the loop when the caller passed
    // fewer areas than storeys.
    for (std::size_t i = 0; i < storeys.size() && i + 1 < areas.size(); ++i) {
      storey_areas.emplace(storeys[i], areas[i + 1]);
    }
    auto built = build_design_inside(view, cache, design, storey_areas);
    if (!built) return std::unexpected(std::move(built.error()));
    core::edit::InsideReport report;
    report.placement = "walk";
    report.design = "walk";
    auto written = write_inside_areas(view, edit, cache, outside, placement, prefab, design, storey_areas,
                                      std::move(*built), report);
    if (!written) return std::unexpected(std::move(written.error()));
    build.info.doors = report.doors;
    build.info.spots = report.spots;
    build.info.problems = std::move(report.problems);
    build.info.notes = std::move(report.notes);
  }

  const house::ModuleMap map = house::map_wing_modules(design);
  const std::vector<house::OutsideDoor> doors = house::design_outside_doors(design, map);
  // The Knight arrives at the first outside door in the list, by the same arrival rule as other
  // doors, whatever further doors the house has.
  if (!doors.empty()) {
    const core::edit::DoorEnd end =
        house_door_in_chunk(outside, design, prefab, placement, doors.front().module, doors.front().side);
    const core::world::WalkPoint at = door_arrival(DoorPlace::from(end));
    build.arrival = {at.x, at.z};
  } else {
    // Without a door he arrives at the middle column, four rows before the house's own: a cell is
    // 32 units and cell 64 sits at 0. Columns 0 to 8 make w = 9, so col 60 gives (60 + 4) * 32 -
    // 2048 = 0, and row 68 gives 68 * 32 - 2176 = 0.
    const int w = prefab.area.c1 - prefab.area.c0 + 1;
    build.arrival = {static_cast<std::int16_t>((scratch->col + w / 2) * 32 - 2048),
                     static_cast<std::int16_t>(scratch->row * 32 - 2176)};
  }
  return build;
}

// Turns the difference between two EXEs into memory writes, one for each unbroken run of changed
// bytes. Equal inputs return no writes before the header is parsed, so they can't fail on a bad
// one.
core::CommandResult<std::vector<MemoryWrite>> diff_exe_pokes(core::ByteSpan old_exe, core::ByteSpan new_exe) {
  std::vector<MemoryWrite> pokes;
  if (std::ranges::equal(old_exe, new_exe)) return pokes;
  auto header = core::release::parse_boot_exe(0, core::Bytes(old_exe.begin(), old_exe.end()));
  if (!header) return std::unexpected(CommandError{"EXE_BAD", header.error().message()});
  // The loop below indexes both files with one counter, so it relies on this check.
  if (old_exe.size() != new_exe.size()) {
    return std::unexpected(
        CommandError{"WALK_EXE_SIZE", "The walk changed the EXE's size, which a running game can't take."});
  }
  // File offset 2048 is what lies at the load address. The bytes before it aren't compared, so a
  // change there gives no write.
  constexpr std::size_t kHeader = 2048;
  for (std::size_t i = kHeader; i < old_exe.size();) {
    if (old_exe[i] == new_exe[i]) {
      ++i;
      continue;
    }
    // If only file offsets 2050 and 2051 differ, this gives one write of two bytes at load address
    // + 2. An equal byte between two changes splits them into two writes.
    const std::size_t begin = i;
    while (i < old_exe.size() && old_exe[i] != new_exe[i]) ++i;
    pokes.push_back(MemoryWrite{header->load_address + static_cast<std::uint32_t>(begin - kHeader),
                                core::Bytes(new_exe.begin() + static_cast<std::ptrdiff_t>(begin),
                                            new_exe.begin() + static_cast<std::ptrdiff_t>(i))});
  }
  return pokes;
}

// Changes the EXE in memory first and the sectors second. `from` must be what the game holds now,
// as only the bytes that differ from it are written.
core::CommandResult<void> lay_walk_image(const emu::HostClient& host, PlaySession& session, const core::Bytes& from,
                                         const core::Bytes& to, SectorMap wanted) {
  if (auto poked = poke_exe_change(host, from, to); !poked) return std::unexpected(std::move(poked.error()));
  // When the sectors can't be replaced, the same difference is written backwards. The result of
  // that is dropped, so the caller gets the error that started it.
  if (auto laid = replace_sector_patches(host, session, std::move(wanted)); !laid) {
    (void)poke_exe_change(host, to, from);
    return std::unexpected(std::move(laid.error()));
  }
  return {};
}

// Stops the session, starts another whose disc has room for `min_sectors`, and returns once the
// game is on a field map. A caller must fetch the running session again afterwards: the one it
// held is stopped.
core::CommandResult<void> restart_session(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                          std::uint32_t min_sectors, const PollClock& clock) {
  stop_session(inproc);
  if (auto started = start_session(app, inproc, events, true, std::nullopt, min_sectors); !started) {
    return std::unexpected(std::move(started.error()));
  }
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  std::error_code ec;
  const auto snapshot = std::filesystem::status(running->session->state_file, ec);
  // A state file whose status can't be read counts as absent.
  const bool no_snapshot = ec || !std::filesystem::exists(snapshot);
  // With no snapshot to come back to, the game is booted to the village, unless the session is
  // booting already; starting a second boot would run against the first.
  if (no_snapshot && !running->session->booting.load()) {
    if (auto boot = boot_to_village(*running); !boot) return std::unexpected(std::move(boot.error()));
  }
  return wait_for_field_map(inproc, kWalkFieldSeconds, clock);
}

// Everything that can be refused by the design, the disc or the pack is settled before the game's
// memory is changed. Once the walk is recorded, a failing warp leaves the record in place, so
// end_house_walk can still put the EXE and the sectors back.
core::CommandResult<WalkResult> walk_house(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                           const house::HouseDesign& design, const PollClock& clock) {
  const auto began = std::chrono::steady_clock::now();
  if (!app.current_disc()) return std::unexpected(walk_no_disc());
  bool restarted = false;
  // A session with `build` set is replaced as if none were running.
  if (auto running = inproc.running_session(); !running || running->session->build) {
    if (auto again = restart_session(app, inproc, events, 0, clock); !again) return std::unexpected(std::move(again.error()));
    restarted = true;
  }
  // After a restart this wait has been done already; it is here for a session that was running,
  // which may be between maps.
  if (auto field = wait_for_field_map(inproc, kWalkFieldSeconds, clock); !field) {
    return std::unexpected(std::move(field.error()));
  }
  const auto addresses = core::savestate::current_game_addresses();

  std::optional<RunningSession> running;
  std::optional<WalkState> before;
  std::uint32_t origin_chunk = 0;
  std::array<std::int16_t, 3> origin{};
  std::uint32_t pack = 0;
  std::vector<std::uint32_t> areas;
  std::optional<WalkBuild> build;
  std::optional<PlayImage> image;
  // Runs at most twice. The size of the image is known only once the house is built, so the first
  // pass may find the disc too small and restart with a larger one; the second must fit or ends in
  // WALK_DISC. Each pass reads the session, the origin and the pack anew, because a restart
  // changes them all.
  for (int pass = 0;; ++pass) {
    auto now = inproc.running_session();
    if (!now) return std::unexpected(std::move(now.error()));
    running = std::move(*now);
    PlaySession& session = *running->session;
    if (session.paused.load()) {
      return std::unexpected(CommandError{"INPROC_PAUSED",
                                          "Resume the game first: the Knight walks to the house while it runs."});
    }
    auto field = field_map_state(running->host);
    if (!field) return std::unexpected(std::move(field.error()));
    if (!*field) return std::unexpected(CommandError{"INPROC_NOT_ON_FIELD", "The game isn't on a field map."});
    {
      // The record is copied under the lock, so the slow building below runs without holding it.
      const std::lock_guard lock(session.walk_mutex);
      before = session.walk;
    }
    // A walk under way passes on its origin. The Knight may be standing in its scratch house now,
    // and taking his place there would lose the way back to the real map.
    if (before) {
      origin_chunk = before->origin_chunk;
      origin = {before->origin_x, before->origin_h, before->origin_z};
    } else {
      origin_chunk = (*field)->cur;
      // Six bytes hold three signed 16-bit values: x, height, z.
      auto at = running->host.read_range(addresses.knight, 6);
      if (!at || at->size() < 6) return std::unexpected(inproc_failed(at ? "short read" : at.error()));
      origin = {walk_le16(*at, 0), walk_le16(*at, 2), walk_le16(*at, 4)};
    }
    auto loaded = running->host.read_range(addresses.loaded_pack, 4);
    if (!loaded || loaded->size() < 4) return std::unexpected(inproc_failed(loaded ? "short read" : loaded.error()));
    pack = walk_le32(*loaded);
    // A bad pack number is no obstacle during a walk, whose record holds one that passed this
    // test. Without a record there is nothing to fall back on.
    if (pack >= kWalkPackCount) {
      if (!before) {
        return std::unexpected(CommandError{
            "WALK_NO_PACK", fmt::format("The game has no NPC pack loaded here (it reads {}): walk the house from a "
                                        "place of the game.",
                                        pack)});
      }
      pack = before->pack;
    }
    auto picked = pick_scratch_areas(app, design);
    if (!picked) return std::unexpected(std::move(picked.error()));
    areas = std::move(*picked);
    auto made = build_walk_view(app, design, areas, pack);
    if (!made) return std::unexpected(std::move(made.error()));
    build = std::move(*made);
    auto built = build_play_image(*build->view);
    if (!built) return std::unexpected(std::move(built.error()));
    image = std::move(*built);
    // An image that fits goes into the running disc as patches, with no restart.
    if (image->sectors <= session.sectors) break;
    if (pass > 0) {
      return std::unexpected(CommandError{
          "WALK_DISC", fmt::format("The game's disc is {} sectors; the house needs {}.", session.sectors,
                                   image->sectors)});
    }
    if (auto again = restart_session(app, inproc, events, image->sectors, clock); !again) {
      return std::unexpected(std::move(again.error()));
    }
    restarted = true;
    before.reset();
  }
  const emu::HostClient& host = running->host;
  PlaySession& session = *running->session;

  // The EXE: the game holds the project's (or the walk's under way); it
  // gets the new walk's bytes, and its old ones back should a later step fail.
  auto project_exe = read_walk_exe(app);
  if (!project_exe) return std::unexpected(std::move(project_exe.error()));
  auto walk_exe = read_walk_exe(*build->view);
  if (!walk_exe) return std::unexpected(std::move(walk_exe.error()));
  // The difference must start from what memory holds. Say a byte is 1 in the project, 2 in the
  // walk under way and 1 in the new one: compared with the project's EXE it would seem unchanged,
  // and the 2 would stay.
  const core::Bytes& in_game = before ? before->walk_exe : *project_exe;
  if (auto laid = lay_walk_image(host, session, in_game, *walk_exe, std::move(image->sector_map)); !laid) {
    return std::unexpected(std::move(laid.error()));
  }

  WalkInfo info = build->info;
  info.areas = areas;
  info.pack = pack;
  {
    WalkState walk;
    walk.design = design;
    walk.info = info;
    // Replacing one walk with another keeps the EXE from before the first, so ending the last one
    // goes all the way back.
    walk.exe = before ? before->exe : *project_exe;
    walk.walk_exe = *walk_exe;
    walk.origin_chunk = origin_chunk;
    walk.origin_x = origin[0];
    walk.origin_h = origin[1];
    walk.origin_z = origin[2];
    walk.pack = pack;
    // The record is filled before the lock is taken, which then covers just the move. It is stored
    // ahead of the warps, as the game holds the walk's bytes from this point on.
    const std::lock_guard lock(session.walk_mutex);
    session.walk = std::move(walk);
  }

  // Returns no error for an arrival, so both warps below share one test and differ only in their
  // timeout text.
  const auto warp_error = [](const WarpOutcome& outcome, std::string timed_out) -> std::optional<CommandError> {
    if (outcome.kind == WarpOutcome::Kind::NotOnField) {
      return CommandError{"INPROC_NOT_ON_FIELD", "The game isn't on a field map."};
    }
    if (outcome.kind == WarpOutcome::Kind::TimedOut) return CommandError{"INPROC_WARP_TIMEOUT", std::move(timed_out)};
    return std::nullopt;
  };
  // The game goes through the origin chunk first. A second walk often gets the ids of the first,
  // and this way it enters them from another map. An origin that is itself a new area is left out.
  if (!core::fs::is_new_area_chunk(origin_chunk)) {
    auto outcome = warp_and_wait(host, origin_chunk, {}, clock);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (auto e = warp_error(*outcome, fmt::format("The game didn't re-enter chunk {}.", origin_chunk))) {
      return std::unexpected(std::move(*e));
    }
  }
  // Bit 15 is set beside the pack number, which is below 50 and can't reach it: pack 7 becomes
  // 0x8007, written low byte first as 07 80. The request is in memory before the warp to the house
  // starts.
  const auto word = static_cast<std::uint16_t>(pack | 0x8000);
  if (auto asked = write_game_memory(host, {{addresses.pack_request,
                                             {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)}}});
      !asked) {
    return std::unexpected(std::move(asked.error()));
  }
  const std::uint32_t outside = areas.front();
  auto outcome = warp_and_wait(host, outside, areas, clock);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (auto e = warp_error(*outcome, fmt::format("The game didn't arrive on area {}.", outside))) {
    return std::unexpected(std::move(*e));
  }

  WalkResult result;
  // The error code is passed in so that finding no ground can be told from a real failure. In that
  // case the walk still succeeds: the Knight stays where the warp left him and `at` keeps its
  // default.
  auto spot = knight_spot_near(*build->view, *build->cache, outside, build->arrival, "WALK_NO_GROUND");
  if (spot) {
    if (auto placed = place_knight_when_idle(host, spot->x, spot->h, spot->z, clock); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
    result.at = *spot;
  } else if (spot.error().code != "WALK_NO_GROUND") {
    return std::unexpected(std::move(spot.error()));
  }
  // Sent once all the steps have passed, and before `info` is moved into the result.
  emit_walk(events, info);
  result.walk = std::move(info);
  result.restarted = restarted;
  result.ms = walk_ms_since(began);
  return result;
}

// Undoes a walk in this order: the Knight leaves the scratch areas, the EXE bytes go back, the
// record is cleared, the project's own sectors return. He goes first because the areas he stands
// in are made of the data being taken away.
core::CommandResult<PlayStatus> end_house_walk(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                               const PollClock& clock) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  PlaySession& session = *running->session;
  std::optional<WalkState> walk;
  {
    const std::lock_guard lock(session.walk_mutex);
    walk = session.walk;
  }
  // Ending when there is no walk is not an error: the status comes back, and no event is sent.
  if (!walk) return session_status(inproc);
  if (session.paused.load()) {
    return std::unexpected(
        CommandError{"INPROC_PAUSED", "Resume the game first: the Knight walks back while it runs."});
  }
  if (!app.current_disc()) return std::unexpected(walk_no_disc());
  const emu::HostClient& host = running->host;
  auto field = field_map_state(host);
  if (!field) return std::unexpected(std::move(field.error()));
  if (!*field) {
    return std::unexpected(
        CommandError{"INPROC_NOT_ON_FIELD", "Leave from the field: the game isn't on a field map."});
  }
  // He is taken back only from one of the walk's own areas. If he has already left for another
  // map, he stays there and just the data is restored.
  if (std::ranges::find(walk->info.areas, (*field)->cur) != walk->info.areas.end()) {
    auto outcome = warp_and_wait(host, walk->origin_chunk, {}, clock);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // Anything but an arrival is reported as a timeout. The record is still there, so the end can
    // be asked for again.
    if (outcome->kind != WarpOutcome::Kind::Arrived) {
      return std::unexpected(CommandError{
          "INPROC_WARP_TIMEOUT", fmt::format("The game didn't go back to chunk {}.", walk->origin_chunk)});
    }
    if (auto placed = place_knight_when_idle(host, walk->origin_x, walk->origin_h, walk->origin_z, clock); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
  }
  // The game's memory holds the EXE the walk poked; it gets back the bytes
  // it had before the first walk.
  if (auto poked = poke_exe_change(host, walk->walk_exe, walk->exe); !poked) {
    // The record is kept here too, as it holds both EXEs a new attempt needs.
    return std::unexpected(std::move(poked.error()));
  }
  {
    const std::lock_guard lock(session.walk_mutex);
    // From here on the next walk_house takes the project's EXE as what memory holds, so this must
    // follow the write above.
    session.walk.reset();
  }
  // Built from `app` and not from the walk's view, so the new sector map has none of the house's
  // areas.
  auto image = build_play_image(app);
  if (!image) return std::unexpected(std::move(image.error()));
  if (auto laid = replace_sector_patches(host, session, std::move(image->sector_map)); !laid) {
    return std::unexpected(std::move(laid.error()));
  }
  emit_walk(events, std::nullopt);
  return session_status(inproc);
}

core::CommandResult<WalkResult> inproc_walk(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                            const house::HouseDesign& design) {
  return walk_house(app, inproc, ctx.events(), design);
}

core::CommandResult<PlayStatus> inproc_walk_end(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc) {
  return end_house_walk(app, inproc, ctx.events());
}

void register_house_walk_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  // Both commands are async because they wait on the running game: the wait for a field map alone
  // may last 90 seconds.
  table.add_async("inproc_walk", &inproc_walk, app, inproc, arg<house::HouseDesign>("design"));
  table.add_async("inproc_walk_end", &inproc_walk_end, app, inproc);
}

}  // namespace tw::editor::commands
