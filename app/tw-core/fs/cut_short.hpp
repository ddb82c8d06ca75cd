#pragma once
// Telling an image that is a release's disc cut short from one another tool
// patched or one that isn't raw.

#include <optional>

#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::fs {

// DISC_SHORT for an image whose start boots one of the releases and which
// holds fewer whole sectors than that release's disc, when `failure` (why the
// open stopped) comes of the missing end: the executable lies past the image,
// or the file table points past the image but fits the release's disc. With
// no failure (an image cut mid-sector) the shortness alone decides. None when
// the image is something else.
std::optional<CoreError> cut_short_error(const disc::DiscImage& image, const CoreError* failure);

// `DiscImage::open`, with a raw copy of a release's disc that stops inside a
// sector told as DISC_SHORT rather than DISC_NOT_RAW.
Result<disc::DiscImage> open_game_image(const std::filesystem::path& path);

}  // namespace tw::core::fs
