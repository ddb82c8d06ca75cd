/*
 * Builds a second set of draw lists from the crowd's character draws alone and moves its contents
 * onto the end of the frame's lists, so the entries already there keep their indices.
 */
#include "native/play/frame/crowd_lists.hpp"

#include <iterator>

namespace tw::remaster::play {

void add_crowd_to_lists(draw::SceneDrawLists& lists, const scene::CaptureRecord& capture,
                        const assets::ResolvedScene& crowd, const assets::AssetSet& set,
                        draw::SceneListOptions options) {
    if (crowd.character_draws.empty()) return;
    // The options came by value, so clearing the pointer here leaves the caller's own options as
    // they were.
    options.interpolated = nullptr;  // the blend pairs the game's own characters only
    draw::SceneDrawLists more = draw::build_scene_draw_lists(capture, crowd, set, options);
    lists.objects.insert(lists.objects.end(), std::make_move_iterator(more.objects.begin()),
                         std::make_move_iterator(more.objects.end()));
    lists.labels.insert(lists.labels.end(), std::make_move_iterator(more.labels.begin()),
                        std::make_move_iterator(more.labels.end()));
    lists.drawn += more.drawn;
    lists.rejected += more.rejected;
    // Casters and lamps are joined when both sides have a lit view; if either lacks one, the
    // crowd's objects and labels are still kept.
    if (lists.lit_view && more.lit_view) {
        auto& casters = lists.lit_view->character_casters;
        casters.insert(casters.end(), std::make_move_iterator(more.lit_view->character_casters.begin()),
                       std::make_move_iterator(more.lit_view->character_casters.end()));
        auto& lamps = lists.lit_view->lamps;
        lamps.insert(lamps.end(), more.lit_view->lamps.begin(), more.lit_view->lamps.end());
    }
}

}  // namespace tw::remaster::play
