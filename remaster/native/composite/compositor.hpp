#pragma once
// The frame compositor: owns the native renderer's GPU objects and turns
// one game frame into one finished picture. The targets ("colour", "mask",
// "order", "depth") are s x (display + 2 margins) by s x display, with the
// scale lowered when they would pass the device's image limit (the result
// says so, for the overlay). The game's display picture is the background
// (or the background's clear colour when the game clears it), the native
// 3D is drawn over it, and the resolve writes one of three pictures in
// turn, so the one shown last is never the one being drawn.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "native/composite/frame_copies.hpp"
#include "native/composite/targets.hpp"
#include "native/draw/native3d/lit_pass.hpp"
#include "native/draw/native3d/pass.hpp"
#include "native/light/frame/frame_lighting.hpp"
#include "native/layer2d/gpu/pass.hpp"
#include "native/layer2d/layer_vertex.hpp"
#include "native/takeover/takeover.hpp"

namespace tw::remaster::composite {

struct RenderedFrame {
    std::shared_ptr<gpu::Texture> picture;  // RGBA 8-bit, left for sampling
    std::shared_ptr<gpu::Texture> mask;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t scale = 1;     // the scale drawn at
    bool scale_clamped = false;  // lower than asked: the device's image limit
};

class Compositor {
public:
    // Throws as the GPU base does when the device refuses. Where the
    // device's memory is device-local and host-visible both, the display
    // picture and the 2D layer's VRAM copy are written in place (unless
    // `in_place` is off), else uploaded through staging buffers.
    explicit Compositor(std::shared_ptr<gpu::Device> device, bool in_place = true);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The atlas a draw object's key names; kept for the compositor's life.
    void add_atlas(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
    [[nodiscard]] bool has_atlas(std::uint64_t key) const { return native_.has_atlas(key); }
    // A rectangle of a kept atlas written again; false when it cannot be.
    bool write_atlas_rect(std::uint64_t key, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height, std::span<const std::uint8_t> rgba) {
        return native_.write_atlas_rect(key, x, y, width, height, rgba);
    }
    // The frame copy and the frozen frame as the last frame left them.
    [[nodiscard]] const FrameCopies& frame_copies() const { return copies_; }
    // The mirrored pass's picture of the last frame that drew a reflection
    // (RGBA 16-bit float, half the target's size), null before one.
    [[nodiscard]] const gpu::Texture* mirrored_picture() const { return lit_.mirrored_target(); }
    // The device's largest 2D image side.
    [[nodiscard]] std::uint32_t max_dimension() const { return max_dimension_; }

    // One frame: the scene (or none) over the frame's display picture and
    // the 2D layer (or none) over both, ordered against the scene by
    // bucket, at `scale` with `margin` display pixels each side. The layer
    // must have been built at the scale drawn at (`drawn_scale`). Waits for
    // the GPU.
    // With `lighting` and a scene that carries its lit view, the scene is
    // drawn in the lit look, with a shadow pass when the lighting casts
    // shadows.
    RenderedFrame render(const draw::SceneDrawLists* scene, const takeover::TakeoverFrame& frame,
                         const layer2d::Layer2dOutput* layer, std::uint32_t scale, std::uint32_t margin,
                         const light::FrameLighting* lighting = nullptr);
    RenderedFrame render(const draw::SceneDrawLists* scene, const takeover::TakeoverFrame& frame,
                         std::uint32_t scale, std::uint32_t margin) {
        return render(scene, frame, nullptr, scale, margin);
    }
    // The scale a frame asked at `scale` is drawn at, the device's limit applied.
    [[nodiscard]] std::uint32_t drawn_scale(const takeover::TakeoverFrame& frame, std::uint32_t scale,
                                            std::uint32_t margin) const;

private:
    struct Targets;
    void make_targets(TargetSize size);
    std::shared_ptr<gpu::Device> device_;
    std::uint32_t max_dimension_ = 0;
    draw::NativeScenePass native_;
    draw::LitScenePass lit_;
    layer2d::Layer2dPass layer_;
    FrameCopies copies_;
    VkDescriptorSetLayout base_set_layout_ = VK_NULL_HANDLE, resolve_set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout base_layout_ = VK_NULL_HANDLE, resolve_layout_ = VK_NULL_HANDLE, order_layout_ = VK_NULL_HANDLE;
    VkPipeline base_pipeline_ = VK_NULL_HANDLE, resolve_pipeline_ = VK_NULL_HANDLE, order_pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet base_set_ = VK_NULL_HANDLE, resolve_set_ = VK_NULL_HANDLE, order_set_ = VK_NULL_HANDLE;
    gpu::Buffer staging_;
    // The frame's display picture: written in place where the device
    // allows, else uploaded from `staging_`.
    std::unique_ptr<gpu::MappedTexture> mapped_base_;
    std::unique_ptr<gpu::Texture> base_;
    std::unique_ptr<Targets> targets_;
    std::uint32_t picture_index_ = 0;
};

}  // namespace tw::remaster::composite
