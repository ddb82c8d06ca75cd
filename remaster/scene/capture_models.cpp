// The model-part hooks of the scene capture: whose model a draw belongs to
// (told by the routine that called it), its vertices, transforms and, in
// battle, the GTE's lighting and the arena light.

#include <algorithm>

#include "scene/capture.hpp"

namespace tw::remaster::scene {

namespace {

// Identity of the drawer. Kind and id together pick the `ModelGroup`; the record and TMD address
// are copied only when that group is created.
struct Owner {
  std::uint8_t kind = 0;
  std::uint32_t record = 0;
  std::uint16_t id = 0;
  std::uint32_t tmd_address = 0;
};

// Index of a 56-byte record in the actor table: 0x80146AD0 lies 1232 bytes in, so its id is 22.
// The address must not lie below the table, because the subtraction is unsigned.
std::uint16_t actor_id(std::uint32_t record) { return static_cast<std::uint16_t>((record - kActorTableAddress) / 56); }

Vec3s vec3s_at(const HookContext& ctx, std::uint32_t address) {
  const std::vector<std::uint8_t> b = hook_read_bytes(ctx, address, 6);
  Vec3s v{};
  for (std::size_t k = 0; k < 3; ++k) v[k] = static_cast<std::int16_t>(b[2 * k] | (b[2 * k + 1] << 8));
  return v;
}

// The guard words matter because another overlay can occupy these addresses; a return address in
// range alone would then name the wrong owner.
std::optional<std::uint8_t> battle_caller(const HookContext& ctx) {
  if (called_from(ctx, 0x80144B48, 0xC88, 0x27BDFF10)) return 4;
  if (called_from(ctx, 0x8014B4A4, 0x14D8, 0x27BDFFC0)) return 5;
  return std::nullopt;
}

// The owner of the draw, or none when no caller rule identifies it (the
// record's unattributed count then grows).
std::optional<Owner> draw_owner(CaptureRecord& record, const CaptureState& state, const HookContext& ctx) {
  const std::optional<std::uint8_t> battle = battle_caller(ctx);
  // The caller alone does not tell which NPC is drawn. Its record, id and TMD come from the state,
  // so the draw has no owner here until the NPC hook has noted one in this tick.
  if (state.npc_valid == 1 && called_from(ctx, 0x801E9E90, 0x6B0)) {
    return Owner{0, state.npc_record, state.npc_id, state.npc_tmd_address};
  }
  if (called_from(ctx, 0x80132074, 0x18A0, 0x27BDFFA8)) {
    // Id 0x0100 lies above the 87 actor indexes, as do the battle ids from 0x0200 up. The word
    // read is also the one an event actor with model byte 2 would use.
    return Owner{3, 0x801350C0, 0x0100, kseg0(hook_read_u32(ctx, 0x801FD690))};
  }
  if (battle == 4) {
    // Runs before the slot search, so a battle draw that matches no slot still supplies the tick's
    // camera and lighting.
    capture_arena(record, ctx);
    const std::uint32_t part = hook_argument(ctx, 0);
    for (std::uint32_t i = 0; i < 9; ++i) {
      // The mask drops the three segment bits, so 0xA0150000 in a slot matches a part at
      // 0x80150000. Slots are 0x40C bytes apart, with the part's address at byte 0x400 of each.
      if (((hook_read_u32(ctx, 0x80010400 + 0x40C * i) ^ part) & 0x1FFFFFFFu) == 0) {
        return Owner{4, 0x80010000 + 0x40C * i, static_cast<std::uint16_t>(0x0200 | i), 0};
      }
    }
    return std::nullopt;
  }
  if (battle == 5) {
    capture_arena(record, ctx);
    return Owner{5, 0, 0x02FF, 0};
  }
  if (const auto actor = event_actor_caller(ctx)) {
    const std::uint8_t model = hook_read_bytes(ctx, actor->second + 22, 1)[0];
    return Owner{actor->first, actor->second, actor_id(actor->second),
                 kseg0(hook_read_u32(ctx, 0x801FD688 + 4u * model))};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint8_t, std::uint32_t>> event_actor_caller(const HookContext& ctx) {
  if (called_from(ctx, 0x801E249C, 0x41C, 0x27BDFFD0)) {
    // The word selects actor 3 when it is 346, and actor 22 otherwise.
    return std::pair<std::uint8_t, std::uint32_t>{1, hook_read_u32(ctx, 0x1F8000E8) == 346 ? 0x801466A8 : 0x80146AD0};
  }
  if (called_from(ctx, 0x801E2A3C, 0x180)) {
    if (hook_read_u32(ctx, 0x801E2A3C) == 0x27BDFFD8) return std::pair<std::uint8_t, std::uint32_t>{2, 0x80146670};
    return std::nullopt;
  }
  return std::nullopt;
}

// Asks only about the return address and the guard words, not about a noted NPC. The kind 3 caller
// is not among these routines.
bool inside_capture_routine(const HookContext& ctx) {
  return called_from(ctx, 0x801E9E90, 0x6B0, 0x27BDFFB8) || event_actor_caller(ctx).has_value() ||
         called_from(ctx, 0x80144B48, 0xC88, 0x27BDFF10) || called_from(ctx, 0x8014B4A4, 0x14D8, 0x27BDFFC0);
}

void capture_arena(CaptureRecord& record, const HookContext& ctx) {
  // Mode 2 means that no projection has been taken in this tick; one captured earlier by another
  // draw is kept.
  if (record.display_mode == 2) {
    record.camera = matrix_from_bytes(hook_read_bytes(ctx, 0x1F800098, 32));
    // The GTE holds the screen offsets as signed 16.16 fixed point, so the signed shift keeps
    // negative offsets negative.
    record.screen_offset_x = static_cast<std::int32_t>(corvane::gte_read_control(ctx.cpu.gte, 24)) >> 16;
    record.screen_offset_y = static_cast<std::int32_t>(corvane::gte_read_control(ctx.cpu.gte, 25)) >> 16;
    record.projection_distance = static_cast<std::uint16_t>(corvane::gte_read_control(ctx.cpu.gte, 26));
    record.display_mode = 0;
  }
  if (record.arena_lighting_valid == 0) {
    const FixedTransform a = matrix_from_bytes(hook_read_bytes(ctx, 0x8014E440, 32));
    const FixedTransform b = matrix_from_bytes(hook_read_bytes(ctx, 0x8014E320, 32));
    record.arena_lighting = GteLighting{b.translation, a.rotation, b.rotation};
    record.arena_lighting_valid = 1;
  }
}

void capture_model_draw(CaptureRecord& record, CaptureState& state, const HookContext& ctx, std::uint8_t variant) {
  const std::optional<Owner> owner = draw_owner(record, state, ctx);
  if (!owner) {
    ++record.unattributed_model_draws;
    return;
  }
  const std::uint32_t part_record = hook_argument(ctx, 0);
  const std::vector<std::uint8_t> part = hook_read_bytes(ctx, part_record, 60);
  // Comes after the owner lookup: an empty part from an unknown caller is still counted, and one
  // from a battle caller still fills the arena data.
  if (std::all_of(part.begin(), part.begin() + 40, [](std::uint8_t b) { return b == 0; })) return;

  ModelPartDraw draw;
  const std::uint32_t vertices =
      std::uint32_t{part[44]} | (std::uint32_t{part[45]} << 8) | (std::uint32_t{part[46]} << 16) | (std::uint32_t{part[47]} << 24);
  const std::uint16_t count = static_cast<std::uint16_t>(part[56] | (part[57] << 8));
  // A count above 4096 leaves the vertices empty, but the draw is still recorded.
  if (vertices != 0 && count <= 4096) draw.vertices = read_short_vectors(hook_read_bytes(ctx, vertices, count * 8u), 8);
  draw.model_transform = matrix_from_bytes(hook_read_bytes(ctx, 0x1F80011C, 32));
  draw.gte_transform = read_gte_transform(ctx.cpu.gte);
  if (owner->kind == 4 || owner->kind == 5) {
    std::array<std::uint32_t, 21> control{};
    for (std::uint32_t r = 0; r < 21; ++r) control[r] = corvane::gte_read_control(ctx.cpu.gte, r);
    draw.lighting = gte_lighting_from_registers(control);
    draw.lit = 1;
  }
  if (variant == 2) {
    const std::vector<std::uint8_t> lamp = hook_read_bytes(ctx, 0x8014E540, 16);
    for (std::size_t k = 0; k < 3; ++k) draw.lamp_offset[k] = static_cast<std::int16_t>(lamp[2 * k] | (lamp[2 * k + 1] << 8));
    draw.lamp_radius = static_cast<std::int32_t>(std::uint32_t{lamp[8]} | (std::uint32_t{lamp[9]} << 8) |
                                                 (std::uint32_t{lamp[10]} << 16) | (std::uint32_t{lamp[11]} << 24));
    draw.lamp_colour = {lamp[12], lamp[13], lamp[14]};
    draw.has_lamp = 1;
  }
  draw.part_record = part_record;
  draw.variant = variant;

  // The kind is part of the key because NPC ids come from the game and may equal an actor index.
  const auto group = std::find_if(record.model_groups.begin(), record.model_groups.end(), [&](const ModelGroup& g) {
    return g.owner_id == owner->id && g.kind == owner->kind;
  });
  if (group != record.model_groups.end()) {
    group->draws.push_back(std::move(draw));
    return;
  }
  ModelGroup g;
  g.owner_record = owner->record;
  g.tmd_address = owner->tmd_address;
  g.owner_id = owner->id;
  g.kind = owner->kind;
  // These kinds take the low 16 bits of the translation, so 0x12345 becomes 0x2345; the others
  // read the start of the owner record. This must precede the move of `draw` below.
  if (owner->kind == 3 || owner->kind == 5) {
    for (std::size_t k = 0; k < 3; ++k) g.position[k] = static_cast<std::int16_t>(draw.model_transform.translation[k]);
  } else {
    g.position = vec3s_at(ctx, owner->record);
  }
  g.draws.push_back(std::move(draw));
  record.model_groups.push_back(std::move(g));
}

}  // namespace tw::remaster::scene
