/*
 * Runs the uploads on a real Vulkan device and reads the results back. The first two tests compare
 * bytes in mapped buffers and in textures copied back to memory. The last one misuses a labelled
 * buffer and a labelled texture on purpose, and looks for their labels in the validation messages.
 */
#include "assets/gpu_upload.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/validated_device.hpp"

namespace tw::remaster::assets {
namespace {

// On failure this records the error and returns null, so each caller asserts the result before
// going on.
std::shared_ptr<gpu::Device> device() {
  auto made = gpu::Device::create({});
  EXPECT_TRUE(made) << made.error();
  return made ? *made : nullptr;
}

std::vector<std::uint8_t> read_back(const std::shared_ptr<gpu::Device>& d, gpu::Texture& t) {
  gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  return t.read_back(staging);
}

TEST(GpuUpload, VertexBuffers) {
  const auto d = device();
  ASSERT_TRUE(d);
  const VertexBuffer none = create_vertex_buffer(d, "none", {});
  EXPECT_EQ(none.vertex_count, 0u);
  EXPECT_EQ(none.buffer->size(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(none.buffer->data(), none.buffer->data() + 16), std::vector<std::uint8_t>(16, 0));
  std::vector<std::uint8_t> two(32);
  // Starting at 1 leaves no zero byte in the input, so bytes left at the buffer's zero fill would
  // show as a mismatch.
  for (std::size_t i = 0; i < two.size(); ++i) two[i] = static_cast<std::uint8_t>(i + 1);
  const VertexBuffer b = create_vertex_buffer(d, "two", two);
  EXPECT_EQ(b.vertex_count, 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.buffer->data(), b.buffer->data() + 32), two);
}

TEST(GpuUpload, TexturesAndBlocks) {
  const auto d = device();
  ASSERT_TRUE(d);
  // The 100 bytes would be plenty for the texture; only the zero width keeps them from being
  // written.
  const auto empty = create_texture_rgba(d, "empty", 0, 5, std::vector<std::uint8_t>(100, 7));
  EXPECT_EQ(empty->width(), 1u);
  EXPECT_EQ(empty->height(), 5u);

  std::vector<std::uint8_t> pixels(4 * 4 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  const auto t = create_texture_rgba(d, "atlas", 4, 3, pixels);
  EXPECT_EQ(read_back(d, *t), pixels);

  // Covers columns 1 and 2 of rows 1 and 2 in the 4 x 3 texture, so it ends exactly at the bottom
  // edge, which must still fit.
  const std::vector<std::uint8_t> block(4 * 2 * 2, 0xEE);
  write_texture_rgba(d, *t, 1, 1, 2, 2, block);
  const std::vector<std::uint8_t> after = read_back(d, *t);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1;
      const std::size_t at = 4 * (y * 4 + x);
      // Compares the first byte of each pixel. The original bytes run from 0 to 47, so 0xEE can
      // only come from the block.
      EXPECT_EQ(after[at], inside ? 0xEE : pixels[at]) << x << "," << y;
    }
  }
}

TEST(GpuUpload, TheValidationLayerNamesBuffersAndTexturesByTheirLabels) {
  testing::ValidatedDevice v;
  ASSERT_TRUE(v.device);
  // 32 bytes match the copy made below, which leaves the missing usage flag as the mistake in it.
  const VertexBuffer sky = create_vertex_buffer(v.device, "sky cell 7", std::vector<std::uint8_t>(32, 1));
  const auto atlas = create_texture_rgba(v.device, "atlas 3", 2, 2, std::vector<std::uint8_t>(16, 9));
  gpu::Buffer out(v.device, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  out.reserve(32);
  // With no messages up to here, the ones searched below come from the two bad commands.
  ASSERT_TRUE(v.validation.empty()) << v.validation.front();
  v.device->run_commands([&](VkCommandBuffer cb) {
    const VkBufferCopy copy{0, 0, 32};
    vkCmdCopyBuffer(cb, sky.buffer->handle(), out.handle(), 1, &copy);  // a vertex buffer is no copy source
    const VkClearColorValue black{};
    const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // A texture left for sampling can't be cleared in that layout.
    vkCmdClearColorImage(cb, atlas->image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &black, 1, &all);
  });
  auto named = [&](std::string_view label) {
    return std::ranges::any_of(v.validation, [&](const std::string& m) { return m.find(label) != std::string::npos; });
  };
  EXPECT_TRUE(named("sky cell 7"));
  EXPECT_TRUE(named("atlas 3"));
}

}  // namespace
}  // namespace tw::remaster::assets
