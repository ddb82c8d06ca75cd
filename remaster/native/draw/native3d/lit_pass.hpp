#pragma once
// The lit look's GPU side: the "shadow map" pass (chunk casters from a
// buffer made once per chunk, characters' casters each frame, every draw's
// matrix at a 256-byte dynamic offset of one buffer) and the scene drawn
// twice inside the native 3D pass, depth first ("lit 3D depth") and then
// shaded once per pixel ("lit 3D", depth equal). The light group binds the
// `Light` uniform, the 2048 x 2048 shadow map with its comparison sampler,
// and the water's ripples (the ripple map's nine levels), mirror and
// shores; the mirrored group shows the "mirrored" pass's picture when the
// frame draws a reflection, else "nothing mirrored". The "mirrored" pass
// draws the scene seen through the water's plane at half the target's size
// into a 16-bit float target, from the same vertices and light group.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.hpp"
#include "native/draw/native3d/pack.hpp"
#include "native/draw/native3d/pass.hpp"

namespace tw::remaster::draw {

inline constexpr std::uint32_t kShadowMapSide = 2048;
inline constexpr std::size_t kCasterSlotBytes = 256;

struct ChunkCasterDraw {
    assets::AssetRef key;
    light::Shared<std::uint32_t> mesh;  // `CasterVertex` words, six a corner
    std::uint64_t atlas = 0;
    std::array<float, 16> to_world{};  // column-major
};
struct CharacterCasterDraw {
    std::uint64_t atlas = 0;
    std::vector<CasterVertex> vertices;  // already in world space
};

struct LitFrame {
    const LitScene* scene = nullptr;
    std::span<const float> light_words;  // the `Light` uniform
    bool shadows = false;
    std::vector<ChunkCasterDraw> chunks;
    std::vector<CharacterCasterDraw> characters;
    bool shore_effects = true;  // the water's shallows, caustics and foam
    // A reflection: the mirrored view's matrix, the water level and the
    // compositor's target size in pixels. Null: none.
    const Matrix4x4d* mirror_clip = nullptr;
    float water_level = 0;
    std::uint32_t target_width = 1, target_height = 1;
};

// A rigid transform (rows of a rotation, a translation) as a column-major 4 x 4.
[[nodiscard]] std::array<float, 16> column_major(const Transform& t);

class LitScenePass {
public:
    // Draws with `atlases`' bind groups, which must outlive it.
    LitScenePass(std::shared_ptr<gpu::Device> device, const NativeScenePass& atlases);
    ~LitScenePass();
    LitScenePass(const LitScenePass&) = delete;
    LitScenePass& operator=(const LitScenePass&) = delete;

    // Before recording the frame.
    void upload(const LitFrame& frame);
    // The shadow map's own pass, when the frame casts shadows; outside any rendering.
    void record_shadow(VkCommandBuffer cb);
    // The "mirrored" pass, when the frame draws a reflection; after the
    // shadow pass, outside any rendering.
    void record_mirrored(VkCommandBuffer cb);
    // Inside the native 3D rendering: the depth pre-pass, then the shading.
    void record(VkCommandBuffer cb) const;

    [[nodiscard]] std::size_t cached_chunk_casters() const { return chunk_buffers_.size(); }
    // The "mirrored" target of the last reflection drawn (null before one).
    [[nodiscard]] const gpu::Texture* mirrored_target() const { return mirrored_.get(); }

private:
    struct ChunkBuffer {
        std::unique_ptr<gpu::Buffer> buffer;
        std::uint32_t count = 0;
    };
    struct CasterRange {
        std::uint64_t atlas = 0;
        std::uint32_t first = 0, count = 0;
    };
    // Every draw range with its atlas bind group (set 0 of `layout`).
    void draw_ranges(VkCommandBuffer cb, VkPipelineLayout layout) const;
    std::shared_ptr<gpu::Device> device_;
    const NativeScenePass& atlases_;
    VkDescriptorSetLayout light_layout_ = VK_NULL_HANDLE, mirrored_layout_ = VK_NULL_HANDLE,
                          casters_layout_ = VK_NULL_HANDLE, draws_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout lit_layout_ = VK_NULL_HANDLE, depth_layout_ = VK_NULL_HANDLE, shadow_layout_ = VK_NULL_HANDLE,
                     reflect_layout_ = VK_NULL_HANDLE;
    VkPipeline lit_ = VK_NULL_HANDLE, depth_ = VK_NULL_HANDLE, shadow_ = VK_NULL_HANDLE, reflect_ = VK_NULL_HANDLE;
    VkSampler shadow_sampler_ = VK_NULL_HANDLE, ripple_sampler_ = VK_NULL_HANDLE, mirrored_sampler_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet light_set_ = VK_NULL_HANDLE, mirrored_set_ = VK_NULL_HANDLE, casters_set_ = VK_NULL_HANDLE,
                    draws_set_ = VK_NULL_HANDLE;
    gpu::Texture shadow_map_, ripples_, nothing_mirrored_;
    gpu::Buffer light_, mirror_, shores_, caster_draws_, character_casters_, vertices_;
    std::unordered_map<assets::AssetRef, ChunkBuffer, light::AssetRefHash> chunk_buffers_;
    std::vector<const ChunkBuffer*> frame_chunks_;
    std::vector<std::uint64_t> frame_chunk_atlases_;
    std::vector<CasterRange> character_ranges_;
    std::vector<DrawRange> ranges_;
    bool shadows_ = false;
    std::unique_ptr<gpu::Texture> mirrored_, mirrored_depth_;  // kept while their size stays
    VkImageView bound_reflection_ = VK_NULL_HANDLE;
    bool reflect_frame_ = false;
};

}  // namespace tw::remaster::draw
