/*
 * Turns a tick into a scene once, then draws pictures from it. build_tick_scene resolves the
 * capture, adds chunks to the asset set and takes over the tick; render_frame decides whether the
 * previous scene takes part, and render_scene widens the world, uploads atlases, builds the draw
 * lists and the 2D layer and hands them to the compositor. The asset set and the compositor belong
 * to the caller and keep what was added, so a later picture finds its atlases already there.
 */
#include "native/play/frame/tick_scene.hpp"

#include <algorithm>
#include <set>

#include "native/draw/lists/interpolate.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/crowd/crowd_draws.hpp"
#include "native/layer2d/frame/build.hpp"
#include "native/play/frame/crowd_lists.hpp"
#include "native/play/frame/wide_draws.hpp"
#include "native/smoke/billboard_match.hpp"
#include "native/water/classify.hpp"

namespace tw::remaster::play {

TickScene build_tick_scene(takeover::NativeTick tick, const assets::GuestReader& read, assets::AssetSet& set,
                           double aspect, double distance, crowd::CrowdState* crowd) {
    TickScene out;
    out.scene = assets::resolve_capture(set, tick.capture, read, tick.frame.vram);
    load_extra_chunks(tick.capture, set, aspect, distance);
    if (crowd != nullptr) {
        out.crowd = crowd::build_crowd(*crowd, tick.capture, read, set, aspect, distance);
        for (crowd::CrowdRecord& r : out.crowd) r.screen_x = 0;  // the scene keeps no screen place
        out.crowd_scene.character_draws = crowd::crowd_character_draws(out.crowd, tick.capture, set, tick.frame.vram);
        out.crowd_scene.tick_index = tick.capture.tick_index;
    }
    // Moved last, because the calls above still read the capture, the VRAM copy and the tick index
    // from `tick`.
    out.tick = std::move(tick);
    return out;
}

namespace {

// One output corner for each input corner, in the same order, so that a mask or shore record found
// from the copy fits the render corners by index.
std::vector<water::WaterCorner> water_corners(std::span<const assets::RenderCorner> corners) {
    std::vector<water::WaterCorner> out;
    out.reserve(corners.size());
    for (const assets::RenderCorner& c : corners) {
        out.push_back({c.position[0], c.position[1], c.position[2], c.u, c.v, c.colour, c.flags});
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> model_water_mask(std::span<const assets::RenderCorner> corners, const assets::Atlas* atlas) {
    std::vector<water::TextureRect> rects;
    water::RgbaImageView image;
    // Without an atlas the rectangles and the image stay empty: a textured corner then has no
    // texels to look blue by, while an untextured one is still judged by its own colour.
    if (atlas != nullptr) {
        for (const core::model::AtlasTile& t : atlas->tiles) rects.push_back({t.x, t.y, t.w, t.h});
        image = {atlas->pixels, atlas->width};
    }
    return water::classify_water(water_corners(corners), rects, image);
}

std::vector<water::ShoreRecord> model_corner_shores(std::span<const assets::RenderCorner> corners,
                                                    std::span<const std::uint8_t> water) {
    return water::find_shore_stretches(water_corners(corners), water);
}

// Missing atlases go up whole before the live rectangles are written, so a rectangle for an atlas
// made in this same call lands on top of the set's pixels.
AtlasUploads update_atlas(composite::Compositor& compositor, const assets::AssetSet& set,
                          const assets::ResolvedScene& scene) {
    AtlasUploads done;
    std::set<std::uint64_t> keys;
    for (const assets::SceneDraw& d : scene.scene_draws) keys.insert(d.atlas);
    for (const assets::CharacterDraw& d : scene.character_draws) keys.insert(d.atlas);
    for (const std::uint64_t key : keys) {
        if (compositor.has_atlas(key)) continue;
        const auto found = set.atlases.find(key);
        if (found == set.atlases.end()) continue;  // drawn with the blank atlas
        const assets::Atlas& a = found->second;
        // Four bytes a texel, counted in 64 bits: a 4 x 4 atlas needs at least 64 bytes. An atlas
        // with no area or too few bytes is passed over and not counted.
        if (a.width == 0 || a.height == 0 || a.pixels.size() < 4ull * a.width * a.height) continue;
        compositor.add_atlas(key, a.width, a.height, a.pixels);
        ++done.atlases_made;
    }
    for (const assets::AtlasUpdate& u : scene.atlas_updates) {
        // A rectangle the compositor turns down is left out of both counts; a written 2 x 2 one
        // adds 16 bytes.
        if (!compositor.write_atlas_rect(u.atlas, u.x, u.y, u.width, u.height, u.pixels)) continue;
        ++done.rectangles;
        done.bytes += 4ull * u.width * u.height;
    }
    return done;
}

namespace {

FramePicture render_scene(const TickScene& current, const TickScene* previous, double x, const ViewInputs& view,
                          assets::AssetSet& set, composite::Compositor& compositor, LitStores* lit) {
    FramePicture out;
    const takeover::TakeoverFrame& frame = current.tick.frame;
    const std::uint32_t scale = std::max<std::uint32_t>(view.scale, 1);
    // Returns before any upload, so `rendered` stays empty and the compositor is left as it was.
    if (frame.page_changed) {
        out.software = software_picture(frame, scale);
        return out;
    }
    // The frame's world draw lists, widened when the view is.
    const std::optional<assets::ResolvedScene> widened =
        widen_world_draws(current.tick.capture, current.scene, set, view.aspect, view.distance);
    // May refer into `widened`, which therefore has to live as long as `world` is read.
    const assets::ResolvedScene& world = widened ? *widened : current.scene;
    std::optional<draw::InterpolatedTick> between;
    if (previous != nullptr) {
        const std::optional<assets::ResolvedScene> widened_before =
            widen_world_draws(previous->tick.capture, previous->scene, set, view.aspect, view.distance);
        auto blended = draw::interpolate_tick(previous->tick.capture, widened_before ? *widened_before : previous->scene,
                                              current.tick.capture, world, x);
        if (blended) {
            between = std::move(*blended);
        } else {
            // A refusal leaves `between` empty, and the rest of the function draws the current
            // scene alone; just the reason is passed on.
            out.blend_status = blended.error().reason;
        }
    }
    update_atlas(compositor, set, world);
    // The crowd's draws are in a scene of their own, so their atlases need a second pass.
    update_atlas(compositor, set, current.crowd_scene);
    const std::uint32_t margin = frame_margin(view.aspect, frame.display_width);
    const std::uint32_t drawn = compositor.drawn_scale(frame, scale, margin);
    const scene::CaptureRecord& capture = current.tick.capture;
    std::optional<draw::SceneDrawLists> lists;
    std::optional<light::FrameLighting> lighting;
    if (capture.display_mode != 2) {
        draw::SceneListOptions options;
        // A blend is projected finely even at scale 1; a lone scene is from a drawn scale of 2 up.
        options.fine_projection = drawn >= 2 || between.has_value();
        options.margin = margin;
        options.far = draw_distance_units(view.distance);
        options.interpolated = between ? &*between : nullptr;
        std::optional<draw::LampsContext> lamps;
        if (view.lit && lit != nullptr) {
            lamps.emplace(draw::LampsContext{lit->cache, lit->water_bytes, lit->shore_records});
            // `options` holds pointers to `between` and `lamps`, so both must outlive the two list
            // builds below; that is why `lamps` is declared outside this block.
            options.lamps = &*lamps;
        }
        lists = draw::build_scene_draw_lists(capture, world, set, options);
        add_crowd_to_lists(*lists, capture, current.crowd_scene, set, options);
        // Worked out after the crowd is appended, so the lists it reads already hold the crowd's
        // casters and lamps.
        if (lamps) lighting = light::frame_lighting(capture, *lists);
    }
    // The game's own shadow overlays may be left out when the frame draws
    // real shadows.
    const std::uint8_t hide_shadows = lighting && lighting->shadow_on != 0 ? 1 : 0;
    if (lighting) {
        const std::uint64_t now = capture.frame_number;
        // `between` is set only when `previous` is not null, so the dereference holds. Without a
        // blend both ends of the clock are the current tick.
        lighting->water_clock =
            between ? animation_seconds(previous->tick.capture.frame_number, now, x) : animation_seconds(now, now, 1);
        // hide_shadows was taken before this line, so layer2d_flags still learns that the rig had
        // a shadow and gets the view's switch as an argument of its own.
        if (!view.shadows) lighting->shadow_on = 0;
        if (!view.lamps) lighting->lamps.clear();
        if (!view.water) lighting->water_on = 0;
    }
    const std::uint32_t flags =
        layer2d_flags(hide_shadows, view.shadows, lists.has_value(), drawn, between.has_value(), margin);
    // Between ticks the billboards stand where they are at that moment.
    std::optional<smoke::InterpolatedBillboards> billboards;
    if (between) billboards = smoke::interpolate_billboards(previous->tick.frame.billboards, frame.billboards, *between);
    const layer2d::Layer2dOutput layer =
        layer2d::build_layer2d(frame, billboards ? billboards->captures : frame.billboards, drawn, flags);
    out.rendered = compositor.render(lists ? &*lists : nullptr, frame, &layer, drawn, margin,
                                     lighting ? &*lighting : nullptr);
    return out;
}

}  // namespace

FramePicture render_frame(const TickScene* previous, const TickScene& current, double x, const ViewInputs& view,
                          assets::AssetSet& set, composite::Compositor& compositor, LitStores* lit) {
    // At x 0.5 a previous scene is blended in; at 1.0 it is ignored, so not even a refusal can be
    // reported for it.
    const bool blend = previous != nullptr && x < 1.0 && !current.tick.frame.page_changed;
    return render_scene(current, blend ? previous : nullptr, x, view, set, compositor, lit);
}

}  // namespace tw::remaster::play
