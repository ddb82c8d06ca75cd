/*
 * Turns each blend kind into a Vulkan pipeline that leaves the mixing to the fixed blender.
 * `layer2d_blend_pipelines` walks a range of kinds, passes the kind and two switches to the shader
 * as specialization constants, takes the blend state from `layer2d_blend_attachments`, and wraps
 * each new pipeline in an owning object. Shader and blend state must agree on the kind, since the
 * shader scales the source and the blender weighs only the destination.
 */
#include "native/layer2d/gpu/pipelines.hpp"

#include <stdexcept>
#include <string>

namespace tw::remaster::layer2d {

namespace {

constexpr VkColorComponentFlags kAllChannels =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

}  // namespace

Layer2dBlendAttachments layer2d_blend_attachments(std::uint32_t kind) {
    Layer2dBlendAttachments out;
    VkPipelineColorBlendAttachmentState& c = out.colour;
    c.blendEnable = VK_TRUE;
    c.colorWriteMask = kAllChannels;
    // The source weight is one for all kinds because the shader has already scaled the colour. The
    // 8-bit targets clamp the result: adding 200 to 100 stores 255, and subtracting 200 from 100
    // stores 0.
    c.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    c.colorBlendOp = VK_BLEND_OP_ADD;
    // Kinds 1 to 4 keep the target's alpha.
    c.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    c.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    c.alphaBlendOp = VK_BLEND_OP_ADD;
    switch (kind) {
        // The weight comes from the blend constant, so it must be set on the command buffer before
        // a draw of this kind.
        case 1: c.dstColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_COLOR; break;
        case 2:
        case 4: c.dstColorBlendFactor = VK_BLEND_FACTOR_ONE; break;
        case 3:
            c.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            c.colorBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;  // destination minus source
            break;
        // The source replaces colour and alpha alike.
        default:
            c.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
            c.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            c.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
            break;
    }
    // Coverage is overwritten, not blended, and the red channel keeps what it held.
    out.mask.blendEnable = VK_FALSE;
    out.mask.colorWriteMask = VK_COLOR_COMPONENT_G_BIT;
    return out;
}

Layer2dPipeline::Layer2dPipeline(std::shared_ptr<gpu::Device> device, VkPipeline pipeline, std::uint32_t kind)
    : device_(std::move(device)), pipeline_(pipeline), kind_(kind) {}

// The shared device pointer is released after this body, so the device still exists here. Vulkan
// requires that submitted work using the pipeline has finished.
Layer2dPipeline::~Layer2dPipeline() { vkDestroyPipeline(device_->device(), pipeline_, nullptr); }

// Layout and shader module are borrowed. An empty range gives an empty vector.
std::vector<std::unique_ptr<Layer2dPipeline>> layer2d_blend_pipelines(std::shared_ptr<gpu::Device> device,
                                                                      VkPipelineLayout layout, VkShaderModule shader,
                                                                      const Layer2dVertexLayout& vertices,
                                                                      std::uint32_t first, std::uint32_t end,
                                                                      bool frame_copies, VkFormat order_depth) {
    std::vector<std::unique_ptr<Layer2dPipeline>> out;
    const VkDevice dev = device->device();
    for (std::uint32_t kind = first; kind < end; ++kind) {
        // For kind 3 with frame copies and no depth format this is {3, 1, 1}; the last 1 makes the
        // shader read the order texture.
        const std::uint32_t constants[3] = {kind, frame_copies ? 1u : 0u, order_depth == VK_FORMAT_UNDEFINED ? 1u : 0u};
        const VkSpecializationMapEntry entries[3] = {{0, 0, sizeof(std::uint32_t)},
                                                     {1, sizeof(std::uint32_t), sizeof(std::uint32_t)},
                                                     {2, 2 * sizeof(std::uint32_t), sizeof(std::uint32_t)}};
        const VkSpecializationInfo spec{3, entries, sizeof constants, constants};
        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, shader,
                     "vs_main", &spec};
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT,
                     shader, "fs_main", &spec};
        const Layer2dBlendAttachments blend = layer2d_blend_attachments(kind);
        // Blend states and formats match by index: colour is attachment 0, mask is 1.
        const VkPipelineColorBlendAttachmentState targets[2]{blend.colour, blend.mask};
        const VkFormat formats[2]{kLayer2dColourFormat, kLayer2dMaskFormat};
        const VkDynamicState blend_constants = VK_DYNAMIC_STATE_BLEND_CONSTANTS;
        gpu::TrianglePipelineState state;
        state.stages = stages;
        state.vertex_stride = vertices.stride;
        state.attributes = vertices.attributes;
        state.formats = formats;
        state.blends = targets;
        state.extra_dynamic = std::span(&blend_constants, 1);
        state.layout = layout;
        state.depth_format = order_depth;
        // A fragment at a depth equal to the stored order is rejected. With writes off, the
        // layer's draws do not change the result for later ones.
        state.depth_compare = VK_COMPARE_OP_LESS;
        state.depth_write = false;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkResult r = gpu::create_triangle_pipeline(dev, state, &pipeline);
        if (r != VK_SUCCESS) {
            // Pipelines already in `out` are destroyed as the exception unwinds.
            throw std::runtime_error("2D layer pipeline: Vulkan error " + std::to_string(static_cast<int>(r)));
        }
        out.push_back(std::make_unique<Layer2dPipeline>(device, pipeline, kind));
    }
    return out;
}

}  // namespace tw::remaster::layer2d
