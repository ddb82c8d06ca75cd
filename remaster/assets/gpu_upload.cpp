/*
 * Copies caller bytes into GPU memory by two routes. Vertex bytes go straight into the buffer's
 * mapped memory, while texture pixels go through a staging buffer and a recorded copy. Creating a
 * texture hands its first pixels to the same block write that later partial updates use, so layout
 * changes happen in one place. That write leaves the texture in the shader-read layout, ready for
 * sampling.
 */
#include "assets/gpu_upload.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tw::remaster::assets {

namespace {

// Summing in 64 bits keeps a large x from wrapping past the test: x 0xFFFFFFFF with width 2 would
// come to 1 in 32 bits.
bool block_fits(const gpu::Texture& t, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                std::size_t pixel_bytes) {
  return std::uint64_t{x} + width <= t.width() && std::uint64_t{y} + height <= t.height() &&
         pixel_bytes >= 4ull * width * height;
}

}  // namespace

VertexBuffer create_vertex_buffer(std::shared_ptr<gpu::Device> device, std::string_view label,
                                  std::span<const std::uint8_t> bytes) {
  VertexBuffer out;
  out.buffer = std::make_unique<gpu::Buffer>(device, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  // Vulkan allows no buffer of size zero, so an empty input still gets 16 bytes, zeroed below.
  const std::size_t size = std::max<std::size_t>(bytes.size(), 16);
  out.buffer->reserve(size);
  device->name_object(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(out.buffer->handle()), label);
  std::memset(out.buffer->data(), 0, size);
  if (!bytes.empty()) std::memcpy(out.buffer->data(), bytes.data(), bytes.size());
  // The division rounds down: 40 bytes are all copied but count as 2 vertices.
  out.vertex_count = static_cast<std::uint32_t>(bytes.size() / 16);
  return out;
}

std::unique_ptr<gpu::Texture> create_texture_rgba(std::shared_ptr<gpu::Device> device, std::string_view label,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> pixels) {
  // Image sides must be at least 1 in Vulkan, so a 0 x 5 request becomes a 1 x 5 texture.
  auto texture = std::make_unique<gpu::Texture>(
      device, std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1), VK_FORMAT_R8G8B8A8_UNORM,
      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  device->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(texture->image()), label);
  // Tests the sides asked for, not the raised ones, so a 0 x 5 request skips the write however
  // many pixels come with it.
  if (width != 0 && height != 0 && pixels.size() >= 4ull * width * height) {
    write_texture_rgba(device, *texture, 0, 0, width, height, pixels);
  }
  return texture;
}

void write_texture_rgba(const std::shared_ptr<gpu::Device>& device, gpu::Texture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height, std::span<const std::uint8_t> pixels) {
  const bool fits = block_fits(texture, x, y, width, height, pixels.size());
  assert(fits);
  if (!fits || width == 0 || height == 0) return;
  // The copy reads this local buffer, so the commands must be done with it before the function
  // returns.
  gpu::Buffer staging(device, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  const std::size_t bytes = 4ull * width * height;
  staging.reserve(bytes);
  std::memcpy(staging.data(), pixels.data(), bytes);
  device->run_commands([&](VkCommandBuffer cb) {
    texture.transition(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The zeroed row length and image height tell Vulkan that the rows lie tightly packed in the
    // staging buffer.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
    copy.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(cb, staging.handle(), texture.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    texture.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
}

}  // namespace tw::remaster::assets
