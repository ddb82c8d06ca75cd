#pragma once
// The two effects that copy a whole displayed frame through VRAM keep their
// native detail: every finished picture is kept under the display origin it
// was made for, and the game's image moves pick from them the battle
// transition's frame copy (loading-screen moves, followed as the game moves
// strips of its copy about) and the frozen frame the field shows while it
// streams (streamer moves; dropped as soon as the VRAM under it changes).
// The 2D layer samples them in place of the console's 15-bit texels.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "native/takeover/takeover.hpp"

namespace tw::remaster::composite {

struct MadeFrame {
    std::uint64_t fresh = 0;
    std::uint64_t capture_tick = 0;
    std::shared_ptr<gpu::Texture> picture;  // one of the compositor's three, not a copy
    std::uint32_t margin = 0;
    std::uint32_t scale = 1;
};

// The identity of a move list: the frame's fresh flag, its tick when fresh,
// and the first move.
struct MoveKey {
    std::uint64_t fresh = 0;
    std::uint64_t tick = 0;
    takeover::ImageMove first;
    friend bool operator==(const MoveKey&, const MoveKey&) = default;
};
[[nodiscard]] MoveKey move_key(const takeover::TakeoverFrame& frame, const takeover::ImageMove& first);

struct VramRect {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const VramRect&, const VramRect&) = default;
};

// 64-bit FNV-1a over the VRAM words under the rectangles, a word at a time,
// rows clipped to the VRAM.
[[nodiscard]] std::uint64_t vram_rects_hash(std::span<const std::uint16_t> vram, std::span<const VramRect> rects);

// What the 2D layer samples this frame: views are null where there is none.
struct FrameCopyBindings {
    VkImageView frame_copy = VK_NULL_HANDLE;
    std::array<float, 4> copy_rect{};  // x, y, width, height; width 0: none
    VkImageView frozen = VK_NULL_HANDLE;
    std::array<float, 4> frozen_info{};  // shown (1 or 0), W, H, 0
};

class FrameCopies {
public:
    explicit FrameCopies(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}

    // Before the frame's passes: follows the frame's moves, recording the
    // copies into `cb`, for targets of W x H at scale s and margin m.
    FrameCopyBindings update(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                             std::uint32_t m, std::uint32_t width, std::uint32_t height);
    // The frame's picture under its display origin (x | y << 16).
    void record(std::uint32_t origin, MadeFrame made) { made_[origin] = std::move(made); }

    [[nodiscard]] bool has_frame_copy() const { return copy_.has_value(); }
    [[nodiscard]] bool has_frozen_frame() const { return frozen_.has_value(); }
    [[nodiscard]] std::optional<VramRect> frame_copy_rect() const {
        return copy_ ? std::optional<VramRect>(copy_->rect) : std::nullopt;
    }

private:
    struct FrameCopy {
        VramRect rect;
        std::uint32_t scale = 1;
        std::unique_ptr<gpu::Texture> texture, scratch;
    };
    struct FrozenFrame {
        MoveKey key;
        std::vector<VramRect> rects;
        std::unique_ptr<gpu::Texture> texture;
        std::uint64_t hash = 0;
        double ratio = 0;
    };
    void follow_loading_moves(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                              std::uint32_t width, std::uint32_t height);
    void follow_streamer_moves(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                               std::uint32_t m, std::uint32_t width, std::uint32_t height);
    std::unique_ptr<gpu::Texture> texture(std::unique_ptr<gpu::Texture> kept, std::uint32_t width,
                                          std::uint32_t height);

    std::shared_ptr<gpu::Device> device_;
    std::map<std::uint32_t, MadeFrame> made_;
    std::optional<FrameCopy> copy_;
    std::optional<MoveKey> copy_key_;
    std::optional<FrozenFrame> frozen_;
};

}  // namespace tw::remaster::composite
