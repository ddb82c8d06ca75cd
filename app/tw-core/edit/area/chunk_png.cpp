#include "tw-core/edit/area/chunk_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace tw::core::edit {

std::optional<Bytes> encode_png_rgba(std::uint32_t width, std::uint32_t height, ByteSpan rgba) {
  if (width == 0 || height == 0 || rgba.size() != std::uint64_t{width} * height * 4) return std::nullopt;
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) return std::nullopt;
  if (spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return std::nullopt;
  if (spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6) != 0) return std::nullopt;
  if (spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  ihdr.interlace_method = SPNG_INTERLACE_NONE;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    return std::nullopt;
  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (buffer == nullptr || error != 0) {
    std::free(buffer);
    return std::nullopt;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Bytes out(bytes, bytes + length);
  std::free(buffer);
  return out;
}

}  // namespace tw::core::edit
