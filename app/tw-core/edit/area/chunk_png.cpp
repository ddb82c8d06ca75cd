/*
 * Turns pixels into PNG bytes in memory by two routes. RGBA and indexed pictures go through
 * libspng: a new encoder context gets the header, then for indexed pictures the palette and alpha,
 * and last the pixels, after which the finished buffer is copied out. The RGB route lays out a
 * zlib stream by hand and frames it with the chunk writer. No state outlives a call.
 */
#include "tw-core/edit/area/chunk_png.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "tw-core/digest/digest.hpp"

namespace tw::core::edit {
namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

EditError write_error(int code) { return {"PNG_WRITE", spng_strerror(code)}; }

// A writer into memory with the editor's settings.
EditResult<Context> make_encoder() {
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) return std::unexpected(EditError{"PNG_WRITE", "the PNG writer could not start"});
  // The filter constant is cast to int so that the three pairs share one type, as the braced list
  // needs. Output to a buffer must be chosen before encoding, or there is no buffer to fetch
  // afterwards.
  for (const auto& [option, value] : {std::pair{SPNG_ENCODE_TO_BUFFER, 1}, std::pair{SPNG_IMG_COMPRESSION_LEVEL, 6},
                                      std::pair{SPNG_FILTER_CHOICE, int{SPNG_FILTER_CHOICE_ALL}}}) {
    if (const int r = spng_set_option(ctx.get(), option, value); r != 0) return std::unexpected(write_error(r));
  }
  return ctx;
}

EditResult<Bytes> encode(spng_ctx* ctx, ByteSpan data) {
  if (const int r = spng_encode_image(ctx, data.data(), data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); r != 0)
    return std::unexpected(write_error(r));
  std::size_t length = 0;
  int error = 0;
  // libspng hands this buffer over to the caller, so both paths below free it.
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  if (buffer == nullptr || error != 0) {
    std::free(buffer);
    return std::unexpected(write_error(error));
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Bytes out(bytes, bytes + length);
  std::free(buffer);
  return out;
}

spng_ihdr header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type) {
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = depth;
  ihdr.color_type = colour_type;
  ihdr.interlace_method = SPNG_INTERLACE_NONE;
  return ihdr;
}

}  // namespace

std::optional<Bytes> encode_png_rgba(std::uint32_t width, std::uint32_t height, ByteSpan rgba) {
  // Widened to 64 bits first: 65536 by 65536 pixels would wrap to 0 in 32-bit arithmetic and match
  // an empty span.
  if (width == 0 || height == 0 || rgba.size() != std::uint64_t{width} * height * 4) return std::nullopt;
  auto ctx = make_encoder();
  if (!ctx) return std::nullopt;
  spng_ihdr ihdr = header(width, height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  if (spng_set_ihdr(ctx->get(), &ihdr) != 0) return std::nullopt;
  auto png = encode(ctx->get(), rgba);
  if (!png) return std::nullopt;
  return std::move(*png);
}

EditResult<Bytes> encode_png_indexed(const IndexedPicture& picture) {
  auto ctx = make_encoder();
  if (!ctx) return std::unexpected(ctx.error());
  spng_ihdr ihdr = header(picture.width, picture.height, picture.depth, SPNG_COLOR_TYPE_INDEXED);
  if (const int r = spng_set_ihdr(ctx->get(), &ihdr); r != 0) return std::unexpected(write_error(r));
  spng_plte plte{};
  // The entry array holds 256 colours, so a palette of 300 is cut to its first 256.
  plte.n_entries = static_cast<std::uint32_t>(std::min<std::size_t>(picture.palette.size(), 256));
  for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
    plte.entries[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2], 0};
  }
  if (const int r = spng_set_plte(ctx->get(), &plte); r != 0) return std::unexpected(write_error(r));
  // Without a tRNS chunk each palette entry is opaque; when the list is shorter than the palette,
  // the entries past its end are opaque too.
  if (!picture.alpha.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(std::min<std::size_t>(picture.alpha.size(), 256));
    for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i) trns.type3_alpha[i] = picture.alpha[i];
    if (const int r = spng_set_trns(ctx->get(), &trns); r != 0) return std::unexpected(write_error(r));
  }
  return encode(ctx->get(), picture.rows);
}

void write_png_chunk(Bytes& out, const PngChunkType& type, ByteSpan data) {
  const auto put_u32be = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put_u32be(static_cast<std::uint32_t>(data.size()));
  // Kept as an index, since the inserts may move the storage of out. For the same reason data must
  // not be a view into out.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  digest::Crc32 crc;
  crc.update(ByteSpan(out).subspan(type_at));
  put_u32be(crc.value());
}

Bytes encode_rgb_png(std::uint32_t width, std::uint32_t height, ByteSpan rgba) {
  const auto put_u32be = [](Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The picture data: each row a filter byte 0, then R, G, B of each pixel.
  const std::size_t row = 1 + std::size_t{width} * 3;
  Bytes picture;
  picture.reserve(row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    picture.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (std::size_t{y} * width + x) * 4;
      // A buffer shorter than the picture gives 0 for the absent bytes instead of a read past its
      // end.
      for (std::size_t c = 0; c < 3; ++c) picture.push_back(at + c < rgba.size() ? rgba[at + c] : 0);
    }
  }
  Bytes z = {0x78, 0x01};
  constexpr std::size_t kStoredBlock = 65535;
  std::size_t done = 0;
  // Runs at least once, so a picture with no rows still gets the final block that deflate
  // requires.
  do {
    const std::size_t n = std::min(kStoredBlock, picture.size() - done);
    const bool last = done + n == picture.size();
    // A stored block opens with a final bit and two zero type bits, padded to a byte. Its length
    // follows low byte first, then the complement: 18,659 is 0x48E3, so E3 48 1C B7.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), picture.begin() + static_cast<std::ptrdiff_t>(done), picture.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
  } while (done < picture.size());
  // Adler-32 of the uncompressed bytes, filter bytes included. b must take in the new a, and the
  // sum is stored high byte first, unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t v : picture) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  put_u32be(z, (b << 16) | a);

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32be(header, width);
  put_u32be(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  write_png_chunk(out, {'I', 'H', 'D', 'R'}, header);
  write_png_chunk(out, {'I', 'D', 'A', 'T'}, z);
  write_png_chunk(out, {'I', 'E', 'N', 'D'}, {});
  return out;
}

}  // namespace tw::core::edit
