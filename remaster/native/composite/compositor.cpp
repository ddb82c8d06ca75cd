/*
 * Draws one output picture from the game's background, the native 3D scene and the 2D layer.
 * render sizes the shared targets, uploads the frame's data and records two submissions: the first
 * draws background and 3D into colour, mask, order and depth, the second draws the 2D layer over
 * them and resolves colour and mask into a picture. The order target links the two, as it becomes
 * the depth that the layer is tested against. Finished pictures rotate through three textures and
 * are also recorded in copies_, from which later frames take their frame copy and frozen frame.
 */
#include "native/composite/compositor.hpp"

#include "native/composite/scissors.hpp"
#include "native/water/mirror.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tw::remaster::composite {
namespace {

// The water level of the scene's water corners, if it has any.
std::optional<float> scene_water_level(const draw::SceneDrawLists& scene) {
    // Collects the height of each corner marked as water and leaves the choice of one level to
    // frame_water_level; without such corners the list is empty.
    std::vector<float> heights;
    for (const draw::DrawObject& object : scene.objects)
        for (const draw::SceneCorner& c : object.corners)
            if (c.water != 0) heights.push_back(c.world[1]);
    return water::frame_water_level(heights);
}

// Compiled shader words, included at build time. This vertex shader serves all the whole-target
// pipelines below; only the fragment shader differs.
constexpr std::uint32_t kCoverVert[] =
#include "shaders/cover.vert.spv.inc"
    ;
constexpr std::uint32_t kBaseFrag[] =
#include "shaders/base.frag.spv.inc"
    ;
constexpr std::uint32_t kResolveFrag[] =
#include "shaders/resolve.frag.spv.inc"
    ;
constexpr std::uint32_t kOrderDepthFrag[] =
#include "shaders/order_depth.frag.spv.inc"
    ;

// The background's push constants: the scale, the picture's first column,
// and the clear colour used instead of the picture when `clears` is 1.
struct BasePush {
    // The three values and the filler take 16 bytes, so `colour` starts at offset 16, where a
    // four-float shader vector is aligned. The order and sizes must match the block declared in
    // the background's fragment shader.
    std::uint32_t scale = 1;
    std::uint32_t left = 0;
    std::uint32_t clears = 0;
    std::uint32_t unused = 0;
    std::array<float, 4> colour{};
};

constexpr VkColorComponentFlags kAll =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

// Bindings run from 0 to count - 1 with one sampled image each, visible to the fragment stage.
// write_images numbers its views the same way, so the order of views passed there decides which
// image a shader gets.
VkDescriptorSetLayout sampled_layout(VkDevice dev, std::uint32_t count) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::uint32_t k = 0; k < count; ++k)
        bindings.push_back({k, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
    VkDescriptorSetLayoutCreateInfo sli{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    sli.bindingCount = count;
    sli.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    gpu::check(vkCreateDescriptorSetLayout(dev, &sli, nullptr, &layout), "compositor layout");
    return layout;
}

VkPipelineLayout pipeline_layout(VkDevice dev, VkDescriptorSetLayout set, std::uint32_t push_bytes) {
    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, push_bytes};
    VkPipelineLayoutCreateInfo pli{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set;
    // A range of size zero is not valid in Vulkan, so with no push constants the count is 0 and
    // the pointer is ignored.
    pli.pushConstantRangeCount = push_bytes > 0 ? 1 : 0;
    pli.pPushConstantRanges = &push;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    gpu::check(vkCreatePipelineLayout(dev, &pli, nullptr, &layout), "compositor pipeline layout");
    return layout;
}

// A pipeline of the whole-target triangle and `fragment`; with a depth
// format, the depth is written through `compare`.
VkPipeline cover_pipeline(VkDevice dev, std::span<const std::uint32_t> fragment, VkPipelineLayout layout,
                          std::span<const VkFormat> formats, std::span<const VkPipelineColorBlendAttachmentState> blends,
                          VkFormat depth, VkCompareOp compare = VK_COMPARE_OP_ALWAYS) {
    gpu::TrianglePipelineState state;
    state.formats = formats;
    state.blends = blends;
    state.layout = layout;
    state.depth_format = depth;
    // The default of "always" lets the triangle replace whatever depth is there, which matters
    // because its targets may hold undefined contents.
    state.depth_compare = compare;
    VkPipeline pipeline = VK_NULL_HANDLE;
    gpu::check(gpu::create_triangle_pipeline(dev, kCoverVert, fragment, state, &pipeline), "compositor pipeline");
    return pipeline;
}

// Binds the views to bindings 0, 1 and so on. `layout` must be the layout the images are in when a
// shader reads them, and the set must not be in use by the device while it is rewritten.
void write_images(VkDevice dev, VkDescriptorSet set, std::initializer_list<VkImageView> views,
                  VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
    std::vector<VkDescriptorImageInfo> images;
    for (VkImageView v : views) images.push_back({VK_NULL_HANDLE, v, layout});
    // The writes keep pointers into `images`, so that vector is filled completely first; growing
    // it afterwards could move its elements.
    std::vector<VkWriteDescriptorSet> writes;
    for (std::uint32_t k = 0; k < images.size(); ++k) {
        VkWriteDescriptorSet w{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.dstBinding = k;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        w.pImageInfo = &images[k];
        writes.push_back(w);
    }
    vkUpdateDescriptorSets(dev, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// A colour target kept as it stands and stored.
VkRenderingAttachmentInfo loaded(VkImageView view) {
    VkRenderingAttachmentInfo a{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    a.imageView = view;
    a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    return a;
}

// One whole-target triangle of `pipeline` into its own rendering.
void cover_pass(VkCommandBuffer cb, VkExtent2D size, std::span<const VkRenderingAttachmentInfo> colours,
                const VkRenderingAttachmentInfo* depth, VkPipeline pipeline, VkPipelineLayout layout,
                VkDescriptorSet set) {
    VkRenderingInfo info{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, size};
    info.layerCount = 1;
    info.colorAttachmentCount = static_cast<std::uint32_t>(colours.size());
    info.pColorAttachments = colours.data();
    info.pDepthAttachment = depth;
    vkCmdBeginRendering(cb, &info);
    gpu::set_viewport(cb, size.width, size.height);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRendering(cb);
}

}  // namespace

// The textures of one target size, replaced together when the size changes. Shared ownership lets
// a picture that was handed out, or kept for frame copies, outlive that replacement.
struct Compositor::Targets {
    TargetSize size;
    std::shared_ptr<gpu::Texture> colour, mask, order, depth;
    std::array<std::shared_ptr<gpu::Texture>, 3> pictures;
};

// Creates what does not depend on the frame's size: layouts, pipelines, descriptor sets and a
// first 1 x 1 background. The size-dependent targets wait for render.
Compositor::Compositor(std::shared_ptr<gpu::Device> device, bool in_place)
    : device_(std::move(device)), native_(device_), lit_(device_, native_),
      layer_(device_, draw::kDepthFormat, in_place),
      copies_(device_),
      staging_(device_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT) {
    VkDevice dev = device_->device();
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device_->physical(), &properties);
    max_dimension_ = properties.limits.maxImageDimension2D;

    base_set_layout_ = sampled_layout(dev, 1);
    base_layout_ = pipeline_layout(dev, base_set_layout_, sizeof(BasePush));
    // The background writes every target whole, the depth included (1.0):
    // no target needs a clear.
    const VkFormat scene_formats[] = {draw::kColourFormat, draw::kMaskFormat, draw::kOrderFormat};
    VkPipelineColorBlendAttachmentState base_blends[3]{};
    // A zeroed blend state has an empty write mask, which would discard the output, so each
    // target's channels are switched on.
    for (auto& b : base_blends) b.colorWriteMask = kAll;
    base_pipeline_ = cover_pipeline(dev, kBaseFrag, base_layout_, scene_formats, base_blends, draw::kDepthFormat);

    // Binding 0 is the colour target and binding 1 the mask, in the order render writes them.
    resolve_set_layout_ = sampled_layout(dev, 2);
    resolve_layout_ = pipeline_layout(dev, resolve_set_layout_, 0);
    const VkFormat picture_format[] = {draw::kColourFormat};
    VkPipelineColorBlendAttachmentState resolve_blend{};
    resolve_blend.colorWriteMask = kAll;
    resolve_pipeline_ = cover_pipeline(dev, kResolveFrag, resolve_layout_, picture_format,
                                       std::span(&resolve_blend, 1), VK_FORMAT_UNDEFINED);

    // The order into the 2D layer's depth target, written whole inside the
    // layer's rendering (colour and mask untouched).
    order_layout_ = pipeline_layout(dev, base_set_layout_, 0);
    const VkFormat layer_formats[] = {draw::kColourFormat, draw::kMaskFormat};
    // The zero write masks are what protects colour and mask. Their formats are still listed
    // because the pipeline runs inside the layer's rendering and has to match its attachments.
    const VkPipelineColorBlendAttachmentState untouched[2]{};
    order_pipeline_ =
        cover_pipeline(dev, kOrderDepthFrag, order_layout_, layer_formats, untouched, draw::kDepthFormat);

    // Four images over three sets: one for the background, two for the resolve and one for the
    // order.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4};
    VkDescriptorPoolCreateInfo dpi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 3;
    dpi.poolSizeCount = 1;
    dpi.pPoolSizes = &size;
    gpu::check(vkCreateDescriptorPool(dev, &dpi, nullptr, &pool_), "compositor bind groups");
    // Sets come back in the order of these layouts, which the three assignments below rely on.
    const VkDescriptorSetLayout layouts[] = {base_set_layout_, resolve_set_layout_, base_set_layout_};
    VkDescriptorSet sets[3];
    VkDescriptorSetAllocateInfo dsa{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsa.descriptorPool = pool_;
    dsa.descriptorSetCount = 3;
    dsa.pSetLayouts = layouts;
    gpu::check(vkAllocateDescriptorSets(dev, &dsa, sets), "compositor bind groups");
    base_set_ = sets[0];
    resolve_set_ = sets[1];
    order_set_ = sets[2];
    // A black picture until a frame brings its own (and while frames clear):
    // written in place where the device allows, else uploaded.
    const std::uint8_t black[4] = {0, 0, 0, 255};
    // `in_place` is a request: if no mapped texture can be made, mapped_base_ stays null and the
    // staged path is used. From then on exactly one of mapped_base_ and base_ exists, and render
    // picks its path by that.
    if (in_place) mapped_base_ = gpu::MappedTexture::create(device_, 1, 1, draw::kColourFormat);
    if (mapped_base_) {
        std::memcpy(mapped_base_->row(0), black, sizeof black);
        write_images(dev, base_set_, {mapped_base_->view()}, VK_IMAGE_LAYOUT_GENERAL);
    } else {
        base_ = std::make_unique<gpu::Texture>(device_, 1, 1, draw::kColourFormat,
                                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        base_->upload(black, staging_);
        write_images(dev, base_set_, {base_->view()});
    }
}

// Destroying the pool also frees the three descriptor sets, so they are not released one by one.
Compositor::~Compositor() {
    VkDevice dev = device_->device();
    vkDestroyDescriptorPool(dev, pool_, nullptr);
    vkDestroyPipeline(dev, base_pipeline_, nullptr);
    vkDestroyPipeline(dev, resolve_pipeline_, nullptr);
    vkDestroyPipeline(dev, order_pipeline_, nullptr);
    vkDestroyPipelineLayout(dev, order_layout_, nullptr);
    vkDestroyPipelineLayout(dev, base_layout_, nullptr);
    vkDestroyPipelineLayout(dev, resolve_layout_, nullptr);
    vkDestroyDescriptorSetLayout(dev, base_set_layout_, nullptr);
    vkDestroyDescriptorSetLayout(dev, resolve_set_layout_, nullptr);
}

void Compositor::add_atlas(std::uint64_t key, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba) {
    native_.add_atlas(key, width, height, rgba);
}

// Does nothing when the size is unchanged. A new set is built completely before it replaces the
// old one, so an exception on the way leaves the old targets in place.
void Compositor::make_targets(TargetSize size) {
    if (targets_ && targets_->size == size) return;
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto t = std::make_unique<Targets>();
    t->size = size;
    t->colour = std::make_shared<gpu::Texture>(device_, size.width, size.height, draw::kColourFormat, usage);
    t->mask = std::make_shared<gpu::Texture>(device_, size.width, size.height, draw::kMaskFormat, usage);
    t->order = std::make_shared<gpu::Texture>(device_, size.width, size.height, draw::kOrderFormat, usage);
    // Depth is only ever an attachment and cannot be sampled. What the 2D layer needs from the 3D
    // therefore goes through the separate order target.
    t->depth = std::make_shared<gpu::Texture>(device_, size.width, size.height, draw::kDepthFormat,
                                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    for (auto& p : t->pictures)
        p = std::make_shared<gpu::Texture>(device_, size.width, size.height, draw::kColourFormat, usage);
    targets_ = std::move(t);
}

// Makes the same choice as render, so a caller can learn the scale a frame will get before drawing
// it.
std::uint32_t Compositor::drawn_scale(const takeover::TakeoverFrame& frame, std::uint32_t scale,
                                     std::uint32_t margin) const {
    return choose_scale(scale, frame.display_width, frame.visible_height, margin, max_dimension_).scale;
}

// `scene`, `layer` and `lighting` may each be null, and the background is drawn regardless.
// Uploads and descriptor writes that the first submission uses come before it is submitted; the
// layer's data is prepared while that one runs. Both are finished before the result is returned.
// The scale in the result can differ from the requested one, in which case its last field reports
// the choice.
RenderedFrame Compositor::render(const draw::SceneDrawLists* scene, const takeover::TakeoverFrame& frame,
                                 const layer2d::Layer2dOutput* layer, std::uint32_t scale, std::uint32_t margin,
                                 const light::FrameLighting* lighting) {
    const ScaleChoice choice =
        choose_scale(scale, frame.display_width, frame.visible_height, margin, max_dimension_);
    const std::uint32_t s = choice.scale;
    make_targets(target_size(frame.display_width, frame.visible_height, s, margin));
    Targets& t = *targets_;

    // The background: the clear colour, or the display picture over black.
    const bool clears = frame.background[0] != 0;
    // The picture's first column lies behind the left margin in target pixels: a margin of 16 at
    // scale 4 gives 64. The colour is opaque black unless the frame clears.
    BasePush base{s, margin * s, clears ? 1u : 0u, 0, {0, 0, 0, 1}};
    if (clears) {
        base.colour = clear_colour(frame.background[1], frame.background[2], frame.background[3]);
    } else {
        // The display picture goes straight into its texture where the
        // device allows, else into the staging buffer.
        const bool shown = frame.vram.size() == takeover::kVramPixels && frame.display_width > 0 &&
                           frame.visible_height > 0;
        // When the VRAM copy does not have the expected size or the display area is empty, a
        // single black pixel stands in for the picture.
        const std::uint32_t width = shown ? frame.display_width : 1, height = shown ? frame.visible_height : 1;
        // The texture is remade only when the display size changes, and the descriptor set has to
        // follow because it refers to the old view.
        if (mapped_base_ && (mapped_base_->width() != width || mapped_base_->height() != height)) {
            std::unique_ptr<gpu::MappedTexture> made =
                gpu::MappedTexture::create(device_, width, height, draw::kColourFormat);
            // There is no staged texture to fall back on in this mode, so failing to make the new
            // one ends the frame.
            if (!made) throw std::runtime_error("compositor: the display picture's texture could not be made");
            mapped_base_ = std::move(made);
            write_images(device_->device(), base_set_, {mapped_base_->view()}, VK_IMAGE_LAYOUT_GENERAL);
        } else if (!mapped_base_ && (base_->width() != width || base_->height() != height)) {
            base_ = std::make_unique<gpu::Texture>(device_, width, height, draw::kColourFormat,
                                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
            write_images(device_->device(), base_set_, {base_->view()});
        }
        if (!mapped_base_) staging_.reserve(4ull * width * height);
        // Goes row by row because a mapped texture supplies its own row addresses, while staging
        // rows are packed: at width 320, row 2 starts at byte 2560.
        for (std::uint32_t r = 0; r < height; ++r) {
            std::uint8_t* row = mapped_base_ ? mapped_base_->row(r) : staging_.data() + 4ull * width * r;
            if (shown) {
                takeover::write_display_picture_rgba(frame.vram.data(), frame.display_x, frame.draw_top + r, width,
                                                     1, frame.display_24bit, row);
            } else {
                const std::uint8_t black[4] = {0, 0, 0, 255};
                // Width and height are both 1 in this case, so four bytes fill the whole texture.
                std::memcpy(row, black, sizeof black);
            }
        }
    }
    // Lit drawing needs the scene, the lighting and the scene's lit view; if one is missing, the
    // scene goes through the unlit renderer.
    const bool lit = scene != nullptr && lighting != nullptr && scene->lit_view.has_value();
    // Decides later whether the order target has anything to say to the 2D layer.
    const bool native_drawn = scene != nullptr && std::ranges::any_of(scene->objects, [](const draw::DrawObject& o) {
                                  return !o.corners.empty();
                              });
    draw::LitScene lit_scene;
    std::array<float, light::kLightUniformFloats> light_words{};
    // Declared outside the branches because the lit frame points to it, as it does to lit_scene.
    draw::Matrix4x4d mirror{};
    std::optional<float> level;
    if (lit && lighting->water_on != 0) level = scene_water_level(*scene);
    if (lit) {
        lit_scene = draw::pack_lit_vertices(*scene, level);
        light_words = light::light_uniform_words(*lighting);
        draw::LitFrame lf{&lit_scene, light_words, lighting->shadow_on != 0, {}, {}};
        if (level) {
            // The scene seen through the water's plane, for the water to reflect.
            const draw::LitView& v = *scene->lit_view;
            mirror = water::mirror_clip({v.camera.rotation, v.camera.translation, v.ofx, v.ofy, v.h}, *level,
                                        scene->width, scene->height, scene->margin);
            lf.mirror_clip = &mirror;
            lf.water_level = *level;
        }
        lf.target_width = t.size.width;
        lf.target_height = t.size.height;
        // Casters are gathered only for frames with shadows. Chunks name an existing mesh and
        // bring a world matrix, while characters bring their own packed vertices.
        if (lf.shadows) {
            for (const draw::ShadowCaster& c : scene->lit_view->casters)
                lf.chunks.push_back({c.asset, c.mesh, c.atlas, draw::column_major(c.model_to_world)});
            for (const draw::CharacterCasters& c : scene->lit_view->character_casters)
                lf.characters.push_back({c.atlas, draw::pack_caster_vertices(c.corners)});
        }
        lit_.upload(lf);
        // The lit renderer has this frame's geometry, so the unlit one is given an empty scene.
        native_.upload(draw::PackedScene{});
    } else {
        native_.upload(scene ? draw::pack_native_vertices(*scene) : draw::PackedScene{});
    }

    const std::shared_ptr<gpu::Texture>& picture = t.pictures[picture_index_];
    // Written for each frame since make_targets may have replaced the textures, and before
    // submitting, as a set must not change while pending commands use it.
    write_images(device_->device(), resolve_set_, {t.colour->view(), t.mask->view()});
    write_images(device_->device(), order_set_, {t.order->view()});
    const DisplayPlace place{frame.display_x, frame.draw_top, std::max<std::uint32_t>(frame.display_width, 1), s,
                             margin};
    // Left, top, width and height of the visible area in game pixels. The conversion to float
    // comes before the subtraction because the left edge can be negative: column 0 with a margin
    // of 40 starts at -40, and a width of 320 becomes 400.
    const float view[4] = {float(frame.display_x) - float(margin), float(frame.draw_top),
                           float(std::max<std::uint32_t>(frame.display_width, 1) + 2 * margin),
                           float(std::max<std::uint32_t>(frame.visible_height, 1))};
    const bool layer_drawn = layer != nullptr && !layer->draws.empty();
    const VkExtent2D extent{t.size.width, t.size.height};
    // Two submissions: the background and the native 3D first; the 2D
    // layer's VRAM and vertices are written while the device draws them.
    FrameCopyBindings copies;
    // `copies` is filled while these commands are recorded and read by the second recording, so
    // the two cannot be swapped.
    gpu::Device::Submission scene_pass = device_->submit([&](VkCommandBuffer cb) {
        // Copies into an image are not allowed inside a rendering, so the staged picture is
        // transferred first. A clearing frame wrote nothing to staging and skips this.
        if (!clears && !mapped_base_) base_->record_staged_upload(cb, staging_);
        if (lit) {
            lit_.record_shadow(cb);
            lit_.record_mirrored(cb);
        }
        // The frame copy and the frozen frame from the pictures of earlier frames.
        copies = copies_.update(cb, frame, s, margin, t.size.width, t.size.height);
        // Declaring the old layout undefined lets the device drop the previous contents, which is
        // fine because the background triangle covers every pixel.
        for (gpu::Texture* target : {t.colour.get(), t.mask.get(), t.order.get()}) {
            target->layout = VK_IMAGE_LAYOUT_UNDEFINED;  // written whole
            target->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        }
        t.depth->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        t.depth->transition(cb, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
        VkRenderingAttachmentInfo scene_targets[3] = {loaded(t.colour->view()), loaded(t.mask->view()),
                                                      loaded(t.order->view())};
        for (auto& a : scene_targets) a.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;  // the background writes them
        VkRenderingAttachmentInfo depth{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        depth.imageView = t.depth->view();
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        // Stored because a layer over a frame without native polygons loads this depth again in
        // the second submission.
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, {t.size.width, t.size.height}};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 3;
        ri.pColorAttachments = scene_targets;
        ri.pDepthAttachment = &depth;
        vkCmdBeginRendering(cb, &ri);
        gpu::set_viewport(cb, t.size.width, t.size.height);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, base_pipeline_);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, base_layout_, 0, 1, &base_set_, 0, nullptr);
        vkCmdPushConstants(cb, base_layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof base, &base);
        vkCmdDraw(cb, 3, 1, 0, 0);
        // The scissor is narrowed only after the background's draw, which has to reach the whole
        // target.
        if (frame.has_replaced != 0) {
            // The native 3D stays within the rows of the draw area where the
            // game's first replaced packet stood.
            const takeover::DrawArea& a = frame.first_replaced_area;
            const Scissor rows = replaced_rows({a.x1, a.y1, a.x2, a.y2},
                                               {frame.display_x, frame.draw_top, frame.display_width, s, margin},
                                               t.size);
            const VkRect2D rect{{static_cast<std::int32_t>(rows.x), static_cast<std::int32_t>(rows.y)},
                                {rows.width, rows.height}};
            vkCmdSetScissor(cb, 0, 1, &rect);
        }
        if (lit)
            lit_.record(cb);
        else
            native_.record(cb);
        vkCmdEndRendering(cb);
    });
    const auto layer_and_resolve = [&](VkCommandBuffer cb) {
        if (layer_drawn) {
            // The layer gets the raw VRAM, the visible area and the order image, plus the copies
            // chosen above. It is prepared before its rendering begins.
            layer2d::Layer2dFrame lf{frame.vram, s, margin, {view[0], view[1], view[2], view[3]}, t.order->view()};
            lf.frame_copy = copies.frame_copy;
            lf.copy_rect = copies.copy_rect;
            lf.frozen = copies.frozen;
            lf.frozen_info = copies.frozen_info;
            layer_.prepare(cb, lf, layer->vertices);
            // The 2D layer over both, dropped where a native polygon of the
            // same or a nearer bucket stands: the rendering's first draw puts
            // the order into the depth target (the 3D's depth is done with),
            // which the layer's draws test. Without native polygons the
            // background's depth of 1 stands throughout.
            t.order->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            t.depth->transition(cb, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
            t.colour->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            t.mask->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkRenderingAttachmentInfo layer_depth{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            layer_depth.imageView = t.depth->view();
            layer_depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            // With native polygons the order triangle rewrites every depth value, so loading would
            // be wasted; without them the background's stored depth is what the draws test.
            layer_depth.loadOp = native_drawn ? VK_ATTACHMENT_LOAD_OP_DONT_CARE : VK_ATTACHMENT_LOAD_OP_LOAD;
            layer_depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            VkRenderingAttachmentInfo layer_targets[2] = {loaded(t.colour->view()), loaded(t.mask->view())};
            VkRenderingInfo li{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
            li.renderArea = {{0, 0}, extent};
            li.layerCount = 1;
            li.colorAttachmentCount = 2;
            li.pColorAttachments = layer_targets;
            li.pDepthAttachment = &layer_depth;
            vkCmdBeginRendering(cb, &li);
            gpu::set_viewport(cb, t.size.width, t.size.height);
            // Must be the first draw of this rendering, since each layer draw after it tests the
            // depth it writes.
            if (native_drawn) {
                vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, order_pipeline_);
                vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, order_layout_, 0, 1, &order_set_, 0,
                                        nullptr);
                vkCmdDraw(cb, 3, 1, 0, 0);
            }
            // Comes after the order triangle, which bound its own pipeline and descriptor set.
            layer_.bind(cb);
            for (const layer2d::Layer2dDraw& d : layer->draws) {
                if (d.count == 0) continue;
                // Turns the draw's box in game coordinates into target pixels. Side values above 2
                // are treated as 2, and a draw with no visible box is skipped.
                const std::optional<Scissor> box =
                    layer_draw_scissor({d.scissor.left, d.scissor.top, d.scissor.right, d.scissor.bottom},
                                       static_cast<LayerSide>(std::min<std::uint8_t>(d.side, 2)), d.unclipped != 0,
                                       place, t.size);
                if (!box) continue;
                const VkRect2D rect{{static_cast<std::int32_t>(box->x), static_cast<std::int32_t>(box->y)},
                                    {box->width, box->height}};
                layer_.draw(cb, d.blend, rect, d.first, d.count);
            }
            vkCmdEndRendering(cb);
        }

        // Colour and mask are read by the resolve, so they have to leave their attachment layouts
        // first. This runs with or without a 2D layer.
        t.colour->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        t.mask->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        t.order->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // The key packs the display column into the low 16 bits and the top row above them: column
        // 320 and row 240 give 0x00F00140. Recording comes after the update in the first
        // submission, so a frame looks only at pictures older than itself.
        copies_.record(static_cast<std::uint32_t>(frame.display_x) | static_cast<std::uint32_t>(frame.draw_top) << 16,
                       {frame.fresh, frame.capture_tick, picture, margin, s});
        picture->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        picture->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        VkRenderingAttachmentInfo out = loaded(picture->view());
        out.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;  // written whole
        cover_pass(cb, extent, std::span(&out, 1), nullptr, resolve_pipeline_, resolve_layout_, resolve_set_);
        // The picture is handed back in the layout for sampling.
        picture->transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    };
    // If the second submission throws, the first may still be running with this frame's resources,
    // so it is finished before the exception goes on.
    try {
        device_->run_commands(layer_and_resolve);
    } catch (...) {
        device_->finish(scene_pass);
        throw;
    }
    device_->finish(scene_pass);
    // Moves on only after success, so a failed frame's slot is used again. A returned picture is
    // left alone by the next two renders and drawn over by the third if the size stays the same;
    // the mask is a single texture that the next render of that size reuses.
    picture_index_ = (picture_index_ + 1) % 3;
    return {picture, t.mask, t.size.width, t.size.height, s, choice.clamped};
}

}  // namespace tw::remaster::composite
