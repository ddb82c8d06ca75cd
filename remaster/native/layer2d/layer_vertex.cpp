/*
 * Turns translator vertices into the layer's own records and appends them to a frame's output.
 * append_translation converts each vertex through layer_vertex and shifts the batches to match;
 * write_layer2d_vertex separately serialises one record to bytes.
 */
#include "native/layer2d/layer_vertex.hpp"

#include <bit>
#include <cstring>

namespace tw::remaster::layer2d {

namespace {

template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
    static_assert(std::endian::native == std::endian::little);
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

Layer2dVertex layer_vertex(const HwVertex& v, float bucket, std::uint32_t frozen) noexcept {
    Layer2dVertex out;
    out.x = v.x;
    out.y = v.y;
    out.colour = v.colour;
    out.u = v.u;
    out.v = v.v;
    out.flags = v.flags;
    out.tex_window = v.tex_window;
    out.planes = v.planes;
    out.bucket = bucket;
    out.fpos_x = static_cast<float>(v.x);
    out.fpos_y = static_cast<float>(v.y);
    out.frozen = frozen;
    return out;
}

// The order of the puts is the struct's field order, and the sizes add up to its 100 bytes: 20 up
// to the planes, 64 of planes, 16 after.
void write_layer2d_vertex(const Layer2dVertex& v, std::vector<std::uint8_t>& out) {
    put(out, v.x);
    put(out, v.y);
    out.insert(out.end(), v.colour.begin(), v.colour.end());
    put(out, v.u);
    put(out, v.v);
    put(out, v.flags);
    put(out, v.tex_window);
    for (const std::uint32_t w : v.planes) put(out, w);
    put(out, v.bucket);
    put(out, v.fpos_x);
    put(out, v.fpos_y);
    put(out, v.frozen);
}

void append_translation(Layer2dOutput& out, const Translation& t, float bucket, std::uint32_t frozen) {
    // Taken before the vertices are added: with 6 already held, a batch starting at 0 becomes a
    // draw starting at 6.
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    for (const HwVertex& v : t.vertices) out.vertices.push_back(layer_vertex(v, bucket, frozen));
    for (const DrawBatch& b : t.batches)
        out.draws.push_back({static_cast<std::uint64_t>(b.blend), b.clip, b.first + base, b.count, 2, 0});
}

}  // namespace tw::remaster::layer2d
