#pragma once
// The wide view's geometry. The game culls its world for a 4:3 picture and
// its own draw distance; a view up to 32:9 wide and four times as deep needs
// the objects and chunks it left out. The test runs in the game's integer
// view space: a point passes when it lies within the widened screen's
// half-width (plus a 2048-unit allowance) at its depth and before the far
// limit. Chunks of the 18 x 18 world grid around the camera's are tried at
// 81 posts each. Everything saturates; nothing fails.

#include <cstdint>
#include <span>
#include <vector>

#include "scene/capture_views.hpp"
#include "scene/fixed.hpp"

namespace tw::remaster::wide {

inline constexpr double kMinAspect = 4.0 / 3.0;
inline constexpr double kMaxAspect = 32.0 / 9.0;
inline constexpr double kMinDistance = 1.0;
inline constexpr double kMaxDistance = 4.0;
inline constexpr std::uint16_t kWorldChunkCount = 324;  // 18 rows of 18

struct ViewShape {
    double aspect = kMinAspect;
    double distance = kMinDistance;
    friend bool operator==(const ViewShape&, const ViewShape&) = default;
};

// The aspect into 4/3 .. 32/9 and the distance into 1 .. 4; a value that is
// not finite becomes 4/3 or 1 first.
[[nodiscard]] ViewShape clamp_view_shape(double aspect, double distance);

// Console pixels added on each side: round((aspect x 0.75 - 1) x W / 2)
// with W 512 or 320, at least 0. The aspect is clamped first.
[[nodiscard]] std::uint32_t margin_width(double aspect, bool wide_display);
// The same for a display `width` pixels wide.
[[nodiscard]] std::uint32_t margin_for_width(double aspect, std::uint32_t width);

// View-space depth limits: round(4096 x distance), + 1024 for chunks. The
// distance is clamped first.
[[nodiscard]] std::int64_t object_far_limit(double distance);
[[nodiscard]] std::int64_t chunk_far_limit(double distance);

// Whether `point` lies in the view of `t` with projection distance `h`, a
// half-width of `half_width` screen pixels and far limit `far`.
[[nodiscard]] bool view_point_visible(const scene::FixedTransform& t, std::uint16_t h, std::uint32_t half_width,
                                      std::int64_t far, const scene::FixedPoint3& point);

using LoadedChunk = scene::LoadedChunk;

// What the wide view reads of a tick's capture.
struct WideViewWorld {
    std::uint8_t display_mode = 2;  // 2: no world view; bit 0: 512 wide
    bool no_world = false;          // the capture says there is no world to widen
    std::uint16_t h = 0;
    scene::FixedTransform camera;
    std::uint16_t default_chunk = 0;  // the camera's chunk when none lies at offset 0
    std::vector<LoadedChunk> loaded;
};

// A capture record's world as the wide view reads it: display mode,
// projection distance, camera, the loaded chunks and the camera's chunk;
// no world to widen while the camera chunk's state byte is 2.
[[nodiscard]] WideViewWorld wide_view_world(const scene::CaptureRecord& record);

// The first loaded chunk at offset (0, 0, 0), if any, and the camera
// transform the wide view uses: that chunk's, else the record's.
[[nodiscard]] const LoadedChunk* wide_view_camera_chunk(const WideViewWorld& world);
[[nodiscard]] const scene::FixedTransform& wide_view_camera(const WideViewWorld& world);

struct ExtraChunk {
    std::uint16_t id = 0;
    scene::FixedPoint3 offset{};  // y always 0
    friend bool operator==(const ExtraChunk&, const ExtraChunk&) = default;
};

// Row and column of a chunk id (rows of the same parity as their columns).
[[nodiscard]] std::uint32_t chunk_row(std::uint16_t id);
[[nodiscard]] std::uint32_t chunk_column(std::uint16_t id);

// The camera's transform moved to a chunk at `offset` from the camera's.
[[nodiscard]] scene::FixedTransform chunk_view_transform(const scene::FixedTransform& camera,
                                                         const scene::FixedPoint3& offset);

// The grid's chunks around the camera's, not loaded, that show in the
// widened view, in row and column order; none when the view is not widened.
[[nodiscard]] std::vector<ExtraChunk> extra_chunk_ids(const WideViewWorld& world, double aspect, double distance);

struct ChunkObject {
    std::uint32_t id = 0;
    std::int16_t x = 0, y = 0, z = 0;
};

// An object not yet listed that passes the test with the margin as its
// half-width.
[[nodiscard]] bool wide_view_point_visible(std::span<const std::uint32_t> listed, const scene::FixedTransform& t,
                                           std::uint16_t h, std::uint32_t margin, std::int64_t far,
                                           const ChunkObject& object);

}  // namespace tw::remaster::wide
