#pragma once
// The lit look's light for one frame: a rig chosen for the kind of place the
// game shows (the battle rig taken from the game's own GTE lights), the
// shadow map's projection fitted around the drawn geometry, the 16 lamps
// nearest to it, the fog colour, the water clock and two switches read from
// the environment (TW_LIGHT_TRACE writes one line a frame to standard error;
// TW_LIGHT_DEBUG picks a debug view of the lit pass), laid out as the lit
// shader's 752-byte `Light` uniform. Stateless.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/draw/lists/scene_lists.hpp"
#include "native/light/lamps.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::light {

using draw::Matrix4x4f;

enum class LightKind : std::uint8_t { Outdoor = 0, Interior = 1, Dungeon = 2, Battle = 3 };

[[nodiscard]] std::string_view light_kind_name(LightKind kind);

struct LightRig {
    Float3 sun_dir{};  // the main light's direction of travel
    Float3 sun{};
    Float3 sky{};
    Float3 ground{};
    float baked_strength = 0;
    float de_light = 0;
    float exposure = 0;
    float lamp_strength = 0;
    Float3 fill_dir{};
    Float3 fill{};
    LightKind kind = LightKind::Outdoor;
    friend bool operator==(const LightRig&, const LightRig&) = default;
};

struct LampUniform {
    std::array<float, 4> position_reach{};
    std::array<float, 4> colour_inner{};  // colour x the rig's lamp strength
    friend bool operator==(const LampUniform&, const LampUniform&) = default;
};

inline constexpr std::size_t kMaxFrameLamps = 16;
inline constexpr std::size_t kShadowMapSize = 2048;
inline constexpr std::size_t kLightUniformFloats = 188;  // 47 rows of four
inline constexpr std::size_t kLightUniformBytes = kLightUniformFloats * 4;

struct FrameLighting {
    std::vector<LampUniform> lamps;  // at most 16
    Matrix4x4f shadow{};             // stored column by column; zero without a shadow
    LightRig rig;
    Float3 eye{};
    float texel_size = 1.0f;
    std::uint32_t debug_view = 0;
    Float3 fog{};
    float water_clock = 0;  // seconds
    std::uint8_t shadow_on = 0;
    std::uint8_t water_on = 1;
};

// The built-in rigs; Battle gives the rig of the game's default battle lights.
[[nodiscard]] LightRig light_rig_preset(LightKind kind);
// The battle rig from the game's lights: the brighter of lights 0 and 1 as
// the sun, the other as the fill, the background as sky and ground.
[[nodiscard]] LightRig battle_light_rig(const scene::GteLighting& lighting);
// The rig for what the capture shows: battle, outdoor, interior or dungeon.
[[nodiscard]] LightRig choose_light_rig(const scene::CaptureRecord& capture);
// The kind a field area word gives.
[[nodiscard]] LightKind area_light_kind(std::uint16_t area_word);

// One step of a running bound along one of the light's axes: the value
// when it is below (running_min) or above (running_max) the bound, the
// bound when the value is beyond it the other way or a NaN. A value equal
// to the bound differs from it at most in a zero's sign; it replaces the
// bound when `TieTakesValue`. (The library's fmin and fmax, which the fit
// called, give their second operand on such a tie, and the fit's calls
// passed the bound second along the first and third axes and the value
// second along the second.)
template <bool TieTakesValue>
[[nodiscard]] inline double running_min(double bound, double value) {
    if (value < bound) return value;
    if (value > bound || value != value) return bound;
    return TieTakesValue ? value : bound;
}
template <bool TieTakesValue>
[[nodiscard]] inline double running_max(double bound, double value) {
    if (value > bound) return value;
    if (value < bound || value != value) return bound;
    return TieTakesValue ? value : bound;
}

struct ShadowFit {
    Matrix4x4f matrix{};  // stored column by column
    float texel_size = 0;
};
// The light's view around the receivers (x and y in -1..1, depth 0..1),
// reaching back to the casters over them; none without receivers.
[[nodiscard]] std::optional<ShadowFit> fit_shadow_map(const Float3& direction, std::span<const Float3> receivers,
                                                      std::span<const Float3> casters);

// The 16 lamps nearest to `reference` (a stable order by squared distance).
[[nodiscard]] std::vector<LampUniform> nearest_lamps(std::span<const LampPoint> lamps, const Float3& reference,
                                                     float strength);

// TW_LIGHT_DEBUG's value: digits with an optional leading plus; anything
// else, or a value past 32 bits, gives 0.
[[nodiscard]] std::uint32_t parse_light_debug(const char* value);

// The trace line (without its line feed).
[[nodiscard]] std::string light_trace_line(LightKind kind, const Float3& eye, std::size_t receivers,
                                           std::optional<float> texel_size, std::span<const LampUniform> lamps);

// The world position of every corner the frame draws, objects in order,
// corners in order: the shadow map's receivers, and the points whose mean
// is the reference for choosing the frame's lamps.
[[nodiscard]] std::vector<Float3> scene_positions(const draw::SceneDrawLists& lists);

// The frame's lighting; none when the draw lists carry no lit view. Reads
// TW_LIGHT_TRACE and TW_LIGHT_DEBUG on every call.
[[nodiscard]] std::optional<FrameLighting> frame_lighting(const scene::CaptureRecord& capture,
                                                          const draw::SceneDrawLists& lists);

// The `Light` uniform's 188 words.
[[nodiscard]] std::array<float, kLightUniformFloats> light_uniform_words(const FrameLighting& lighting);

// Writes the uniform through the GPU side's writer of float words to the
// start of the lit pass's uniform buffer.
using UniformWordWriter = std::function<void(std::span<const float>)>;
void write_light_uniform(const UniformWordWriter& write_words, const FrameLighting& lighting);

}  // namespace tw::remaster::light
