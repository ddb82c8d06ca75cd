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
  EXPECT_EQ((*png)[24], 8);  // bit depth in IHDR
  EXPECT_EQ((*png)[25], 6);  // colour type in IHDR
}

TEST(ChunkPng, RefusesMismatchedSizes) {
  EXPECT_FALSE(encode_png_rgba(2, 2, Bytes(15)).has_value());
  EXPECT_FALSE(encode_png_rgba(0, 1, Bytes{}).has_value());
}

// The outside checker agrees: IHDR, IDAT, IEND and nothing else.
TEST(ChunkPng, PngcheckFindsOnlyTheThreeChunks) {
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "pngcheck is missing (tools/deps.sh installs it)";
    GTEST_SKIP() << "pngcheck is not installed";
  }
  testing::TempDir dir;
  Bytes pixels(64 * 32 * 4, 200);
  const auto png = encode_png_rgba(64, 32, pixels).value();
  const auto path = dir.path() / "c7800.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::string command = "pngcheck -v '" + path.string() + "' 2>&1";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  std::vector<std::string> found;
  for (std::size_t at = out.find("chunk "); at != std::string::npos; at = out.find("chunk ", at + 1))
    found.push_back(out.substr(at + 6, 4));
  EXPECT_EQ(found, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << out;
  EXPECT_NE(out.find("No errors"), std::string::npos) << out;
}

}  // namespace
}  // namespace tw::core::edit
