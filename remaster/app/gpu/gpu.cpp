/*
 * Wraps the Vulkan objects the app draws with. A Device picks an adapter and owns the instance,
 * one queue and one command pool; buffers, textures and pipelines each hold a shared pointer to
 * it, so it outlives them. Texels reach a texture through a host-visible staging buffer and a
 * recorded copy, or are written straight into a mapped linear image, and come back through a copy
 * into a buffer. Work is submitted with a fence, and one lock guards the queue and the pool. Setup
 * problems a user may meet come back as error strings; other Vulkan failures throw.
 */
#include "gpu/gpu.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tw::gpu {

// Turns a failed call into an exception that names the step. Any code other than VK_SUCCESS
// throws, including Vulkan's positive status codes, so it does not suit calls where those are
// normal answers, such as acquiring a swapchain image.
void check(VkResult r, const char* what) {
  if (r != VK_SUCCESS) throw std::runtime_error(fmt::format("{}: Vulkan error {}", what, static_cast<int>(r)));
}

// The span counts 32-bit words while Vulkan wants bytes, hence size_bytes. The caller owns the
// module and may destroy it as soon as the pipelines using it have been created.
VkShaderModule create_shader_module(VkDevice device, std::span<const std::uint32_t> code) {
  VkShaderModuleCreateInfo mci{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  mci.codeSize = code.size_bytes();
  mci.pCode = code.data();
  VkShaderModule m = VK_NULL_HANDLE;
  check(vkCreateShaderModule(device, &mci, nullptr, &m), "shader");
  return m;
}

namespace {

const char* kind_name(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "cpu";
    default: return "other";
  }
}

// Preference: discrete, integrated, virtual, other, CPU.
int rank(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 4;
    default: return 3;
  }
}

}  // namespace

// Vulkan calls this on the thread whose call caused the message, so the handler can be entered
// from several threads. It can also run while the instance is still being created, which is why
// create stores the handler before anything else. Returning VK_FALSE lets the call that caused the
// message go on.
VKAPI_ATTR VkBool32 VKAPI_CALL Device::message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                               VkDebugUtilsMessageTypeFlagsEXT,
                                               const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  auto* self = static_cast<Device*>(user);
  if (self->on_message_) self->on_message_(data->pMessage != nullptr ? data->pMessage : "");
  return VK_FALSE;
}

// Builds the device in the order instance, messenger, surface, adapter, logical device, queue and
// command pool. The shared pointer owns the half-built object from the start, so an early return
// runs the destructor, which destroys just the handles that were set.
std::expected<std::shared_ptr<Device>, std::string> Device::create(DeviceOptions options) {
  std::shared_ptr<Device> d(new Device());
  d->on_message_ = std::move(options.on_validation_message);
  // Having a message handler is what switches validation on; there is no separate flag. The layer
  // must then be installed, or instance creation fails.
  const bool validate = static_cast<bool>(d->on_message_);

  VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "tw-remaster";
  app.apiVersion = VK_API_VERSION_1_3;
  std::vector<const char*> extensions;
  for (const auto& e : options.instance_extensions) extensions.push_back(e.c_str());
  const char* layer = "VK_LAYER_KHRONOS_validation";
  if (validate) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  VkDebugUtilsMessengerCreateInfoEXT messenger{.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger.pfnUserCallback = &Device::message;
  messenger.pUserData = d.get();
  VkInstanceCreateInfo ici{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();
  if (validate) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = &layer;
    // Chaining the messenger here covers messages from creating and destroying the instance
    // itself, which the messenger object made below can't see because it exists only in between.
    ici.pNext = &messenger;
  }
  if (VkResult r = vkCreateInstance(&ici, nullptr, &d->instance_); r != VK_SUCCESS) {
    // The handle has no defined value after a failure, and the destructor destroys whatever is not
    // null.
    d->instance_ = VK_NULL_HANDLE;
    // No driver at all is no adapter.
    if (r == VK_ERROR_INCOMPATIBLE_DRIVER) return std::unexpected(std::string("no GPU adapter for this window"));
    return std::unexpected(fmt::format("device: the Vulkan instance could not be made (error {})", static_cast<int>(r)));
  }
  if (validate) {
    // The messenger functions belong to an extension, so they are looked up at run time. If the
    // lookup gives null, setup goes on without the messenger.
    auto make = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(d->instance_, "vkCreateDebugUtilsMessengerEXT"));
    if (make != nullptr) make(d->instance_, &messenger, nullptr, &d->messenger_);
  }
  // The surface has to exist before an adapter is chosen, because the loop below asks each queue
  // family whether it can present to it.
  if (options.make_surface) {
    auto surface = options.make_surface(d->instance_);
    if (!surface) return std::unexpected(fmt::format("surface: {}", surface.error()));
    d->surface_ = *surface;
  }

  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(d->instance_, &count, nullptr);
  std::vector<VkPhysicalDevice> physicals(count);
  vkEnumeratePhysicalDevices(d->instance_, &count, physicals.data());
  // Larger than any rank, so the first usable adapter is taken. Later ones replace it only with a
  // strictly lower rank: after an integrated adapter (1) a discrete one (0) wins, but a second
  // discrete one does not.
  int best = 1 << 30;
  for (VkPhysicalDevice p : physicals) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(p, &props);
    if (props.apiVersion < VK_API_VERSION_1_3) continue;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(p, &families, nullptr);
    std::vector<VkQueueFamilyProperties> fam(families);
    vkGetPhysicalDeviceQueueFamilyProperties(p, &families, fam.data());
    // Looks for one family that can draw and, when there is a surface, also present, since a
    // single queue does both. The first such family settles the adapter, whether or not its rank
    // wins.
    for (std::uint32_t i = 0; i < families; ++i) {
      if ((fam[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
      if (d->surface_ != VK_NULL_HANDLE) {
        VkBool32 present = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(p, i, d->surface_, &present);
        if (present != VK_TRUE) continue;
      }
      if (rank(props.deviceType) < best) {
        best = rank(props.deviceType);
        d->physical_ = p;
        d->family_ = i;
        d->description_ = fmt::format("{} ({})", props.deviceName, kind_name(props.deviceType));
      }
      break;
    }
  }
  if (d->physical_ == VK_NULL_HANDLE) return std::unexpected(std::string("no GPU adapter for this window"));

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = d->family_;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  // Both features are mandatory in Vulkan 1.3, and older adapters were passed over above, so they
  // are requested without a query. Pipelines here are made without a render pass, which needs
  // dynamic rendering, and the barriers use the synchronization2 calls.
  VkPhysicalDeviceVulkan13Features v13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  v13.dynamicRendering = VK_TRUE;
  v13.synchronization2 = VK_TRUE;
  // The 2D layer blends its colour target and writes its mask target unblended.
  VkPhysicalDeviceFeatures supported{};
  vkGetPhysicalDeviceFeatures(d->physical_, &supported);
  VkPhysicalDeviceFeatures features{};
  // Copied from what the adapter offers, because asking for a feature it lacks would make device
  // creation fail.
  features.independentBlend = supported.independentBlend;
  const char* swapchain = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo dci{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.pNext = &v13;
  dci.pEnabledFeatures = &features;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  if (d->surface_ != VK_NULL_HANDLE) {
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = &swapchain;
  }
  if (VkResult r = vkCreateDevice(d->physical_, &dci, nullptr, &d->device_); r != VK_SUCCESS) {
    d->device_ = VK_NULL_HANDLE;
    return std::unexpected(fmt::format("device: the device could not be made (error {})", static_cast<int>(r)));
  }
  vkGetDeviceQueue(d->device_, d->family_, 0, &d->queue_);
  if (validate) {
    d->set_object_name_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(d->instance_, "vkSetDebugUtilsObjectNameEXT"));
  }
  VkCommandPoolCreateInfo pci{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Each submission allocates a command buffer and frees it soon after, which is what the
  // transient flag announces.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT | VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pci.queueFamilyIndex = d->family_;
  check(vkCreateCommandPool(d->device_, &pci, nullptr, &d->pool_), "command pool");
  return d;
}

// Waits for the GPU to finish, then destroys in reverse order of dependence: the pool before the
// device, and the surface and messenger before the instance. The null checks let this also clean
// up after a create that stopped halfway.
Device::~Device() {
  if (device_ != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device_);
    if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
  if (instance_ != VK_NULL_HANDLE) {
    if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
    if (messenger_ != VK_NULL_HANDLE) {
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
      if (destroy != nullptr) destroy(instance_, messenger_, nullptr);
    }
    vkDestroyInstance(instance_, nullptr);
  }
}

// Records into a fresh one-time command buffer and submits it without waiting for it to finish.
// The lock is held from allocation to submission, because Vulkan lets only one thread at a time
// use the pool or the queue. The callback runs under that lock, so it should only record and not
// submit or finish work itself. Pass the result to finish, which frees the fence and the command
// buffer.
Device::Submission Device::submit(const std::function<void(VkCommandBuffer)>& record, VkSemaphore wait,
                                  VkSemaphore signal) {
  Submission out;
  VkFenceCreateInfo fci{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  check(vkCreateFence(device_, &fci, nullptr, &out.fence), "fence");
  std::lock_guard lock(submit_mutex);
  VkCommandBufferAllocateInfo ai{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = pool_;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  check(vkAllocateCommandBuffers(device_, &ai, &out.commands), "command buffer");
  VkCommandBufferBeginInfo bi{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(out.commands, &bi);
  record(out.commands);
  vkEndCommandBuffer(out.commands);
  VkSubmitInfo si{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &out.commands;
  // Only writing colour has to wait for the semaphore; earlier stages such as vertex work may
  // start before it is signalled.
  const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  if (wait != VK_NULL_HANDLE) {
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &wait;
    si.pWaitDstStageMask = &stage;
  }
  if (signal != VK_NULL_HANDLE) {
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &signal;
  }
  check(vkQueueSubmit(queue_, 1, &si, out.fence), "submit");
  return out;
}

// Waits without a time limit and before taking the lock, so other threads can go on submitting
// meanwhile. Clearing the submission at the end makes a second call, or a call on an empty one, do
// nothing.
void Device::finish(Submission& submission) {
  if (submission.fence == VK_NULL_HANDLE) return;
  vkWaitForFences(device_, 1, &submission.fence, VK_TRUE, UINT64_MAX);
  vkDestroyFence(device_, submission.fence, nullptr);
  {
    // The command pool is used under the submit lock only.
    std::lock_guard lock(submit_mutex);
    vkFreeCommandBuffers(device_, pool_, 1, &submission.commands);
  }
  submission = {};
}

// Returns once the GPU is done, so buffers used by the commands can be rewritten or freed straight
// afterwards.
void Device::run_commands(const std::function<void(VkCommandBuffer)>& record, VkSemaphore wait, VkSemaphore signal) {
  Submission s = submit(record, wait, signal);
  finish(s);
}

// Bit i of type_bits says that memory type i is allowed; the first allowed type with all the
// wanted flags is returned. With type_bits 0b1010 only types 1 and 3 are looked at, and if type 1
// lacks a wanted flag the answer is 3. Having extra flags does not rule a type out.
std::uint32_t Device::memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags wanted) const {
  VkPhysicalDeviceMemoryProperties mp;
  vkGetPhysicalDeviceMemoryProperties(physical_, &mp);
  for (std::uint32_t i = 0; i < mp.memoryTypeCount; ++i) {
    if ((type_bits & (1u << i)) != 0 && (mp.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
  }
  throw std::runtime_error("no suitable GPU memory");
}

Buffer::Buffer(std::shared_ptr<Device> device, VkBufferUsageFlags usage) : device_(std::move(device)), usage_(usage) {}

Buffer::~Buffer() { release(); }

// Leaves the object empty but reusable, with a size of 0 so that the next reserve allocates again.
// The GPU must no longer be using the buffer.
void Buffer::release() {
  VkDevice dev = device_->device();
  if (memory_ != VK_NULL_HANDLE) {
    vkUnmapMemory(dev, memory_);
    vkFreeMemory(dev, memory_, nullptr);
  }
  if (buffer_ != VK_NULL_HANDLE) vkDestroyBuffer(dev, buffer_, nullptr);
  buffer_ = VK_NULL_HANDLE;
  memory_ = VK_NULL_HANDLE;
  mapped_ = nullptr;
  size_ = 0;
}

// Does nothing unless validation supplied the naming function. The name is copied because a
// string_view need not end in the zero byte Vulkan expects.
void Device::name_object(VkObjectType type, std::uint64_t handle, std::string_view name) const {
  if (set_object_name_ == nullptr || handle == 0) return;
  const std::string text(name);
  VkDebugUtilsObjectNameInfoEXT info{.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = text.c_str();
  set_object_name_(device_, &info);
}

// Grows the buffer and never shrinks it. After reserve(100), reserve(64) changes nothing, while
// reserve(200) replaces the buffer: the old contents are lost, and handles or pointers taken
// earlier are stale. No recorded or running commands may still use the old one at that point.
void Buffer::reserve(VkDeviceSize size) {
  if (size <= size_) return;
  release();
  VkDevice dev = device_->device();
  VkBufferCreateInfo bci{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bci.size = size;
  bci.usage = usage_;
  bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  check(vkCreateBuffer(dev, &bci, nullptr, &buffer_), "buffer");
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(dev, buffer_, &req);
  VkMemoryAllocateInfo mai{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  // Coherent memory needs no explicit flush, so callers can write through the mapped pointer with
  // a plain memcpy.
  mai.memoryTypeIndex = device_->memory_type(
      req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  check(vkAllocateMemory(dev, &mai, nullptr, &memory_), "buffer memory");
  check(vkBindBufferMemory(dev, buffer_, memory_, 0), "buffer memory");
  check(vkMapMemory(dev, memory_, 0, VK_WHOLE_SIZE, 0, &mapped_), "buffer map");
  // Set last, so a size is claimed only for a buffer that is bound and mapped.
  size_ = size;
}

namespace {
// Depth formats are viewed and moved through their depth aspect.
VkImageAspectFlags aspect_of(VkFormat format) {
  return format == VK_FORMAT_D32_SFLOAT ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// A 2D image of one sample and layer.
VkImageCreateInfo image_info(std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t levels,
                             VkImageTiling tiling, VkImageUsageFlags usage, VkImageLayout initial) {
  VkImageCreateInfo ici{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ici.imageType = VK_IMAGE_TYPE_2D;
  ici.format = format;
  ici.extent = {width, height, 1};
  ici.mipLevels = levels;
  ici.arrayLayers = 1;
  ici.samples = VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = tiling;
  ici.usage = usage;
  ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ici.initialLayout = initial;
  return ici;
}
}  // namespace

// Makes the image, its device-local memory and one view over all its levels. A level count of 0 is
// taken as 1. The memory can't be assumed to be visible to the host, so texels come in through a
// staging buffer.
Texture::Texture(std::shared_ptr<Device> device, std::uint32_t width, std::uint32_t height, VkFormat format,
                 VkImageUsageFlags usage, std::uint32_t levels)
    : device_(std::move(device)), levels_(std::max<std::uint32_t>(levels, 1)), format_(format), width_(width),
      height_(height) {
  VkDevice dev = device_->device();
  const VkImageCreateInfo ici =
      image_info(width, height, format, levels_, VK_IMAGE_TILING_OPTIMAL, usage, VK_IMAGE_LAYOUT_UNDEFINED);
  check(vkCreateImage(dev, &ici, nullptr, &image_), "texture");
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(dev, image_, &req);
  VkMemoryAllocateInfo mai{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  mai.memoryTypeIndex = device_->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  check(vkAllocateMemory(dev, &mai, nullptr, &memory_), "texture memory");
  check(vkBindImageMemory(dev, image_, memory_, 0), "texture memory");
  VkImageViewCreateInfo vci{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = image_;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {aspect_of(format), 0, levels_, 0, 1};
  check(vkCreateImageView(dev, &vci, nullptr, &view_), "texture view");
}

Texture::~Texture() {
  VkDevice dev = device_->device();
  vkDestroyImageView(dev, view_, nullptr);
  vkDestroyImage(dev, image_, nullptr);
  vkFreeMemory(dev, memory_, nullptr);
}

// Moves every level to a new layout, with a barrier that makes all earlier writes visible to all
// later work; this is broad but suits any use. The tracked layout changes when the command is
// recorded, not when it runs, so command buffers that touch the same texture must be submitted in
// the order they were recorded.
void Texture::transition(VkCommandBuffer cb, VkImageLayout to) {
  VkImageMemoryBarrier2 b{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.oldLayout = layout;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image_;
  b.subresourceRange = {aspect_of(format_), 0, levels_, 0, 1};
  VkDependencyInfo di{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  di.imageMemoryBarrierCount = 1;
  di.pImageMemoryBarriers = &b;
  vkCmdPipelineBarrier2(cb, &di);
  layout = to;
}

// Fills all levels with one copy command, for colour formats of four bytes a texel. An 8x4 texture
// with three levels takes 128, 32 and 8 bytes at offsets 0, 128 and 160, so 168 in total. If a
// level is missing or too short, it returns without touching the texture; longer data is cut to
// the level's size.
void Texture::upload_levels(std::span<const std::vector<std::uint8_t>> levels, Buffer& staging) {
  if (levels.size() < levels_) return;
  std::vector<VkBufferImageCopy> copies;
  std::size_t total = 0;
  for (std::uint32_t m = 0; m < levels_; ++m) {
    // Each level halves the sides but never goes below one texel: an 8x2 texture is 2x1 at level
    // 2, where 2 >> 2 would give 0.
    const std::uint32_t w = std::max<std::uint32_t>(width_ >> m, 1), h = std::max<std::uint32_t>(height_ >> m, 1);
    if (levels[m].size() < 4ull * w * h) return;
    VkBufferImageCopy copy{};
    copy.bufferOffset = total;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, m, 0, 1};
    copy.imageExtent = {w, h, 1};
    copies.push_back(copy);
    total += 4ull * w * h;
  }
  // Reserve first, since growing the buffer replaces the pointer that data() returns.
  staging.reserve(total);
  for (std::uint32_t m = 0; m < levels_; ++m)
    std::memcpy(static_cast<std::uint8_t*>(staging.data()) + copies[m].bufferOffset, levels[m].data(),
                4ull * copies[m].imageExtent.width * copies[m].imageExtent.height);
  device_->run_commands([&](VkCommandBuffer cb) {
    layout = VK_IMAGE_LAYOUT_UNDEFINED;  // every texel of every level is replaced
    transition(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkCmdCopyBufferToImage(cb, staging.handle(), image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<std::uint32_t>(copies.size()), copies.data());
    transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
}

// Blocks until the copy is done, so the same staging buffer can serve one texture after another.
void Texture::upload(std::span<const std::uint8_t> texels, Buffer& staging) {
  device_->run_commands([&](VkCommandBuffer cb) { record_upload(cb, texels, staging); });
}

// The memcpy happens now, but the GPU reads the staging buffer only when the commands run. It must
// stay unchanged until then: two uploads recorded through one staging buffer would both read the
// second one's texels. The span has to cover the whole of level 0.
void Texture::record_upload(VkCommandBuffer cb, std::span<const std::uint8_t> texels, Buffer& staging) {
  staging.reserve(texels.size());
  std::memcpy(staging.data(), texels.data(), texels.size());
  record_staged_upload(cb, staging);
}

// For callers that have already filled the staging buffer, with tightly packed rows starting at
// offset 0. Only level 0 is written, while the change from the undefined layout discards every
// level, so this suits textures with a single one.
void Texture::record_staged_upload(VkCommandBuffer cb, Buffer& staging) {
  layout = VK_IMAGE_LAYOUT_UNDEFINED;  // every texel is replaced
  transition(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkBufferImageCopy copy{};
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {width_, height_, 1};
  vkCmdCopyBufferToImage(cb, staging.handle(), image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Copies level 0 into a buffer that must already be large enough; nothing is reserved here. The
// texture then returns to the layout it had, except that one in the undefined layout stays a
// transfer source, because Vulkan does not allow a transition back to undefined.
void Texture::record_copy_out(VkCommandBuffer cb, Buffer& out) {
  const VkImageLayout back = layout;
  transition(cb, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkBufferImageCopy copy{};
  copy.imageSubresource = {aspect_of(format_), 0, 0, 1};
  copy.imageExtent = {width_, height_, 1};
  vkCmdCopyImageToBuffer(cb, image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out.handle(), 1, &copy);
  // The texels are for the host to read once the submission is done.
  VkMemoryBarrier2 host{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  // Waiting on the fence alone does not make the copied bytes visible to the host; this barrier
  // does.
  host.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  host.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  VkDependencyInfo di{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  di.memoryBarrierCount = 1;
  di.pMemoryBarriers = &host;
  vkCmdPipelineBarrier2(cb, &di);
  if (back != VK_IMAGE_LAYOUT_UNDEFINED) transition(cb, back);
}

// Gives 0 for a format not listed, which read_back turns into an exception.
std::uint32_t texel_bytes(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8_UNORM: return 1;
    case VK_FORMAT_R8G8_UNORM:
    case VK_FORMAT_R16_UINT: return 2;
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_R8G8B8A8_UINT:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_R32_UINT:
    case VK_FORMAT_D32_SFLOAT: return 4;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
    default: return 0;
  }
}

// Blocks and returns level 0 with its rows packed. The buffer is only working space that can be
// reused between calls.
std::vector<std::uint8_t> Texture::read_back(Buffer& out) {
  const std::uint32_t texel = texel_bytes(format_);
  if (texel == 0) throw std::invalid_argument(fmt::format("read back: no texel size for format {}", static_cast<int>(format_)));
  // Widened before multiplying: 32768 x 32768 texels of four bytes are 2^32 bytes, which would
  // wrap to 0 in 32 bits.
  const VkDeviceSize bytes = VkDeviceSize{texel} * width_ * height_;
  out.reserve(bytes);
  device_->run_commands([&](VkCommandBuffer cb) { record_copy_out(cb, out); });
  return {out.data(), out.data() + bytes};
}

// Makes a sampled image whose texels the host writes in place, with no staging copy. Null means
// the adapter can't do this for the format, has no memory that is both device-local and
// host-visible, or refused the image, so the caller needs another way to upload. Failures after
// that point throw.
std::unique_ptr<MappedTexture> MappedTexture::create(std::shared_ptr<Device> device, std::uint32_t width,
                                                     std::uint32_t height, VkFormat format) {
  VkFormatProperties features;
  vkGetPhysicalDeviceFormatProperties(device->physical(), format, &features);
  if ((features.linearTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) == 0) return nullptr;
  VkDevice dev = device->device();
  std::unique_ptr<MappedTexture> t(new MappedTexture());
  t->device_ = std::move(device);
  t->width_ = width;
  t->height_ = height;
  // Linear tiling gives the rows an order in memory that the host can address. The preinitialized
  // layout, unlike the undefined one, lets the first transition keep what is already in memory.
  const VkImageCreateInfo ici = image_info(width, height, format, 1, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_SAMPLED_BIT,
                                           VK_IMAGE_LAYOUT_PREINITIALIZED);
  if (vkCreateImage(dev, &ici, nullptr, &t->image_) != VK_SUCCESS) {
    t->image_ = VK_NULL_HANDLE;
    return nullptr;
  }
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(dev, t->image_, &req);
  VkPhysicalDeviceMemoryProperties mp;
  vkGetPhysicalDeviceMemoryProperties(t->device_->physical(), &mp);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                       VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // The type count stands for "not found", and the loop stops at the first match.
  std::uint32_t type = mp.memoryTypeCount;
  for (std::uint32_t i = 0; i < mp.memoryTypeCount && type == mp.memoryTypeCount; ++i)
    if ((req.memoryTypeBits & (1u << i)) != 0 && (mp.memoryTypes[i].propertyFlags & wanted) == wanted) type = i;
  if (type == mp.memoryTypeCount) return nullptr;
  VkMemoryAllocateInfo mai{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  mai.memoryTypeIndex = type;
  check(vkAllocateMemory(dev, &mai, nullptr, &t->memory_), "texture memory");
  check(vkBindImageMemory(dev, t->image_, t->memory_, 0), "texture memory");
  check(vkMapMemory(dev, t->memory_, 0, VK_WHOLE_SIZE, 0, &t->mapped_), "texture map");
  const VkImageSubresource level{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
  VkSubresourceLayout rows;
  vkGetImageSubresourceLayout(dev, t->image_, &level, &rows);
  // The pointer now leads to the first texel instead of the start of the memory. Rows may be
  // padded, so writers must step by the row pitch: 100 texels of four bytes fill 400 bytes, but
  // the next row might begin at 512.
  t->mapped_ = static_cast<std::uint8_t*>(t->mapped_) + rows.offset;
  t->row_pitch_ = rows.rowPitch;
  VkImageViewCreateInfo vci{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = t->image_;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  check(vkCreateImageView(dev, &vci, nullptr, &t->view_), "texture view");
  // Into the general layout once; host writes need no layout change after.
  t->device_->run_commands([&](VkCommandBuffer cb) {
    VkImageMemoryBarrier2 b{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    b.srcAccessMask = VK_ACCESS_2_HOST_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t->image_;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo di{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cb, &di);
  });
  return t;
}

// The checks matter because create can give up when the image exists but its memory and view do
// not. Freeing the memory also ends its mapping.
MappedTexture::~MappedTexture() {
  VkDevice dev = device_->device();
  if (view_ != VK_NULL_HANDLE) vkDestroyImageView(dev, view_, nullptr);
  if (image_ != VK_NULL_HANDLE) vkDestroyImage(dev, image_, nullptr);
  if (memory_ != VK_NULL_HANDLE) vkFreeMemory(dev, memory_, nullptr);
}

// Fills in the fixed state the app's pipelines share: triangle lists, no culling, one sample and
// no render pass. The state holds spans, so what they point at must live until this returns.
// Formats and blends need the same number of entries, one for each colour target. The result is
// returned unchecked so that callers can free their shader modules before they throw.
VkResult create_triangle_pipeline(VkDevice device, const TrianglePipelineState& state, VkPipeline* pipeline) {
  VkVertexInputBindingDescription binding{0, state.vertex_stride, VK_VERTEX_INPUT_RATE_VERTEX};
  VkPipelineVertexInputStateCreateInfo vi{.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vi.vertexBindingDescriptionCount = state.attributes.empty() ? 0 : 1;  // none for a shader without inputs
  vi.pVertexBindingDescriptions = &binding;
  vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(state.attributes.size());
  vi.pVertexAttributeDescriptions = state.attributes.data();
  VkPipelineInputAssemblyStateCreateInfo ia{.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo vp{.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed here. The rectangles are dynamic, so set_viewport or the like has to
  // be recorded before drawing.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineColorBlendStateCreateInfo cb{.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  cb.attachmentCount = static_cast<std::uint32_t>(state.blends.size());
  cb.pAttachments = state.blends.data();
  std::vector<VkDynamicState> dynamic{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  dynamic.insert(dynamic.end(), state.extra_dynamic.begin(), state.extra_dynamic.end());
  VkPipelineDepthStencilStateCreateInfo depth{.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  depth.depthTestEnable = VK_TRUE;
  depth.depthWriteEnable = state.depth_write ? VK_TRUE : VK_FALSE;
  depth.depthCompareOp = state.depth_compare;
  // With both values at zero the bias stays disabled.
  if (state.depth_bias_constant != 0.0f || state.depth_bias_slope != 0.0f) {
    rs.depthBiasEnable = VK_TRUE;
    rs.depthBiasConstantFactor = state.depth_bias_constant;
    rs.depthBiasSlopeFactor = state.depth_bias_slope;
  }
  VkPipelineDynamicStateCreateInfo ds{.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  ds.dynamicStateCount = static_cast<std::uint32_t>(dynamic.size());
  ds.pDynamicStates = dynamic.data();
  VkPipelineRenderingCreateInfo rendering{.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(state.formats.size());
  rendering.pColorAttachmentFormats = state.formats.data();
  rendering.depthAttachmentFormat = state.depth_format;
  VkGraphicsPipelineCreateInfo gci{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gci.pNext = &rendering;
  gci.stageCount = static_cast<std::uint32_t>(state.stages.size());
  gci.pStages = state.stages.data();
  gci.pVertexInputState = &vi;
  gci.pInputAssemblyState = &ia;
  gci.pViewportState = &vp;
  gci.pRasterizationState = &rs;
  gci.pMultisampleState = &ms;
  gci.pColorBlendState = &cb;
  // Without a depth format the depth settings above are ignored.
  if (state.depth_format != VK_FORMAT_UNDEFINED) gci.pDepthStencilState = &depth;
  gci.pDynamicState = &ds;
  gci.layout = state.layout;
  return vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gci, nullptr, pipeline);
}

// Takes the state by value because it replaces the stages with its own two, both entered at
// "main". The modules are needed only during creation and are destroyed whatever the result; if
// the fragment module fails, the vertex module is freed before the exception goes on.
VkResult create_triangle_pipeline(VkDevice device, std::span<const std::uint32_t> vertex_code,
                                  std::span<const std::uint32_t> fragment_code, TrianglePipelineState state,
                                  VkPipeline* pipeline) {
  VkShaderModule vs = create_shader_module(device, vertex_code);
  VkShaderModule fs = VK_NULL_HANDLE;
  try {
    fs = create_shader_module(device, fragment_code);
  } catch (...) {
    vkDestroyShaderModule(device, vs, nullptr);
    throw;
  }
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vs, "main",
               nullptr};
  stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fs, "main",
               nullptr};
  state.stages = stages;
  const VkResult r = create_triangle_pipeline(device, state, pipeline);
  vkDestroyShaderModule(device, vs, nullptr);
  vkDestroyShaderModule(device, fs, nullptr);
  return r;
}

// Builds a pipeline with one descriptor set layout, one colour target and no depth.
Pipeline::Pipeline(std::shared_ptr<Device> device, const PipelineDescription& desc) : device_(std::move(device)) {
  VkDevice dev = device_->device();
  VkDescriptorSetLayoutCreateInfo sli{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  sli.bindingCount = static_cast<std::uint32_t>(desc.bindings.size());
  sli.pBindings = desc.bindings.data();
  check(vkCreateDescriptorSetLayout(dev, &sli, nullptr, &set_layout_), "bind group layout");
  VkPipelineLayoutCreateInfo pli{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  pli.setLayoutCount = 1;
  pli.pSetLayouts = &set_layout_;
  check(vkCreatePipelineLayout(dev, &pli, nullptr, &layout_), "pipeline layout");

  VkShaderModule vs = create_shader_module(dev, desc.vertex_code);
  VkShaderModule fs = create_shader_module(dev, desc.fragment_code);
  std::vector<VkSpecializationMapEntry> entries;
  for (std::uint32_t i = 0; i < desc.specialization.size(); ++i) {
    // The position in the list is the constant's id, and each value takes four bytes: the third
    // has id 2 and offset 8. Only the fragment stage is given these constants.
    entries.push_back({i, i * 4u, 4});
  }
  VkSpecializationInfo spec{static_cast<std::uint32_t>(entries.size()), entries.data(),
                            desc.specialization.size() * 4, desc.specialization.data()};
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vs, "main",
               nullptr};
  stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fs, "main",
               entries.empty() ? nullptr : &spec};
  VkPipelineColorBlendAttachmentState blend{};
  blend.blendEnable = desc.alpha_blend ? VK_TRUE : VK_FALSE;
  // Expects colour that is not premultiplied: 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
  // Alpha uses a source factor of one, so drawing at 0.5 over an opaque target gives 0.5 + 0.5 and
  // the target stays opaque.
  blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  blend.colorBlendOp = VK_BLEND_OP_ADD;
  blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  blend.alphaBlendOp = VK_BLEND_OP_ADD;
  blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                         VK_COLOR_COMPONENT_A_BIT;
  TrianglePipelineState state;
  state.stages = stages;
  state.vertex_stride = desc.vertex_stride;
  state.attributes = desc.attributes;
  state.formats = std::span(&desc.colour_format, 1);
  state.blends = std::span(&blend, 1);
  state.layout = layout_;
  // The result is checked only after the modules are destroyed, since check may throw.
  VkResult r = create_triangle_pipeline(dev, state, &pipeline_);
  vkDestroyShaderModule(dev, vs, nullptr);
  vkDestroyShaderModule(dev, fs, nullptr);
  check(r, "pipeline");
}

Pipeline::~Pipeline() {
  VkDevice dev = device_->device();
  vkDestroyPipeline(dev, pipeline_, nullptr);
  vkDestroyPipelineLayout(dev, layout_, nullptr);
  vkDestroyDescriptorSetLayout(dev, set_layout_, nullptr);
}

// Starts at the bottom with a negative height, which turns Vulkan's downward y axis upward. With a
// height of 480, a clip-space y of 1 lands on row 0 and -1 on row 480. The scissor rectangle is in
// plain pixels and is not flipped.
void set_viewport(VkCommandBuffer cb, std::uint32_t width, std::uint32_t height) {
  VkViewport v{0.0f, static_cast<float>(height), static_cast<float>(width), -static_cast<float>(height), 0.0f, 1.0f};
  vkCmdSetViewport(cb, 0, 1, &v);
  VkRect2D s{{0, 0}, {width, height}};
  vkCmdSetScissor(cb, 0, 1, &s);
}

}  // namespace tw::gpu
