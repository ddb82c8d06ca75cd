/*
 * Tests flag keys, the checks on named flags, and the reading and saving of catalogue files. Keys
 * and checks are tables of inputs with the exact text or error expected; the file tests write real
 * files into a temporary folder that a bare Project points at. The highest usable key follows the
 * active engine profile, so the base fixture clears the profile after a test, and the file fixture
 * inherits that.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::flags {
namespace {

namespace fs = std::filesystem;

// Changes a copy of the default profile and makes it active. The count goes in as given, so the
// limits the tests see come from event_flag_count.
void set_flag_count(std::uint32_t count) {
  auto profile = std::make_shared<engine::EngineProfile>(engine::default_engine_profile());
  profile->flag_count = count;
  engine::set_engine_profile(std::move(profile));
}

class Flags : public ::testing::Test {
 protected:
  void TearDown() override { engine::set_engine_profile(nullptr); }
};

// Reads a key and prints it back; "-" stands for a refused key and can't be mistaken for a printed
// one.
std::string key_text(std::string_view key) {
  const auto parsed = parse_flag_key(key);
  return parsed ? format_flag_key(*parsed) : "-";
}

TEST_F(Flags, KeysReadAndPrintCanonically) {
  // Hex digits may be in either case, but the x of the prefix must be small. One plus sign is
  // allowed before either number, and leading zeros don't count: 0x00081 is 0x081 and npc/007 is
  // npc/7. A printed flag has at least three capital digits. A pack number goes up to 65535,
  // whether or not such a pack exists.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0x1a", "0x01A"},          {"0x1A", "0x01A"},          {"0X1A", "-"},
      {"1A", "-"},                {"0x", "-"},                {"0x+", "-"},
      {"0x+1F", "0x01F"},         {"0x00081", "0x081"},       {"0x0081", "0x081"},
      {"0x0x10", "-"},            {"0x-1", "-"},              {"0x++1", "-"},
      {" 0x1", "-"},              {"0x1 ", "-"},              {"0x1g", "-"},
      {"0x10000", "-"},           {"", "-"},                  {"0x1FF", "0x1FF"},
      {"0x200", "-"},             {"0x03F@npc/12", "0x03F@npc/12"},
      {"0x001@npc/", "-"},        {"0x001@npc/x", "-"},       {"0x001@npc/+7", "0x001@npc/7"},
      {"0x001@npc/007", "0x001@npc/7"}, {"0x1@npc/07", "0x001@npc/7"}, {"0x001@npc/999", "0x001@npc/999"},
      {"0x001@npc/65535", "0x001@npc/65535"}, {"0x001@npc/65536", "-"}, {"0x001@npc/-1", "-"},
      {"0x001@npc/1 ", "-"},      {"0x001@npc/1@npc/2", "-"}, {"0x001@NPC/1", "-"},
      {"@npc/1", "-"},            {"0x040@npc/1", "0x040@npc/1"},  // a pack on a story flag is the check's concern
  };
  for (const auto& [key, canonical] : cases) EXPECT_EQ(key_text(key), canonical) << key;
  EXPECT_EQ(parse_flag_key("0x001@npc/7"), (FlagKey{1, 7}));
}

TEST_F(Flags, TheProfileSetsHowManyFlagsThereAre) {
  struct Case {
    std::uint32_t profile;
    std::uint16_t count;
    std::string_view last_key, first_out;
  };
  // Counts below 512 are raised to 512 and counts above 672 are lowered to 672. The last key is
  // one less than the count: 600 flags end at 599, which is 0x257, so 0x258 is the first one out.
  const Case cases[] = {
      {512, 512, "0x1FF", "0x200"}, {600, 600, "0x257", "0x258"}, {100, 512, "0x1FF", "0x200"},
      {0, 512, "0x1FF", "0x200"},   {513, 513, "0x200", "0x201"}, {800, 672, "0x29F", "0x2A0"},
      {672, 672, "0x29F", "0x2A0"}, {70000, 672, "0x29F", "0x2A0"},
  };
  for (const auto& c : cases) {
    set_flag_count(c.profile);
    EXPECT_EQ(event_flag_count(), c.count) << c.profile;
    EXPECT_EQ(key_text(c.last_key), c.last_key) << c.profile;
    EXPECT_EQ(key_text(c.first_out), "-") << c.profile;
  }
  set_flag_count(600);
  EXPECT_EQ(check_named_flag("0x258", {"a", "", ""}).error().message,
            "\u201c0x258\u201d isn't a flag key (0x000\u20130x257, optionally @npc/n).");
}

TEST_F(Flags, NamedFlagChecks) {
  // Sixty characters of two bytes each, so a limit that counted bytes would refuse a summary that
  // just fits.
  const std::string e60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "\u00e9";
    return s;
  }();
  ASSERT_EQ(e60.size(), 120u);
  struct Case {
    std::string key;
    CatalogueEntry entry;
    std::string error;  // empty: accepted
  };
  // The checks run in the order key, pack, name, summary, and the first failure is the one
  // reported: " 0x1" comes with an empty name, yet the key is what the sentence names. The line
  // break in the first detail passes, since the characters of the texts are left to
  // check_entry_text.
  const Case cases[] = {
      {"0x081", {"met_amos", "Talked to Amos", "long\ndetail"}, ""},
      {"0x03F@npc/12", {"door", "", ""}, ""},
      {"0x001@npc/999", {"door", "", ""}, ""},
      {"0x040@npc/12", {"door", "", ""},
       "Only scratch flags (0x000\u20130x03F) mean something per pack; name 0x040 for the whole game."},
      {"0x001@npc/", {"door", "", ""}, "\u201c0x001@npc/\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n)."},
      {"0x001@npc/x", {"door", "", ""}, "\u201c0x001@npc/x\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n)."},
      {" 0x1", {"", "", ""}, "\u201c 0x1\u201d isn't a flag key (0x000\u20130x1FF, optionally @npc/n)."},
      {"0x081", {std::string(40, 'a'), "", ""}, ""},
      {"0x081", {std::string(41, 'a'), "", ""},
       "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c" + std::string(41, 'a') + "\u201d)."},
      {"0x081", {"_door", "", ""}, ""},
      {"0x081", {"Door_9", "", ""}, ""},
      {"0x081", {"9lives", "", ""}, "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c9lives\u201d)."},
      {"0x081", {"door-1", "", ""}, "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201cdoor-1\u201d)."},
      {"0x081", {"", "", ""}, "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c\u201d)."},
      {"0x081", {"caf\u00e9", "", ""}, "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201ccaf\u00e9\u201d)."},
      {"0x081", {"a", e60, ""}, ""},
      {"0x081", {"a", e60 + "\u00e9", ""}, "Keep the summary to 60 characters (61 now)."},
      {"0x081", {"a", std::string(61, 's'), ""}, "Keep the summary to 60 characters (61 now)."},
      {"0x081", {"9", std::string(61, 's'), ""},  // the name is checked first
       "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c9\u201d)."},
  };
  for (const auto& c : cases) {
    const auto checked = check_named_flag(c.key, c.entry);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() isn't called on
      // an accepted entry.
      EXPECT_TRUE(checked) << c.key << " " << c.entry.name << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.key << " " << c.entry.name;
      EXPECT_EQ(checked.error(), (CommandError{"CATALOGUE_ENTRY", c.error}));
    }
  }
}

class CatalogueFiles : public Flags {
 protected:
  // Binary mode here and in read keeps line ends as they are, so file contents can be compared
  // byte for byte on every platform.
  void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testing::TempDir dir;
  // Members are initialised in the order they are declared, so `dir` has to stay above `project`
  // and `file`, which both use it.
  project::Project project = [this] {
    project::Project p;
    p.folder = dir.path();
    return p;
  }();
  fs::path file = dir / "catalogue.json";
};

TEST_F(CatalogueFiles, ProjectCatalogueReadsOrFallsBackToTheDefault) {
  const Catalogue none;
  EXPECT_EQ(read_project_catalogue(project), none);  // missing

  // Unknown fields are read over, both in an entry and in the document, and an absent base is
  // retail.
  write(file, R"({"flags":{"0x081":{"name":"a","summary":"b","extra":1}},"later":true})");
  EXPECT_EQ(read_project_catalogue(project), (Catalogue{CatalogueBase::Retail, {{"0x081", {"a", "b", ""}}}}));
  // A flag key that repeats takes its last entry; a record's own field that repeats, as in the
  // list below, makes the file unreadable.
  write(file, R"({"base":"empty","flags":{"0x081":{"name":"a","summary":"b"},"0x081":{"name":"c","summary":"d"}}})");
  EXPECT_EQ(read_project_catalogue(project), (Catalogue{CatalogueBase::Empty, {{"0x081", {"c", "d", ""}}}}));

  // In order: a repeated base, an entry without a summary, an unknown base name, a repeated name,
  // a text that breaks off, and one that isn't JSON. In each case the whole catalogue falls back,
  // so no entry is kept in part.
  for (const char* bad : {R"({"base":"retail","base":"empty"})", R"({"flags":{"0x081":{"name":"a"}}})",
                          R"({"base":"other"})", R"({"flags":{"0x081":{"name":"a","summary":"b","name":"c"}}})",
                          "{", "[]x"}) {
    write(file, bad);
    EXPECT_EQ(read_project_catalogue(project), none) << bad;
  }
  fs::remove(file);
  fs::create_directory(file);  // no file to read there
  EXPECT_EQ(read_project_catalogue(project), none);
}

TEST_F(CatalogueFiles, SaveWritesTheSortedDocumentThenTheHistoryLine) {
  // Given out of order on purpose: the map sorts by bytes, which puts 0x001@npc/7 before 0x081.
  const Catalogue catalogue{CatalogueBase::Retail,
                            {{"0x081", {"met_amos", "Talked to Amos", ""}}, {"0x001@npc/7", {"lever", "", "d"}}}};
  ASSERT_TRUE(save_flag_catalogue(project, catalogue));
  // The file has its fields sorted by name, detail first, while json::to_text below keeps the
  // order in which json_record lists them.
  EXPECT_EQ(read(file),
            "{\n"
            "  \"base\": \"retail\",\n"
            "  \"flags\": {\n"
            "    \"0x001@npc/7\": {\n"
            "      \"detail\": \"d\",\n"
            "      \"name\": \"lever\",\n"
            "      \"summary\": \"\"\n"
            "    },\n"
            "    \"0x081\": {\n"
            "      \"detail\": \"\",\n"
            "      \"name\": \"met_amos\",\n"
            "      \"summary\": \"Talked to Amos\"\n"
            "    }\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(read_project_catalogue(project), catalogue);
  EXPECT_EQ(json::to_text(catalogue),
            R"({"base":"retail","flags":{"0x001@npc/7":{"name":"lever","summary":"","detail":"d"},)"
            R"("0x081":{"name":"met_amos","summary":"Talked to Amos","detail":""}}})");

  ASSERT_TRUE(save_flag_catalogue(project, Catalogue{CatalogueBase::Empty, {}}));
  const std::string history = read(project.history_jsonl());
  std::vector<std::string> lines;
  // emplace_back adds a string before each read, the failing last one included, so two history
  // lines leave three strings and the empty third is popped below.
  for (std::istringstream in(history); std::getline(in, lines.emplace_back());) {
  }
  lines.pop_back();
  ASSERT_EQ(lines.size(), 2u) << history;
  const auto first = project::parse_history_line(lines[0]);
  ASSERT_TRUE(first);
  // Builds the expected line with the time taken from the line itself, so the comparison doesn't
  // depend on the clock. `names` is the number of flags saved, 2 here and 0 in the second line.
  EXPECT_EQ(lines[0], project::history_line(first->t, "catalogue", {{"base", "retail"}, {"names", 2}}));
  EXPECT_TRUE(lines[0].find(R"(,"kind":"catalogue","base":"retail","names":2})") != std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(R"(,"kind":"catalogue","base":"empty","names":0})")) << lines[1];
  EXPECT_TRUE(first->t.ends_with('Z')) << first->t;
}

TEST_F(CatalogueFiles, FailedWriteAppendsNoHistory) {
  fs::create_directory(file);
  fs::create_directory(file / "in-the-way");  // a folder can't be renamed over
  const auto saved = save_flag_catalogue(project, Catalogue{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code(), "IO");
  // The history line comes after the write, so a failed write leaves not even an empty history
  // file.
  EXPECT_FALSE(fs::exists(project.history_jsonl()));
}

TEST_F(CatalogueFiles, BaseCatalogueKeepsOnlyEntriesThatCheck) {
  const std::string s70(70, 's');
  // Four entries come out of these eight. 0x9999 is past the last flag, 0x050 is no scratch flag
  // and can't take a pack, and 1bad starts with a digit. 0x0a0 and 0xA0 are the same flag, and the
  // later one in byte order is kept. The others are repaired: 0x1 becomes 0x001 with an empty
  // summary, npc/05 becomes npc/5, and 70 letters are cut to 60.
  write(dir / "flags.json",
        R"({"base":"retail","other":[1],"flags":{)"
        R"("0x9999":{"name":"bad_key","summary":""},)"
        R"("0x050@npc/3":{"name":"story_in_pack","summary":""},)"
        R"("0x081":{"name":"long_one","summary":")" + s70 + R"(","detail":"kept"},)"
        R"("0x1":{"name":"no_summary"},)"
        R"("0x002@npc/05":{"name":"scratch","summary":"s"},)"
        R"("0x0a0":{"name":"first","summary":""},)"
        R"("0xA0":{"name":"later_in_byte_order","summary":""},)"
        R"("0x0A1":{"name":"1bad","summary":""}}})");
  const auto read = read_catalogue_checked(dir / "flags.json");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, (Catalogue{CatalogueBase::Empty,
                              {{"0x001", {"no_summary", "", ""}},
                               {"0x002@npc/5", {"scratch", "s", ""}},
                               {"0x081", {"long_one", std::string(60, 's'), "kept"}},
                               {"0x0A0", {"later_in_byte_order", "", ""}}}}));

  // Cut by characters, never inside one.
  std::string e70;
  for (int i = 0; i < 70; ++i) e70 += "\u00e9";
  write(dir / "flags.json", R"({"flags":{"0x081":{"name":"e","summary":")" + e70 + R"("}}})");
  // Sixty characters of two bytes each are the first 120 bytes.
  EXPECT_EQ(read_catalogue_checked(dir / "flags.json")->flags.at("0x081").summary, e70.substr(0, 120));

  // A missing name refuses the whole file, unlike the name 1bad above, which cost only its own
  // entry.
  write(dir / "flags.json", R"({"flags":{"0x081":{"summary":"no name"}}})");
  const auto no_name = read_catalogue_checked(dir / "flags.json");
  ASSERT_FALSE(no_name);
  EXPECT_EQ(no_name.error().code(), "PROJECT_BAD_FILE");
  EXPECT_NE(no_name.error().message().find((dir / "flags.json").string()), std::string::npos);
  EXPECT_NE(no_name.error().message().find("missing field `name`"), std::string::npos) << no_name.error().message();

  // A missing file is IO and one that doesn't read is PROJECT_BAD_FILE; both messages name the
  // path.
  const auto missing = read_catalogue_checked(dir / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "IO");
  EXPECT_NE(missing.error().message().find((dir / "none.json").string()), std::string::npos);

  // The same kind of base value makes a project's catalogue.json unreadable, but here the field
  // isn't looked at and the result's base is empty regardless.
  write(dir / "flags.json", R"({"base":"nonsense"})");
  EXPECT_EQ(read_catalogue_checked(dir / "flags.json"), (Catalogue{CatalogueBase::Empty, {}}));
}

}  // namespace
}  // namespace tw::core::flags
