#pragma once
// The 2D layer's render pipelines, one per `BlendKind`, so that each of the
// game's semi-transparency modes is done by the GPU's fixed blender. Each
// writes the colour target (RGBA, 8-bit, no sRGB: the blender combines the
// same numbers the emulated GPU's rasteriser does) and the mask target
// (red and green, 8-bit; only green is written: the layer's coverage). The
// shader sees the kind as specialization constant 0 (`BLEND_KIND`) and
// prepares the source (halved for kind 1, a quarter for kind 4); kind 1's
// blend constant is set when drawing.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/gpu.hpp"

namespace tw::remaster::layer2d {

inline constexpr VkFormat kLayer2dColourFormat = VK_FORMAT_R8G8B8A8_UNORM;
inline constexpr VkFormat kLayer2dMaskFormat = VK_FORMAT_R8G8_UNORM;

struct Layer2dBlendAttachments {
    VkPipelineColorBlendAttachmentState colour{};
    VkPipelineColorBlendAttachmentState mask{};
};

// The two targets' blend state of a kind; a kind outside 1 to 4 gets kind 0's.
[[nodiscard]] Layer2dBlendAttachments layer2d_blend_attachments(std::uint32_t kind);

// The one vertex buffer's layout (binding 0).
struct Layer2dVertexLayout {
    std::uint32_t stride = 0;
    std::vector<VkVertexInputAttributeDescription> attributes;
};

// One pipeline; destroyed with its owner.
class Layer2dPipeline {
public:
    Layer2dPipeline(std::shared_ptr<gpu::Device> device, VkPipeline pipeline, std::uint32_t kind);
    ~Layer2dPipeline();
    Layer2dPipeline(const Layer2dPipeline&) = delete;
    Layer2dPipeline& operator=(const Layer2dPipeline&) = delete;
    [[nodiscard]] VkPipeline handle() const { return pipeline_; }
    [[nodiscard]] std::uint32_t kind() const { return kind_; }

private:
    std::shared_ptr<gpu::Device> device_;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    std::uint32_t kind_ = 0;
};

// One pipeline per kind of [first, end), in order: the module's "vs_main"
// and "fs_main", triangle lists, no culling, one sample, the two targets
// with dynamic rendering; viewport, scissor and blend constants set when
// drawing. The device needs independent blending (the GPU base enables it
// where the device has it). Throws as the GPU base does when the device
// refuses. `frame_copies` is specialization constant 1: false gives the
// pipelines for frames without a frame copy or a frozen frame. With an
// `order_depth` format the native 3D's order is a depth target of it, tested
// less-than and never written (specialization constant 2 is 0), instead of
// the order texture the shader reads.
[[nodiscard]] std::vector<std::unique_ptr<Layer2dPipeline>> layer2d_blend_pipelines(
    std::shared_ptr<gpu::Device> device, VkPipelineLayout layout, VkShaderModule shader,
    const Layer2dVertexLayout& vertices, std::uint32_t first, std::uint32_t end, bool frame_copies = true,
    VkFormat order_depth = VK_FORMAT_UNDEFINED);

}  // namespace tw::remaster::layer2d
