// One run of a scene: the world set up from the pack and the chunk, the
// frame loop around the world and the machine with each frame captured, the
// ending, and the inference pass that adds the flags a scene needs.

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "tw-core/scene/play.hpp"
#include "tw-core/scene/vm.hpp"
#include "tw-core/scene/walk_path.hpp"
#include "tw-core/scene/world.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::scene {

namespace {

constexpr std::uint16_t kOverworldFirstChunk = 324;
constexpr std::int32_t kTalkDistance = 72;
constexpr std::int32_t kBabyBehind = -48;
constexpr std::size_t kKnightLists = 6;

namespace present {
constexpr std::uint8_t window = 0x01, bubble = 0x02, cursor = 0x04, menu = 0x08, pillar = 0x10;
}

// Little-endian writes into a frame header or an actor record.
struct FrameWriter {
  std::uint8_t* at;
  void u8(std::size_t off, std::uint8_t v) { at[off] = v; }
  void u16(std::size_t off, std::uint16_t v) { store_u16le(at + off, v); }
  void i16(std::size_t off, std::int32_t v) { u16(off, static_cast<std::uint16_t>(v)); }
  void f32(std::size_t off, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    store_u32le(at + off, bits);
  }
};

bool actor_visible(const SceneActor& a) {
  return (a.flags & actor_flag::shown) != 0 && (a.flags & actor_flag::other_chunk) == 0 && (a.kind & 0x0F) != 1 &&
         a.ladder_state != 2 && a.ladder_state != 3 && a.x != 10000;
}

// Fills header bytes 0 to 68 and one 12-byte record per actor, in the order of w.actors. The bytes
// from 69 on belong to capture_presentation, which works on the same header later in the frame, so
// neither may clear it.
void capture_world(const SceneWorld& w, std::uint8_t* header, Bytes& records) {
  FrameWriter h{header};
  for (std::size_t i = 0; i < 9; ++i) h.f32(4 * i, w.camera.rotation[i]);
  for (std::size_t i = 0; i < 3; ++i) h.f32(36 + 4 * i, w.camera.translation[i]);
  for (std::size_t i = 0; i < 3; ++i) h.f32(48 + 4 * i, w.camera.eye[i]);
  h.f32(60, w.camera.projection);
  h.i16(64, w.shake_x);
  h.i16(66, w.shake_y);
  h.u8(68, w.fade);
  records.assign(w.actors.size() * kPlaybackActorRecord, 0);
  for (std::size_t i = 0; i < w.actors.size(); ++i) {
    const SceneActor& a = w.actors[i];
    FrameWriter r{records.data() + i * kPlaybackActorRecord};
    r.i16(0, a.x);
    r.i16(2, a.y);
    r.i16(4, a.z);
    r.u16(6, a.facing);
    r.u8(8, a.pose[0]);
    r.u8(9, a.pose[1]);
    r.u8(10, a.pose[0] == a.pose[1] ? 0 : a.pose[3]);
    r.u8(11, static_cast<std::uint8_t>((actor_visible(a) ? 0x01 : 0) | (a.drawn != 0 ? 0x02 : 0)));
  }
}

// Appends an item that is new, so that a frame can store a small index in place of the text.
// Positions never shift, which keeps the indices in earlier frames valid.
template <class T>
std::size_t index_in(std::vector<T>& list, const T& item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) return static_cast<std::size_t>(found - list.begin());
  list.push_back(item);
  return list.size() - 1;
}

// The page the text box shows: the last page when the two agree on every
// glyph both have (grown in place when the box shows more), else a new one.
std::size_t page_index(std::vector<std::vector<PlayGlyph>>& pages, const std::vector<Glyph>& glyphs) {
  // A box that grows from 3 to 4 glyphs with the first 3 unchanged extends the last page and keeps
  // its index; one that shows 2 of them leaves the longer page as it is. Earlier pages are not
  // searched, so a text shown again later gets a new page.
  std::vector<PlayGlyph> now;
  now.reserve(glyphs.size());
  for (const Glyph& g : glyphs) now.push_back({g.x, g.y, static_cast<std::int16_t>(g.glyph)});
  if (!pages.empty()) {
    std::vector<PlayGlyph>& last = pages.back();
    const std::size_t both = std::min(last.size(), now.size());
    if (std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(both), last.begin())) {
      if (now.size() > last.size()) last = std::move(now);
      return pages.size() - 1;
    }
  }
  pages.push_back(std::move(now));
  return pages.size() - 1;
}

// Runs after the machine's step and adds new pages, speakers and menus to the report as they
// appear. Fields of a part that isn't shown keep the caller's zeros, but the three indices use -1
// for none, because 0 is a valid index.
void capture_presentation(const SceneVm& m, const SceneWorld& w, PlayReport& report, std::uint8_t* header) {
  FrameWriter h{header};
  std::uint8_t bits = 0;
  const SceneTextBox& box = m.box;
  if (box.window.shown != 0) {
    bits |= present::window;
    h.i16(70, box.window.x);
    h.i16(72, box.window.y);
    h.i16(74, box.window.width);
    h.i16(76, box.window.height);
  }
  h.u8(78, box.style);
  if (!box.glyphs.empty()) {
    h.i16(80, static_cast<std::int32_t>(page_index(report.pages, box.glyphs)));
    h.u16(82, static_cast<std::uint16_t>(std::min<std::size_t>(box.glyphs.size(), 0xFFFF)));
  } else {
    h.i16(80, -1);
  }
  std::int32_t speaker = -1;
  if (box.bubble.shown != 0) {
    bits |= present::bubble;
    h.i16(84, box.bubble.x);
    h.i16(86, box.bubble.y);
    if (m.speaker) {
      const std::string name = text::game_text_plain_at(w.data, *m.speaker);
      speaker = static_cast<std::int32_t>(index_in(report.speakers, name));
    }
  }
  if (box.cursor.shown != 0) {
    bits |= present::cursor;
    h.i16(88, box.cursor.x);
    h.i16(90, box.cursor.y);
  }
  h.i16(92, speaker);
  if (m.menu) {
    bits |= present::menu;
    h.i16(94, static_cast<std::int32_t>(index_in(report.menus, *m.menu)));
    h.u8(96, m.menu_highlight);
  } else {
    h.i16(94, -1);
  }
  const LightPillar& p = m.pillar;
  if (p.shown != 0) {
    bits |= present::pillar;
    h.i16(98, p.x);
    h.i16(100, p.z);
    h.i16(102, p.ground);
    h.i16(104, p.bottom);
    h.i16(106, p.radius);
    h.i16(108, p.spin);
    h.u16(110, p.dim);
    h.u8(112, p.sparkles);
    h.u8(113, p.swirl);
  }
  h.u8(69, bits);
}

PlayEnding ending_of(const EndRecord& end) {
  const auto& v = end.values;
  // Loop and Hang carry a 32-bit place split over two values, low half first: 0x0010 and 0x0001
  // give 0x10010.
  const std::uint32_t at = v[0] | (std::uint32_t{v[1]} << 16);
  switch (end.kind) {
    case end_kind::warp:
      return {ending::Warp{v[0], static_cast<std::int16_t>(v[1]), static_cast<std::int16_t>(v[2]), v[3]}};
    case end_kind::battle: return {ending::Battle{v[0]}};
    case end_kind::inn: return {ending::Inn{}};
    case end_kind::task: return {ending::Mode{v[0]}};
    case end_kind::frame_limit: return {ending::Timeout{}};
    case end_kind::loop: return {ending::Loop{at}};
    case end_kind::hang: return {ending::Hang{at}};
    default: return {ending::End{}};
  }
}

PlayCue cue_of(const Cue& c) {
  switch (c.kind) {
    case 1: return {c.frame, "bgmLoad", std::nullopt, c.id};
    case 2: return {c.frame, "bgmFade", c.id, std::nullopt};
    default: return {c.frame, "sfx", c.id, std::nullopt};
  }
}

// The world after the set-up, or the note of a scene that cannot start.
struct PlayStart {
  SceneWorld world;
  std::vector<std::uint32_t> records;
  std::size_t scene_actor = 0;
  std::vector<std::uint8_t> absent;
  std::vector<script::LadderCondition> conditions;
  std::uint8_t attr = 0;
};

// The order matters: flags, actors, ladder placement, then the Knight, whose spot may depend on
// where the ladder put the scene's actor, then the Baby, who is placed from the Knight. Gives
// nullopt when the slot is no world actor of this pack.
std::optional<PlayStart> set_up_world(const PlaySetup& s) {
  const ByteSpan dsec = npc::npc_pack_d_section(s.header, s.pack);
  PlayStart out;
  out.world = new_scene_world(world::decode_walk_heights(s.chunk_file), s.tables, Bytes(dsec.begin(), dsec.end()),
                              s.chunk);
  SceneWorld& w = out.world;
  const SceneTables& t = *s.tables;
  // Set before place_by_ladder runs, so that inferred flags can place their actors in the second
  // run.
  for (const std::uint16_t f : s.flags) flag_set(w, f);
  if (s.chunk >= kOverworldFirstChunk) {
    w.bits |= world_bit::overworld;
    w.home_distance = 2400;
    w.distance_step = 120;
    w.third_word = 280;
    w.snap_mask = 0;
    w.camera_distance = 2400;
  }
  w.actors = scene_actors_from_records(s.header, out.records);
  for (std::size_t i = 2; i < w.actors.size(); ++i) {
    SceneActor& a = w.actors[i];
    if (a.pose_set < 255) a.animations = npc::pose_set_animations(s.header, s.pack, a.pose_set);
  }
  // Indices 0 and 1 are used below without a check. Each added actor also gets a record number,
  // which keeps records parallel to actors.
  while (w.actors.size() < 2) {  // a pack of fewer records still has the party
    out.records.push_back(static_cast<std::uint32_t>(w.actors.size()));
    w.actors.emplace_back();
  }
  const auto found = std::find(out.records.begin(), out.records.end(), s.slot);
  // The second test catches a padded party member: with one record in the pack, slot 1 is found in
  // records but has no header entry.
  if (found == out.records.end() || s.slot >= s.header.actors.size()) return std::nullopt;
  out.scene_actor = static_cast<std::size_t>(found - out.records.begin());

  for (std::size_t i = 0; i < 2; ++i) {
    SceneActor& p = w.actors[i];
    const auto& lists = i == 0 ? t.knight_poses : t.baby_poses;
    const std::size_t take = i == 0 ? std::min(kKnightLists, lists.size()) : lists.size();
    p.animations.assign(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(take));
    p.model = 0;
    p.pose_set = 0;
    p.kind = 0;
    p.size_class = 2;
    p.chunk = s.chunk;
    p.flags = actor_flag::shown;
  }
  out.conditions.assign(w.actors.size(), {});
  for (std::size_t i = 2; i < w.actors.size(); ++i) {
    out.conditions[i] = script::ladder_condition(w.data, w.actors[i].ladder_offset);
  }
  for (std::size_t i = 2; i < w.actors.size(); ++i) {
    place_by_ladder(w, i, -1);
    SceneActor& a = w.actors[i];
    if (collides(w, a.x, a.z, i) != 0) a.flags |= actor_flag::may_pass;
  }
  // Noted before the run, because play_scene_report asks who was missing at the start and the
  // scene may change that. The two party members stay 0.
  out.absent.assign(w.actors.size(), 0);
  for (std::size_t i = 2; i < w.actors.size(); ++i) {
    const SceneActor& a = w.actors[i];
    out.absent[i] = ((a.flags & actor_flag::shown) != 0 && a.ladder_state != 3) ? 0 : 1;
  }

  const SceneActor& actor = w.actors[out.scene_actor];
  std::int32_t x = s.x, z = s.z;
  if (s.start == SceneStart::Talk) {
    const auto [dx, dz] = point_along(t, actor.facing, kTalkDistance);
    x = actor.x + dx;
    z = actor.z + dz;
  }
  std::uint16_t facing = 0;
  if (s.start == SceneStart::Talk || out.scene_actor >= 2) {
    // Gives one of eight headings 512 apart: adding 256 rounds to the nearest and the mask drops
    // the rest. An angle of 300 becomes 300 + 1024 + 256 = 1580, masked to 1536.
    facing = static_cast<std::uint16_t>((direction_angle(t, actor.x - x, z - actor.z) + 1024 + 256) & 0x0E00);
  }
  SceneActor& k = w.actors[0];
  k.x = static_cast<std::int16_t>(x);
  k.z = static_cast<std::int16_t>(z);
  k.facing = k.facing_target = k.heading = facing;

  const std::vector<std::uint8_t> zones = world::decode_zones(s.chunk_file);
  // Zones form a 128 by 128 grid of 32-unit cells, in rows by z. The spot 0, 0 falls in cell 64 ×
  // 128 + 64 = 8256. Clamping sends a spot outside the chunk to the nearest edge cell.
  const std::int32_t cx = std::clamp(x, -2048, 2047), cz = std::clamp(z, -2048, 2047);
  const std::size_t cell = static_cast<std::size_t>(((cz + 2048) >> 5) * 128 + ((cx + 2048) >> 5));
  out.attr = cell < zones.size() ? zones[cell] : 0;

  const std::uint16_t ground = ground_height(w, x, z, 0);
  // 0xFFFF means no ground was found. The Knight then takes the height of the scene's actor, and
  // the Baby, handled after him, falls back to the Knight's.
  k.y = ground == 0xFFFF ? actor.y : static_cast<std::int16_t>(ground);
  SceneActor& b = w.actors[1];
  const auto [bx, bz] = point_along(t, facing, kBabyBehind);
  b.x = static_cast<std::int16_t>(x + bx);
  b.z = static_cast<std::int16_t>(z + bz);
  const std::uint16_t baby_ground = ground_height(w, b.x, b.z, static_cast<std::uint16_t>(k.y));
  b.y = baby_ground == 0xFFFF ? k.y : static_cast<std::int16_t>(baby_ground);
  b.facing = b.facing_target = facing;
  // Hidden rather than removed, so the other actors keep their indices.
  if (!s.baby) b.flags &= static_cast<std::uint8_t>(~actor_flag::shown);
  start_baby_trail(w);
  w.yaw = s.yaw ? static_cast<std::uint16_t>(*s.yaw) : facing;
  return out;
}

}  // namespace

std::string timeout_note(std::uint32_t frame_limit) {
  return fmt::format("Stopped after {} frames without reaching END.", frame_limit);
}

// Having no conditions and no cleared flags, such a report passes through play_scene_report
// unchanged and without a second run.
PlayReport scene_failure_report(std::uint32_t slot, std::uint16_t chunk, std::string note) {
  PlayReport r;
  r.slot = slot;
  r.chunk = chunk;
  r.ending = {ending::Hang{0}};
  r.notes.push_back(std::move(note));
  return r;
}

// Each frame updates the world, captures it, steps the machine and then captures what the machine
// presents. An actor changed by a script command therefore shows the change a frame later, while
// the text box and menu are as this frame's step left them.
PlayReport play_scene(const PlaySetup& s) {
  std::optional<PlayStart> start = set_up_world(s);
  if (!start) return scene_failure_report(s.slot, s.chunk, std::string(kTorchNote));
  SceneWorld& w = start->world;
  const std::size_t actor = start->scene_actor;

  std::vector<Bytes> sources;
  SceneInputs in;
  // The inputs keep a pointer to sources, so it has to live through the whole frame loop. In
  // party_sources, 0 to 4 are the names and 5 to 7 the fixed texts.
  in.sources = &sources;
  in.answers = s.answers;
  for (std::size_t i = 0; i < 5; ++i) {
    in.party_sources[i] = add_text_source(sources, Bytes(s.names[i].begin(), s.names[i].end()));
  }
  constexpr std::array<std::string_view, 3> more = {"Yes", "No", "Save game data?"};
  for (std::size_t i = 0; i < more.size(); ++i) {
    in.party_sources[5 + i] = add_text_source(sources, Bytes(more[i].begin(), more[i].end()));
  }
  in.hold_frames = hold_frames(s.hold);

  PlayReport r;
  r.chunk = s.chunk;
  r.slot = s.slot;
  r.attr = start->attr;
  r.flags_before = list_set_flags(w, 0, w.flag_count);

  const std::size_t frame_size = kPlaybackFrameHeader + kPlaybackActorRecord * w.actors.size();
  // Address space for every frame the limit allows (measured against the
  // playback limit before the run); only the pages written are touched.
  r.frame_bytes.reserve(std::min<std::uint64_t>(std::uint64_t{frame_size} * s.frame_limit, kPlaybackMostBytes));
  SceneVm m;
  Bytes records;
  std::array<std::uint8_t, kPlaybackFrameHeader> header{};
  const bool talk = s.start == SceneStart::Talk;
  for (std::uint32_t n = 0; n < s.frame_limit; ++n) {
    w.frame = n;
    move_knight(w);
    if (n == 0 && talk) {
      w.actors[actor].flags |= actor_flag::busy;
      w.actors[0].animation = 0;
    }
    update_camera(w);
    // Fade values 0 and 0x20 release the Knight. A trigger's hold is set after this test; set
    // before it, frame 0 would clear the hold at once when there is no fade.
    if ((w.fade & 0xDF) == 0) w.bits &= static_cast<std::uint16_t>(~world_bit::knight_held);
    if (n == 0 && !talk) {
      w.actors[actor].flags |= actor_flag::busy;
      w.bits |= world_bit::knight_held;
    }
    if (s.baby) follow_baby(w);
    update_actors(w);
    header.fill(0);
    capture_world(w, header.data(), records);
    if (n == 0) {
      const std::uint32_t program = w.actors[actor].program_offset;
      // Returning here drops the captured frame 0, which is not yet in the report, so the failure
      // has no frames.
      if (program == 0) return scene_failure_report(s.slot, s.chunk, std::string(kNoScriptNote));
      w.bits |= world_bit::scene_running;
      w.actors[actor].facing_target = w.actors[actor].facing;
      m = new_scene_vm(w, actor);
      m.pc = program;
    }
    scene_vm_frame(m, w, in);
    capture_presentation(m, w, r, header.data());
    // The document gives a single actor count for all frames, so w.actors must keep its length
    // during the run.
    r.frame_bytes.insert(r.frame_bytes.end(), header.begin(), header.end());
    r.frame_bytes.insert(r.frame_bytes.end(), records.begin(), records.end());
    ++r.frames;
    // The scene runs on through finish_frame itself: a finish_frame of 120 gives 121 frames.
    if (m.finishing && n >= m.finish_frame) break;
  }

  // The limit shows in two ways: the loop runs out with no end recorded, or the machine ends with
  // frame_limit. Both add the same note. In the first, 9000 frames give an ending frame of 8999.
  if (m.end.kind == end_kind::none) {
    r.ending = {ending::Timeout{}};
    r.ending_frame = r.frames == 0 ? 0 : r.frames - 1;
    r.notes.push_back(timeout_note(s.frame_limit));
  } else {
    r.ending = ending_of(m.end);
    r.ending_frame = m.end.frame;
    if (m.end.kind == end_kind::frame_limit) r.notes.push_back(timeout_note(s.frame_limit));
  }
  for (const TraceLine& t : m.trace) r.events.push_back({t.frame, t.at, t.op, t.name, t.note});
  for (const Cue& c : w.cues) r.cues.push_back(cue_of(c));
  r.presses = m.presses;
  for (const MenuRecord& c : m.menus) r.choices.push_back({c.frame, c.entries, c.answer});
  if (!m.objective.empty()) r.objective = m.objective;
  r.used_actors = m.used_actors;
  r.cleared_unset = m.cleared_unset;
  for (const SceneActorEntry& e : list_scene_actors(w.actors, w.data, start->records)) {
    r.actors.push_back({static_cast<std::uint32_t>(e.slot), e.record, e.party, e.name, e.has_model});
  }
  r.flags_after = list_set_flags(w, 0, w.flag_count);
  r.script = w.actors[actor].program_offset;
  r.absent = std::move(start->absent);
  r.conditions = std::move(start->conditions);
  r.scene_actor = actor;
  return r;
}

// The second run starts afresh with the added flags, since they must be set before actors are
// placed. It is not searched for further flags.
PlayReport play_scene_report(const PlaySetup& setup, const std::vector<std::uint16_t>& exclude) {
  PlayReport first = play_scene(setup);
  std::vector<InferredFlag> taken;
  const auto take = [&](std::uint16_t flag, std::string why) {
    const auto holds = [flag](const std::vector<std::uint16_t>& list) { return std::ranges::find(list, flag) != list.end(); };
    // Flag 0 is passed over. A flag offered twice keeps its first reason, so one that the scene
    // clears and that also places an actor reads "the scene clears it".
    if (flag == 0 || holds(setup.flags) || holds(exclude) ||
        std::ranges::any_of(taken, [&](const InferredFlag& f) { return f.flag == flag; })) {
      return;
    }
    taken.push_back({flag, std::move(why)});
  };
  for (const std::uint16_t f : first.cleared_unset) take(f, "the scene clears it");
  if (!first.conditions.empty()) {
    // The scene's own actor comes first. Repeats in used_actors do no harm, since take drops a
    // flag it already has.
    std::vector<std::uint64_t> walk{first.scene_actor};
    walk.insert(walk.end(), first.used_actors.begin(), first.used_actors.end());
    for (const std::uint64_t i : walk) {
      if (i >= first.absent.size() || first.absent[i] == 0 || i >= first.conditions.size()) continue;
      const script::LadderCondition& c = first.conditions[i];
      if (c.kind != 1) continue;
      const std::string name = i < first.actors.size() ? first.actors[i].name : fmt::format("actor {}", i);
      take(c.flag, "places " + name);
    }
  }
  if (taken.empty()) return first;
  PlaySetup again = setup;
  for (const InferredFlag& f : taken) again.flags.push_back(f.flag);
  // This report replaces the first one whole, so its flags_before holds the inferred flags too,
  // and inferred tells which they are.
  PlayReport second = play_scene(again);
  second.inferred = std::move(taken);
  return second;
}

}  // namespace tw::core::scene
