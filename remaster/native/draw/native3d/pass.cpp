/*
 * Draws a packed scene through two pipelines, one that samples an atlas and one for long
 * untextured runs. `upload` copies the vertices into a host-visible buffer and splits the ranges
 * into draws; `record` then replays those draws, switching pipeline and atlas set just when they
 * change. Atlases live in a map by key, each with a descriptor set made once, and a one-texel
 * white atlas stands in for keys that have none. The draws index the buffer filled by the same
 * `upload`, so that call has to come before `record`, and both are replaced together.
 */
#include "native/draw/native3d/pass.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "assets/gpu_upload.hpp"

namespace tw::remaster::draw {
namespace {

// The shader words are pasted in by the preprocessor, so no shader file is opened at run time.
constexpr std::uint32_t kNative3dVert[] =
#include "shaders/native3d.vert.spv.inc"
    ;
constexpr std::uint32_t kNative3dFrag[] =
#include "shaders/native3d.frag.spv.inc"
    ;

constexpr std::uint32_t kPlainVert[] =
#include "shaders/native3d_plain.vert.spv.inc"
    ;
constexpr std::uint32_t kPlainFrag[] =
#include "shaders/native3d_plain.frag.spv.inc"
    ;

constexpr std::uint32_t kSetsPerPool = 64;

using gpu::check;

}  // namespace

// Walks each range a triangle at a time, with `start` marking the first vertex not yet handed out.
// For two textured triangles, 16 untextured and one textured, the draws are (0, 6, textured), (6,
// 48, plain) and (54, 3, textured). Their order must stay that of the vertices, since at equal
// depth the later triangle wins.
std::vector<NativeDraw> native_draws(const PackedScene& scene) {
    std::vector<NativeDraw> out;
    const auto push = [&](const DrawRange& r, std::uint32_t first, std::uint32_t count, bool plain) {
        if (count > 0) out.push_back({r.atlas, first, count, plain});
    };
    for (const DrawRange& r : scene.ranges) {
        // The sum is taken in 64 bits so that it can't wrap, and the clamp to the vertex count
        // keeps the flag reads below inside the array.
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{r.first} + r.count, scene.vertices.size());
        if (r.count == 0 || r.first >= end) {
            push(r, r.first, r.count, false);  // past the vertices: drawn as given
            continue;
        }
        const auto untextured = [&](std::uint32_t v) { return (scene.vertices[v].rgbf[3] & 1u) == 0; };
        std::uint32_t start = r.first;  // the first vertex not yet in a draw
        std::uint32_t v = r.first;
        while (v + 3 <= end) {
            if (!untextured(v)) {
                v += 3;
                continue;
            }
            std::uint32_t w = v;
            while (w + 3 <= end && untextured(w)) w += 3;
            // A run that is too short leaves `start` where it was, so it joins the textured draw
            // around it instead of costing extra pipeline switches. Either way `w` is past `v`, so
            // the loop moves on.
            if ((w - v) / 3 >= kPlainRunTriangles) {
                push(r, start, v - start, false);
                push(r, v, w - v, true);
                start = w;
            }
            v = w;
        }
        // Uses the range's own count and not `end`, so one or two vertices short of a triangle
        // stay in the last draw: 50 vertices with a run of 48 leave (48, 2).
        push(r, start, r.first + r.count - start, false);
    }
    return out;
}

VkDeviceSize grow_capacity(VkDeviceSize bytes) { return std::bit_ceil(std::max<VkDeviceSize>(bytes, 256)); }

// The buffer is built from `device_` because the parameter has been moved from by then; this
// relies on `device_` being declared before `vertices_`.
NativeScenePass::NativeScenePass(std::shared_ptr<gpu::Device> device)
    : device_(std::move(device)), vertices_(device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {
    VkDevice dev = device_->device();
    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                               nullptr};
    VkDescriptorSetLayoutCreateInfo sli{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    sli.bindingCount = 1;
    sli.pBindings = &binding;
    check(vkCreateDescriptorSetLayout(dev, &sli, nullptr, &set_layout_), "atlas layout");
    VkPipelineLayoutCreateInfo pli{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set_layout_;
    check(vkCreatePipelineLayout(dev, &pli, nullptr, &layout_), "pipeline layout");

    const VkVertexInputAttributeDescription attributes[] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(NativeVertex, pos)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(NativeVertex, uv)},
        {2, 0, VK_FORMAT_R8G8B8A8_UINT, offsetof(NativeVertex, rgbf)},
        {3, 0, VK_FORMAT_R32_SFLOAT, offsetof(NativeVertex, bucket)},
    };
    const VkFormat formats[] = {kColourFormat, kMaskFormat, kOrderFormat};
    // Zeroed states leave blending off, so a fragment replaces what is there. The mask's green
    // channel is never written and keeps its cleared value.
    VkPipelineColorBlendAttachmentState blends[3]{};
    blends[0].colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
    blends[1].colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    blends[2].colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    gpu::TrianglePipelineState state;
    state.vertex_stride = sizeof(NativeVertex);
    state.attributes = attributes;
    state.formats = formats;
    state.blends = blends;
    state.layout = layout_;
    state.depth_format = kDepthFormat;
    check(gpu::create_triangle_pipeline(dev, kNative3dVert, kNative3dFrag, state, &pipeline_), "pipeline");
    // Untextured runs: the corners' texel coordinates and flags are not read.
    const VkVertexInputAttributeDescription plain_attributes[] = {attributes[0], attributes[2], attributes[3]};
    // Everything but the shaders and attributes is shared, the layout included, so a bound atlas
    // set stays valid when `record` switches pipelines. The remaining attributes keep their
    // locations 0, 2 and 3.
    state.attributes = plain_attributes;
    check(gpu::create_triangle_pipeline(dev, kPlainVert, kPlainFrag, state, &plain_pipeline_), "pipeline");

    const std::uint8_t white[4] = {255, 255, 255, 255};
    blank_.texture = std::make_unique<gpu::Texture>(device_, 1, 1, kColourFormat,
                                                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    gpu::Buffer staging(device_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    blank_.texture->upload(white, staging);
    // Has to follow the creation of `set_layout_`, which `make_set` allocates with.
    blank_.set = make_set(blank_.texture->view());
}

// Destroying a pool frees its sets, so none is freed by itself. The textures and the vertex buffer
// go after this body, and `device_`, declared first, goes last. The GPU must have finished with
// all of them.
NativeScenePass::~NativeScenePass() {
    VkDevice dev = device_->device();
    for (VkDescriptorPool pool : pools_) vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroyPipeline(dev, pipeline_, nullptr);
    vkDestroyPipeline(dev, plain_pipeline_, nullptr);
    vkDestroyPipelineLayout(dev, layout_, nullptr);
    vkDestroyDescriptorSetLayout(dev, set_layout_, nullptr);
}

VkDescriptorSet NativeScenePass::make_set(VkImageView view) {
    VkDevice dev = device_->device();
    // `pool_left_` starts at 0, so the first call makes the first pool. Sets are never given back;
    // once 64 are taken, the next call adds another pool, and the last one in `pools_` is the one
    // with room. The blank atlas takes a set too.
    if (pool_left_ == 0) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool};
        VkDescriptorPoolCreateInfo dpi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dpi.maxSets = kSetsPerPool;
        dpi.poolSizeCount = 1;
        dpi.pPoolSizes = &size;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        check(vkCreateDescriptorPool(dev, &dpi, nullptr, &pool), "atlas bind groups");
        pools_.push_back(pool);
        pool_left_ = kSetsPerPool;
    }
    VkDescriptorSetAllocateInfo dsa{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsa.descriptorPool = pools_.back();
    dsa.descriptorSetCount = 1;
    dsa.pSetLayouts = &set_layout_;
    VkDescriptorSet set = VK_NULL_HANDLE;
    check(vkAllocateDescriptorSets(dev, &dsa, &set), "atlas bind group");
    --pool_left_;
    // The set promises this layout, so the image has to be in it whenever a draw samples it.
    const VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(dev, 1, &write, 0, nullptr);
    return set;
}

void NativeScenePass::add_atlas(std::uint64_t key, std::uint32_t width, std::uint32_t height,
                                std::span<const std::uint8_t> rgba) {
    // `4ull` makes the size product 64-bit. A known key keeps its first texels; `write_atlas_rect`
    // is the way to change them.
    if (width == 0 || height == 0 || rgba.size() < 4ull * width * height || atlases_.contains(key)) return;
    AtlasEntry entry;
    entry.texture = std::make_unique<gpu::Texture>(device_, width, height, kColourFormat,
                                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    gpu::Buffer staging(device_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    entry.texture->upload(rgba.first(4ull * width * height), staging);
    entry.set = make_set(entry.texture->view());
    // Entered into the map last, so a throw above leaves the key without an atlas. Moving the
    // entry doesn't move the texture itself, so the view in the set stays good.
    atlases_.emplace(key, std::move(entry));
}

bool NativeScenePass::write_atlas_rect(std::uint64_t key, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                       std::uint32_t height, std::span<const std::uint8_t> rgba) {
    const auto found = atlases_.find(key);
    if (found == atlases_.end() || width == 0 || height == 0) return false;
    gpu::Texture& texture = *found->second.texture;
    // Widened before adding, or a large x could wrap round and pass the test.
    if (std::uint64_t{x} + width > texture.width() || std::uint64_t{y} + height > texture.height()) return false;
    if (rgba.size() < 4ull * width * height) return false;
    assets::write_texture_rgba(device_, texture, x, y, width, height, rgba);
    return true;
}

void NativeScenePass::upload(const PackedScene& scene) {
    const VkDeviceSize bytes = scene.vertices.size() * sizeof(NativeVertex);
    // Even an empty scene reserves 256 bytes. The buffer is written in place, so the GPU must no
    // longer be reading an earlier frame's vertices from it.
    if (vertices_.size() < grow_capacity(bytes)) vertices_.reserve(grow_capacity(bytes));
    if (bytes > 0) std::memcpy(vertices_.data(), scene.vertices.data(), bytes);
    draws_ = native_draws(scene);
}

void NativeScenePass::record(VkCommandBuffer cb) const {
    // Nothing has been uploaded yet, so there is no buffer to bind.
    if (vertices_.handle() == VK_NULL_HANDLE) return;
    const VkBuffer buffer = vertices_.handle();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
    // Both start as null, so the first draw binds its pipeline and its set.
    VkPipeline bound = VK_NULL_HANDLE;
    VkDescriptorSet bound_set = VK_NULL_HANDLE;
    for (const NativeDraw& d : draws_) {
        const VkPipeline pipeline = d.plain ? plain_pipeline_ : pipeline_;
        if (pipeline != bound) {
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            bound = pipeline;
        }
        // Looked up while recording, so an atlas added after `upload` is still picked up.
        const auto found = atlases_.find(d.atlas);
        const VkDescriptorSet set = found == atlases_.end() ? blank_.set : found->second.set;
        if (set != bound_set) {
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &set, 0, nullptr);
            bound_set = set;
        }
        vkCmdDraw(cb, d.count, 1, d.first, 0);
    }
}

}  // namespace tw::remaster::draw
