// The character pass of the list build: each character's parts projected as
// the game projected them, coloured the way the game's lighting coloured
// them, with the lamp some battle models carry and, for the lit view, the
// characters' shadow-casting corners.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/lookups.hpp"
#include "native/draw/list_checks.hpp"
#include "native/draw/lists/list_build.hpp"
#include "native/gte/replay.hpp"
#include "native/light/lamps.hpp"

namespace tw::remaster::draw {

namespace {

constexpr std::uint32_t kNcs = 0x4AC8041E;

// The colour the part's lighting gives a flat surface facing the first light:
// NCS of the normal (0, 0, 0x800) and colour 0x808080, read from RGB2.
Rgb8 part_base_colour(const scene::GteLighting& lighting) {
    corvane::Gte gte = gte::replay_gte_from_lighting(lighting);
    corvane::gte_write_data(gte, 0, 0);
    corvane::gte_write_data(gte, 1, 0x800);
    corvane::gte_write_data(gte, 6, 0x808080);
    corvane::gte_execute(gte, kNcs);
    const std::uint32_t rgb = corvane::gte_read_data(gte, 22);
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16)};
}

std::int16_t negated_held(std::int16_t v) { return v == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-v); }

light::LampPoint part_lamp(const assets::PartDraw& part, const Transform& model_to_world) {
    const Rgb8 base = part_base_colour(part.lighting);
    const Double3 at = transform_point(model_to_world, {double(negated_held(part.lamp_offset[0])),
                                                        double(negated_held(part.lamp_offset[1])),
                                                        double(negated_held(part.lamp_offset[2]))});
    light::LampPoint lamp;
    lamp.x = static_cast<float>(at[0]);
    lamp.y = static_cast<float>(at[1]);
    lamp.z = static_cast<float>(at[2]);
    const auto channel = [&](std::size_t k) {
        return static_cast<float>(std::max(int{part.lamp_colour[k]} - int{base[k]}, 0)) * 0.0078125f;
    };
    lamp.r = channel(0);
    lamp.g = channel(1);
    lamp.b = channel(2);
    const auto widened =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(part.lamp_radius) + 255u);  // 32-bit arithmetic
    const double r = widened > 0 ? static_cast<double>(widened) : 0.0;
    lamp.reach = static_cast<float>(std::max(std::sqrt(r * 1024.0), 1.0));
    lamp.count = 0;
    lamp.inner_radius = static_cast<float>(std::sqrt(static_cast<double>(std::max(part.lamp_radius, 0)) * 1024.0));
    return lamp;
}

// The room a part's pass keeps from part to part.
struct PartScratch {
    std::vector<Float3> local;    // the corners posed
    std::vector<Float3> world;    // and in the world (lit only)
    std::vector<Float3> normals;  // the drawn corners' normals in the world, by record (lit only)
    std::vector<Rgb8> colours;    // the drawn corners' colours, by record
    std::vector<WalkedPrimitive> accepted;
    std::vector<std::uint32_t> drawn, own, smoothed;  // drawn records; those with their own normal, the rest
    std::vector<Float3> turned, smooth;               // their normals, in the same order
    std::vector<Rgb8> tints;
    light::CornerSmoothing smoothing;
};

// The accepted primitives' corners, triangle by triangle, with their
// records' colours and (when given) world positions and normals.
[[gnu::noinline]] void add_part_corners(std::vector<SceneCorner>& out, std::span<const WalkedPrimitive> accepted,
                                       std::span<const assets::RenderCorner> corners, const Rgb8* colours,
                                       const Float3* world, const Float3* normals) {
    for (const WalkedPrimitive& p : accepted) {
        for (const auto& triangle : primitive_triangles(p.count)) {
            for (const std::size_t at : triangle) {
                const std::size_t record = p.records[at];
                add_scene_corner(out, p, at, corners[record], kNoStretches, world != nullptr ? world[record] : Float3{},
                                 normals != nullptr ? normals[record] : Float3{}, 0.0f, 0.0f, colours[record], 0);
            }
        }
    }
}

}  // namespace

void draw_characters(ListBuild& build, std::span<const assets::CharacterDraw> characters) {
    const SceneListOptions& options = build.options;
    const InterpolatedTick* interpolated = options.interpolated;
    const scene::CaptureRecord& capture = build.capture;
    build.window.far = options.far;
    const bool lit = build.lit_camera.has_value();
    PartScratch scratch;
    for (std::size_t ci = 0; ci < characters.size(); ++ci) {
        const assets::CharacterDraw& character = characters[ci];
        if (!std::holds_alternative<assets::ModelRef>(character.asset)) continue;
        const assets::RenderMesh* mesh = assets::asset_entry_by_id(build.set, character.asset);
        if (mesh == nullptr) continue;
        const bool mesh_normals = !mesh->corner_normals.empty() &&
                                  check_entry_count(mesh->corner_normals.size(), mesh->corners.size());
        const InterpolatedCharacter* blended =
            interpolated != nullptr && ci < interpolated->characters.size() ? &interpolated->characters[ci] : nullptr;

        DrawObject object;
        object.atlas = character.atlas;
        object.character = 1;
        std::vector<CasterCorner> casters;
        // At most every corner is drawn, and with the lit view casts.
        std::size_t most = 0;
        for (const assets::PartDraw& part : character.parts) {
            if (part.object < mesh->group_ranges.size()) {
                most += std::min<std::size_t>(mesh->group_ranges[part.object].second, mesh->corners.size());
            }
        }
        object.corners.reserve(most);
        if (lit) casters.reserve(most);
        for (std::size_t pi = 0; pi < character.parts.size(); ++pi) {
            const assets::PartDraw& part = character.parts[pi];
            if (part.object >= mesh->group_ranges.size()) continue;
            const InterpolatedPart* moved = blended != nullptr && pi < blended->parts.size() ? &blended->parts[pi] : nullptr;
            const gte::ProjectionTransform projection =
                moved != nullptr ? projection_of(moved->transform, capture) : projection_of(part.gte_transform, capture);
            PosedVertices posed{part.vertices, std::nullopt};
            if (moved != nullptr) posed.interpolated = std::span<const Float3>(moved->vertices);

            const std::string label = options.keep_labels ? "character " + std::to_string(character.owner) + " object " +
                                                                std::to_string(part.object)
                                                          : std::string{};
            const auto [first, count] = mesh->group_ranges[part.object];
            if (!check_corner_range(first, count, mesh->corners.size())) continue;
            const std::span<const assets::RenderCorner> corners = std::span(mesh->corners).subspan(first, count);
            const std::span<const ShortVector> part_normals =
                mesh_normals ? std::span<const ShortVector>(mesh->corner_normals).subspan(first, count)
                             : std::span<const ShortVector>{};

            // Every corner posed, and for the lit view in the world (the
            // casters and the smoothing read them all); normals and colours
            // for the drawn ones only.
            const bool own_normals = mesh_normals && part.lit != 0;
            posed_positions(corners, posed, scratch.local);
            Transform model_to_world{};
            if (lit) {
                model_to_world = compose_transform(*build.lit_camera, projection.transform);
                scratch.world.resize(corners.size());
                points_to_world(scratch.local, model_to_world, scratch.world);
                for (std::size_t k = 0; k < corners.size(); ++k) {
                    if ((corners[k].flags & kCornerCastsNoShadow) != 0) continue;
                    casters.push_back({scratch.world[k], corners[k].u, corners[k].v, corners[k].flags});
                }
            }

            std::vector<Rgb8> colours;
            const bool tinted = own_normals && options.lamps != nullptr;
            Float3 tint{1, 1, 1};
            if (tinted) {
                if (capture.arena_lighting_valid != 0) tint = gte::lighting_ratio(capture.arena_lighting, part.lighting);
            } else if (own_normals) {
                if (part.has_lamp != 0) {
                    colours = arena_light_colours(corners, part.vertices,
                                                  {part.lamp_radius, part.lamp_offset, part.lamp_colour},
                                                  part_base_colour(part.lighting));
                } else {
                    corvane::Gte gte = gte::replay_gte_from_lighting(part.lighting);
                    colours = gte_normal_colours(corners, part_normals, gte);
                }
            }

            if (build.out.lit_view && lit && part.has_lamp == 1 && part.lit == 1) {
                build.out.lit_view->lamps.push_back(part_lamp(part, model_to_world));
            }

            const gte::ProjectorMode mode =
                part.variant == 0 ? gte::ProjectorMode::CharacterNear : gte::ProjectorMode::Character;
            scratch.accepted.clear();
            walk_primitives(
                build, corners, mode, projection, label,
                [&](std::span<const std::size_t> records, std::span<Float3> positions) {
                    for (std::size_t k = 0; k < records.size(); ++k) positions[k] = scratch.local[records[k]];
                },
                [&](const WalkedPrimitive& p) { scratch.accepted.push_back(p); });

            // The drawn records, each of one primitive (so of one drawn corner).
            scratch.drawn.clear();
            for (const WalkedPrimitive& p : scratch.accepted) {
                for (std::size_t k = 0; k < p.count; ++k) {
                    scratch.drawn.push_back(static_cast<std::uint32_t>(p.records[k]));
                }
            }
            // Their colours: tinted when they have their own normal and the
            // look is lit, else the part's lighting's or their own.
            scratch.colours.resize(corners.size());
            if (tinted) {
                scratch.tints.resize(scratch.drawn.size());
                tinted_colours(corners, scratch.drawn, tint, scratch.tints);
                for (std::size_t k = 0; k < scratch.drawn.size(); ++k) {
                    scratch.colours[scratch.drawn[k]] = scratch.tints[k];
                }
            } else {
                for (const std::uint32_t r : scratch.drawn) {
                    scratch.colours[r] = r < colours.size() ? colours[r] : corners[r].colour;
                }
            }
            // Their normals: their own turned into the world, else the part's
            // smoothed ones (smoothed only when a drawn corner needs them).
            if (lit) {
                scratch.normals.resize(corners.size());
                scratch.own.clear();
                scratch.smoothed.clear();
                scratch.turned.clear();
                for (const std::uint32_t r : scratch.drawn) {
                    const ShortVector* n = own_normals ? &part_normals[r] : nullptr;
                    if (n != nullptr && (corners[r].flags & kCornerHasNormal) != 0 &&
                        ((*n)[0] != 0 || (*n)[1] != 0 || (*n)[2] != 0)) {
                        scratch.own.push_back(r);
                        scratch.turned.push_back({float((*n)[0]), float((*n)[1]), float((*n)[2])});
                    } else {
                        scratch.smoothed.push_back(r);
                    }
                }
                normals_to_world(scratch.turned, model_to_world.rotation, scratch.turned);
                for (std::size_t k = 0; k < scratch.own.size(); ++k) {
                    scratch.normals[scratch.own[k]] = scratch.turned[k];
                }
                if (!scratch.smoothed.empty()) {
                    scratch.smoothing.reset(scratch.world);
                    scratch.smooth.resize(scratch.smoothed.size());
                    scratch.smoothing.normals(scratch.smoothed, scratch.smooth);
                    for (std::size_t k = 0; k < scratch.smoothed.size(); ++k) {
                        scratch.normals[scratch.smoothed[k]] = scratch.smooth[k];
                    }
                }
            }
            add_part_corners(object.corners, scratch.accepted, corners, scratch.colours.data(),
                             lit ? scratch.world.data() : nullptr, lit ? scratch.normals.data() : nullptr);
        }
        if (build.out.lit_view) build.out.lit_view->character_casters.push_back({character.atlas, std::move(casters)});
        build.out.objects.push_back(std::move(object));
    }
}

}  // namespace tw::remaster::draw
