#pragma once
// The player's GPU base: Vulkan behind a small facade. One device and one
// queue, shared by the window and native threads; every submission holds the
// device's `submit_mutex`, and textures shared between the threads are left
// in the shader-read layout after each submission. Any device will do,
// including a CPU one, so the pixel tests run without a GPU.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::gpu {

struct DeviceOptions {
  // Instance extensions the window's surface needs (none off screen).
  std::vector<std::string> instance_extensions;
  // Makes the window's surface once the instance exists; unset off screen.
  std::function<std::expected<VkSurfaceKHR, std::string>(VkInstance)> make_surface;
  // With a sink, the validation layer is enabled and its every message is passed on.
  std::function<void(std::string_view)> on_validation_message;
};

class Device {
 public:
  // Errors: "surface: {}", "no GPU adapter for this window", "device: {}".
  static std::expected<std::shared_ptr<Device>, std::string> create(DeviceOptions options);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  VkInstance instance() const { return instance_; }
  VkPhysicalDevice physical() const { return physical_; }
  VkDevice device() const { return device_; }
  VkQueue queue() const { return queue_; }
  std::uint32_t queue_family() const { return family_; }
  VkSurfaceKHR surface() const { return surface_; }
  // "{name} ({kind})", e.g. "llvmpipe (LLVM 15.0.6, 256 bits) (cpu)".
  const std::string& description() const { return description_; }

  // Held for every use of the queue, by every thread.
  std::mutex submit_mutex;

  // Commands on their way through the queue.
  struct Submission {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
  };
  // Records with `record` and submits without waiting; the submission may
  // wait for one semaphore (before colour output) and signal one. Everything
  // it uses stays alive and unchanged until `finish`.
  Submission submit(const std::function<void(VkCommandBuffer)>& record, VkSemaphore wait = VK_NULL_HANDLE,
                    VkSemaphore signal = VK_NULL_HANDLE);
  // Waits until the GPU is done with a submission and frees its commands.
  void finish(Submission& submission);
  // Submits and waits until the GPU is done.
  void run_commands(const std::function<void(VkCommandBuffer)>& record, VkSemaphore wait = VK_NULL_HANDLE,
                    VkSemaphore signal = VK_NULL_HANDLE);
  std::uint32_t memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags wanted) const;
  // Gives an object a name the validation layer's messages show; does
  // nothing when the device was made without the validation layer.
  void name_object(VkObjectType type, std::uint64_t handle, std::string_view name) const;

 private:
  Device() = default;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkSurfaceKHR surface_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t family_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::string description_;
  std::function<void(std::string_view)> on_message_;
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name_ = nullptr;
  static VKAPI_ATTR VkBool32 VKAPI_CALL message(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT*, void*);
};

// Throws "{what}: Vulkan error {code}" unless `r` is VK_SUCCESS.
void check(VkResult r, const char* what);
// A shader module of SPIR-V words; throws as `check` does.
VkShaderModule create_shader_module(VkDevice device, std::span<const std::uint32_t> code);

// A host-visible, mapped buffer that only grows.
class Buffer {
 public:
  Buffer(std::shared_ptr<Device> device, VkBufferUsageFlags usage);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // At least `size` bytes; the contents are not kept when it grows.
  void reserve(VkDeviceSize size);
  std::uint8_t* data() { return static_cast<std::uint8_t*>(mapped_); }
  VkBuffer handle() const { return buffer_; }
  VkDeviceSize size() const { return size_; }

 private:
  void release();
  std::shared_ptr<Device> device_;
  VkBufferUsageFlags usage_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  VkDeviceSize size_ = 0;
  void* mapped_ = nullptr;
};

// The bytes one texel of `format` takes in tight rows: the player's own
// texture formats; 0 for any other.
std::uint32_t texel_bytes(VkFormat format);

// A 2D texture with one sample and `levels` mip levels (one unless asked),
// and its view of every level.
class Texture {
 public:
  Texture(std::shared_ptr<Device> device, std::uint32_t width, std::uint32_t height, VkFormat format,
          VkImageUsageFlags usage, std::uint32_t levels = 1);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  VkImage image() const { return image_; }
  VkImageView view() const { return view_; }
  VkFormat format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The layout the last submission left it in.
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;

  // Moves the texture to `to` inside `cb` (all earlier work finished first).
  void transition(VkCommandBuffer cb, VkImageLayout to);
  // Writes tight rows of texels and leaves the texture ready for sampling.
  void upload(std::span<const std::uint8_t> texels, Buffer& staging);
  // The same recorded into `cb`: the texels are in `staging` at once, which
  // stays untouched until the submission is done.
  void record_upload(VkCommandBuffer cb, std::span<const std::uint8_t> texels, Buffer& staging);
  // The same for texels the caller has already written into `staging`
  // (tight rows from its start).
  void record_staged_upload(VkCommandBuffer cb, Buffer& staging);
  // Writes every level's tight rows (4 bytes a texel; level m is the size
  // halved m times, at least 1) and leaves it ready for sampling. Fewer
  // levels than the texture has, or short texels, are a caller's fault:
  // nothing is written.
  void upload_levels(std::span<const std::vector<std::uint8_t>> levels, Buffer& staging);
  // Tight rows of texels read back (`texel_bytes` of the format a texel)
  // through `staging`, which needs transfer-destination use; throws for a
  // format whose texel size the GPU base does not know.
  std::vector<std::uint8_t> read_back(Buffer& staging);
  // Records the copy of tight rows of texels into `staging`, already large
  // enough, for the host to read once the submission is done.
  void record_copy_out(VkCommandBuffer cb, Buffer& staging);

 private:
  std::shared_ptr<Device> device_;
  VkImage image_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  VkImageView view_ = VK_NULL_HANDLE;
  std::uint32_t levels_ = 1;
  VkFormat format_;
  std::uint32_t width_, height_;
};

// A 2D texture of one level in linear rows of memory that is both
// device-local and host-visible, mapped so the host writes its texels in
// place, with no staging copy; sampled in the general layout. Only where
// such memory exists (a CPU or unified-memory device) and the format can
// be sampled from linear rows: `create` gives null elsewhere.
class MappedTexture {
 public:
  static std::unique_ptr<MappedTexture> create(std::shared_ptr<Device> device, std::uint32_t width,
                                               std::uint32_t height, VkFormat format);
  ~MappedTexture();
  MappedTexture(const MappedTexture&) = delete;
  MappedTexture& operator=(const MappedTexture&) = delete;
  VkImageView view() const { return view_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Row y's first texel; rows are `row_pitch` bytes apart. Written only
  // while no submission that samples the texture is on its way.
  std::uint8_t* row(std::uint32_t y) { return static_cast<std::uint8_t*>(mapped_) + y * row_pitch_; }
  VkDeviceSize row_pitch() const { return row_pitch_; }

 private:
  MappedTexture() = default;
  std::shared_ptr<Device> device_;
  VkImage image_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  VkImageView view_ = VK_NULL_HANDLE;
  void* mapped_ = nullptr;
  VkDeviceSize row_pitch_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
};

struct PipelineDescription {
  std::span<const std::uint32_t> vertex_code, fragment_code;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::uint32_t vertex_stride = 0;
  std::vector<VkVertexInputAttributeDescription> attributes;
  VkFormat colour_format = VK_FORMAT_R8G8B8A8_UNORM;
  bool alpha_blend = true;
  // Fragment specialization constants, ids 0, 1, … in order.
  std::vector<std::uint32_t> specialization;
};

// The fixed state of the player's pipelines: filled triangle lists, no
// culling, counter-clockwise fronts, one sample, no depth unless asked, dynamic rendering
// into `formats` with one blend state each, viewport and scissor (and any
// `extra_dynamic` state) set at draw time; one vertex buffer at binding 0
// when there are attributes.
struct TrianglePipelineState {
  std::span<const VkPipelineShaderStageCreateInfo> stages;
  std::uint32_t vertex_stride = 0;
  std::span<const VkVertexInputAttributeDescription> attributes;
  std::span<const VkFormat> formats;
  std::span<const VkPipelineColorBlendAttachmentState> blends;
  std::span<const VkDynamicState> extra_dynamic;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  // Set: a depth target of this format, tested with `depth_compare` and
  // written unless `depth_write` is off; a bias when either factor is set.
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  VkCompareOp depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
  bool depth_write = true;
  float depth_bias_constant = 0.0f;
  float depth_bias_slope = 0.0f;
};
VkResult create_triangle_pipeline(VkDevice device, const TrianglePipelineState& state, VkPipeline* pipeline);
// The same with the stages made from SPIR-V words, both entry points "main"
// (the state's own stages are not used); throws as `check` does when a
// module is refused.
VkResult create_triangle_pipeline(VkDevice device, std::span<const std::uint32_t> vertex_code,
                                  std::span<const std::uint32_t> fragment_code, TrianglePipelineState state,
                                  VkPipeline* pipeline);

// A graphics pipeline drawing triangle lists into one colour target with
// dynamic rendering, viewport and scissor set at draw time.
class Pipeline {
 public:
  Pipeline(std::shared_ptr<Device> device, const PipelineDescription& description);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  VkPipeline handle() const { return pipeline_; }
  VkPipelineLayout layout() const { return layout_; }
  VkDescriptorSetLayout set_layout() const { return set_layout_; }

 private:
  std::shared_ptr<Device> device_;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
};

// One descriptor of a bind group, for vkUpdateDescriptorSets.
inline VkWriteDescriptorSet image_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                        const VkDescriptorImageInfo* info) {
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet = set;
  w.dstBinding = binding;
  w.descriptorCount = 1;
  w.descriptorType = type;
  w.pImageInfo = info;
  return w;
}
inline VkWriteDescriptorSet buffer_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                         const VkDescriptorBufferInfo* info) {
  VkWriteDescriptorSet w = image_write(set, binding, type, nullptr);
  w.pBufferInfo = info;
  return w;
}

// Sets a viewport with y upwards (negative height) over the whole target, so
// clip-space y = +1 is the top edge, and a matching scissor.
void set_viewport(VkCommandBuffer cb, std::uint32_t width, std::uint32_t height);

}  // namespace tw::gpu
