#pragma once
// The "native 3D" draw of the original look: the packed scene drawn into
// the colour (all channels), mask (red only: native coverage) and order
// (red: bucket + 1) targets with a depth target tested less-or-equal and
// written. Each draw range samples its atlas, uploaded once per key and
// kept with its bind group; a key without one samples the 1 x 1 "blank"
// atlas. A run of at least `kPlainRunTriangles` untextured triangles
// within a range (by each triangle's first corner, whose flags it draws
// with) is drawn in order by shaders that read no atlas, texel coordinates
// or flags and never discard, so the depth test can run first: the same
// pixels. The vertices go into a buffer that only grows
// (the next power of two of the bytes, at least 256).

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "native/draw/native3d/pack.hpp"

namespace tw::remaster::draw {

inline constexpr VkFormat kColourFormat = VK_FORMAT_R8G8B8A8_UNORM;
inline constexpr VkFormat kMaskFormat = VK_FORMAT_R8G8_UNORM;
inline constexpr VkFormat kOrderFormat = VK_FORMAT_R32_SFLOAT;
inline constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

inline constexpr std::uint32_t kPlainRunTriangles = 16;

// One host draw of the native 3D: a stretch of a range's vertices and
// whether the untextured pipeline draws it.
struct NativeDraw {
    std::uint64_t atlas = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool plain = false;
    friend bool operator==(const NativeDraw&, const NativeDraw&) = default;
};

// The ranges split into draws, in order: each run of at least
// `kPlainRunTriangles` untextured triangles apart; empty ranges dropped.
[[nodiscard]] std::vector<NativeDraw> native_draws(const PackedScene& scene);

// The capacity a grow-only buffer takes for `bytes`: the next power of two, at least 256.
[[nodiscard]] VkDeviceSize grow_capacity(VkDeviceSize bytes);

class NativeScenePass {
public:
    // Throws as the GPU base does when the device refuses.
    explicit NativeScenePass(std::shared_ptr<gpu::Device> device);
    ~NativeScenePass();
    NativeScenePass(const NativeScenePass&) = delete;
    NativeScenePass& operator=(const NativeScenePass&) = delete;

    // Uploads an atlas (RGBA rows from the top) under `key` unless that key
    // has one already; an empty atlas is ignored. Outside any submission.
    void add_atlas(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
    [[nodiscard]] bool has_atlas(std::uint64_t key) const { return atlases_.contains(key); }
    // Writes a rectangle (RGBA rows of 4 x width bytes) into the atlas under
    // `key`; false when there is none, the rectangle is empty or leaves it,
    // or the texels are short. Outside any submission.
    bool write_atlas_rect(std::uint64_t key, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height, std::span<const std::uint8_t> rgba);

    // Writes the scene's vertices; before recording the frame's commands.
    void upload(const PackedScene& scene);
    // Inside a rendering begun on the colour, mask and order targets (in
    // that order) with the depth target: binds the pipeline and draws every
    // range of the uploaded scene with a count above 0. The viewport is the
    // caller's.
    void record(VkCommandBuffer cb) const;

    [[nodiscard]] VkDeviceSize vertex_capacity() const { return vertices_.size(); }
    // The "atlas" layout and the bind group a key draws with ("blank" when
    // the key has no atlas), for the lit look's passes.
    [[nodiscard]] VkDescriptorSetLayout atlas_layout() const { return set_layout_; }
    [[nodiscard]] VkDescriptorSet atlas_set(std::uint64_t key) const {
        const auto found = atlases_.find(key);
        return found == atlases_.end() ? blank_.set : found->second.set;
    }

private:
    struct AtlasEntry {
        std::unique_ptr<gpu::Texture> texture;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    VkDescriptorSet make_set(VkImageView view);
    std::shared_ptr<gpu::Device> device_;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipeline plain_pipeline_ = VK_NULL_HANDLE;  // untextured runs
    std::vector<VkDescriptorPool> pools_;
    std::uint32_t pool_left_ = 0;
    AtlasEntry blank_;
    std::map<std::uint64_t, AtlasEntry> atlases_;
    gpu::Buffer vertices_;
    std::vector<NativeDraw> draws_;
};

}  // namespace tw::remaster::draw
