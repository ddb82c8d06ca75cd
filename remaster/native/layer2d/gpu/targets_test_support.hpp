#pragma once
// The 2D layer tests' rendering into a colour and a mask target.

#include <vulkan/vulkan.h>

#include <array>

#include "gpu/gpu.hpp"

namespace tw::remaster::layer2d {

// Moves both targets to attachment layout and begins rendering into them,
// cleared to `colour_clear` and (red) `mask_red`.
inline void begin_targets(VkCommandBuffer cb, gpu::Texture& colour, gpu::Texture& mask, std::array<float, 4> colour_clear,
                   float mask_red) {
    colour.transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    mask.transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo targets[2]{};
    for (auto& t : targets) {
        t.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        t.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        t.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        t.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
    targets[0].imageView = colour.view();
    for (std::size_t k = 0; k < 4; ++k) targets[0].clearValue.color.float32[k] = colour_clear[k];
    targets[1].imageView = mask.view();
    targets[1].clearValue.color.float32[0] = mask_red;
    VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, {colour.width(), colour.height()}};
    ri.layerCount = 1;
    ri.colorAttachmentCount = 2;
    ri.pColorAttachments = targets;
    vkCmdBeginRendering(cb, &ri);
}

}  // namespace tw::remaster::layer2d
