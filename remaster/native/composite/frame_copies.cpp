/*
 * Repeats the game's VRAM image moves on the pictures drawn at the target scale, so that a frame
 * the game copied or froze is also kept at that scale. Moves are matched by their source's origin
 * against the made frames in made_. Loading moves build and then shift a copy that lasts while
 * such moves are present; streamer moves take a whole frozen frame that lasts until its VRAM
 * changes or new moves replace it. update() follows both kinds before it hands out views, and move
 * keys stop the same moves from being applied twice.
 */
#include "native/composite/frame_copies.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::composite {
namespace {

constexpr VkImageUsageFlags kCopyUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// Packs x into the low half and y into the high half: (16, 256) gives 16777232. The 16-bit casts
// keep a negative x from spreading its sign into y's bits.
std::uint32_t origin_of(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint16_t>(x) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16;
}

// Copies `extent` texels from `from` at `src` into `to` at `dst`; both are
// left for sampling.
void copy_region(VkCommandBuffer cb, gpu::Texture& from, VkOffset3D src, gpu::Texture& to, VkOffset3D dst,
                 VkExtent3D extent) {
    // The two textures must differ, since one image cannot hold both transfer layouts at once. The
    // copy does no scaling or clipping, so callers check the extent first.
    from.transition(cb, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    to.transition(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = region.srcSubresource;
    region.srcOffset = src;
    region.dstOffset = dst;
    region.extent = extent;
    vkCmdCopyImage(cb, from.image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image(),
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    from.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    to.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

bool inside(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const VramRect& r) {
    return x >= r.x && y >= r.y && x + w <= r.x + std::int64_t{r.width} && y + h <= r.y + std::int64_t{r.height};
}

}  // namespace

// With fresh at 0 the tick is left out, so equal first moves compare equal in any frame; otherwise
// the same move at a later tick counts as a new one.
MoveKey move_key(const takeover::TakeoverFrame& frame, const takeover::ImageMove& first) {
    return {frame.fresh, frame.fresh != 0 ? frame.capture_tick : 0, first};
}

// FNV-1a taken over whole 16-bit pixels. Rectangles are cut at the 1024 x 512 edge, not wrapped,
// and a VRAM that is too short yields the bare offset basis.
std::uint64_t vram_rects_hash(std::span<const std::uint16_t> vram, std::span<const VramRect> rects) {
    std::uint64_t hash = core::edit::kFnvOffsetBasis;
    if (vram.size() < takeover::kVramPixels) return hash;
    for (const VramRect& r : rects)
        for (std::uint32_t y = r.y; y < std::min<std::uint32_t>(r.y + r.height, 512); ++y)
            for (std::uint32_t x = r.x; x < std::min<std::uint32_t>(r.x + r.width, 1024); ++x) {
                hash ^= vram[y * 1024 + x];
                hash *= core::edit::kFnvPrime;
            }
    return hash;
}

// Takes over `kept`: at the same size it comes back with its old texels, otherwise it is released
// and the new texture holds nothing defined until it is copied into.
std::unique_ptr<gpu::Texture> FrameCopies::texture(std::unique_ptr<gpu::Texture> kept, std::uint32_t width,
                                                   std::uint32_t height) {
    if (kept && kept->width() == width && kept->height() == height) return kept;
    return std::make_unique<gpu::Texture>(device_, width, height, VK_FORMAT_R8G8B8A8_UNORM, kCopyUsage);
}

void FrameCopies::follow_loading_moves(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                                       std::uint32_t width, std::uint32_t height) {
    if (frame.loading_moves.empty()) {
        copy_.reset();
        copy_key_.reset();
        return;
    }
    const MoveKey key = move_key(frame, frame.loading_moves.front());
    // Rendering the same moves again must not shift the strips a second time. The key is stored
    // before the moves are tried, so skipped ones are not retried under it.
    if (copy_key_ == key) return;
    copy_key_ = key;
    for (const takeover::ImageMove& move : frame.loading_moves) {
        const std::int64_t x = move.source[0], y = move.source[1], w = move.source[2], h = move.source[3];
        const auto made = made_.find(origin_of(move.source[0], move.source[1]));
        if (made != made_.end()) {
            const MadeFrame& e = made->second;
            if (e.scale != s || e.picture->width() != width || e.picture->height() != height) continue;
            // The picture starts right of the left margin. At scale 2 with margin 3, a 16 x 8
            // source takes columns 6 to 37, which fit a 44-wide picture.
            if (w <= 0 || h <= 0 || s * h > height || s * w + s * std::int64_t{e.margin} > width) continue;
            const auto cw = static_cast<std::uint32_t>(s * w), ch = static_cast<std::uint32_t>(s * h);
            FrameCopy copy;
            if (copy_) copy = std::move(*copy_);
            copy.texture = texture(std::move(copy.texture), cw, ch);
            copy.scratch = texture(std::move(copy.scratch), cw, ch);
            copy.rect = {move.dest_x, move.dest_y, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
            copy.scale = s;
            copy_region(cb, *e.picture, {static_cast<std::int32_t>(s * e.margin), 0, 0}, *copy.texture, {0, 0, 0},
                        {cw, ch, 1});
            copy_ = std::move(copy);
            continue;
        }
        if (!copy_ || w <= 0 || h <= 0) continue;
        FrameCopy& c = *copy_;
        // Both ends must lie within the copied rectangle, which also keeps the strip within the
        // scratch, a texture of the same size.
        if (!inside(x, y, w, h, c.rect) || !inside(move.dest_x, move.dest_y, w, h, c.rect)) continue;
        // The game moves a strip of its copy: through the scratch, so that
        // overlapping strips move whole.
        const std::int64_t k = c.scale;
        // Uses the scale the copy was made at, which may differ from this frame's. With the copy
        // at x 320 and scale 2, a strip from x 336 starts at texel 32.
        const VkExtent3D extent{static_cast<std::uint32_t>(k * w), static_cast<std::uint32_t>(k * h), 1};
        copy_region(cb, *c.texture,
                    {static_cast<std::int32_t>(k * (x - c.rect.x)), static_cast<std::int32_t>(k * (y - c.rect.y)), 0},
                    *c.scratch, {0, 0, 0}, extent);
        copy_region(cb, *c.scratch, {0, 0, 0}, *c.texture,
                    {static_cast<std::int32_t>(k * (move.dest_x - c.rect.x)),
                     static_cast<std::int32_t>(k * (move.dest_y - c.rect.y)), 0},
                    extent);
    }
}

void FrameCopies::follow_streamer_moves(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                                        std::uint32_t m, std::uint32_t width, std::uint32_t height) {
    // The margin's share of the width: scale 2 and margin 3 in 44 columns give 6 / 44, about
    // 0.136.
    const double ratio = static_cast<double>(s) * m / std::max<std::uint32_t>(width, 1);
    if (frame.streamer_moves.empty() ||
        (frozen_ && frozen_->key == move_key(frame, frame.streamer_moves.front()))) {
        // With no new moves the frozen frame stays, unlike the loading copy, until the VRAM under
        // its rectangles hashes differently. Without a full VRAM it is kept unchecked.
        if (frozen_ && frame.vram.size() == takeover::kVramPixels &&
            vram_rects_hash(frame.vram, frozen_->rects) != frozen_->hash)
            frozen_.reset();
        return;
    }
    for (const takeover::ImageMove& move : frame.streamer_moves) {
        const auto made = made_.find(origin_of(move.source[0], move.source[1]));
        if (made == made_.end()) continue;
        const MadeFrame& e = made->second;
        const double entry_ratio = static_cast<double>(s) * e.margin / std::max<std::uint32_t>(e.picture->width(), 1);
        // When both frames are fresh, the made one must be 1 to 6 ticks older: at tick 100, ticks
        // 94 to 99 pass. The order test comes first so the difference cannot go below zero.
        const bool recent = !(frame.fresh != 0 && e.fresh != 0) ||
                            (e.capture_tick < frame.capture_tick && frame.capture_tick - e.capture_tick <= 6);
        // The first source that names a made frame decides; if that frame does not fit, later
        // moves are not tried and the old frozen frame is dropped below.
        if (e.scale != s || !recent || e.picture->height() != height || std::abs(entry_ratio - ratio) >= 0.01) break;
        FrozenFrame f;
        if (frozen_) f.texture = std::move(frozen_->texture);
        f.texture = texture(std::move(f.texture), e.picture->width(), e.picture->height());
        copy_region(cb, *e.picture, {0, 0, 0}, *f.texture, {0, 0, 0}, {e.picture->width(), e.picture->height(), 1});
        f.key = move_key(frame, frame.streamer_moves.front());
        // Every move's destination is watched, not just the matched one's. A negative size becomes
        // 0 and adds no pixels to the hash.
        for (const takeover::ImageMove& d : frame.streamer_moves)
            f.rects.push_back({d.dest_x, d.dest_y, static_cast<std::uint16_t>(std::max<std::int16_t>(d.source[2], 0)),
                               static_cast<std::uint16_t>(std::max<std::int16_t>(d.source[3], 0))});
        f.hash = vram_rects_hash(frame.vram, f.rects);
        f.ratio = entry_ratio;
        frozen_ = std::move(f);
        return;
    }
    frozen_.reset();
}

FrameCopyBindings FrameCopies::update(VkCommandBuffer cb, const takeover::TakeoverFrame& frame, std::uint32_t s,
                                      std::uint32_t m, std::uint32_t width, std::uint32_t height) {
    follow_loading_moves(cb, frame, s, width, height);
    follow_streamer_moves(cb, frame, s, m, width, height);
    FrameCopyBindings out;
    if (copy_) {
        out.frame_copy = copy_->texture->view();
        out.copy_rect = {float(copy_->rect.x), float(copy_->rect.y), float(copy_->rect.width),
                         float(copy_->rect.height)};
    }
    const double ratio = static_cast<double>(s) * m / std::max<std::uint32_t>(width, 1);
    if (frozen_) {
        out.frozen = frozen_->texture->view();
        // A frozen frame made for another height or margin share stays bound but is flagged 0, so
        // it can show again once the target matches.
        const bool shown = frozen_->texture->height() == height && std::abs(frozen_->ratio - ratio) < 0.01;
        out.frozen_info = {shown ? 1.0f : 0.0f, float(width), float(height), 0.0f};
    } else {
        out.frozen_info = {0.0f, float(width), float(height), 0.0f};
    }
    return out;
}

}  // namespace tw::remaster::composite
