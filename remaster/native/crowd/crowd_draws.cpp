/*
 * Builds a CharacterDraw for each crowd record that is kept, joining the asset set's stored model
 * to the instances' already posed vertices. crowd_character_draws first drops records that
 * game_draws_actor claims for the game, then looks the model up again by key, which can fail even
 * while the record still holds its own pointer. Output follows input order with the gaps closed,
 * so a draw is matched to its actor by `owner`, not by its position in the list.
 */
#include "native/crowd/crowd_draws.hpp"

#include <algorithm>
#include <variant>

namespace tw::remaster::crowd {

namespace {

// Main RAM addresses compare modulo its 2 MiB, whichever segment names them.
constexpr std::uint32_t kRamMask = 0x1FFFFF;

}  // namespace

bool game_draws_actor(const scene::CaptureRecord& capture, std::uint32_t actor) {
    const std::uint32_t record =
        (scene::kActorTableAddress + actor * static_cast<std::uint32_t>(kActorRecordBytes)) & kRamMask;
    // A group without draws does not count, so its actor is still left to the crowd. Both
    // addresses are masked alike: 0x80001000 and 0x00001000 name the same record.
    return std::ranges::any_of(capture.model_groups, [&](const scene::ModelGroup& g) {
        return !g.draws.empty() && (g.owner_record & kRamMask) == record;
    });
}

std::vector<assets::CharacterDraw> crowd_character_draws(std::span<const CrowdRecord> records,
                                                         const scene::CaptureRecord& capture, assets::AssetSet& set,
                                                         std::span<const std::uint16_t> vram) {
    std::vector<assets::CharacterDraw> out;
    for (const CrowdRecord& r : records) {
        if (r.model == nullptr || r.instances.empty() || game_draws_actor(capture, r.actor)) continue;
        const auto* ref = std::get_if<assets::ModelRef>(&r.model->asset);
        if (ref == nullptr) continue;
        const assets::ModelRecord* model = assets::model_entry_or_build(set, ref->key);
        if (model == nullptr) continue;  // aged out of the set since the crowd built it
        assets::CharacterDraw d;
        d.origin = model->origin;
        d.asset = r.model->asset;
        d.atlas = assets::atlas_for_model(set, ref->key, r.model->chunk, vram);
        d.owner = static_cast<std::uint16_t>(r.actor);
        for (const CrowdInstance& instance : r.instances) {
            assets::PartDraw part;
            part.vertices = instance.vertices;
            part.model_transform = instance.pose;
            part.gte_transform = instance.model_view;
            part.object = instance.part;
            d.parts.push_back(std::move(part));
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace tw::remaster::crowd
