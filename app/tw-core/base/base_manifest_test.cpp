/*
 * Reads manifests from JSON text and checks the defaults, the unknown keys and the exact error
 * texts. The error positions are part of what is compared.
 */
#include "tw-core/base/base_manifest.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"

namespace tw::core::base {
namespace {

// The unknown key "future" must be skipped without an error, while free-form keys under "profile"
// are kept and can be looked up.
TEST(BaseManifest, ReadsTheDocumentWithItsDefaults) {
  auto m = json::from_text<BaseManifest>(R"({
    "id": "brimvale", "version": "1.2", "name": null,
    "source": {"serial": "SLUS-00811", "crc32": "ABCDEF01", "sectors": 300000},
    "patch": {"bps": "base.bps", "targetSha1": "00"},
    "layout": {"newAreaFirst": 1400},
    "reserved": {"flags": ["0x300-0x30F"]},
    "profile": {"tier2Ext": 1, "exeLayout": {"exeSha1": "x"}},
    "future": [1, 2]
  })");
  ASSERT_TRUE(m) << m.error().to_string();
  EXPECT_EQ(base_key(*m), "brimvale@1.2");
  EXPECT_FALSE(m->name.has_value());
  EXPECT_EQ(m->layout.new_area_first, 1400u);
  EXPECT_EQ(m->reserved.flags, std::vector<std::string>{"0x300-0x30F"});
  EXPECT_TRUE(m->reserved.chunks.empty());
  EXPECT_TRUE(m->released.flags.empty());
  EXPECT_FALSE(m->boot.has_value());
  EXPECT_EQ(m->profile.at("tier2Ext").as_u64(), 1u);
  EXPECT_NE(m->profile.at("exeLayout").find("exeSha1"), nullptr);
}

TEST(BaseManifest, RefusesNullWhereNoneIsAllowed) {
  // The columns expected below count these 109 characters: "reserved":null adds 15, so its error
  // is at column 124. Any edit to this text moves them all.
  const std::string head =
      R"({"id":"b","version":"1","source":{"serial":"s","crc32":"c","sectors":1},"patch":{"bps":"p","targetSha1":"t"},)";
  struct Case {
    std::string tail;
    std::string error;
  };
  const Case cases[] = {
      {R"("boot":null,"catalogues":{"flags":null}})", ""},
      {R"("reserved":null})", "invalid type: null, expected struct BaseReserved at line 1 column 124"},
      {R"("reserved":{"flags":null}})", "invalid type: null, expected a sequence at line 1 column 133"},
      {R"("profile":null})", "invalid type: null, expected a map at line 1 column 123"},
      {R"("boot":{"x":1}})", "missing field `chunk` at line 1 column 123"},
  };
  for (const auto& c : cases) {
    auto m = json::from_text<BaseManifest>(head + c.tail);
    // An empty expected error stands for a document that must be accepted.
    EXPECT_EQ(m ? std::string() : m.error().to_string(), c.error) << c.tail;
  }
  // `patch` is missing too, but only the first missing field is reported, at the closing brace in
  // column 24.
  EXPECT_EQ(json::from_text<BaseManifest>(R"({"id":"b","version":"1"})").error().to_string(),
            "missing field `source` at line 1 column 24");
}

}  // namespace
}  // namespace tw::core::base
