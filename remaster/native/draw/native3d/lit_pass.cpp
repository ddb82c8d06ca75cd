/*
 * Draws a frame's 3D scene with lighting, cast shadows and water reflection through Vulkan. The
 * constructor builds the fixed objects: layouts, four pipelines, samplers, descriptor sets and the
 * ripple texture. For each frame, `upload` copies the frame's data into GPU buffers and keeps the
 * ranges and flags that the record methods read later, so it comes first. `record_shadow` then
 * fills the shadow map, `record_mirrored` draws the reflection while sampling that map, and
 * `record` draws the final picture from both. The last two share one vertex buffer and
 * `draw_ranges`, which differ only in pipeline and layout.
 */
#include "native/draw/native3d/lit_pass.hpp"

#include <algorithm>
#include <cstring>

#include "native/water/mirror.hpp"
#include "native/water/ripple_map.hpp"

namespace tw::remaster::draw {
namespace {

// The included text supplies the whole initialiser, so it has to bring its own braces. Storing the
// SPIR-V as 32-bit words also gives it the alignment Vulkan requires of shader code.
constexpr std::uint32_t kLitVert[] =
#include "shaders/lit3d.vert.spv.inc"
    ;
constexpr std::uint32_t kLitFrag[] =
#include "shaders/lit3d.frag.spv.inc"
    ;
constexpr std::uint32_t kDepthVert[] =
#include "shaders/lit3d_depth.vert.spv.inc"
    ;
constexpr std::uint32_t kDepthFrag[] =
#include "shaders/lit3d_depth.frag.spv.inc"
    ;
constexpr std::uint32_t kReflectVert[] =
#include "shaders/lit3d_reflect.vert.spv.inc"
    ;
constexpr std::uint32_t kReflectFrag[] =
#include "shaders/lit3d_reflect.frag.spv.inc"
    ;
constexpr std::uint32_t kShadowVert[] =
#include "shaders/shadow.vert.spv.inc"
    ;
constexpr std::uint32_t kShadowFrag[] =
#include "shaders/shadow.frag.spv.inc"
    ;

using gpu::buffer_write;
using gpu::check;
using gpu::image_write;

// A binding's stage flags must cover each stage whose shader reads it. The uniforms are read with
// `kVF`, while images, samplers and the shore buffer are limited to `kF`.
constexpr VkShaderStageFlags kVF = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr VkShaderStageFlags kF = VK_SHADER_STAGE_FRAGMENT_BIT;
// Size of the `Light` uniform: 752 bytes, or 188 floats. `upload` clears and copies at most this
// much, and the descriptors bind exactly this range, so it has to change together with the block
// declared in the shaders.
constexpr std::size_t kLightBytes = 752;
// Used for both the mirrored target and the pipeline that draws into it; dynamic rendering
// requires the two formats to match.
constexpr VkFormat kMirroredFormat = VK_FORMAT_R16G16B16A16_SFLOAT;

// The list is copied into a vector because Vulkan takes a pointer and a count. The caller owns the
// returned handle, which the destructor releases; `what` is the label passed to `check`.
VkDescriptorSetLayout set_layout(VkDevice dev, std::initializer_list<VkDescriptorSetLayoutBinding> bindings,
                                 const char* what) {
    const std::vector<VkDescriptorSetLayoutBinding> list(bindings);
    VkDescriptorSetLayoutCreateInfo sli{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    sli.bindingCount = static_cast<std::uint32_t>(list.size());
    sli.pBindings = list.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    check(vkCreateDescriptorSetLayout(dev, &sli, nullptr, &layout), what);
    return layout;
}

// The position in `sets` becomes the set number in the shaders and in the bind calls: the first
// entry is set 0, the second set 1. Each caller puts the atlas layout first, which lets
// `draw_ranges` bind set 0 whatever the pass.
VkPipelineLayout pipeline_layout(VkDevice dev, std::initializer_list<VkDescriptorSetLayout> sets, const char* what) {
    const std::vector<VkDescriptorSetLayout> list(sets);
    VkPipelineLayoutCreateInfo pli{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = static_cast<std::uint32_t>(list.size());
    pli.pSetLayouts = list.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    check(vkCreatePipelineLayout(dev, &pli, nullptr, &layout), what);
    return layout;
}

// `compare` turns the sampler into a depth comparison one: a lookup then yields whether the
// reference depth is less than or equal to the stored depth, instead of the depth itself. With it
// off, `compareOp` is ignored.
VkSampler sampler(VkDevice dev, VkSamplerAddressMode address, VkSamplerMipmapMode mip, bool compare,
                  const char* what) {
    VkSamplerCreateInfo si{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    si.magFilter = si.minFilter = VK_FILTER_LINEAR;
    si.mipmapMode = mip;
    si.addressModeU = si.addressModeV = si.addressModeW = address;
    // High enough that no mip level of these textures is cut off; left at zero, sampling would
    // stay on the base level.
    si.maxLod = 32.0f;
    si.compareEnable = compare ? VK_TRUE : VK_FALSE;
    si.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VkSampler s = VK_NULL_HANDLE;
    check(vkCreateSampler(dev, &si, nullptr, &s), what);
    return s;
}

// Grows a buffer, never shrinks it. Growth can change the buffer's handle, so a descriptor that
// points at it has to be written again afterwards, as `upload` does for the shores and the caster
// matrices. Vertex buffers need no such step because their handle is fetched at record time.
void fit(gpu::Buffer& b, VkDeviceSize bytes) {
    if (b.size() < grow_capacity(bytes)) b.reserve(grow_capacity(bytes));
}

}  // namespace

// Transposes while copying: row r, column c of the rotation lands at `m[c * 4 + r]`, so
// `rotation[0][2]` goes to `m[8]`. The translation fills the fourth column, `translation[1]` going
// to `m[13]`. The rest of the bottom row stays zero and `m[15]` is 1, which keeps the transform
// affine.
std::array<float, 16> column_major(const Transform& t) {
    std::array<float, 16> m{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r) m[c * 4 + r] = static_cast<float>(t.rotation[r][c]);
    for (std::size_t r = 0; r < 3; ++r) m[12 + r] = static_cast<float>(t.translation[r]);
    m[15] = 1.0f;
    return m;
}

// Members are initialised in declaration order, and `device_` is declared before the textures and
// buffers that are built from it. The parameter has been moved from by then, so everything after
// it goes through `device_`.
LitScenePass::LitScenePass(std::shared_ptr<gpu::Device> device, const NativeScenePass& atlases)
    : device_(std::move(device)),
      atlases_(atlases),
      shadow_map_(device_, kShadowMapSide, kShadowMapSide, kDepthFormat,
                  VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT),
      ripples_(device_, water::kRippleSize, water::kRippleSize, kColourFormat,
               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
               static_cast<std::uint32_t>(water::ripple_map().size())),
      nothing_mirrored_(device_, 1, 1, VK_FORMAT_R16G16B16A16_SFLOAT,
                        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
      light_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      mirror_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      shores_(device_, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
      caster_draws_(device_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      character_casters_(device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
      vertices_(device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {
    const VkDevice dev = device_->device();
    // Binding numbers here must agree with the shaders and with the `writes` table further down: 0
    // light, 1 and 2 shadow map and sampler, 3 and 4 ripples and sampler, 5 mirror, 6 shores.
    light_layout_ = set_layout(dev,
                               {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVF, nullptr},
                                {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, kF, nullptr},
                                {2, VK_DESCRIPTOR_TYPE_SAMPLER, 1, kF, nullptr},
                                {3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, kF, nullptr},
                                {4, VK_DESCRIPTOR_TYPE_SAMPLER, 1, kF, nullptr},
                                {5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVF, nullptr},
                                {6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, kF, nullptr}},
                               "light");
    mirrored_layout_ = set_layout(dev,
                                  {{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, kF, nullptr},
                                   {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, kF, nullptr}},
                                  "mirrored");
    casters_layout_ = set_layout(dev, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVF, nullptr}}, "casters");
    // A dynamic uniform buffer lets one descriptor set serve all casters: the offset given at bind
    // time picks the matrix, so no set is needed per chunk.
    draws_layout_ = set_layout(
        dev, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr}}, "caster draws");
    const VkDescriptorSetLayout atlas = atlases_.atlas_layout();
    lit_layout_ = pipeline_layout(dev, {atlas, light_layout_, mirrored_layout_}, "lit 3D");
    depth_layout_ = pipeline_layout(dev, {atlas}, "lit 3D depth");
    shadow_layout_ = pipeline_layout(dev, {atlas, casters_layout_, draws_layout_}, "shadow");
    // The mirrored group is left out on purpose of this layout: the reflection pass renders into
    // the image that group can show, and an image cannot be sampled normally while it is the
    // colour target.
    reflect_layout_ = pipeline_layout(dev, {atlas, light_layout_}, "mirrored");

    // Locations match the vertex shader inputs. The first four fields sit inside the nested
    // `native` member, so their offsets are the sum of the member's offset and the field's offset
    // within it.
    const VkVertexInputAttributeDescription lit_attributes[] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LitVertex, native) + offsetof(NativeVertex, pos)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(LitVertex, native) + offsetof(NativeVertex, uv)},
        {2, 0, VK_FORMAT_R8G8B8A8_UINT, offsetof(LitVertex, native) + offsetof(NativeVertex, rgbf)},
        {3, 0, VK_FORMAT_R32_SFLOAT, offsetof(LitVertex, native) + offsetof(NativeVertex, bucket)},
        {4, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LitVertex, world)},
        {5, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LitVertex, normal)},
        {6, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(LitVertex, extra)},
        {7, 0, VK_FORMAT_R32_UINT, offsetof(LitVertex, shore_slot)},
    };
    // Order and formats have to match the colour attachments of the rendering that `record` is
    // called inside. The second and third targets have only their red channel written.
    const VkFormat formats[] = {kColourFormat, kMaskFormat, kOrderFormat};
    VkPipelineColorBlendAttachmentState blends[3]{};
    blends[0].colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    blends[1].colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    blends[2].colorWriteMask = VK_COLOR_COMPONENT_R_BIT;
    gpu::TrianglePipelineState lit;
    lit.vertex_stride = sizeof(LitVertex);
    lit.attributes = lit_attributes;
    lit.formats = formats;
    lit.blends = blends;
    lit.layout = lit_layout_;
    lit.depth_format = kDepthFormat;
    // The depth pre-pass has already stored the nearest depth, so only fragments with exactly that
    // depth are shaded, and writing depth again would be pointless. This relies on both vertex
    // shaders computing bit-identical positions; a change to the position maths in one must be
    // made in the other, or surfaces drop out.
    lit.depth_compare = VK_COMPARE_OP_EQUAL;
    lit.depth_write = false;
    check(gpu::create_triangle_pipeline(dev, kLitVert, kLitFrag, lit, &lit_), "lit 3D");

    // Zeroed blend states have an empty write mask, so the pre-pass leaves the colour targets
    // untouched. All three still have to be declared because the pipeline runs inside the same
    // rendering as the lit one.
    VkPipelineColorBlendAttachmentState silent[3]{};
    gpu::TrianglePipelineState depth = lit;
    // Only position, uv and `rgbf` are fed to the pre-pass. The stride copied from `lit` stays
    // that of a whole `LitVertex`, since both pipelines read the same buffer.
    depth.attributes = std::span(lit_attributes, 3);
    depth.blends = silent;
    depth.layout = depth_layout_;
    depth.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    depth.depth_write = true;
    check(gpu::create_triangle_pipeline(dev, kDepthVert, kDepthFrag, depth, &depth_), "lit 3D depth");

    const VkFormat mirrored_formats[] = {kMirroredFormat};
    gpu::TrianglePipelineState reflect = lit;
    // Placed from the world position; no bucket or shore slot.
    const VkVertexInputAttributeDescription reflect_attributes[] = {lit_attributes[1], lit_attributes[2],
                                                                    lit_attributes[4], lit_attributes[5],
                                                                    lit_attributes[6]};
    reflect.attributes = reflect_attributes;
    reflect.formats = mirrored_formats;
    reflect.blends = std::span(blends, 1);
    reflect.layout = reflect_layout_;
    // No pre-pass runs for the reflection, so this pipeline does its own depth test and write,
    // unlike `lit`, from which the rest of its state is copied.
    reflect.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    reflect.depth_write = true;
    check(gpu::create_triangle_pipeline(dev, kReflectVert, kReflectFrag, reflect, &reflect_), "mirrored");

    const VkVertexInputAttributeDescription caster_attributes[] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(CasterVertex, world)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(CasterVertex, uv)},
        {2, 0, VK_FORMAT_R32_UINT, offsetof(CasterVertex, flags)},
    };
    gpu::TrianglePipelineState shadow;
    shadow.vertex_stride = sizeof(CasterVertex);
    shadow.attributes = caster_attributes;
    shadow.layout = shadow_layout_;
    shadow.depth_format = kDepthFormat;
    // Pushes the stored caster depth away from the light, by a constant plus a part that grows
    // with the surface's slope. Without it, rounding and the map's limited resolution make lit
    // surfaces shadow themselves in stripes. Larger values detach shadows from their casters.
    shadow.depth_bias_constant = 2.0f;
    shadow.depth_bias_slope = 1.5f;
    check(gpu::create_triangle_pipeline(dev, kShadowVert, kShadowFrag, shadow, &shadow_), "shadow");

    shadow_sampler_ = sampler(dev, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_MIPMAP_MODE_NEAREST, true,
                              "shadow");
    ripple_sampler_ = sampler(dev, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_MIPMAP_MODE_LINEAR, false, "ripples");
    mirrored_sampler_ = sampler(dev, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_MIPMAP_MODE_NEAREST, false,
                                "mirrored");

    // Counts are the exact totals over the four sets. Uniform buffers, for example, are light and
    // mirror in the light set plus light again in the casters set, making 3. Adding a binding or a
    // set means raising these numbers and `maxSets`.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1},
                                          {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 3},
                                          {VK_DESCRIPTOR_TYPE_SAMPLER, 3},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}};
    VkDescriptorPoolCreateInfo dpi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 4;
    dpi.poolSizeCount = static_cast<std::uint32_t>(std::size(sizes));
    dpi.pPoolSizes = sizes;
    check(vkCreateDescriptorPool(dev, &dpi, nullptr, &pool_), "light bind groups");
    const VkDescriptorSetLayout layouts[] = {light_layout_, mirrored_layout_, casters_layout_, draws_layout_};
    VkDescriptorSet sets[4];
    VkDescriptorSetAllocateInfo dsa{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsa.descriptorPool = pool_;
    dsa.descriptorSetCount = 4;
    dsa.pSetLayouts = layouts;
    check(vkAllocateDescriptorSets(dev, &dsa, sets), "light bind groups");
    light_set_ = sets[0];
    mirrored_set_ = sets[1];
    casters_set_ = sets[2];
    draws_set_ = sets[3];

    gpu::Buffer staging(device_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    ripples_.upload_levels(water::ripple_map(), staging);
    // One texel of the 16-bit float RGBA format: four channels of two bytes, 8 bytes in all, zero
    // in each channel.
    const std::uint8_t nothing[8] = {};
    nothing_mirrored_.upload(nothing, staging);
    // The light set names the shadow map in the shader-read layout and is bound whether or not a
    // frame casts shadows. This moves the image into that layout even if `record_shadow` has never
    // run.
    device_->run_commands([&](VkCommandBuffer cb) { shadow_map_.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL); });
    // Gives each buffer a real handle before the descriptors below refer to it, and known contents
    // before the first upload. `light_` and `mirror_` are not resized after this, so their
    // descriptors are written just once.
    for (gpu::Buffer* b : {&light_, &mirror_, &shores_, &caster_draws_, &character_casters_, &vertices_}) {
        b->reserve(1024);
        std::memset(b->data(), 0, 1024);
    }

    const VkDescriptorImageInfo images[] = {
        {VK_NULL_HANDLE, shadow_map_.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {shadow_sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED},
        {VK_NULL_HANDLE, ripples_.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {ripple_sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED},
        {VK_NULL_HANDLE, nothing_mirrored_.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {mirrored_sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}};
    const VkDescriptorBufferInfo light_info{light_.handle(), 0, kLightBytes};
    const VkDescriptorBufferInfo mirror_info{mirror_.handle(), 0, water::kMirrorUniformBytes};
    const VkDescriptorBufferInfo shores_info{shores_.handle(), 0, VK_WHOLE_SIZE};
    // The light buffer is written into both the light set and the casters set, so the shadow pass
    // and the shading read the same uniform. `draws_set_` is absent here: `upload` writes it for
    // each frame with shadows, before `record_shadow` binds it.
    const VkWriteDescriptorSet writes[] = {
        buffer_write(light_set_, 6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &shores_info),
        buffer_write(light_set_, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &light_info),
        image_write(light_set_, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &images[0]),
        image_write(light_set_, 2, VK_DESCRIPTOR_TYPE_SAMPLER, &images[1]),
        image_write(light_set_, 3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &images[2]),
        image_write(light_set_, 4, VK_DESCRIPTOR_TYPE_SAMPLER, &images[3]),
        buffer_write(light_set_, 5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &mirror_info),
        image_write(mirrored_set_, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &images[4]),
        image_write(mirrored_set_, 1, VK_DESCRIPTOR_TYPE_SAMPLER, &images[5]),
        buffer_write(casters_set_, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &light_info),
    };
    vkUpdateDescriptorSets(dev, static_cast<std::uint32_t>(std::size(writes)), writes, 0, nullptr);
}

// The GPU must have finished with these objects. Destroying the pool also frees its four
// descriptor sets, so they are not released one by one. Textures and buffers go after this body,
// as members, and `device_` last because it is declared first.
LitScenePass::~LitScenePass() {
    const VkDevice dev = device_->device();
    vkDestroyDescriptorPool(dev, pool_, nullptr);
    for (VkSampler s : {shadow_sampler_, ripple_sampler_, mirrored_sampler_}) vkDestroySampler(dev, s, nullptr);
    for (VkPipeline p : {lit_, depth_, shadow_, reflect_}) vkDestroyPipeline(dev, p, nullptr);
    for (VkPipelineLayout l : {lit_layout_, depth_layout_, shadow_layout_, reflect_layout_})
        vkDestroyPipelineLayout(dev, l, nullptr);
    for (VkDescriptorSetLayout l : {light_layout_, mirrored_layout_, casters_layout_, draws_layout_})
        vkDestroyDescriptorSetLayout(dev, l, nullptr);
}

// Writes straight into mapped buffers and may replace buffers, textures and descriptors, so
// earlier submitted work must no longer be using them. Scene data is copied, so the frame need not
// outlive this call.
void LitScenePass::upload(const LitFrame& frame) {
    const VkDevice dev = device_->device();
    // Clearing first means a short `light_words` leaves zeros, not the previous frame's values:
    // 100 floats fill 400 bytes and the remaining 352 stay zero. Words beyond 752 bytes are
    // dropped.
    std::memset(light_.data(), 0, kLightBytes);
    std::memcpy(light_.data(), frame.light_words.data(),
                std::min(frame.light_words.size() * sizeof(float), kLightBytes));
    // With a reflection the matrix and plane, else zeros; `shore` says
    // whether the shallows, caustics and foam are drawn.
    const float tw = static_cast<float>(std::max<std::uint32_t>(frame.target_width, 1));
    const float th = static_cast<float>(std::max<std::uint32_t>(frame.target_height, 1));
    const auto mirror = water::pack_mirror_uniform(frame.mirror_clip, frame.water_level, tw, th, frame.shore_effects);
    std::memcpy(mirror_.data(), mirror.data(), mirror.size());
    reflect_frame_ = frame.mirror_clip != nullptr;
    if (reflect_frame_) {
        // Half the target size, rounded up, and never zero: a width of 1281 gives 641, 1280 gives
        // 640, and 0 is first raised to 1 and gives 1.
        const std::uint32_t w = (std::max<std::uint32_t>(frame.target_width, 1) + 1) / 2;
        const std::uint32_t h = (std::max<std::uint32_t>(frame.target_height, 1) + 1) / 2;
        if (!mirrored_ || mirrored_->width() != w || mirrored_->height() != h) {
            mirrored_ = std::make_unique<gpu::Texture>(device_, w, h, kMirroredFormat,
                                                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
            mirrored_depth_ = std::make_unique<gpu::Texture>(device_, w, h, kDepthFormat,
                                                             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
            device_->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(mirrored_->image()),
                                 "mirrored");
            device_->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(mirrored_depth_->image()),
                                 "mirrored depth");
        }
    }
    // The lit pass reads the mirrored picture, or "nothing mirrored".
    const VkImageView reflection = reflect_frame_ ? mirrored_->view() : nothing_mirrored_.view();
    if (reflection != bound_reflection_) {
        const VkDescriptorImageInfo info{VK_NULL_HANDLE, reflection, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkWriteDescriptorSet w = image_write(mirrored_set_, 0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &info);
        vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
        bound_reflection_ = reflection;
    }

    // Without a scene, or with an empty one, the ranges stay empty. `record` then draws nothing,
    // and `record_mirrored` only clears its target.
    ranges_.clear();
    const VkDeviceSize bytes = frame.scene != nullptr ? frame.scene->vertices.size() * sizeof(LitVertex) : 0;
    fit(vertices_, bytes);
    if (bytes > 0) {
        std::memcpy(vertices_.data(), frame.scene->vertices.data(), bytes);
        ranges_ = frame.scene->ranges;
    }
    // The water's shore slots, bound whole (at least one slot's room).
    const VkDeviceSize shore_bytes =
        frame.scene != nullptr ? frame.scene->shores.size() * sizeof(frame.scene->shores[0]) : 0;
    const VkBuffer old_shores = shores_.handle();
    fit(shores_, shore_bytes);
    if (shore_bytes > 0) std::memcpy(shores_.data(), frame.scene->shores.data(), shore_bytes);
    if (shores_.handle() != old_shores) {
        const VkDescriptorBufferInfo info{shores_.handle(), 0, VK_WHOLE_SIZE};
        const VkWriteDescriptorSet w = buffer_write(light_set_, 6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &info);
        vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
    }

    shadows_ = frame.shadows;
    // Cleared before the early return, so a frame without shadows does not keep the previous
    // frame's casters.
    frame_chunks_.clear();
    frame_chunk_atlases_.clear();
    character_ranges_.clear();
    if (!shadows_) return;
    // One 256-byte slot per chunk's matrix, then the characters' identity.
    std::vector<std::uint8_t> slots((frame.chunks.size() + 1) * kCasterSlotBytes, 0);
    for (std::size_t i = 0; i < frame.chunks.size(); ++i) {
        const ChunkCasterDraw& chunk = frame.chunks[i];
        std::memcpy(slots.data() + i * kCasterSlotBytes, chunk.to_world.data(), 64);
        // A chunk's mesh is read only the first time its key appears; later frames reuse the
        // buffer and supply just a new matrix and atlas. The mesh behind a key must therefore stay
        // the same. Entries remain cached until the pass is destroyed.
        auto found = chunk_buffers_.find(chunk.key);
        if (found == chunk_buffers_.end()) {
            ChunkBuffer made;
            const std::size_t mesh_bytes = chunk.mesh ? chunk.mesh->size() * 4 : 0;
            made.buffer = std::make_unique<gpu::Buffer>(device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
            // A missing or empty mesh still gets room for one zeroed vertex, so the buffer has a
            // valid handle, but its count is 0 and `record_shadow` skips it. The empty result is
            // cached under the key like any other.
            made.buffer->reserve(std::max<std::size_t>(mesh_bytes, sizeof(CasterVertex)));
            std::memset(made.buffer->data(), 0, sizeof(CasterVertex));
            if (mesh_bytes > 0) std::memcpy(made.buffer->data(), chunk.mesh->data(), mesh_bytes);
            // A vertex is six words, 24 bytes, so a mesh of 36 words is 144 bytes and yields 6
            // vertices, two triangles.
            made.count = static_cast<std::uint32_t>(mesh_bytes / sizeof(CasterVertex));
            found = chunk_buffers_.emplace(chunk.key, std::move(made)).first;
        }
        // Keeping a pointer is sound because `std::unordered_map` does not move its elements when
        // later insertions rehash it, and no entry is erased.
        frame_chunks_.push_back(&found->second);
        frame_chunk_atlases_.push_back(chunk.atlas);
    }
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(slots.data() + frame.chunks.size() * kCasterSlotBytes, identity.data(), 64);
    std::vector<CasterVertex> characters;
    for (const CharacterCasterDraw& c : frame.characters) {
        // `first` is the vertex count before this character is appended. Characters with 30 and 12
        // vertices get the ranges 0, 30 and 30, 12 in the shared buffer.
        character_ranges_.push_back({c.atlas, static_cast<std::uint32_t>(characters.size()),
                                     static_cast<std::uint32_t>(c.vertices.size())});
        characters.insert(characters.end(), c.vertices.begin(), c.vertices.end());
    }
    fit(character_casters_, characters.size() * sizeof(CasterVertex));
    if (!characters.empty())
        std::memcpy(character_casters_.data(), characters.data(), characters.size() * sizeof(CasterVertex));
    fit(caster_draws_, slots.size());
    std::memcpy(caster_draws_.data(), slots.data(), slots.size());
    // The range covers one matrix; the dynamic offset given at bind time is added to the base
    // offset of 0. The descriptor is rewritten each time because `fit` may just have replaced the
    // buffer.
    const VkDescriptorBufferInfo info{caster_draws_.handle(), 0, 64};
    const VkWriteDescriptorSet w = buffer_write(draws_set_, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, &info);
    vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
}

// Uses the casters that the latest `upload` gathered. Must be recorded before the passes that
// sample the map, and it leaves the map in the shader-read layout that the light set promises.
void LitScenePass::record_shadow(VkCommandBuffer cb) {
    if (!shadows_) return;
    shadow_map_.layout = VK_IMAGE_LAYOUT_UNDEFINED;  // cleared whole
    shadow_map_.transition(cb, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo depth{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = shadow_map_.view();
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // 1.0 is the far end of the depth range, so a texel that no caster covers passes the
    // less-or-equal comparison and counts as lit.
    depth.clearValue.depthStencil.depth = 1.0f;
    VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, {kShadowMapSide, kShadowMapSide}};
    ri.layerCount = 1;
    ri.pDepthAttachment = &depth;
    vkCmdBeginRendering(cb, &ri);
    gpu::set_viewport(cb, kShadowMapSide, kShadowMapSide);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_);
    // Set 1 is bound once for the whole pass. Sets 0 and 2 change in the loop, but binding them
    // through the same pipeline layout does not disturb it.
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_layout_, 1, 1, &casters_set_, 0, nullptr);
    const VkDeviceSize zero = 0;
    for (std::size_t i = 0; i < frame_chunks_.size(); ++i) {
        const ChunkBuffer& chunk = *frame_chunks_[i];
        if (chunk.count == 0) continue;
        const VkDescriptorSet atlas = atlases_.atlas_set(frame_chunk_atlases_[i]);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_layout_, 0, 1, &atlas, 0, nullptr);
        // The slot follows the chunk's index in the frame, not the number drawn so far, so
        // skipping an empty chunk does not shift the matrices of those after it.
        const auto offset = static_cast<std::uint32_t>(i * kCasterSlotBytes);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_layout_, 2, 1, &draws_set_, 1, &offset);
        const VkBuffer buffer = chunk.buffer->handle();
        vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &zero);
        vkCmdDraw(cb, chunk.count, 1, 0, 0);
    }
    // The slot after the last chunk holds the identity, as character vertices are already in world
    // space. One bind therefore serves all of them, and only the atlas changes per range.
    const auto offset = static_cast<std::uint32_t>(frame_chunks_.size() * kCasterSlotBytes);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_layout_, 2, 1, &draws_set_, 1, &offset);
    const VkBuffer characters = character_casters_.handle();
    vkCmdBindVertexBuffers(cb, 0, 1, &characters, &zero);
    for (const CasterRange& r : character_ranges_) {
        if (r.count == 0) continue;
        const VkDescriptorSet atlas = atlases_.atlas_set(r.atlas);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_layout_, 0, 1, &atlas, 0, nullptr);
        vkCmdDraw(cb, r.count, 1, r.first, 0);
    }
    vkCmdEndRendering(cb);
    shadow_map_.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// The light set bound here includes the shadow map, so this has to follow `record_shadow`. It ends
// with the picture in the shader-read layout, ready for the lit pipeline to sample through the
// mirrored set.
void LitScenePass::record_mirrored(VkCommandBuffer cb) {
    if (!reflect_frame_) return;
    // Declaring the old layout undefined lets the driver discard the previous contents, which is
    // fine because both targets are cleared on load. The clear colour is left at its zero default.
    for (gpu::Texture* target : {mirrored_.get(), mirrored_depth_.get()}) target->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    mirrored_->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    mirrored_depth_->transition(cb, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo colour{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    colour.imageView = mirrored_->view();
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingAttachmentInfo depth{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = mirrored_depth_->view();
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth matters only while this pass sorts its own surfaces; nothing reads it later, so it
    // need not be written back to memory.
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil.depth = 1.0f;
    VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, {mirrored_->width(), mirrored_->height()}};
    ri.layerCount = 1;
    ri.colorAttachmentCount = 1;
    ri.pColorAttachments = &colour;
    ri.pDepthAttachment = &depth;
    vkCmdBeginRendering(cb, &ri);
    gpu::set_viewport(cb, mirrored_->width(), mirrored_->height());
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, reflect_);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, reflect_layout_, 1, 1, &light_set_, 0, nullptr);
    const VkBuffer buffer = vertices_.handle();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
    draw_ranges(cb, reflect_layout_);
    vkCmdEndRendering(cb);
    mirrored_->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Changes no state of the pass, but needs `upload` to have run for this frame and a rendering with
// the matching attachments to be open.
void LitScenePass::record(VkCommandBuffer cb) const {
    const VkBuffer buffer = vertices_.handle();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
    // The first round, `false`, lays down depth and the second shades against it; the order cannot
    // be swapped, since the lit pipeline tests for equal depth. The vertex buffer bound above
    // stays bound across the pipeline change.
    for (const bool shading : {false, true}) {
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, shading ? lit_ : depth_);
        const VkPipelineLayout layout = shading ? lit_layout_ : depth_layout_;
        // The depth layout has only the atlas set, so the light and mirrored groups are bound, as
        // sets 1 and 2, just for the shading round.
        if (shading) {
            const VkDescriptorSet sets[] = {light_set_, mirrored_set_};
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 2, sets, 0, nullptr);
        }
        draw_ranges(cb, layout);
    }
}

// `layout` has to be the one the bound pipeline was created with. The caller binds the pipeline,
// the vertex buffer and sets 1 and up; only set 0 is replaced here, which leaves the higher sets
// in place.
void LitScenePass::draw_ranges(VkCommandBuffer cb, VkPipelineLayout layout) const {
    for (const DrawRange& range : ranges_) {
        if (range.count == 0) continue;
        const VkDescriptorSet atlas = atlases_.atlas_set(range.atlas);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &atlas, 0, nullptr);
        vkCmdDraw(cb, range.count, 1, range.first, 0);
    }
}

}  // namespace tw::remaster::draw
