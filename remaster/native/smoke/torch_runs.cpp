/*
 * Turns guest memory and GTE registers, read at a hook, into a TorchRun. start_torch_run copies
 * once what the whole pass shares, and add_torch_call then projects each call's point with the
 * snapshot stored in that run. A run must therefore be started before a call is added to it.
 */
#include "native/smoke/torch_runs.hpp"

#include <algorithm>

#include "emulator-core/common/types.hpp"

namespace tw::remaster::smoke {

namespace {

// Reads a signed little-endian halfword; the caller must make sure that two bytes exist at the
// offset.
std::int16_t i16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(corvane::load_le16(b.data() + at));
}

}  // namespace

std::uint64_t torch_index(const scene::HookContext& ctx) {
    // Table entries are 16 bytes, so an argument 0x30 past the table's start is entry 3.
    return (scene::hook_argument(ctx, 0) - scene::hook_read_u32(ctx, kEffectTablePointer)) >> 4;
}

TorchRun start_torch_run(const scene::HookContext& ctx) {
    TorchRun run;
    const std::vector<std::uint8_t> frame =
        scene::hook_read_bytes(ctx, scene::hook_argument(ctx, 2) - kTorchFrameBelow, kTorchFrameBytes);
    const std::vector<std::uint8_t> record = scene::hook_read_bytes(ctx, kSmokeRecord, 36);
    // The matrix's 32 bytes end at 184, exactly the length of the frame read.
    run.view = scene::matrix_from_bytes(std::span(frame).subspan(152, 32));
    run.phase = corvane::load_le32(frame.data() + 36);
    run.hi_res = frame[76] != 0;
    run.facing = {i16_at(record, 4), i16_at(record, 6), i16_at(record, 8)};
    run.puff_size = i16_at(record, 32);
    run.drift_angle = i16_at(record, 34);

    const std::uint32_t base = scene::hook_read_u32(ctx, kEffectTablePointer);
    // The cap bounds the read below at 1024 * 16 = 16384 bytes, whatever count the guest holds.
    const std::uint32_t count = std::min<std::uint32_t>(scene::hook_read_u16(ctx, kEffectTableCount),
                                                        kEffectTableMaxEntries);
    const std::vector<std::uint8_t> table = scene::hook_read_bytes(ctx, base, count * 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = std::size_t{i} * 16;
        if (table[at + 8] != kTorchKind) continue;
        // The index kept is the slot in the whole table, not the place among torches, so it can be
        // compared with torch_index.
        run.emitters.push_back({i, {i16_at(table, at), i16_at(table, at + 2), i16_at(table, at + 4)}, table[at + 9]});
    }

    const corvane::Gte& g = ctx.cpu.gte;
    run.snapshot.h = static_cast<std::uint16_t>(corvane::gte_read_control(g, 26));
    run.snapshot.ofx = static_cast<std::int32_t>(corvane::gte_read_control(g, 24));
    run.snapshot.ofy = static_cast<std::int32_t>(corvane::gte_read_control(g, 25));
    const scene::FixedTransform t = scene::read_gte_transform(g);
    run.snapshot.gte_rotation = t.rotation;
    run.snapshot.gte_translation = t.translation;
    return run;
}

void add_torch_call(TorchRun& run, const scene::HookContext& ctx) {
    const std::vector<std::uint8_t> p = scene::hook_read_bytes(ctx, scene::hook_argument(ctx, 0), 6);
    const gte::ScreenVertex v = gte::gte_rtps(run.snapshot, i16_at(p, 0), i16_at(p, 2), i16_at(p, 4));
    run.calls.push_back({torch_index(ctx), v.sx, v.sy, v.flag});
}

}  // namespace tw::remaster::smoke
