/*
 * Advances the preview world of a scene: the Knight, the Baby, the actors from slot 2 up and the
 * camera, all kept in one SceneWorld that the functions change in place. update_actors picks an
 * actor's place with place_by_ladder and runs its walk words with step_walker, then tests what is
 * in view through the matrix that update_camera last stored in w.camera. A walk stepped with mover
 * 0 moves nobody itself; it writes w.knight_input, which move_knight turns into a step, and
 * follow_baby trails the Knight's past positions. Angles count 4096 to a turn, with 0 along +z and
 * 1024 along +x.
 */
#include "tw-core/scene/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::core::scene {

namespace {

std::int32_t clamp_abs(std::int32_t v, std::int32_t most) { return std::clamp(v, -most, most); }

// ((to - from) & 0xFFF) taken as -2047..2048.
std::int32_t world_wrapped(std::int32_t to, std::int32_t from) {
  // The short way round: from 3840 to 256 the masked difference is 512, so the turn goes forward
  // through 0 instead of back by 3584. Exactly half a turn comes out as +2048.
  const std::int32_t d = (to - from) & 0xFFF;
  return d > 2048 ? d - 4096 : d;
}

// Stops on the goal instead of passing it, which holds only for a step that is not negative.
std::int32_t world_move_toward(std::int32_t cur, std::int32_t goal, std::int32_t step) {
  if (cur < goal) return std::min(cur + step, goal);
  if (cur > goal) return std::max(cur - step, goal);
  return cur;
}

// Heights 0 and 0xFFFF mark cells nobody can stand on, whatever y is.
bool walkable(std::uint16_t u, std::int32_t y) { return u != 0 && u != 0xFFFF && std::abs(std::int32_t{u} - y) <= 48; }

std::int16_t i16(std::int32_t v) { return static_cast<std::int16_t>(v); }

// Converting a double that does not fit is undefined in C++, and project_point can divide by a
// depth of zero, so NaN becomes 0 and values out of range take the nearest limit.
std::int32_t truncate_float(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A slot with no actor gives the origin, so a camera lock on a missing actor stays harmless to
// read.
Position actor_position(const SceneWorld& w, std::size_t i) {
  if (i >= w.actors.size()) return {0, 0, 0};
  const SceneActor& a = w.actors[i];
  return {a.x, a.y, a.z};
}

}  // namespace

// Reads past the data give 0, and data_u16 builds on this, so a word cut off by the end keeps its
// low byte. Callers that must tell a real 0 from the end ask data_has first.
std::uint8_t data_u8(const SceneWorld& w, std::uint64_t at) {
  return at < w.data.size() ? static_cast<std::uint8_t>(w.data[at]) : 0;
}
std::uint16_t data_u16(const SceneWorld& w, std::uint64_t at) {
  return static_cast<std::uint16_t>(data_u8(w, at) | (data_u8(w, at + 1) << 8));
}
bool data_has(const SceneWorld& w, std::uint64_t at, std::uint64_t length) {
  // Subtracting after the first test avoids at + length, which could wrap for a huge offset and
  // pass.
  return at <= w.data.size() && w.data.size() - at >= length;
}

SceneWorld new_scene_world(std::vector<std::uint16_t> heights, std::shared_ptr<const SceneTables> tables, Bytes data,
                           std::uint16_t chunk) {
  SceneWorld w;
  w.heights = std::move(heights);
  w.tables = std::move(tables);
  w.data = std::move(data);
  w.chunk = chunk;
  const auto profile = engine::engine_profile();
  // The cap keeps flag_count within the flag storage; without an engine profile the world gets 512
  // flags.
  w.flag_count = std::min<std::uint32_t>(profile ? profile->flag_count : 512, kMostFlags);
  return w;
}

// Gives the x and z parts of a step of length r along angle a. The table covers a quarter turn in
// 1024 steps, scaled by 4096, and index 1024 - i reads it backwards for the other axis, so it
// needs 1025 entries. Dividing after the product drops the fraction toward zero, so a slanted step
// can be slightly short.
std::pair<std::int32_t, std::int32_t> point_along(const SceneTables& t, std::uint32_t a, std::int32_t r) {
  const std::uint32_t i = a & 1023;
  std::int32_t s = t.sine[i];
  std::int32_t c = t.sine[1024 - i];
  // In the second and fourth quarters the two axes trade places. For a = 1024, i is 0 and the swap
  // puts the table's last entry in s, so the whole step goes to x.
  if ((a & 0x400) != 0) std::swap(s, c);
  const std::int32_t dx = r * ((a & 0x800) != 0 ? -s : s) / 4096;
  const std::int32_t dz = r * (((a - 1024) & 0x800) != 0 ? c : -c) / 4096;
  return {dx, dz};
}

std::int32_t sine_of(const SceneTables& t, std::uint32_t a) {
  const std::uint32_t i = a & 1023;
  const std::int32_t s = (a & 0x400) != 0 ? t.sine[1024 - i] : t.sine[i];
  return (a & 0x800) != 0 ? -s : s;
}

std::int32_t cosine_of(const SceneTables& t, std::uint32_t a) {
  const std::uint32_t i = a & 1023;
  const std::int32_t c = (a & 0x400) != 0 ? t.sine[i] : t.sine[1024 - i];
  return ((a - 1024) & 0x800) != 0 ? c : -c;
}

// Works out the smaller side over the larger, so the ratio stays within 0 to 4096 and one table
// for an eighth of a turn is enough; base and the sign then put the result in the right octant. 64
// bits keep A * 4096 from overflowing and let the lowest 32-bit value be negated.
std::int32_t direction_angle(const SceneTables& t, std::int32_t a, std::int32_t b) {
  if (a == 0 && b == 0) return 0;
  const std::int64_t A = std::abs(std::int64_t{a});
  const std::int64_t B = std::abs(std::int64_t{b});
  bool s = (b < 1) != (a < 0);
  std::int64_t q = 0;
  std::int32_t base = 0;
  if (A < B) {
    q = A * 4096 / B;
    base = b < 1 ? -1024 : 1024;
    s = !s;
  } else {
    q = B * 4096 / A;
    base = a < 0 ? (b < 1 ? -2048 : 2048) : 0;
  }
  // The ratio drops two bits to index the table: sides 1 and 2 give q 2048 and entry 512, equal
  // sides give the last entry, 1024.
  const std::size_t i = q < 4096 ? static_cast<std::size_t>(q >> 2) : 1024;
  const std::int32_t tv = t.arctangent[i];
  return base + (s ? -tv : tv);
}

std::uint16_t direction_toward(const SceneTables& t, std::int32_t dx, std::int32_t dz) {
  // Turns the result into the facing convention of point_along: for dx 100, dz 0 direction_angle
  // starts from base 0, and the 1024 added makes it +x.
  return static_cast<std::uint16_t>((direction_angle(t, dx, -dz) + 1024) & 0xFFF);
}

std::uint16_t ground_height(const SceneWorld& w, std::int32_t x, std::int32_t z, std::uint16_t fallback) {
  // The cast sends coordinates below -2048 to large numbers, so one comparison covers both edges:
  // x = -2049 becomes 65535 and gets the fallback.
  const std::int32_t gx = static_cast<std::uint16_t>(x + 2048);
  const std::int32_t gz = static_cast<std::uint16_t>(z + 2048);
  if (gx > 4095 || gz > 4095 || w.heights.size() < kGridCells) return fallback;
  // Cells are 32 units wide, 128 to a row: x 0, z 0 is column 64 of row 64, index 8256.
  return w.heights[static_cast<std::size_t>((gz >> 5) * 128 + (gx >> 5))];
}

// Moves a point of chunk `other` into the coordinates of the world's chunk. An even `other` lies
// 4096 to the side in x; an odd one lies 2048 to the side and 4096 back in z. In both cases a
// higher number means the +x side: from chunk 4, x 0 in chunk 5 becomes 2048, and in chunk 6 it
// becomes 4096.
std::pair<std::int32_t, std::int32_t> chunk_offset(std::uint16_t world_chunk, std::uint16_t other, std::int32_t x,
                                                   std::int32_t z) {
  if (world_chunk == other) return {x, z};
  if ((other & 1) != 0) {
    if (world_chunk < other) x += 4096;
    return {x - 2048, z - 4096};
  }
  if (world_chunk < other) x += 8192;
  return {x - 4096, z};
}

// Answers 0 for a free spot. For another mover it answers 1 when the Knight or the Baby is within
// the mover's box, whichever of them it is; for the Knight (mover 0) it answers the slot of the
// first actor he is too close to. Slot 0 can mean "none" because the Knight never meets himself.
std::size_t collides(const SceneWorld& w, std::int32_t x, std::int32_t z, std::size_t mover) {
  if (w.actors.empty()) return 0;
  if (mover != 0) {
    const std::int32_t h = w.tables->half_size[(mover < w.actors.size() ? w.actors[mover].size_class : 0) & 3];
    const auto inside = [&](const SceneActor& a) {
      const std::int32_t ddx = x - a.x, ddz = z - a.z;
      return -h < ddz && ddz < h && -h < ddx && ddx < h;
    };
    if (inside(w.actors[0])) return 1;
    if (mover != 1 && w.actors.size() > 1 && inside(w.actors[1])) return 1;
    return 0;
  }
  if (w.actors.size() < 3) return 0;
  const SceneActor& knight = w.actors[0];
  for (std::size_t j = 2; j < w.actors.size(); ++j) {
    const SceneActor& a = w.actors[j];
    // Only actors with both top flag bits set and a size class other than 0 stand in the Knight's
    // way; the test below also wants them to have a program.
    if (a.flags < 0xC0 || a.size_class == 0) continue;
    if (a.kind == 2 && (knight.flags & actor_flag::keeps_speed) == 0) continue;
    const std::int32_t ddx = x - a.x, ddz = z - a.z;
    // Compared as squares in 64 bits, which spares the square root and cannot overflow.
    const std::int64_t d = std::int64_t{ddx} * ddx + std::int64_t{ddz} * ddz;
    if (d < w.tables->talk_radius_sq[a.size_class & 3] && a.program_offset != 0) return j;
  }
  return 0;
}

bool flag_test(const SceneWorld& w, std::uint32_t flag) {
  // Flag 0 counts as set, which is how a ladder entry without a condition is always taken. Callers
  // where 0 means something else, such as the wait and hide words, test for it first.
  if (flag == 0) return true;
  if (flag >= w.flag_count || flag >= kMostFlags) return false;
  return (w.flags[flag / 32] >> (flag % 32) & 1u) != 0;
}

void flag_set(SceneWorld& w, std::uint32_t flag) {
  // Flag 248 cannot be set through here, though flag_clear accepts it; numbers past the world's
  // count are ignored.
  if (flag == 248 || flag >= w.flag_count || flag >= kMostFlags) return;
  w.flags[flag / 32] |= 1u << (flag % 32);
}

void flag_clear(SceneWorld& w, std::uint32_t flag) {
  if (flag >= w.flag_count || flag >= kMostFlags) return;
  w.flags[flag / 32] &= ~(1u << (flag % 32));
}

// The range excludes `to`. Flag 0 is left out even though flag_test reports it as set.
std::vector<std::uint16_t> list_set_flags(const SceneWorld& w, std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint16_t> out;
  for (std::uint32_t n = from; n < to && n < kMostFlags; ++n) {
    if (n != 0 && n < w.flag_count && (w.flags[n / 32] >> (n % 32) & 1u) != 0) out.push_back(static_cast<std::uint16_t>(n));
  }
  return out;
}

void push_cue(SceneWorld& w, std::uint16_t kind, std::uint16_t id) { w.cues.push_back({w.frame, kind, id}); }

std::vector<Position> actor_positions(const std::vector<SceneActor>& actors) {
  std::vector<Position> out;
  out.reserve(actors.size());
  for (const SceneActor& a : actors) out.emplace_back(a.x, a.y, a.z);
  return out;
}

// The mask ignores bit 0x20, so both 31 and 63 count as fully faded.
bool fully_faded(const SceneWorld& w) { return (w.fade & 0xDF) == 31; }

namespace {

// The name an actor's program gives: its first instruction with a text operand.
std::string program_name(ByteSpan data, std::uint32_t program) {
  if (program == 0) return {};
  const auto decoded = script::decode_program(data, program);
  if (!decoded) return {};
  for (const script::Instruction& ins : *decoded) {
    for (const script::Operand& o : ins.operands) {
      if (!script::is_text_kind(o.kind)) continue;
      // The first text operand decides: if it points outside the data the search ends with no name
      // instead of trying a later one.
      if (o.value < 0 || static_cast<std::uint64_t>(o.value) >= data.size()) return {};
      return text::game_text_plain_line(text::game_text_length(data, static_cast<std::size_t>(o.value)));
    }
  }
  return {};
}

}  // namespace

std::vector<SceneActorEntry> list_scene_actors(const std::vector<SceneActor>& actors, ByteSpan data,
                                               std::span<const std::uint32_t> records) {
  std::vector<SceneActorEntry> out;
  for (std::size_t i = 0; i < actors.size(); ++i) {
    SceneActorEntry e;
    e.slot = i;
    e.record = i < records.size() ? records[i] : 0;
    e.party = i < 2;
    e.has_model = actors[i].model != 255;
    if (i == 0) e.name = "Knight";
    else if (i == 1) e.name = "Baby";
    else e.name = program_name(data, actors[i].program_offset);
    // An empty name falls back to the record number, not the slot, so record 7 reads "Actor 07"
    // wherever it sits in the list.
    if (e.name.empty()) e.name = fmt::format("Actor {:02}", e.record);
    out.push_back(std::move(e));
  }
  return out;
}

// --- The Knight.

void move_knight(SceneWorld& w) {
  if (w.actors.empty() || (w.bits & world_bit::knight_held) != 0) return;
  SceneActor& k = w.actors[0];
  // The flags as they were on entry steer the whole step; only may_pass is read again from the
  // actor, because this function clears it.
  const std::uint8_t f = k.flags;
  bool read_pad = false;
  // Any of these flags makes the pad count even when the Knight is not shown. Without them a
  // hidden Knight returns here and does not even turn.
  if ((f & (actor_flag::busy | actor_flag::keeps_speed | 0x20)) != 0) {
    w.free_roam = 0;
    read_pad = true;
  } else {
    if ((f & actor_flag::shown) == 0) return;
    if ((w.bits & world_bit::scene_running) != 0) {
      read_pad = true;
    } else if ((f & actor_flag::walking) == 0) {
      w.free_roam = 1;
      k.animation = 0;
    }
  }
  if (read_pad) {
    const std::uint16_t pad = w.knight_input;
    const std::int32_t d = (pad >> 12) - 1;
    static constexpr std::int32_t kAngles[12] = {0, 1024, 512, 2048, -1, 1536, -1, 3072, 3584, -1, -1, 2560};
    // The mask keeps the eight pad values with a direction, which are the entries of kAngles other
    // than -1. Opposite directions held together fall out here.
    if (d >= 0 && d < 12 && ((0x9AF >> d) & 1) != 0) {
      // Adds the camera yaw modulo 4096. The result may lie above 4095 (1024 with yaw 1024 gives
      // 63488, whose low 12 bits are 2048), so readers of facing_target mask it.
      k.facing_target = static_cast<std::uint16_t>(kAngles[d] - ((0 - w.yaw) & 0xFFF));
      // Changing between the three moving animations keeps the frame and the blend; only a start
      // from another animation resets them.
      if (k.animation != 2 && k.animation != 3 && k.animation != 5) {
        k.animation_frame = 0;
        k.pose[3] = 0;
      }
      k.animation = (pad & 0x10) != 0 ? 3 : (k.speed < 0 ? 5 : 2);
    } else if ((f & actor_flag::walking) == 0) {
      k.animation = 0;
    }
  }
  if ((w.bits & world_bit::jump_holds) != 0) return;
  if (k.animation == 2 || k.animation == 3 || k.animation == 5) {
    std::int32_t g = k.speed;
    // The animation sets the speed, 6, 12 or -6, unless a script or a walk holds it. A negative
    // speed sends the step backwards while the facing stays.
    if ((f & (actor_flag::keeps_speed | actor_flag::walking)) == 0) g = k.animation == 2 ? 6 : k.animation == 3 ? 12 : -6;
    k.speed = static_cast<std::int8_t>(g);
    auto [dx, dz] = point_along(*w.tables, k.facing_target, g);
    const std::int32_t x = k.x, z = k.z, y = k.y;
    const auto cell_ok = [&](std::int32_t cx, std::int32_t cz) { return walkable(ground_height(w, cx, cz, i16(y)), y); };
    const std::int32_t nx = x + dx, nz = z + dz;
    std::int32_t sx = dx, sz = dz;
    if ((f & actor_flag::keeps_speed) == 0) {
      // When the cell 32 units beyond the step is blocked, the step is changed to end on a cell
      // edge 32 units clear of it: from x 100 with dx -6, (94 + 32) & ~31 is 96, so sx is -4. The
      // other direction and the z axis work alike.
      if (dx < 0) sx = cell_ok(nx - 32, nz) ? dx : ((nx + 32) & ~31) - x;
      else if (dx > 0) sx = cell_ok(nx + 32, nz) ? dx : (nx & ~31) - x;
      else sx = 0;
      if (dz < 0) sz = cell_ok(nx, nz - 32) ? dz : ((z + dz + 32) & ~31) - z;
      else if (dz > 0) sz = cell_ok(nx, nz + 32) ? dz : ((z + dz + 32) & ~31) - z - 32;
      else sz = 0;
    }
    const bool x_corrected = sx != dx, z_corrected = sz != dz;
    // A move along one axis also keeps 32 units clear at its sides. With z 100, a blocked cell at
    // z - 32 pushes him to 128 and one at z + 32 pushes him back to 96; when both are blocked the
    // second wins.
    if (dz == 0 && sx != 0) {
      const std::int32_t r = (z >> 5) * 32 - z;
      sz = 0;
      if (!cell_ok(x + sx, z - 32)) sz = r + 32;
      if (!cell_ok(x + sx, z + 32)) sz = r;
    } else if (dx == 0 && sz != 0) {
      const std::int32_t r = (x >> 5) * 32 - x;
      sx = 0;
      if (!cell_ok(x - 32, z + sz)) sx = r + 32;
      if (!cell_ok(x + 32, z + sz)) sx = r;
    }
    // When only one axis is left, he turns to face along it, and if that axis was free its step is
    // taken again at full speed. So a slanted step of 6 whose x part is blocked slides 6 along z
    // instead of its shorter z part. Animation 5 is left out, so walking backwards does not turn
    // him.
    if (k.animation != 5 && ((sx == 0) != (sz == 0))) {
      bool corrected = false;
      if (sx == 0) {
        k.facing_target = sz < 0 ? 2048 : 0;
        corrected = z_corrected;
      } else {
        k.facing_target = sx < 0 ? 3072 : 1024;
        corrected = x_corrected;
      }
      if (!corrected) std::tie(sx, sz) = point_along(*w.tables, k.facing_target, g);
    }
    const bool keeps = (f & actor_flag::keeps_speed) != 0;
    const std::int32_t m = keeps ? dz : std::int32_t{ground_height(w, x + sx, z + sz, i16(y))} - y;
    if ((sx != 0 || sz != 0) && std::abs(m) <= 32) {
      const std::size_t in_way = collides(w, x + sx, z + sz, 0);
      if ((k.flags & actor_flag::may_pass) != 0 || in_way == 0) {
        // The permit lets him out of an actor he already overlaps and ends with the first step
        // that lands clear, after which actors block him again.
        if ((k.flags & actor_flag::may_pass) != 0 && in_way == 0) k.flags &= ~actor_flag::may_pass;
        // Height follows the ground by at most the speed per call: 20 units up at speed 6 take
        // four calls.
        if (!keeps) k.y = i16(y + clamp_abs(m, std::abs(g)));
        k.x = i16(x + sx);
        k.z = i16(z + sz);
      }
    }
  }
  // Turns at most 256 a call along the shorter way: from 0 to 3072 the difference is -1024, so the
  // first turn is -256. This runs even when the step was blocked.
  const std::int32_t t = clamp_abs(((k.facing_target - k.facing + 2047) & 0xFFF) - 2047, 256);
  k.facing = static_cast<std::uint16_t>(k.facing + t);
}

// The reverse of the pad reading in move_knight, so a walk can steer the Knight through the same
// movement code. A facing target of 1024 with yaw 0 gives index 2 and pad 0x2000, which
// move_knight turns back into 1024. Angles between the eight directions drop to the lower one, and
// speeds from 12 up add the bit that selects animation 3.
std::uint16_t knight_input_from_facing(const SceneWorld& w) {
  if (w.actors.empty()) return 0;
  static constexpr std::uint16_t kPads[8] = {0x1000, 0x3000, 0x2000, 0x6000, 0x4000, 0xC000, 0x8000, 0x9000};
  const SceneActor& k = w.actors[0];
  const std::uint16_t pad = kPads[((static_cast<std::uint16_t>(k.facing_target - w.yaw)) >> 9) & 7];
  return static_cast<std::uint16_t>(pad | (k.speed > 11 ? 0x10 : 0));
}

// --- Walkers and ladders.

void step_walker(SceneWorld& w, std::size_t j, std::size_t mover) {
  if (j >= w.actors.size()) return;
  SceneActor& a = w.actors[j];
  const auto final_turn = [&](std::uint16_t toward) {
    a.facing = static_cast<std::uint16_t>(a.facing + clamp_abs(world_wrapped(toward, a.facing), 128));
  };
  // A busy actor keeps turning toward its target, but its walk stands still until the flag is
  // cleared.
  if ((a.flags & actor_flag::busy) != 0) {
    final_turn(a.facing_target);
    return;
  }
  // Words that take no time run on within one call. The limit ends walks such as a lone 0x4000,
  // which would otherwise jump to itself forever.
  for (int taken = 0; taken < kWalkWordsMost; ++taken) {
    const std::uint64_t at = a.walk_pointer + 2u * a.walk_index;
    if (!data_has(w, at, 2)) break;
    const std::uint16_t word = data_u16(w, at);
    if ((word >> 8) >= 0xF0) break;
    const std::uint32_t c = word >> 12, n = word & 0xFFF, g = word & 0xFF;
    bool stop = false;
    switch (c) {
      case 0:
        // Word 0 must be caught before flag_test, which calls flag 0 set and would let the walk
        // run past its end.
        if (n != 0 && flag_test(w, n)) ++a.walk_index;
        else stop = true;
        break;
      case 1:
        // The angle comes in eighths of a turn: 0x1002 gives 1024, and 8 wraps to 0. The call
        // stops here so that facing_target takes the new heading below; the next walk word then
        // waits until the facing has caught up.
        a.heading = static_cast<std::uint16_t>((g * 512) & 0xFFF);
        a.walk_count = 0;
        ++a.walk_index;
        stop = true;
        break;
      case 2: {
        // Testing the count first lets a finished walk go on to the next word in the same call,
        // and a walk of 0 steps costs nothing.
        if (a.walk_count >= n) {
          ++a.walk_index;
          a.walk_count = 0;
          w.knight_input = 0;
          break;
        }
        if ((a.facing & 0xFFF) != (a.facing_target & 0xFFF)) {
          stop = true;
          break;
        }
        stop = true;
        if (mover != 0) {
          // With a negative speed the step goes opposite to the facing. Speed 0 gives a step of no
          // length that still counts, which makes the word a pause of n calls.
          const std::uint32_t toward = a.speed <= 0 ? a.facing_target + 2048u : a.facing_target;
          const auto [dx, dz] = point_along(*w.tables, toward, std::abs(std::int32_t{a.speed}));
          const std::int32_t nx = a.x + dx, nz = a.z + dz;
          const std::size_t in_way = collides(w, nx, nz, mover);
          // A blocked step is not counted, so the walker waits and still covers the full distance
          // once the way is free.
          if ((a.flags & actor_flag::may_pass) != 0 || in_way == 0) {
            ++a.walk_count;
            a.x = i16(nx);
            a.z = i16(nz);
            if (in_way == 0) a.flags &= ~actor_flag::may_pass;
          }
          if ((a.flags & actor_flag::on_screen) != 0 && (a.kind & 0x40) == 0) a.y = i16(ground_height(w, a.x, a.z, a.y));
        } else {
          // The Knight's steps count here whether or not move_knight then gets him anywhere, so an
          // obstacle shortens his walk.
          ++a.walk_count;
          if (a.speed == 0) {
            w.knight_input = 0;
          } else {
            w.knight_input = knight_input_from_facing(w);
            if (a.speed < 0) a.y = i16(ground_height(w, a.x, a.z, a.y));
          }
        }
        break;
      }
      case 3:
        // Both fields are set because the end of this function puts the idle animation back
        // whenever the two differ.
        a.idle_animation = a.animation = static_cast<std::uint8_t>(g);
        a.animation_frame = 0;
        ++a.walk_index;
        break;
      case 4:
        a.walk_index = 0;
        a.walk_count = 0;
        break;
      case 6:
        a.speed = static_cast<std::int8_t>(-static_cast<std::int32_t>(g));
        ++a.walk_index;
        break;
      case 7:
        // While the flag is clear the actor is shown and the walk goes on. Otherwise it is hidden
        // and the index stays, so the same word is tested again on the next call and the actor
        // returns once the flag clears; 0x7000 has no flag to wait for and hides it for good.
        if (n != 0 && !flag_test(w, n)) {
          a.flags |= actor_flag::shown;
          ++a.walk_index;
        } else {
          a.flags &= static_cast<std::uint8_t>(~(actor_flag::shown | actor_flag::on_screen));
          stop = true;
        }
        break;
      case 8:
        a.speed = static_cast<std::int8_t>(g);
        ++a.walk_index;
        break;
      case 9:
        // Waits on this word until the actor is on screen, then marks both it and the Knight busy.
        // Later words may still run in this call; the next one only turns the actor.
        if ((a.flags & actor_flag::on_screen) == 0) {
          stop = true;
          break;
        }
        a.flags |= actor_flag::busy;
        w.actors[0].animation = 0;
        w.actors[0].flags |= actor_flag::busy;
        ++a.walk_index;
        break;
      case 11:
        // State 1 asks update_actors to place the actor again from its ladder. Without the flag
        // the walk merely starts over from its first word.
        if (n == 0 || flag_test(w, n)) a.ladder_state = 1;
        a.walk_index = 0;
        a.walk_count = 0;
        stop = true;
        break;
      case 12:
      case 13:
      case 14: {
        std::uint16_t& angle = c == 12 ? a.part_angle1 : c == 13 ? a.facing : a.part_angle2;
        const auto goal = static_cast<std::uint16_t>(n * 512);
        if ((angle & 0xFFF) == (goal & 0xFFF)) {
          ++a.walk_index;
        } else if (a.speed != 0) {
          angle = static_cast<std::uint16_t>(angle + clamp_abs(world_wrapped(goal, angle), std::abs(std::int32_t{a.speed})));
        } else {
          angle = goal;
        }
        // Leaves before the final turn, which would pull a facing set by word 13 back toward the
        // old heading. The index moves on only in the call that finds the angle reached, even when
        // speed 0 set it at once.
        return;
      }
      default:  // 5, 10, 15
        stop = true;
        break;
    }
    if (stop) break;
  }
  a.facing_target = a.heading;
  // The Knight's facing and animation belong to move_knight, so a walk that drives him stops short
  // of both.
  if (mover == 0) return;
  if (a.idle_animation != a.animation) {
    a.animation = a.idle_animation;
    a.animation_frame = 0;
  }
  final_turn(a.heading);
}

// Finds the first entry whose flag is set and applies it. An ordinary entry holds the flag word,
// x, y, z, the facing and then the walk words, and answers 0; -1 means no ordinary placement was
// made. `value` matters only for entries marked 10000, which answer whether it equals the actor's
// chunk.
std::int32_t place_by_ladder(SceneWorld& w, std::size_t j, std::int32_t value) {
  if (j >= w.actors.size()) return -1;
  SceneActor& a = w.actors[j];
  if (a.ladder_offset == 0) return -1;
  const auto s16 = [&](std::uint64_t at) { return static_cast<std::int16_t>(data_u16(w, at)); };
  std::uint64_t p = a.ladder_offset;
  for (int tried = 0; tried < kLadderEntriesMost && data_has(w, p, 2); ++tried) {
    const std::uint32_t flag = data_u16(w, p) & 0xFFF;
    if (flag_test(w, flag)) {
      const std::int16_t v = s16(p + 2);
      // This value in place of x marks a special entry. An actor whose low kind bits are 3 is
      // placed from the words after the marker; others are hidden in state 3 with their walk set
      // to those words, which update_actors keeps running.
      if (v == 0x7FFF) {
        if ((a.kind & 0x0F) != 3) {
          a.ladder_state = 3;
          a.flags &= ~actor_flag::shown;
          a.walk_pointer = p + 4;
          a.walk_index = 0;
          return -1;
        }
        a.kind = 15;
        a.flags |= actor_flag::shown;
        a.x = s16(p + 4);
        a.y = s16(p + 6);
        a.z = s16(p + 8);
        a.facing = a.facing_target = a.heading = data_u16(w, p + 10);
        a.walk_pointer = p + 12;
        a.walk_index = 0;
        return -1;
      }
      if (v == 10000) {
        const std::int32_t result = value == a.chunk ? 1 : 0;
        a.walk_pointer = p + 2 + 2 * static_cast<std::uint64_t>(result);
        return result;
      }
      a.flags = a.model == 255 ? 0xC0 : 0x40;
      a.x = v;
      a.y = s16(p + 4);
      a.z = s16(p + 6);
      a.facing = a.facing_target = a.heading = data_u16(w, p + 8);
      a.part_angle1 = 0;
      a.walk_pointer = p + 10;
      a.walk_index = 0;
      return 0;
    }
    // The next entry: the first word after the flag word whose high nibble is 0xA.
    std::uint64_t q = p + 2;
    while (data_has(w, q, 2) && (data_u16(w, q) >> 12) != 0xA) q += 2;
    // When no further entry is found, q has run to the end of the data and the loop test fails,
    // leading to the hidden state below.
    p = q;
  }
  a.ladder_state = 3;
  a.flags &= ~actor_flag::shown;
  return -1;
}

// --- The Baby.

void start_baby_trail(SceneWorld& w) {
  if (w.actors.size() < 2) return;
  const SceneActor& k = w.actors[0];
  const SceneActor& b = w.actors[1];
  for (int i = 0; i < 20; ++i) {
    // Slots 0 to 8 hold the Baby's own spot and slots 9 to 19 lead toward the Knight in twelfths:
    // with the Knight 120 units away in x they lie at 10 to 110. The Baby thus starts without a
    // jump.
    const std::int32_t h = i < 9 ? 0 : i - 8;
    w.trail[static_cast<std::size_t>(i)] = {i16(b.x + h * (k.x - b.x) / 12), i16(b.y + h * (k.y - b.y) / 12),
                                            i16(b.z + h * (k.z - b.z) / 12)};
    w.trail_facing[static_cast<std::size_t>(i)] = b.facing;
  }
  w.knight_last = {k.x, k.y, k.z};
  w.trail_facing[20] = k.facing;
}

void follow_baby(SceneWorld& w) {
  if (w.actors.size() < 2) return;
  SceneActor& k = w.actors[0];
  SceneActor& b = w.actors[1];
  if ((w.bits & world_bit::walk_moves_baby) != 0) {
    b.facing = static_cast<std::uint16_t>((b.facing + clamp_abs(world_wrapped(b.facing_target, b.facing), 256)) & 0xFFF);
    // follow_baby places the Baby from slot 8, so while a script walk moves it that slot is kept
    // at its real position; otherwise it would jump back when the walk ends.
    w.trail[8] = {b.x, b.y, b.z};
    return;
  }
  std::tie(b.x, b.y, b.z) = w.trail[8];
  // The trail moves only when the Knight does, so the Baby stops behind him instead of catching
  // up.
  if (Position{k.x, k.y, k.z} == w.knight_last) {
    if ((b.flags & actor_flag::walking) == 0) b.animation = 0;
    return;
  }
  b.animation = k.animation;
  b.facing = w.trail_facing[8];
  std::rotate(w.trail.begin(), w.trail.begin() + 1, w.trail.end());
  // The oldest point, rotated to the end, is overwritten by the Knight's previous position. That
  // point reaches slot 8 after eleven more shifts and is used by the moving call after that.
  w.trail[19] = w.knight_last;
  std::rotate(w.trail_facing.begin(), w.trail_facing.begin() + 1, w.trail_facing.end());
  w.knight_last = {k.x, k.y, k.z};
  // Slot 20 holds the facing that goes with knight_last; the next shift brings both to slot 19,
  // which keeps positions and facings in step.
  w.trail_facing[20] = k.facing;
}

// --- The camera.

void update_camera(SceneWorld& w) {
  if (w.actors.empty()) return;
  const SceneTables& t = *w.tables;
  const SceneActor& k = w.actors[0];
  Position focus{k.x, k.y, k.z};
  // A lock of 0 follows the Knight and eases the distance, 1 to 127 looks at that slot, and from
  // 128 up the low seven bits name the slot and the yaw and pitch are also aimed along the line
  // between it and the Knight.
  if (w.focus_lock == 0) {
    if ((k.flags & actor_flag::busy) != 0) {
      if (w.camera_distance > 1800) w.camera_distance = i16(w.camera_distance - w.distance_step);
    } else if ((w.snap_mask & 0x1F) != 0 || w.camera_distance >= w.home_distance - w.distance_step) {
      w.camera_distance = w.home_distance;
    } else {
      w.camera_distance = i16(w.camera_distance + w.distance_step);
    }
  } else if (w.focus_lock < 128) {
    focus = actor_position(w, w.focus_lock);
  } else {
    focus = actor_position(w, w.focus_lock & 0x7F);
    const auto [fx, fy, fz] = focus;
    const std::int32_t ddz = fz - k.z, ddx = k.x - fx;
    w.yaw = static_cast<std::uint16_t>(ddz == 0 && ddx == 0 ? 1024 : direction_angle(t, ddz, ddx) + 1024);
    const double hx = fx - k.x, hz = fz - k.z;
    const std::int32_t d = truncate_float(std::sqrt(hx * hx + hz * hz));
    const std::int32_t dy = fy - k.y;
    w.pitch = static_cast<std::uint16_t>(dy == 0 && d == 0 ? 0 : -direction_angle(t, dy, d));
  }
  const std::int64_t s1 = sine_of(t, w.pitch), c1 = cosine_of(t, w.pitch);
  const std::int64_t s2 = sine_of(t, w.yaw), c2 = cosine_of(t, w.yaw);
  const std::int64_t s3 = sine_of(t, w.roll), c3 = cosine_of(t, w.roll);
  // Each product drops back to a scale of 4096 at once, rounding down. Rounding makes -m(a, b)
  // differ from m(-a, b): for 1 and 1 the first is 0 and the second -1, so regrouping the terms
  // changes the matrix.
  const auto m = [](std::int64_t a, std::int64_t b) { return (a * b) >> 12; };
  std::array<std::int32_t, 9> r{};
  r[0] = static_cast<std::int32_t>(m(m(s3, s2), s1) + m(c3, c2));
  r[1] = static_cast<std::int32_t>(-m(s3, c1));
  r[2] = static_cast<std::int32_t>(m(m(s3, c2), s1) - m(c3, s2));
  r[3] = static_cast<std::int32_t>(m(s3, c2) - m(m(c3, s2), s1));
  r[4] = static_cast<std::int32_t>(m(c1, c3));
  r[5] = static_cast<std::int32_t>(-(m(s3, s2) + m(m(c3, c2), s1)));
  r[6] = static_cast<std::int32_t>(m(c1, s2));
  r[7] = static_cast<std::int32_t>(s1);
  r[8] = static_cast<std::int32_t>(m(c1, c2));
  const auto [fx, fy, fz] = focus;
  // The target values are offsets from the focus, not world positions; ease_camera_to stores them
  // relative to the Knight.
  const std::int64_t p[3] = {-(std::int64_t{fx} + w.target_x), -(std::int64_t{fy} + w.target_y),
                             -(std::int64_t{fz} + w.target_z)};
  const auto dot = [&](int row) { return (r[row * 3] * p[0] + r[row * 3 + 1] * p[1] + r[row * 3 + 2] * p[2]) >> 12; };
  CameraOutput& out = w.camera;
  out.rows = r;
  out.t = {static_cast<std::int32_t>(w.camera_offset_x + dot(0)), static_cast<std::int32_t>(w.camera_offset_y + dot(1)),
           static_cast<std::int32_t>(w.camera_distance + dot(2))};
  for (std::size_t i = 0; i < 9; ++i) out.rotation[i] = static_cast<float>(r[i]) / 4096.0f;
  for (std::size_t i = 0; i < 3; ++i) out.translation[i] = static_cast<float>(out.t[i]);
  for (std::size_t c = 0; c < 3; ++c) {
    // The eye is the translation taken back through the transposed rotation, which for a rotation
    // is its inverse.
    out.eye[c] = -(out.rotation[c] * out.translation[0] + out.rotation[3 + c] * out.translation[1] +
                   out.rotation[6 + c] * out.translation[2]);
  }
  out.projection = static_cast<float>(w.projection_distance);
  // x takes the low half and y the high half. The casts to 16 bits keep the sign of a negative x
  // out of y: -1 and 2 pack to 0x0002FFFF.
  out.shake = static_cast<std::uint16_t>(w.shake_x) | (std::uint32_t{static_cast<std::uint16_t>(w.shake_y)} << 16);
}

// Uses the matrix last stored by update_camera. Screen coordinates centre on 160, 112: 100 units
// to the right at depth 640 with projection 320 gives x 210.
Projected project_point(const SceneWorld& w, std::int32_t x, std::int32_t y, std::int32_t z) {
  const CameraOutput& c = w.camera;
  const auto row = [&](int i) {
    return static_cast<double>(c.rotation[i * 3]) * x + static_cast<double>(c.rotation[i * 3 + 1]) * y +
           static_cast<double>(c.rotation[i * 3 + 2]) * z + static_cast<double>(c.translation[i]);
  };
  const double depth = row(2);
  const double h = c.projection;
  Projected out;
  // With a projection distance that is not negative this also covers points at or behind the eye,
  // where x and y mean nothing; callers must look at too_near as well.
  out.too_near = h >= 2 * depth;
  out.x = truncate_float(160.0 + row(0) * h / depth);
  out.y = truncate_float(112.0 + row(1) * h / depth);
  return out;
}

// Meant to be called each frame until it answers false: true means the offsets have not reached
// the goal yet.
bool ease_camera_to(SceneWorld& w, std::uint16_t chunk, std::int32_t x, std::int32_t h, std::int32_t z, bool ease) {
  if (w.actors.empty()) return false;
  std::tie(x, z) = chunk_offset(w.chunk, chunk, x, z);
  const SceneActor& k = w.actors[0];
  // Cut to 16 bits like the stored targets, so the comparison at the end can become equal.
  const std::int32_t dx = i16(x - k.x), dh = i16(h - k.y), dz = i16(z - k.z);
  if (ease && !fully_faded(w)) {
    std::int32_t cx = w.target_x, ch = w.target_y, cz = w.target_z;
    const std::int32_t ax = std::abs(dx), az = std::abs(dz);
    if (dx == 0 && dz == 0) {
      cx = dx;
      cz = world_move_toward(cz, 0, 18);
    } else if (dz == 0) {
      cx = world_move_toward(cx, dx, 18);
      cz = dz;
    } else {
      const bool x_leads = ax >= az;
      const std::int32_t lead = x_leads ? ax : az, other = x_leads ? az : ax;
      std::int32_t& lc = x_leads ? cx : cz;
      std::int32_t& oc = x_leads ? cz : cx;
      const std::int32_t lt = x_leads ? dx : dz, ot = x_leads ? dz : dx;
      lc = world_move_toward(lc, lt, 18);
      // The longer axis moves 18 a call and the shorter one a matching fraction, so both arrive
      // together: for 300 and 100 the steps are 18 and 6, and from 0 each needs 17 calls. Past a
      // ratio of 18 the short step would be 0 and never arrive, so that axis is set at once.
      const std::int32_t q = other == 0 ? 0 : lead / other;
      const std::int32_t step = q == 0 ? 0 : 18 / q;
      if (other == 0 || q > 18 || step == 0) oc = ot;
      else oc = world_move_toward(oc, ot, step);
    }
    ch = world_move_toward(ch, dh, 16);
    w.target_x = i16(cx);
    w.target_y = i16(ch);
    w.target_z = i16(cz);
  } else {
    // Behind a full fade the jump cannot be seen, so easing is skipped even when asked for.
    w.target_x = i16(dx);
    w.target_y = i16(dh);
    w.target_z = i16(dz);
  }
  return w.target_x != dx || w.target_y != dh || w.target_z != dz;
}

// --- Every actor's frame.

void update_actors(SceneWorld& w) {
  for (std::size_t j = 0; j < w.actors.size(); ++j) {
    SceneActor& a = w.actors[j];
    a.drawn = 0;
    if (j >= 2) {
      if (w.chunk > 324 && a.chunk != w.chunk) continue;
      // A newly placed actor is held back until its spot is out of view or the screen is fully
      // faded, so it does not appear before the player's eyes.
      const auto release_test = [&] {
        const Projected p = project_point(w, a.x, a.y, a.z);
        const std::int32_t right = w.free_roam != 0 ? 561 : 369;
        if (p.too_near || p.y < -48 || p.y > 272 || p.x < -48 || p.x >= right || fully_faded(w)) a.ladder_state = 0;
      };
      if (a.ladder_state == 0) {
        step_walker(w, j, j);
      } else if (a.ladder_state == 1) {
        // An actor on screen is not placed again until it has left the view.
        if ((a.flags & actor_flag::on_screen) == 0) {
          place_by_ladder(w, j, -1);
          // place_by_ladder may have set state 3, which must stay; only an actor still in state 1
          // goes on to wait for its release.
          if (a.ladder_state == 1) a.ladder_state = 2;
          if (a.ladder_state == 2) release_test();
        }
      } else if (a.ladder_state == 2) {
        release_test();
      } else {
        // State 3 keeps walking without being drawn, so a start-over word can still send it back
        // to the ladder.
        step_walker(w, j, j);
        continue;
      }
      if (a.chunk != w.chunk) {
        a.flags = static_cast<std::uint8_t>((a.flags | actor_flag::other_chunk) & ~actor_flag::on_screen);
        continue;
      }
      a.flags &= ~actor_flag::other_chunk;
    }
    if ((a.flags & actor_flag::shown) == 0) continue;
    if (a.pose_set != 255 && (a.kind & 0x0F) != 1) {
      std::size_t k = a.animation_frame;
      // pose[3] at 0 means the last blend has finished, so the next animation frame is due. Its
      // low byte names the pose to blend to and its high byte the weight added per drawn call.
      if (a.pose[3] == 0 && a.animation < a.animations.size() && !a.animations[a.animation].empty()) {
        const Animation& anim = a.animations[a.animation];
        ++k;
        // Past the last frame the animation wraps: with 4 frames, k goes from 3 to 4, frame 0 is
        // used and k is set back to 0.
        const std::uint16_t frame = k < anim.size() ? anim[k] : anim[0];
        a.pose[1] = static_cast<std::uint8_t>(frame & 0xFF);
        a.pose[2] = static_cast<std::uint8_t>(frame >> 8);
        if (k >= anim.size()) k = 0;
      }
      a.animation_frame = static_cast<std::uint8_t>(k);
      if (j < 2 && a.animation == 3 && a.pose[3] == 0) {
        if (j == 1 && k == 1) push_cue(w, 0, 10);
        if (j == 0 && (k == 0 || k == 4) && (w.bits & 0x0006) == 0) push_cue(w, 0, k == 0 ? 5 : 6);
      }
    }
    // An actor waiting for its release is posed but neither drawn nor marked on screen.
    if (a.ladder_state == 2 || a.model == 255) continue;
    const Projected p = project_point(w, a.x, a.y, a.z);
    const bool off = w.free_roam != 0 ? (p.x < -40 || p.x > 360) : (p.x < -60 || p.x > 380);
    if (p.too_near || off || p.y < -40 || p.y > 300) {
      // Only slots from 2 up lose the mark; the Knight and the Baby keep it when they leave the
      // view.
      if (j >= 2) a.flags &= ~actor_flag::on_screen;
      continue;
    }
    a.flags |= actor_flag::on_screen;
    if ((a.kind & 0x0F) != 1) {
      if (a.pose_set != 255 && a.pose[1] != a.pose[0]) {
        const std::int32_t weight = a.pose[3] + a.pose[2];
        // The blend is complete at 256: a step of 64 reaches it on the fourth call, and the target
        // pose then becomes the current one. Smaller sums fit the byte they are stored in.
        if (weight >= 256) {
          a.pose[0] = a.pose[1];
          a.pose[3] = 0;
        } else {
          a.pose[3] = static_cast<std::uint8_t>(weight);
        }
      }
      a.drawn = 1;
    }
  }
}

}  // namespace tw::core::scene
