/*
 * Collects, hook by hook, what the game does while it builds a frame and closes that into a
 * TakeoverFrame when the ordering table is drawn. dispatch_hook sends low entry indexes to the
 * scene capture and the rest to takeover_hook, which gathers ranges, billboards, torch runs and
 * image moves in TakeoverState. close_frame consumes most of that state, and
 * pair_frames_with_captures later joins closed frames to capture records by tick number. The order
 * of the hook table and the per-frame resets hold this together. The display picture is converted
 * from VRAM at the end of the file.
 */
#include "native/takeover/takeover.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emulator-core/common/types.hpp"
#include <string>

#include "emulator-core/gpu/gpu.hpp"

namespace tw::remaster::takeover {

using scene::hook_argument;
using scene::hook_read_bytes;
using scene::hook_read_u32;
using scene::kseg0;

namespace {

// Its value selects the second hidden range in hidden_packet and the block size of the world
// range.
constexpr std::uint32_t kSceneByte = 0x1F800043;

// Bytes of each primitive kind the model header counts.
constexpr std::array<std::uint32_t, 20> kModelPacketBytes{80, 100, 104, 136, 76, 96, 92, 120, 60, 72,
                                                          84, 108, 84,  108, 92, 120, 52, 64, 68, 88};

std::uint8_t read_u8(const scene::HookContext& ctx, std::uint32_t address) {
    return hook_read_bytes(ctx, address, 1)[0];
}

// Argument 0 points to four signed halfwords, the source rectangle; the destination comes in the
// low 16 bits of arguments 1 and 2.
ImageMove move_image_args(const scene::HookContext& ctx) {
    const std::vector<std::uint8_t> r = hook_read_bytes(ctx, hook_argument(ctx, 0), 8);
    ImageMove m;
    for (std::size_t i = 0; i < 4; ++i) m.source[i] = static_cast<std::int16_t>(corvane::load_le16(r.data() + 2 * i));
    m.dest_x = static_cast<std::uint16_t>(hook_argument(ctx, 1));
    m.dest_y = static_cast<std::uint16_t>(hook_argument(ctx, 2));
    return m;
}

void add_arena(TakeoverState& state, const scene::HookContext& ctx) {
    state.model_arenas.push_back(model_arena(ctx, hook_argument(ctx, 0)));
}

void record_torch_call(TakeoverState& state, const scene::HookContext& ctx) {
    // On this CPU a loaded value reaches its register one instruction late. If a load into
    // register 31 is still pending at the hook, the register file holds the old return address, so
    // the pending value is taken instead.
    const std::uint32_t ra = ctx.cpu.pending_load && (ctx.cpu.pending_load->reg & 31) == 31
                                 ? ctx.cpu.pending_load->value
                                 : ctx.cpu.regs[31];
    const std::optional<std::string_view> routine = smoke::routine_at_return_address(ctx, ra);
    // An empty optional is unequal to the name, so an unknown caller leaves here too.
    if (routine != "Field_DrawTorchFlames") return;
    const std::uint64_t index = smoke::torch_index(ctx);
    // The first torch call of a frame opens a run, and in_run keeps later calls in it until
    // close_frame clears the flag.
    if (state.in_run) {
        if (state.torch_runs.empty()) return;
        smoke::TorchRun& run = state.torch_runs.back();
        // Calls are kept in strictly rising table order: indexes 3, 5, 5, 2 leave 3 and 5 in the
        // run.
        if (run.calls.empty() || run.calls.back().torch < index) smoke::add_torch_call(run, ctx);
        return;
    }
    state.in_run = true;
    state.torch_runs.push_back(smoke::start_torch_run(ctx));
    smoke::add_torch_call(state.torch_runs.back(), ctx);
}

bool hidden_packet(std::uint32_t address, std::uint8_t scene_byte) {
    // Drops the segment bits, so the cached and uncached forms of an address compare alike.
    const std::uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= 0x147DA0 && phys <= 0x147FCF) return true;
    if (scene_byte != 2 || phys < 0x10000 || phys > 0x1246B) return false;
    // The range is 9324 bytes, nine records of 1036, and bytes 176 to 303 of each are hidden.
    // Address 0x104BC is 1212 bytes in, 176 into the second record, so it is hidden.
    const std::uint32_t within = (phys - 0x10000) % 1036;
    return within >= 176 && within <= 303;
}

// Gives bits 5 and 6 of the 0xE1 command; modes not named here give 0.
std::uint32_t semi_transparency_bits(corvane::BlendMode mode) {
    switch (mode) {
        case corvane::BlendMode::Add: return 0x20;
        case corvane::BlendMode::Sub: return 0x40;
        case corvane::BlendMode::AddQuarter: return 0x60;
        default: return 0x00;
    }
}

std::array<std::uint32_t, 6> drawing_environment(const corvane::Gpu& g) {
    // The mask 0x79F leaves out bits 5 and 6, which come from the blend mode instead, and status
    // bit 15 moves to bit 11 of the command.
    const std::uint32_t e1 = 0xE1000000u | (g.status & 0x79Fu) | semi_transparency_bits(g.semi_transparency) |
                             ((g.status >> 15) & 1u) << 11 | std::uint32_t{g.rect_flip_x} << 12 |
                             std::uint32_t{g.rect_flip_y} << 13;
    // The six words stand in the order 0xE1 to 0xE6, and first_replaced_state relies on it by
    // reading the draw area from elements 2 and 3. The drawing offsets are signed 11-bit fields,
    // so -1 is stored as 0x7FF.
    return {e1,
            0xE2000000u | (g.texture_window_bits & 0xFFFFFu),
            0xE3000000u | g.draw_area_left | std::uint32_t{g.draw_area_top} << 10,
            0xE4000000u | g.draw_area_right | std::uint32_t{g.draw_area_bottom} << 10,
            0xE5000000u | (static_cast<std::uint32_t>(g.draw_offset_x) & 0x7FFu) |
                ((static_cast<std::uint32_t>(g.draw_offset_y) << 11) & 0x3FF800u),
            0xE6000000u | std::uint32_t{g.mask_set} | std::uint32_t{g.mask_check} << 1};
}

// Follows the linked list from the table's last word, as the GPU's DMA does. Each tag holds the
// next address in its low 24 bits and the number of command words in its top 8. Packets are
// therefore stored in drawing order, each with the bucket of the table word most recently passed.
void walk_ordering_table(TakeoverState& state, TakeoverFrame& frame, const scene::HookContext& ctx) {
    const std::uint32_t head = kseg0(hook_argument(ctx, 0));
    const std::uint32_t first = head - (kOrderingTableWords - 1) * 4;
    const std::uint8_t scene_byte = read_u8(ctx, kSceneByte);
    std::uint32_t bucket = kOrderingTableWords - 1;
    std::uint32_t tag = hook_read_u32(ctx, head);
    // The list ends at 0xFFFFFF; the limit on links also ends the walk when a list loops back on
    // itself.
    for (std::uint32_t links = 0; links < kMaxOrderingLinks && (tag & 0xFFFFFFu) != 0xFFFFFFu; ++links) {
        const std::uint32_t e = (tag & 0xFFFFFFu) + 0x80000000u;
        // From here the tag belongs to entry e: its count describes e and its address leads to the
        // next link.
        tag = hook_read_u32(ctx, e);
        // A link inside the table is a bucket's own word. It sets the bucket and carries no
        // packet.
        if (e >= first && e < head + 4) {
            bucket = (e - first) / 4;
            continue;
        }
        bool replaced = false;
        // The world range is tested first, so a packet that also lies in a model arena counts as a
        // world packet. Both ranges exclude their end address.
        if (state.world_range_set && e >= state.world_start && e < state.world_end) {
            ++frame.world_packets;
            replaced = true;
        } else if (std::ranges::any_of(state.model_arenas, [&](const auto& a) { return e >= a.first && e < a.second; })) {
            ++frame.model_packets;
            replaced = true;
        }
        const std::uint32_t count = tag >> 24;
        // A tag without words draws nothing and is not stored, though it has already been counted
        // above if it lay in a replaced range.
        if (count == 0) continue;
        const std::vector<std::uint8_t> bytes = hook_read_bytes(ctx, e + 4, count * 4);
        CapturedPacket p;
        p.words.resize(count);
        for (std::uint32_t w = 0; w < count; ++w) p.words[w] = corvane::load_le32(bytes.data() + 4 * w);
        p.address = e;
        p.bucket = bucket;
        p.flag = static_cast<std::uint8_t>((replaced ? kPacketReplaced : 0) |
                                           (hidden_packet(e, scene_byte) ? kPacketHidden : 0));
        frame.packets.push_back(std::move(p));
    }
}

// Replays the draw-area commands up to the first replaced packet, starting from the environment
// saved in the frame. If no packet is replaced, the area is the one left after the last packet.
void first_replaced_state(TakeoverFrame& frame) {
    DrawArea area{static_cast<std::uint16_t>(frame.draw_env[2] & 0x3FF),
                  static_cast<std::uint16_t>((frame.draw_env[2] >> 10) & 0x3FF),
                  static_cast<std::uint16_t>(frame.draw_env[3] & 0x3FF),
                  static_cast<std::uint16_t>((frame.draw_env[3] >> 10) & 0x3FF)};
    for (const CapturedPacket& p : frame.packets) {
        if (p.flag & kPacketReplaced) {
            // Stopping here keeps area commands that come later in the list out of the result.
            frame.has_replaced = 1;
            break;
        }
        for (const std::uint32_t w : p.words) {
            if ((w >> 24) == 0xE3) {
                area.x1 = static_cast<std::uint16_t>(w & 0x3FF);
                area.y1 = static_cast<std::uint16_t>((w >> 10) & 0x3FF);
            } else if ((w >> 24) == 0xE4) {
                area.x2 = static_cast<std::uint16_t>(w & 0x3FF);
                area.y2 = static_cast<std::uint16_t>((w >> 10) & 0x3FF);
            }
        }
    }
    frame.first_replaced_area = area;
}

// Builds one frame from the GPU and the collected state, then resets the per-frame parts. The
// steps depend on one another: the packet flags need the world range and arenas, the margin
// packets need the finished packet list, and the resets must come last.
void close_frame(TakeoverState& state, const scene::HookContext& ctx) {
    const corvane::Gpu& g = ctx.bus.gpu;
    TakeoverFrame frame;

    // 1. The displayed picture.
    const bool interlaced = (g.status >> 22) & 1u;
    // An inverted display range gives 0 rows instead of a huge unsigned number.
    std::uint32_t height = g.display_range_y2 >= g.display_range_y1 ? g.display_range_y2 - g.display_range_y1 : 0;
    // An interlaced picture has two fields, so 240 lines become 480; the cap keeps the height
    // within 16 bits.
    if (interlaced) height = std::min<std::uint32_t>(height * 2, 0xFFFF);
    frame.display_24bit = g.colour_24bit;
    frame.picture = display_picture_rgba(g.vram.get(), g.display_start_x, g.display_start_y, g.display_width, height,
                                         g.colour_24bit);

    // 2. The ordering table; 3. the drawing environment; 4. VRAM and the billboards.
    walk_ordering_table(state, frame, ctx);
    frame.draw_env = drawing_environment(g);
    frame.vram.assign(g.vram.get(), g.vram.get() + kVramPixels);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly before the next
    // frame appends to it.
    frame.billboards = std::move(state.billboards);
    state.billboards.clear();

    // 5. A particle routine's quads are shown whatever the overlay test said.
    for (const smoke::BillboardCapture& b : frame.billboards) {
        const std::uint32_t a = b.out_addr[0];
        // Corners 8 bytes apart mean that the routine wrote straight into a quad packet whose tag
        // lies 8 bytes before the first corner. With the first corner at 0x80147DA8 the packet is
        // 0x80147DA0, which hidden_packet hides and the loop below shows again.
        if (b.routine != "func_801FB9E0" || b.out_addr[1] != a + 8 || b.out_addr[2] != a + 16 ||
            b.out_addr[3] != a + 24) {
            continue;
        }
        for (CapturedPacket& p : frame.packets) {
            if (p.address == a - 8) p.flag &= static_cast<std::uint8_t>(~kPacketHidden);
        }
    }

    // 6. Margin packets.
    frame.margin_packets = smoke::collect_unlinked_billboard_quads(
        frame.billboards, frame.packets,
        [&](std::uint32_t address, std::uint32_t length) { return hook_read_bytes(ctx, address, length); });

    // 7. Torch runs: the smoke table once, then the runs move into the frame.
    if (!state.torch_runs.empty()) {
        // The table is read from guest memory the first time a frame has torch runs and then kept
        // in the state for later frames.
        if (state.smoke_table.empty()) {
            const std::vector<std::uint8_t> t = hook_read_bytes(ctx, smoke::kSmokeSineAddress, 2 * smoke::kSmokeSineEntries);
            state.smoke_table.resize(smoke::kSmokeSineEntries);
            for (std::size_t i = 0; i < smoke::kSmokeSineEntries; ++i) {
                state.smoke_table[i] = static_cast<std::int16_t>(corvane::load_le16(t.data() + 2 * i));
            }
        }
        smoke::RebuiltSmoke smoke = smoke::build_smoke_packets(state.torch_runs, state.smoke_table, frame.packets);
        for (smoke::BillboardCapture& c : smoke.captures) frame.billboards.push_back(c);
        for (MarginPacket& m : smoke.packets) frame.margin_packets.push_back(std::move(m));
        // The sort is stable, so at an equal position the margin packets collected in step 6 stay
        // ahead of the rebuilt smoke.
        std::ranges::stable_sort(frame.margin_packets, {}, &MarginPacket::insert_before);
        frame.torch_runs = std::move(state.torch_runs);
        state.torch_runs.clear();
    }
    // Cleared at every close, so the next torch call opens a new run.
    state.in_run = false;

    // 8. Display fields.
    frame.display_x = g.display_start_x;
    frame.draw_top = g.draw_area_top;
    frame.display_width = g.display_width;
    // The bottom row belongs to the draw area, hence the + 1: top 0 and bottom 239 give 240 rows.
    const std::uint32_t drawn_rows = (g.draw_area_bottom >= g.draw_area_top ? g.draw_area_bottom - g.draw_area_top : 0) + 1;
    frame.visible_height = static_cast<std::uint16_t>(std::min(drawn_rows, height));
    frame.display_x_offset = static_cast<std::uint32_t>(corvane::display_x_offset(g));
    frame.top_offset = std::int32_t{g.display_range_y1} - (height < 241 ? 16 : 35);
    frame.background = {static_cast<std::uint8_t>(state.background_clear), state.background_colour[0],
                        state.background_colour[1], state.background_colour[2]};

    // 9. Page changed.
    const std::uint32_t display_start = g.display_start_x | std::uint32_t{g.display_start_y} << 16;
    // Compares where the display starts now with where the previous closed frame was drawing. The
    // first frame has nothing to compare with and reports no change.
    frame.page_changed = state.has_previous && state.previous_origin != display_start;
    state.has_previous = true;
    // Stored after the comparison, for the next close; storing it earlier would compare the frame
    // with itself.
    state.previous_origin = g.draw_area_left | std::uint32_t{g.draw_area_top} << 16;

    // 10. Sky, image moves and the frozen frame's addresses.
    frame.sky_seen = std::exchange(state.sky_seen, false);
    frame.loading_moves = std::exchange(state.loading_moves, {});
    frame.streamer_moves = std::exchange(state.streamer_moves, {});
    frame.frozen_addresses = std::exchange(state.frozen_addresses, {});

    // 11. The draw area where the first replaced packet stands.
    first_replaced_state(frame);

    // 12.
    state.closed.push_back(std::move(frame));
    // Without this reset the hooks of the next frame would be refused, as the first range they
    // find is kept until the close. The arenas go too, since their addresses describe this frame's
    // packets.
    state.world_range_set = false;
    state.world_start = state.world_end = 0;
    state.model_arenas.clear();
}

}  // namespace

// The position of an entry is its arm number: dispatch_hook turns the index into the value that
// takeover_hook switches on. Adding or moving an entry means changing the kArm constants and
// kTakeoverEntryCount with it.
std::vector<scene::HookEntry> takeover_table() {
    using scene::hook_entry;
    return {
        hook_entry("takeover: WorldChunk_DrawObjects", 0x801E080C, 0x27BDFFE0, false),
        hook_entry("takeover: Model_DrawParts", 0x8019DD70, std::nullopt, false),
        hook_entry("takeover: Model_DrawParts (second entry)", 0x8019DD68, std::nullopt, false),
        hook_entry("takeover: Dbg_PutDrawEnv", 0x801A4D18, std::nullopt, false),
        hook_entry("takeover: Dbg_DrawOTag", 0x801A4CA8, std::nullopt, false),
        hook_entry("takeover: RotTransPers4", 0x801AA118, std::nullopt, false),
        hook_entry("takeover: RotAverage4", 0x801AA198, std::nullopt, false),
        hook_entry("takeover: RotTransPers", 0x801AA028, std::nullopt, false),
        hook_entry("takeover: func_80133914 (OVR24 sky cell)", 0x80133914, 0x27BDFFD8, false),
        hook_entry("takeover: FUN_8014c97c (OVR03 lit arena)", 0x8014C97C, 0x18E0017E, false),
        hook_entry("takeover: MoveImage", 0x801A4A20, std::nullopt, false),
        hook_entry("takeover: FUN_8018afa0 (the frozen frame)", 0x8018AFA0, std::nullopt, false),
    };
}

// The capture entries must come first. Their number is the capture_entries given to
// init_takeover_state, the line dispatch_hook draws between the two groups.
std::vector<scene::HookEntry> native_hook_entries() {
    std::vector<scene::HookEntry> entries = scene::capture_hook_entries();
    for (scene::HookEntry& e : takeover_table()) entries.push_back(std::move(e));
    return entries;
}

TakeoverState init_takeover_state(std::size_t capture_entries) {
    TakeoverState s;
    s.capture_entries = capture_entries;
    s.capture = scene::new_capture_state();
    return s;
}

// The header starts with twenty 16-bit primitive counts, 40 bytes, followed by the address of the
// packet memory. The size is each count times the bytes of its kind: two of the first and one of
// the second make 2 * 80 + 100 = 260. The end address is exclusive.
std::pair<std::uint32_t, std::uint32_t> model_arena(const scene::HookContext& ctx, std::uint32_t header) {
    const std::vector<std::uint8_t> h = hook_read_bytes(ctx, header, 44);
    const std::uint32_t start = kseg0(corvane::load_le32(h.data() + 40));
    std::uint32_t bytes = 0;
    for (std::size_t i = 0; i < kModelPacketBytes.size(); ++i) bytes += corvane::load_le16(h.data() + 2 * i) * kModelPacketBytes[i];
    return {start, start + bytes};
}

void takeover_hook(TakeoverState& state, std::uint32_t index, const scene::HookContext& ctx) {
    switch (index) {
        case kArmWorldChunk: {
            // The first suitable call of a frame fixes the range and later ones are ignored. The
            // sky cell below sets the same range, so whichever comes first wins.
            if (state.world_range_set) return;
            const std::uint32_t p = kseg0(hook_argument(ctx, 1));
            // Lower addresses are refused, which also keeps the unsigned subtraction below from
            // wrapping.
            if (p <= 0x800C7FFFu) return;
            const std::uint32_t block = read_u8(ctx, kSceneByte) == 3 ? 0xF000 : 0x8000;
            state.world_range_set = true;
            state.world_start = p;
            // The end is the end of the block that holds p, counted from 0x800C8000. For p =
            // 0x800D1000 and blocks of 0x8000 that is 0x800D8000; with blocks of 0xF000 it is
            // 0x800D7000.
            state.world_end = 0x800C8000u + ((p - 0x800C8000u) / block + 1) * block;
            return;
        }
        case kArmModelParts:
        case kArmModelPartsSecond:
            // A model drawn outside the capture routines adds no arena, so its packets are not
            // marked as replaced on its account.
            if (scene::inside_capture_routine(ctx)) add_arena(state, ctx);
            return;
        case kArmPutDrawEnv: {
            // Byte 24 of a DRAWENV is the background-clear switch and the next three are its
            // colour. They are not reset at a close, so a frame without this call keeps the last
            // values.
            const std::vector<std::uint8_t> b = hook_read_bytes(ctx, hook_argument(ctx, 0) + 24, 4);
            state.background_clear = b[0] != 0;
            state.background_colour = {b[1], b[2], b[3]};
            return;
        }
        case kArmDrawOTag:
            close_frame(state, ctx);
            return;
        case kArmRotTransPers4:
        case kArmRotAverage4:
            if (std::optional<smoke::BillboardCapture> c = smoke::capture_billboard_projection(ctx)) {
                smoke::append_billboard_capture(state.billboards, std::move(*c));
            }
            return;
        case kArmRotTransPers:
            record_torch_call(state, ctx);
            return;
        case kArmSkyCell: {
            // Set before the range test, so the sky is reported even when the world range is
            // already taken.
            state.sky_seen = true;
            const std::uint32_t p = kseg0(hook_argument(ctx, 2));
            if (state.world_range_set || p < 0x80060000u) return;
            state.world_range_set = true;
            state.world_start = p;
            // Clears the low 17 bits and adds 128 KiB: p = 0x80065000 gives an end of 0x80080000.
            state.world_end = (p & 0x9FFE0000u) + 0x20000u;
            return;
        }
        case kArmLitArena:
            // Unlike the model arms, this one adds its arena without asking which routine is
            // running.
            add_arena(state, ctx);
            return;
        case kArmMoveImage:
            // The caller's address range decides which list a move joins, and a move from
            // elsewhere is not recorded. When a list is full, further moves are dropped and the
            // earliest ones stay.
            if (scene::called_from(ctx, 0x80183C9C, 1776)) {
                if (state.loading_moves.size() < kMaxLoadingMoves) state.loading_moves.push_back(move_image_args(ctx));
            } else if (scene::called_from(ctx, 0x8018AF14, 140) || scene::called_from(ctx, 0x8018B2EC, 7636)) {
                if (state.streamer_moves.size() < kMaxStreamerMoves) state.streamer_moves.push_back(move_image_args(ctx));
            }
            return;
        case kArmFrozenFrame:
            // Each call adds a pair of addresses, one from each argument, so the limit is tested
            // once for both.
            if (state.frozen_addresses.size() < kMaxFrozenAddresses) {
                state.frozen_addresses.push_back(kseg0(hook_argument(ctx, 0) + 472));
                state.frozen_addresses.push_back(kseg0(hook_argument(ctx, 1) + 512));
            }
            return;
        default:
            return;
    }
}

// Runs one hook and keeps the tick count in step with the frames. Takeover hooks return a default
// answer; capture hooks return what capture_hook says.
scene::HookAnswer dispatch_hook(TakeoverState& state, const scene::HookContext& ctx) {
    const std::uint32_t index = ctx.entry_index;
    if (index < state.capture_entries) {
        // A larger list of completed records after the call means that a tick was captured, and
        // the next frame to close will belong to it.
        const std::size_t before = state.capture.completed.size();
        const scene::HookAnswer answer = scene::capture_hook(state.capture, ctx);
        if (index == 1 && state.capture.completed.size() > before) {
            ++state.ticks_captured;
            state.frame_stamped = false;
        }
        return answer;
    }
    const std::uint32_t arm = index - static_cast<std::uint32_t>(state.capture_entries);
    if (arm >= kTakeoverEntryCount) return {};
    takeover_hook(state, arm, ctx);
    if (arm == kArmDrawOTag && !state.closed.empty()) {
        TakeoverFrame& f = state.closed.back();
        // The first frame closed after a captured tick is fresh, further ones before the next tick
        // are not. After five ticks capture_tick is 4, counting from 0. Before any tick the number
        // means nothing, but fresh is then 0.
        f.fresh = state.ticks_captured > 0 && !state.frame_stamped ? 1 : 0;
        f.capture_tick = state.ticks_captured - 1;
        state.frame_stamped = true;
    }
    return {};
}

// Matches fresh frames with capture records by tick number, both taken in rising order. With
// records 3, 4 and 6 waiting, a frame of tick 4 drops 3 and takes 4; a frame of tick 5 finds 6, is
// dropped, and 6 waits for its own frame.
std::vector<NativeTick> pair_frames_with_captures(TakeoverState& state) {
    // Records not matched stay in pending for a later call, whereas the closed frames are all
    // cleared at the end of this one.
    for (scene::CaptureRecord& r : state.capture.completed) state.pending.push_back(std::move(r));
    state.capture.completed.clear();
    std::vector<NativeTick> out;
    for (TakeoverFrame& f : state.closed) {
        if (f.fresh == 0) continue;
        while (!state.pending.empty() && state.pending.front().tick_index < f.capture_tick) state.pending.pop_front();
        if (state.pending.empty()) continue;
        // A record of a later tick stays for that tick's frame.
        if (state.pending.front().tick_index != f.capture_tick) continue;
        out.push_back({std::move(f), std::move(state.pending.front())});
        state.pending.pop_front();
    }
    state.closed.clear();
    return out;
}

// Writes width * height RGBA pixels at o, which must have room for four bytes each. VRAM is 1024
// by 512 halfwords, and both coordinates wrap at its edges. x counts halfwords even for 24-bit
// colour.
void write_display_picture_rgba(const std::uint16_t* vram, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height, bool colour_24bit, std::uint8_t* o) {
    auto word = [&](std::uint32_t row, std::uint32_t column) { return vram[(row % 512) * 1024 + column % 1024]; };
    auto byte = [&](std::uint32_t row, std::uint32_t k) {
        // Two bytes lie in each halfword, low byte first, so pixel 1 of a 24-bit row is bytes 3 to
        // 5 and begins in the high half of halfword x + 1.
        const std::uint16_t w = word(row, x + k / 2);
        return static_cast<std::uint8_t>(k % 2 ? w >> 8 : w & 0xFF);
    };
    for (std::uint32_t r = 0; r < height; ++r) {
        // The sum is 64-bit so that a large width cannot wrap and pass. At x = 1000 a width of 24
        // just fits, while 25 takes the slower path below.
        if (!colour_24bit && (x % 1024) + std::uint64_t{width} <= 1024) {
            // A row that does not wrap: a whole pixel at a time.
            const std::uint16_t* row = vram + ((y + r) % 512) * 1024 + x % 1024;
            std::uint32_t j = 0;
#if defined(__SSE2__)
            // Eight pixels at a time: each 5-bit channel c becomes c << 3 | c >> 2.
            const __m128i five = _mm_set1_epi16(31), opaque = _mm_set1_epi16(static_cast<std::int16_t>(0xFF00));
            const auto widen = [](__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2)); };
            for (; j + 8 <= width; j += 8) {
                // A row may start at any pixel, so neither the load nor the stores assume 16-byte
                // alignment.
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
                const __m128i red = widen(_mm_and_si128(p, five));
                const __m128i green = widen(_mm_and_si128(_mm_srli_epi16(p, 5), five));
                const __m128i blue = widen(_mm_and_si128(_mm_srli_epi16(p, 10), five));
                // Each 16-bit lane now holds red low and green high, and the next line does the
                // same for blue and alpha. Interleaving the lanes gives R, G, B, A for pixels 0 to
                // 3 in the first store and 4 to 7 in the second.
                const __m128i rg = _mm_or_si128(red, _mm_slli_epi16(green, 8));
                const __m128i ba = _mm_or_si128(blue, opaque);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j), _mm_unpacklo_epi16(rg, ba));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j + 16), _mm_unpackhi_epi16(rg, ba));
            }
#endif
            // Takes the pixels left over from the groups of eight, or the whole row where SSE2 is
            // not available.
            for (; j < width; ++j) {
                const std::uint32_t p = row[j];
                const std::uint32_t red = p & 31, green = (p >> 5) & 31, blue = (p >> 10) & 31;
                // Repeating the top bits at the bottom stretches 0..31 over the full 0..255: 31
                // becomes 255 and 16 becomes 132.
                const std::uint32_t rgba = (red << 3 | red >> 2) | (green << 3 | green >> 2) << 8 |
                                           (blue << 3 | blue >> 2) << 16 | 0xFF000000u;
                static_assert(std::endian::native == std::endian::little);
                std::memcpy(o + 4 * j, &rgba, 4);  // R, G, B, A in memory order
            }
            // This path indexes from the row's start, so it moves the output on by itself; the
            // loop below does that pixel by pixel.
            o += 4 * std::size_t{width};
            continue;
        }
        for (std::uint32_t j = 0; j < width; ++j, o += 4) {
            if (colour_24bit) {
                o[0] = byte(y + r, 3 * j);
                o[1] = byte(y + r, 3 * j + 1);
                o[2] = byte(y + r, 3 * j + 2);
            } else {
                const std::uint16_t p = word(y + r, x + j);
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const std::uint32_t v = (p >> (5 * c)) & 31;
                    // Widens as the fast path does, so a picture looks the same whichever path a
                    // row takes. Bit 15 of the pixel is ignored.
                    o[c] = static_cast<std::uint8_t>(v << 3 | v >> 2);
                }
            }
            o[3] = 255;
        }
    }
}

DisplayPicture display_picture_rgba(const std::uint16_t* vram, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                    std::uint32_t height, bool colour_24bit) {
    DisplayPicture out;
    out.width = width;
    out.height = height;
    // Widened before multiplying, so the size is not computed in 32 bits. A height of 0 gives an
    // empty buffer, and the writer then stores nothing.
    out.rgba.resize(std::size_t{width} * height * 4);
    write_display_picture_rgba(vram, x, y, width, height, colour_24bit, out.rgba.data());
    return out;
}

}  // namespace tw::remaster::takeover
