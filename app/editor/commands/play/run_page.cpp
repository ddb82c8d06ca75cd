/*
 * Runs one story page in the live game and reports how it was started. The pack is read and
 * checked first, then the game must be walking a field map, and the project's edits are synced in.
 * Next a run point is loaded or saved, the flags are worked out and written, and the game is
 * warped to the page's chunk. Only then is the page started: a step page by placing the Knight,
 * the others by the scene's spot, a character or the Knight. The run point lives in the play
 * session under its own mutex, so it carries over from one request to the next.
 */
#include "editor/commands/play/run_page.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/boot.hpp"
#include "editor/commands/play/flags.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/edit/scene/pack_scenes.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/scene/page_context.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-emu/game_memory.hpp"

namespace tw::editor::commands {

namespace {

namespace es = core::edit::scene;
using core::CommandError;

constexpr std::uint32_t kMaxCharacterRecords = 64;
// Added to a character's z to get the point near which the Knight is placed before that
// character's program starts.
constexpr std::uint32_t kPlaceZAhead = 48;
// Handed to the spot search as its error code and compared afterwards, which tells "no ground
// here" apart from real failures.
constexpr const char* kNoGround = "PAGE_NO_GROUND";

std::uint64_t ms_since(std::chrono::steady_clock::time_point began, const PollClock& clock) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - began).count());
}

// Reads two bytes, low byte first, as a signed number: D0 FF gives 0xFFD0, which is -48. The
// caller must make sure that at + 1 is inside the span.
std::int16_t s16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t flag) {
  return std::ranges::find(list, flag) != list.end();
}

// What the pack says about the page, read before the game is touched.
struct PageOfPack {
  core::npc::NpcPackHeader header;
  std::optional<es::PackScene> scene;  // the slot's first scene
  std::uint32_t entry = 0;             // the slot's program entry
};

// Reads the pack through the project's overlay, so an edited pack is judged as edited. Without a
// slot only the header is filled in; scene and entry stay empty, and the step path doesn't use
// them.
core::CommandResult<PageOfPack> read_page(state::AppState& app, const state::DiscHandle& disc,
                                          const RunPageRequest& req) {
  const std::string id = "npc/" + std::to_string(req.pack);
  auto bytes = app.read_file_overlay_first(*disc, id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto header = core::npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", id + " did not parse"});
  PageOfPack page{std::move(*header), std::nullopt, 0};
  if (!req.slot) return page;
  for (es::PackScene& s : es::list_pack_scenes(page.header, *bytes)) {
    if (s.slot == *req.slot) {
      page.scene = std::move(s);
      break;
    }
  }
  // Tested before the actor range, so a removed page gets the message about restoring it.
  if (page.scene && page.scene->removed) {
    return std::unexpected(CommandError{
        "PAGE_REMOVED", "This page is removed from this game, so it has nothing to start. Restore it first."});
  }
  // The slot is an index into the actors, so a slot equal to their count is already out of range.
  if (*req.slot >= page.header.actors.size()) {
    return std::unexpected(CommandError{"ACTOR_RANGE", fmt::format("npc/{} has no actor {}", req.pack, *req.slot)});
  }
  // This is relative to where the game loaded the pack; start_by_character adds the base.
  page.entry = page.header.actors[*req.slot].script;
  return page;
}

// The session may run the page: a project's game, running, not walking.
core::CommandResult<RunningSession> page_session(InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  PlaySession& session = *running->session;
  if (session.build) {
    return std::unexpected(CommandError{"INPROC_BUILD_IMAGE",
                                        "A build runs as it was built. To run a page, stop it and Play the project."});
  }
  if (session.paused.load()) {
    return std::unexpected(CommandError{"INPROC_PAUSED", "Resume the game first: the page runs while it does."});
  }
  {
    // The walk is looked at under its own mutex, and the block releases it before the session is
    // returned.
    const std::lock_guard lock(session.walk_mutex);
    if (session.walk) return std::unexpected(CommandError{"INPROC_WALKING", "Leave the house first."});
  }
  return running;
}

// The set flags of the game, from the flag words in range order.
core::CommandResult<std::vector<std::uint16_t>> read_set_flags(const emu::HostClient& host) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  // The ranges are counted in 32-bit words, while the host reads bytes, hence the factor of 4.
  for (const auto& [address, words] : core::savestate::page_read_ranges(core::savestate::current_game_addresses())) {
    ranges.emplace_back(address, 4 * words);
  }
  auto got = host.read_ranges(ranges);
  if (!got) return std::unexpected(inproc_failed(std::move(got.error())));
  std::vector<std::uint16_t> set;
  // The number runs on across ranges and isn't reset, so the ranges must stay in flag order. Words
  // are stored low byte first, so counting bytes up and bits from the lowest gives the flag
  // directly: byte 8, bit 1 is flag 8 * 8 + 1 = 65, the same as word 2, bit 1.
  std::uint32_t flag = 0;
  for (const auto& read : got->reads) {
    for (std::size_t i = 0; i < read.size(); ++i) {
      for (std::uint32_t b = 0; b < 8; ++b, ++flag) {
        if ((read[i] >> b) & 1) set.push_back(static_cast<std::uint16_t>(flag));
      }
    }
  }
  return set;
}

// Stands the Knight on the stand spot nearest (x, z) of the chunk: false
// when the chunk has no ground there.
core::CommandResult<bool> place_at_spot(state::AppState& app, world::WorldCache& cache, const emu::HostClient& host,
                                        std::uint32_t chunk, std::int16_t x, std::int16_t z, const PollClock& clock) {
  auto spot = knight_spot_near(app, cache, chunk, {x, z}, kNoGround);
  if (!spot) {
    // Missing ground is an answer, not an error: a trigger page then falls back to a character or
    // the Knight, and a step page reports that it didn't start.
    if (spot.error().code == kNoGround) return false;
    return std::unexpected(std::move(spot.error()));
  }
  if (auto placed = place_knight_when_idle(host, spot->x, spot->h, spot->z, clock); !placed) {
    return std::unexpected(std::move(placed.error()));
  }
  return true;
}

// Whether a script begins within 1.5 s.
core::CommandResult<bool> wait_for_program(const emu::HostClient& host, const PollClock& clock) {
  const auto began = clock.now();
  const std::uint32_t address = core::savestate::current_game_addresses().script_state;
  for (;;) {
    auto script = emu::read_script_state(host, address);
    if (!script) return std::unexpected(inproc_failed(std::move(script.error())));
    // Tested before the time limit, so at least one read is made and a script seen by the last
    // read still counts.
    if (script->running) return true;
    if (clock.now() - began > kPageBeginLimit) return false;
    clock.sleep(kPollPeriod);
  }
}

// Asks the game for the pack of a new area: the pack number with bit 15 set
// in the pack request word, written only over the word as it was read.
core::CommandResult<void> request_pack(const emu::HostClient& host, std::uint32_t pack, const PollClock& clock) {
  // Pack 12 becomes 0x800C and is written low byte first, as 0C 80.
  const std::uint16_t word = static_cast<std::uint16_t>(pack | 0x8000);
  auto done = poke_unless_changed(
      host, core::savestate::current_game_addresses().pack_request, 2,
      [&](std::span<const std::uint8_t>) {
        return protocol::Bytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
      },
      clock);
  if (!done) return std::unexpected(std::move(done.error()));
  // False means the word never held still long enough to be written; a failed call to the host was
  // returned just above.
  if (!*done) {
    return std::unexpected(CommandError{
        "INPROC_PACK_BUSY", "The game kept changing its pack request for 1 s, so the page's pack wasn't asked for."});
  }
  return {};
}

// The way is filled in even when the start fails: false with "knight" means the Knight was given
// the program but no script was seen, or it was never taken.
struct Started {
  bool started = false;
  std::string how;
};

// The page's program taken by the character bound to it, else run by the Knight.
core::CommandResult<Started> start_by_character(state::AppState& app, world::WorldCache& cache,
                                                const emu::HostClient& host, const PageOfPack& page,
                                                std::uint32_t chunk, const PollClock& clock) {
  const auto addresses = core::savestate::current_game_addresses();
  // Only as many records are read as the pack has actors, and at most 64. With 70 actors, the
  // character of actor 66 is never seen, so the Knight runs that page.
  const auto count = std::min<std::uint32_t>(static_cast<std::uint32_t>(page.header.actors.size()), kMaxCharacterRecords);
  auto records = host.read_range(addresses.knight, count * emu::kCharacterRecordBytes);
  if (!records) return std::unexpected(inproc_failed(std::move(records.error())));
  auto script = emu::read_script_state(host, addresses.script_state);
  if (!script) return std::unexpected(inproc_failed(std::move(script.error())));
  std::vector<std::uint32_t> entries;
  for (const auto& actor : page.header.actors) entries.push_back(actor.script);
  // The base is worked out from the game itself: if characters 1 to 5 each hold 0x80120000 plus
  // their own actor's entry, that shared difference wins. When the records give none, the base in
  // the script state is used.
  const std::uint32_t base = emu::most_common_delta(*records, entries).value_or(script->base);
  const std::uint32_t program = base + page.entry;
  const auto character = emu::find_actor_by_program(*records, program);
  Started out{false, character ? "character" : "knight"};
  if (character) {
    const std::size_t at = *character * emu::kCharacterRecordBytes;
    // Only a character with this control bit set has the Knight brought to it first. The placing
    // is best effort: its result is dropped, and the program is started either way.
    if ((*records)[at + emu::kControlOffset] & 0x40) {
      const std::int16_t x = s16_at(*records, at);
      // The sum is made in 32 bits and capped, because z = 32750 plus 48 would otherwise wrap to a
      // negative coordinate; here it becomes 32767.
      const std::int16_t z = static_cast<std::int16_t>(std::min<std::int32_t>(s16_at(*records, at + 4) + kPlaceZAhead, 32767));
      (void)place_at_spot(app, cache, host, chunk, x, z, clock);
    }
  }
  // Counted from after the placing, so the time spent moving the Knight doesn't use up the 4 s.
  const auto began = clock.now();
  for (;;) {
    auto applied = character ? emu::start_actor_program(host, addresses.chunk_slots, addresses.knight, *character)
                             : emu::start_record_program(host, addresses.chunk_slots, addresses.knight, program);
    if (!applied) return std::unexpected(inproc_failed(std::move(applied.error())));
    // Taken is not yet running: the script still has to be seen within its own limit, and if it
    // isn't, the result is a plain "not started" without another try.
    if (*applied) {
      auto began_running = wait_for_program(host, clock);
      if (!began_running) return std::unexpected(std::move(began_running.error()));
      out.started = *began_running;
      return out;
    }
    // Nobody took the program in time. This too is an answer with started false, not an error.
    if (clock.now() - began > kPageTakeLimit) return out;
    clock.sleep(kPollPeriod);
  }
}

}  // namespace

// The order of the steps matters: checks that need no game come first, the run point is settled
// before any flag is changed, and the flags are written before the warp. An error return doesn't
// undo the steps already done.
core::CommandResult<RunPageResult> run_story_page(state::AppState& app, world::WorldCache& cache, InProc& inproc,
                                                  const RunPageRequest& req, const PollClock& clock) {
  const auto began = clock.now();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (disc->exe.release != core::release::ReleaseId::Usa) {
    return std::unexpected(CommandError{"INPROC_READ_ONLY", "This release opens read-only: pages run on the USA disc."});
  }
  auto page = read_page(app, disc, req);
  if (!page) return std::unexpected(std::move(page.error()));

  // Waits up to 60 s, so a page may be asked for while the game is still on its way to a field
  // map.
  if (auto idle = wait_for_field_map(inproc, kPageFieldWaitSeconds, clock); !idle) {
    return std::unexpected(std::move(idle.error()));
  }
  auto running = page_session(inproc);
  if (!running) return std::unexpected(std::move(running.error()));
  // Both references point into the running session held above, which must stay alive for the rest
  // of the function.
  const emu::HostClient& host = running->host;
  PlaySession& session = *running->session;
  const auto addresses = core::savestate::current_game_addresses();

  auto field = emu::read_field_state(host, addresses.chunk_slots);
  if (!field) return std::unexpected(inproc_failed(std::move(field.error())));
  if (field->state.mode == 1) {
    return std::unexpected(CommandError{"INPROC_NOT_ON_FIELD", "The game's menu is open: close it, then run the page."});
  }
  if (field->state.mode != 0) {
    return std::unexpected(CommandError{"INPROC_NOT_ON_FIELD",
                                        "The game isn't walking a field map: go back to one, then run the page."});
  }

  // Synced before the run point is saved, so a newly saved state is taken after the edits went in.
  // A change that needs a restart ends the run here, before any flag or warp.
  auto synced = sync_project(app, inproc, false);
  if (!synced) return std::unexpected(std::move(synced.error()));
  if (!synced->needs_reset.empty()) {
    return std::unexpected(CommandError{
        "INPROC_NEEDS_RESET",
        fmt::format("The game has to restart to pick this up: {}.", fmt::join(synced->needs_reset, "; "))});
  }

  auto script = emu::read_script_state(host, addresses.script_state);
  if (!script) return std::unexpected(inproc_failed(std::move(script.error())));
  bool restored = false;
  {
    const std::lock_guard lock(session.run_point_mutex);
    const RunPoint& point = session.run_point;
    // The flags and the spot are not compared, so the same page with other flags still goes back
    // to its run point. Two step pages match as well when their pack and chunk agree, since both
    // have no slot.
    const bool same_page = !req.fresh && point.state && point.pack == req.pack && point.slot == req.slot &&
                           point.chunk == req.chunk;
    // The state is loaded for two reasons: to replay the same page, or to get rid of a script that
    // is still running. In the second case restored stays false, so a new run point is saved for
    // the page now asked for.
    if (point.state && (same_page || script->running)) {
      const protocol::request::LoadState load{point.frame, *point.state};
      if (auto ok = host.call_expect_ok(load); !ok) return std::unexpected(inproc_failed(std::move(ok.error())));
      restored = same_page;
    } else if (script->running) {
      // With no run point there is nothing to go back to, so the running script is left to finish.
      return std::unexpected(
          CommandError{"INPROC_SCRIPT_BUSY", "A script is running in the game. Let it finish, then run the page."});
    }
  }
  // Loading a state changes where the game is, so it must be back on a field map before it is
  // saved or its flags are read.
  if (auto idle = wait_for_field_map(inproc, kPageSettleWaitSeconds, clock); !idle) {
    return std::unexpected(std::move(idle.error()));
  }
  // Saved before this page's flags are set, so a later replay also takes those flags back. After a
  // replay the old point is kept, and further runs begin from the same moment.
  if (!restored) {
    auto got = host.call(protocol::request::SaveState{}, emu::kCallLimit);
    if (!got) return std::unexpected(inproc_failed(std::move(got.error())));
    if (auto* state = std::get_if<protocol::reply::State>(&got->value)) {
      const std::lock_guard lock(session.run_point_mutex);
      session.run_point = RunPoint{std::move(state->state), state->frame, req.slot, req.pack, req.chunk};
    }
  }

  // Read only now, because a loaded state may have brought back other flags than the game had when
  // the request came in.
  auto set_now = read_set_flags(host);
  if (!set_now) return std::unexpected(std::move(set_now.error()));
  // The flags as they will stand once the request's own changes are made: those set now, less the
  // cleared ones, plus the set ones. The page's needs are judged against this list.
  std::vector<std::uint16_t> standing;
  for (const std::uint16_t f : *set_now) {
    if (!contains(req.clear_flags, f)) standing.push_back(f);
  }
  standing.insert(standing.end(), req.set_flags.begin(), req.set_flags.end());

  std::vector<std::uint16_t> needed;
  if (req.slot) {
    const core::scene::PageFileRead read = [&](const std::string& id) {
      return app.read_file_overlay_first(*disc, id);
    };
    const core::scene::PageExe exe{disc->exe.bytes, disc->exe.load_address, disc->exe.layout.get()};
    auto context = core::scene::load_page_context(read, exe, static_cast<std::uint16_t>(req.pack), *req.slot, standing,
                                                  req.clear_flags);
    if (!context) return std::unexpected(std::move(context.error()));
    for (const std::uint16_t f : *context) {
      // What already stands isn't reported as needed, so the request's own setFlags never show up
      // in the result. A flag the request clears is not set again, even if the page's context asks
      // for it.
      if (!contains(standing, f) && !contains(req.clear_flags, f)) needed.push_back(f);
    }
    // Sorted first because unique only drops equal neighbours.
    std::ranges::sort(needed);
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  }
  // A copy, because the needed flags alone are reported back, without the request's own.
  std::vector<std::uint16_t> to_set = needed;
  to_set.insert(to_set.end(), req.set_flags.begin(), req.set_flags.end());
  // Written before the warp, so the game arrives on the chunk with the flags already in place.
  if (auto changed = apply_flag_changes(host, to_set, req.clear_flags, clock); !changed) {
    return std::unexpected(std::move(changed.error()));
  }

  // Chunk 1400 is in a new area and has its pack asked for before the warp; a retail chunk such as
  // 79 leaves the request word alone.
  if (core::fs::is_new_area_chunk(req.chunk)) {
    if (auto asked = request_pack(host, req.pack, clock); !asked) return std::unexpected(std::move(asked.error()));
  }
  // The target chunk is itself listed for reload, whichever chunk the game stands on now.
  const std::uint32_t reload[] = {req.chunk};
  auto warped = warp_and_wait(host, req.chunk, reload, clock);
  if (!warped) return std::unexpected(std::move(warped.error()));
  if (warped->kind == WarpOutcome::Kind::NotOnField) {
    return std::unexpected(CommandError{"INPROC_NOT_ON_FIELD", "The game isn't on a field map."});
  }
  if (warped->kind == WarpOutcome::Kind::TimedOut) {
    return std::unexpected(
        CommandError{"INPROC_WARP_TIMEOUT", fmt::format("The game didn't arrive on chunk {}.", req.chunk)});
  }

  Started how;
  if (!req.slot) {
    // Checked only at this point, so by now the flags are changed and the game has been warped.
    if (!req.spot) return std::unexpected(CommandError{"PAGE_NO_SPOT", "A step page needs its spot."});
    auto placed = place_at_spot(app, cache, host, req.chunk, (*req.spot)[0], (*req.spot)[1], clock);
    if (!placed) return std::unexpected(std::move(placed.error()));
    // A step page runs no program of its own here: started just says that the Knight found ground
    // near the spot.
    how = {*placed, "step"};
  } else {
    const auto& scene = page->scene;
    bool triggered = false;
    // The scene's own spot is tried first, as in normal play. It is skipped when the request
    // clears the scene's flag, and the page then goes straight to a character or the Knight.
    if (scene && scene->kind == es::SceneKind::Trigger && !contains(req.clear_flags, scene->flag)) {
      auto placed = place_at_spot(app, cache, host, req.chunk, scene->x, scene->z, clock);
      if (!placed) return std::unexpected(std::move(placed.error()));
      if (*placed) {
        auto began_running = wait_for_program(host, clock);
        if (!began_running) return std::unexpected(std::move(began_running.error()));
        if (*began_running) {
          how = {true, "trigger"};
          triggered = true;
        }
      }
    }
    // Reached for scenes that aren't triggers, for a spot without ground and for a trigger that
    // started no script within 1.5 s.
    if (!triggered) {
      auto started = start_by_character(app, cache, host, *page, req.chunk, clock);
      if (!started) return std::unexpected(std::move(started.error()));
      how = std::move(*started);
    }
  }

  RunPageResult result;
  // A page that didn't start still gives a normal result, so callers must look at this value and
  // not just for an error.
  result.started = how.started;
  result.how = std::move(how.how);
  result.restored = restored;
  result.flags = std::move(needed);
  result.changed = std::move(synced->changed);
  // Covers the whole run, with all the waiting for the game included.
  result.ms = ms_since(began, clock);
  return result;
}

core::CommandResult<RunPageResult> inproc_run_page(dispatch::CallContext&, state::AppState& app,
                                                   world::WorldCache& cache, InProc& inproc,
                                                   const RunPageRequest& req) {
  // Comes before the disc check, so a bad chunk number is reported as such even when no disc is
  // open.
  if (auto range = core::world::check_chunk_id(req.chunk); !range) return std::unexpected(range.error());
  return run_story_page(app, cache, inproc, req);
}

void register_run_page_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  // The bindings follow the function's parameters after the call context, in the same order. The
  // run can block for more than a minute while it waits for the game.
  table.add_async("inproc_run_page", &inproc_run_page, dispatch::state<state::AppState>("state"),
                  dispatch::state<world::WorldCache>("world"), dispatch::state<InProc>("inproc"),
                  arg<RunPageRequest>("req"));
}

}  // namespace tw::editor::commands
