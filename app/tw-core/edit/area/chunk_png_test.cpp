/*
 * Checks the PNG writers from the outside: libspng reads their output back to pixels, a small
 * walker lists the chunk types, and pngcheck gives a second opinion where it is installed. The
 * chunk writer is tested on exact bytes and on a PNG put together by hand, and the RGB export by
 * stepping through its deflate blocks. Indexed pictures are not covered here.
 */
#include "tw-core/edit/area/chunk_png.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit {
namespace {

// An empty result means that the header or the pixels were refused. As RGBA8 is asked for, an RGB
// picture comes back with 255 in each fourth byte. w, h and colour_type are set once the header is
// read, even if the pixels then fail.
Bytes decode(const Bytes& png, std::uint32_t& w, std::uint32_t& h, std::uint8_t& colour_type) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return {};
  w = ihdr.width;
  h = ihdr.height;
  colour_type = ihdr.color_type;
  std::size_t size = 0;
  spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  Bytes out(size);
  if (spng_decode_image(ctx.get(), out.data(), out.size(), SPNG_FMT_RGBA8, 0) != 0) return {};
  return out;
}

// The chunk types of a PNG in file order.
std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  // Starts after the 8-byte signature. A step is the data length plus 12 for the length, type and
  // CRC, so an IHDR of 13 bytes moves it by 25.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    at += 12 + std::size_t{len};
  }
  return types;
}

TEST(ChunkPng, OnePixelRoundTrips) {
  const Bytes pixel = {1, 2, 3, 4};
  auto png = encode_png_rgba(1, 1, pixel);
  ASSERT_TRUE(png.has_value());
  std::uint32_t w = 0, h = 0;
  std::uint8_t type = 0;
  EXPECT_EQ(decode(*png, w, h, type), pixel);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(chunk_types(*png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(ChunkPng, OpaquePictureKeepsItsAlphaChannel) {
  Bytes pixels(256 * 256 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 7 / 3);
  auto png = encode_png_rgba(256, 256, pixels);
  ASSERT_TRUE(png.has_value());
  std::uint32_t w = 0, h = 0;
  std::uint8_t type = 0;
  EXPECT_EQ(decode(*png, w, h, type), pixels);
  EXPECT_EQ(type, 6);
  // Signature 8, chunk length and type 8, width and height 8: the depth is at byte 24.
  EXPECT_EQ((*png)[24], 8);  // bit depth in IHDR
  EXPECT_EQ((*png)[25], 6);  // colour type in IHDR
}

TEST(ChunkPng, RefusesMismatchedSizes) {
  EXPECT_FALSE(encode_png_rgba(2, 2, Bytes(15)).has_value());
  // A picture with no pixels needs no bytes, so the sizes agree here and only the check for a zero
  // side refuses it.
  EXPECT_FALSE(encode_png_rgba(0, 1, Bytes{}).has_value());
}

// The outside checker agrees: IHDR, IDAT, IEND and nothing else.
TEST(ChunkPng, PngcheckFindsOnlyTheThreeChunks) {
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) {
    const char* ci = std::getenv("CI");
    // With CI set to true an absent pngcheck fails the test; elsewhere the test is skipped.
    if (ci && std::string(ci) == "true") FAIL() << "pngcheck is missing (tools/deps.sh installs it)";
    GTEST_SKIP() << "pngcheck is not installed";
  }
  testing::TempDir dir;
  Bytes pixels(64 * 32 * 4, 200);
  const auto png = encode_png_rgba(64, 32, pixels).value();
  const auto path = dir.path() / "c7800.png";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // pngcheck opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::string command = "pngcheck -v '" + path.string() + "' 2>&1";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  std::vector<std::string> found;
  // The search text is 6 characters long and the four-letter type comes right after it.
  for (std::size_t at = out.find("chunk "); at != std::string::npos; at = out.find("chunk ", at + 1))
    found.push_back(out.substr(at + 6, 4));
  EXPECT_EQ(found, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << out;
  EXPECT_NE(out.find("No errors"), std::string::npos) << out;
}

TEST(PngChunk, LengthTypeDataAndCrc) {
  // The byte already in out shows that the chunk is appended and that its CRC leaves out what came
  // before.
  Bytes out{0x55};
  write_png_chunk(out, {'I', 'E', 'N', 'D'}, {});
  EXPECT_EQ(out, (Bytes{0x55, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
  Bytes ihdr;
  write_png_chunk(ihdr, {'I', 'H', 'D', 'R'}, Bytes(13, 0));
  ASSERT_EQ(ihdr.size(), 25u);
  EXPECT_EQ(Bytes(ihdr.begin(), ihdr.begin() + 4), (Bytes{0, 0, 0, 0x0D}));
}

// A PNG put together chunk by chunk (its one row deflated as a stored block)
// is read back by libspng.
TEST(PngChunk, ChunksMakeAPngAnotherReaderDecodes) {
  const Bytes row = {0, 9, 8, 7, 255, 1, 2, 3, 128};  // filter 0, two RGBA pixels
  // zlib header, final stored block, length 9 low byte first, then its complement F6 FF. The fixed
  // high bytes hold only for a row under 256 bytes.
  Bytes zlib = {0x78, 0x01, 0x01, static_cast<std::uint8_t>(row.size()), 0,
                static_cast<std::uint8_t>(~row.size()), 0xFF};
  zlib.insert(zlib.end(), row.begin(), row.end());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : row) a = (a + v) % 65521, b = (b + a) % 65521;
  const std::uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) zlib.push_back(static_cast<std::uint8_t>(adler >> shift));

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  write_png_chunk(png, {'I', 'H', 'D', 'R'}, Bytes{0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  write_png_chunk(png, {'I', 'D', 'A', 'T'}, zlib);
  write_png_chunk(png, {'I', 'E', 'N', 'D'}, {});
  std::uint32_t w = 0, h = 0;
  std::uint8_t type = 0;
  EXPECT_EQ(decode(png, w, h, type), Bytes(row.begin() + 1, row.end()));
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(chunk_types(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

}  // namespace
}  // namespace tw::core::edit

namespace tw::core::edit {
namespace {

// A 320 × 224 frame: 224 rows of 961 bytes, 215,264 bytes of picture data in
// three stored blocks of 65,535 and a last one of 18,659; read back by
// libspng and passed by pngcheck.
TEST(RgbPng, StoredBlocksOfTheFrame) {
  Bytes rgba(320 * 224 * 4);
  // A row is 1,280 bytes, and i * 7 comes round to the same byte after each one (8,960 is 35 *
  // 256). Adding the row number makes neighbouring rows differ, so swapped rows would show.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 1280);
  const Bytes png = encode_rgb_png(320, 224, rgba);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB
  // IDAT follows the 8-byte signature and the 25-byte IHDR chunk.
  const std::size_t idat = 8 + 25;
  const std::uint32_t length = (png[idat] << 24) | (png[idat + 1] << 16) | (png[idat + 2] << 8) | png[idat + 3];
  // zlib header 2, the picture data, 5 header bytes for each of four blocks, Adler-32 4: 215,290
  // in all.
  EXPECT_EQ(length, 2 + 215264 + 4 * 5 + 4);
  // Past the chunk's length and type and the zlib header, at the first block's header.
  std::size_t at = idat + 8 + 2;
  std::vector<std::pair<int, std::size_t>> blocks;
  for (int k = 0; k < 4; ++k) {
    const std::size_t n = png[at + 1] | (png[at + 2] << 8);
    EXPECT_EQ(n ^ 0xFFFF, static_cast<std::size_t>(png[at + 3] | (png[at + 4] << 8)));
    blocks.emplace_back(png[at], n);
    at += 5 + n;
  }
  EXPECT_EQ(blocks, (std::vector<std::pair<int, std::size_t>>{{0, 65535}, {0, 65535}, {0, 65535}, {1, 18659}}));
  std::uint32_t w = 0, h = 0;
  std::uint8_t type = 0;
  const Bytes back = decode(png, w, h, type);
  ASSERT_EQ(back.size(), rgba.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(back[i], i % 4 == 3 ? 255 : rgba[i]) << i;
  }
  // Here an absent pngcheck only leaves out this step, whatever CI says.
  if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
    testing::TempDir dir;
    const auto path = dir.path() / "frame.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(std::system(("pngcheck -q '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
}

}  // namespace
}  // namespace tw::core::edit
