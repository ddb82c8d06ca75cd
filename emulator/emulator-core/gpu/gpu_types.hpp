#pragma once
// Small enumerations shared by the GPU's command machine and its rasteriser.

#include <cstdint>

namespace corvane {

// How a drawn pixel meets the one already in VRAM. The draw mode keeps one
// of Average..AddQuarter (its two semi-transparency bits plus one); Opaque
// marks a primitive that does not blend.
enum class BlendMode : std::uint8_t {
    Opaque = 0,
    Average = 1,
    Add = 2,
    Sub = 3,
    AddQuarter = 4,
};

// Texture depth of the draw mode; 3 behaves as 15-bit.
enum class TextureDepth : std::uint8_t {
    Clut4 = 0,
    Clut8 = 1,
    Direct15 = 2,
    Reserved = 3,
};

// Colour treatment of textured pixels.
enum class ShadeMode : std::uint8_t {
    Raw = 0,      // the texel as stored
    Flat = 1,     // texel x the primitive's colour
    Gouraud = 2,  // texel x the colour interpolated across the triangle
};

[[nodiscard]] constexpr const char* blend_mode_name(BlendMode m) noexcept {
    switch (m) {
        case BlendMode::Opaque:
            return "Opaque";
        case BlendMode::Average:
            return "Average";
        case BlendMode::Add:
            return "Add";
        case BlendMode::Sub:
            return "Sub";
        case BlendMode::AddQuarter:
            return "AddQuarter";
    }
    return "Opaque";
}

}  // namespace corvane
