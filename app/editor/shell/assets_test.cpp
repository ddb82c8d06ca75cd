/*
 * Checks header parsing against a table, then unpacking and lookup against a page compressed on
 * the spot, and finally the bundle linked into the program. The damaged cases are built from the
 * same good stream, so each differs from the working one in a single way.
 */
#include "editor/shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace tw::editor::shell {
namespace {

TEST(AcceptEncoding, Brotli) {
  struct Case {
    const char* header;
    bool br;
  };
  const Case cases[] = {
      {"br", true},
      {"gzip, deflate, br", true},
      {"gzip, deflate, br, zstd", true},
      {"BR", true},
      {"br;q=0.5", true},
      {"br;q=0", false},
      {"br ; q=0.000", false},
      {"gzip, deflate", false},
      {"", false},
      {"*", true},
      {"*;q=0", false},
      {"*, br;q=0", false},
      {"brotli", false},
  };
  for (const Case& c : cases) EXPECT_EQ(accepts_brotli(c.header), c.br) << c.header;
}

TEST(Assets, DecompressAndFind) {
  const std::string text = "<html>page</html>";
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(text.size()));
  // Goes in as the buffer's capacity and comes out as the bytes written, to which the buffer is
  // then cut.
  std::size_t size = compressed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, compressed.data()));
  compressed.resize(size);

  // The second entry holds half the stream, so decoding cannot finish. The third decodes fully to
  // 17 bytes but declares 18, so only the size comparison in decompress rejects it.
  const Asset assets[] = {{"/index.html", "text/html", compressed, text.size()},
                          {"/damaged.html", "text/html", std::span(compressed).first(size / 2), text.size()},
                          {"/short.html", "text/html", compressed, text.size() + 1}};
  ASSERT_EQ(find_asset(assets, "/index.html"), &assets[0]);
  // Paths match whole: a prefix of a stored path finds nothing.
  EXPECT_EQ(find_asset(assets, "/index"), nullptr);
  auto plain = decompress(assets[0]);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(std::string(plain->begin(), plain->end()), text);
  EXPECT_FALSE(decompress(assets[1]).has_value());
  EXPECT_FALSE(decompress(assets[2]).has_value());
}

TEST(Assets, TheEmbeddedBundleHasAnIndexPage) {
  const Asset* index = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  auto html = decompress(*index);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(std::string(html->begin(), html->end()).find("<html"), std::string::npos);
}

}  // namespace
}  // namespace tw::editor::shell
