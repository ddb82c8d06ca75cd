/*
 * Tests version parsing and ordering, the reading of minisign texts, and the verification of
 * signed files. The first tests need only strings. The MinisignFileTest cases use the installed
 * minisign program to make two key pairs and sign a small file in a temporary directory, then
 * check the result with the editor's own verifier. Messages are compared word for word, so
 * rewording an error means changing these tests too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/updater/minisign.hpp"
#include "editor/updater/semver.hpp"
#include "editor/updater/testing/minisign_tool.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::updater {
namespace {

namespace fs = std::filesystem;
namespace tool = testing;

TEST(SemVerTest, OrdersByPrecedence) {
  // Each version ranks strictly below the next.
  const std::vector<std::string> ordered{
      "0.1.9",         "0.1.27",     "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",       "1.0.1",         "1.10.0",           "2.0.0"};
  // Checking each neighbour in both directions also shows that compare is antisymmetric. Pairs
  // such as 0.1.9 and 0.1.27, or beta.2 and beta.11, would come out reversed if numbers were
  // compared as text.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    const auto a = parse_semver(ordered[i]);
    const auto b = parse_semver(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_EQ(compare(*a, *b), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(compare(*b, *a), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare(*parse_semver("v1.2.3+build.9"), *parse_semver("1.2.3")), std::strong_ordering::equal);
}

TEST(SemVerTest, RefusesWhatIsNotAVersion) {
  // Each text breaks one rule. For example, "-1.2.3" leaves nothing before the dash, "1.2.3-a..b"
  // has an empty identifier, and the last one has a major number too large for 64 bits.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                           "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

// The field must start a word, so "myversion:" does not count, and two fields give none rather
// than the first. A field with no value gives an empty string, which differs from no field at all.
TEST(MinisignTest, FindsTheOneVersionField) {
  EXPECT_EQ(signed_version("timestamp:1\tfile:x version:1.2.0"), "1.2.0");
  EXPECT_EQ(signed_version("version:1.2.0"), "1.2.0");
  EXPECT_EQ(signed_version("timestamp:1 file:x"), std::nullopt);
  EXPECT_EQ(signed_version("myversion:1.2.0"), std::nullopt);
  EXPECT_EQ(signed_version("version:1.2.0 version:1.3.0"), std::nullopt);
  EXPECT_EQ(signed_version("version:"), "");
}

TEST(MinisignTest, RefusesTextsThatAreNotKeysOrSignatures) {
  EXPECT_FALSE(parse_public_key("not base64!"));
  EXPECT_FALSE(parse_public_key(tool::to_base64("untrusted comment: x\n")));
  EXPECT_FALSE(parse_public_key(tool::to_base64("untrusted comment: x\nRWQ=\n")));
  EXPECT_FALSE(parse_signature("%%%"));
  EXPECT_FALSE(parse_signature(tool::to_base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")));
}

class MinisignFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tool::minisign_available()) GTEST_SKIP() << tool::kMinisignMissing;
    key = tool::make_key_pair(temp.path(), "release");
    other = tool::make_key_pair(temp.path(), "other");
    file = temp.path() / "tarnwick";
    std::ofstream(file, std::ios::binary) << "new program bytes\n";
  }

  // Signs with `signer` but always verifies with `key`, so passing `other` gives a well-formed
  // signature from the wrong key.
  std::expected<void, VerifyError> verify(const tool::KeyPair& signer, const std::string& comment, bool legacy,
                                          std::string_view version = "1.2.0") {
    const auto signature = parse_signature(tool::sign_file(signer, file, comment, legacy));
    EXPECT_TRUE(signature) << (signature ? "" : signature.error());
    return verify_file(*parse_public_key(key.public_base64), *signature, file, version);
  }

  core::testing::TempDir temp;
  tool::KeyPair key;
  tool::KeyPair other;
  fs::path file;
};

TEST_F(MinisignFileTest, AcceptsOnlyTheKeysSignatureForTheVersion) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "plain" : "pre-hashed");
    EXPECT_TRUE(verify(key, "timestamp:1 file:tarnwick version:1.2.0", legacy));
    const auto another_key = verify(other, "version:1.2.0", legacy);
    // Stops the test here if verification passed, because error() may not be read from an expected
    // that holds a value.
    ASSERT_FALSE(another_key);
    EXPECT_EQ(another_key.error().description, "the signature was made with another key");
    EXPECT_EQ(verify(key, "version:1.1.0", legacy).error().description,
              "the signature is for version 1.1.0, not 1.2.0");
    EXPECT_EQ(verify(key, "timestamp:1 file:tarnwick", legacy).error().description, "the signature names no version");
  }
}

TEST_F(MinisignFileTest, RefusesChangedBytesAndAForgedTrustedComment) {
  const auto signature = parse_signature(tool::sign_file(key, file, "version:1.1.0"));
  ASSERT_TRUE(signature);
  const PublicKey pk = *parse_public_key(key.public_base64);

  // The trusted comment rewritten to name the wanted version.
  std::string text = tool::read_file_text(fs::path(file).concat(".minisig"));
  const std::size_t at = text.find("version:1.1.0");
  ASSERT_NE(at, std::string::npos);
  // Replaces exactly the 13 characters of "version:1.1.0", leaving the signature lines as they
  // were.
  text.replace(at, 13, "version:1.2.0");
  const auto forged = parse_signature(tool::to_base64(text));
  ASSERT_TRUE(forged);
  // The file is still unchanged at this point, so the refusal can come only from the rewritten
  // comment.
  EXPECT_EQ(verify_file(pk, *forged, file, "1.2.0").error().description,
            "the trusted comment is not signed by the key");

  // The untouched signature names 1.1.0 and so does the call, which leaves the appended bytes as
  // the one thing wrong.
  std::ofstream(file, std::ios::binary | std::ios::app) << "tampered";
  EXPECT_EQ(verify_file(pk, *signature, file, "1.1.0").error().description, "the signature does not match the file");

  const auto missing = verify_file(pk, *signature, temp.path() / "absent", "1.1.0");
  EXPECT_EQ(missing.error().kind, VerifyFailure::Io);
}

}  // namespace
}  // namespace tw::editor::updater
