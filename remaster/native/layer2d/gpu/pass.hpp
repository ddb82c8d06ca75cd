#pragma once
// The 2D layer's drawing pass: the "2D layer" shader's bind group (the VRAM
// copy as a 1024 x 512 texture of 16-bit words, the scale, the drawn area,
// the order target, the frame copy and the frozen frame), its five
// pipelines and its vertex buffer. `prepare` records the frame's VRAM
// upload and writes the uniforms and vertices before the passes; inside a
// rendering begun on the colour and mask targets, `bind` and then `draw`
// per draw with its scissor.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "native/layer2d/gpu/pipelines.hpp"
#include "native/layer2d/layer_vertex.hpp"

namespace tw::remaster::layer2d {

inline constexpr std::size_t kVramWords = 1024 * 512;

// The vertex buffer layout of `Layer2dVertex` (stride 100).
[[nodiscard]] Layer2dVertexLayout layer2d_vertex_layout();

struct Layer2dFrame {
    std::span<const std::uint16_t> vram;  // written when it holds 524,288 words; else the last one stays
    std::uint32_t scale = 1;
    std::uint32_t margin = 0;             // display pixels each side
    std::array<float, 4> view{};          // the drawn area in VRAM pixels: origin x, y, width, height
    VkImageView order = VK_NULL_HANDLE;   // R 32-bit float, left for sampling
    // The battle transition's frame copy and the frozen frame (null: none,
    // a 1 x 1 placeholder is bound) and their uniforms.
    VkImageView frame_copy = VK_NULL_HANDLE;
    std::array<float, 4> copy_rect{};  // VRAM x, y, width, height; width 0: none
    VkImageView frozen = VK_NULL_HANDLE;
    std::array<float, 4> frozen_info{};  // shown (above 0), target width, height
};

class Layer2dPass {
public:
    // Throws as the GPU base does when the device refuses. With an
    // `order_depth` format the rendering also has the native 3D's order as
    // a depth target of it (see `layer2d_blend_pipelines`); the frame's
    // order view is then not read.
    // Where the device has memory both device-local and host-visible, the
    // VRAM copy is written in place (unless `in_place_vram` is off), else
    // through a staging buffer.
    explicit Layer2dPass(std::shared_ptr<gpu::Device> device, VkFormat order_depth = VK_FORMAT_UNDEFINED,
                         bool in_place_vram = true);
    ~Layer2dPass();
    Layer2dPass(const Layer2dPass&) = delete;
    Layer2dPass& operator=(const Layer2dPass&) = delete;

    // Outside any rendering; `cb`'s submission must end before the next call.
    void prepare(VkCommandBuffer cb, const Layer2dFrame& frame, std::span<const Layer2dVertex> vertices);
    void bind(VkCommandBuffer cb) const;
    // Kinds past 4 draw as 4; kind 1 sets its blend constant.
    void draw(VkCommandBuffer cb, std::uint64_t kind, const VkRect2D& scissor, std::uint32_t first,
              std::uint32_t count) const;

    [[nodiscard]] VkDeviceSize vertex_capacity() const { return vertices_.size(); }
    [[nodiscard]] bool vram_in_place() const { return mapped_vram_ != nullptr; }

private:
    std::shared_ptr<gpu::Device> device_;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkShaderModule shader_ = VK_NULL_HANDLE;
    // With the frame copy and frozen frame reads, and without them.
    std::vector<std::unique_ptr<Layer2dPipeline>> pipelines_, plain_pipelines_;
    bool frame_copies_ = false;  // the frame being drawn has either
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    VkSampler copy_sampler_ = VK_NULL_HANDLE;
    gpu::Texture vram_;
    std::unique_ptr<gpu::MappedTexture> mapped_vram_;  // in place of `vram_` where the device allows
    gpu::Texture no_frame_copy_;
    gpu::Buffer staging_;
    gpu::Buffer texfilter_, view_, copy_, frozen_;
    gpu::Buffer vertices_;
};

}  // namespace tw::remaster::layer2d
