/*
 * Each accessor passes its own map and a lambda to get_or_build, which runs the lambda on a miss
 * and otherwise returns the stored vector without reading the corners. The reference alone is the
 * key, so corners changed under the same reference still get the old result. All five maps hash
 * their keys with the functor below.
 */
#include "native/light/model_cache.hpp"

#include <variant>

namespace tw::remaster::light {

std::size_t AssetRefHash::operator()(const AssetRef& ref) const {
    // The variant's index enters the seed, so a ModelRef and a SkyCellRef that both hold 77 start
    // from different states.
    std::uint64_t h = 0xcbf29ce484222325ull ^ ref.index();
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 0x100000001B3ull;
        // Multiplying carries a change only towards higher bits; this folds the upper half back
        // into the lower.
        h ^= h >> 32;
    };
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, assets::ChunkRef>) {
                mix(r.chunk);
                mix(r.file_key);
            } else {
                mix(r.key);
            }
        },
        ref);
    return static_cast<std::size_t>(h);
}

Shared<Float3> model_corner_normals(ModelCache& cache, const AssetRef& ref, std::span<const RenderCorner> corners) {
    // The temporary position vector lives until the whole call expression ends, so the span taken
    // of it stays valid throughout the smoothing.
    return ModelCache::get_or_build(cache.normals_, ref, [&] { return smooth_corner_normals(corner_positions(corners)); });
}

Shared<LampPoint> model_lamps(ModelCache& cache, const AssetRef& ref, std::span<const RenderCorner> corners) {
    return ModelCache::get_or_build(cache.lamps_, ref, [&] { return find_painted_lamps(corners); });
}

Shared<std::uint32_t> model_caster_mesh(ModelCache& cache, const AssetRef& ref, std::span<const RenderCorner> corners) {
    return ModelCache::get_or_build(cache.casters_, ref, [&] { return caster_mesh_words(corners); });
}

Shared<std::uint8_t> model_water_bytes(ModelCache& cache, const AssetRef& ref, std::span<const RenderCorner> corners,
                                       const WaterBytesBuild& build) {
    return ModelCache::get_or_build(cache.water_, ref, [&] { return build(corners); });
}

Shared<water::ShoreRecord> model_shore_records(ModelCache& cache, const AssetRef& ref,
                                               std::span<const RenderCorner> corners,
                                               std::span<const std::uint8_t> water, const ShoreRecordsBuild& build) {
    return ModelCache::get_or_build(cache.shore_, ref, [&] { return build(corners, water); });
}

}  // namespace tw::remaster::light
