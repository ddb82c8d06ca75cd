#pragma once
// What the 2D layer hands the compositor for one frame: its vertices (the
// translator's, with the packet's bucket, where the vertex is placed and
// whether it draws the frozen frame), its draws in drawing order, and the
// 100-byte vertex record the layer's shader reads.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/layer2d/translator.hpp"

namespace tw::remaster::layer2d {

struct Layer2dVertex {
    std::int16_t x = 0;  // VRAM pixels
    std::int16_t y = 0;
    std::array<std::uint8_t, 4> colour{};
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    std::uint32_t flags = 0;
    std::uint32_t tex_window = 0;
    std::array<std::uint32_t, 16> planes{};
    float bucket = 0;
    float fpos_x = 0;  // where the vertex is placed: pos but for sub-pixel corners
    float fpos_y = 0;
    std::uint32_t frozen = 0;  // 0 normal, 1 a frozen frame's quad, 2 its margin copy

    friend bool operator==(const Layer2dVertex&, const Layer2dVertex&) = default;
};
inline constexpr std::size_t kLayer2dVertexBytes = 100;
// The record is the struct's own bytes, so a frame's vertices go to the GPU whole.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Layer2dVertex) == kLayer2dVertexBytes && offsetof(Layer2dVertex, colour) == 4 &&
              offsetof(Layer2dVertex, u) == 8 && offsetof(Layer2dVertex, flags) == 12 &&
              offsetof(Layer2dVertex, tex_window) == 16 && offsetof(Layer2dVertex, planes) == 20 &&
              offsetof(Layer2dVertex, bucket) == 84 && offsetof(Layer2dVertex, fpos_x) == 88 &&
              offsetof(Layer2dVertex, frozen) == 96);

// The translator's vertex placed at its own position.
[[nodiscard]] Layer2dVertex layer_vertex(const HwVertex& v, float bucket, std::uint32_t frozen) noexcept;

// Appends the vertex's 100 bytes, little-endian, field by field.
void write_layer2d_vertex(const Layer2dVertex& v, std::vector<std::uint8_t>& out);

struct Layer2dDraw {
    std::uint64_t blend = 0;  // BlendKind; kinds past 4 draw as 4
    ClipRect scissor;         // the drawing area, VRAM pixels, inclusive
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint8_t side = 2;  // 0 left margin copy, 1 right margin copy, 2 the display area
    std::uint8_t unclipped = 0;
    friend bool operator==(const Layer2dDraw&, const Layer2dDraw&) = default;
};

// A command drawn at a billboard's corners: where they are (VRAM pixels)
// and whether it came from a margin packet.
struct Layer2dBillboardMatch {
    std::vector<std::array<float, 2>> corners;
    std::uint8_t margin_packet = 0;
    friend bool operator==(const Layer2dBillboardMatch&, const Layer2dBillboardMatch&) = default;
};

// Counters, in order.
enum Layer2dCounter : std::size_t {
    kCommandsTranslated,
    kCommandsWithoutVertices,
    kBillboardMatches,
    kMarginBillboardMatches,
    kHiddenCommandsDrawn,
    kUnusedCounter,  // stays 0
    kFrozenCommands,
    kFrozenStrips,
    kFullScreenCopies,
    kLayer2dCounterCount,
};

struct Layer2dOutput {
    std::vector<Layer2dVertex> vertices;
    std::vector<Layer2dDraw> draws;
    std::vector<Layer2dBillboardMatch> billboard_matches;
    std::vector<std::uint32_t> extended_packets;  // full-screen quads repeated into the margins, each once
    std::array<std::uint32_t, kLayer2dCounterCount> counters{};
};

// Appends a translation's vertices and its batches as display-area draws.
void append_translation(Layer2dOutput& out, const Translation& t, float bucket, std::uint32_t frozen);

}  // namespace tw::remaster::layer2d
