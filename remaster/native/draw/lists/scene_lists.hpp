#pragma once
// The native renderer's main draw step: one tick's chunks, sky cells and
// characters (or the frame between two ticks) as projected, coloured
// triangle lists, one per drawn object. Each primitive is projected as the
// game's GTE would have projected it and coloured with the game's own
// lighting where the capture carries it; with the lit look on, each corner
// also gets its world position, normal, fog, water and shore, and the lists
// gather shadow casters and lamps. Nothing is drawn here and no state is
// kept: everything is in the returned record.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "native/draw/lists/interpolate.hpp"
#include "native/gte/project.hpp"
#include "native/light/model_cache.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::draw {

inline constexpr float kNoShore = 1000000.0f;
inline constexpr std::uint32_t kDefaultFar = 12288;
inline constexpr std::uint32_t kSkyCellFar = 7168;  // a sky cell's limit at the default distance
inline constexpr std::uint32_t kDisplayHeight = 224;

// Corner flag bits read here besides those of transform.hpp.
inline constexpr std::uint8_t kCornerTextured = 1u << 0;
inline constexpr std::uint8_t kCornerOfQuad = 1u << 7;

struct SceneCorner {
    std::array<std::array<float, 4>, 3> shore{};  // the triangle's corners' shore stretches (x0, z0, x1, z1)
    std::array<float, 3> screen{};                // x, y, depth
    std::array<std::uint16_t, 2> texture{};
    std::uint32_t bucket = 0;
    Float3 world{};
    Float3 normal{};
    float fog = 0;
    float shore_distance = 0;
    Rgb8 colour{};
    std::uint8_t flags = 0;
    std::uint8_t water = 0;
    friend bool operator==(const SceneCorner&, const SceneCorner&) = default;
};

struct DrawObject {
    std::vector<SceneCorner> corners;
    std::uint64_t atlas = 0;
    std::uint8_t character = 0;  // 1: a character, whose corners are posed already
};

struct ShadowCaster {
    assets::AssetRef asset;
    light::Shared<std::uint32_t> mesh;  // `caster_mesh_words`
    std::uint64_t atlas = 0;
    Transform model_to_world;
};

struct CasterCorner {
    Float3 world{};
    std::uint16_t u = 0, v = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const CasterCorner&, const CasterCorner&) = default;
};

struct CharacterCasters {
    std::uint64_t atlas = 0;
    std::vector<CasterCorner> corners;
};

struct LabelledPrimitive {
    std::string label;  // "chunk 12 group 3", "character 5 object 2"
    std::vector<gte::ScreenCorner> corners;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
    std::uint16_t red_green = 0;  // red | green << 8
    std::uint8_t blue = 0;
};

// What the lit pass needs besides the objects.
struct LitView {
    Transform camera;
    float ofx = 0, ofy = 0, h = 0;
    std::vector<ShadowCaster> casters;
    std::vector<CharacterCasters> character_casters;
    std::vector<light::LampPoint> lamps;
    Float3 eye{};
};

struct SceneDrawLists {
    std::optional<LitView> lit_view;
    std::vector<DrawObject> objects;
    std::vector<LabelledPrimitive> labels;
    std::uint64_t drawn = 0;
    std::uint64_t rejected = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t margin = 0;
    std::uint8_t keep_labels = 0;
};

// The lit look's per-model data: the cache, and the water code's builds of a
// model's water bytes (from its corners and atlas) and shore records. A
// build left empty gives no water.
using WaterBytesFromAtlas =
    std::function<std::vector<std::uint8_t>(std::span<const assets::RenderCorner>, const assets::Atlas*)>;
struct LampsContext {
    light::ModelCache& cache;
    WaterBytesFromAtlas water_bytes;
    light::ShoreRecordsBuild shore_records;
};

struct SceneListOptions {
    bool fine_projection = false;
    bool keep_labels = false;
    LampsContext* lamps = nullptr;                    // present: the lit view
    const InterpolatedTick* interpolated = nullptr;   // present: a frame between two ticks
    std::uint32_t margin = 0;                         // extra columns on each side
    std::uint32_t far = kDefaultFar;
};

// The draw lists of one frame. Never fails: missing assets, refused
// primitives and absent optional data only shorten the lists. A list whose
// tables disagree (a group's corners outside its mesh, a cache of another
// length, an interpolated list of another length) stops a debug build; a
// release build skips the group or draw.
[[nodiscard]] SceneDrawLists build_scene_draw_lists(const scene::CaptureRecord& capture,
                                                    const assets::ResolvedScene& scene, const assets::AssetSet& set,
                                                    const SceneListOptions& options);

}  // namespace tw::remaster::draw
