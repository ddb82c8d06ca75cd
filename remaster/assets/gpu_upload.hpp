#pragma once
// Vertex buffers and RGBA textures made on the player's GPU base for the
// native renderer's meshes and atlases.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "gpu/gpu.hpp"

namespace tw::remaster::assets {

struct VertexBuffer {
  std::unique_ptr<gpu::Buffer> buffer;
  std::uint32_t vertex_count = 0;  // bytes / 16
};

// A vertex buffer holding `bytes`; with none, 16 zero bytes and no vertices.
// `label` names the buffer or texture in the validation layer's messages.
VertexBuffer create_vertex_buffer(std::shared_ptr<gpu::Device> device, std::string_view label,
                                  std::span<const std::uint8_t> bytes);

// An 8-bit RGBA texture (copy source and destination, sampled) of at least
// 1 x 1; `pixels` are written at the origin when both sides are non-zero and
// they hold width x height x 4 bytes, else it is left unwritten.
std::unique_ptr<gpu::Texture> create_texture_rgba(std::shared_ptr<gpu::Device> device, std::string_view label,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> pixels);

// Writes a width x height block of RGBA pixels at (x, y). A block outside the
// texture, or pixels short of the block, is a fault of the caller: it is
// asserted, and skipped in a release build.
void write_texture_rgba(const std::shared_ptr<gpu::Device>& device, gpu::Texture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height, std::span<const std::uint8_t> pixels);

}  // namespace tw::remaster::assets
