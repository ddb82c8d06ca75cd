#pragma once
// What the scene and character passes of one list build share: the frame's
// set-up, the projector's parameters and the primitive walk.

#include <span>
#include <string>
#include <vector>

#include "native/draw/lists/scene_lists.hpp"

namespace tw::remaster::draw {

inline constexpr std::array<float, 4> kNoStretch{kNoShore, kNoShore, kNoShore, kNoShore};

struct ListBuild {
    const scene::CaptureRecord& capture;
    const assets::AssetSet& set;
    const SceneListOptions& options;
    std::optional<Transform> lit_camera;
    gte::ProjectionWindow window;  // its far limit set per draw
    SceneDrawLists& out;
};

// Per-corner data of one group, indexed like its corners; empty spans give zeros.
struct GroupCornerData {
    std::span<const Float3> world;
    std::span<const Float3> normals;
    std::span<const Rgb8> colours;  // in place of the corners' own
};

// One accepted primitive: its records (3, or 4 for a quad with the fifth
// record as corner 3) inside the group.
struct WalkedPrimitive {
    std::array<std::size_t, 4> records{};
    std::size_t count = 0;
    gte::ProjectedPrimitive projected;
};

// The group's corners as primitives: each is projected (`input` writes its
// corners' positions from its records) under `label`, counted, labelled, and
// when accepted handed to `accept`.
template <class Input, class Accept>
void walk_primitives(ListBuild& build, std::span<const assets::RenderCorner> corners, gte::ProjectorMode mode,
                     const gte::ProjectionTransform& projection, const std::string& label, Input&& input,
                     Accept&& accept) {
    std::size_t at = 0;
    while (at < corners.size()) {
        const bool quad = (corners[at].flags & kCornerOfQuad) != 0;
        const std::size_t records = quad ? 6 : 3;
        if (corners.size() - at < records) break;
        WalkedPrimitive p;
        p.count = quad ? 4 : 3;
        p.records = {at, at + 1, at + 2, at + 4};
        std::array<Float3, 4> positions{};
        input(std::span<const std::size_t>(p.records.data(), p.count), std::span<Float3>(positions.data(), p.count));
        p.projected = gte::project_primitive(std::span<const Float3>(positions.data(), p.count), mode,
                                             build.options.fine_projection, projection, build.window);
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
        at += records;
    }
}

// The primitive's triangles, as its corner numbers: (0, 1, 2), and (1, 3, 2) for a quad.
[[nodiscard]] std::span<const std::array<std::size_t, 3>> primitive_triangles(std::size_t count);

// A corner of an accepted primitive with the group's data; shore, fog,
// water and distance left for the caller.
[[nodiscard]] SceneCorner scene_corner(const WalkedPrimitive& p, std::size_t corner,
                                       std::span<const assets::RenderCorner> corners, const GroupCornerData& data);

// The projector's form of a transform in doubles (with its GTE form) or of
// a fixed-point one (GTE form only), with the capture's offsets and H.
[[nodiscard]] gte::ProjectionTransform projection_of(const Transform& transform, const scene::CaptureRecord& capture);
[[nodiscard]] gte::ProjectionTransform projection_of(const scene::FixedTransform& transform,
                                                     const scene::CaptureRecord& capture);

// Each character of the scene drawn part by part into the build's result.
void draw_characters(ListBuild& build, std::span<const assets::CharacterDraw> characters);

}  // namespace tw::remaster::draw
