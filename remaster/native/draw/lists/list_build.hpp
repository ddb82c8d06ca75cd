#pragma once
// What the scene and character passes of one list build share: the frame's
// set-up, the projector's parameters and the primitive walk.

#include <bit>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/draw/lists/scene_lists.hpp"

namespace tw::remaster::draw {

inline constexpr std::array<float, 4> kNoStretch{kNoShore, kNoShore, kNoShore, kNoShore};
inline constexpr std::array<std::array<float, 4>, 3> kNoStretches{kNoStretch, kNoStretch, kNoStretch};

// A primitive's corners among its records: 0, 1, 2 of a triangle's three,
// and 4 as the fourth of a quad's six.
inline constexpr std::array<std::size_t, 4> kPrimitiveRecords{0, 1, 2, 4};

// Projected corners of the group being walked, by their position's bits:
// a position the group's primitives share is projected once, its GTE half
// only when a primitive needs it. An entry counts only in the walk
// (generation) that wrote it.
struct CornerCache {
    struct Entry {
        std::array<std::uint32_t, 3> key{};
        std::uint32_t generation = 0;
        bool exact = false;  // value.exact is filled
        gte::ProjectedCorner value;
    };
    static constexpr std::size_t kEntries = 1024;
    std::vector<Entry> entries = std::vector<Entry>(kEntries);
    std::uint32_t generation = 0;
};

// The first three corners of every primitive of the group being walked,
// projected in one pass before any primitive is judged, in blocks of four
// primitives (gte::facing_screen_corners). The room is kept from group to
// group.
struct FacingPass {
    std::vector<std::uint32_t> starts;  // each primitive's first record
    std::vector<std::uint32_t> facing;  // the primitives facing the screen
    std::vector<Float3> positions;      // three a primitive, a block of four primitives at a time
    std::vector<gte::ScreenCorner> screens;  // in the same places
};

// One accepted primitive: its records (3, or 4 for a quad with the fifth
// record as corner 3) inside the group.
struct WalkedPrimitive {
    std::array<std::size_t, 4> records{};
    std::size_t count = 0;
    gte::ProjectedPrimitive projected;
};

// One primitive's corners and result while it is walked, kept in the build
// so nothing is cleared per primitive.
struct WalkScratch {
    std::array<gte::ProjectedCorner, 4> corners;
    WalkedPrimitive primitive;
};

struct ListBuild {
    const scene::CaptureRecord& capture;
    const assets::AssetSet& set;
    const SceneListOptions& options;
    std::optional<Transform> lit_camera;
    gte::ProjectionWindow window;  // its far limit set per draw
    SceneDrawLists& out;
    CornerCache corners{};
    FacingPass facing{};
    WalkScratch scratch{};
};

// The group's corners as primitives: each is projected (`input` writes its
// corners' positions from its records) under `label`, counted, labelled, and
// when accepted handed to `accept`.
template <class Input, class Accept>
void walk_primitives(ListBuild& build, std::span<const assets::RenderCorner> corners, gte::ProjectorMode mode,
                     const gte::ProjectionTransform& projection, const std::string& label, Input&& input,
                     Accept&& accept) {
    const gte::ProjectionTransform windowed = gte::windowed_transform(projection, build.window);
    // Made when a corner first needs its GTE half: most groups' primitives
    // all face away.
    std::optional<gte::ExactProjector> exact_projector;
    CornerCache& cache = build.corners;
    if (++cache.generation == 0) {  // wrapped: every entry is stale
        for (auto& e : cache.entries) e.generation = 0;
        cache.generation = 1;
    }
    const bool fine = build.options.fine_projection;
    // The position's entry, its screen corner filled (with `screen` when the
    // caller has it already).
    const auto entry_of = [&](const Float3& position, const gte::ScreenCorner* screen) -> CornerCache::Entry& {
        const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(position[0]),
                                               std::bit_cast<std::uint32_t>(position[1]),
                                               std::bit_cast<std::uint32_t>(position[2])};
        const std::uint32_t hash = (key[0] * 0x9E3779B1u) ^ (key[1] * 0x85EBCA77u) ^ (key[2] * 0xC2B2AE3Du);
        CornerCache::Entry& e = cache.entries[(hash >> 16) % CornerCache::kEntries];
        if (e.generation != cache.generation || e.key[0] != key[0] || e.key[1] != key[1] || e.key[2] != key[2]) {
            e.key = key;
            e.generation = cache.generation;
            e.exact = !fine;
            if (fine) {
                e.value.screen = screen != nullptr ? *screen : gte::fine_screen_corner(position, windowed);
            } else {
                e.value = gte::project_corner(position, false, windowed);
            }
        }
        return e;
    };
    // Both halves of the position's corner into `out`, from the results
    // where they were just computed (not read back from the entry).
    const auto projected_corner = [&](const Float3& position, const gte::ScreenCorner* screen,
                                      gte::ProjectedCorner& out) {
        CornerCache::Entry& e = entry_of(position, screen);
        if (!e.exact) {
            if (!exact_projector) exact_projector.emplace(windowed);
            const gte::ExactProjection exact = gte::exact_corner(position, *exact_projector);
            e.value.exact = exact;
            e.exact = true;
            out.exact = exact;
        } else {
            out.exact = e.value.exact;
        }
        out.screen = screen != nullptr ? *screen : e.value.screen;
    };
    // One primitive from record `at`: projected, judged, labelled and counted.
    // `first_screens`, when given, are its first three corners' screen corners.
    const auto walk_one = [&](std::size_t at, bool quad, const gte::ScreenCorner* first_screens) {
        WalkedPrimitive& p = build.scratch.primitive;
        p.count = quad ? 4 : 3;
        for (std::size_t k = 0; k < 4; ++k) p.records[k] = at + kPrimitiveRecords[k];
        std::array<Float3, 4> positions;  // the first p.count filled
        input(std::span<const std::size_t>(p.records.data(), p.count), std::span<Float3>(positions.data(), p.count));
        std::array<gte::ProjectedCorner, 4>& projected = build.scratch.corners;  // the first p.count filled
        for (std::size_t k = 0; k < p.count; ++k) {
            projected_corner(positions[k], first_screens != nullptr && k < 3 ? &first_screens[k] : nullptr, projected[k]);
        }
        p.projected = gte::judge_primitive(std::span<const gte::ProjectedCorner>(projected.data(), p.count), mode,
                                           build.window);
        if (build.options.keep_labels) {
            const assets::RenderCorner& first = corners[at];
            build.out.labels.push_back(
                {label,
                 std::vector<gte::ScreenCorner>(p.projected.corners.begin(),
                                                p.projected.corners.begin() + static_cast<std::ptrdiff_t>(p.projected.count)),
                 p.projected.status, first.flags,
                 static_cast<std::uint16_t>(first.colour[0] | first.colour[1] << 8), first.colour[2]});
        }
        if (p.projected.status != gte::kProjectionAccepted) {
            ++build.out.rejected;
        } else {
            ++build.out.drawn;
            accept(p);
        }
    };
    // Without labels a primitive whose first three corners face away is
    // refused on their screen corners alone, whatever its GTE flags would
    // have said: refused either way, and only a label tells the reasons apart.
    // Those corners are projected first, all of the group's at once.
    const bool facing_first = fine && !build.options.keep_labels;
    if (facing_first) {
        FacingPass& pass = build.facing;
        constexpr std::size_t kBlock = gte::kFacingBlock;
        const std::size_t most = (corners.size() / 3 + kBlock) / kBlock * kBlock;  // primitives, whole blocks
        if (pass.starts.size() < most) {
            pass.positions.resize(3 * most);
            pass.screens.resize(3 * most);
            pass.starts.resize(most);
            pass.facing.resize(most);
        }
        // Primitive i's corner k at place k x 4 of its block of four.
        const auto place = [](std::size_t i, std::size_t k) { return 3 * (i - i % kBlock) + i % kBlock + kBlock * k; };
        std::size_t primitives = 0;
        Float3* block = pass.positions.data();
        for (std::size_t at = 0; at < corners.size();) {
            const std::size_t records = (corners[at].flags & kCornerOfQuad) != 0 ? 6 : 3;
            if (corners.size() - at < records) break;
            const std::size_t lane = primitives % kBlock;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t record = at + kPrimitiveRecords[k];
                input(std::span<const std::size_t>(&record, 1), std::span<Float3>(block + kBlock * k + lane, 1));
            }
            if (lane == kBlock - 1) block += 3 * kBlock;
            pass.starts[primitives++] = static_cast<std::uint32_t>(at);
            at += records;
        }
        const std::size_t facing =
            gte::facing_screen_corners(pass.positions, primitives, windowed, pass.screens, pass.facing);
        build.out.rejected += primitives - facing;
        for (std::size_t f = 0; f < facing; ++f) {
            const std::size_t i = pass.facing[f];
            const std::size_t at = pass.starts[i];
            const std::array<gte::ScreenCorner, 3> screens{pass.screens[place(i, 0)], pass.screens[place(i, 1)],
                                                           pass.screens[place(i, 2)]};
            walk_one(at, (corners[at].flags & kCornerOfQuad) != 0, screens.data());
        }
        return;
    }
    std::size_t at = 0;
    while (at < corners.size()) {
        const bool quad = (corners[at].flags & kCornerOfQuad) != 0;
        const std::size_t records = quad ? 6 : 3;
        if (corners.size() - at < records) break;
        walk_one(at, quad, nullptr);
        at += records;
    }
}

// The primitive's triangles, as its corner numbers: (0, 1, 2), and (1, 3, 2) for a quad.
[[nodiscard]] std::span<const std::array<std::size_t, 3>> primitive_triangles(std::size_t count);

// A corner of an accepted primitive added to `out`, every field given and
// written in place (a record built aside and copied in, or cleared first,
// costs more than the fields).
inline void add_scene_corner(std::vector<SceneCorner>& out, const WalkedPrimitive& p, std::size_t corner,
                             const assets::RenderCorner& record, const std::array<std::array<float, 4>, 3>& shore,
                             const Float3& world, const Float3& normal, float fog, float shore_distance,
                             const Rgb8& colour, std::uint8_t water) {
    const gte::ScreenCorner& s = p.projected.corners[corner];
    out.emplace_back(shore, std::array<float, 3>{s.x, s.y, s.depth}, std::array<std::uint16_t, 2>{record.u, record.v},
                     p.projected.bucket, world, normal, fog, shore_distance, colour, record.flags, water);
}

// The projector's form of a transform in doubles (with its GTE form) or of
// a fixed-point one (GTE form only), with the capture's offsets and H.
[[nodiscard]] gte::ProjectionTransform projection_of(const Transform& transform, const scene::CaptureRecord& capture);
[[nodiscard]] gte::ProjectionTransform projection_of(const scene::FixedTransform& transform,
                                                     const scene::CaptureRecord& capture);

// Each character of the scene drawn part by part into the build's result.
void draw_characters(ListBuild& build, std::span<const assets::CharacterDraw> characters);

}  // namespace tw::remaster::draw
