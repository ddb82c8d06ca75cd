/*
 * Extends a frame's draw list for a view wider or deeper than the game's own. load_extra_chunks
 * may change the asset set, while widen_world_draws only looks chunks up in it, so the loading has
 * to run first for an extra chunk to be drawn. Both take the chunk ids from wide::extra_chunk_ids.
 * Groups added to an existing draw and groups of an extra chunk go through the same groups_in_view
 * test, which judges a group by the one point group_position gives it.
 */
#include "native/play/frame/wide_draws.hpp"

#include <algorithm>

#include "native/wide/wide_view.hpp"

namespace tw::remaster::play {
namespace {

// An id the map lacks and an id stored without a value both give null, so callers need one check.
// The pointer refers into the set.
const assets::ChunkEntry* chunk_entry(const assets::AssetSet& set, std::uint16_t id) {
    const auto found = set.chunks.find(id);
    return found == set.chunks.end() || !found->second ? nullptr : &*found->second;
}

// The groups of the chunk's mesh that pass the view test and are not listed, in group order.
std::vector<std::uint32_t> groups_in_view(const assets::ChunkEntry& entry, std::span<const std::uint32_t> listed,
                                          const scene::FixedTransform& t, std::uint16_t h, std::uint32_t margin,
                                          std::int64_t far) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t g = 0; g < entry.mesh.group_ranges.size(); ++g) {
        const auto at = group_position(entry.mesh, g);
        // A group with no usable corners has no point to test and is left out.
        if (!at) continue;
        if (wide::wide_view_point_visible(listed, t, h, margin, far, {g, (*at)[0], (*at)[1], (*at)[2]})) {
            out.push_back(g);
        }
    }
    return out;
}

}  // namespace

void load_extra_chunks(const scene::CaptureRecord& capture, assets::AssetSet& set, double aspect, double distance) {
    if (set.source == nullptr) return;  // a set without files builds no chunk
    for (const wide::ExtraChunk& c : wide::extra_chunk_ids(wide::wide_view_world(capture), aspect, distance)) {
        (void)assets::chunk_entry_or_load(set, c.id);
    }
}

std::optional<std::array<std::int16_t, 3>> group_position(const assets::RenderMesh& mesh, std::uint32_t group) {
    if (group >= mesh.group_ranges.size()) return std::nullopt;
    const auto [first, count] = mesh.group_ranges[group];
    // The sum is taken in 64 bits because first + count could wrap in 32 bits and slip under the
    // bound.
    if (count == 0 || std::uint64_t{first} + count > mesh.corners.size()) return std::nullopt;
    // The extremes start inverted so that the first corner sets both; the count check above
    // ensures there is one.
    std::array<std::int32_t, 3> lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
    for (std::uint32_t i = first; i < first + count; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min<std::int32_t>(lo[k], mesh.corners[i].position[k]);
            hi[k] = std::max<std::int32_t>(hi[k], mesh.corners[i].position[k]);
        }
    }
    std::array<std::int16_t, 3> out{};
    // The 32-bit sum cannot overflow for 16-bit extremes. Halves are cut toward zero: -5 and 0
    // give -2.
    for (std::size_t k = 0; k < 3; ++k) out[k] = static_cast<std::int16_t>((lo[k] + hi[k]) / 2);
    return out;
}

std::optional<assets::ResolvedScene> widen_world_draws(const scene::CaptureRecord& capture,
                                                       const assets::ResolvedScene& scene,
                                                       const assets::AssetSet& set, double aspect, double distance) {
    const wide::ViewShape shape = wide::clamp_view_shape(aspect, distance);
    const wide::WideViewWorld world = wide::wide_view_world(capture);
    const std::uint32_t margin = wide::margin_width(shape.aspect, (capture.display_mode & 1) != 0);
    // The test uses the clamped shape, not the raw arguments, and leaves before the scene is
    // copied.
    if (capture.display_mode == 2 || (margin == 0 && shape.distance <= 1.0)) return std::nullopt;
    const std::int64_t far = wide::object_far_limit(shape.distance);
    const std::uint16_t h = capture.projection_distance;
    assets::ResolvedScene out = scene;
    for (assets::SceneDraw& d : out.scene_draws) {
        const auto* ref = std::get_if<assets::ChunkRef>(&d.asset);
        if (ref == nullptr) continue;
        const assets::ChunkEntry* entry = chunk_entry(set, ref->chunk);
        if (entry == nullptr) continue;
        // Collected apart from d.groups, which the view test reads through a span: growing it
        // meanwhile could move its storage. Listed groups stay first, so {0} may become {0, 1, 3}.
        const std::vector<std::uint32_t> more = groups_in_view(*entry, d.groups, d.transform, h, margin, far);
        d.groups.insert(d.groups.end(), more.begin(), more.end());
    }
    const scene::FixedTransform& camera = wide::wide_view_camera(world);
    for (const wide::ExtraChunk& c : wide::extra_chunk_ids(world, shape.aspect, shape.distance)) {
        const assets::ChunkEntry* entry = chunk_entry(set, c.id);
        if (entry == nullptr) continue;
        const scene::FixedTransform t = wide::chunk_view_transform(camera, c.offset);
        // Nothing of this chunk is listed yet, hence the empty list.
        std::vector<std::uint32_t> groups = groups_in_view(*entry, {}, t, h, margin, far);
        if (groups.empty()) continue;
        assets::SceneDraw d;
        d.groups = std::move(groups);
        d.asset = assets::ChunkRef{c.id, entry->file_key};
        d.atlas = entry->atlas_key;
        d.transform = t;
        d.origin = c.offset;
        d.id = c.id;
        d.tag = 255;
        // Appending is left until the loop over the existing draws has ended, as it may invalidate
        // that loop's iterators.
        out.scene_draws.push_back(std::move(d));
    }
    return out;
}

}  // namespace tw::remaster::play
