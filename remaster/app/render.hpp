#pragma once
// What the window's presentation computes before the GPU draws: where the
// four quads go (original, backdrop, native picture, overlay), their
// vertices, the aspect of the "Window" preset, the placement of a native
// picture in its canvas, and the CPU images it shows (text lines in the
// built-in 8x8 font, the start-up placeholder).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::remaster {

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Quad {
  double x = 0, y = 0, width = 0, height = 0;
  Rect texture{0, 0, 1, 1};
  friend bool operator==(const Quad&, const Quad&) = default;
};

// A GPU native picture's place in the native area and the part of its texture sampled.
struct NativeView {
  Rect placement;
  Rect sampling;
};

struct LayoutInputs {
  double width = 1;           // surface W in pixels
  double height = 1;          // surface H
  double toolbar = 0;         // toolbar height T in pixels
  double aspect = 4.0 / 3.0;  // the native area's ratio
  bool beside_hidden = false;
  std::uint32_t overlay_width = 1, overlay_height = 1;
  std::optional<NativeView> native_view;
};

std::array<Quad, 4> layout_quads(const LayoutInputs& in);
// Six (x, y, s, t) vertices per quad in clip space: 96 floats, 384 bytes.
// Whether a quad shows its texture's sampled part at least texel for pixel
// in both directions: then the minifying filter is never reached and any
// sampler with the same magnifying filter draws it alike.
bool magnifies(const Quad& quad, double texture_width, double texture_height);

std::array<float, 96> quad_vertices(const std::array<Quad, 4>& quads, double width, double height);
// The "Window" preset's ratio: W / max(H - T, 1), less 4/3 with the original beside.
double window_aspect(double width, double height, double toolbar, bool beside_hidden);
// Where a texture of a x b placed at (dx, dy) in a cw x ch canvas shows;
// none when no part of it is inside.
std::optional<NativeView> native_placement(double dx, double dy, double a, double b, double cw, double ch);

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

RgbaImage text_image(const std::vector<std::string>& lines);
RgbaImage placeholder_image();

}  // namespace tw::remaster
