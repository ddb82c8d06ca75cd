#pragma once
// A tick on the native thread: turned once into its scene (the capture
// resolved against the asset set, with the live atlas rectangles that
// changed), then drawn for each picture of the tick, alone or blended with
// the previous tick's scene, or replaced by the emulator's own picture when
// the game shows another page than it drew.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "native/composite/compositor.hpp"
#include "native/crowd/crowd.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/light/model_cache.hpp"
#include "native/play/tick_view.hpp"
#include "native/takeover/takeover.hpp"

namespace tw::remaster::play {

struct TickScene {
    takeover::NativeTick tick;
    assets::ResolvedScene scene;
    std::vector<crowd::CrowdRecord> crowd;  // in actor order, screen x 0
    assets::ResolvedScene crowd_scene;      // the crowd's character draws, the game's own actors left out
};

// Resolves the tick's capture against `set`, reading game memory through
// `read` and textures from the frame's VRAM copy, has the extra chunks of a
// view of `aspect` and `distance` built and, with a crowd state, builds the
// tick's crowd with its character draws. Never fails.
[[nodiscard]] TickScene build_tick_scene(takeover::NativeTick tick, const assets::GuestReader& read,
                                         assets::AssetSet& set, double aspect = 4.0 / 3.0, double distance = 1.0,
                                         crowd::CrowdState* crowd = nullptr);

struct ViewInputs {
    double aspect = 4.0 / 3.0;
    double distance = 1.0;
    std::uint32_t scale = 1;
    bool lit = false;  // the lit look, when a model store is given
    bool shadows = true;
    bool lamps = true;
    bool water = true;
};

// A model's water corners: flat triangles that look blue in their corners'
// colours or, textured, in their atlas rectangle's mean colour.
[[nodiscard]] std::vector<std::uint8_t> model_water_mask(std::span<const assets::RenderCorner> corners,
                                                         const assets::Atlas* atlas);
// Each corner's nearest stretch of the model's shore.
[[nodiscard]] std::vector<water::ShoreRecord> model_corner_shores(std::span<const assets::RenderCorner> corners,
                                                                  std::span<const std::uint8_t> water);

// What the lit look keeps per model for the disc's life, and how it tells
// a model's water corners and their shores.
struct LitStores {
    light::ModelCache cache;
    draw::WaterBytesFromAtlas water_bytes = model_water_mask;
    light::ShoreRecordsBuild shore_records = model_corner_shores;
};

inline constexpr std::uint8_t kBlendDone = 255;

struct FramePicture {
    std::optional<composite::RenderedFrame> rendered;  // none: the software picture stands in
    RgbaPicture software;                              // the display picture scaled and placed
    std::uint8_t blend_status = kBlendDone;            // or why the blend was refused
};

struct AtlasUploads {
    std::uint32_t atlases_made = 0;
    std::uint32_t rectangles = 0;
    std::uint64_t bytes = 0;
};

// Uploads every atlas the scene's draws sample that the compositor lacks
// (from the asset set) and writes the scene's live atlas rectangles into
// the atlases it has.
AtlasUploads update_atlas(composite::Compositor& compositor, const assets::AssetSet& set,
                          const assets::ResolvedScene& scene);

// One picture at x in (0, 1] between `previous` (or none) and `current`:
// the blend when there is a previous scene, x is below 1 and the page did
// not change; else the current scene alone. With the lit look and `lit`,
// the scene is lit by the frame's light rig, its clock at the game's tick
// time between the two ticks, the view's switches turning shadows, lamps
// and water off.
[[nodiscard]] FramePicture render_frame(const TickScene* previous, const TickScene& current, double x,
                                        const ViewInputs& view, assets::AssetSet& set,
                                        composite::Compositor& compositor, LitStores* lit = nullptr);

}  // namespace tw::remaster::play
