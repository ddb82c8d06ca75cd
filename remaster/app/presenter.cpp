/*
 * Draws the window's pictures and toolbar with Vulkan, either into a swapchain image for the
 * screen or into an off-screen texture that is copied back to memory. Incoming pictures land in
 * textures with ready descriptor groups, while the toolbar's paint is kept as CPU copies until a
 * frame is built. present_frame and capture_frame both run write_layout, which fills the vertex
 * buffers for the current size, and then record_frame, which records the draws from that state. At
 * most one presented frame is in flight, and settle waits for it before anything it reads is
 * changed. The queue is shared with another thread, so the direct waits and presents here hold
 * submit_mutex.
 */
#include "app/presenter.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tw::remaster {
namespace {

constexpr std::uint32_t kQuadVertex[] =
#include "shaders/quad.vert.spv.inc"
    ;
constexpr std::uint32_t kQuadFragment[] =
#include "shaders/quad.frag.spv.inc"
    ;
constexpr std::uint32_t kToolbarVertex[] =
#include "shaders/toolbar.vert.spv.inc"
    ;
constexpr std::uint32_t kToolbarFragment[] =
#include "shaders/toolbar.frag.spv.inc"
    ;
// update_toolbar_paint copies ImGui's indices unchanged into 16-bit storage and record_frame binds
// them as UINT16, so a 32-bit ImDrawIdx build has to fail here.
static_assert(sizeof(ImDrawIdx) == 2, "the toolbar's indices are 16-bit");

// Seen wherever no quad or toolbar triangle covers the frame.
constexpr VkClearColorValue kClear{{0.035f, 0.035f, 0.045f, 1.0f}};
// Size of the descriptor pool in groups. Four slots with two groups each make 8, the toolbar atlas
// adds 2 and a native texture 2, and show_native_texture briefly holds 2 more while it swaps, so
// 14 are in use at the peak.
constexpr std::uint32_t kGroups = 32;

bool is_srgb(VkFormat f) {
  switch (f) {
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
    case VK_FORMAT_R8G8B8_SRGB:
    case VK_FORMAT_B8G8R8_SRGB:
      return true;
    default:
      return false;
  }
}

// Formats whose bytes lie blue first; capture_frame swaps red and blue for these.
bool is_bgra(VkFormat f) { return f == VK_FORMAT_B8G8R8A8_UNORM || f == VK_FORMAT_B8G8R8A8_SRGB; }

// Turns a failed Vulkan call into an exception. During create such a failure therefore leaves as a
// throw, while a missing device or an empty format list comes back as the error string.
void check(VkResult r, const char* what) {
  if (r != VK_SUCCESS) throw std::runtime_error(std::string(what) + ": Vulkan error " + std::to_string(r));
}

}  // namespace

Presenter::Presenter(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}

std::expected<std::unique_ptr<Presenter>, std::string> Presenter::create(PresenterOptions options) {
  auto device = gpu::Device::create(std::move(options.device));
  if (!device) return std::unexpected(device.error());
  // The constructor is private, which rules out make_unique. From here on an early return or a
  // throw runs the destructor on a half-built object, hence its null checks.
  std::unique_ptr<Presenter> p(new Presenter(*device));
  VkDevice dev = p->device_->device();
  p->width_ = std::max(options.width, 1u);
  p->height_ = std::max(options.height, 1u);
  p->format_ = options.offscreen_format;
  if (p->device_->surface() != VK_NULL_HANDLE) {
    std::uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(p->device_->physical(), p->device_->surface(), &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(p->device_->physical(), p->device_->surface(), &n, formats.data());
    if (formats.empty()) return std::unexpected(std::string("surface: the window offers no colour format"));
    // Prefers a format without sRGB encoding, so the GPU stores the shader's values as they come
    // instead of encoding them on write. If the surface offers sRGB formats alone, the first one
    // is taken.
    auto plain = std::ranges::find_if(formats, [](const VkSurfaceFormatKHR& f) { return !is_srgb(f.format); });
    p->format_ = plain != formats.end() ? plain->format : formats.front().format;
    VkSemaphoreCreateInfo sci{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    check(vkCreateSemaphore(dev, &sci, nullptr, &p->acquired_), "semaphore");
    check(vkCreateSemaphore(dev, &sci, nullptr, &p->drawn_), "semaphore");
    // May change width_ and height_ to what the surface allows. format_ has to be chosen before
    // this, since the swapchain, its views and the pipelines below are all made for it.
    p->configure_swapchain();
  }

  gpu::PipelineDescription quad;
  quad.vertex_code = kQuadVertex;
  quad.fragment_code = kQuadFragment;
  quad.bindings = {
      {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  };
  // Two floats of position and two of texture coordinate: 4 x 4 = 16 bytes, with the second pair
  // at offset 8.
  quad.vertex_stride = 16;
  quad.attributes = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32_SFLOAT, 8}};
  quad.colour_format = p->format_;
  p->pipeline_ = std::make_unique<gpu::Pipeline>(p->device_, quad);
  // Starting from a copy keeps the bindings and colour format the same. The bindings must stay
  // identical, because make_group allocates with the quad pipeline's set layout and record_frame
  // binds the atlas group through the toolbar pipeline's layout.
  gpu::PipelineDescription toolbar = quad;
  toolbar.vertex_code = kToolbarVertex;
  toolbar.fragment_code = kToolbarFragment;
  toolbar.vertex_stride = sizeof(ToolbarVertex);
  // The offsets follow ToolbarVertex: x, y at 0, u, v at 8, and the packed colour at 16, read as
  // four bytes scaled to 0..1.
  toolbar.attributes = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                        {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
                        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16}};
  p->toolbar_pipeline_ = std::make_unique<gpu::Pipeline>(p->device_, toolbar);

  VkSamplerCreateInfo si{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  // Enlarged pictures keep hard pixel edges, while shrunk ones are smoothed.
  si.magFilter = VK_FILTER_NEAREST;
  si.minFilter = VK_FILTER_LINEAR;
  si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  si.minLod = 0;
  si.maxLod = 32;
  si.maxAnisotropy = 1;
  check(vkCreateSampler(dev, &si, nullptr, &p->sampler_), "sampler");
  // The second sampler differs in this one field. Magnification is nearest in both, so a quad that
  // enlarges its texture looks the same with either.
  si.minFilter = VK_FILTER_NEAREST;
  check(vkCreateSampler(dev, &si, nullptr, &p->nearest_sampler_), "sampler");

  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kGroups},
                                        {VK_DESCRIPTOR_TYPE_SAMPLER, kGroups}};
  VkDescriptorPoolCreateInfo dpi{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Without this flag release_group may not free single sets from the pool.
  dpi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  dpi.maxSets = kGroups;
  dpi.poolSizeCount = 2;
  dpi.pPoolSizes = sizes;
  check(vkCreateDescriptorPool(dev, &dpi, nullptr, &p->pool_), "bind groups");

  p->vertices_ = std::make_unique<gpu::Buffer>(p->device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  // Four quads of 6 vertices with 4 floats each give 4 x 6 x 4 = 96 floats. write_layout copies
  // into this buffer without reserving again.
  p->vertices_->reserve(96 * sizeof(float));
  p->staging_ = std::make_unique<gpu::Buffer>(p->device_,
                                              VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  p->toolbar_vertex_buffer_ = std::make_unique<gpu::Buffer>(p->device_, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  p->toolbar_index_buffer_ = std::make_unique<gpu::Buffer>(p->device_, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);

  // Every slot starts as one pixel: clear ones, the backdrop opaque black.
  const std::uint8_t clear[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 255};
  // Uploading needs the quad pipeline, both samplers, the pool and the staging buffer, so it comes
  // last. record_frame binds the slots' groups without testing them, which relies on each slot
  // being filled here.
  p->upload_slot(Slot::original, clear, 1, 1);
  p->upload_slot(Slot::overlay, clear, 1, 1);
  p->upload_slot(Slot::backdrop, black, 1, 1);
  const RgbaImage placeholder = placeholder_image();
  // The native slot gets the placeholder picture instead of a single pixel, and shows it until a
  // native picture arrives.
  p->upload_slot(Slot::native_image, placeholder.pixels, placeholder.width, placeholder.height);
  return p;
}

Presenter::~Presenter() {
  VkDevice dev = device_->device();
  settle();
  {
    // The native thread may still be submitting to the shared queue.
    std::lock_guard lock(device_->submit_mutex);
    // Waiting for the device needs exclusive access to its queues, which the lock gives against
    // submissions that take the same mutex.
    vkDeviceWaitIdle(dev);
  }
  // From here the GPU is idle, so objects can go. The groups are not freed one by one, as
  // destroying the pool frees them. Pipelines and buffers follow as members after this body, and
  // device_, declared first, is released last.
  release_swapchain();
  if (acquired_ != VK_NULL_HANDLE) vkDestroySemaphore(dev, acquired_, nullptr);
  if (drawn_ != VK_NULL_HANDLE) vkDestroySemaphore(dev, drawn_, nullptr);
  native_.reset();
  capture_.reset();
  toolbar_atlas_.texture.reset();
  for (auto& s : slots_) s.texture.reset();
  if (pool_ != VK_NULL_HANDLE) vkDestroyDescriptorPool(dev, pool_, nullptr);
  if (sampler_ != VK_NULL_HANDLE) vkDestroySampler(dev, sampler_, nullptr);
  if (nearest_sampler_ != VK_NULL_HANDLE) vkDestroySampler(dev, nearest_sampler_, nullptr);
}

// Allocates a set and writes the picture to binding 0 and the sampler to binding 1, matching the
// shader bindings set in create. The view's texture must be in the shader-read layout when drawn
// and must outlive the group's use.
VkDescriptorSet Presenter::make_group(VkImageView view, VkSampler with) {
  VkDescriptorSetLayout layout = pipeline_->set_layout();
  VkDescriptorSetAllocateInfo ai{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = pool_;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  check(vkAllocateDescriptorSets(device_->device(), &ai, &set), "bind group");
  VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkDescriptorImageInfo sampler{with, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
  VkWriteDescriptorSet w[2]{};
  w[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, set, 0, 0, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &image};
  w[1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, set, 1, 0, 1, VK_DESCRIPTOR_TYPE_SAMPLER, &sampler};
  vkUpdateDescriptorSets(device_->device(), 2, w, 0, nullptr);
  return set;
}

// Does not wait for the GPU: callers run settle first, since a set may not be freed while a
// submitted frame still uses it. A null group is skipped, which covers a slot's first upload.
void Presenter::release_group(VkDescriptorSet group) {
  if (group != VK_NULL_HANDLE) vkFreeDescriptorSets(device_->device(), pool_, 1, &group);
}

// Rebuilds the swapchain even if the size is unchanged. Without a surface just the numbers change,
// and the next capture makes its texture anew.
void Presenter::resize_surface(std::uint32_t width, std::uint32_t height) {
  width_ = std::max(width, 1u);
  height_ = std::max(height, 1u);
  if (device_->surface() != VK_NULL_HANDLE) configure_swapchain();
}

void Presenter::upload_slot(Slot slot, std::span<const std::uint8_t> bytes, std::uint32_t width,
                            std::uint32_t height) {
  // Dividing instead of multiplying avoids overflow for huge sizes. A 3 x 2 picture needs 24
  // bytes: 23 / 4 / 3 gives 1, less than 2, and is refused, while 24 / 4 / 3 gives 2 and passes.
  if (width == 0 || height == 0 || bytes.size() / 4 / width < height) return;
  // native_ takes precedence over this slot in write_layout and record_frame, so it must be
  // dropped for the new CPU picture to be seen. The size test comes first, so a refused picture
  // leaves the current texture on show.
  if (slot == Slot::native_image && native_) {
    settle();
    release_group(native_->group);
    release_group(native_->nearest_group);
    native_.reset();
  }
  upload_picture(slots_[static_cast<int>(slot)], bytes, width, height);
}

void Presenter::upload_picture(PictureSlot& s, std::span<const std::uint8_t> bytes, std::uint32_t width,
                               std::uint32_t height) {
  // Needed even when the texture is reused, because the frame in flight may still be sampling it.
  settle();
  if (!s.texture || s.width != width || s.height != height) {
    // Every submission is waited for, so the old texture is no longer in use.
    release_group(s.group);
    release_group(s.nearest_group);
    s.texture = std::make_shared<gpu::Texture>(device_, width, height, VK_FORMAT_R8G8B8A8_UNORM,
                                               VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    s.group = make_group(s.texture->view(), sampler_);
    s.nearest_group = make_group(s.texture->view(), nearest_sampler_);
    s.width = width;
    s.height = height;
  }
  // Passes exactly the picture's bytes and drops surplus input; the callers have checked that
  // enough are there.
  s.texture->upload(bytes.first(std::size_t{4} * width * height), *staging_);
}

void Presenter::show_native_texture(std::shared_ptr<gpu::Texture> texture, std::uint32_t a, std::uint32_t b,
                                    std::uint32_t cw, std::uint32_t ch, std::int32_t dx, std::int32_t dy) {
  // Placement is worked out before anything is replaced, so an unusable picture returns with the
  // previous one still in place.
  auto view = native_placement(dx, dy, a, b, cw, ch);
  if (!view || !texture) return;
  NativeGroup g{std::move(texture), VK_NULL_HANDLE, VK_NULL_HANDLE, *view};
  g.group = make_group(g.texture->view(), sampler_);
  g.nearest_group = make_group(g.texture->view(), nearest_sampler_);
  // The new groups are already made, and the wait is for the old ones: the frame in flight may
  // still be drawing from them. Moving g into native_ then drops this object's hold on the old
  // texture.
  settle();
  if (native_) {
    release_group(native_->group);
    release_group(native_->nearest_group);
  }
  native_ = std::move(g);
}

void Presenter::show_native_picture(const NativePicture& picture) {
  if (picture.texture) {
    show_native_texture(picture.texture, picture.width, picture.height, picture.canvas_width, picture.canvas_height,
                        picture.offset_x, picture.offset_y);
  } else {
    upload_slot(Slot::native_image, picture.rgba, picture.width, picture.height);
  }
}

void Presenter::set_toolbar_atlas(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return;
  upload_picture(toolbar_atlas_, rgba, width, height);
}

// Needs a current ImGui context. The texels belong to ImGui's atlas and are passed on as a view.
void Presenter::take_toolbar_atlas() {
  unsigned char* texels = nullptr;
  int width = 0, height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&texels, &width, &height);
  if (texels == nullptr || width <= 0 || height <= 0) return;
  set_toolbar_atlas({texels, std::size_t(width) * std::size_t(height) * 4}, static_cast<std::uint32_t>(width),
                    static_cast<std::uint32_t>(height));
}

// Flattens ImGui's draw lists into one vertex array, one index array and a list of draws. It
// touches CPU copies alone, so it need not wait for the frame in flight; write_toolbar moves the
// data to the GPU later.
void Presenter::update_toolbar_paint(const ImDrawData* paint, float pixels_per_point) {
  // Cleared before the tests, so an invalid paint or scale removes the old toolbar instead of
  // leaving it up.
  toolbar_vertices_.clear();
  toolbar_indices_.clear();
  toolbar_draws_.clear();
  if (paint == nullptr || !paint->Valid || !std::isfinite(pixels_per_point) || pixels_per_point <= 0) return;
  const ImVec2 origin = paint->DisplayPos;
  for (int l = 0; l < paint->CmdListsCount; ++l) {
    const ImDrawList& list = *paint->CmdLists[l];
    // Indices stay relative to their own list, and these bases shift them at draw time. If the
    // first list has 100 vertices and 150 indices, a command of the second with IdxOffset 6 and
    // VtxOffset 0 gets first_index 156 and vertex_offset 100.
    const auto base_vertex = static_cast<std::int32_t>(toolbar_vertices_.size());
    const auto base_index = static_cast<std::uint32_t>(toolbar_indices_.size());
    for (const ImDrawVert& v : list.VtxBuffer) {
      toolbar_vertices_.push_back({(v.pos.x - origin.x) * pixels_per_point, (v.pos.y - origin.y) * pixels_per_point,
                                   v.uv.x, v.uv.y, v.col});
    }
    toolbar_indices_.insert(toolbar_indices_.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
    for (const ImDrawCmd& c : list.CmdBuffer) {
      // Callback commands carry no triangles to draw and are not run. A command's own texture is
      // not looked at either, as record_frame binds the font atlas for all of them.
      if (c.UserCallback != nullptr || c.ElemCount == 0) continue;
      const float x0 = std::max(0.0f, (c.ClipRect.x - origin.x) * pixels_per_point);
      const float y0 = std::max(0.0f, (c.ClipRect.y - origin.y) * pixels_per_point);
      const float x1 = (c.ClipRect.z - origin.x) * pixels_per_point;
      const float y1 = (c.ClipRect.w - origin.y) * pixels_per_point;
      // Written as a negated test so that a NaN edge is dropped along with empty rectangles.
      if (!(x1 > x0 && y1 > y0)) continue;
      ToolbarDraw d{};
      d.clip.offset = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)};
      // Rounds outwards so partly covered pixels are kept. With x0 = 10.6 and x1 = 20.2 the offset
      // is 10 and the width ceil(20.2 - 10) = 11, covering pixels 10 to 20.
      d.clip.extent = {static_cast<std::uint32_t>(std::ceil(x1 - std::floor(x0))),
                       static_cast<std::uint32_t>(std::ceil(y1 - std::floor(y0)))};
      d.first_index = base_index + c.IdxOffset;
      d.index_count = c.ElemCount;
      d.vertex_offset = base_vertex + static_cast<std::int32_t>(c.VtxOffset);
      toolbar_draws_.push_back(d);
    }
  }
}

// Converts from pixels to clip space for each frame, not when the paint arrives, so a kept paint
// holds its pixel size after a resize. It overwrites buffers a frame may be reading, so
// write_layout calls settle first.
void Presenter::write_toolbar() {
  if (toolbar_draws_.empty()) return;
  toolbar_vertex_buffer_->reserve(toolbar_vertices_.size() * sizeof(ToolbarVertex));
  toolbar_index_buffer_->reserve(toolbar_indices_.size() * sizeof(std::uint16_t));
  // At a size of 800 x 600, x = 200 becomes 200 x 0.0025 - 1 = -0.5 and y = 150 becomes 1 - 0.5 =
  // 0.5.
  const float sx = 2.0f / static_cast<float>(width_), sy = 2.0f / static_cast<float>(height_);
  auto* out = reinterpret_cast<ToolbarVertex*>(toolbar_vertex_buffer_->data());
  for (std::size_t i = 0; i < toolbar_vertices_.size(); ++i) {
    ToolbarVertex v = toolbar_vertices_[i];
    v.x = v.x * sx - 1.0f;
    v.y = 1.0f - v.y * sy;  // y upwards, as the viewport is set
    std::memcpy(out + i, &v, sizeof v);
  }
  std::memcpy(toolbar_index_buffer_->data(), toolbar_indices_.data(), toolbar_indices_.size() * sizeof(std::uint16_t));
}

// Also reached before the first frame, when in_flight_ is still a default Submission.
void Presenter::settle() { device_->finish(in_flight_); }

// Must run before record_frame, which relies on the vertices and magnified_ written here. The wait
// at the top comes before both buffer writes.
void Presenter::write_layout() {
  settle();
  write_toolbar();
  LayoutInputs in;
  in.width = width_;
  in.height = height_;
  in.toolbar = toolbar_height;
  in.aspect = aspect;
  in.beside_hidden = beside_hidden;
  in.overlay_width = slots_[2].width;
  in.overlay_height = slots_[2].height;
  if (native_) in.native_view = native_->view;
  const auto quads = layout_quads(in);
  auto size = [](const PictureSlot& s) { return std::pair<double, double>(s.width, s.height); };
  // Same order as the quads and as the groups in record_frame: original, backdrop, native,
  // overlay. Slot numbers differ from this drawing order, so the three places have to change
  // together.
  const std::array<std::pair<double, double>, 4> textures = {
      size(slots_[0]), size(slots_[3]),
      native_ ? std::pair<double, double>(native_->texture->width(), native_->texture->height()) : size(slots_[1]),
      size(slots_[2])};
  for (std::size_t i = 0; i < 4; ++i) magnified_[i] = magnifies(quads[i], textures[i].first, textures[i].second);
  const auto v = quad_vertices(quads, width_, height_);
  std::memcpy(vertices_->data(), v.data(), sizeof v);
}

// Expects target in the colour attachment layout, and width and height equal to those write_layout
// used. Quads are drawn in order, so later ones lie over earlier ones.
void Presenter::record_frame(VkCommandBuffer cb, VkImageView target, std::uint32_t width, std::uint32_t height) {
  VkRenderingAttachmentInfo colour{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  colour.imageView = target;
  colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  colour.clearValue.color = kClear;
  VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
  ri.renderArea = {{0, 0}, {width, height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachments = &colour;
  vkCmdBeginRendering(cb, &ri);
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->handle());
  gpu::set_viewport(cb, width, height);
  const VkBuffer buffer = vertices_->handle();
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
  const std::array<std::pair<VkDescriptorSet, VkDescriptorSet>, 4> groups = {
      std::pair{slots_[0].group, slots_[0].nearest_group}, std::pair{slots_[3].group, slots_[3].nearest_group},
      native_ ? std::pair{native_->group, native_->nearest_group} : std::pair{slots_[1].group, slots_[1].nearest_group},
      std::pair{slots_[2].group, slots_[2].nearest_group}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const VkDescriptorSet group = magnified_[i] ? groups[i].second : groups[i].first;
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->layout(), 0, 1, &group, 0, nullptr);
    // Quad i owns vertices 6i to 6i + 5, so the overlay, i = 3, starts at vertex 18.
    vkCmdDraw(cb, 6, 1, 6 * i, 0);
  }
  // The toolbar over all of it.
  if (!toolbar_draws_.empty() && toolbar_atlas_.texture) {
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, toolbar_pipeline_->handle());
    const VkBuffer tv = toolbar_vertex_buffer_->handle();
    vkCmdBindVertexBuffers(cb, 0, 1, &tv, &offset);
    vkCmdBindIndexBuffer(cb, toolbar_index_buffer_->handle(), 0, VK_INDEX_TYPE_UINT16);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, toolbar_pipeline_->layout(), 0, 1,
                            &toolbar_atlas_.group, 0, nullptr);
    for (const ToolbarDraw& d : toolbar_draws_) {
      const auto x0 = static_cast<std::uint32_t>(std::max(d.clip.offset.x, 0));
      const auto y0 = static_cast<std::uint32_t>(std::max(d.clip.offset.y, 0));
      // Keeps the unsigned subtractions below from wrapping. A clip at x = 790 that is 30 wide is
      // cut to 10 in an 800-wide frame; one at 800 or beyond is skipped.
      if (x0 >= width || y0 >= height) continue;
      VkRect2D clip{{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                    {std::min(d.clip.extent.width, width - x0), std::min(d.clip.extent.height, height - y0)}};
      vkCmdSetScissor(cb, 0, 1, &clip);
      vkCmdDrawIndexed(cb, d.index_count, 1, d.first_index, d.vertex_offset, 0);
    }
  }
  vkCmdEndRendering(cb);
}

// Works with or without a surface, at the current width_ and height_, and presents nothing.
RgbaImage Presenter::capture_frame() {
  write_layout();
  if (!capture_ || capture_->width() != width_ || capture_->height() != height_) {
    // Uses format_ because the pipelines are built for that colour format. Replacing the old
    // texture is possible here because each capture reads its result back before returning.
    capture_ = std::make_unique<gpu::Texture>(device_, width_, height_, format_,
                                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  }
  gpu::Texture& target = *capture_;
  const std::size_t bytes = std::size_t{4} * width_ * height_;
  staging_->reserve(bytes);
  // Drawn and copied out in one submission.
  device_->run_commands([&](VkCommandBuffer cb) {
    target.layout = VK_IMAGE_LAYOUT_UNDEFINED;  // the frame replaces everything
    target.transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    record_frame(cb, target.view(), width_, height_);
    target.record_copy_out(cb, *staging_);
  });
  // Copies the pixels out at once, since the next upload or capture reuses staging_.
  RgbaImage out{width_, height_, {staging_->data(), staging_->data() + bytes}};
  if (is_bgra(format_)) {
    // Bytes 30, 20, 10, 255 stored as blue, green, red, alpha become 10, 20, 30, 255.
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) std::swap(out.pixels[i], out.pixels[i + 2]);
  }
  return out;
}

// The images belong to the swapchain and go with it; the views were made here and must be
// destroyed before it. Callers make sure the GPU has finished with them.
void Presenter::release_swapchain() {
  for (VkImageView v : views_) vkDestroyImageView(device_->device(), v, nullptr);
  views_.clear();
  images_.clear();
  if (swapchain_ != VK_NULL_HANDLE) vkDestroySwapchainKHR(device_->device(), swapchain_, nullptr);
  swapchain_ = VK_NULL_HANDLE;
}

void Presenter::configure_swapchain() {
  VkDevice dev = device_->device();
  settle();
  {
    // settle covers just this object's last frame. The queue wait covers the rest of the queue's
    // work, and Vulkan requires that no other thread uses the queue meanwhile.
    std::lock_guard lock(device_->submit_mutex);
    vkQueueWaitIdle(device_->queue());
  }
  VkSurfaceCapabilitiesKHR caps;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_->physical(), device_->surface(), &caps);
  VkSwapchainCreateInfoKHR ci{.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  ci.surface = device_->surface();
  ci.minImageCount = std::max(caps.minImageCount, 2u);
  // A maximum of 0 means the surface sets no limit. With a minimum of 1 the request is 2 images,
  // unless the maximum is 1, which wins.
  if (caps.maxImageCount != 0) ci.minImageCount = std::min(ci.minImageCount, caps.maxImageCount);
  ci.imageFormat = format_;
  std::uint32_t n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(device_->physical(), device_->surface(), &n, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(device_->physical(), device_->surface(), &n, formats.data());
  ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  // format_ stays as create chose it, because the pipelines depend on it; this looks up the colour
  // space offered with it.
  for (const auto& f : formats) {
    if (f.format == format_) {
      ci.imageColorSpace = f.colorSpace;
      break;
    }
  }
  auto clamp = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return std::max(lo, std::min(v, hi)); };
  ci.imageExtent = {clamp(width_, caps.minImageExtent.width, caps.maxImageExtent.width),
                    clamp(height_, caps.minImageExtent.height, caps.maxImageExtent.height)};
  ci.imageArrayLayers = 1;
  ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = caps.currentTransform;
  // The first alpha mode the surface offers.
  ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Opaque is the lowest bit, so it wins where supported. A mask of 2 + 8 gives 2. The test for 0
  // ends the loop should the shift run off the top.
  for (std::uint32_t bit = 1; bit != 0 && bit <= caps.supportedCompositeAlpha; bit <<= 1) {
    if ((caps.supportedCompositeAlpha & bit) != 0) {
      ci.compositeAlpha = static_cast<VkCompositeAlphaFlagBitsKHR>(bit);
      break;
    }
  }
  // Vulkan guarantees FIFO on every surface that can present, so no query is needed.
  ci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  ci.clipped = VK_TRUE;
  ci.oldSwapchain = swapchain_;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  const VkResult r = vkCreateSwapchainKHR(dev, &ci, nullptr, &made);
  // Handing over the old swapchain retires it even if creation fails, so it is released in both
  // cases. It must still exist during the create call, hence this order.
  release_swapchain();
  if (r != VK_SUCCESS) return;  // tried again on the next redraw
  swapchain_ = made;
  // The surface may have forced another size; layout and captures must use the real one.
  width_ = ci.imageExtent.width;
  height_ = ci.imageExtent.height;
  vkGetSwapchainImagesKHR(dev, swapchain_, &n, nullptr);
  images_.resize(n);
  vkGetSwapchainImagesKHR(dev, swapchain_, &n, images_.data());
  for (VkImage image : images_) {
    VkImageViewCreateInfo vci{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = format_;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    check(vkCreateImageView(dev, &vci, nullptr, &view), "surface view");
    // Kept in the order of images_, so an acquired index selects the matching view.
    views_.push_back(view);
  }
}

bool Presenter::present_frame() {
  if (device_->surface() == VK_NULL_HANDLE) return false;
  if (swapchain_ == VK_NULL_HANDLE) {
    configure_swapchain();
    if (swapchain_ == VK_NULL_HANDLE) return false;
  }
  // Comes after any rebuild, which can change the size. Its wait for the previous frame also means
  // that frame's wait on acquired_ is over, so the semaphore can be signalled again below.
  write_layout();
  std::uint32_t index = 0;
  VkResult r = vkAcquireNextImageKHR(device_->device(), swapchain_, UINT64_MAX, acquired_, VK_NULL_HANDLE, &index);
  // A suboptimal swapchain still delivers an image and signals the semaphore, so the frame goes
  // ahead. Other results give no image: the swapchain is rebuilt and this frame is dropped.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
    configure_swapchain();
    return false;
  }
  auto barrier = [&](VkCommandBuffer cb, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 b{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Coming from the undefined layout, the old contents are discarded and there are no earlier
    // writes to wait for. Losing them is fine because record_frame clears the image.
    b.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    b.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = images_[index];
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo di{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cb, &di);
  };
  // Not waited for here: the next frame, or the next change to what this
  // one draws from, waits for it.
  in_flight_ = device_->submit(
      [&](VkCommandBuffer cb) {
        barrier(cb, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        record_frame(cb, views_[index], width_, height_);
        barrier(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
      },
      acquired_, drawn_);
  VkPresentInfoKHR pi{.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  pi.waitSemaphoreCount = 1;
  // Presentation waits on the GPU until the drawing has signalled drawn_, so the CPU need not wait
  // here.
  pi.pWaitSemaphores = &drawn_;
  pi.swapchainCount = 1;
  pi.pSwapchains = &swapchain_;
  pi.pImageIndices = &index;
  {
    std::lock_guard lock(device_->submit_mutex);
    r = vkQueuePresentKHR(device_->queue(), &pi);
  }
  // Rebuilding first waits for the frame just submitted. A suboptimal present did reach the screen
  // and counts as success, while an out-of-date one returns false with the swapchain rebuilt for
  // the next call.
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) configure_swapchain();
  return r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR;
}

}  // namespace tw::remaster
