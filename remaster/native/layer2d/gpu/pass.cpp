/*
 * Draws the 2D layer's vertices with Vulkan, reading texels from a copy of the 1024 x 512 VRAM.
 * The constructor makes the pipelines, the one descriptor set and first contents for the textures
 * and uniforms. For a frame, prepare() fills the buffers and points the set at that frame's
 * images, bind() attaches the set and the vertices, and draw() issues one range with its blend
 * kind and scissor. The order matters: prepare() may replace the vertex buffer and chooses which
 * pipeline set draw() uses.
 */
#include "native/layer2d/gpu/pass.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tw::remaster::layer2d {

namespace {

constexpr std::uint32_t kLayerShader[] =
#include "shaders/layer2d.spv.inc"
    ;

// Rounds up to a power of two, at least 256, so a slowly growing vertex count seldom forces a new
// buffer: 0 gives 256, 300 gives 512.
VkDeviceSize grown(VkDeviceSize bytes) { return std::bit_ceil(std::max<VkDeviceSize>(bytes, 256)); }

void write_uniform(gpu::Buffer& b, const void* data, std::size_t size) { std::memcpy(b.data(), data, size); }

}  // namespace

// Each entry is location, binding, format, byte offset. prepare() copies the vertices byte for
// byte, so the offsets must follow the vertex's memory layout: the four 32-bit values at 20 take
// 16 bytes, hence 36 next, and the last entry ends at byte 100.
Layer2dVertexLayout layer2d_vertex_layout() {
    return {static_cast<std::uint32_t>(kLayer2dVertexBytes),
            {{0, 0, VK_FORMAT_R16G16_SINT, 0},
             {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 4},
             {2, 0, VK_FORMAT_R16G16_UINT, 8},
             {3, 0, VK_FORMAT_R32_UINT, 12},
             {4, 0, VK_FORMAT_R32_UINT, 16},
             {5, 0, VK_FORMAT_R32G32B32A32_UINT, 20},
             {6, 0, VK_FORMAT_R32G32B32A32_UINT, 36},
             {7, 0, VK_FORMAT_R32G32B32A32_UINT, 52},
             {8, 0, VK_FORMAT_R32G32B32A32_UINT, 68},
             {9, 0, VK_FORMAT_R32_SFLOAT, 84},
             {10, 0, VK_FORMAT_R32G32_SFLOAT, 88},
             {11, 0, VK_FORMAT_R32_UINT, 96}}};
}

Layer2dPass::Layer2dPass(std::shared_ptr<gpu::Device> device, VkFormat order_depth, bool in_place_vram)
    : device_(std::move(device)),
      vram_(device_, 1024, 512, VK_FORMAT_R16_UINT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
      no_frame_copy_(device_, 1, 1, VK_FORMAT_R8G8B8A8_UNORM,
                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
      staging_(device_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
      texfilter_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      view_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      copy_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      frozen_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      vertices_(device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {
    const VkDevice dev = device_->device();
    constexpr VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    constexpr VkShaderStageFlags f = VK_SHADER_STAGE_FRAGMENT_BIT;
    // These numbers are shared with the shader and with the writes in prepare(). The pool below is
    // sized to match exactly, four images, four uniform buffers and one sampler, so a new binding
    // needs a change in all these places.
    const VkDescriptorSetLayoutBinding bindings[] = {
        {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, f, nullptr},  {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr},
        {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr}, {3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, f, nullptr},
        {4, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, f, nullptr},  {5, VK_DESCRIPTOR_TYPE_SAMPLER, 1, f, nullptr},
        {6, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr}, {7, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, f, nullptr},
        {8, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr}};
    VkDescriptorSetLayoutCreateInfo sli{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    sli.bindingCount = static_cast<std::uint32_t>(std::size(bindings));
    sli.pBindings = bindings;
    gpu::check(vkCreateDescriptorSetLayout(dev, &sli, nullptr, &set_layout_), "2D layer");
    VkPipelineLayoutCreateInfo pli{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set_layout_;
    gpu::check(vkCreatePipelineLayout(dev, &pli, nullptr, &layout_), "2D layer");
    shader_ = gpu::create_shader_module(dev, kLayerShader);
    // Two sets over the same layout, differing in one argument; draw() picks between them by
    // `frame_copies_`. Each needs at least five pipelines, since draw() indexes 0 to 4.
    pipelines_ = layer2d_blend_pipelines(device_, layout_, shader_, layer2d_vertex_layout(), 0, 5, true, order_depth);
    plain_pipelines_ =
        layer2d_blend_pipelines(device_, layout_, shader_, layer2d_vertex_layout(), 0, 5, false, order_depth);

    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4},
                                          {VK_DESCRIPTOR_TYPE_SAMPLER, 1}};
    VkDescriptorPoolCreateInfo dpi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 1;
    dpi.poolSizeCount = static_cast<std::uint32_t>(std::size(sizes));
    dpi.pPoolSizes = sizes;
    gpu::check(vkCreateDescriptorPool(dev, &dpi, nullptr, &pool_), "2D layer");
    VkDescriptorSetAllocateInfo dsa{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsa.descriptorPool = pool_;
    dsa.descriptorSetCount = 1;
    dsa.pSetLayouts = &set_layout_;
    gpu::check(vkAllocateDescriptorSets(dev, &dsa, &set_), "2D layer");

    VkSamplerCreateInfo si{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    si.magFilter = VK_FILTER_LINEAR;
    si.minFilter = VK_FILTER_LINEAR;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    si.maxLod = 32.0f;
    gpu::check(vkCreateSampler(dev, &si, nullptr, &copy_sampler_), "frame copy");

    // A descriptor the shader may read must name a real image, so this single zero texel is bound
    // whenever a frame has no copy or no frozen picture.
    const std::uint8_t none[4] = {0, 0, 0, 0};
    no_frame_copy_.upload(none, staging_);
    const std::vector<std::uint8_t> zero_vram(kVramWords * 2, 0);
    vram_.upload(zero_vram, staging_);
    // The mapped texture may not come into being even when asked for; its pointer is then null and
    // the uploaded `vram_` serves instead.
    if (in_place_vram) mapped_vram_ = gpu::MappedTexture::create(device_, 1024, 512, VK_FORMAT_R16_UINT);
    if (mapped_vram_)
        for (std::uint32_t y = 0; y < 512; ++y) std::memset(mapped_vram_->row(y), 0, 1024 * 2);
    vertices_.reserve(256);
    for (gpu::Buffer* b : {&texfilter_, &view_, &copy_, &frozen_}) {
        b->reserve(256);
        std::memset(b->data(), 0, 256);
    }
}

// Destroying the pool also frees `set_`. Vulkan requires that the GPU has finished all work using
// these objects before they go.
Layer2dPass::~Layer2dPass() {
    const VkDevice dev = device_->device();
    pipelines_.clear();
    plain_pipelines_.clear();
    vkDestroySampler(dev, copy_sampler_, nullptr);
    vkDestroyDescriptorPool(dev, pool_, nullptr);
    vkDestroyShaderModule(dev, shader_, nullptr);
    vkDestroyPipelineLayout(dev, layout_, nullptr);
    vkDestroyDescriptorSetLayout(dev, set_layout_, nullptr);
}

// Call this before bind() and outside a render pass, since the VRAM upload may record transfer
// commands. The one descriptor set and the buffers are rewritten in place, so earlier work that
// reads them must have finished.
void Layer2dPass::prepare(VkCommandBuffer cb, const Layer2dFrame& frame, std::span<const Layer2dVertex> vertices) {
    // VRAM of another size, such as an empty span, is skipped, and the texels of the last full
    // upload stay in use.
    if (frame.vram.size() == kVramWords && mapped_vram_) {
        for (std::uint32_t y = 0; y < 512; ++y)
            std::memcpy(mapped_vram_->row(y), frame.vram.data() + std::size_t{y} * 1024, 1024 * 2);
    } else if (frame.vram.size() == kVramWords) {
        vram_.record_upload(cb, std::span(reinterpret_cast<const std::uint8_t*>(frame.vram.data()), kVramWords * 2),
                            staging_);
    }
    const std::uint32_t s = std::max<std::uint32_t>(frame.scale, 1);
    // The margin is given in unscaled pixels: a margin of 50 at scale 4 is stored as 200. A scale
    // of 0 counts as 1.
    const std::uint32_t texfilter[4] = {0, s, frame.margin * s, 0};
    write_uniform(texfilter_, texfilter, sizeof texfilter);
    write_uniform(view_, frame.view.data(), sizeof(float) * 4);
    write_uniform(copy_, frame.copy_rect.data(), sizeof(float) * 4);
    write_uniform(frozen_, frame.frozen_info.data(), sizeof(float) * 4);
    frame_copies_ = frame.copy_rect[2] > 0 || frame.frozen_info[0] > 0;

    // The vertices' own bytes are the shader's records.
    const std::size_t bytes = vertices.size_bytes();
    // Reserve before copying, as growth may move the memory behind data(): 25,000 bytes ask for
    // 32,768.
    if (vertices_.size() < grown(bytes)) vertices_.reserve(grown(bytes));
    if (bytes > 0) std::memcpy(vertices_.data(), vertices.data(), bytes);

    // The layout named here must be the one the image is really in: the mapped texture is used in
    // the general layout, the uploaded one in the read-only layout.
    const VkDescriptorImageInfo vram =
        mapped_vram_ ? VkDescriptorImageInfo{VK_NULL_HANDLE, mapped_vram_->view(), VK_IMAGE_LAYOUT_GENERAL}
                     : VkDescriptorImageInfo{VK_NULL_HANDLE, vram_.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // Positions in this list are not binding numbers: the last entry goes to binding 7. `order`
    // has no fallback, so the frame must supply a valid view.
    const VkDescriptorImageInfo images[] = {vram,
                                            {VK_NULL_HANDLE, frame.order, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                            {VK_NULL_HANDLE, frame.frame_copy != VK_NULL_HANDLE ? frame.frame_copy : no_frame_copy_.view(),
                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                            {copy_sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED},
                                            {VK_NULL_HANDLE, frame.frozen != VK_NULL_HANDLE ? frame.frozen : no_frame_copy_.view(),
                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    const VkDescriptorBufferInfo buffers[] = {{texfilter_.handle(), 0, 16},
                                              {view_.handle(), 0, 16},
                                              {copy_.handle(), 0, 16},
                                              {frozen_.handle(), 0, 16}};
    const auto image = [&](std::uint32_t binding, const VkDescriptorImageInfo* info, VkDescriptorType type) {
        return gpu::image_write(set_, binding, type, info);
    };
    const auto buffer = [&](std::uint32_t binding, const VkDescriptorBufferInfo* info) {
        return gpu::buffer_write(set_, binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, info);
    };
    const VkWriteDescriptorSet writes[] = {image(0, &images[0], VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE),
                                           buffer(1, &buffers[0]),
                                           buffer(2, &buffers[1]),
                                           image(3, &images[1], VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE),
                                           image(4, &images[2], VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE),
                                           image(5, &images[3], VK_DESCRIPTOR_TYPE_SAMPLER),
                                           buffer(6, &buffers[2]),
                                           image(7, &images[4], VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE),
                                           buffer(8, &buffers[3])};
    vkUpdateDescriptorSets(device_->device(), static_cast<std::uint32_t>(std::size(writes)), writes, 0, nullptr);
}

// One call serves a whole run of draws, because the pipelines share `layout_` and switching
// between them keeps the set bound.
void Layer2dPass::bind(VkCommandBuffer cb) const {
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &set_, 0, nullptr);
    const VkBuffer buffer = vertices_.handle();
    const VkDeviceSize offset = 0;
    if (buffer != VK_NULL_HANDLE) vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
}

void Layer2dPass::draw(VkCommandBuffer cb, std::uint64_t kind, const VkRect2D& scissor, std::uint32_t first,
                       std::uint32_t count) const {
    if (count == 0) return;
    // Kinds 0 to 3 have their own pipeline and any larger value takes the fifth; the comparison
    // comes before the cast, so a large 64-bit kind is not cut short.
    const std::size_t index = kind < 4 ? static_cast<std::size_t>(kind) : 4;
    const auto& pipelines = frame_copies_ ? pipelines_ : plain_pipelines_;
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[index]->handle());
    // This is 511/1024, just under a half, so that halves round down in blends that use the
    // constant: on an 8-bit target 31 becomes 15.47 and is stored as 15, where an exact half,
    // 15.5, could round to 16.
    const float half = 0.4990234375f;
    const float constants[4] = {half, half, half, half};
    vkCmdSetBlendConstants(cb, constants);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    vkCmdDraw(cb, count, 1, first, 0);
}

}  // namespace tw::remaster::layer2d
