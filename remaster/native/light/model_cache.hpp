#pragma once
// The per-model cache of the lit look: five maps from a draw's AssetRef to
// a shared result (corner normals, painted lamps, water bytes, shore records,
// caster mesh), each built from the model's corner records on first use and
// kept, never replaced, for as long as the renderer's context lives. Native
// renderer thread only; the handles' reference counts are atomic, so results
// may outlive the cache in a frame's draw lists.
//
// The water bytes and shore records are built by the water code from the
// model's texture data; the cache takes that build as a function and runs it
// on a miss only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "assets/asset_set.hpp"
#include "native/light/lamps.hpp"
#include "native/water/water.hpp"

namespace tw::remaster::light {

using assets::AssetRef;

struct AssetRefHash {
    std::size_t operator()(const AssetRef& ref) const;
};

template <class T>
using Shared = std::shared_ptr<const std::vector<T>>;

using WaterBytesBuild = std::function<std::vector<std::uint8_t>(std::span<const RenderCorner>)>;
using ShoreRecordsBuild =
    std::function<std::vector<water::ShoreRecord>(std::span<const RenderCorner>, std::span<const std::uint8_t>)>;

class ModelCache {
public:
    // Counts of stored results, per map.
    [[nodiscard]] std::size_t normals_size() const { return normals_.size(); }
    [[nodiscard]] std::size_t lamps_size() const { return lamps_.size(); }
    [[nodiscard]] std::size_t water_size() const { return water_.size(); }
    [[nodiscard]] std::size_t shore_size() const { return shore_.size(); }
    [[nodiscard]] std::size_t casters_size() const { return casters_.size(); }

private:
    template <class T>
    using Map = std::unordered_map<AssetRef, Shared<T>, AssetRefHash>;

    template <class T, class Build>
    static Shared<T> get_or_build(Map<T>& map, const AssetRef& ref, Build&& build) {
        if (const auto it = map.find(ref); it != map.end()) return it->second;
        auto made = std::make_shared<const std::vector<T>>(build());
        map.emplace(ref, made);
        return made;
    }

    friend Shared<Float3> model_corner_normals(ModelCache&, const AssetRef&, std::span<const RenderCorner>);
    friend Shared<LampPoint> model_lamps(ModelCache&, const AssetRef&, std::span<const RenderCorner>);
    friend Shared<std::uint32_t> model_caster_mesh(ModelCache&, const AssetRef&, std::span<const RenderCorner>);
    friend Shared<std::uint8_t> model_water_bytes(ModelCache&, const AssetRef&, std::span<const RenderCorner>,
                                                  const WaterBytesBuild&);
    friend Shared<water::ShoreRecord> model_shore_records(ModelCache&, const AssetRef&, std::span<const RenderCorner>,
                                                          std::span<const std::uint8_t>, const ShoreRecordsBuild&);

    Map<Float3> normals_;
    Map<LampPoint> lamps_;
    Map<std::uint8_t> water_;
    Map<water::ShoreRecord> shore_;
    Map<std::uint32_t> casters_;
};

// `smooth_corner_normals` of the corners' positions.
[[nodiscard]] Shared<Float3> model_corner_normals(ModelCache& cache, const AssetRef& ref,
                                                  std::span<const RenderCorner> corners);
// `find_painted_lamps` of the corners.
[[nodiscard]] Shared<LampPoint> model_lamps(ModelCache& cache, const AssetRef& ref,
                                            std::span<const RenderCorner> corners);
// `caster_mesh_words` of the corners.
[[nodiscard]] Shared<std::uint32_t> model_caster_mesh(ModelCache& cache, const AssetRef& ref,
                                                      std::span<const RenderCorner> corners);
// One water byte per corner, from `build` of the corners.
[[nodiscard]] Shared<std::uint8_t> model_water_bytes(ModelCache& cache, const AssetRef& ref,
                                                     std::span<const RenderCorner> corners,
                                                     const WaterBytesBuild& build);
// One shore record per corner, from `build` of the corners and their water bytes.
[[nodiscard]] Shared<water::ShoreRecord> model_shore_records(ModelCache& cache, const AssetRef& ref,
                                                             std::span<const RenderCorner> corners,
                                                             std::span<const std::uint8_t> water,
                                                             const ShoreRecordsBuild& build);

}  // namespace tw::remaster::light
