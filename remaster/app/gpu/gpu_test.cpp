/*
 * Checks the texel size table by itself, then relies on it to size the bytes sent through an
 * upload and a read back on a validated device.
 */
#include "gpu/gpu.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "testing/validated_device.hpp"

namespace tw::gpu {
namespace {

TEST(GpuTexture, TexelSizesOfThePlayersFormats) {
    struct Case {
        VkFormat format;
        std::uint32_t bytes;
    };
    // R5G6B5 packs a texel into 2 bytes, yet 0 is expected because the table leaves it out; the
    // read back test uses it as its unknown format.
    for (const Case& c : {Case{VK_FORMAT_R8_UNORM, 1}, Case{VK_FORMAT_R8G8_UNORM, 2}, Case{VK_FORMAT_R16_UINT, 2},
                          Case{VK_FORMAT_R8G8B8A8_UNORM, 4}, Case{VK_FORMAT_B8G8R8A8_SRGB, 4},
                          Case{VK_FORMAT_R32_SFLOAT, 4}, Case{VK_FORMAT_D32_SFLOAT, 4},
                          Case{VK_FORMAT_R16G16B16A16_SFLOAT, 8}, Case{VK_FORMAT_R5G6B5_UNORM_PACK16, 0},
                          Case{VK_FORMAT_UNDEFINED, 0}})
        EXPECT_EQ(texel_bytes(c.format), c.bytes) << static_cast<int>(c.format);
}

// A read back returns the texels as they were written (copies keep every
// bit), in the format's own size, and refuses a format it does not know.
TEST(GpuTexture, ReadBackTakesTheFormatsTexelSize) {
    remaster::testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    // One buffer serves both ways: copy source for `upload`, copy destination for `read_back`.
    Buffer staging(g.device, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    constexpr VkImageUsageFlags kUsage =
        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    for (const VkFormat format : {VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT}) {
        // At 2 bytes a texel, a row is 6 bytes, so rows padded to 4 would show.
        Texture t(g.device, 3, 2, format, kUsage);
        std::vector<std::uint8_t> texels(std::size_t{texel_bytes(format)} * 3 * 2);
        // Bytes run 1, 8, 15 and wrap at 256; none repeats within the largest case's 48, so
        // misplaced bytes show.
        for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<std::uint8_t>(k * 7 + 1);
        t.upload(texels, staging);
        EXPECT_EQ(t.read_back(staging), texels) << static_cast<int>(format);
    }
    Texture other(g.device, 2, 2, VK_FORMAT_R5G6B5_UNORM_PACK16, kUsage);
    EXPECT_THROW((void)other.read_back(staging), std::invalid_argument);
    // `front()` is evaluated only on failure, when the list has an entry.
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::gpu
