/*
 * Builds the assets for a synthetic scene once and then, for a given step, the capture and
 * resolved draws that refer to them. draw_tick_set makes the chunks, sky cells and models and
 * lists their keys in order; draw_tick turns those lists into draws and builds nothing itself. The
 * two agree by position: a chunk's id and a model's vertex count are worked out again from the
 * index in the list, so a change to the order or sizes in one must be made in the other.
 */
#include "testing/draw_tick.hpp"

#include <memory>
#include <string>

#include "assets/model_record.hpp"
#include "assets/vram_source.hpp"
#include "testing/game_files.hpp"
#include "testing/sky_groups.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::remaster::testing {

namespace {

using scene::FixedTransform;

// A model of ten objects, each with one packet of every class over 32 vertices.
std::vector<std::uint8_t> every_class_model(std::uint32_t seed) {
    tw::core::testing::TmdSpec spec;
    spec.objects.resize(10);
    for (auto& object : spec.objects) {
        // The seed makes the models differ in size. 32 is the least that works, as the highest
        // index below is 7 + 24 = 31.
        object.vertices = 32 + seed;
        object.normals = 32 + seed;
        for (std::uint8_t cls = 0; cls < 20; ++cls) {
            tw::core::testing::PacketSpec packet;
            packet.cls = cls;
            // The four corners come from separate ranges of eight, so they are always distinct:
            // class 19 uses 3, 11, 19 and 27.
            packet.vertex = {static_cast<std::uint16_t>(cls % 8), static_cast<std::uint16_t>(cls % 8 + 8),
                             static_cast<std::uint16_t>(cls % 8 + 16), static_cast<std::uint16_t>(cls % 8 + 24)};
            object.primitives.push_back(tw::core::testing::tmd_packet(packet));
        }
    }
    return tw::core::testing::tmd_file(spec);
}

// An unturned transform, with 4096 standing for 1.0 in the rotation.
FixedTransform placed(std::int32_t x, std::int32_t y, std::int32_t z) {
    return FixedTransform{{x, y, z}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
}

}  // namespace

std::optional<DrawTickSet> draw_tick_set() {
    auto disc = std::make_shared<GameFiles>();
    for (std::uint32_t c = 401; c <= 403; ++c) disc->files["chunk/" + std::to_string(c)] = tw::core::testing::varied_world_chunk(c);
    DrawTickSet out{assets::new_asset_set(disc, {}), {}, {}, {}};
    for (std::uint16_t c = 401; c <= 403; ++c) {
        const auto entry = assets::chunk_entry_or_load(out.set, c);
        if (!entry) return std::nullopt;
        // Pushed in id order, so that index k holds chunk 401 + k, which draw_tick counts on for
        // the draw ids.
        out.chunks.push_back(entry->first);
    }
    const assets::VramImage vram = assets::vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0x4210));
    for (std::uint32_t c = 0; c < 8; ++c) {
        const auto [key, entry] =
            assets::sky_cell_entry_or_build(out.set, sky_group_bytes(20 + c), sky_pool_bytes(24 + c), vram);
        if (entry == nullptr) return std::nullopt;
        out.sky_keys.push_back(key);
    }
    for (std::uint32_t m = 0; m < 4; ++m) {
        auto record = assets::build_model_record(0x1000 + m, assets::RamOrigin{}, every_class_model(m));
        if (!record) return std::nullopt;
        // The same number is the record's key in the set and the reference listed for the draws;
        // draw_tick finds the model by it.
        out.set.models[0x1000 + m] = std::move(*record);
        out.models.push_back(0x1000 + m);
    }
    return out;
}

// The set must hold at least one chunk, because the draws take the index modulo the chunk count.
DrawTick draw_tick(const DrawTickSet& set, std::int32_t step) {
    DrawTick t;
    auto& c = t.capture;
    c.display_mode = 0;
    // The chunks' z below moves by the same 8 per step, so the camera and the chunk transforms
    // stay in step: at step 10 the camera's z is 2920.
    c.camera = placed(0, -200, 3000 - 8 * step);
    c.screen_offset_x = 160;
    c.screen_offset_y = 120;
    c.projection_distance = 0x150;
    c.gte_captured = 1;
    for (std::uint32_t k = 0; k < 32; ++k) c.gte_control[k] = 0x01000100u * (k % 5);
    c.frame_number = static_cast<std::uint64_t>(step) * 2;
    c.area_word = 401;
    const auto& chunks = set.chunks;
    for (std::uint32_t d = 0; d < 60; ++d) {
        assets::SceneDraw draw;
        draw.asset = chunks[d % chunks.size()];
        draw.id = static_cast<std::uint16_t>(401 + d % chunks.size());
        draw.groups = {d % 4, (d + 1) % 4};
        // Ten columns by six rows, 1024 apart, with x from -5120 to 4096. Draw 37 is at column 7,
        // row 3, so x is 2048 and z is 3072 before the walk is added.
        const auto x = static_cast<std::int32_t>(d % 10) * 1024 - 5120, z = static_cast<std::int32_t>(d / 10) * 1024;
        draw.transform = placed(x, -200, z + 3000 - 8 * step);
        t.scene.scene_draws.push_back(draw);
    }
    for (std::uint32_t k = 0; k < set.sky_keys.size(); ++k) {
        assets::SceneDraw sky;
        sky.asset = assets::SkyCellRef{set.sky_keys[k]};
        sky.id = static_cast<std::uint16_t>(0xF000 + k);
        sky.groups = {0};
        // Independent of the step, so the sky cells stay put while the chunks and characters
        // change.
        sky.transform = placed(static_cast<std::int32_t>(k) * 200 - 800, -600, 6000);
        t.scene.scene_draws.push_back(sky);
    }
    for (std::uint32_t m = 0; m < set.models.size(); ++m) {
        assets::CharacterDraw ch;
        ch.asset = assets::ModelRef{set.models[m]};
        ch.owner = static_cast<std::uint16_t>(m + 1);
        for (std::uint16_t p = 0; p < 10; ++p) {
            assets::PartDraw part;
            part.object = p;
            part.gte_transform = placed(static_cast<std::int32_t>(m) * 300 - 450 + step, -100 + 20 * p, 2000);
            // Must match the 32 + seed vertices of every_class_model, where model m was built with
            // seed m.
            for (std::int16_t v = 0; v < static_cast<std::int16_t>(32 + m); ++v) {
                // Adding the step changes the vertices from tick to tick, so the parts are
                // deformed as well as moved.
                part.vertices.push_back({static_cast<std::int16_t>(v * 10 + step), static_cast<std::int16_t>(v % 4 * 20),
                                         static_cast<std::int16_t>(v / 4 * 15)});
            }
            part.lit = 1;
            part.lighting.light = {0, 0, 4096, 0, 4096, 0, 4096, 0, 0};
            part.lighting.light_colour = {3000, 0, 0, 3000, 0, 0, 3000, 0, 0};
            ch.parts.push_back(part);
        }
        t.scene.character_draws.push_back(ch);
    }
    return t;
}

}  // namespace tw::remaster::testing
