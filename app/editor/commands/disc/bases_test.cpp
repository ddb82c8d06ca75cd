/*
 * Drives the base commands through the same command handler the app uses, with JSON arguments in,
 * and checks the JSON answer, the progress records and the files left on disk. The fixture writes
 * a retail disc and a base package into a temporary folder, and its helpers open the disc, create
 * a project and mount. The usual order is disc, project, base, mount, and the tests that leave a
 * step out expect the matching refusal. App state lasts from call to call within a test, while the
 * engine profile is shared beyond it and is reset at teardown. The last group checks the cancel
 * tokens directly and the report on a base's boot save state.
 */
#include "editor/commands/disc/bases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/checked_json.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/bps/apply.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace bt = core::base::test;
using dispatch::testing::Answer;
using dispatch::testing::checked;
using dispatch::testing::TestLink;

// call() collects records from this channel, so a test that looks at progress must pass this
// number. kOnEvent names channel 8 instead, and calls made with it come back with no records from
// their own job. It starts with a comma because it is pasted after another argument.
constexpr std::uint32_t kBasesChannel = 7;
const std::string kOnEvent = R"(,"onEvent":{"__channel":8})";

// Returns the path as a JSON string, quotes and escapes included, so it can be pasted straight
// into arguments or expected answers.
std::string quoted(const fs::path& p) { return core::json::to_text(p.string()); }

// Members are built in the order they are declared and destroyed in reverse: `retail` is written
// into `temp`, `base` is made from the image in `retail`, and `handler` needs `app`. Moving `temp`
// down would use it before it exists and remove the folder while the app still lives.
class BaseCommands : public ::testing::Test {
 protected:
  // Points the home and data folders into `temp`, so the bases folder starts out absent for each
  // test and nothing lands in the user's own data. It runs after the members are constructed, so
  // make_app has already run when the variables are set; the commands called later see them.
  void SetUp() override {
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    core::testing::place_tables_by_builtin_layouts();
  }
  // Mounting a base replaces the engine profile, for instance with a flag count of 600. Without
  // this reset the next test in the process would start on that profile.
  void TearDown() override { core::engine::set_engine_profile(nullptr); }

  // One command's outcome: its answer and what it sent on kBasesChannel.
  struct Call {
    Answer answer;
    std::vector<std::string> records;
    // Parses afresh at each call and returns by value, so a test that keeps a pointer or reference
    // into the result must first store the value. Text that doesn't parse gives a null value.
    core::json::Value value() const { return core::json::parse(answer.text).value_or(core::json::Value()); }
    // An answer that resolved gives the plain word "resolved", which equals no error JSON, so a
    // comparison with an expected error fails with a readable message.
    std::string error() const { return answer.kind == Answer::Kind::Resolve ? "resolved" : answer.text; }
  };
  // Uses a fresh link for each command, so the records of one call can't mix with those of
  // another. A command the handler doesn't take fails the test here, and a missing answer becomes
  // a default Answer instead of being dereferenced.
  Call call(std::string command, std::string args) {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
    auto a = link->wait(1);
    return {a.value_or(Answer{}), link->channel_messages(kBasesChannel)};
  }
  Call mount() { return call("base_mount", R"({"onEvent":{"__channel":)" + std::to_string(kBasesChannel) + "}}"); }
  // With `verify` false the disc is opened without hashing, so its CRC-32 stays unknown to later
  // commands. A failed ASSERT returns from this helper, not from the test that called it.
  void open_retail(bool verify) {
    ASSERT_EQ(call("disc_open", R"({"path":)" + quoted(retail.written.cue) + R"(,"verify":)" +
                                    (verify ? "true" : "false") + kOnEvent + "}")
                  .answer.kind,
              Answer::Kind::Resolve);
  }
  // Puts the project under `temp`/projects. Tests that need its folder ask project_current for the
  // path and don't build it from the name.
  void create_project() {
    const Call c = call("project_create", R"({"name":"P","parent":)" + quoted(temp / "projects") + "}");
    ASSERT_EQ(c.answer.kind, Answer::Kind::Resolve) << c.answer.text;
  }
  // The exact text of a refused call, made by the same serializer as the real one, so tests
  // compare code and message together.
  static std::string error_json(std::string_view code, std::string_view message) {
    return core::json::to_text(core::CommandError{std::string(code), std::string(message)});
  }

  core::testing::TempDir temp;
  bt::RetailFixture retail = bt::write_retail(temp.path());
  // The values are picked to show up later: 1400 and the flag range in base_inspect, 600 and 2 in
  // the mounted facts. `boot` leaves out h, z and dir on purpose, and they are answered as 0.
  bt::BaseFixture base = bt::write_base(temp / "pkg", *retail.disc.image,
                                        R"(,"layout":{"newAreaFirst":1400},"reserved":{"flags":["0x300-0x30F"]},)"
                                        R"("boot":{"chunk":3,"x":-5},"profile":{"flagCount":600,"tier2Ext":2})");
  // One app and one handler serve all calls of a test, which is how the open disc, the project and
  // the mounted base carry over from one call to the next.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
};

// The first answers come with no disc open, so `fitsDisc` is null: unknown, which is different
// from false.
TEST_F(BaseCommands, InspectDescribesTheBaseAgainstTheOpenDisc) {
  const Call folder = call("base_inspect", R"({"path":)" + quoted(base.folder) + "}");
  ASSERT_EQ(folder.answer.kind, Answer::Kind::Resolve) << folder.answer.text;
  // The whole text is compared, so the order of members counts as well. `reserved` shows empty
  // battles and chunks but no packs, because packs is the one list left out when empty.
  EXPECT_EQ(folder.answer.text,
            R"({"dir":)" + quoted(base.folder) +
                R"(,"id":"brimvale","version":"1.0","tag":"brimvale@1.0","name":"Brimvale","newAreaFirst":1400,)"
                R"("sourceCrc32":"CDC72C62","fitsDisc":null,"patchBytes":)" +
                std::to_string(fs::file_size(base.folder / "base.bps")) +
                R"(,"hasFlags":false,"hasSavestate":false,"reserved":{"flags":["0x300-0x30F"],"battles":[],"chunks":[]},)"
                R"("boot":{"chunk":3,"x":-5,"h":0,"z":0,"dir":0}})");
  // The path of the manifest itself stands for its folder and gives the same answer.
  EXPECT_EQ(call("base_inspect", R"({"path":)" + quoted(base.folder / "base.json") + "}").answer.text,
            folder.answer.text);
  // The manifest's name is matched by case. BASE.JSON is therefore taken for a folder, and the
  // error names base.json inside it.
  EXPECT_EQ(call("base_inspect", R"({"path":)" + quoted(base.folder / "BASE.JSON") + "}").error(),
            error_json("BASE_NO_MANIFEST",
                       (base.folder / "BASE.JSON" / "base.json").string() + ": No such file or directory"));

  open_retail(true);
  // Hashing at open gave the disc's CRC-32, which equals the base's sourceCrc32, so the answer
  // turns from null to true.
  EXPECT_EQ(*checked(call("base_inspect", R"({"path":)" + quoted(base.folder) + "}").value()).find("fitsDisc")->as_bool(), true);
  open_retail(false);  // no hashing, no project to vouch: unknown
  EXPECT_TRUE(checked(call("base_inspect", R"({"path":)" + quoted(base.folder) + "}").value()).find("fitsDisc")->is_null());
}

TEST_F(BaseCommands, SetBaseThenMountThenMountAgainFromTheCache) {
  EXPECT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").error(),
            error_json("NO_PROJECT", "Open or create a project first."));
  open_retail(true);
  create_project();
  EXPECT_EQ(call("base_current", "{}").answer.text, "null");
  // A project without a base has nothing to mount, even though a verified retail disc is open.
  EXPECT_EQ(mount().error(), error_json("BASE_NONE", "This project is on the retail disc."));

  const Call set = call("project_set_base", R"({"path":)" + quoted(base.folder) + "}");
  ASSERT_EQ(set.answer.kind, Answer::Kind::Resolve) << set.answer.text;
  EXPECT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").error(),
            error_json("BASE_ALREADY", "This project is already on brimvale@1.0."));
  const Call current = call("base_current", "{}");
  const std::string dir = *checked(current.value()).find("dir")->as_string();
  // Setting a base copies the package into the project's own `base` folder, patch included. From
  // here on base_current describes that copy, not the folder the user picked.
  EXPECT_TRUE(dir.ends_with("/base")) << dir;
  EXPECT_TRUE(fs::exists(fs::path(dir) / "base.bps"));

  const Call first = mount();
  ASSERT_EQ(first.answer.kind, Answer::Kind::Resolve) << first.answer.text;
  const auto summary = first.value();
  const fs::path image = *checked(summary).find("path")->as_string();
  EXPECT_EQ(image.filename(), "base.bin");
  // The open disc is now the patched image, so its hash is that of the patch's target and not of
  // the retail disc.
  EXPECT_EQ(*checked(summary).find("fingerprint")->find("sha1")->as_string(), base.target_sha1);
  // `facts` points into `summary`, which is why the parsed value is kept in a variable.
  const auto* facts = summary.find("base");
  ASSERT_TRUE(facts && facts->as_object()) << first.answer.text;
  EXPECT_EQ(*checked(*facts).find("tag")->as_string(), "brimvale@1.0");
  // The disc was opened by its cue sheet, but the facts name the bin file.
  EXPECT_EQ(*checked(*facts).find("retailPath")->as_string(), retail.written.bin.string());
  EXPECT_EQ(checked(*facts).find("flagCount")->as_u64(), 600u);
  EXPECT_EQ(facts->find("tier2Ext")->as_u64(), 2u);
  EXPECT_EQ(checked(*facts).find("newAreaFirst")->as_u64(), 1400u);
  EXPECT_TRUE(checked(*facts).find("savestate")->is_null());
  // Mounting also switches the engine profile to the one in the manifest, and code outside the
  // disc summary sees the new count.
  EXPECT_EQ(core::engine::engine_profile()->flag_count, 600u);
  // The cached mount below sends exactly five records: started, three stepDone and finished. The
  // first mount has to do the work and sends at least one more.
  ASSERT_GE(first.records.size(), 6u);
  EXPECT_EQ(first.records.front(),
            R"({"kind":"started","title":"Opening brimvale@1.0","steps":["Checking the retail disc","Applying the base","Opening the base"]})");
  // Looked up by content, since other records may come between the start and this step.
  EXPECT_NE(std::find(first.records.begin(), first.records.end(),
                      R"({"kind":"stepDone","step":0,"detail":"CRC32 CDC72C62"})"),
            first.records.end());
  EXPECT_EQ(first.records.back(), R"({"kind":"finished"})");
  EXPECT_EQ(call("disc_summary", "{}").answer.text, first.answer.text);

  // Mounted: the check runs against the retail disc the base keeps, and the image is ready.
  const Call second = mount();
  ASSERT_EQ(second.answer.kind, Answer::Kind::Resolve) << second.answer.text;
  const std::string entries = std::to_string(checked(summary).find("tableEntries")->as_u64().value());
  // The second mount neither hashes nor patches again, so step 0 says "cached" where the first
  // gave the CRC. Step 1 counts raw sectors of 2352 bytes in the target image, and step 2 repeats
  // the table entries of the first summary.
  EXPECT_EQ(second.records,
            (std::vector<std::string>{first.records.front(), R"({"kind":"stepDone","step":0,"detail":"cached"})",
                                      R"({"kind":"stepDone","step":1,"detail":")" +
                                          std::to_string(base.target.size() / 2352) + R"( sectors"})",
                                      R"({"kind":"stepDone","step":2,"detail":")" + entries + R"( entries"})",
                                      R"({"kind":"finished"})"}));

  // Opening the base image as a disc: no mounted base, but known as the base's image.
  const Call reopened = call("disc_open", R"({"path":)" + quoted(image) + R"(,"verify":true)" + kOnEvent + "}");
  // The image is recognised by its CRC-32, which was recorded in the bases folder when it was
  // made. Opening it as a plain disc gives `knownBase` but no mounted facts, and the engine
  // profile goes back to the default.
  ASSERT_EQ(reopened.answer.kind, Answer::Kind::Resolve) << reopened.answer.text;
  EXPECT_TRUE(checked(reopened.value()).find("base")->is_null());
  EXPECT_EQ(*checked(reopened.value()).find("knownBase")->as_string(), "brimvale@1.0");
  EXPECT_EQ(core::engine::engine_profile()->flag_count, core::engine::default_engine_profile().flag_count);
}

// A build on a mounted base makes its image from the base and its patch
// against the retail disc the base was applied to.
TEST_F(BaseCommands, BuildOnAMountedBasePatchesTheRetailDisc) {
  const fs::path dir = temp / "with-file";
  fs::create_directories(dir);
  // This test needs a disc with a file to edit, so it builds its own. The CRC-32 is forced to the
  // fixture's retail value, which keeps the disc acceptable as the base's source.
  bt::RetailFixture disc{core::testing::DiscBuilder().file("sys/3", core::Bytes(3 * 2048, 0x11)).force_crc32(bt::kRetailCrc).build(), {}};
  disc.written = disc.disc.write(dir, "retail");
  const bt::BaseFixture on = bt::write_base(dir / "pkg", *disc.disc.image);
  ASSERT_EQ(call("disc_open", R"({"path":)" + quoted(disc.written.cue) + R"(,"verify":true)" + kOnEvent + "}").answer.kind,
            Answer::Kind::Resolve);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(on.folder) + "}").answer.kind, Answer::Kind::Resolve);
  const Call mounted = mount();
  ASSERT_EQ(mounted.answer.kind, Answer::Kind::Resolve) << mounted.answer.text;
  auto* state = app->states.find<state::AppState>();
  // Stages the edit directly in the app state, under the edit lock. The new content has the old
  // length, 3 * 2048 bytes, and differs in its value, 0x22 for 0x11.
  ASSERT_TRUE(project::stage_project_file(*state, state->lock_edits(), "sys/3", core::Bytes(3 * 2048, 0x22), "editor").has_value());

  const Call built = call("build_run", R"({"request":{"name":"On base","image":true,"bps":true,"postgap":false},)"
                                       R"("onEvent":{"__channel":3}})");
  ASSERT_EQ(built.answer.kind, Answer::Kind::Resolve) << built.answer.text;
  const auto record = core::build::parse_build_record(built.answer.text);
  ASSERT_TRUE(record && record->status == "built") << built.answer.text;
  ASSERT_TRUE(record->result->bin && record->result->bps);
  // The patch is applied to the retail bin and must give the built image byte for byte. A BPS
  // patch carries its source's checksum, so one made against the base image would not apply here.
  const auto patched = core::bps::apply_bps_in_memory(bt::read_bytes(record->result->bps->path),
                                                      bt::read_bytes(disc.written.bin));
  ASSERT_TRUE(patched.has_value());
  EXPECT_EQ(*patched, bt::read_bytes(record->result->bin->path));
}

TEST_F(BaseCommands, MountRefusals) {
  EXPECT_EQ(mount().error(), error_json("NO_PROJECT", "Open a project first."));
  open_retail(true);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").answer.kind, Answer::Kind::Resolve);

  // A retail disc one sector short.
  const core::Bytes& full = *retail.disc.image;
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before disc_open reads it. Leaving out 2352 bytes drops exactly one raw sector.
  std::ofstream(temp / "short.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(full.size() - 2352));
  ASSERT_EQ(call("disc_open", R"({"path":)" + quoted(temp / "short.bin") + R"(,"verify":false)" + kOnEvent + "}").answer.kind,
            Answer::Kind::Resolve);
  const std::uint32_t sectors = retail.disc.sectors;
  const Call c = mount();
  // Opened without hashing, the disc has no CRC to compare, so the refusal rests on the sector
  // counts alone.
  EXPECT_EQ(c.error(), error_json("BASE_WRONG_RETAIL", fmt::format("brimvale@1.0 applies to the {}-sector retail disc; "
                                                                   "the open disc has {} sectors.",
                                                                   sectors, sectors - 1)));
  // The count is checked before the job starts: no record is sent, not even `started`, and the
  // bases folder isn't created.
  EXPECT_TRUE(c.records.empty());
  EXPECT_FALSE(fs::exists(bases_folder().value()));

  // A job failure is sent as `failed` too, and changes nothing.
  open_retail(true);
  // The file changes after it was opened and verified. The mount still refuses it, so it reads the
  // disc again and doesn't rely on the CRC found at open.
  fs::resize_file(retail.written.bin, full.size() - 1);  // same sectors, another CRC
  const Call failed = mount();
  EXPECT_TRUE(failed.error().find("BASE_WRONG_RETAIL") != std::string::npos) << failed.error();
  // Unlike the sector check, this failure comes once the job is running, so it is reported twice:
  // as the last record on the channel and as the command's error.
  ASSERT_FALSE(failed.records.empty());
  EXPECT_TRUE(failed.records.back().starts_with(R"({"kind":"failed","code":"BASE_WRONG_RETAIL")"));
  EXPECT_TRUE(checked(call("disc_summary", "{}").value()).find("base")->is_null());
}

TEST_F(BaseCommands, OnlyMountingRegistersTheBasesExeLayout) {
  // Layouts are found by the SHA-1 of the executable's bytes, so any content will do as long as no
  // registered layout has it. The check for null below confirms that.
  const core::Bytes exe{'b', 'a', 's', 'e', '-', 'e', 'x', 'e'};
  const bt::BaseFixture with_layout =
      bt::write_base(temp / "laid-out", *retail.disc.image,
                     fmt::format(R"(,"profile":{{"exeLayout":{{"exeSha1":"{}","pc0":77,"ranges":[[16,32,4]]}}}})",
                                 core::digest::sha1_hex(exe)));
  const auto before = core::layout::find_exe_layout(exe);
  ASSERT_EQ(before, nullptr);

  // Inspecting, setting and reading back the base all handle the same manifest, yet the lookup
  // must stay empty after each. Looking at a base must not change how executables are read.
  ASSERT_EQ(call("base_inspect", R"({"path":)" + quoted(with_layout.folder) + "}").answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(core::layout::find_exe_layout(exe), before);
  open_retail(true);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(with_layout.folder) + "}").answer.kind,
            Answer::Kind::Resolve);
  ASSERT_EQ(call("base_current", "{}").answer.kind, Answer::Kind::Resolve);
  EXPECT_EQ(core::layout::find_exe_layout(exe), before);

  const Call mounted = mount();
  ASSERT_EQ(mounted.answer.kind, Answer::Kind::Resolve) << mounted.answer.text;
  const auto after = core::layout::find_exe_layout(exe);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->pc0, 77u);
  // The manifest's [16,32,4] arrives as one range with the same three numbers in the same order.
  EXPECT_EQ(after->main, (std::vector<core::layout::AddressRange>{{16, 32, 4}}));
}

TEST_F(BaseCommands, SetBaseBringsTheBasesFlagNames) {
  // The base names flags up to its own count (600), though retail is what is active.
  const std::string more = R"(,"catalogues":{"flags":"names/flags.json"},"profile":{"flagCount":600})";
  const bt::BaseFixture named = bt::write_base(temp / "named", *retail.disc.image, more);
  fs::create_directories(named.folder / "names");
  // One entry for each case. 0x81 is kept and written with three digits as 0x081; 0x257 is 599,
  // the last flag below the count of 600; 0x258 is 600 and is dropped; the key with "@npc/2" is
  // dropped too.
  bt::write_text(named.folder / "names" / "flags.json",
                 R"({"base":"retail","flags":{"0x81":{"name":"met_amos","summary":"Talked to Amos"},)"
                 R"("0x257":{"name":"tower_open"},"0x258":{"name":"too_high"},"0x050@npc/2":{"name":"x"}}})");
  open_retail(true);
  create_project();
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();

  const Call set = call("project_set_base", R"({"path":)" + quoted(named.folder) + "}");
  ASSERT_EQ(set.answer.kind, Answer::Kind::Resolve) << set.answer.text;
  const core::Bytes saved = bt::read_bytes(folder / "catalogue.json");
  // The saved file is parsed and written again before comparing, so its spacing doesn't matter.
  // The package said "retail", but the project's catalogue is saved with "empty" as its base.
  EXPECT_EQ(core::json::to_text(core::json::from_text<core::flags::Catalogue>(std::string(saved.begin(), saved.end())).value()),
            R"({"base":"empty","flags":{"0x081":{"name":"met_amos","summary":"Talked to Amos","detail":""},)"
            R"("0x257":{"name":"tower_open","summary":"","detail":""}}})");
  const core::json::Value answer = set.value();
  // History runs newest first: the catalogue entry stands above the base.set that brought it. Its
  // `names` is 2, the flags kept out of the four offered. `history` refers into `answer`, which
  // must stay alive.
  const core::json::Array& history = *checked(answer).find("history")->as_array();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(*checked(history[0]).find("kind")->as_string(), "catalogue");
  EXPECT_EQ(*checked(history[0]).find("base")->as_string(), "empty");
  EXPECT_EQ(checked(history[0]).find("names")->as_u64(), 2u);
  EXPECT_EQ(*checked(history[1]).find("kind")->as_string(), "base.set");
}

TEST_F(BaseCommands, SetBaseKeepsTheProjectsOwnFlagNames) {
  const bt::BaseFixture named =
      bt::write_base(temp / "named", *retail.disc.image, R"(,"catalogues":{"flags":"flags.json"})");
  bt::write_text(named.folder / "flags.json", R"({"flags":{"0x081":{"name":"from_base","summary":""}}})");
  open_retail(true);
  create_project();
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();
  const std::string own = "{\n  \"base\": \"retail\",\n  \"flags\": {\n    \"0x100\": {\n      \"detail\": \"\",\n"
                          "      \"name\": \"mine\",\n      \"summary\": \"\"\n    }\n  }\n}\n";
  // Written in the project before the base is set, with a name at a flag the base doesn't mention.
  // It isn't merged with the base's names.
  bt::write_text(folder / "catalogue.json", own);

  const Call set = call("project_set_base", R"({"path":)" + quoted(named.folder) + "}");
  ASSERT_EQ(set.answer.kind, Answer::Kind::Resolve) << set.answer.text;
  const core::Bytes kept = bt::read_bytes(folder / "catalogue.json");
  // Compared as raw bytes: the file is left alone, not read and saved again in another layout.
  EXPECT_EQ(std::string(kept.begin(), kept.end()), own);
  // With no names taken over, base.set is the newest entry and no catalogue entry stands above it.
  EXPECT_EQ(*checked(checked(set.value()).find("history")->as_array()->front()).find("kind")->as_string(), "base.set");
}

// Every file and folder below the project, and project.json's bytes.
std::pair<std::vector<std::string>, core::Bytes> project_state(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    names.push_back(e.path().lexically_relative(folder).string());
  }
  // Directory iteration has no defined order, so the names are sorted to make two snapshots
  // comparable. For files other than project.json a snapshot holds just the name.
  std::ranges::sort(names);
  return {names, bt::read_bytes(folder / "project.json")};
}

// Choosing a base is all or nothing: a base whose flag catalogue doesn't
// read, or a project.json that can't be written, leaves the project as it
// was, and the next try is not BASE_ALREADY.
TEST_F(BaseCommands, AFailedSetBaseLeavesTheProjectAsItWas) {
  const bt::BaseFixture named =
      bt::write_base(temp / "named", *retail.disc.image, R"(,"catalogues":{"flags":"flags.json"})");
  bt::write_text(named.folder / "flags.json", R"({"flags":{"0x081":{"summary":"no name"}}})");
  open_retail(true);
  create_project();
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();
  const auto before = project_state(folder);

  const Call bad_names = call("project_set_base", R"({"path":)" + quoted(named.folder) + "}");
  // The column is where the flag's object closes: in this one-line file its brace is character 39,
  // the first point at which `name` is known to be missing.
  EXPECT_EQ(bad_names.error(),
            error_json("PROJECT_BAD_FILE", core::CoreError::project_bad_file(
                                               named.folder / "flags.json", "missing field `name` at line 1 column 39")
                                               .message()));
  EXPECT_EQ(call("base_current", "{}").answer.text, "null");
  // The copy of the package must be gone again too, since a leftover `base` folder would show up
  // among the names.
  EXPECT_EQ(project_state(folder), before);

  // project.json can't be replaced: the base and the names written with it go again.
  bt::write_text(named.folder / "flags.json", R"({"flags":{"0x081":{"name":"met_amos"}}})");
  fs::rename(folder / "project.json", temp / "project.json.kept");
  // A folder with something in it can be neither opened as a file nor replaced by one, so saving
  // fails whatever rights the test runs with.
  fs::create_directories(folder / "project.json" / "in-the-way");
  const Call unsaved = call("project_set_base", R"({"path":)" + quoted(named.folder) + "}");
  EXPECT_TRUE(unsaved.error().starts_with(R"({"code":"BASE_IO")")) << unsaved.error();
  EXPECT_EQ(call("base_current", "{}").answer.text, "null");
  // The real project.json goes back before the comparison, because project_state reads its bytes.
  fs::remove_all(folder / "project.json");
  fs::rename(temp / "project.json.kept", folder / "project.json");
  EXPECT_EQ(project_state(folder), before);

  // The same package now succeeds, which shows that neither failure left a base recorded.
  const Call set = call("project_set_base", R"({"path":)" + quoted(named.folder) + "}");
  ASSERT_EQ(set.answer.kind, Answer::Kind::Resolve) << set.answer.text;
  EXPECT_EQ(*checked(call("base_current", "{}").value()).find("tag")->as_string(), "brimvale@1.0");
  EXPECT_TRUE(fs::exists(folder / "catalogue.json"));
}

// Taking a base mounts it first and records it only once it opened: a
// mount that fails leaves the project and the open disc as they were.
TEST_F(BaseCommands, TakingABaseRecordsItOnlyAfterItMounted) {
  // Sends the records to kBasesChannel, so that the progress of a failed and of a finished mount
  // can be checked.
  auto take = [&](const fs::path& folder) {
    return call("project_mount_base",
                R"({"path":)" + quoted(folder) + R"(,"onEvent":{"__channel":)" + std::to_string(kBasesChannel) + "}}");
  };
  EXPECT_EQ(take(base.folder).error(), error_json("NO_PROJECT", "Open or create a project first."));
  open_retail(true);
  create_project();
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();
  const auto before = project_state(folder);
  const std::string retail_summary = call("disc_summary", "{}").answer.text;

  // Same sectors, another CRC: the base's patch doesn't apply.
  const core::Bytes& full = *retail.disc.image;
  fs::resize_file(retail.written.bin, full.size() - 1);
  const Call failed = take(base.folder);
  EXPECT_TRUE(failed.error().starts_with(R"({"code":"BASE_WRONG_RETAIL")")) << failed.error();
  ASSERT_FALSE(failed.records.empty());
  EXPECT_TRUE(failed.records.back().starts_with(R"({"kind":"failed")"));
  EXPECT_EQ(call("base_current", "{}").answer.text, "null");
  EXPECT_TRUE(checked(call("project_current", "{}").value()).find("base")->is_null());
  EXPECT_EQ(project_state(folder), before);
  // The file on disk is now shorter, but the summary still tells what was read at open. The failed
  // mount replaced neither the open disc nor the engine profile.
  EXPECT_EQ(call("disc_summary", "{}").answer.text, retail_summary);
  EXPECT_EQ(core::engine::engine_profile()->flag_count, core::engine::default_engine_profile().flag_count);

  // The right disc: mounted and recorded.
  std::ofstream(retail.written.bin, std::ios::binary)
      .write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(full.size()));
  // The restored file has to be opened anew. The summary equals the one from before the failure,
  // so the second attempt starts from the same state as the first.
  open_retail(true);
  EXPECT_EQ(call("disc_summary", "{}").answer.text, retail_summary);
  const Call taken = take(base.folder);
  ASSERT_EQ(taken.answer.kind, Answer::Kind::Resolve) << taken.answer.text;
  // The answer is the disc summary of the mounted image; that the base was recorded shows in
  // project_current below.
  EXPECT_EQ(*checked(taken.value()).find("base")->find("tag")->as_string(), "brimvale@1.0");
  EXPECT_EQ(taken.records.back(), R"({"kind":"finished"})");
  EXPECT_EQ(*checked(call("project_current", "{}").value()).find("base")->find("id")->as_string(), "brimvale");
  EXPECT_EQ(call("disc_summary", "{}").answer.text, taken.answer.text);
  EXPECT_EQ(core::engine::engine_profile()->flag_count, 600u);
  EXPECT_EQ(take(base.folder).error(), error_json("BASE_ALREADY", "This project is already on brimvale@1.0."));
}

// A recorded base goes again with project_clear_base, mounted or not: the
// way out for a project whose base never opened.
TEST_F(BaseCommands, ClearingTheBaseForgetsAndUnmountsIt) {
  EXPECT_EQ(call("project_clear_base", "{}").error(), error_json("NO_PROJECT", "Open a project first."));
  open_retail(true);
  create_project();
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();
  EXPECT_EQ(call("project_clear_base", "{}").error(), error_json("BASE_NONE", "This project is on the retail disc."));
  const std::string retail_summary = call("disc_summary", "{}").answer.text;

  // Recorded, never mounted.
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").answer.kind, Answer::Kind::Resolve);
  // No mount has taken place here, so clearing must work from the project's record alone.
  const Call cleared = call("project_clear_base", "{}");
  ASSERT_EQ(cleared.answer.kind, Answer::Kind::Resolve) << cleared.answer.text;
  EXPECT_TRUE(checked(cleared.value()).find("base")->is_null());
  EXPECT_EQ(*checked(checked(cleared.value()).find("history")->as_array()->front()).find("kind")->as_string(), "base.clear");
  EXPECT_EQ(call("base_current", "{}").answer.text, "null");
  // The project's copy of the package is deleted as well, not just the entry in project.json.
  EXPECT_FALSE(fs::exists(folder / "base"));

  // Recorded and mounted: the open disc is the retail disc again.
  const Call taken = call("project_mount_base", R"({"path":)" + quoted(base.folder) + kOnEvent + "}");
  ASSERT_EQ(taken.answer.kind, Answer::Kind::Resolve) << taken.answer.text;
  ASSERT_EQ(call("project_clear_base", "{}").answer.kind, Answer::Kind::Resolve);
  // Unmounting brings back the retail disc with the very summary it had before, without another
  // disc_open, and the default engine profile with it.
  EXPECT_EQ(call("disc_summary", "{}").answer.text, retail_summary);
  EXPECT_EQ(core::engine::engine_profile()->flag_count, core::engine::default_engine_profile().flag_count);
  EXPECT_EQ(mount().error(), error_json("BASE_NONE", "This project is on the retail disc."));
}

// The project's `base` swapped for a link to a base elsewhere is not followed.
TEST_F(BaseCommands, ABaseLinkLeadingOutOfTheProjectIsNotFollowed) {
  open_retail(true);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").answer.kind, Answer::Kind::Resolve);
  const fs::path folder = *checked(call("project_current", "{}").value()).find("path")->as_string();
  fs::remove_all(folder / "base");
  // The link leads to a valid package, the same one that was set, so a refusal can come from
  // nothing but the link.
  fs::create_directory_symlink(base.folder, folder / "base");
  // The refusal names the link.
  const std::string refused = error_json("IO", core::project::link_refused(folder, "base").message());
  EXPECT_EQ(call("base_current", "{}").error(), refused);
  const Call mounted = mount();
  EXPECT_EQ(mounted.error(), refused);
  // The link is found before the job starts, so the mount sends no records.
  EXPECT_TRUE(mounted.records.empty());
}

// Each mount has its own cancel token: one mount starting never clears
// another's cancel, and base_cancel reaches every running mount.
TEST(MountCancelTokens, EachMountHasItsOwn) {
  MountCancels cancels;
  const MountCancels::Token first = cancels.begin();
  cancels.cancel_all();
  // Begun after cancel_all, the second token starts unset while the first stays set: a cancel
  // reaches the mounts running at that moment and not later ones.
  const MountCancels::Token second = cancels.begin();
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());
  // Ending a token takes it off the running list. The test's own shared pointer keeps the flag
  // alive, as it would for a mount still reading it.
  cancels.end(first);
  cancels.cancel_all();
  EXPECT_TRUE(second->load());
  cancels.end(second);
  EXPECT_EQ(cancels.running(), 0u);
}


// The first 39 is the chunk that base_state reports. `mode` decides `idleOnField`: 1 gives true
// and 2 gives false.
core::Bytes boot_state(std::uint8_t mode) {
  core::testing::ReduxStateParts parts;
  core::testing::put_field_state(parts, {39, {36, 37, 38, 39}, {1, 1, 1, 1}, false, false, mode});
  return core::testing::redux_state_bytes(parts);
}

TEST_F(BaseCommands, StateOfTheMountedBasesBootSaveState) {
  EXPECT_EQ(call("base_state", "{}").answer.text, "null");
  const bt::BaseFixture with_state =
      bt::write_base(temp / "with-state", *retail.disc.image, R"(,"savestates":{"boot":"boot.sav"})");
  // The state has to be in the package before project_set_base copies it into the project.
  core::testing::put_file_bytes(with_state.folder / "boot.sav", boot_state(1));
  open_retail(true);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(with_state.folder) + "}").answer.kind,
            Answer::Kind::Resolve);
  const Call mounted = mount();
  ASSERT_EQ(mounted.answer.kind, Answer::Kind::Resolve) << mounted.answer.text;
  // The project's copy, not the package's file. The steps below overwrite and remove this one.
  const fs::path saved = fs::path(*checked(call("base_current", "{}").value()).find("dir")->as_string()) / "boot.sav";
  // The summary names base.bin, while base_state answers with the cue sheet beside it.
  const fs::path cue = fs::path(*checked(mounted.value()).find("path")->as_string()).replace_extension(".cue");
  const std::string sectors = std::to_string(with_state.target.size() / 2352);
  // `chunk` and `problem` are pasted in as raw JSON, so callers pass null, a number or a string
  // that is already quoted.
  auto expected = [&](std::uint64_t bytes, std::string_view chunk, bool idle, std::string_view problem) {
    return R"({"tag":"brimvale@1.0","name":"Brimvale","file":)" + quoted(saved) + R"(,"bytes":)" +
           std::to_string(bytes) + R"(,"chunk":)" + std::string(chunk) + R"(,"idleOnField":)" +
           (idle ? "true" : "false") + R"(,"problem":)" + std::string(problem) + R"(,"image":)" + quoted(cue) +
           R"(,"sectors":)" + sectors + "}";
  };

  const std::uint64_t size = fs::file_size(saved);
  EXPECT_EQ(call("base_state", "{}").answer.text, expected(size, "39", true, "null"));
  // The state is changed without mounting again: base_state reads the file at each call and keeps
  // nothing from the mount.
  core::testing::put_file_bytes(saved, boot_state(2));  // mode 2: not on a field map
  EXPECT_EQ(call("base_state", "{}").answer.text, expected(size, "39", false, "null"));
  bt::write_text(saved, "damaged");
  // A file that doesn't parse still gives its size, the 7 bytes of "damaged", with chunk null and
  // idle false. The message has quotes of its own, hence to_text.
  EXPECT_EQ(call("base_state", "{}").answer.text,
            expected(7, "null", false,
                     core::json::to_text(std::string(
                         R"(boot.sav: This isn't a PCSX-Redux save state (no "SaveState v4" header).)"))));
  fs::remove(saved);
  // A missing file is a `problem` too, not a failed command. `file` still names the path, and the
  // size falls back to 0.
  EXPECT_EQ(call("base_state", "{}").answer.text,
            expected(0, "null", false, R"("boot.sav: No such file or directory")"));
}

// A manifest without a boot state is no problem: `file` and `problem` are both null, whereas a
// file that is named but missing fills in both. The text is compared up to the image path, which
// depends on the temporary folder.
TEST_F(BaseCommands, StateOfABaseWithoutABootSaveState) {
  open_retail(true);
  create_project();
  ASSERT_EQ(call("project_set_base", R"({"path":)" + quoted(base.folder) + "}").answer.kind, Answer::Kind::Resolve);
  const Call mounted = mount();
  ASSERT_EQ(mounted.answer.kind, Answer::Kind::Resolve) << mounted.answer.text;
  const Call c = call("base_state", "{}");
  ASSERT_EQ(c.answer.kind, Answer::Kind::Resolve) << c.answer.text;
  EXPECT_TRUE(c.answer.text.starts_with(
      R"({"tag":"brimvale@1.0","name":"Brimvale","file":null,"bytes":0,"chunk":null,"idleOnField":false,"problem":null,"image":)"))
      << c.answer.text;
}

}  // namespace
}  // namespace tw::editor::commands
