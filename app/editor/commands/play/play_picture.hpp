#pragma once
// The running game's picture as a PNG file: the screenshot (640 x 480) and the
// save-state thumbnails (160 x 120).

#include <cstdint>
#include <optional>

#include "protocol/messages.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::editor::commands {

// The picture scaled to `width` x `height` in one pass: each target pixel is
// the rounded-down average of its box of whole source pixels (so enlarging
// repeats pixels), alpha 255; the aspect ratio is not kept. 8-bit RGBA PNG.
// None for a picture without pixels, pixels shorter than its size, or a
// failed encoding.
std::optional<core::Bytes> picture_png(const protocol::reply::Picture& picture, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace tw::editor::commands
