/*
 * Builds the smoke puffs of an emitter as textured quads, each with a matching billboard capture.
 * The emitter's phase drives everything: it selects texture cell and palette, sways and lifts the
 * puff, and moves on with every puff built, so the particles must be built in order. The composed
 * transform yields both the exact screen words and the precise corners.
 */
#include "native/smoke/puffs.hpp"

#include <algorithm>

#include "native/draw/element_rules.hpp"
#include "scene/fixed.hpp"

namespace tw::remaster::smoke {
namespace {

// Products and sums that wrap at 32 bits, as the game's integer code does.
std::int32_t mul32(std::int32_t a, std::int32_t b) {
    // Signed overflow is undefined in C++, while unsigned arithmetic wraps.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

gte::ProjectionTransform compose_smoke_transform(const gte::ProjectionTransform& emitter,
                                                 const gte::ShortMatrix& puff_rotation,
                                                 const std::array<std::int32_t, 3>& position) {
    gte::ProjectionTransform out;
    out.ofx = emitter.ofx;
    out.ofy = emitter.ofy;
    out.h = emitter.h;
    // Matrix product by columns: column j of the puff's rotation, turned by the emitter's, becomes
    // column j of the result.
    for (std::size_t j = 0; j < 3; ++j) {
        const gte::ShortVector column{puff_rotation[j], puff_rotation[3 + j], puff_rotation[6 + j]};
        const gte::ShortVector product = draw::rotate_short_vector(emitter.gte_rotation, column);
        for (std::size_t i = 0; i < 3; ++i) out.gte_rotation[i * 3 + j] = product[i];
    }
    const scene::FixedTransform fixed{emitter.gte_translation, emitter.gte_rotation};
    out.gte_translation = scene::transform_point_fixed(fixed, position);
    return out;
}

std::int32_t smoke_age(std::int32_t phase) { return std::clamp(phase / 32, 0, 3); }

std::uint16_t smoke_clut(std::int32_t phase) {
    switch (smoke_age(phase)) {
        case 3: return static_cast<std::uint16_t>(0x7C04 + 0x40 * std::min(phase / 10, 15));
        // Falls by one palette row every 8 steps: phase 31 gives 0x7E84 - 3 x 0x40 = 0x7DC4, which
        // the middle ages then hold.
        case 0: return static_cast<std::uint16_t>(0x7E84 - 0x40 * (phase / 8));
        default: return 0x7DC4;
    }
}

std::int32_t smoke_sway(std::span<const std::int16_t> sine, std::int32_t phase) {
    std::int32_t k = (phase & 0x7F) * 8;
    // The second quarter runs back down the table: phase 133 gives k = 40, then 984. At phase 128
    // k is 1024, hence the 1025th entry.
    if (phase & 0x80) k = 1024 - k;
    const std::int32_t s = static_cast<std::size_t>(k) < sine.size() ? sine[static_cast<std::size_t>(k)] : 0;
    return (phase & 0x100) ? -s : s;
}

SmokePuff build_smoke_puff(SmokeEmitter& e, std::size_t particle) {
    const std::int32_t p = e.phase;
    const std::int32_t age = smoke_age(p);
    const std::uint16_t clut = smoke_clut(p);
    const std::int32_t s = smoke_sway(e.sine, p);
    // Runs from 8 for particle 0 to 1 for particle 7; the clamp keeps it from reaching zero. With
    // a rise of 800, particle 3 is lifted 800 / 5 = 160 plus the phase.
    const auto divisor = static_cast<std::int32_t>(kSmokeMaxParticles - std::min(particle, kSmokeMaxParticles - 1));
    const std::array<std::int32_t, 3> position{
        add32(e.base[0], mul32(s, e.sway_x) >> 12),
        add32(e.base[1], static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(add32(e.rise / divisor, p)))),
        add32(e.base[2], mul32(s, e.sway_z) >> 12)};
    e.phase = add32(p, 16);

    const gte::ProjectionTransform t = compose_smoke_transform(e.record, e.puff_rotation, position);
    std::uint32_t flags = 0;
    const std::array<gte::ProjectedPoint, 4> projected = gte::project_quad(t, e.corners, flags);

    SmokePuff puff;
    BillboardCapture& c = puff.capture;
    c.routine = kRebuiltSmokeRoutine;
    const std::uint32_t address = e.address_base + kSmokePuffStride * static_cast<std::uint32_t>(particle);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Where the vertex words would be after a tag and a command word, so the capture looks
        // like one of a real primitive.
        c.out_addr[i] = address + 8 * (i + 1);
        c.corner[i] = {projected[i].x, projected[i].y, projected[i].sxy, projected[i].sz};
    }
    c.camera = gte::camera_quad(t, e.corners);
    c.ofx = e.record.ofx;
    c.ofy = e.record.ofy;
    c.return_address = 0;
    c.gte_flag = flags;
    c.h = e.record.h;

    // Bit 0 of the age picks the column and bit 1 the row of a 2 by 2 block of 32-texel cells.
    const std::uint32_t u0 = 128 + 32 * static_cast<std::uint32_t>(age & 1);
    const std::uint32_t v0 = 64 + 32 * (age >= 2 ? 1u : 0u);
    puff.words = {0x2F808080u,
                  c.corner[0].sxy,
                  std::uint32_t{clut} << 16 | v0 << 8 | u0,
                  c.corner[1].sxy,
                  0x003Fu << 16 | v0 << 8 | (u0 + 31),
                  c.corner[2].sxy,
                  (v0 + 31) << 8 | u0,
                  c.corner[3].sxy,
                  (v0 + 31) << 8 | (u0 + 31)};
    std::uint32_t sz = c.corner[0].sz;
    for (const BillboardCorner& k : c.corner) sz = std::min<std::uint32_t>(sz, k.sz);
    // A nearest depth of 4003 gives bucket 1000; 8 would give 2 and is raised to 3.
    puff.bucket = std::max<std::uint32_t>(sz / 4, 3);
    return puff;
}

}  // namespace tw::remaster::smoke
