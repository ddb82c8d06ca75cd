/*
 * Works out which torches of a run the game left off screen and makes smoke puffs for them.
 * build_smoke_packets drives the rest: it takes the drawn set from visible_torch_calls, projects
 * each remaining emitter, has build_torch_puffs fill a SmokeEmitter for build_smoke_puff, and
 * files each puff among the frame's packets. The sine table is passed through all of it, and one
 * address counter runs over every run given.
 */
#include "native/smoke/torch_smoke.hpp"

#include <algorithm>

namespace tw::remaster::smoke {

namespace {

// An index outside the table reads as 0. A negative index becomes a huge unsigned one and so fails
// the same test.
std::int32_t entry(std::span<const std::int16_t> table, std::int32_t i) {
    return static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)] : 0;
}

// [u v]: the 4.12 product, arithmetic shift.
std::int32_t fx(std::int32_t u, std::int32_t v) { return static_cast<std::int32_t>((std::int64_t{u} * v) >> 12); }

// Keeps the low 16 bits, so a value past the range wraps and does not saturate.
std::int16_t held(std::int32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

std::int32_t table_sin(std::span<const std::int16_t> table, std::int32_t angle) {
    // The low ten bits are the place within a quarter, bit 0x400 marks the quarters read backwards
    // and bit 0x800 the negative half. Angle 3072 gives i = 0, reads entry 1024 and negates it:
    // -4096. The table thus needs 1025 entries.
    const std::int32_t i = angle & 0x3FF;
    const std::int32_t s = entry(table, (angle & 0x400) ? 1024 - i : i);
    return (angle & 0x800) ? -s : s;
}

std::int32_t table_cos(std::span<const std::int16_t> table, std::int32_t angle) {
    const std::int32_t i = angle & 0x3FF;
    const std::int32_t c = entry(table, (angle & 0x400) ? i : 1024 - i);
    // Taking off a quarter turn makes bit 0x800 set for 0 to 1023 and 3072 to 4095, the quarters
    // where the cosine is not negative.
    return ((angle - 1024) & 0x800) ? c : -c;
}

gte::ShortMatrix rotation_from_angles(std::span<const std::int16_t> table, std::int32_t a, std::int32_t b,
                                      std::int32_t c) {
    const std::int32_t sx = table_sin(table, a), cx = table_cos(table, a);
    const std::int32_t sy = table_sin(table, b), cy = table_cos(table, b);
    const std::int32_t sz = table_sin(table, c), cz = table_cos(table, c);
    // Each product is floored on its own, so where the minus sign stands matters: fx(-1, 1) is -1
    // but -fx(1, 1) is 0. Regrouping the terms can change the last bit.
    const std::int32_t sxsz = fx(sx, sz);
    const std::int32_t sxcz = fx(sx, cz);
    return {held(fx(cy, cz) + fx(sxsz, -sy)), held(fx(-sz, cy) + fx(sxcz, -sy)), held(-fx(sy, cx)),
            held(fx(sz, cx)),                 held(fx(cx, cz)),                  held(-sx),
            held(fx(sy, cz) + fx(cy, sxsz)),  held(fx(-sy, sz) + fx(cy, sxcz)),  held(fx(cy, cx))};
}

std::vector<std::uint64_t> visible_torch_calls(const TorchRun& run) {
    // The limits reach past the screen's edges and are inclusive; a call at sx 380 counts as drawn
    // in the narrow mode, one at 381 does not.
    const std::int32_t left = run.hi_res ? -64 : -60;
    const std::int32_t right = run.hi_res ? 576 : 380;
    std::vector<std::uint64_t> out;
    for (const TorchCall& c : run.calls) {
        if ((c.flag & kDrawnTorchFlags) != 0) continue;
        if (c.sy < -40 || c.sy > 300 || c.sx < left || c.sx > right) continue;
        out.push_back(c.torch);
    }
    return out;
}

std::int32_t torch_pulse(std::uint32_t phase_counter, std::uint64_t emitter_index) {
    // The pulse moves one step per four counts, and neighbouring emitters stand four steps apart.
    // The sum is taken as signed 32-bit, so the remainder can be negative and is brought back to
    // 0..15 below.
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(
                       static_cast<std::int32_t>(phase_counter >> 2) +
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(emitter_index) * 4u))) %
                   16;
    const std::int32_t m = k < 0 ? k + 16 : k;
    // Folds the second half back down: 9 becomes 7 and 15 becomes 1.
    return m < 9 ? m : 16 - m;
}

std::vector<SmokePuff> build_torch_puffs(const TorchRun& run, std::span<const std::int16_t> table,
                                         const TorchEmitter& emitter, std::int32_t phase,
                                         std::uint32_t first_address) {
    SmokeEmitter e;
    e.phase = phase;
    e.sine = table;
    e.puff_rotation = rotation_from_angles(table, -run.facing[0], -run.facing[1], run.facing[2]);
    // The drift is a vector of length puff_size in the x-z plane: size 64 at angle 1024 gives
    // sway_x 64 and sway_z 0.
    e.sway_x = (std::int32_t{run.puff_size} * table_sin(table, run.drift_angle)) >> 12;
    e.sway_z = (std::int32_t{run.puff_size} * table_cos(table, run.drift_angle)) >> 12;
    e.rise = run.puff_size >> 3;
    e.base = emitter.position;
    // The transform comes from the run's view matrix, while the screen offset and H come from the
    // GTE snapshot. The snapshot's own rotation and translation serve to project the torch, not
    // its puffs.
    e.record.gte_rotation = run.view.rotation;
    e.record.gte_translation = run.view.translation;
    e.record.ofx = run.snapshot.ofx;
    e.record.ofy = run.snapshot.ofy;
    e.record.h = run.snapshot.h;
    const std::int32_t p = torch_pulse(run.phase, emitter.index);
    const auto s = [](std::int32_t v) { return static_cast<std::int16_t>(v); };
    // The pulse widens the quad on both sides and moves both edges in y. At p = 0 it spans x
    // -32..32 and y -24..0; at p = 8 it spans x -40..40 and y -32..8.
    e.corners = {gte::ShortVector{s(-(32 + p)), s(-(24 + p)), -32}, gte::ShortVector{s(32 + p), s(-(24 + p)), -32},
                 gte::ShortVector{s(-(32 + p)), s(p), 32}, gte::ShortVector{s(32 + p), s(p), 32}};
    e.address_base = first_address;
    std::vector<SmokePuff> out;
    out.reserve(kSmokeMaxParticles);
    for (std::size_t i = 0; i < kSmokeMaxParticles; ++i) out.push_back(build_smoke_puff(e, i));
    return out;
}

RebuiltSmoke build_smoke_packets(std::span<const TorchRun> runs, std::span<const std::int16_t> table,
                                 std::span<const OrderingTableEntry> packets) {
    RebuiltSmoke out;
    std::uint32_t address = kSmokeAddressBase;
    for (const TorchRun& run : runs) {
        const std::vector<std::uint64_t> drawn = visible_torch_calls(run);
        for (const TorchEmitter& emitter : run.emitters) {
            if (std::ranges::find(drawn, emitter.index) != drawn.end()) continue;
            const gte::ScreenVertex v =
                gte::gte_rtps(run.snapshot, emitter.position[0], emitter.position[1], emitter.position[2]);
            // The row and the flags are tested but not sx, since a torch beyond the left or right
            // edge is just what has to be rebuilt.
            if (v.sy < -40 || v.sy > 300 || (v.flag & kRebuiltTorchFlags) != 0) continue;
            // The address is passed once, before the loop raises it, so puff i and its packet
            // agree on first address + i * stride.
            for (SmokePuff& puff : build_torch_puffs(run, table, emitter, static_cast<std::int32_t>(run.phase & 15),
                                                     address)) {
                ExtraBillboardQuad q;
                // The puff goes before the first packet of a lower bucket, hence after those of
                // its own bucket. With no such packet the index is packets.size(), the end of the
                // list.
                const auto lower = std::ranges::find_if(
                    packets, [&](const OrderingTableEntry& e) { return e.bucket < puff.bucket; });
                q.insert_before = static_cast<std::uint64_t>(lower - packets.begin());
                q.words = std::move(puff.words);
                q.address = address;
                q.bucket = puff.bucket;
                out.packets.push_back(std::move(q));
                out.captures.push_back(puff.capture);
                address += kSmokePuffStride;
            }
        }
    }
    // The stable sort keeps puffs with the same place in the order they were built. The captures
    // are not sorted, so entry i of both lists need not belong together afterwards.
    std::ranges::stable_sort(out.packets, {}, &ExtraBillboardQuad::insert_before);
    return out;
}

}  // namespace tw::remaster::smoke
