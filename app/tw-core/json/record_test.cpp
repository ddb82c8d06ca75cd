/*
 * Pins down how records described by a `json_record()` field list are read from JSON text, read
 * from a parsed value tree, and written back. Sample records carry the different field options,
 * and the tests pass them through `from_text`, `parse` with `from_value`, `to_text`, `to_value`
 * and `to_document`. Error sentences are compared word for word, and the text path also pins line
 * and column, so an edit to a sample string usually moves an expected number. The order of fields
 * in `json_record()` matters throughout: it fixes the places in the array form, which missing key
 * is named first, and the order of compact output.
 */
#include "tw-core/json/record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::core::json {
namespace {

// A small manifest-shaped document: nested records, a map of records, an
// optional written as null, an optional left out, a defaulted map.
struct BlobRef {
  std::string sha256;
  std::uint64_t bytes = 0;
  // In the object form a missing key and an explicit null both read as empty. The array form has
  // no such leniency: `["b",1]` fails with length 2 of 3, so the null has to be written out there.
  std::optional<std::uint32_t> sectors;

  static constexpr auto json_record() {
    // `omit_none` works on the writing side: an empty `sectors` leaves no key behind.
    // `Entry::sidecar` has no such option and is written as null, so the two optionals show both
    // behaviours.
    return record<BlobRef>("BlobRef", field("sha256", &BlobRef::sha256), field("bytes", &BlobRef::bytes),
                           field("sectors", &BlobRef::sectors, omit_none));
  }
  friend bool operator==(const BlobRef&, const BlobRef&) = default;
};

// Neither field has an option, so the record itself has no optional part; it is the
// `std::optional` around it in `Entry` that lets the whole object be absent or null.
struct SidecarRef {
  std::string sha256;
  std::string editor;

  static constexpr auto json_record() {
    return record<SidecarRef>("SidecarRef", field("sha256", &SidecarRef::sha256),
                              field("editor", &SidecarRef::editor));
  }
  friend bool operator==(const SidecarRef&, const SidecarRef&) = default;
};

struct Entry {
  std::vector<std::string> alias_group;
  BlobRef base;
  BlobRef current;
  std::optional<SidecarRef> sidecar;
  std::string origin;
  std::string created;
  std::string modified;
  // Absent means an empty map, but an explicit null is refused with "expected a map". As the last
  // field and a defaulted one, it may also be left off the array form, so seven elements are
  // enough where six are not.
  std::map<std::string, std::uint64_t> stats;

  // The JSON keys are given apart from the member names, as with `aliasGroup` for `alias_group`.
  // Moving a field here changes the array form and the error texts: an entry holding just
  // `aliasGroup` is reported as missing `base` because `base` is declared next.
  static constexpr auto json_record() {
    return record<Entry>("Entry", field("aliasGroup", &Entry::alias_group), field("base", &Entry::base),
                         field("current", &Entry::current), field("sidecar", &Entry::sidecar),
                         field("origin", &Entry::origin), field("created", &Entry::created),
                         field("modified", &Entry::modified), field("stats", &Entry::stats, defaulted));
  }
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Manifest {
  // The initial 1 does not stand in for a missing key. The field is not marked `defaulted`, so
  // `{}` fails with "missing field `schema`".
  std::uint32_t schema = 1;
  std::uint64_t rev = 0;
  std::uint64_t journal_seq = 0;
  std::string updated;
  std::map<std::string, Entry> entries;

  static constexpr auto json_record() {
    return record<Manifest>("Manifest", field("schema", &Manifest::schema), field("rev", &Manifest::rev),
                            field("journalSeq", &Manifest::journal_seq), field("updated", &Manifest::updated),
                            field("entries", &Manifest::entries));
  }
  // Memberwise equality reaches down through the map into the entries and their blobs, which lets
  // the round-trip test compare a whole manifest at once. A new member joins that comparison
  // without further work.
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Leaves out `sidecar`, `stats` and the `sectors` of `current`, so one text exercises an absent
// optional, an absent defaulted map and an omitted nested key. Several cases cut off its last
// character, the closing brace, to append more members; the text must therefore keep ending in
// exactly that brace.
const std::string kEntry =
    R"({"aliasGroup":["npc/7"],"base":{"sha256":"b","bytes":4095,"sectors":1},)"
    R"("current":{"sha256":"c","bytes":10},"origin":"editor","created":"t0","modified":"t1"})";

// The argument is pasted in as raw JSON, so it can be an object or something wrong such as `null`.
// The text before it is 60 characters long, which is why that `null` ends at column 64. Callers
// also insert extra keys at index 1, just after the opening brace.
std::string manifest_with(const std::string& entries) {
  return R"({"schema":1,"rev":3,"journalSeq":0,"updated":"t1","entries":)" + entries + "}";
}

// An empty string means the text was read successfully. The value itself is dropped, so tests that
// care about the contents call `from_text` themselves.
template <class T>
std::string error_of(const std::string& text) {
  auto v = from_text<T>(text);
  return v ? std::string() : v.error().to_string();
}

TEST(JsonRecord, ReadingRulesTable) {
  struct Case {
    const char* what;
    std::string text;
    // Holds the full sentence with its place, or is empty when the text must be accepted.
    std::string error;
  };
  // Places point at the last character consumed when the fault is known. In `{"schema":"1"}` the
  // wrong value fills columns 11 to 13 and is reported at 13; a repeated key is placed at its
  // closing quote, and a missing key at the brace that ends the object. A wrong array length is
  // placed at the closing bracket, as with column 7 for `[1,3,0]`.
  const Case cases[] = {
      {"complete", manifest_with("{\"npc/7\":" + kEntry + "}"), ""},
      {"missing key named after the closing brace",
       R"({"schema":1,"rev":0,"updated":"t","entries":{}})",
       "missing field `journalSeq` at line 1 column 47"},
      {"first missing key in declared order", "{}", "missing field `schema` at line 1 column 2"},
      {"missing key on a later line", "{\n  \"schema\": 1\n}", "missing field `rev` at line 3 column 1"},
      {"key given twice, placed after the key",
       R"({"schema":1,"rev":0,"rev":1,"journalSeq":0,"updated":"t","entries":{}})",
       "duplicate field `rev` at line 1 column 25"},
      {"twice even with null", R"({"schema":1,"rev":0,"journalSeq":0,"updated":"t","entries":{"a":)" +
                                   kEntry.substr(0, kEntry.size() - 1) + R"(,"sidecar":null,"sidecar":null}}})",
       "duplicate field `sidecar` at line 1 column 244"},
      {"escaped key is the same key", R"({"schema":1,"r\u0065v":0,"rev":0})", "duplicate field `rev` at line 1 column 30"},
      {"keys match case", R"({"Schema":1,"schema":1,"rev":0,"journalSeq":0,"updated":"t","ENTRIES":{}})",
       "missing field `entries` at line 1 column 73"},
      {"unknown keys skipped at every level",
       manifest_with(R"({"a":{"aliasGroup":[],"x":{"deep":[1,{"y":null}]},"base":{"sha256":"","bytes":0,"z":true},)"
                     R"("current":{"sha256":"","bytes":0},"origin":"","created":"","modified":""}})")
           .insert(1, R"("extra":[1,2,{"q":"r"}],)"),
       ""},
      {"trailing white space", manifest_with("{}") + "\n   \n", ""},
      {"second object after it", manifest_with("{}") + "\n{}", "trailing characters at line 2 column 1"},
      {"wrong type names the value and the type", R"({"schema":"1"})",
       "invalid type: string \"1\", expected u32 at line 1 column 13"},
      {"negative into unsigned", R"({"rev":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {"beyond the width", R"({"schema":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"fraction", R"({"schema":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {"not an object or array", "\"m\"", "invalid type: string \"m\", expected struct Manifest at line 1 column 3"},
      {"null for a record", "null", "invalid type: null, expected struct Manifest at line 1 column 4"},
      {"null for a required map", manifest_with("null"), "invalid type: null, expected a map at line 1 column 64"},
      {"null for the defaulted map", manifest_with("{\"a\":" + kEntry.substr(0, kEntry.size() - 1) + ",\"stats\":null}}"),
       "invalid type: null, expected a map at line 1 column 233"},
      {"missing key inside an entry, placed after the entry",
       manifest_with(R"({"a":{"aliasGroup":[]}})"),
       "missing field `base` at line 1 column 82"},
      {"array form", R"([1,3,0,"t1",{"a":[["a"],["b",1,null],["c",2,null],null,"editor","t0","t1"]}])", ""},
      {"array form with every field", R"([1,3,0,"t1",{"a":[[],["b",1,1],["c",2,null],null,"e","t0","t1",{"k":1}]}])",
       ""},
      {"array form shorter", R"([1,3,0])", "invalid length 3, expected struct Manifest with 5 elements at line 1 column 7"},
      {"array form ends inside a nested record",
       R"([1,3,0,"t",{"a":[[],["b",1],["c",2,null],null,"e","t0","t1"]}])",
       "invalid length 2, expected struct BlobRef with 3 elements at line 1 column 27"},
      {"array form: only defaulted fields may be left off",
       R"([1,3,0,"t",{"a":[[],["b",1,null],["c",2,null],null,"e","t0"]}])",
       "invalid length 6, expected struct Entry with 8 elements at line 1 column 60"},
      {"array form longer", R"([1,3,0,"t1",{}, 7])", "invalid length 6, expected fewer elements in array at line 1 column 18"},
      {"array form trailing comma", R"([1,3,0,"t1",{},])", "trailing comma at line 1 column 16"},
      {"array form element of the wrong type", R"([1,"3"])", "invalid type: string \"3\", expected u64 at line 1 column 6"},
  };
  for (const auto& c : cases) {
    // Success is checked only as an empty message here; the description and the input are printed
    // on failure because the cases share this one line.
    EXPECT_EQ(error_of<Manifest>(c.text), c.error) << c.what << ": " << c.text;
  }
}

// Checks the values that the table above cannot see, since `error_of` reports nothing but success.
TEST(JsonRecord, AbsentAndNullOptionals) {
  auto m = from_text<Manifest>(manifest_with("{\"npc/7\":" + kEntry + "}"));
  ASSERT_TRUE(m) << m.error().to_string();
  const Entry& e = m->entries.at("npc/7");
  EXPECT_FALSE(e.sidecar.has_value());
  EXPECT_TRUE(e.stats.empty());
  // Comparing an optional with a plain value is true only if it holds something, so this also
  // proves that `sectors` was filled.
  EXPECT_EQ(e.base.sectors, 1u);
  EXPECT_FALSE(e.current.sectors.has_value());

  auto n = from_text<BlobRef>(R"({"sha256":"x","bytes":1,"sectors":null})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->sectors.has_value());
}

TEST(JsonRecord, MissingOptionalIsNoneWhateverTheInitialiser) {
  // Both members start with a value so that the reader's treatment of a missing key shows. The
  // plain optional is reset to empty, while `defaulted` leaves the initialiser in place: `{}`
  // gives an empty `a` and a `b` of 6.
  struct O {
    std::optional<int> a = 5;
    std::optional<int> b = 6;
    static constexpr auto json_record() {
      return record<O>("O", field("a", &O::a), field("b", &O::b, defaulted));
    }
  };
  auto o = from_text<O>("{}");
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->a.has_value());
  EXPECT_EQ(o->b, 6);
}

TEST(JsonRecord, MapsKeepTheLastOfARepeatedKey) {
  // A map has no declared fields to count, so a repeated key is not a fault as it is in a record:
  // the second `a` replaces 1 with 3.
  auto m = from_text<std::map<std::string, int>>(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (std::map<std::string, int>{{"a", 3}, {"b", 2}}));
}

TEST(JsonRecord, DocumentIsSortedIndentedAndEndsWithALineFeed) {
  // "npc/7" is read before "npc/12" and written after it: keys compare as bytes.
  const std::string text = manifest_with("{\"npc/7\":" + kEntry + ",\"npc/12\":" + kEntry + "}")
                               .insert(1, "\"ignored\":true,");
  auto manifest = from_text<Manifest>(text);
  ASSERT_TRUE(manifest) << manifest.error().to_string();
  // Keys are sorted at every level here, unlike the declared order of `to_text`. The unknown
  // `ignored` key is gone, the empty `sectors` of `current` stays out, and the absent `sidecar`
  // and `stats` come back as null and `{}`.
  EXPECT_EQ(to_document(*manifest),
            R"({
  "entries": {
    "npc/12": {
      "aliasGroup": [
        "npc/7"
      ],
      "base": {
        "bytes": 4095,
        "sectors": 1,
        "sha256": "b"
      },
      "created": "t0",
      "current": {
        "bytes": 10,
        "sha256": "c"
      },
      "modified": "t1",
      "origin": "editor",
      "sidecar": null,
      "stats": {}
    },
    "npc/7": {
      "aliasGroup": [
        "npc/7"
      ],
      "base": {
        "bytes": 4095,
        "sectors": 1,
        "sha256": "b"
      },
      "created": "t0",
      "current": {
        "bytes": 10,
        "sha256": "c"
      },
      "modified": "t1",
      "origin": "editor",
      "sidecar": null,
      "stats": {}
    }
  },
  "journalSeq": 0,
  "rev": 3,
  "schema": 1,
  "updated": "t1"
}
)");
}

TEST(JsonRecord, DocumentRoundTripKeepsWhatWasRead) {
  Manifest m;
  // Differs from the initial 1, so a reader that merely kept the initialiser would fail the
  // comparison below.
  m.schema = 2;
  // The largest 64-bit unsigned value. It fits neither a signed 64-bit integer nor a double
  // exactly, so a detour through either would change it.
  m.rev = 18446744073709551615u;
  m.updated = "2024-01-02T03:04:05Z";
  Entry e;
  e.alias_group = {"npc/12", "npc/13"};
  e.base = {"aa", 2048, 1};
  e.current = {"bb", 7, std::nullopt};
  e.sidecar = SidecarRef{"cc", "kit"};
  // Covers a quote, a backslash, a control character and a non-ASCII letter. The space after
  // `\x01` is needed: a hex escape takes every hex digit that follows, and the `a` of `and` would
  // otherwise become part of it.
  e.origin = "quote \" and \\ and \x01 and é";
  e.stats = {{"z", 1}, {"a", 2}};
  m.entries["npc/12"] = e;
  const std::string doc = to_document(m);
  auto back = from_text<Manifest>(doc);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, m);
  EXPECT_NE(doc.find("\"schema\": 2"), std::string::npos);
  // The control character must be written as an escape while the non-ASCII letter passes through
  // unchanged; comparing the records alone would not notice a different spelling.
  EXPECT_NE(doc.find(R"("quote \" and \\ and \u0001 and é")"), std::string::npos);
  // The compact form reads back too.
  auto compact = from_text<Manifest>(to_text(m));
  ASSERT_TRUE(compact);
  EXPECT_EQ(*compact, m);
}

TEST(JsonRecord, CompactTextKeepsDeclaredOrder) {
  BlobRef b{"x", 5, std::nullopt};
  EXPECT_EQ(to_text(b), R"({"sha256":"x","bytes":5})");
  // Zero is a value like any other for `omit_none`, which looks at whether the optional is filled
  // and not at what it holds.
  b.sectors = 0;
  EXPECT_EQ(to_text(b), R"({"sha256":"x","bytes":5,"sectors":0})");
  // A default-constructed entry shows that empty strings and lists are still written, and that
  // `defaulted` alone does not suppress output: `stats` appears as `{}`.
  Entry e;
  EXPECT_EQ(to_text(e),
            R"({"aliasGroup":[],"base":{"sha256":"","bytes":0},"current":{"sha256":"","bytes":0},)"
            R"("sidecar":null,"origin":"","created":"","modified":"","stats":{}})");
}

// Command arguments arrive as a value tree.
struct DoorEnd {
  std::uint32_t chunk = 0;
  // Being 16 bits wide, it takes -700 but refuses 40000, which lies above 32767.
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint8_t facing = 0;

  static constexpr auto json_record() {
    return record<DoorEnd>("DoorEnd", field("chunk", &DoorEnd::chunk), field("x", &DoorEnd::x),
                           field("z", &DoorEnd::z), field("facing", &DoorEnd::facing));
  }
  friend bool operator==(const DoorEnd&, const DoorEnd&) = default;
};

// The prefix on a parse failure keeps a malformed sample from being mistaken for a record error.
// Past that point the messages have no line or column, because a value tree does not keep them.
std::string tree_error(const std::string& text) {
  auto v = parse(text);
  if (!v) return "bad test text: " + v.error().to_string();
  auto r = from_value<DoorEnd>(*v);
  return r ? std::string() : r.error().to_string();
}

TEST(JsonRecord, ValueTreeArgumentsCarryNoPlace) {
  // The results of `parse` are dereferenced unchecked, so these literals have to stay valid JSON.
  // The object and array spellings must give the same record.
  auto a = from_value<DoorEnd>(*parse(R"({"chunk":12,"x":-700,"z":208,"facing":4})"));
  auto b = from_value<DoorEnd>(*parse("[12,-700,208,4]"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(tree_error(R"({"chunk":12,"x":-700,"z":208})"), "missing field `facing`");
  EXPECT_EQ(tree_error(R"({"chunk":12,"x":40000,"z":208,"facing":4})"), "invalid value: integer `40000`, expected i16");
  EXPECT_EQ(tree_error(R"({"chunk":12,"x":12.0,"z":208,"facing":4})"),
            "invalid type: floating point `12.0`, expected i16");
  EXPECT_EQ(tree_error("[12,-700,208]"), "invalid length 3, expected struct DoorEnd with 4 elements");
  // The length counts the elements present, 6, and not the position at which the surplus was
  // noticed.
  EXPECT_EQ(tree_error("[12,-700,208,4,5,6]"), "invalid length 6, expected fewer elements in array");
  EXPECT_EQ(tree_error("[12,-700,208]"), "invalid length 3, expected struct DoorEnd with 4 elements");
  EXPECT_EQ(tree_error("true"), "invalid type: boolean `true`, expected struct DoorEnd");
  // Keys are read in sorted order: `facing` fails before `x` though written after it.
  EXPECT_EQ(tree_error(R"({"x":"a","facing":"b"})"), "invalid type: string \"b\", expected u8");
  // A repeated key counts once, with its last value.
  EXPECT_EQ(tree_error(R"({"chunk":"a","chunk":1,"x":1,"z":1,"facing":1})"), "");
}

// The same JSON read as text and as a value tree fails with one sentence
// (the text adds its place) or reads one record.
TEST(JsonRecord, TextAndValueTreeAgree) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // without the place; empty: reads as `want`
    // Compared only when `error` is empty; failing cases leave it at its zeros.
    DoorEnd want{};
  };
  // The samples with invalid UTF-8 use ordinary literals because a raw string would keep `\xff` as
  // four characters. They sit under a key that `DoorEnd` does not know, showing that a skipped
  // value is still checked. The `-0` cases land in signed and unsigned fields alike, while `-0.0`
  // remains a floating point number and is refused.
  const Case cases[] = {
      {"invalid UTF-8 in a skipped value", "{\"id\":\"\xff\",\"chunk\":1,\"x\":1,\"z\":1,\"facing\":1}",
       "invalid unicode code point"},
      {"invalid UTF-8 deep in a skipped value", "{\"id\":[{\"a\":\"ok\xc0\xaf\"}],\"chunk\":1}", "invalid unicode code point"},
      {"too many elements", "[12,-700,208,4,5]", "invalid length 5, expected fewer elements in array"},
      {"-0 is the integer 0", R"({"chunk":-0,"x":-0,"z":0,"facing":-0})", "", {0, 0, 0, 0}},
      {"-0 in the array form", "[7,-0,-0,1]", "", {7, 0, 0, 1}},
      {"-0.0 is no integer", R"({"chunk":-0.0,"x":1,"z":1,"facing":1})", "invalid type: floating point `-0.0`, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = from_text<DoorEnd>(c.text);
    std::optional<DoorEnd> tree_value;
    std::string tree;
    auto v = parse(c.text);
    // The tree route has two steps that can fail, and the message of whichever does counts as its
    // answer.
    if (!v) {
      tree = v.error().message;
    } else if (auto r = from_value<DoorEnd>(*v)) {
      tree_value = *r;
    } else {
      tree = r.error().message;
    }
    if (c.error.empty()) {
      ASSERT_TRUE(text) << text.error().to_string();
      ASSERT_TRUE(tree_value) << tree;
      EXPECT_EQ(*text, c.want);
      EXPECT_EQ(*tree_value, c.want);
    } else {
      ASSERT_FALSE(text);
      // Compares `message` and not `to_string()`, since the latter would add the place on the text
      // side and the two routes could not match.
      EXPECT_EQ(text.error().message, c.error);
      EXPECT_EQ(tree, c.error);
    }
  }
}

// A failure says as data where in the value it is and what kind of fault it
// is, the same from a text and from a value tree.
TEST(JsonRecord, FailuresNameTheirPathAndFault) {
  struct Case {
    std::string text;
    // Record fields and map keys are joined with dots, list positions are zero-based in brackets,
    // and an empty path means the outermost value.
    std::string path;
    Fault fault;
    // Filled for the type and value faults in the table; the duplicate, missing and length cases
    // leave it empty, even where the message itself says what was expected.
    std::string expected;
    bool text_only = false;  // a value tree keeps the last of a repeated key
  };
  // Deliberately lacks `base` and the closing brace. The cases append a `base`, faulty or not, and
  // then close the object, so the fault they plant is the only one the reader can meet.
  const std::string entry_head = R"({"aliasGroup":[],"current":{"sha256":"c","bytes":2},)"
                                 R"("origin":"e","created":"t0","modified":"t1")";
  const Case cases[] = {
      {R"({"schema":"1"})", "schema", Fault::Type, "u32"},
      {R"({"rev":-1})", "rev", Fault::Value, "u64"},
      {R"({"schema":4294967296})", "schema", Fault::Value, "u32"},
      {R"({"schema":1.5})", "schema", Fault::Type, "u32"},
      {R"({"schema":1,"rev":0,"rev":1})", "rev", Fault::Duplicate, "", true},
      {R"({"schema":1,"rev":0,"updated":"t","entries":{}})", "journalSeq", Fault::Missing, ""},
      {manifest_with(R"({"a":{"aliasGroup":[]}})"), "entries.a.base", Fault::Missing, ""},
      {manifest_with(R"({"a":{"aliasGroup":["x",3]}})"), "entries.a.aliasGroup[1]", Fault::Type, "a string"},
      {manifest_with(R"({"a":)" + entry_head + R"(,"base":{"sha256":"b","bytes":true}}})"), "entries.a.base.bytes",
       Fault::Type, "u64"},
      {manifest_with(R"({"a":)" + entry_head + R"(,"base":{"sha256":"b","bytes":1},"stats":{"k":"x"}}})"),
       "entries.a.stats.k", Fault::Type, "u64"},
      // A record given as an array names the field.
      {R"([1,"3"])", "rev", Fault::Type, "u64"},
      {R"([1,3,0,"t",{"a":[[],["b",1],["c",2,null],null,"e","t0","t1"]}])", "entries.a.base", Fault::Length, ""},
      {R"([1,3,0])", "", Fault::Length, ""},
      {"\"m\"", "", Fault::Type, "struct Manifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = from_text<Manifest>(c.text);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().path, c.path) << text.error().message;
    EXPECT_EQ(text.error().fault, c.fault) << text.error().message;
    EXPECT_EQ(text.error().expected, c.expected) << text.error().message;
    // A tree built from this text no longer contains the repetition, so there is no failure left
    // to compare.
    if (c.text_only) continue;
    auto v = parse(c.text);
    // The text has to parse cleanly, so that the failure checked next comes from reading the
    // record and not from the grammar.
    ASSERT_TRUE(v);
    auto tree = from_value<Manifest>(*v);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().path, c.path) << tree.error().message;
    EXPECT_EQ(tree.error().fault, c.fault);
    EXPECT_EQ(tree.error().expected, c.expected);
  }
  // Lists in lists, and a list of fixed length.
  auto lists = from_text<std::vector<std::vector<std::uint8_t>>>("[[1],[2,300]]");
  ASSERT_FALSE(lists);
  // Both positions count from zero: 300 is the second element of the second list. It fills columns
  // 9 to 11 of the text, hence column 11 below.
  EXPECT_EQ(lists.error().path, "[1][1]");
  EXPECT_EQ(lists.error().to_string(), "invalid value: integer `300`, expected u8 at line 1 column 11");
  auto fixed = from_text<std::map<std::string, std::array<std::int16_t, 2>>>(R"({"p":[1,40000]})");
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().path, "p[1]");
  EXPECT_EQ(fixed.error().expected, "i16");
  // A fault of the grammar has no expectation, and names the member it is in.
  auto syntax = from_text<Manifest>(R"({"schema":})");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().fault, Fault::Syntax);
  EXPECT_EQ(syntax.error().path, "schema");
  EXPECT_EQ(syntax.error().expected, "");
}

TEST(JsonRecord, SingleElementRecordMessageIsSingular) {
  // A single field is needed to reach the "1 element" wording; records with more fields give the
  // plural.
  struct One {
    std::uint32_t a = 0;
    static constexpr auto json_record() { return record<One>("One", field("a", &One::a)); }
  };
  EXPECT_EQ(error_of<One>("[]"), "invalid length 0, expected struct One with 1 element at line 1 column 2");
  EXPECT_EQ(error_of<One>("[1]"), "");
}

TEST(JsonRecord, DefaultedFieldsKeepTheRecordsOwnDefault) {
  struct Settings {
    bool enabled = false;
    std::uint16_t port = 7811;
    // Starts as true so that a kept initialiser can be told from a plain zeroed `bool`.
    bool allow_edits = true;
    static constexpr auto json_record() {
      return record<Settings>("Settings", field("enabled", &Settings::enabled, defaulted),
                              field("port", &Settings::port, defaulted),
                              field("allowEdits", &Settings::allow_edits, defaulted));
    }
  };
  // One element fills `enabled`, and the array may stop there because the remaining fields are
  // `defaulted`.
  auto s = from_text<Settings>("[true]");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->port, 7811);
  EXPECT_TRUE(s->allow_edits);
  auto o = from_text<Settings>(R"({"port":9})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->port, 9);
  // Null is not the same as absence: `defaulted` covers a key that is missing, and a null still
  // has to match the type.
  EXPECT_EQ(error_of<Settings>(R"({"port":null})"), "invalid type: null, expected u16 at line 1 column 12");
}

enum class Kind : std::uint8_t { Named, PreBuild, Auto };
// The unnamed parameter serves to select the overload for this enum. The order of the table is the
// order in which the names are listed in the "unknown variant" message.
constexpr auto json_enum_names(Kind) {
  return std::to_array<EnumName<Kind>>({{Kind::Named, "named"}, {Kind::PreBuild, "pre-build"}, {Kind::Auto, "auto"}});
}

// Has two names because the message then reads "`a` or `b`" where a longer table gives "one of"
// and a list.
enum class Pair : std::uint8_t { A, B };
constexpr auto json_enum_names(Pair) { return std::to_array<EnumName<Pair>>({{Pair::A, "a"}, {Pair::B, "b"}}); }

TEST(JsonRecord, EnumsAreStrings) {
  EXPECT_EQ(from_text<Kind>("\"pre-build\""), Kind::PreBuild);
  // A name may also come as an object with that single key and a null; any other value there, such
  // as the 1 tried below, is refused with "expected unit".
  EXPECT_EQ(from_text<Kind>("{\"auto\":null}"), Kind::Auto);
  EXPECT_EQ(to_text(Kind::PreBuild), "\"pre-build\"");
  EXPECT_EQ(error_of<Kind>("\"Named\""),
            "unknown variant `Named`, expected one of `named`, `pre-build`, `auto` at line 1 column 7");
  EXPECT_EQ(error_of<Pair>("\"c\""), "unknown variant `c`, expected `a` or `b` at line 1 column 3");
  EXPECT_EQ(error_of<Kind>("3"), "expected value at line 1 column 1");
  EXPECT_EQ(error_of<Kind>("{\"auto\":1}"), "invalid type: integer `1`, expected unit at line 1 column 9");
  // The same number gets different sentences on the two routes: text says "expected value", a tree
  // names the type it found.
  auto tree = from_value<Kind>(Value(3));
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().to_string(), "invalid type: integer `3`, expected string or map");
}

TEST(JsonRecord, ManyEnumsInOneTreeKeepTheNestingBudget) {
  // Each {"name": null} is an object level entered and left again: 300 of
  // them in one array stay within the 128-level limit.
  Object one;
  one.insert_or_assign("auto", Value());
  Array items(300, Value(one));
  auto read = from_value<std::vector<Kind>>(Value(std::move(items)));
  ASSERT_TRUE(read) << read.error().to_string();
  // If leaving an object did not give its level back, reading would stop well before the last of
  // the 300 items.
  EXPECT_EQ(read->size(), 300u);
  EXPECT_EQ(read->back(), Kind::Auto);
}

struct Colours {
  std::uint8_t roof = 0;
  std::uint8_t walls = 0;
  bool lit = false;
  // `omit_false` is paired with `defaulted` so that what the writer leaves out the reader accepts
  // again; with the first alone, a false `lit` would be written as a missing required key.
  static constexpr auto json_record() {
    return record<Colours>("Colours", field("roof", &Colours::roof), field_alias("walls", "logs", &Colours::walls),
                           field("lit", &Colours::lit, defaulted | omit_false));
  }
  friend bool operator==(const Colours&, const Colours&) = default;
};

TEST(JsonRecord, KeyAliasAndOmittedFalseFlag) {
  // The alias reads into its field and is written under the field's name;
  // both keys together are a duplicate of that name, on both paths.
  EXPECT_EQ(from_text<Colours>(R"({"roof":1,"logs":2})"), (Colours{1, 2, false}));
  EXPECT_EQ(from_value<Colours>(from_text<Value>(R"({"logs":2,"roof":1,"lit":true})").value()), (Colours{1, 2, true}));
  EXPECT_EQ(error_of<Colours>(R"({"roof":1,"logs":2,"walls":3})"), "duplicate field `walls` at line 1 column 26");
  // The message names `walls` in either order, though here the second key is spelled `logs`. Both
  // orders end at column 26 because the longer key simply swaps sides with the shorter.
  EXPECT_EQ(error_of<Colours>(R"({"roof":1,"walls":3,"logs":2})"), "duplicate field `walls` at line 1 column 26");
  // The two spellings are distinct keys in a tree, so both survive parsing and the clash is found
  // while reading the record. A key repeated under one spelling would not be seen on this route.
  auto both = from_value<Colours>(from_text<Value>(R"({"roof":1,"logs":2,"walls":3})").value());
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message, "duplicate field `walls`");
  EXPECT_EQ(error_of<Colours>(R"({"roof":1})"), "missing field `walls` at line 1 column 10");
  // A false flag is left out of every written form; true is written.
  EXPECT_EQ(to_text(Colours{1, 2, false}), R"({"roof":1,"walls":2})");
  EXPECT_EQ(to_text(Colours{1, 2, true}), R"({"roof":1,"walls":2,"lit":true})");
  EXPECT_EQ(to_text(to_value(Colours{1, 2, false})), R"({"roof":1,"walls":2})");
  EXPECT_EQ(to_document(Colours{1, 2, true}), "{\n  \"lit\": true,\n  \"roof\": 1,\n  \"walls\": 2\n}\n");
}

struct Step {
  std::int8_t level = 0;
  std::uint8_t drop = 0;
  static constexpr auto json_record() {
    // The two fields differ on purpose: `drop` can be left out and read back, while `level` can be
    // left out but stays required on reading.
    return record<Step>("Step", field("level", &Step::level, omit_zero), field("drop", &Step::drop, defaulted | omit_zero));
  }
  friend bool operator==(const Step&, const Step&) = default;
};

TEST(JsonRecord, OmittedZeroInteger) {
  // Only 0 is left out: a negative or a large value is written, and a
  // required field left out when written still fails when read back.
  EXPECT_EQ(to_text(Step{-1, 0}), R"({"level":-1})");
  EXPECT_EQ(to_text(Step{0, 255}), R"({"drop":255})");
  EXPECT_EQ(to_text(to_value(Step{3, 0})), R"({"level":3})");
  // Neither value is zero, so nothing is omitted and the round trip holds. With `level` at 0 the
  // text is `{"drop":1}`, and the missing key is reported at its closing brace, column 10.
  EXPECT_EQ(from_text<Step>(to_text(Step{2, 3})), (Step{2, 3}));
  EXPECT_EQ(error_of<Step>(to_text(Step{0, 1})), "missing field `level` at line 1 column 10");
}

// A reply that extends another record: the base's keys come first, in its
// own order and with its own options, then the reply's.
struct Extended {
  BlobRef blob;
  std::string note;
  // `flatten` writes the fields of `blob` beside `note` with no `blob` key around them. The
  // options of the inner record still apply, so an empty `sectors` vanishes here too.
  static constexpr auto json_record() {
    return record<Extended>("Extended", field("blob", &Extended::blob, flatten), field("note", &Extended::note));
  }
};

TEST(JsonRecord, FlattenedRecordWritesItsKeysInPlace) {
  EXPECT_EQ(to_text(Extended{{"ab", 7, std::nullopt}, "n"}), R"({"sha256":"ab","bytes":7,"note":"n"})");
  EXPECT_EQ(to_text(Extended{{"ab", 7, 2}, "n"}), R"({"sha256":"ab","bytes":7,"sectors":2,"note":"n"})");
  // Going through a tree sorts the merged keys as one set, so `note` lands between the blob's own
  // keys.
  EXPECT_EQ(to_text(to_value(Extended{{"ab", 7, 2}, "n"})), R"({"bytes":7,"note":"n","sectors":2,"sha256":"ab"})");
  EXPECT_EQ(to_text(std::vector<Extended>{{{"c", 0, std::nullopt}, ""}}), R"([{"sha256":"c","bytes":0,"note":""}])");
}

struct Stored {
  // JSON keys are strings, so the integer key is read from its quoted form: `{"-1":4}` gives the
  // key -1.
  std::map<std::int8_t, std::uint32_t> areas;
  std::uint64_t key = 0;
  static constexpr auto json_record() {
    // The defaulted field stands in front of a required one, so in the array form it cannot be
    // left off: dropping it would shift `key` into its place.
    return record<Stored>("Stored", field("areas", &Stored::areas, defaulted), field("key", &Stored::key));
  }
  friend bool operator==(const Stored&, const Stored&) = default;
};

TEST(JsonRecord, ArrayTooShortCountsTheElementsGiven) {
  // A defaulted field before a required one: the length named is the number
  // of elements in the array, not the place of the missing field.
  EXPECT_EQ(error_of<Stored>("[]"), "invalid length 0, expected struct Stored with 2 elements at line 1 column 2");
  // The one element given is `areas`, and the required `key` is what is missing. The empty array
  // above it also fails at `key`, yet reports length 0.
  EXPECT_EQ(error_of<Stored>("[{}]"), "invalid length 1, expected struct Stored with 2 elements at line 1 column 4");
  EXPECT_EQ(from_text<Stored>(R"([{"-1":4},9])"), (Stored{{{-1, 4}}, 9}));
}

TEST(JsonRecord, IntegerKeyedMaps) {
  using M = std::map<std::uint32_t, std::string>;
  auto m = from_text<M>(R"({"12":"a","7":"b"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at(7), "b");
  // Keys are texts in a document, so "12" sorts before "7".
  EXPECT_EQ(to_document(*m), "{\n  \"12\": \"a\",\n  \"7\": \"b\"\n}\n");
  // Compact output follows the map's own numeric order, so 7 comes before 12, the reverse of the
  // document.
  EXPECT_EQ(to_text(*m), R"({"7":"b","12":"a"})");
  EXPECT_EQ(error_of<M>(R"({"x":"a"})"), "invalid value: expected key to be a number in quotes at line 1 column 2");
  EXPECT_EQ(error_of<M>(R"({"-1":"a"})"), "invalid value: integer `-1`, expected u32 at line 1 column 4");
  // The digits must be followed at once by the closing quote; the space at column 4 stands where
  // that quote is expected.
  EXPECT_EQ(error_of<M>(R"({"1 ":"a"})"), "expected `\"` at line 1 column 4");
}

TEST(JsonRecord, FloatsAndValues) {
  struct P {
    float f = 0;
    double d = 0;
    // Takes whatever JSON is given and keeps it as a tree. It is still a required field: leaving
    // the key out is an error and does not read as null.
    Value any;
    static constexpr auto json_record() {
      return record<P>("P", field("f", &P::f), field("d", &P::d), field("any", &P::any));
    }
  };
  auto p = from_text<P>(R"({"f":0.1,"d":1,"any":{"b":[1,-2,2.5,"s",null,true],"a":{}}})");
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->f, 0.1f);
  EXPECT_EQ(p->d, 1.0);
  // The integer 1 was accepted for the double and comes back as `1.0`. The single-precision field
  // is printed with the digits a float needs, and the object inside `any` has its keys sorted.
  EXPECT_EQ(to_text(*p), R"({"f":0.1,"d":1.0,"any":{"a":{},"b":[1,-2,2.5,"s",null,true]}})");
  // A document holds single precision widened to double.
  EXPECT_EQ(to_text(to_value(*p)), R"({"any":{"a":{},"b":[1,-2,2.5,"s",null,true]},"d":1.0,"f":0.10000000149011612})");
  EXPECT_EQ(error_of<P>(R"({"f":0,"d":0})"), "missing field `any` at line 1 column 13");
  // A single-precision field given a number past its range holds the
  // largest float, and stays a number when written.
  auto big = from_text<P>(R"({"f":-1e300,"d":1e300,"any":0})");
  ASSERT_TRUE(big) << big.error().to_string();
  EXPECT_EQ(big->f, -std::numeric_limits<float>::max());
  EXPECT_EQ(to_text(*big), R"({"f":-3.4028235e38,"d":1e300,"any":0})");
}

TEST(JsonRecord, FixedLengthArrays) {
  struct Box {
    std::array<std::int16_t, 3> centre{};
    // Wraps the whole array, so `span` may be absent, but when present it has to hold exactly two
    // numbers.
    std::optional<std::array<std::int16_t, 2>> span;
    static constexpr auto json_record() {
      return record<Box>("Box", field("centre", &Box::centre), field("span", &Box::span));
    }
  };
  auto b = from_text<Box>(R"({"centre":[1,-2,3],"span":[4,5]})");
  ASSERT_TRUE(b) << b.error().to_string();
  EXPECT_EQ(b->centre, (std::array<std::int16_t, 3>{1, -2, 3}));
  EXPECT_EQ(to_text(*b), R"({"centre":[1,-2,3],"span":[4,5]})");
  EXPECT_EQ(to_text(to_value(*b)), R"({"centre":[1,-2,3],"span":[4,5]})");
  EXPECT_EQ(error_of<Box>(R"({"centre":[1,2,3]})"), "");
  EXPECT_EQ(error_of<Box>(R"({"centre":[1,2]})"), "invalid length 2, expected an array of length 3 at line 1 column 15");
  // The surplus is reported at the closing bracket, column 19, after the elements have been
  // counted; an element out of range is placed at its own last digit instead.
  EXPECT_EQ(error_of<Box>(R"({"centre":[1,2,3,4]})"),
            "invalid length 4, expected fewer elements in array at line 1 column 19");
  EXPECT_EQ(error_of<Box>(R"({"centre":[1,2,40000]})"),
            "invalid value: integer `40000`, expected i16 at line 1 column 20");
  // The wrong kind of value is noticed at its opening brace before that brace is consumed, so the
  // place is column 10, one before it.
  EXPECT_EQ(error_of<Box>(R"({"centre":{}})"), "invalid type: map, expected an array of length 3 at line 1 column 10");
  // Does for `Box` what `tree_error` does for `DoorEnd`, but without a check on `parse`, so its
  // argument must be valid JSON.
  auto tree = [](std::string_view text) {
    auto r = from_value<Box>(*parse(text));
    return r ? std::string() : r.error().to_string();
  };
  EXPECT_EQ(tree(R"({"centre":[1,2,3,4,5]})"), "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(tree(R"({"centre":[1]})"), "invalid length 1, expected an array of length 3");
}

}  // namespace
}  // namespace tw::core::json
