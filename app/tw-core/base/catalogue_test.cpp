/*
 * Drives parse_bases_catalogue, check_catalogue_entry and the version functions with small
 * hand-made inputs and compares values, error codes and whole sentences. The JSON helpers nest:
 * file_json makes a file, entry_json an entry around files, catalogue_json a catalogue around
 * entries, and outcome turns the parsed result into one comparable string. The messages are
 * compared as text, so rewording an error in the parser means changing the tables here too.
 */
#include "tw-core/base/catalogue.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tw::core::base {
namespace {

// Has the length and the hex digits a digest needs, so an entry using it can fail only for the
// reason its test is about.
const std::string kSha(64, 'a');

std::string file_json(std::string_view name, std::string_view sha = kSha) {
  // The size is fixed at 3, which the total in the first test counts on. Doubled braces are how
  // fmt writes one literal brace.
  return fmt::format(R"({{"name":"{}","size":3,"sha256":"{}"}})", name, sha);
}

// One entry; `more` is spliced in after "path", `files` replaces the file list.
std::string entry_json(std::string_view id = "demo", std::string_view version = "2.0", std::string_view more = "",
                       std::string files = "") {
  // An empty string stands for the default pair of files, so this helper can't build an entry
  // whose file list is empty.
  if (files.empty()) files = file_json("base.json") + "," + file_json("base.bps");
  // `more` lands directly behind the closing quote of the path, so it has to bring its own leading
  // comma. The path stays demo/2.0/ whatever the id and version are; the parser doesn't ask them
  // to agree.
  return fmt::format(R"({{"id":"{}","version":"{}","path":"demo/2.0/"{},"files":[{}]}})", id, version, more, files);
}

// Several entries are passed as one text, with the caller writing the commas between them.
std::string catalogue_json(std::string_view entries) { return fmt::format(R"({{"version":1,"bases":[{}]}})", entries); }

// The span only borrows the text, so a temporary string is fine as an argument: it lives until the
// call has returned, and the catalogue holds strings of its own.
CommandResult<BasesCatalogue> parse(std::string_view text) {
  return parse_bases_catalogue(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Joins code and message, so one comparison pins down both.
std::string outcome(std::string_view text) {
  auto c = parse(text);
  return c ? std::string("read") : c.error().code + " " + c.error().message;
}

TEST(BasesCatalogue, ReadsEntriesWithTheirDefaultsAndLowersDigests) {
  const std::string upper(64, 'C');
  // The first entry shows that null counts as absent for the optional fields and that an unknown
  // field, "future", is passed over. The second takes the default file list and sets minApp.
  auto c = parse(catalogue_json(
      entry_json("demo", "2.0", R"(,"name":null,"summary":"S","published":null,"future":[1])",
                 file_json("base.json", upper)) +
      "," + entry_json("demo", "2.1", R"(,"minApp":"1.2")")));
  // Has to be an ASSERT: the lines after it dereference the result.
  ASSERT_TRUE(c) << c.error().message;
  ASSERT_EQ(c->bases.size(), 2u);
  const Published& first = c->bases[0];
  EXPECT_EQ(first.min_app, "0.0.0");
  EXPECT_FALSE(first.name);
  EXPECT_FALSE(first.published);
  EXPECT_EQ(first.summary, "S");
  EXPECT_EQ(first.files.at(0).sha256, std::string(64, 'c'));
  EXPECT_EQ(c->bases[1].min_app, "1.2");
  EXPECT_EQ(published_base_key(c->bases[1]), "demo@2.1");
  // Two default files of 3 bytes each.
  EXPECT_EQ(published_total_bytes(c->bases[1]), 6u);
  // An empty list is a valid catalogue, unlike a missing "bases" field, which the next test
  // expects to be refused.
  EXPECT_TRUE(parse(R"({"version":1,"bases":[]})")->bases.empty());
}

TEST(BasesCatalogue, RefusesWithTheExactCodesAndReasons) {
  const std::string bad = "BASES_BAD_CATALOGUE The bases catalogue doesn't read: ";
  struct Case {
    std::string text;
    std::string error;
    // Set where the message goes on with the JSON reader's own wording or position; only its
    // beginning is compared then.
    bool prefix = false;
  };
  // One byte over the 128 that the name rule allows.
  const std::string name129(129, 'a');
  const Case cases[] = {
      {"[]", bad + "it has no format version."},
      {"{}", bad + "it has no format version."},
      {R"({"version":"1","bases":[]})", bad + "it has no format version."},
      {R"({"version":1.0,"bases":[]})", bad + "it has no format version."},
      {R"({"version":-1,"bases":[]})", bad + "it has no format version."},
      {R"({"version":1} x)", bad + "it isn't JSON (", true},
      {"", bad + "it isn't JSON (", true},
      {R"({"version":2})",
       "BASES_CATALOGUE_NEWER The bases catalogue is format 2, and this Tarnwick reads format 1. Update Tarnwick to "
       "see its bases."},
      {R"({"version":0,"bases":[]})", bad + "format 0 isn't one Tarnwick knows."},
      {R"({"version":1})", bad + "missing field `bases`", true},
      {R"({"version":1,"bases":[{"id":"a"}]})", bad + "missing field", true},
      {catalogue_json(entry_json("demo", "2.0", R"(,"minApp":null)")), bad + "invalid type: null", true},
      {catalogue_json(R"({"id":"demo","version":"1","path":"p/","files":[{"name":"base.json","size":-1,"sha256":"x"}]})"),
       bad, true},
      {catalogue_json(entry_json("demo", "2.0", R"(,"minApp":"")")), bad + "demo@2.0's minApp \"\" isn't a version."},
      {catalogue_json(entry_json("demo", "2.0", R"(,"minApp":"one")")),
       bad + "demo@2.0's minApp \"one\" isn't a version."},
      {catalogue_json(entry_json() + "," + entry_json()), bad + "demo@2.0 is listed twice."},
      {catalogue_json(entry_json(".demo")),
       bad + "bases[0] needs an id and version of letters, digits, dots and dashes."},
      {catalogue_json(entry_json() + "," + entry_json("demo", "a/b")),
       bad + "bases[1] needs an id and version of letters, digits, dots and dashes."},
      {catalogue_json(entry_json(name129)), bad + "bases[0] needs an id and version of letters, digits, dots and dashes."},
      {catalogue_json(entry_json("demo", "")), bad + "bases[0] needs an id and version of letters, digits, dots and dashes."},
      {catalogue_json(entry_json("d e")), bad + "bases[0] needs an id and version of letters, digits, dots and dashes."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json") + "," + file_json("base.json"))),
       bad + "demo@2.0 lists a bad or repeated file name \"base.json\"."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json") + "," + file_json("a/b.bps"))),
       bad + "demo@2.0 lists a bad or repeated file name \"a/b.bps\"."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json") + "," + file_json(".."))),
       bad + "demo@2.0 lists a bad or repeated file name \"..\"."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("p.bps"))), bad + "demo@2.0 has no base.json."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json", std::string(63, 'a')))),
       bad + "demo@2.0 gives base.json a sha256 that isn't 64 hex digits."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json", std::string(65, 'a')))),
       bad + "demo@2.0 gives base.json a sha256 that isn't 64 hex digits."},
      {catalogue_json(entry_json("demo", "2.0", "", file_json("base.json", std::string(63, 'a') + "g"))),
       bad + "demo@2.0 gives base.json a sha256 that isn't 64 hex digits."},
  };
  for (const Case& c : cases) {
    const std::string got = outcome(c.text);
    if (c.prefix) {
      EXPECT_TRUE(got.starts_with(c.error)) << c.text << "\n" << got;
    } else {
      EXPECT_EQ(got, c.error) << c.text;
    }
  }
  // Keys compare as text: 1 and 1.0 are two versions.
  EXPECT_EQ(outcome(catalogue_json(entry_json("demo", "1") + "," + entry_json("demo", "1.0"))), "read");
  // Reader faults end in a full stop after their place.
  EXPECT_EQ(outcome(R"({"version":1})"), bad + "missing field `bases` at line 1 column 13.");
}

TEST(BasesCatalogue, EntryNamesAndPaths) {
  // The longest name allowed, the counterpart of name129 above.
  const std::string name128(128, 'a');
  for (std::string_view id : {std::string_view(name128), std::string_view("-x"), std::string_view("a.b_c+d")}) {
    EXPECT_EQ(outcome(catalogue_json(entry_json(id))), "read") << id;
  }
  // Calls the entry check directly, so the answer is the bare sentence without the code and the
  // catalogue prefix. The label "x" doesn't appear in it, because the id and version are good and
  // name the entry.
  auto with_path = [](std::string_view path) {
    Published p;
    p.id = "demo";
    p.version = "1";
    p.path = std::string(path);
    p.files = {{"base.json", 1, kSha}};
    return check_catalogue_entry(p, "x");
  };
  EXPECT_EQ(with_path("a/b/"), std::nullopt);
  // In turn: no ending slash, a leading slash, an empty folder name, ".", "..", nothing at all, a
  // backslash, and a folder beginning with a dot.
  for (std::string_view path : {"a/b", "/a/", "a//b/", "./", "a/../", "", "a\\b/", ".hidden/"}) {
    EXPECT_EQ(with_path(path), fmt::format("demo@1's path \"{}\" must be a relative folder ending in /.", path)) << path;
  }
}

TEST(Versions, Parse) {
  using V = Version;
  struct Case {
    std::string_view text;
    std::optional<V> version;
  };
  // Left-out parts are zero, and a lower-case "v" and surrounding white space are dropped,
  // including the UTF-8 forms of U+3000 and U+00A0. That literal is in two pieces because a hex
  // escape would otherwise swallow the digit 1 after it. Only the first hyphen starts the
  // pre-release, so "rc-1" stays whole, and an all-digit identifier becomes a number, 007 giving
  // 7. 18446744073709551615 is the largest 64-bit value; one more is refused, not wrapped.
  const Case cases[] = {
      {"1", V{1, 0, 0, {}}},
      {" v1.2 \t", V{1, 2, 0, {}}},
      {"\xE3\x80\x80" "1.2\xC2\xA0", V{1, 2, 0, {}}},
      {"01.002.0003", V{1, 2, 3, {}}},
      {"1.2.3-rc-1", V{1, 2, 3, {std::string("rc-1")}}},
      {"1.0.0-007", V{1, 0, 0, {std::uint64_t{7}}}},
      {"1.0.0-alpha.1+build.5", V{1, 0, 0, {std::string("alpha"), std::uint64_t{1}}}},
      {"18446744073709551615", V{18446744073709551615u, 0, 0, {}}},
      {"1.2.3.4", std::nullopt},
      {"V1.2", std::nullopt},
      {"1..2", std::nullopt},
      {"1.0.0-", std::nullopt},
      {"1.0.0-a..b", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.0.0-18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"1.x", std::nullopt},
      {"1.0.0-a_b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << c.text;
}

TEST(Versions, OrderAndFittingTheApplication) {
  using std::strong_ordering;
  struct Case {
    std::string_view a, b;
    std::optional<strong_ordering> order;
  };
  // Numeric identifiers compare as numbers, so 2 comes before 10, and they come before texts. When
  // one pre-release list begins another, the shorter is less, but having no pre-release at all
  // ranks above having one.
  const Case cases[] = {
      {"1.0.0-alpha", "1.0.0-alpha.1", strong_ordering::less},
      {"1.0.0-alpha.1", "1.0.0-beta", strong_ordering::less},
      {"1.0.0-2", "1.0.0-10", strong_ordering::less},
      {"1.0.0-2", "1.0.0-a", strong_ordering::less},
      {"1.0.0-rc.1", "1.0.0", strong_ordering::less},
      {"1.0.0", "1.0.0-rc.1", strong_ordering::greater},
      {"1.10", "1.9", strong_ordering::greater},
      {"1.2.3+a", "1.2.3+b", strong_ordering::equal},
      {"1.0.0-07", "1.0.0-7", strong_ordering::equal},
      {"1.0.0-ab", "1.0.0-abc", strong_ordering::less},
      {"2", "1.99.99", strong_ordering::greater},
      {"x", "1", std::nullopt},
      {"1", "x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;

  // A pre-release of a later version still fits: 1.1.0-beta is above 1.0 by its minor number,
  // while 1.0.0-beta is below 1.0.
  const struct {
    std::string_view app, min_app;
    bool fits;
  } fits[] = {{"0.9.9", "1.0", false},   {"1.0.0", "1.0", true},  {"1.1.0-beta", "1.0", true},
              {"1.0.0-beta", "1.0", false}, {"x", "1.0", false},  {"1.0.0", "y", false},
              {"0.0.1", "0.0.0", true}};
  for (const auto& f : fits) {
    Published p;
    p.min_app = std::string(f.min_app);
    EXPECT_EQ(fits_app(p, f.app), f.fits) << f.app << " against " << f.min_app;
  }
  // The default minApp of 0.0.0 admits every release, but a pre-release of 0.0.0 itself sorts
  // below it.
  EXPECT_TRUE(fits_app(Published{}, "0.0.0"));
  EXPECT_FALSE(fits_app(Published{}, "0.0.0-dev"));
}

}  // namespace
}  // namespace tw::core::base
