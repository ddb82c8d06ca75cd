#pragma once
// The window's presentation on the GPU: every window frame is four textured
// quads (original picture, black backdrop, native picture or CPU image,
// stats overlay) placed by `layout_quads`, drawn into the window's surface
// or, for a screenshot, into an off-screen texture read back as RGBA.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/render.hpp"
#include "app/shared_state.hpp"
#include "gpu/gpu.hpp"

struct ImDrawData;

namespace tw::remaster {

struct PresenterOptions {
  gpu::DeviceOptions device;
  // The surface's size in pixels (each at least 1 is used).
  std::uint32_t width = 1, height = 1;
  // The colour format without a window surface; with one, the surface picks.
  VkFormat offscreen_format = VK_FORMAT_R8G8B8A8_UNORM;
};

// The window's device, published for the native thread once the presenter exists.
struct PresenterGpu final : GpuHandles {
  explicit PresenterGpu(std::shared_ptr<gpu::Device> d) : device(std::move(d)) {}
  std::shared_ptr<gpu::Device> device;
};

enum class Slot : int { original = 0, native_image = 1, overlay = 2, backdrop = 3 };

class Presenter {
 public:
  // Errors are the sentences the program prints after "tw-remaster: ".
  static std::expected<std::unique_ptr<Presenter>, std::string> create(PresenterOptions options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  const std::string& adapter_description() const { return device_->description(); }
  const std::shared_ptr<gpu::Device>& device() const { return device_; }
  VkFormat format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // A 0 x 0 size keeps a 1 x 1 surface; the window skips drawing meanwhile.
  void resize_surface(std::uint32_t width, std::uint32_t height);
  // Tight RGBA8 rows; empty or short images are ignored.
  void upload_slot(Slot slot, std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height);
  // Shows a GPU picture (in the shader-read layout) placed at (dx, dy) in a
  // cw x ch canvas standing for the native area; a placement with nothing
  // inside leaves the native area unchanged.
  void show_native_texture(std::shared_ptr<gpu::Texture> texture, std::uint32_t a, std::uint32_t b, std::uint32_t cw,
                           std::uint32_t ch, std::int32_t dx, std::int32_t dy);

  // The native thread's newest picture: a texture through
  // `show_native_texture`, a software picture into the native image slot.
  void show_native_picture(const NativePicture& picture);

  // The toolbar's font atlas (tight RGBA8 rows), drawn from by its paint.
  void set_toolbar_atlas(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
  // The atlas of the current toolbar context's fonts, once they are set up.
  void take_toolbar_atlas();
  // Keeps a copy of the toolbar's last paint for the next frames; none or an
  // empty paint draws no toolbar. Positions are in points times
  // `pixels_per_point`.
  void update_toolbar_paint(const ImDrawData* paint, float pixels_per_point);

  // Layout inputs the window sets.
  double aspect = 4.0 / 3.0;
  double toolbar_height = 0;
  bool beside_hidden = false;

  // Draws and presents one frame; false when no surface image could be had.
  bool present_frame();
  // The frame as `present_frame` draws it, read back as RGBA.
  RgbaImage capture_frame();

 private:
  // Each picture has a group with the presentation's sampler and one that
  // filters nearest both ways, which draws a magnifying quad alike at less
  // cost on a CPU device.
  struct PictureSlot {
    std::shared_ptr<gpu::Texture> texture;
    VkDescriptorSet group = VK_NULL_HANDLE;
    VkDescriptorSet nearest_group = VK_NULL_HANDLE;
    std::uint32_t width = 0, height = 0;
  };
  struct NativeGroup {
    std::shared_ptr<gpu::Texture> texture;
    VkDescriptorSet group = VK_NULL_HANDLE;
    VkDescriptorSet nearest_group = VK_NULL_HANDLE;
    NativeView view;
  };

  // The toolbar's paint in window pixels: triangles, and per draw its clip
  // rectangle and its run of indices.
  struct ToolbarVertex {
    float x, y, u, v;
    std::uint32_t colour;
  };
  struct ToolbarDraw {
    VkRect2D clip;
    std::uint32_t first_index, index_count;
    std::int32_t vertex_offset;
  };

  explicit Presenter(std::shared_ptr<gpu::Device> device);
  VkDescriptorSet make_group(VkImageView view, VkSampler sampler);
  void release_group(VkDescriptorSet group);
  void write_layout();
  // Tight RGBA8 rows of a checked size into the slot's texture, made anew
  // when the size changes.
  void upload_picture(PictureSlot& slot, std::span<const std::uint8_t> bytes, std::uint32_t width,
                      std::uint32_t height);
  void write_toolbar();
  void record_frame(VkCommandBuffer cb, VkImageView target, std::uint32_t width, std::uint32_t height);
  void configure_swapchain();
  // Waits for the frame still on its way, before anything it uses changes.
  void settle();
  void release_swapchain();

  std::shared_ptr<gpu::Device> device_;
  VkFormat format_ = VK_FORMAT_R8G8B8A8_UNORM;
  std::uint32_t width_ = 1, height_ = 1;
  std::unique_ptr<gpu::Pipeline> pipeline_;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkSampler nearest_sampler_ = VK_NULL_HANDLE;
  // Per quad, from the last layout: whether it magnifies its texture.
  std::array<bool, 4> magnified_{};
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  std::unique_ptr<gpu::Buffer> vertices_;
  std::unique_ptr<gpu::Buffer> staging_;  // uploads and read-backs
  std::unique_ptr<gpu::Texture> capture_;  // kept while the size stays
  std::array<PictureSlot, 4> slots_;
  std::optional<NativeGroup> native_;
  std::unique_ptr<gpu::Pipeline> toolbar_pipeline_;
  PictureSlot toolbar_atlas_;
  std::vector<ToolbarVertex> toolbar_vertices_;
  std::vector<std::uint16_t> toolbar_indices_;
  std::vector<ToolbarDraw> toolbar_draws_;
  std::unique_ptr<gpu::Buffer> toolbar_vertex_buffer_;
  std::unique_ptr<gpu::Buffer> toolbar_index_buffer_;

  // The window's swapchain, when there is a surface.
  VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
  std::vector<VkImage> images_;
  std::vector<VkImageView> views_;
  VkSemaphore acquired_ = VK_NULL_HANDLE;
  VkSemaphore drawn_ = VK_NULL_HANDLE;
  // The last presented frame's drawing, not waited for yet.
  gpu::Device::Submission in_flight_;
};

}  // namespace tw::remaster
