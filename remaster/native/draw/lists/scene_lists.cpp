/*
 * Builds the draw lists of one frame from its capture and resolved scene. Each scene draw gets its
 * mesh from the asset set and a projection from its own or its interpolated transform;
 * walk_primitives then projects and judges the primitives of its groups, and the accepted ones are
 * written out as triangle corners. With a lamps context and an invertible camera, a lit view with
 * world positions, shadow casters and lamps is filled as well. Sky draws can take their colours or
 * fog from a GTE replayed out of the capture. The character pass runs last, through the same
 * ListBuild.
 */
#include "native/draw/lists/scene_lists.hpp"

#include <string>
#include <unordered_map>

#include "assets/lookups.hpp"
#include "native/draw/list_checks.hpp"
#include "native/draw/lists/list_build.hpp"
#include "native/gte/replay.hpp"

namespace tw::remaster::draw {

namespace {

// The two triangles of a quad share the edge between corners 1 and 2 and run along it in opposite
// directions, so both have the same winding.
constexpr std::array<std::array<std::size_t, 3>, 2> kTriangles{{{0, 1, 2}, {1, 3, 2}}};

Float3 as_float3(const Double3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Shifted as unsigned so that a negative offset is well defined: -160 becomes 0xFF600000, which is
// -160 x 65536. The upper sixteen bits of the input drop out.
std::int32_t offset_16_16(std::int32_t whole) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole) << 16);
}

// The draw's transform in the replay GTE's control registers 0 to 7.
void load_replay_transform(corvane::Gte& gte, const scene::FixedTransform& t) {
    // The cast through sixteen bits keeps a negative first element from spreading its sign over
    // the second: -1 and 4096 pack to 0x1000FFFF.
    const auto pair = [&](std::size_t a, std::size_t b) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.rotation[a])) |
               static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.rotation[b])) << 16;
    };
    corvane::gte_write_control(gte, 0, pair(0, 1));
    corvane::gte_write_control(gte, 1, pair(2, 3));
    corvane::gte_write_control(gte, 2, pair(4, 5));
    corvane::gte_write_control(gte, 3, pair(6, 7));
    // The ninth element has a register to itself and is sign-extended to fill it.
    corvane::gte_write_control(gte, 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(t.rotation[8])));
    for (std::uint32_t k = 0; k < 3; ++k) {
        corvane::gte_write_control(gte, 5 + k, static_cast<std::uint32_t>(t.translation[k]));
    }
}

std::uint32_t colour_word(const Rgb8& c) { return pack_rgb(c); }

// What a draw's asset gives the list: its mesh and, for the lit view, the
// model cache's data, looked up on the asset's first draw in the list and
// kept for its others. The caches hold one entry per corner of the mesh, or
// none.
struct DrawAsset {
    const assets::RenderMesh* mesh = nullptr;
    light::Shared<std::uint8_t> water;
    light::Shared<water::ShoreRecord> shore;
    light::Shared<Float3> normals;
    light::Shared<light::LampPoint> lamps;
    light::Shared<std::uint32_t> caster;
    // These flags are what allows the tables to be indexed by mesh corner later on, where no
    // further bounds check is made. An empty table leaves its flag false.
    bool has_water = false;
    bool has_shore = false;
    bool has_normals = false;
};

DrawAsset draw_asset(const assets::SceneDraw& draw, const assets::AssetSet& set, LampsContext* context, bool sky) {
    DrawAsset out;
    out.mesh = assets::asset_entry_by_id(set, draw.asset);
    if (out.mesh == nullptr || context == nullptr) return out;
    const std::span<const assets::RenderCorner> all = out.mesh->corners;
    out.water = light::model_water_bytes(context->cache, draw.asset, all, [&](std::span<const RenderCorner> c) {
        // Without a callback the table is empty, which has_water reads as no water. The atlas is
        // that of the asset's first draw in the list, since draw_asset runs once for each asset.
        return context->water_bytes ? context->water_bytes(c, assets::asset_entry_by_key(set, draw.atlas))
                                    : std::vector<std::uint8_t>{};
    });
    // Must come after the water bytes, which it takes as input.
    out.shore = light::model_shore_records(
        context->cache, draw.asset, all, *out.water,
        [&](std::span<const RenderCorner> c, std::span<const std::uint8_t> w) {
            return context->shore_records ? context->shore_records(c, w) : std::vector<water::ShoreRecord>{};
        });
    out.normals = light::model_corner_normals(context->cache, draw.asset, all);
    if (!sky) out.lamps = light::model_lamps(context->cache, draw.asset, all);
    out.caster = light::model_caster_mesh(context->cache, draw.asset, all);
    const std::size_t corner_total = all.size();
    out.has_water = out.water && !out.water->empty() && check_entry_count(out.water->size(), corner_total);
    out.has_shore = out.shore && !out.shore->empty() && check_entry_count(out.shore->size(), corner_total);
    out.has_normals = out.normals && !out.normals->empty() && check_entry_count(out.normals->size(), corner_total);
    return out;
}

}  // namespace

// A count of 4 gives both triangles, any other count the first alone. The span points into a
// constant table, so callers may keep it.
std::span<const std::array<std::size_t, 3>> primitive_triangles(std::size_t count) {
    return std::span(kTriangles).first(count == 4 ? 2 : 1);
}

gte::ProjectionTransform projection_of(const Transform& transform, const scene::CaptureRecord& capture) {
    gte::ProjectionTransform p;
    p.has_double = true;
    p.transform = transform;
    p.gte_rotation = gte::fixed_transform_from_doubles(transform);
    for (std::size_t k = 0; k < 3; ++k) {
        // Rounded and held to the 32-bit range before the cast, as converting a double outside
        // that range to an integer is undefined.
        p.gte_translation[k] = static_cast<std::int32_t>(round_half_away_held(transform.translation[k], INT32_MIN, INT32_MAX));
    }
    p.ofx = offset_16_16(capture.screen_offset_x);
    p.ofy = offset_16_16(capture.screen_offset_y);
    p.h = capture.projection_distance;
    return p;
}

gte::ProjectionTransform projection_of(const scene::FixedTransform& transform, const scene::CaptureRecord& capture) {
    gte::ProjectionTransform p;
    p.has_double = false;
    // Filled in although has_double is false: build_scene_draw_lists composes the model-to-world
    // transform from this field in both cases.
    p.transform = transform_from_fixed(transform);
    p.gte_rotation = transform.rotation;
    p.gte_translation = transform.translation;
    p.ofx = offset_16_16(capture.screen_offset_x);
    p.ofy = offset_16_16(capture.screen_offset_y);
    p.h = capture.projection_distance;
    return p;
}

SceneDrawLists build_scene_draw_lists(const scene::CaptureRecord& capture, const assets::ResolvedScene& scene,
                                      const assets::AssetSet& set, const SceneListOptions& options) {
    SceneDrawLists out;
    // Returns before the width and height are set, so the caller gets the lists in their default
    // state.
    if (capture.display_mode == 2) return out;
    // The corner numbers every primitive is read through: its triangles'
    // (of a quad's four corners) and its records' (of a quad's six).
    for (const auto& triangle : kTriangles) {
        if (!check_element_indices(triangle, 4)) return out;
    }
    if (!check_element_indices(kPrimitiveRecords, 6)) return out;
    const std::uint32_t width = capture.display_mode == 0 ? 320 : 512;
    out.width = width;
    out.height = kDisplayHeight;
    out.margin = options.margin;
    out.keep_labels = options.keep_labels ? 1 : 0;

    const InterpolatedTick* interpolated = options.interpolated;
    const Transform camera = interpolated != nullptr ? interpolated->camera : transform_from_fixed(capture.camera);
    std::optional<Transform> lit_camera;
    if (options.lamps != nullptr) {
        // A camera without an inverse gives no lit view. The scene is then listed without world
        // positions, casters or lamps, even though a lamps context was passed.
        lit_camera = camera_to_world(camera);
        if (lit_camera) {
            LitView view;
            view.camera = camera;
            view.ofx = static_cast<float>(capture.screen_offset_x);
            view.ofy = static_cast<float>(capture.screen_offset_y);
            view.h = static_cast<float>(capture.projection_distance);
            view.eye = as_float3(lit_camera->translation);
            out.lit_view = std::move(view);
        }
    }
    std::optional<gte::ReplayGte> replay;
    if (capture.gte_captured != 0) {
        replay = gte::replay_gte_from_capture(capture.gte_control, capture.sky_vertex_xy, capture.sky_vertex_z);
    }

    // Holds `out` by reference, so what the walk adds lands in the lists returned below. The empty
    // braces are the window, which the next lines fill.
    ListBuild build{capture, set, options, lit_camera, {}, out};
    build.window.left = -static_cast<float>(options.margin);
    // The margin widens the picture on both sides: width 320 with margin 50 gives -50 to 370. The
    // sum is made in 64 bits so that a large margin cannot wrap it.
    build.window.right = static_cast<float>(static_cast<std::uint64_t>(width) + options.margin);
    build.window.ofx = offset_16_16(capture.screen_offset_x);
    build.window.ofy = offset_16_16(capture.screen_offset_y);
    build.window.h = capture.projection_distance;

    // The interpolated list is made from this very scene, one entry a draw.
    const bool interpolated_fits =
        interpolated == nullptr ||
        check_entry_count(interpolated->draws.size(), scene.scene_draws.size());

    const bool lit = lit_camera.has_value();
    std::unordered_map<assets::AssetRef, DrawAsset, light::AssetRefHash> assets_drawn;
    for (std::size_t index = 0; index < scene.scene_draws.size() && interpolated_fits; ++index) {
        const assets::SceneDraw& draw = scene.scene_draws[index];
        const bool sky = std::holds_alternative<assets::SkyCellRef>(draw.asset);
        auto found = assets_drawn.find(draw.asset);
        if (found == assets_drawn.end()) {
            // An asset without a mesh is remembered too, so its later draws do not search the set
            // again.
            found = assets_drawn.emplace(draw.asset, draw_asset(draw, set, lit ? options.lamps : nullptr, sky)).first;
        }
        const DrawAsset& asset = found->second;
        const assets::RenderMesh* mesh = asset.mesh;
        // No object is added for such a draw, whereas a draw whose primitives are all refused
        // still adds an empty one. An object's index is therefore not its draw's index.
        if (mesh == nullptr) continue;
        // The sky has a far limit of its own, used while the caller keeps the default; a limit the
        // caller chose holds for the sky as well. It must be set before walk_primitives, which
        // reads the window as it starts.
        build.window.far = sky && options.far == kDefaultFar ? kSkyCellFar : options.far;
        // Overwrites the registers left by the sky draw before, so it has to precede this draw's
        // walk. The captured transform is used here even when the projection is interpolated.
        if (sky && replay) load_replay_transform(replay->gte, draw.transform);

        const gte::ProjectionTransform projection = interpolated != nullptr
                                                        ? projection_of(interpolated->draws[index].transform, capture)
                                                        : projection_of(draw.transform, capture);
        const std::vector<std::uint32_t>& groups =
            interpolated != nullptr ? interpolated->draws[index].groups : draw.groups;

        // The draw's transform leads into camera space, and lit_camera leads from there to the
        // world. Unrotated, an eye at 20 and a draw at -20 before the camera give world 0. An
        // interpolated draw meets the interpolated camera here, so the two agree.
        const Transform model_to_world = lit ? compose_transform(*lit_camera, projection.transform) : Transform{};
        const std::vector<std::uint8_t>* water = asset.water.get();
        const std::vector<water::ShoreRecord>* shore = asset.shore.get();
        const std::vector<Float3>* normals = asset.normals.get();
        const bool has_water = asset.has_water;
        const bool has_shore = asset.has_shore;
        const bool has_normals = asset.has_normals;
        const std::size_t corner_total = mesh->corners.size();

        DrawObject object;
        object.atlas = draw.atlas;
        for (const std::uint32_t group : groups) {
            if (group >= mesh->group_ranges.size()) continue;
            const auto [first, count] = mesh->group_ranges[group];
            // Checked before subspan, which is undefined for a range past the end of the mesh.
            if (!check_corner_range(first, count, corner_total)) continue;
            const std::span<const assets::RenderCorner> corners = std::span(mesh->corners).subspan(first, count);
            const std::string label =
                options.keep_labels ? "chunk " + std::to_string(draw.id) + " group " + std::to_string(group) : std::string{};
            // World positions and normals are taken for the primitives drawn only.
            const bool to_world = lit && has_normals;
            walk_primitives(
                build, corners, gte::ProjectorMode::World, projection, label,
                [&](std::span<const std::size_t> records, std::span<Float3> positions) {
                    // May be asked for the same record twice: one at a time in the pass that finds
                    // the facing primitives, then with the rest of its primitive. It must give the
                    // same position both times.
                    primitive_corner_input(corners, records, positions);
                },
                [&](const WalkedPrimitive& p) {
                    // `p` lives in the build's scratch room and is overwritten by the next
                    // primitive, so whatever is needed from it is copied here.
                    std::array<Rgb8, 4> colours{};
                    float fog = 0;
                    const bool replayed = sky && replay.has_value();
                    if (replayed) {
                        std::array<gte::VertexWords, 4> positions{};
                        std::array<std::uint32_t, 4> words{};
                        for (std::size_t k = 0; k < p.count; ++k) {
                            const assets::RenderCorner& c = corners[p.records[k]];
                            positions[k] = gte::vertex_words(c.position);
                            words[k] = colour_word(c.colour);
                        }
                        if (options.lamps == nullptr) {
                            colours = gte::replay_primitive_colours(*replay, std::span(positions).first(p.count),
                                                                    std::span(words).first(p.count))
                                          .colours;
                        } else {
                            // The lit look keeps the corners' colours and takes the fog alone.
                            for (std::size_t k = 0; k < p.count; ++k) colours[k] = corners[p.records[k]].colour;
                            fog = gte::replay_primitive_fog(*replay, std::span(positions).first(p.count));
                        }
                    }
                    // The drawn corners' world positions and normals, a record each.
                    std::array<Float3, 4> world{}, world_normals{};
                    if (to_world) {
                        for (std::size_t k = 0; k < p.count; ++k) {
                            const ShortVector& q = corners[p.records[k]].position;
                            const Double3 w = transform_point(model_to_world, {double(q[0]), double(q[1]), double(q[2])});
                            world[k] = {float(w[0]), float(w[1]), float(w[2])};
                            world_normals[k] = normal_to_world((*normals)[first + p.records[k]], model_to_world.rotation);
                        }
                    }
                    for (const auto& triangle : primitive_triangles(p.count)) {
                        std::array<std::size_t, 3> mesh_corners{};
                        bool any_water = false;
                        for (std::size_t k = 0; k < 3; ++k) {
                            // Record numbers count from the start of the group, the water, shore
                            // and normal tables from the start of the mesh. With first = 120,
                            // record 4 is entry 124.
                            mesh_corners[k] = first + p.records[triangle[k]];
                            any_water = any_water || (has_water && (*water)[mesh_corners[k]] != 0);
                        }
                        std::array<std::array<float, 4>, 3> stretches{kNoStretch, kNoStretch, kNoStretch};
                        if (any_water && has_shore) {
                            stretches = gte::shore_stretches_world(mesh_corners, *shore, model_to_world);
                        }
                        for (std::size_t k = 0; k < 3; ++k) {
                            // Two numberings meet here: `k` runs over the triangle and indexes
                            // mesh_corners, while `at` is the primitive's corner and indexes
                            // world, colours and records. A quad writes corners 0, 1, 2, 1, 3, 2,
                            // which are its records 0, 1, 2, 1, 4, 2.
                            const std::size_t at = triangle[k];
                            const assets::RenderCorner& c = corners[p.records[at]];
                            // Without the world (to_world) its position and normal are zero.
                            add_scene_corner(object.corners, p, at, c, stretches, world[at], world_normals[at], fog,
                                             has_shore ? (*shore)[mesh_corners[k]].distance : 0.0f,
                                             replayed ? colours[at] : c.colour,
                                             has_water ? (*water)[mesh_corners[k]] : std::uint8_t{0});
                        }
                    }
                });
        }
        // The caster mesh is shared between draws of one asset, while the transform is the draw's
        // own, so an asset drawn twice gives two casters.
        if (out.lit_view && lit && asset.caster) {
            out.lit_view->casters.push_back({draw.asset, asset.caster, draw.atlas, model_to_world});
            if (asset.lamps) {
                // Taken by value: the asset's lamps are in model space and serve its other draws
                // too, so only the copy is moved into the world.
                for (light::LampPoint lamp : *asset.lamps) {
                    const Double3 p = transform_point(model_to_world, {double(lamp.x), double(lamp.y), double(lamp.z)});
                    lamp.x = static_cast<float>(p[0]);
                    lamp.y = static_cast<float>(p[1]);
                    lamp.z = static_cast<float>(p[2]);
                    out.lit_view->lamps.push_back(lamp);
                }
            }
        }
        out.objects.push_back(std::move(object));
    }

    draw_characters(build, scene.character_draws);
    return out;
}

}  // namespace tw::remaster::draw
