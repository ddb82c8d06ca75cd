/*
 * Checks the header parser on patches built in memory: the smallest valid one, malformed ones,
 * metadata text, a damaged checksum and the JSON form. Most patches have an empty source and
 * target, which keeps each number to one byte and the offsets easy to follow. Malformed cases go
 * through both `parse_bps_header` and `inspect_bps`, which must give the same error text.
 */
#include "tw-core/bps/header.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/bps_reference.hpp"

namespace tw::core::bps {
namespace {

using testing::RawBpsPatch;

const Bytes kEmpty;

TEST(BpsHeader, SmallestPatchReadsWhole) {
  const Bytes patch = RawBpsPatch(0, 0).finish(kEmpty, kEmpty);
  // Four magic bytes, three one-byte numbers and 12 checksum bytes make 19, so the actions start
  // at 7.
  ASSERT_EQ(patch.size(), 19u);
  auto h = parse_bps_header(patch);
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->actions_start, 7u);
  // The patch CRC is compared with itself here; the next check covers it, over the 15 bytes before
  // the stored value.
  EXPECT_EQ(h->info, (BpsInfo{19, 0, 0, "", "00000000", "00000000", h->info.patch_crc32, true}));
  EXPECT_EQ(h->info.patch_crc32, crc32_hex(ByteSpan(patch).first(15)));
}

TEST(BpsHeader, RefusesMalformedHeaders) {
  const Bytes good = RawBpsPatch(0, 0).finish(kEmpty, kEmpty);
  Bytes other_magic = good;
  other_magic[3] = '2';
    struct Case {
    const char* name;
    Bytes patch;
    const char* error;
  };
  const Case cases[] = {
      {"18 bytes", Bytes(good.begin(), good.end() - 1), "not a BPS patch (no BPS1 header)"},
      {"other magic", other_magic, "not a BPS patch (no BPS1 header)"},
      {"numbers to the end", [] {
         // The source size takes nine bytes up to the first 0x80 and the target size is the second
         // 0x80. The metadata size then meets only bytes without the end bit.
         Bytes p{'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80};
         p.resize(19, 0x00);  // the metadata size never ends
         return p;
       }(),
       "the patch ends inside a number"},
      {"huge source size", [] {
         // The first nine bytes and their carries bring the value to 2^64 - 1, the largest that
         // fits. A last byte of 0x80 would add nothing; 0x81 adds 2^63 and overflows.
         Bytes p{'B', 'P', 'S', '1', 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81};
         p.resize(30, 0x80);
         return p;
       }(),
       "a number in the patch overflows"},
      // metadata may reach into the checksums but not past the patch
      {"metadata past the end", RawBpsPatch::declaring_metadata(0, 0, 13).finish_with(0, 0, 0),
       "the metadata runs past the end"},
      {"metadata of 2^64 - 1", RawBpsPatch::declaring_metadata(0, 0, UINT64_MAX).finish_with(0, 0, 0),
       "the metadata runs past the end"},
  };
  for (const auto& c : cases) {
    auto h = parse_bps_header(c.patch);
    ASSERT_FALSE(h) << c.name;
    EXPECT_EQ(h.error(), c.error) << c.name;
    EXPECT_EQ(inspect_bps(c.patch).error(), c.error) << c.name;
  }
  // 12 metadata bytes overlapping all of the checksums are still in bounds.
  auto overlapping = parse_bps_header(RawBpsPatch::declaring_metadata(0, 0, 12).finish_with(0, 0, 0));
  ASSERT_TRUE(overlapping) << overlapping.error();
  // Metadata starts at 7 and 7 + 12 is 19, the patch's full length; the refused case of 13 would
  // end at 20.
  EXPECT_EQ(overlapping->actions_start, overlapping->info.size);
}

TEST(BpsHeader, MetadataIsTrimmedLossyText) {
  struct Case {
    std::string stored;
    std::string read;
  };
  // The invalid byte 0xFF becomes U+FFFD, which is not white space, so trimming keeps it even when
  // it stands alone between spaces.
  const Case cases[] = {
      {"{\"a\":1}\n\n  ", "{\"a\":1}"},
      {"\t\r\n notes \xC2\xA0\xE3\x80\x80", "notes"},  // NBSP and ideographic space are white space
      {"caf\xC3\xA9 \xFF end", "caf\xC3\xA9 \xEF\xBF\xBD end"},
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},  // zero-width space is not white space
      {" \xFF ", "\xEF\xBF\xBD"},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    auto info = inspect_bps(RawBpsPatch(0, 0, c.stored).finish(kEmpty, kEmpty));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->metadata, c.read);
  }
}

TEST(BpsHeader, DamagedOwnChecksumIsReportedNotRefused) {
  const Bytes source{1, 2, 3};
  const Bytes target{1, 2, 3, 4};
  const Bytes good = RawBpsPatch(3, 4, "note").source_read(3).target_read({4}).finish(source, target);
  Bytes bad = good;
  // The last byte belongs to the stored patch CRC, which doesn't cover itself, so only that value
  // and `patch_ok` may change.
  bad.back() ^= 0x01;
  auto a = inspect_bps(good);
  auto b = inspect_bps(bad);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->patch_ok);
  EXPECT_FALSE(b->patch_ok);
  EXPECT_NE(a->patch_crc32, b->patch_crc32);
  // With the two changed fields made equal, the comparison below shows that nothing else differs.
  b->patch_ok = true;
  b->patch_crc32 = a->patch_crc32;
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->source_crc32, crc32_hex(source));
  EXPECT_EQ(a->target_crc32, crc32_hex(target));
  EXPECT_EQ(a->source_size, 3u);
  EXPECT_EQ(a->target_size, 4u);
  EXPECT_EQ(a->metadata, "note");
}

TEST(BpsHeader, CrcTextAndJsonForm) {
  EXPECT_EQ(crc32_hex(Bytes{}), "00000000");
  const std::string text = "123456789";
  // "cbf43926" is the well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32_hex(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), "cbf43926");
  const BpsInfo info{100, 2, 3, "m", "0000abcd", "ffffffff", "00000001", false};
  EXPECT_EQ(json::to_text(info),
            R"({"size":100,"sourceSize":2,"targetSize":3,"metadata":"m","sourceCrc32":"0000abcd",)"
            R"("targetCrc32":"ffffffff","patchCrc32":"00000001","patchOk":false})");
}

}  // namespace
}  // namespace tw::core::bps
