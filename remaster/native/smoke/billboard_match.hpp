#pragma once
// Particle billboards between ticks and in the 2D layer. Between two ticks
// each billboard of the current tick is paired with the same particle of the
// previous tick (same routine, same call site, mutually nearest, at most 256
// world units apart), its corners are blended in world space and projected
// again through the frame's camera. In the 2D layer's pass, each game
// polygon is looked up among the tick's billboards, by the addresses its
// screen words were written to or by the words themselves, so that its
// corners can be drawn at their sub-pixel positions. A particle stays the
// game's own primitive: only its corner positions are refined.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "native/draw/lists/interpolate.hpp"
#include "native/smoke/billboard.hpp"

namespace tw::remaster::smoke {

using draw::Double3;

struct BillboardWorld {
    std::uint64_t valid = 0;  // 1 when the capture projected cleanly
    std::array<Double3, 4> corners{};
    Double3 centre{};
};

// Each capture's camera-space corners carried to world space.
[[nodiscard]] std::vector<BillboardWorld> billboard_world_corners(std::span<const BillboardCapture> captures,
                                                                  const draw::Transform& camera_to_world);

struct BillboardPartner {
    std::size_t index = 0;
    double distance = 0;
    friend bool operator==(const BillboardPartner&, const BillboardPartner&) = default;
};

// The nearest of `others` (up to the shorter of the two lists) with the same
// routine and return address and a valid world record; ties keep the lower
// index. Looks at every candidate.
[[nodiscard]] std::optional<BillboardPartner> nearest_billboard_partner(const BillboardCapture& capture,
                                                                        const Double3& centre,
                                                                        std::span<const BillboardCapture> others,
                                                                        std::span<const BillboardWorld> worlds);

// The same search over a grid of 256-unit cells, per routine and call site:
// gives exactly what `nearest_billboard_partner` gives over the same lists,
// looking only at the cells around the centre while they can hold a nearer
// candidate. The lists must outlive the grid.
class BillboardGrid {
public:
    BillboardGrid(std::span<const BillboardCapture> others, std::span<const BillboardWorld> worlds);
    [[nodiscard]] std::optional<BillboardPartner> nearest(const BillboardCapture& capture, const Double3& centre) const;

private:
    struct Cell {
        std::uint32_t family = 0;
        std::array<std::int64_t, 3> at{};
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const;
    };
    struct Family {
        std::string_view routine;
        std::uint32_t return_address = 0;
        std::vector<std::size_t> members;  // ascending
        std::array<std::int64_t, 3> low{}, high{};
        bool scan_only = false;  // a centre too far out or not finite for the grid
        bool has_box = false;
    };
    [[nodiscard]] std::optional<BillboardPartner> scan(const Family& family, const Double3& centre) const;

    std::span<const BillboardCapture> others_;
    std::span<const BillboardWorld> worlds_;
    std::vector<Family> families_;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> cells_;
};

struct BillboardPairing {
    std::uint64_t interpolated = 0;
    std::uint64_t partner = 0;  // the previous tick's capture
    friend bool operator==(const BillboardPairing&, const BillboardPairing&) = default;
};

struct InterpolatedBillboards {
    std::vector<BillboardCapture> captures;  // one per current capture, corners moved
    std::vector<BillboardPairing> pairing;
    std::uint32_t interpolated = 0;
    std::uint32_t unmatched = 0;
    std::uint32_t too_far = 0;
};

inline constexpr double kBillboardPairingLimit = 256.0;

// The current tick's captures at the moment of the interpolated frame.
[[nodiscard]] InterpolatedBillboards interpolate_billboards(std::span<const BillboardCapture> previous,
                                                            std::span<const BillboardCapture> current,
                                                            const draw::InterpolatedTick& tick);

// (capture index, corner index)
using BillboardCornerRef = std::pair<std::size_t, std::size_t>;

// One frame's captures by output address and by exact screen word. Holds a
// view of the captures, which must outlive it.
struct BillboardIndex {
    std::span<const BillboardCapture> captures;
    std::unordered_map<std::uint32_t, BillboardCornerRef> by_address;
    std::unordered_map<std::uint32_t, std::vector<BillboardCornerRef>> by_screen_word;
};

[[nodiscard]] BillboardIndex index_billboards(std::span<const BillboardCapture> captures);

// Word positions of a polygon's vertex coordinates after its command word.
struct PolygonVertexWords {
    std::array<std::size_t, 4> positions{};
    std::size_t count = 0;
    friend bool operator==(const PolygonVertexWords&, const PolygonVertexWords&) = default;
};
[[nodiscard]] std::optional<PolygonVertexWords> polygon_vertex_words(std::uint8_t command);

struct BillboardMatchEntry {
    std::uint32_t word = 0;  // the vertex word as the game wrote it
    float sx = 0;
    float sy = 0;
    friend bool operator==(const BillboardMatchEntry&, const BillboardMatchEntry&) = default;
};

struct BillboardMatch {
    std::string_view routine;
    std::vector<BillboardMatchEntry> entries;  // one per vertex, in order
    friend bool operator==(const BillboardMatch&, const BillboardMatch&) = default;
};

// The billboard one primitive is, from its words (starting with its command
// word) found at word offset `word_offset` of the block at `base`.
[[nodiscard]] std::optional<BillboardMatch> match_billboard_polygon(const BillboardIndex& index, std::uint32_t base,
                                                                    std::uint32_t word_offset,
                                                                    std::span<const std::uint32_t> words);

// The screen positions of a match's vertices: sub-pixel (`precise` non-zero)
// or the game's whole-pixel words, plus the drawing offset.
[[nodiscard]] std::vector<std::array<float, 2>> billboard_match_positions(
    std::span<const BillboardMatchEntry> entries, std::uint8_t precise, std::int32_t offset_x, std::int32_t offset_y);

}  // namespace tw::remaster::smoke
