/*
 * Works out the route of one actor by simulating its scene and noting where the walk words make it
 * turn, step, wait or stop. walk_path_job parses the pack and loads the tables, then
 * trace_walk_path builds a private world and steps the walkers frame by frame. When the walker's
 * word index changes, decode_walk_word reads the words it passed through step_walk_word and adds
 * their waypoints. Corners and the greatest distance come from comparing positions before and
 * after each frame.
 */
#include "tw-core/scene/walk_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::scene {

namespace {

namespace step = world::walk_step;

// Where the Knight and the Baby wait while a walk is traced: off the area.
constexpr std::int16_t kParked = 0x7000;
// How far a walk that went back to its first word is searched for the word
// that sent it there.
constexpr std::uint32_t kRestartSearch = 64;

using Point = std::array<std::int16_t, 3>;

Point point_of(const Position& p) { return {std::get<0>(p), std::get<1>(p), std::get<2>(p)}; }
Position position_of(const SceneActor& a) { return {a.x, a.y, a.z}; }

// Skips a point equal to the last one, so the closing call in trace_walk_path adds nothing when
// the walker ends on a recorded corner.
void add_point(world::WalkPath& path, const Point& p) {
  if (path.points.empty() || path.points.back() != p) path.points.push_back(p);
}

std::optional<std::uint16_t> word_at(const SceneWorld& w, std::uint64_t walk, std::uint32_t index) {
  // The index is widened before doubling, so a large one can't wrap at 32 bits.
  const std::uint64_t at = walk + 2u * std::uint64_t{index};
  if (!data_has(w, at, 2)) return std::nullopt;
  return data_u16(w, at);
}

}  // namespace

// Fills records in step with the actors: records[i] is the pack record that actor i came from.
// With an examine spot at record 2, record 3 becomes actor 2 and records holds 0, 1, 3.
std::vector<SceneActor> scene_actors_from_records(const npc::NpcPackHeader& header,
                                                  std::vector<std::uint32_t>& records) {
  std::vector<SceneActor> actors;
  records.clear();
  for (std::size_t i = 0; i < header.actors.size(); ++i) {
    const npc::ActorRecord& r = header.actors[i];
    // The first two records are kept whatever they are, because actors 0 and 1 have fixed roles.
    if (i >= 2 && r.is_examine_spot()) continue;
    SceneActor a;
    a.program_offset = r.script;
    a.ladder_offset = r.placement;
    a.chunk = r.home();
    a.model = r.model();
    a.pose_set = r.pose_set();
    a.kind = r.look_kind();
    a.size_class = r.shadow();
    a.flags = actor_flag::shown;
    actors.push_back(std::move(a));
    records.push_back(static_cast<std::uint32_t>(i));
  }
  return actors;
}

// Reads one walk word: the top 4 bits are its kind, the low 12 its argument. Returns true when the
// walk can't go past this word now, and adds at most one event. position packs x, height and z in
// 16 bits each, x lowest.
bool step_walk_word(std::uint64_t walk, const SceneWorld& w, WalkTrace& trace, std::uint64_t index,
                    std::uint32_t frame, std::uint64_t position) {
  const auto append = [&](std::uint16_t kind, std::uint16_t argument) {
    trace.events.push_back({kind, argument, frame, static_cast<std::int16_t>(position & 0xFFFF),
                            static_cast<std::int16_t>((position >> 16) & 0xFFFF),
                            static_cast<std::int16_t>((position >> 32) & 0xFFFF)});
  };
  const std::uint64_t at = walk + 2 * index;
  // The first test rejects an index for which walk + 2 * index would wrap; a word outside the data
  // counts as the end of the walk.
  if (index > (std::numeric_limits<std::uint64_t>::max() - walk) / 2 || !data_has(w, at, 2)) {
    append(kWalkEnd, 0);
    return true;
  }
  const std::uint16_t word = data_u16(w, at);
  const std::uint32_t kind = word >> 12;
  const auto f = static_cast<std::uint16_t>(word & 0xFFF);
  const std::uint32_t low = word & 0xFF;
  switch (kind) {
    case 0x0:
      if (f == 0) {
        append(kWalkEnd, 0);
        return true;
      }
      // A wait whose flag is already set is passed without an event; otherwise the walk stops
      // here.
      if (flag_test(w, f)) return false;
      append(kWalkWait, f);
      return true;
    case 0x1:
      // The argument counts eighths of a 4096-unit turn: 0x1002 gives 1024, a quarter.
      append(kWalkTurn, static_cast<std::uint16_t>(low * 512));
      return false;
    case 0x2:
      append(kWalkSteps, f);
      return false;
    case 0x4:
      append(kWalkLoop, 0);
      trace.ends = true;
      return true;
    case 0x7:
      // Argument 0 hides at once; another argument hides when its flag is set, and the walk goes
      // on while it is clear.
      if (f != 0 && !flag_test(w, f)) return false;
      append(kWalkHide, f);
      return true;
    case 0xB:
      append(kWalkReplace, f);
      trace.ends = true;
      return true;
    default:
      return false;
  }
}

// Turns the word's event into a waypoint at the given place. Words without an event, such as a
// wait already met, leave the path unchanged but still return the stop answer.
bool decode_walk_word(const SceneWorld& w, std::uint64_t walk, std::uint32_t index, std::uint32_t frame,
                      const Position& at, world::WalkPath& path) {
  WalkTrace trace;
  // Going through uint16 keeps a negative coordinate in its own 16 bits: -40 becomes 0xFFD8
  // instead of filling the fields above it.
  const auto packed = [](std::int16_t v) { return std::uint64_t{static_cast<std::uint16_t>(v)}; };
  const bool stop = step_walk_word(walk, w, trace, index, frame,
                                   packed(std::get<0>(at)) | packed(std::get<1>(at)) << 16 | packed(std::get<2>(at)) << 32);
  // Set for both a loop and a replace, the two kinds that mark the trace as ended.
  if (trace.ends) path.loops = true;
  if (trace.events.empty()) return stop;
  const WalkTraceEvent& e = trace.events.back();
  const auto meet = [&](world::WalkStep s) { path.waypoints.push_back({e.x, e.y, e.z, frame, std::move(s)}); };
  switch (e.kind) {
    case kWalkTurn: meet({step::Turn{e.argument}}); break;
    case kWalkSteps: meet({step::Walk{e.argument}}); break;
    case kWalkWait: meet({step::Wait{e.argument}}); break;
    case kWalkHide: meet({step::Hide{e.argument}}); break;
    case kWalkReplace: meet({step::Replace{e.argument}}); break;
    case kWalkLoop: meet({step::Loop{}}); break;
    default: meet({step::Stop{}}); break;
  }
  return stop;
}

// Returns no path when slot isn't among the kept records or names one of the first two actors.
// With a limit of 0, or a first word that stops the walk, the path is the start point and that
// word's waypoint, if it has one.
std::optional<world::WalkPath> trace_walk_path(std::shared_ptr<const SceneTables> tables,
                                               const npc::NpcPackHeader& header, ByteSpan pack, std::uint16_t chunk,
                                               std::vector<std::uint16_t> heights,
                                               std::span<const std::uint16_t> flags, std::uint32_t slot,
                                               const WalkPlace& place, std::uint32_t limit) {
  const ByteSpan dsec = npc::npc_pack_d_section(header, pack);
  SceneWorld w = new_scene_world(std::move(heights), std::move(tables), Bytes(dsec.begin(), dsec.end()), chunk);
  for (const std::uint16_t f : flags) flag_set(w, f);

  std::vector<std::uint32_t> records;
  w.actors = scene_actors_from_records(header, records);
  const auto found = std::find(records.begin(), records.end(), slot);
  if (found == records.end()) return std::nullopt;
  const auto walker = static_cast<std::size_t>(found - records.begin());
  if (walker < 2) return std::nullopt;

  for (std::size_t i = 0; i < 2 && i < w.actors.size(); ++i) w.actors[i].x = w.actors[i].z = kParked;
  for (std::size_t i = 2; i < w.actors.size(); ++i) {
    if (i == walker) continue;
    place_by_ladder(w, i, -1);
    // The frame loop steps an actor when its ladder_state is 0, so this follows the placing and
    // lets the others walk too.
    w.actors[i].ladder_state = 0;
  }
  SceneActor& a = w.actors[walker];
  a.x = place.x;
  a.y = place.h;
  a.z = place.z;
  a.facing = a.facing_target = a.heading = place.dir;
  a.walk_pointer = place.walk;
  a.walk_index = 0;
  a.ladder_state = 0;
  a.flags = actor_flag::shown;
  // The walker takes the traced chunk, or the chunk test in the frame loop would leave it
  // standing.
  a.chunk = chunk;

  world::WalkPath path;
  const Point start{place.x, place.h, place.z};
  path.points.push_back(start);
  // Word 0 is read here because the loop below looks at changes of walk_index, and the walk
  // already starts on it.
  if (decode_walk_word(w, place.walk, 0, 0, position_of(a), path)) return path;

  std::pair<std::int32_t, std::int32_t> last_move{0, 0};
  std::uint32_t still = 0;
  Position end = position_of(a);
  for (std::uint32_t frame = 1; frame <= limit; ++frame) {
    path.frames = frame;
    const std::uint32_t s0 = w.actors[walker].walk_index;
    const Position p0 = position_of(w.actors[walker]);
    for (std::size_t i = 2; i < w.actors.size(); ++i) {
      const SceneActor& m = w.actors[i];
      if (m.ladder_state == 0 && m.chunk == chunk && (m.flags & actor_flag::shown) != 0) step_walker(w, i, i);
    }
    const SceneActor& now = w.actors[walker];
    end = position_of(now);
    // Height is left out, so a change in y alone counts as standing still.
    if (now.x == std::get<0>(p0) && now.z == std::get<2>(p0)) {
      ++still;
    } else {
      const std::pair<std::int32_t, std::int32_t> move{now.x - std::get<0>(p0), now.z - std::get<2>(p0)};
      // A corner is the place before the first differing move: after (0, 4), (0, 4), a move of (4,
      // 0) records where the second one ended. A pause keeps last_move, so going on in the same
      // direction adds no corner.
      if (last_move != std::pair<std::int32_t, std::int32_t>{0, 0} && last_move != move) add_point(path, point_of(p0));
      // Doubles, because a difference can reach 65535 and its square doesn't fit 32 bits.
      const double dx = double(now.x) - start[0], dz = double(now.z) - start[2];
      path.reach = std::max(path.reach, static_cast<std::int32_t>(std::sqrt(dx * dx + dz * dz)));
      still = 0;
      last_move = move;
    }
    const std::uint32_t s1 = now.walk_index;
    bool ended = false;
    if (s1 > s0) {
      // One frame can pass several words, so each is decoded in order until one stops the walk.
      // They are placed at p0, the position before this frame's move.
      for (std::uint32_t s = s0 + 1; s <= s1 && !ended; ++s) ended = decode_walk_word(w, place.walk, s, frame, p0, path);
    } else if (s1 < s0) {
      // The index fell, so the walk restarted. The cause is sought from the old word on: the first
      // of kind 4 or 11 within 64 words, or the old word itself when none is found.
      std::uint32_t at = s0;
      for (std::uint32_t s = s0; s < s0 + kRestartSearch; ++s) {
        const std::optional<std::uint16_t> word = word_at(w, place.walk, s);
        if (word && ((*word >> 12) == 4 || (*word >> 12) == 11)) {
          at = s;
          break;
        }
      }
      decode_walk_word(w, place.walk, at, frame, p0, path);
      ended = true;
    }
    if (ended) {
      // Drops this frame's move, so the path ends where its last waypoint was placed.
      end = p0;
      break;
    }
    if (still >= kWalkStillFrames) break;
  }
  add_point(path, point_of(end));
  return path;
}

// Parsing and table failures become command errors, while a slot that can't be traced is a success
// holding no path, so callers must check both levels.
CommandResult<std::optional<world::WalkPath>> walk_path_job(const WalkPathInputs& in) {
  const auto header = npc::parse_npc_pack_header(in.pack);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", in.id + " did not parse"});
  auto tables = load_exe_trig_tables(in.exe, in.load_address, in.layout);
  if (!tables) return std::unexpected(CommandError{"EXE_TABLES", std::string(tables.error().message())});
  const world::WalkRequest& r = in.request;
  return trace_walk_path(std::make_shared<const SceneTables>(std::move(*tables)), *header, in.pack,
                         static_cast<std::uint16_t>(r.chunk), world::decode_walk_heights(in.chunk_file), r.flags,
                         r.slot, WalkPlace{r.walk, r.x, r.h, r.z, r.dir});
}

}  // namespace tw::core::scene
