/*
 * Records what a PlayStation game draws in each tick by reading the emulated CPU, GTE and memory
 * whenever a hooked address is reached. capture_hook picks a handler by entry index: the tick
 * start opens a pending record, the draw hooks fill it, and the tick end moves it to the completed
 * list. Draw hooks outside a tick are ignored. Within a tick order matters, since a mesh joins the
 * latest chunk draw and the first chunk or sky cell draw fixes the camera and projection.
 */
#include "scene/capture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::scene {

namespace {

constexpr std::uint32_t kScratchpad = 0x1F800000;
constexpr std::uint32_t kCameraMatrix = 0x1F800098;

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit an
// int.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

FixedTransform matrix_at(const HookContext& ctx, std::uint32_t address) {
  return matrix_from_bytes(hook_read_bytes(ctx, address, 32));
}

std::uint32_t gte_control(const HookContext& ctx, std::uint32_t reg) {
  return corvane::gte_read_control(ctx.cpu.gte, reg);
}

// Replaces any record still pending, so a tick that never reached its end is dropped without using
// up an index. Display mode 2 marks the projection as not yet captured, and capture_projection
// relies on it. Clearing npc_valid keeps an NPC noted in an earlier tick from counting in this
// one.
void open_tick(CaptureState& state, const HookContext& ctx) {
  const std::vector<std::uint8_t> pad = hook_read_bytes(ctx, kScratchpad, 256);
  CaptureRecord r;
  r.tick_index = state.ticks_completed;
  r.frame_number = state.frame_number;
  r.display_mode = 2;
  r.tick_start_word = u32_at(pad, 0xEC);
  r.area_word = u16_at(pad, 0xE8);
  r.tick_start_byte = pad[0x43];
  state.pending = std::move(r);
  state.npc_valid = 0;
}

void close_tick(CaptureState& state, const HookContext& ctx) {
  if (!state.pending) return;
  CaptureRecord r = std::move(*state.pending);
  // A moved-from optional still holds a value, so without the reset later draw hooks would go on
  // writing into it.
  state.pending.reset();
  r.actor_table = hook_read_bytes(ctx, kActorTableAddress, kActorTableBytes);
  r.tick_end_words = {hook_read_u32(ctx, 0x801CE80C), hook_read_u32(ctx, 0x801D732C), hook_read_u32(ctx, 0x801FDAEC)};
  state.completed.push_back(std::move(r));
  ++state.ticks_completed;
}

// Sum of the absolute components. Negating as unsigned also handles the lowest int32, whose
// magnitude 2147483648 has no signed form, and the 64-bit sum cannot overflow.
std::uint64_t distance(const Vec3i& q) {
  std::uint64_t d = 0;
  for (std::int32_t v : q) {
    const auto u = static_cast<std::uint32_t>(v);
    d += v < 0 ? std::uint64_t{0u - u} : std::uint64_t{u};
  }
  return d;
}

Vec3i vec3i_at(const HookContext& ctx, std::uint32_t address) {
  const std::vector<std::uint8_t> b = hook_read_bytes(ctx, address, 12);
  return {static_cast<std::int32_t>(u32_at(b, 0)), static_cast<std::int32_t>(u32_at(b, 4)),
          static_cast<std::int32_t>(u32_at(b, 8))};
}

void capture_chunk_draw(CaptureRecord& record, const HookContext& ctx) {
  // The mask drops the segment bits. An address below 0x10000 wraps to a huge value, so the one
  // comparison rejects both sides of the range. Its length is 4 x 0x2E000, giving slots 0 to 3:
  // argument 0x8003E000 leaves 0x2E000, slot 1.
  const std::uint32_t h = (hook_argument(ctx, 0) & 0x1FFFFFFFu) - 0x10000u;
  if (h > 0xB7FFF) return;
  const auto slot = static_cast<std::uint8_t>(h / 0x2E000);
  const std::uint16_t chunk_id = hook_read_u16(ctx, 0x801CE800 + 2u * slot);
  const FixedTransform t = read_gte_transform(ctx.cpu.gte);
  const FixedTransform m = matrix_at(ctx, kCameraMatrix);
  if (record.display_mode == 2) capture_projection(record, ctx, m);
  // The chunk's offset from the camera's chunk is not read directly but inferred: each candidate
  // goes through the camera matrix, and the one landing nearest the translation in the GTE wins.
  // On a tie the earlier candidate stays, so the zero offset comes first.
  const std::array<Vec3i, 7> candidates{Vec3i{0, 0, 0},         Vec3i{-2048, 0, 4096},        Vec3i{-2048, 0, -4096},
                                        Vec3i{2048, 0, 4096},   Vec3i{2048, 0, -4096},        vec3i_at(ctx, 0x8017544C),
                                        vec3i_at(ctx, 0x8017545C)};
  Vec3i origin = candidates[0];
  std::uint64_t best = UINT64_MAX;
  for (const Vec3i& p : candidates) {
    const Vec3i moved = transform_point_fixed(m, p);
    Vec3i q{};
    for (std::size_t k = 0; k < 3; ++k) {
      // Subtracting as unsigned wraps where a signed difference could overflow.
      q[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(moved[k]) - static_cast<std::uint32_t>(t.translation[k]));
    }
    const std::uint64_t d = distance(q);
    if (d < best) {
      best = d;
      origin = p;
    }
  }
  record.chunks.push_back(ChunkDraw{{}, t, origin, chunk_id, slot});
}

void capture_chunk_mesh(CaptureRecord& record, const HookContext& ctx) {
  // Meshes count only when the call came from the chunk draw function hooked at this same address,
  // and they need a chunk draw to belong to.
  if (record.chunks.empty() || !called_from(ctx, 0x801E080C, 0x100)) return;
  ChunkDraw& draw = record.chunks.back();
  const std::uint32_t group = kseg0(hook_argument(ctx, 0));
  // The first field is the group's offset inside its slot: 0x8003E100 in slot 1 gives 0x100.
  record.chunks.back().meshes.push_back(ChunkMesh{group - 0x80010000u - draw.slot * 0x2E000u, draw.chunk_id, 0, group,
                                                  kseg0(hook_argument(ctx, 1))});
}

// Kept in the state and not in the record; a later NPC overwrites it.
void note_npc(CaptureState& state, const HookContext& ctx) {
  state.npc_valid = 1;
  state.npc_record = hook_argument(ctx, 0);
  state.npc_id = static_cast<std::uint16_t>(hook_argument(ctx, 1));
  state.npc_tmd_address = kseg0(hook_argument(ctx, 2));
}

void capture_flames(CaptureRecord& record, CaptureState& state, const HookContext& ctx) {
  const std::uint32_t table = hook_read_u32(ctx, 0x801FD638);
  const std::uint16_t count = hook_read_u16(ctx, 0x801FD758);
  if (table == 0) return;
  const std::uint32_t n = std::min<std::uint32_t>(count, 1024);
  const std::vector<std::uint8_t> bytes = hook_read_bytes(ctx, table, n * 16);
  std::vector<TorchFlame> flames;
  // The hash covers the table address and, for each flame kept, its index and six position bytes,
  // so a change in any of them starts a new generation.
  std::vector<std::uint8_t> hashed{static_cast<std::uint8_t>(table), static_cast<std::uint8_t>(table >> 8),
                                   static_cast<std::uint8_t>(table >> 16), static_cast<std::uint8_t>(table >> 24)};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = std::size_t{i} * 16;
    if (bytes[at + 8] != 5) continue;
    TorchFlame f;
    f.index = static_cast<std::uint16_t>(i);
    for (std::size_t k = 0; k < 3; ++k) f.position[k] = static_cast<std::int16_t>(u16_at(bytes, at + 2 * k));
    hashed.push_back(static_cast<std::uint8_t>(f.index));
    hashed.push_back(static_cast<std::uint8_t>(f.index >> 8));
    for (std::size_t k = 0; k < 6; ++k) hashed.push_back(bytes[at + k]);
    flames.push_back(f);
  }
  const std::uint64_t hash = core::edit::fnv1a(core::edit::kFnvOffsetBasis, hashed.data(), hashed.size());
  if (state.flame_hash != hash) {
    state.flame_hash = hash;
    ++state.flame_generation;
  }
  const std::uint32_t g = state.flame_generation;
  // Keys need a second pass because the generation is known only after all flames are hashed.
  // Index 3 in generation 2 gets 0x20003, and keys stay the same between ticks while the hash
  // does.
  for (TorchFlame& f : flames) {
    f.key = std::uint32_t{f.index} | (g << 16);
    record.torch_flames.push_back(f);
  }
}

void capture_vram_move(CaptureRecord& record, const HookContext& ctx) {
  const std::vector<std::uint8_t> rect = hook_read_bytes(ctx, hook_argument(ctx, 1), 8);
  VramMove m;
  for (std::size_t k = 0; k < 4; ++k) m.source[k] = static_cast<std::int16_t>(u16_at(rect, 2 * k));
  m.dest_x = static_cast<std::uint16_t>(hook_argument(ctx, 2));
  m.dest_y = static_cast<std::uint16_t>(hook_argument(ctx, 3));
  record.vram_moves.push_back(m);
}

void capture_sky_cell(CaptureRecord& record, const HookContext& ctx) {
  const FixedTransform m = matrix_at(ctx, kCameraMatrix);
  if (record.display_mode == 2) capture_projection(record, ctx, m);
  // The vertex and the 32 control registers are taken once per record, at its first sky cell.
  if (record.gte_captured == 0) {
    const std::vector<std::uint8_t> v = hook_read_bytes(ctx, 0x80135058, 6);
    record.sky_vertex_xy = std::uint32_t{u16_at(v, 0)} | (std::uint32_t{u16_at(v, 2)} << 16);
    record.sky_vertex_z = u16_at(v, 4);
    for (std::uint32_t r = 0; r < 32; ++r) record.gte_control[r] = gte_control(ctx, r);
    record.gte_captured = 1;
  }
  const FixedTransform t = read_gte_transform(ctx.cpu.gte);
  const std::vector<std::uint8_t> cells = hook_read_bytes(ctx, 0x801351E0, 100);
  const std::vector<std::uint8_t> offsets = hook_read_bytes(ctx, 0x80135048, 64);
  const auto offset_at = [&](std::uint8_t index) -> std::int32_t {
    // The table holds 32 entries of 16 bits; a larger index would read past its 64 bytes.
    return index > 31 ? 0 : static_cast<std::int16_t>(u16_at(offsets, 2u * index));
  };
  const std::uint32_t group = hook_argument(ctx, 0);
  // The 0xFF and 0xFFFF values stay when no cell matches, and the draw is recorded all the same.
  SkyCellDraw draw{t, group, hook_argument(ctx, 1), {}, 0xFF, 0xFF, 0xFFFF};
  for (std::size_t e = 0; e < 25; ++e) {
    const std::uint16_t cell = u16_at(cells, 4 * e);
    const std::uint8_t xi = cells[4 * e + 2];
    const std::uint8_t zi = cells[4 * e + 3];
    // Several cells may share a group, so the group only narrows the search; the cell is the first
    // whose offset, put through the camera matrix, equals the GTE translation exactly.
    if (hook_read_u32(ctx, 0x8001000Cu + 16u * cell) != group) continue;
    const Vec3i p{offset_at(xi), 0, -offset_at(zi)};
    if (transform_point_fixed(m, p) == t.translation) {
      draw.offset = p;
      draw.offset_x_index = xi;
      draw.offset_z_index = zi;
      draw.cell_number = cell;
      break;
    }
  }
  record.sky_cells.push_back(std::move(draw));
}

}  // namespace

// The position in this list is the index capture_hook switches on, so inserting or moving an entry
// means renumbering the cases there.
std::vector<HookEntry> capture_hook_entries() {
  return {
      hook_entry("tick start", 0x80177E48, 0x0C05ED80, false),
      hook_entry("tick end", 0x80177E50, 0x0C0666BB, false),
      hook_entry("WorldChunk_DrawObjects", 0x801E080C, 0x27BDFFE0, false),
      hook_entry("WorldChunk_DrawObjectMesh", 0x801E090C, 0xACF60204, false),
      hook_entry("Npc_DrawIfVisible", 0x801E9E90, 0x27BDFFB8, false),
      hook_entry("Field_DrawTorchFlames", 0x801EB4AC, 0x27BDFF70, false),
      hook_entry("Model_DrawParts", 0x8019DD70, std::nullopt, false),
      hook_entry("Model_DrawParts (second entry)", 0x8019DD68, std::nullopt, false),
      hook_entry("SetDrawMove", 0x801A8D48, std::nullopt, false),
      hook_entry("func_80133914 (OVR24 sky cell)", 0x80133914, 0x27BDFFD8, false),
      hook_entry("FUN_8014c97c (OVR03 lit arena)", 0x8014C97C, 0x18E0017E, false),
  };
}

HookTable build_capture_hook_table() {
  auto table = new_hook_table(capture_hook_entries());
  if (!table) {
    // The entries are fixed in the code, so an error here cannot be recovered from at run time.
    std::fprintf(stderr, "the capture's hook table: %s\n", table.error().c_str());
    std::abort();
  }
  return std::move(*table);
}

CaptureState new_capture_state() { return CaptureState{}; }

// Runs once per record: setting the display mode to 0 or 1 at the end turns later calls into
// no-ops.
void capture_projection(CaptureRecord& record, const HookContext& ctx, const FixedTransform& camera) {
  if (record.display_mode != 2) return;
  const std::uint32_t h = gte_control(ctx, 26);
  const std::uint32_t ofx = gte_control(ctx, 24);
  const std::uint32_t ofy = gte_control(ctx, 25);
  const std::vector<std::uint8_t> width = hook_read_bytes(ctx, 0x1F80004C, 1);
  record.camera = camera;
  // The GTE keeps its screen offsets as 16.16 fixed point; the signed shift keeps the whole part,
  // 0x00A00000 giving 160.
  record.screen_offset_x = static_cast<std::int32_t>(ofx) >> 16;
  record.screen_offset_y = static_cast<std::int32_t>(ofy) >> 16;
  record.projection_distance = static_cast<std::uint16_t>(h);
  record.display_mode = width[0] != 0 ? 1 : 0;
}

// A load into register 31 still in its delay slot is taken over the register's old value. The
// unsigned test accepts start + 1 up to and including start + size, since a return address lies
// after its call; an address equal to start wraps and fails.
bool called_from(const HookContext& ctx, std::uint32_t start, std::uint32_t size) {
  const std::uint32_t ra =
      ctx.cpu.pending_load && (ctx.cpu.pending_load->reg & 31) == 31 ? ctx.cpu.pending_load->value : ctx.cpu.regs[31];
  return (ra & 0x1FFFFFFFu) - (start & 0x1FFFFFFFu) - 1u < size;
}

// The word at start must also match, which tells apart different code loaded at the same address.
bool called_from(const HookContext& ctx, std::uint32_t start, std::uint32_t size, std::uint32_t guard) {
  return called_from(ctx, start, size) && hook_read_u32(ctx, start) == guard;
}

// Answers Continue in every case, so the capture only observes. The three model hooks share one
// handler and differ in its last argument.
HookAnswer capture_hook(CaptureState& state, const HookContext& ctx) {
  const std::uint32_t index = ctx.entry_index;
  if (index == 0) {
    open_tick(state, ctx);
  } else if (index == 1) {
    close_tick(state, ctx);
  } else if (index < kCaptureHookCount && state.pending) {
    CaptureRecord& r = *state.pending;
    switch (index) {
      case 2: capture_chunk_draw(r, ctx); break;
      case 3: capture_chunk_mesh(r, ctx); break;
      case 4: note_npc(state, ctx); break;
      case 5: capture_flames(r, state, ctx); break;
      case 6: capture_model_draw(r, state, ctx, 0); break;
      case 7: capture_model_draw(r, state, ctx, 1); break;
      case 8: capture_vram_move(r, ctx); break;
      case 9: capture_sky_cell(r, ctx); break;
      case 10: capture_model_draw(r, state, ctx, 2); break;
      default: break;
    }
  }
  return HookAnswer{HookAction::Continue, 0};
}

}  // namespace tw::remaster::scene
