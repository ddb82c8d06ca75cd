// The documents of a project folder: their written form, the strict reading
// rules, and the names and numbers the store makes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks that project records turn into exact JSON text and back, that malformed text is refused
// with a given message, and that names, ids and disc fingerprints come out as the store expects.
// Most document tests begin with the record built here, write it with `json::to_document`, patch
// the text and read it again with `json::from_text`. The reading rules are tables of `ReadCase`,
// run by a loop that expects either a value or an error prefix. The fingerprint tests instead need
// a real file, since reuse depends on its size and modification time; `RetailSizedImage` makes one
// and builds matching records. That file and its stamp change during a test, so records made
// before a change no longer match.
ProjectFile sample_project_file() {
  ProjectFile f;
  f.kind = "tarnwick.project";
  f.id = "18b2c3d4e5f60000000a";
  f.name = "Demo";
  f.created = "2026-01-02T03:04:05Z";
  f.app = {"0.1.27", "0.1.27"};
  f.disc = {"Guardian's Crusade (USA)", "SLUS-00811", "unverified", std::nullopt, "/games/gc.bin"};
  return f;
}

TEST(ProjectDocuments, NewProjectFileIsWrittenSortedWithoutBase) {
  // The comparison is byte for byte, so key order, two-space indentation and the final line feed
  // are all part of the format. An absent `base` leaves no key at all, while an absent fingerprint
  // is written as null. The sample sets neither `schema` nor `settings`, so those values are the
  // record's defaults.
  EXPECT_EQ(json::to_document(sample_project_file()),
            "{\n"
            "  \"app\": {\n"
            "    \"created\": \"0.1.27\",\n"
            "    \"lastWritten\": \"0.1.27\"\n"
            "  },\n"
            "  \"created\": \"2026-01-02T03:04:05Z\",\n"
            "  \"disc\": {\n"
            "    \"fingerprint\": null,\n"
            "    \"hintPath\": \"/games/gc.bin\",\n"
            "    \"serial\": \"SLUS-00811\",\n"
            "    \"title\": \"Guardian's Crusade (USA)\",\n"
            "    \"verified\": \"unverified\"\n"
            "  },\n"
            "  \"id\": \"18b2c3d4e5f60000000a\",\n"
            "  \"kind\": \"tarnwick.project\",\n"
            "  \"name\": \"Demo\",\n"
            "  \"schema\": 1,\n"
            "  \"settings\": {\n"
            "    \"autoSnapshotMinutes\": 30,\n"
            "    \"autosaveDelayMs\": 2000,\n"
            "    \"autosaveMaxWaitMs\": 10000,\n"
            "    \"keepAutoSnapshots\": 20,\n"
            "    \"keepBuildImages\": 2\n"
            "  }\n"
            "}\n");
}

TEST(ProjectDocuments, BaseAndFingerprintWhenPresent) {
  ProjectFile f = sample_project_file();
  // The sizes agree with each other: 185985 sectors of 2352 bytes are 437436720 bytes. The last
  // member, the modification time, is left empty and must still be empty after the round trip.
  f.disc.fingerprint = DiscFingerprint{"0dc72c62", "ab", 437436720, 185985, std::nullopt};
  f.base = BaseRef{"gc-plus", "1.2", std::nullopt, "ff", 1400};
  const std::string doc = json::to_document(f);
  // Matching across line breaks pins the neighbours too: with sorted keys nothing may stand
  // between `id`, `name` and `newAreaFirst`. The absent name inside a present base is written as
  // null, unlike an absent base.
  EXPECT_THAT(doc, HasSubstr("\"base\": {\n    \"id\": \"gc-plus\",\n    \"name\": null,\n    \"newAreaFirst\": 1400,"));
  EXPECT_THAT(doc, HasSubstr("\"fingerprint\": {\n      \"bytes\": 437436720,\n      \"crc32\": \"0dc72c62\","));
  auto back = json::from_text<ProjectFile>(doc);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, f);
}

// One row of a reading table. `error` is compared as a prefix, so a row may give just the start of
// a long message.
struct ReadCase {
  const char* what;
  std::string text;
  const char* error;  // empty: reads
};

// Replaces the first match alone, so `from` must be long enough to hit the intended place. The
// document is taken by value, which leaves the caller's text as it was.
std::string replaced(std::string doc, std::string_view from, std::string_view to) {
  const auto at = doc.find(from);
  // An EXPECT is used because ASSERT macros return without a value and can't stand in a function
  // that returns a string. After a failed search the document comes back unchanged, so the case
  // goes on with unpatched text.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

// The search text must match the written form exactly, including the space after each colon.
std::string project_json_with(std::string_view from, std::string_view to) {
  return replaced(json::to_document(sample_project_file()), from, to);
}

TEST(ProjectDocuments, ProjectFileReadingRules) {
  // The first row searches for `"created": "2026` because the `app` object has an earlier
  // `created` key, holding 0.1.27. Rows that rename a key leave an unknown key behind, which is
  // allowed, so the error they get is the one for the field now missing. Schema 2 and a foreign
  // kind both read: parsing checks the shape of the document, not these values.
  const ReadCase cases[] = {
      {"base null reads as none", project_json_with("\"created\": \"2026", "\"base\": null, \"created\": \"2026"), ""},
      {"extra keys", project_json_with("\"hintPath\"", "\"extra\": [1, {\"x\": 2}], \"hintPath\""), ""},
      {"schema 2 and another kind",
       replaced(project_json_with("\"schema\": 1", "\"schema\": 2"), "tarnwick.project", "other"), ""},
      {"no settings", project_json_with("\"settings\"", "\"unused\""), "missing field `settings`"},
      {"settings without keepBuildImages", project_json_with("\"keepBuildImages\"", "\"keepBuild\""),
       "missing field `keepBuildImages`"},
      {"negative schema", project_json_with("\"schema\": 1", "\"schema\": -1"), "invalid value: integer `-1`"},
      {"fractional schema", project_json_with("\"schema\": 1", "\"schema\": 1.5"), "invalid type: floating point"},
      {"null name", project_json_with("\"name\": \"Demo\"", "\"name\": null"), "invalid type: null"},
      {"name twice", project_json_with("\"name\": \"Demo\"", "\"name\": \"Demo\", \"name\": \"x\""),
       "duplicate field `name`"},
      {"stray character", json::to_document(sample_project_file()) + "x", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = json::from_text<ProjectFile>(c.text);
    // Tests the first character, because comparing `c.error` with "" would compare pointers.
    if (*c.error == '\0') {
      EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
    } else {
      // `error()` may be asked for only when there is no value, so this has to stop the test
      // rather than carry on.
      ASSERT_FALSE(read.has_value());
      EXPECT_THAT(read.error().to_string(), StartsWith(c.error));
      // The position differs from row to row, so it is checked apart from the prefix, and just for
      // being there.
      EXPECT_THAT(read.error().to_string(), HasSubstr(" at line "));
    }
  }
}

TEST(ProjectDocuments, ExtraKeysAndNullBaseAreGoneAfterRewrite) {
  // Offset 2 is right after the opening brace and its line feed, so the inserted keys become the
  // first members of the top object. The other extra key goes inside `disc`, so both levels are
  // covered.
  auto read = json::from_text<ProjectFile>(
      project_json_with("\"hintPath\"", "\"extra\": true, \"hintPath\"").insert(2, "\"base\": null, \"top\": 1, "));
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  // Unknown keys are not carried along: reading and writing again gives the plain sample, and a
  // null base becomes an absent one.
  EXPECT_EQ(json::to_document(*read), json::to_document(sample_project_file()));
}

TEST(ProjectDocuments, LocalFileWithoutOrWithNullPathHasNone) {
  // The third text is the array form, where values stand for fields by position: schema first,
  // then the path.
  for (const char* text : {R"({"schema":1})", R"({"schema":1,"discPath":null})", R"([1,null])"}) {
    auto read = json::from_text<LocalFile>(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_FALSE(read->disc_path.has_value());
  }
  // An absent path is still written, as null, so the key is there in each written local file.
  EXPECT_EQ(json::to_document(LocalFile{1, std::nullopt}), "{\n  \"discPath\": null,\n  \"schema\": 1\n}\n");
  EXPECT_FALSE(json::from_text<LocalFile>("[1]").has_value());  // the array form needs every field
}

// --- manifest ---------------------------------------------------------------

constexpr std::string_view kEntry =
    R"({"aliasGroup":["npc/7"],"base":{"sha256":"aa","bytes":4095,"sectors":1},)"
    R"("current":{"sha256":"bb","bytes":10},"origin":"editor","created":"c","modified":"m"})";

// `entries` is the inside of the entries object, without its braces. `extra` lands just before
// that key and must bring its own trailing comma.
std::string manifest_text(std::string_view entries, std::string_view extra = "") {
  return std::string(R"({"schema":1,"rev":3,"journalSeq":0,"updated":"u",)") + std::string(extra) +
         R"("entries":{)" + std::string(entries) + "}}";
}

TEST(ManifestDocument, EntryWithoutStatsOrSidecarIsWrittenWithNullAndEmpty) {
  // `kEntry` has neither `stats` nor `sidecar`. Both may be left out when reading, yet the written
  // form spells them out as an empty object and null. The `sectors` key, in contrast, is left out
  // of `current`, which has none.
  auto m = json::from_text<Manifest>(manifest_text(std::string("\"npc/7\":") + std::string(kEntry)));
  ASSERT_TRUE(m.has_value()) << m.error().to_string();
  EXPECT_EQ(json::to_document(*m),
            "{\n"
            "  \"entries\": {\n"
            "    \"npc/7\": {\n"
            "      \"aliasGroup\": [\n"
            "        \"npc/7\"\n"
            "      ],\n"
            "      \"base\": {\n"
            "        \"bytes\": 4095,\n"
            "        \"sectors\": 1,\n"
            "        \"sha256\": \"aa\"\n"
            "      },\n"
            "      \"created\": \"c\",\n"
            "      \"current\": {\n"
            "        \"bytes\": 10,\n"
            "        \"sha256\": \"bb\"\n"
            "      },\n"
            "      \"modified\": \"m\",\n"
            "      \"origin\": \"editor\",\n"
            "      \"sidecar\": null,\n"
            "      \"stats\": {}\n"
            "    }\n"
            "  },\n"
            "  \"journalSeq\": 0,\n"
            "  \"rev\": 3,\n"
            "  \"schema\": 1,\n"
            "  \"updated\": \"u\"\n"
            "}\n");
}

TEST(ManifestDocument, ReadingRules) {
  const std::string entry(kEntry);
  // The first row cuts the closing brace off the entry to add one more key. A repeated key among
  // the entries reads, because they form a map, while a repeated field such as `rev` is refused.
  // In the array form, seven elements are enough because `stats` may be left off the end; six give
  // an invalid length. The sector count 4294967296 is 2^32, one more than 32 bits can hold.
  const ReadCase cases[] = {
      {"unknown keys at the top and in an entry",
       manifest_text("\"npc/7\":" + entry.substr(0, entry.size() - 1) + R"(,"zzz":[1]})", R"("other":{"a":1},)"),
       ""},
      {"trailing white space", manifest_text("") + "\n   \n", ""},
      {"repeated entry key keeps the later", manifest_text("\"npc/7\":" + entry + ",\"npc/7\":" + entry), ""},
      {"entry as an array ending before stats",
       manifest_text(R"("npc/7":[["npc/7"],{"sha256":"a","bytes":1},["b",2,null],null,"o","c","m"])"), ""},
      {"no journalSeq", R"({"schema":1,"rev":3,"updated":"u","entries":{}})", "missing field `journalSeq`"},
      {"rev twice", R"({"schema":1,"rev":3,"rev":4,"journalSeq":0,"updated":"u","entries":{}})",
       "duplicate field `rev`"},
      {"a second object", manifest_text("") + " {}", "trailing characters"},
      {"entry array one short",
       manifest_text(R"("npc/7":[["npc/7"],{"sha256":"a","bytes":1},["b",2,null],null,"o","c"])"), "invalid length"},
      {"sectors beyond 32 bits",
       manifest_text(R"("x":{"aliasGroup":[],"base":{"sha256":"a","bytes":1,"sectors":4294967296},)"
                     R"("current":{"sha256":"b","bytes":1},"origin":"o","created":"c","modified":"m"})"),
       "invalid value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = json::from_text<Manifest>(c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_THAT(read.error().to_string(), StartsWith(c.error));
      EXPECT_THAT(read.error().to_string(), HasSubstr(" at line "));
    }
  }
}

TEST(ManifestDocument, RoundTripKeepsSchemaSectorsAndByteOrder) {
  const std::string entry(kEntry);
  // Offset 10 is the schema digit: `{"schema":` takes up offsets 0 to 9. Here it turns 1 into 2,
  // to show that the number read is kept and not reset to the default when written.
  auto m = json::from_text<Manifest>(
      manifest_text("\"npc/7\":" + entry + ",\"npc/12\":" + entry).replace(10, 1, "2"));
  ASSERT_TRUE(m.has_value()) << m.error().to_string();
  EXPECT_EQ(m->schema, 2u);
  const std::string doc = json::to_document(*m);
  // Keys are ordered by bytes, not by number: '1' sorts before '7', so npc/12 precedes npc/7
  // although the input had them the other way round.
  EXPECT_LT(doc.find("\"npc/12\""), doc.find("\"npc/7\""));
  EXPECT_THAT(doc, HasSubstr("\"schema\": 2"));
  EXPECT_THAT(doc, HasSubstr("\"sectors\": 1"));
  auto again = json::from_text<Manifest>(doc);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *m);
}

TEST(ManifestDocument, SnapshotAndIndexKeyOrders) {
  Snapshot s;
  s.id = "i";
  s.name = "n";
  s.kind = "named";
  s.created = "c";
  // Going through `json::to_value` sorts the keys. Handing a record straight to `json::to_text`,
  // as the summary test does, keeps the order in which its fields are declared.
  EXPECT_EQ(json::to_text(json::to_value(s)),
            R"({"created":"c","id":"i","kind":"named","manifest":{"entries":{},"journalSeq":0,"rev":0,)"
            R"("schema":1,"updated":""},"manifestRev":0,"name":"n","schema":1})");
  ProjectsIndex index{1, {{"p", "n", "t"}}};
  EXPECT_EQ(json::to_text(json::to_value(index)),
            R"({"projects":[{"lastOpened":"t","name":"n","path":"p"}],"schema":1})");
  EXPECT_TRUE(json::from_text<ProjectsIndex>(R"({"schema":1,"projects":[]})").has_value());
  // An empty project list is fine, but `schema` must be present; no default stands in for it.
  EXPECT_FALSE(json::from_text<ProjectsIndex>(R"({"projects":[]})").has_value());
}

TEST(ProjectDocuments, SummaryIsWrittenInDeclaredOrderWithNulls) {
  ProjectSummary s;
  s.path = "/p/Demo.twproj";
  s.id = "i";
  s.name = "Demo";
  s.disc = sample_project_file().disc;
  HistoryEvent e;
  e.t = "t";
  e.kind = "autosave";
  // `rev` goes in before `assets` but is written after it: the free fields follow `v`, `t` and
  // `kind`, sorted by key.
  e.fields.emplace("rev", json::Value(2));
  e.fields.emplace("assets", json::Value(json::Array{json::Value("sys/3")}));
  s.history.push_back(e);
  // The first raw string needs the delimiter `j` because the title ends in a parenthesis followed
  // by a quote, which would close a plain raw string early.
  EXPECT_EQ(json::to_text(s),
            R"j({"path":"/p/Demo.twproj","id":"i","name":"Demo","disc":{"title":"Guardian's Crusade (USA)",)j"
            R"("serial":"SLUS-00811","verified":"unverified","fingerprint":null,"hintPath":"/games/gc.bin"},)"
            R"("discPath":null,"base":null,"changedFiles":0,"manifestRev":0,"snapshots":[],)"
            R"("history":[{"v":1,"t":"t","kind":"autosave","assets":["sys/3"],"rev":2}],"historySkipped":0})");
  // Reading back has to put `assets` and `rev`, which are not fixed members of an event, into
  // `fields` again for the two summaries to be equal.
  auto back = json::from_text<ProjectSummary>(json::to_text(s));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, s);
}

TEST(ProjectDocuments, ReadDocumentErrorsNameTheFile) {
  testing::TempDir dir;
  // The folder is still empty, so this is the failure to read at all, code IO. The second half
  // writes a file that can be read but not parsed, which gets its own code.
  auto missing = read_json_document<ProjectFile>(dir / "project.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code(), "IO");
  EXPECT_EQ(missing.error().message(), "could not read " + (dir / "project.json").string() + ": No such file or directory");

  // The added brace follows a complete object, so the parser gets through the whole project before
  // it finds the trailing character.
  ASSERT_TRUE(write_text_atomic(dir / "project.json", json::to_document(sample_project_file()) + "}").has_value());
  auto bad = read_json_document<ProjectFile>(dir / "project.json");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code(), "PROJECT_BAD_FILE");
  EXPECT_THAT(bad.error().message(),
              StartsWith((dir / "project.json").string() + " is not a valid project file: trailing characters at line "));
}

// --- names and numbers ------------------------------------------------------

TEST(ProjectNames, FolderNames) {
  // Characters such as colon, slash and question mark each become one hyphen, and white space at
  // the ends is dropped before the suffix is added. A blank name leaves the suffix alone. The name
  // ".." gives "...twproj", an ordinary folder name and no step to the parent.
  const std::pair<const char*, const char*> cases[] = {
      {"My: Quest?", "My- Quest-.twproj"},
      {"   ", ".twproj"},
      {"a/b\\c*d\"e<f>g|h", "a-b-c-d-e-f-g-h.twproj"},
      {"\xC2\xA0\xE3\x80\x80 R\xC3\xA9ve \t\n", "R\xC3\xA9ve.twproj"},  // no-break and ideographic spaces trim
      {"..", "...twproj"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(project_folder_name(name), folder) << name;
}

TEST(ProjectNames, SnapshotFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Before font swap!", "2026-10-01T17-20-05Z--before-font-swap.json"},
      {"***", "2026-10-01T17-20-05Z--.json"},
      {"  --A__b  c--", "2026-10-01T17-20-05Z--a-b-c.json"},
      {"\xC3\x89t\xC3\xA9 2", "2026-10-01T17-20-05Z--t-2.json"},
      {"\xE2\x84\xAA" "elvin \xC4\xB0stanbul", "2026-10-01T17-20-05Z--kelvin-i-stanbul.json"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(snapshot_file_name("2026-10-01T17:20:05Z", name), file) << name;
}

TEST(ProjectNames, IdsEndInFourProcessDigits) {
  EXPECT_EQ(format_id(0x18b2c3d4e5f60000ull, 10), "18b2c3d4e5f60000000a");
  // The first number is written in hexadecimal without padding, then the low 16 bits of the second
  // as four digits. 70000 is 0x11170, so 1170 remains, and the result is 1f followed by 1170.
  EXPECT_EQ(format_id(0x1f, 70000), "1f1170");
  EXPECT_EQ(format_id(0, 0xFFFF), "0ffff");
  const std::string id = make_id();
  // At least one digit comes from the first number, even when it is zero, and four from the
  // second.
  EXPECT_GE(id.size(), 5u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ProjectNames, NewAreaFirstChunk) {
  ProjectFile f = sample_project_file();
  // The last two rows show that the serial's case doesn't matter and that an unknown serial gets
  // the same value as SLUS-00811.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"SLUS-00811", 1328}, {"SLES-01793", 1332}, {"slps-01531", 1220}, {"SLXX-99999", 1328}};
  for (const auto& [serial, first] : cases) {
    f.disc.serial = serial;
    EXPECT_EQ(new_area_first(f), first) << serial;
  }
  // A base brings its own first chunk, which wins over the one the serial would give. The serial
  // is still the unknown one from the last row.
  f.base = BaseRef{"b", "1", std::nullopt, "", 1500};
  EXPECT_EQ(new_area_first(f), 1500u);
}

// A stand-in image file of the retail size (sparse, so it costs nothing).
struct RetailSizedImage {
  static constexpr std::uint64_t kBytes = 437436720;
  testing::TempDir dir;
  // Built from `dir`, so it must stay declared after it: members are initialized in the order of
  // declaration.
  std::filesystem::path path = dir / "game.bin";
  // The file's time as of the last `resize`. Changing the file in another way leaves this value
  // behind, and `record` would then describe an older state.
  std::int64_t modified_ns = 0;

  RetailSizedImage() { resize(kBytes); }
  void resize(std::uint64_t bytes) {
    // `resize_file` works on an existing file, so the first call creates an empty one. Later calls
    // keep it.
    if (!std::filesystem::exists(path)) {
      EXPECT_TRUE(write_text_atomic(path, ""));
    }
    std::filesystem::resize_file(path, bytes);
    // Must come after the resize, which can itself move the modification time.
    modified_ns = platform::file_stamp(path).value().modified_ns;
  }
  // Gives the retail size and sector count whatever the file's present size is; the time alone
  // follows the file. The file's content was never hashed, so these checksums are claims that the
  // reuse functions compare with known values.
  DiscRef record(std::string crc32 = "cdc72c62") const {
    return DiscRef{"Guardian's Crusade (USA)", "SLUS-00811", "redump",
                   DiscFingerprint{std::move(crc32), "s", kBytes, 185985, modified_ns}, "x"};
  }
};

TEST(ProjectNames, ReusingAVerifiedFingerprint) {
  RetailSizedImage image;
  // Upper case here, while the default is lower case: both spellings of the checksum have to be
  // accepted.
  const DiscRef verified = image.record("CDC72C62");
  auto id = reuse_verified_fingerprint(verified, image.path);
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(id->matches_redump);
  EXPECT_TRUE(id->from_project);
  EXPECT_EQ(id->release, release::ReleaseId::Usa);
  EXPECT_FALSE(fingerprint_needs_hashing(verified, image.path));

  DiscRef unverified = verified;
  unverified.verified = "unverified";
  DiscRef other_crc = verified;
  // The checksum has to fit the release that the serial names. This record keeps the USA serial,
  // so it is refused; the same checksum with the SLES serial is accepted further down.
  other_crc.fingerprint->crc32 = "b1a3672f";  // the European dump's
  DiscRef not_hex = verified;
  not_hex.fingerprint->crc32 = "cdc72c6g";
  DiscRef none = verified;
  none.fingerprint.reset();
  for (const DiscRef* refused : {&unverified, &other_crc, &not_hex, &none}) {
    EXPECT_FALSE(reuse_verified_fingerprint(*refused, image.path));
    // Hashing is asked for when a record would be good but for the file's time. None of these four
    // would vouch for the file even with a matching time, so there is nothing to confirm.
    EXPECT_FALSE(fingerprint_needs_hashing(*refused, image.path));  // nothing to vouch for anyway
  }

  DiscRef europe = other_crc;
  europe.serial = "SLES-01793";
  auto eu = reuse_verified_fingerprint(europe, image.path);
  ASSERT_TRUE(eu.has_value());
  EXPECT_EQ(eu->release, release::ReleaseId::Eu);
}

TEST(ProjectNames, AFingerprintVouchesOnlyForTheUnchangedFile) {
  RetailSizedImage image;
  const DiscRef verified = image.record();
  ASSERT_TRUE(reuse_verified_fingerprint(verified, image.path));

  // The same size written again later: the time gives it away.
  std::filesystem::last_write_time(image.path, std::filesystem::last_write_time(image.path) + std::chrono::seconds(2));
  EXPECT_FALSE(reuse_verified_fingerprint(verified, image.path));
  // The record itself is still sound and just its time is off, so hashing the file again could
  // restore it.
  EXPECT_TRUE(fingerprint_needs_hashing(verified, image.path));

  // A record from before times were kept reads and never vouches.
  DiscRef old = image.record();
  old.fingerprint->modified_ns.reset();
  const std::string text = json::to_document(old);
  // An absent time leaves no key, which keeps the text the same as in records that never had one.
  EXPECT_EQ(text.find("modifiedNs"), std::string::npos);
  auto read = json::from_text<DiscRef>(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, old);
  // The size stays the same; the call is there to read the file's time again after it was moved by
  // two seconds. From here `image.record()` matches the file once more, while `old` still has no
  // time.
  image.resize(RetailSizedImage::kBytes);
  EXPECT_FALSE(reuse_verified_fingerprint(old, image.path));
  EXPECT_TRUE(fingerprint_needs_hashing(old, image.path));
  EXPECT_TRUE(reuse_verified_fingerprint(image.record(), image.path));
  EXPECT_EQ(*json::from_text<DiscRef>(json::to_document(image.record())), image.record());

  // A file that can't be found gives an empty result, not an exception.
  EXPECT_FALSE(reuse_verified_fingerprint(image.record(), image.dir / "missing.bin"));

  // Hashed afresh: only the same bytes give the record the new time.
  identity::DiscIdentity fresh{"CDC72C62", "s", RetailSizedImage::kBytes, 185985, true, release::ReleaseId::Usa, false,
                               image.modified_ns};
  DiscRef other_bytes = old;
  // Size and crc32 still agree, so the differing sha1 alone must be enough to refuse, and the
  // record must be left untouched.
  fresh.sha1 = "t";
  EXPECT_FALSE(refresh_fingerprint_time(other_bytes, fresh));
  EXPECT_EQ(other_bytes, old);
  fresh.sha1 = "s";
  ASSERT_TRUE(refresh_fingerprint_time(old, fresh));
  // The result tells whether the record was changed, not whether the bytes match: they still match
  // here, but the time is already in place.
  EXPECT_FALSE(refresh_fingerprint_time(old, fresh));  // already current
  EXPECT_TRUE(reuse_verified_fingerprint(old, image.path));
}

TEST(ProjectNames, AFingerprintMatchesTheSameBytesInEitherCase) {
  // Two sectors of 2352 bytes make 4704. The time is left empty so that each match has something
  // to update, which lets the loop expect the same answer from the comparison and from the
  // refresh.
  const DiscFingerprint recorded{"cdc72c62", "0123456789abcdef0123456789abcdef01234567", 4704, 2, std::nullopt};
  struct Case {
    std::string crc32;
    std::string sha1;
    std::uint64_t size;
    bool matches;
  };
  const Case cases[] = {
      {"cdc72c62", "0123456789abcdef0123456789abcdef01234567", 4704, true},
      {"CDC72C62", "0123456789ABCDEF0123456789ABCDEF01234567", 4704, true},
      {"cdc72c63", "0123456789abcdef0123456789abcdef01234567", 4704, false},
      {"cdc72c62", "0123456789abcdef0123456789abcdef01234568", 4704, false},
      {"cdc72c62", "0123456789abcdef0123456789abcdef01234567", 4705, false},
      {"", "0123456789abcdef0123456789abcdef01234567", 4704, false},
  };
  for (const Case& c : cases) {
    const identity::DiscIdentity fresh{c.crc32, c.sha1, c.size, 2, false, release::ReleaseId::Usa, false, 7};
    EXPECT_EQ(fingerprint_matches(recorded, fresh), c.matches) << c.crc32 << " " << c.sha1 << " " << c.size;
    // Made anew for each row, because a successful refresh writes the time into it.
    DiscRef ref;
    ref.fingerprint = recorded;
    EXPECT_EQ(refresh_fingerprint_time(ref, fresh), c.matches) << c.crc32 << " " << c.sha1;
  }
}

TEST(ProjectNames, ReusingAVerifiedFingerprintEdges) {
  RetailSizedImage image;
  const DiscRef verified = image.record();
  // Copies the good record and applies one change, so each row differs from an accepted record in
  // a single point.
  const auto with = [&](auto change) {
    DiscRef ref = verified;
    change(ref);
    return ref;
  };
  struct Case {
    const char* what;
    DiscRef ref;
    bool reused;
  };
  // The crc32 is compared as a number: a leading plus or extra zeros change nothing, while
  // 1cdc72c62 needs 33 bits and a plus alone has no digits. The word in `verified`, in contrast,
  // must match exactly, capitals included. Size, sectors and time allow no tolerance, not even one
  // nanosecond.
  const Case cases[] = {
      {"as recorded", verified, true},
      {"Redump with a capital", with([](DiscRef& r) { r.verified = "Redump"; }), false},
      {"empty crc32", with([](DiscRef& r) { r.fingerprint->crc32 = ""; }), false},
      {"crc32 of a plus alone", with([](DiscRef& r) { r.fingerprint->crc32 = "+"; }), false},
      {"crc32 with a plus", with([](DiscRef& r) { r.fingerprint->crc32 = "+cdc72c62"; }), true},
      {"crc32 past 32 bits", with([](DiscRef& r) { r.fingerprint->crc32 = "1cdc72c62"; }), false},
      {"crc32 with leading zeros", with([](DiscRef& r) { r.fingerprint->crc32 = "00cdc72c62"; }), true},
      {"unknown serial falls back to USA", with([](DiscRef& r) { r.serial = "SLXX-99999"; }), true},
      {"serial without hyphen, other case", with([](DiscRef& r) { r.serial = "slus00811"; }), true},
      {"one byte more recorded", with([](DiscRef& r) { ++r.fingerprint->bytes; }), false},
      {"one sector more recorded", with([](DiscRef& r) { ++r.fingerprint->sectors; }), false},
      {"another time recorded", with([](DiscRef& r) { ++*r.fingerprint->modified_ns; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(reuse_verified_fingerprint(c.ref, image.path).has_value(), c.reused) << c.what;

  // The file one byte shorter is no longer the recorded image.
  image.resize(RetailSizedImage::kBytes - 1);
  DiscRef shorter = verified;
  // Takes over the new time so that the size is the one thing left to refuse: the record says
  // 437436720 bytes and the file has 437436719.
  shorter.fingerprint->modified_ns = image.modified_ns;
  EXPECT_FALSE(reuse_verified_fingerprint(shorter, image.path));
  // Back to the recorded size, with the time read again, so that the record made next is accepted.
  image.resize(RetailSizedImage::kBytes);

  // Upper-case hexadecimal is accepted and given back as written.
  auto upper = reuse_verified_fingerprint(image.record("CDC72C62"), image.path);
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->crc32, "CDC72C62");
  EXPECT_EQ(upper->sha1, "s");
  EXPECT_EQ(upper->size, 437436720u);
  EXPECT_EQ(upper->sectors, 185985u);
  EXPECT_EQ(upper->release, release::ReleaseId::Usa);
}

TEST(ProjectDocuments, RecentProjectList) {
  // Gives an empty string when the text reads. It uses the bare `message`, without the position
  // that `to_string` adds, so the rows can compare whole messages.
  const auto read = [](std::string_view text) {
    auto r = json::from_text<std::vector<RecentProject>>(text);
    return r ? std::string() : r.error().message;
  };
  auto list = json::from_text<std::vector<RecentProject>>(
      R"([{"path":"/p/a","name":"A","lastOpened":"2026-01-02T03:04:05Z","pinned":true},{"path":"/p/b","name":"B","lastOpened":"t"}])");
  ASSERT_TRUE(list.has_value());
  // The outer parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments. The unknown `pinned` key leaves no trace in the result.
  EXPECT_EQ(*list, (std::vector<RecentProject>{{"/p/a", "A", "2026-01-02T03:04:05Z"}, {"/p/b", "B", "t"}}));
  EXPECT_EQ(read("[]"), "");
  EXPECT_EQ(read(R"([{"path":"/p/a","name":"A"}])"), "missing field `lastOpened`");
  EXPECT_EQ(read(R"([{"path":"/p/a","name":"A","lastOpened":"t","name":"B"}])"), "duplicate field `name`");
  // One bad element fails the whole list; the sound first project is not returned on its own.
  EXPECT_EQ(read(R"([{"path":"/p/a","name":"A","lastOpened":"t"},{"path":1,"name":"B","lastOpened":"t"}])"),
            "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace tw::core::project
