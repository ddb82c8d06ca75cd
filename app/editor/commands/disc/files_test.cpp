/*
 * Drives the disc file commands through the app's own command handler, against a small disc image
 * built in a temporary folder. A test sends a command name and JSON arguments through the
 * fixture's call(), which blocks until the answer with that call's id arrives. The app keeps the
 * open disc, the project and the running jobs between calls, so a test that needs a disc or a
 * project has to open or create it first. Extraction also sends progress records over a channel,
 * and a hooked link lets a test act on them while the job runs.
 */
#include "editor/commands/disc/files.hpp"
#include "tw-core/testing/file_bytes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/commands/startup.hpp"
#include "editor/commands/disc/disc.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using core::Bytes;
using core::testing::DiscBuilder;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using dispatch::testing::error_json;
using dispatch::testing::json_quoted;

// Kept apart from channel 1, which the disc_open calls here use, so the messages collected under
// this number come from extraction alone.
constexpr std::uint32_t kFilesChannel = 4;

using core::testing::file_bytes;

// The stream is a temporary, so it is flushed and closed before this returns and a command called
// next finds the whole file.
void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// A link that hands each channel record to a hook before recording it, so a
// test can act in the middle of a running job.
class HookedLink final : public shell::CallLink {
 public:
  // Runs on the thread that sends the record, which waits for it to return, so a command called
  // from here is answered before the job goes on. Records of every channel come through, so a hook
  // has to filter by content.
  std::function<void(const std::string&)> on_record;
  std::shared_ptr<TestLink> inner = std::make_shared<TestLink>();
  void resolve(std::uint32_t id, std::string json) override { inner->resolve(id, std::move(json)); }
  void resolve_bytes(std::uint32_t id, shell::Bytes b) override { inner->resolve_bytes(id, std::move(b)); }
  void reject(std::uint32_t id, std::string json) override { inner->reject(id, std::move(json)); }
  void reject_text(std::uint32_t id, std::string text) override { inner->reject_text(id, std::move(text)); }
  void channel_json(std::uint32_t channel, std::string json) override {
    if (on_record) on_record(json);
    inner->channel_json(channel, std::move(json));
  }
  void channel_bytes(std::uint32_t channel, shell::Bytes b) override { inner->channel_bytes(channel, std::move(b)); }
};

class RecordingRevealer final : public platform::FileRevealer {
 public:
  std::vector<fs::path> shown;
  // A non-empty text makes reveal fail with it as the error, and the path is then not added to
  // shown.
  std::string refuse;
  std::expected<void, std::string> reveal(const fs::path& path) override {
    if (!refuse.empty()) return std::unexpected(refuse);
    shown.push_back(path);
    return {};
  }
};

class FilesCommands : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so app already exists when these variables
  // change; they count for lookups made from here on. The final 1 makes setenv replace inherited
  // values.
  void SetUp() override {
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    core::testing::place_tables_by_builtin_layouts();
    // sys/3 holds 4 bytes and fills one 2048-byte sector; npc/12 holds 3000 bytes and needs two,
    // so a whole read gives 4096. npc/13 is a second id for the same data, which the alias checks
    // rely on.
    built = DiscBuilder()
                .file("sys/3", Bytes{'s', 'y', 's', '3'})
                .file("npc/12", Bytes(3000, 0x11))
                .alias("npc/13", "npc/12")
                .build();
    fs::create_directories(temp / "disc");
    written = built.write(temp / "disc");
  }
  // The revealer is set through a free function and not on this app, so it is cleared here to keep
  // it from reaching the next test.
  void TearDown() override { set_file_revealer(nullptr); }

  // Without via the call gets a fresh TestLink, so one made from inside a hook doesn't mix with
  // the outer job's answers. A link passed as via must be a HookedLink: the static cast below is
  // unchecked. An unanswered call fails the test but still returns a default Answer, so the checks
  // after it run too.
  Answer call(std::string command, std::string args, std::shared_ptr<shell::CallLink> via = nullptr) {
    auto link = std::make_shared<TestLink>();
    std::shared_ptr<shell::CallLink> used = via ? via : link;
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(shell::Call{command, shell::JsonPayload{std::move(args)}, "main", used},
                        shell::Responder(used, id)))
        << command;
    std::shared_ptr<TestLink> answers = via ? std::static_pointer_cast<HookedLink>(via)->inner : link;
    auto a = answers->wait(id);
    EXPECT_TRUE(a.has_value()) << command << " was not answered";
    return a.value_or(Answer{});
  }
  void open_disc() {
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(written.bin.string()) +
                                           R"(,"verify":false,"onEvent":{"__channel":1}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  }
  // The project's folder becomes p/P.twproj, so p itself is outside the project; the overwrite
  // test depends on that difference.
  void create_project() {
    const Answer a = call("project_create", R"({"name":"P","parent":)" + json_quoted((temp / "p").string()) + "}");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  }
  // Returns the tree by value. find() and as_array() give pointers into it, so a caller keeps the
  // result in a variable while using them.
  core::json::Value parse(const Answer& a) {
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    auto v = core::json::parse(a.text);
    EXPECT_TRUE(v.has_value()) << a.text;
    return v ? *v : core::json::Value();
  }
  // items is pasted in as raw JSON so that a test can send pairs, objects or malformed entries,
  // and version goes in without escaping. The channel marker tells the command where its progress
  // records go.
  std::string extract_args(std::uint32_t job, std::string items, const fs::path& dir, std::string version = "current") {
    return R"({"job":)" + std::to_string(job) + R"(,"items":)" + items + R"(,"dir":)" + json_quoted(dir.string()) +
           R"(,"version":")" + version + R"(","title":null,"onEvent":{"__channel":)" + std::to_string(kFilesChannel) +
           "}}";
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes after the app that
  // works in it.
  core::testing::TempDir temp;
  core::testing::BuiltDisc built;
  core::testing::WrittenDisc written;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  std::uint32_t next_id = 1;
};

// The arguments are well formed, so it is the missing disc that gets refused and not their shape.
// An extraction is refused before its output folder is created.
TEST_F(FilesCommands, EveryDiscCommandNeedsADisc) {
  const std::pair<const char*, std::string> calls[] = {
      {"fs_table", "{}"},
      {"fs_read", R"({"global":2,"offset":0,"len":4})"},
      {"files_replace_check", R"({"id":"sys/3","path":"/x"})"},
      {"files_replace", R"({"id":"sys/3","path":"/x"})"},
      {"files_export", R"({"id":"sys/3","path":"/x","version":"retail"})"},
      {"files_extract_all", extract_args(1, R"([["sys/3","a"]])", temp / "x")},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(call(command, args).text, error_json("NO_DISC", "No disc is open.")) << command;
  }
  EXPECT_FALSE(fs::exists(temp / "x"));
}

TEST_F(FilesCommands, TableListsSubTablesAndEntriesInTheirOrder) {
  open_disc();
  const Answer a = call("fs_table", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"release":"usa","subTables":[{"kind":"movie","prefix":"movie","label":"Movies",)"
                                 R"("first":0,"count":14,"symbol":"D_801B4304",)"))
      << a.text.substr(0, 200);
  const core::json::Value v = parse(a);
  const auto& subs = *v.find("subTables")->as_array();
  ASSERT_EQ(subs.size(), 14u);  // a retail table has no spare rows
  EXPECT_EQ(*subs[6].find("kind")->as_string(), "npcSnd");
  EXPECT_EQ(*subs[6].find("prefix")->as_string(), "npcsnd");
  EXPECT_EQ(subs[5].find("capSectors")->as_u64(), 98u);
  EXPECT_TRUE(subs[0].find("capSectors")->is_null());

  const auto& entries = *v.find("entries")->as_array();
  ASSERT_EQ(entries.size(), 493u);
  // The npc sub-table starts at global index 63, so npc/12 is row 75 and its alias npc/13 is row
  // 76.
  const std::size_t npc12 = 63 + 12;
  // Keys in the record's order, as the answer's text has them.
  const std::size_t at = a.text.find(R"({"global":75,)");
  ASSERT_NE(at, std::string::npos);
  // Cuts the row from its opening brace through the first closing brace after "extent", which ends
  // the extent object and not the row. The aliases that follow are checked below as the next 14
  // characters.
  const std::string row = a.text.substr(at, a.text.find('}', a.text.find("\"extent\"", at)) + 1 - at);
  const auto extent = built.game_files.at("npc/12");
  EXPECT_TRUE(row.starts_with(R"({"global":75,"kind":"npc","index":12,"id":"npc/12","raw":[)")) << row;
  EXPECT_TRUE(row.ends_with(R"("extent":{"lba":)" + std::to_string(extent.lba) + R"(,"sectors":2})")) << row;
  EXPECT_EQ(a.text.substr(at + row.size(), 14), R"(,"aliases":[76)");
  EXPECT_TRUE(entries[npc12].find("msf")->as_array()->size() == 3);
  EXPECT_EQ(core::json::to_text(*entries[0].find("aliases")), "[]");
}

// A file reads as whole sectors, so the 4 bytes of sys/3 are followed by zeros up to 2048. A read
// past that end is shortened, and one starting exactly there is empty, while an index outside the
// table is an error.
TEST_F(FilesCommands, ReadAnswersBytesUpToTheFileAndOneMebibyte) {
  open_disc();
  // The 14 movie rows take 0 to 13 and the null row is 14, so the sys rows start at 15 and sys/3
  // is 18.
  const std::string sys3 = std::to_string(15 + 3);
  EXPECT_EQ(call("fs_read", R"({"global":)" + sys3 + R"(,"offset":0,"len":6})").text, "[115,121,115,51,0,0]");
  // From 2038 to the end at 2048 there are 10 of the 100 bytes asked for.
  const core::json::Value tail = parse(call("fs_read", R"({"global":)" + sys3 + R"(,"offset":2038,"len":100})"));
  EXPECT_EQ(tail.as_array()->size(), 10u);
  EXPECT_EQ(call("fs_read", R"({"global":)" + sys3 + R"(,"offset":2048,"len":1})").text, "[]");
  EXPECT_EQ(call("fs_read", R"({"global":14,"offset":0,"len":10})").text, "[]");  // the null row
  EXPECT_EQ(call("fs_read", R"({"global":9999,"offset":0,"len":1})").text,
            error_json("TABLE_UNKNOWN_ENTRY", "unknown file-table index 9999"));
}

// A replacement given for one alias applies to the data they share: staging npc/13 changes what
// npc/12 reads as well. The check runs without a project, but staging needs one.
TEST_F(FilesCommands, ReplaceChecksThenStagesUnderTheAliasGroup) {
  open_disc();
  const fs::path chosen = temp / "new npc.bin";
  write_file(chosen, "replacement bytes");
  const core::json::Value check = parse(call("files_replace_check", R"({"id":"npc/13","path":)" + json_quoted(chosen.string()) + "}"));
  EXPECT_EQ(*check.find("fileName")->as_string(), "new npc.bin");
  EXPECT_EQ(core::json::to_text(*check.find("aliasGroup")), R"(["npc/12","npc/13"])");
  EXPECT_EQ(*check.find("sameAsRetail")->as_bool(), false);

  const std::string args = R"({"id":"npc/13","path":)" + json_quoted(chosen.string()) + "}";
  EXPECT_EQ(call("files_replace", args).text,
            error_json("NO_PROJECT", "Open or create a project to save edits."));
  // The project is looked for before the path is: this one points at nothing, yet the answer is
  // still NO_PROJECT.
  EXPECT_EQ(call("files_replace", R"({"id":"exe","path":"/nowhere"})").text,
            error_json("NO_PROJECT", "Open or create a project to save edits."));
  create_project();
  const core::json::Value summary = parse(call("files_replace", args));
  EXPECT_TRUE(summary.find("name") != nullptr) << core::json::to_text(summary);

  // Both ids read the new bytes now; the file table still shows the disc.
  auto& state = *app->states.find<state::AppState>();
  const Bytes expected(std::string_view("replacement bytes").begin(), std::string_view("replacement bytes").end());
  ASSERT_TRUE(state.overlay_lookup("npc/12"));
  EXPECT_EQ(*state.overlay_lookup("npc/12"), expected);
  EXPECT_EQ(*state.overlay_lookup("npc/13"), expected);

  // Export: the current version is the staged copy, retail the disc's bytes.
  const fs::path current = temp / "current.bin";
  // The staged copy goes out at its own 17 bytes, without padding, and still counts as 1 sector.
  // The retail export further down gives the disc's two whole sectors, 4096 bytes.
  const Answer cur = call("files_export", R"({"id":"npc/12","path":)" + json_quoted(current.string()) +
                                               R"(,"version":"current"})");
  EXPECT_EQ(cur.text, R"({"id":"npc/12","path":)" + json_quoted(current.string()) +
                                          R"(,"bytes":17,"sectors":1,"trimmed":false,"staged":true,"layout":"file"})");
  EXPECT_EQ(file_bytes(current), expected);
  const fs::path retail = temp / "retail.bin";
  const core::json::Value ret = parse(call("files_export", R"({"id":"npc/12","path":)" + json_quoted(retail.string()) +
                                                               R"(,"version":"retail"})"));
  EXPECT_EQ(*ret.find("staged")->as_bool(), false);
  EXPECT_EQ(file_bytes(retail).size(), 4096u);
}

TEST_F(FilesCommands, ExportGuardsTheImageAndRefusesUnknownVersions) {
  open_disc();
  const Bytes before = file_bytes(written.bin);
  EXPECT_EQ(call("files_export", R"({"id":"sys/3","path":)" + json_quoted(written.bin.string()) + R"(,"version":"retail"})").text,
            error_json("FILES_OVERWRITE", "choose another file: the disc image is never written"));
  EXPECT_EQ(file_bytes(written.bin), before);
  // The checks look for the argument's name and both accepted values in the message and leave the
  // rest of its wording free.
  const Answer bad = call("files_export", R"({"id":"sys/3","path":"/tmp/x","version":"newest"})");
  EXPECT_EQ(bad.kind, Answer::Kind::Reject);
  EXPECT_NE(bad.text.find("version"), std::string::npos) << bad.text;
  EXPECT_NE(bad.text.find("current"), std::string::npos) << bad.text;
  EXPECT_NE(bad.text.find("retail"), std::string::npos) << bad.text;
}

TEST_F(FilesCommands, ExportKeepsEveryFileTheEditorDependsOn) {
  open_disc();
  create_project();
  // A base mounted over a retail disc kept in a folder of its own.
  fs::create_directories(temp / "retail");
  const core::testing::WrittenDisc retail = built.write(temp / "retail", "retail");
  // The namespace is spelled out because the fixture's own open_disc would otherwise hide this
  // function.
  auto retail_disc = commands::open_disc(retail.bin, false);
  ASSERT_TRUE(retail_disc.has_value());
  auto& state = *app->states.find<state::AppState>();
  state::MountedBase base;
  base.retail = std::make_shared<const core::fs::OpenDisc>(std::move(*retail_disc));
  // The base's image is the opened one, which makes temp/disc the base's folder and puts the
  // ready.json target below inside it.
  base.image.image = written.bin.string();
  state.set_base(std::make_shared<const state::MountedBase>(std::move(base)));

  const auto export_to = [&](const fs::path& target) {
    return call("files_export", R"({"id":"sys/3","path":)" + json_quoted(target.string()) + R"(,"version":"retail"})");
  };
  fs::create_directories(temp / "other");
  // Created through the core library, so the app has not opened this project: its folder must be
  // refused although the app's state doesn't hold it.
  auto other = core::project::create_project(
      {temp / "other", "Other", core::project::disc_ref_for(*state.current_disc()), std::nullopt, "test"});
  ASSERT_TRUE(other) << other.error().message();
  const fs::path pipe = temp / "pipe.bin";
  // Opening a pipe for writing normally blocks until a reader appears, so an export that didn't
  // refuse it could hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Each refusal names the path the user gave.
  const std::pair<fs::path, std::string> refused[] = {
      {retail.bin, "the disc image is never written"},
      {written.cue, "is the cue sheet of a disc image in use"},
      {retail.cue, "is the cue sheet of a disc image in use"},
      {temp / "disc" / "ready.json", "is inside the mounted base's folder"},
      {temp / "p" / "P.twproj" / "edits" / "manifest.json", "is a file of the open project"},
      {temp / "p" / "P.twproj" / "new.bin", "is inside the open project's folder"},
      {other->folder / "local.json", "is inside the project folder " + other->folder.string()},
      {pipe, "is not a regular file"},
      {temp / "p", "is a folder"},
  };
  const Bytes manifest = file_bytes(temp / "p" / "P.twproj" / "edits" / "manifest.json");
  const Bytes cue = file_bytes(written.cue);
  for (const auto& [target, why] : refused) {
    // The image refusal is a fixed sentence; the others put the target before the reason, as in
    // "choose another file: /t/p is a folder" for a target of /t/p.
    const std::string message = why.starts_with("the disc image") ? "choose another file: " + why
                                                                  : "choose another file: " + target.string() + " " + why;
    EXPECT_EQ(export_to(target).text, error_json("FILES_OVERWRITE", message)) << target;
  }
  EXPECT_EQ(file_bytes(temp / "p" / "P.twproj" / "edits" / "manifest.json"), manifest);
  EXPECT_EQ(file_bytes(written.cue), cue);
  EXPECT_FALSE(fs::exists(temp / "p" / "P.twproj" / "new.bin"));
  // Next to the project folder is allowed: the limit is P.twproj itself and not the parent it was
  // created in.
  EXPECT_EQ(export_to(temp / "p" / "beside.bin").kind, Answer::Kind::Resolve);

  // An extraction goes nowhere near a project either.
  const std::pair<fs::path, std::string> folders[] = {
      {temp / "p" / "P.twproj", "is the open project's folder"},
      {temp / "p" / "P.twproj" / "out", "is inside the open project's folder"},
      {other->folder, "is the project folder " + other->folder.string()},
  };
  for (const auto& [dir, why] : folders) {
    // A refused folder rejects the whole command, unlike a single refused item further down.
    EXPECT_EQ(call("files_extract_all", extract_args(9, R"([["sys/3","a"]])", dir)).text,
              error_json("FILES_OVERWRITE", "choose another folder: " + dir.string() + " " + why))
        << dir;
  }
  EXPECT_FALSE(fs::exists(temp / "p" / "P.twproj" / "out"));
  // An item that would land on a held file is refused alone.
  const Bytes retail_bytes = file_bytes(retail.bin);
  // The folder is accepted though it holds an image in use. The item aimed at retail.bin is listed
  // in failed with its id in front, and the item after it is still written.
  const core::json::Value beside = parse(call(
      "files_extract_all", extract_args(9, R"([["sys/3","retail.bin"],["sys/3","fine.bin"]])", retail.bin.parent_path())));
  EXPECT_EQ(beside.find("files")->as_array()->size(), 1u);
  ASSERT_EQ(beside.find("failed")->as_array()->size(), 1u);
  EXPECT_EQ(*beside.find("failed")->as_array()->at(0).as_string(),
            "sys/3: choose another file: the disc image is never written");
  EXPECT_EQ(file_bytes(retail.bin), retail_bytes);
}

// Not a files command, but this app has every command wired: a project's
// record of a verified disc stands in for hashing only while the image file
// is unchanged; reopening a changed one hashes it again.
TEST_F(FilesCommands, AProjectVouchesForItsDiscUntilTheFileChanges) {
  // The builder makes the image's checksum come out as this value, and the same digits are
  // expected back below as text. This disc replaces the one from SetUp and goes into a folder of
  // its own.
  built = DiscBuilder().file("sys/3", Bytes{'s'}).force_crc32(0xcdc72c62u).build();
  fs::create_directories(temp / "verified");
  written = built.write(temp / "verified");
  const std::string open_args =
      R"({"path":)" + json_quoted(written.bin.string()) + R"(,"verify":false,"onEvent":{"__channel":1}})";
  // Verified on this first opening so that the project created next has a result to record; the
  // reopenings below ask for no verification.
  ASSERT_EQ(call("disc_open", R"({"path":)" + json_quoted(written.bin.string()) +
                                  R"(,"verify":true,"onEvent":{"__channel":1}})")
                .kind,
            Answer::Kind::Resolve);
  create_project();
  // Tells whether the answer took its checksum from the project's record. A missing fromProject
  // counts as false, and the checksum is compared when that key is present.
  const auto from_project = [&](const Answer& a) {
    const core::json::Value summary = parse(a);
    const core::json::Value* fingerprint = summary.find("fingerprint");
    EXPECT_TRUE(fingerprint != nullptr && fingerprint->find("crc32") != nullptr) << a.text;
    if (fingerprint == nullptr || fingerprint->find("fromProject") == nullptr) return false;
    EXPECT_EQ(*fingerprint->find("crc32")->as_string(), "cdc72c62");
    return *fingerprint->find("fromProject")->as_bool();
  };
  EXPECT_TRUE(from_project(call("disc_open", open_args)));  // unchanged: no hashing

  // Moves the file's time by one second and leaves its bytes alone, so the time by itself has to
  // be enough to set the record aside.
  fs::last_write_time(written.bin, fs::last_write_time(written.bin) + std::chrono::seconds(1));
  EXPECT_FALSE(from_project(call("disc_open", open_args)));  // hashed again
  // The same bytes: the record took the new time and vouches again.
  EXPECT_TRUE(from_project(call("disc_open", open_args)));
}

TEST_F(FilesCommands, ExtractSendsItsRecordsInOrderAndTakesItemsInBothForms) {
  open_disc();
  const fs::path dir = temp / "out";
  auto link = std::make_shared<HookedLink>();
  const Answer a =
      call("files_extract_all", extract_args(7, R"([{"id":"sys/3","name":"S.BIN"},["npc/12","s.bin"]])", dir), link);
  // S.BIN and s.bin differ in case alone and would be one file on a case-insensitive system, so
  // the second name gets its id added: npc/12 turns s.bin into s_npc_12.bin. The total is in whole
  // sectors, 2048 + 4096 = 6144.
  EXPECT_EQ(a.text, R"({"dir":)" + json_quoted(dir.string()) + R"(,"index":)" + json_quoted((dir / "index.json").string()) +
                        R"(,"files":[{"id":"sys/3","path":"S.BIN","bytes":2048,"sectors":1,"trimmed":false,)"
            R"("staged":false,"layout":"file"},)"
            R"({"id":"npc/12","path":"s_npc_12.bin","bytes":4096,"sectors":2,"trimmed":false,"staged":false,)"
            R"("layout":"file"}],"bytes":6144,"cancelled":false,"failed":[]})");
  // Progress is coalesced: a value between the first and the last one of a
  // step goes out only when enough time passed since the one before.
  std::vector<std::string> records = link->inner->channel_messages(kFilesChannel);
  // Dropped if it was sent, so the comparison doesn't depend on how fast the job ran.
  std::erase(records, R"({"kind":"progress","step":0,"done":1,"total":2,"detail":"s_npc_12.bin"})");
  EXPECT_EQ(records,
            (std::vector<std::string>{
                R"({"kind":"started","title":"Extracting 2 files","steps":["Extract files","Write index.json"]})",
                R"({"kind":"progress","step":0,"done":0,"total":2,"detail":"S.BIN"})",
                R"({"kind":"progress","step":0,"done":2,"total":2,"detail":null})",
                R"({"kind":"stepDone","step":0,"detail":"2 files"})",
                R"({"kind":"stepDone","step":1,"detail":null})",
                R"({"kind":"finished"})",
            }));
  // The job's number has left the table by the time the command is answered, whether it finished
  // or, as in the next test, was cancelled.
  EXPECT_TRUE(app->states.find<state::FilesJobs>()->jobs.lock()->empty());

  EXPECT_EQ(call("files_extract_all", extract_args(7, "[]", dir)).text,
            error_json("FILES_NOTHING", "nothing to extract"));
  // A pair with a third value is refused, and the message points at the entry by its position.
  const Answer three = call("files_extract_all", extract_args(7, R"([["sys/3","a","extra"]])", dir));
  EXPECT_EQ(three.text,
            error_json("BAD_ARGUMENTS", "files_extract_all's \u201Citems[0]\u201D holds more values than it takes."));
}

// Cancelling stops the job before the next item and doesn't cut off the one in hand. The command
// still resolves, with cancelled true and the files done so far, while the channel ends in a
// failed record.
TEST_F(FilesCommands, CancelReachesTheRunningJobBetweenItems) {
  open_disc();
  auto link = std::make_shared<HookedLink>();
  // The first progress record comes while item 0 is in hand: cancel then.
  link->on_record = [&](const std::string& record) {
    if (record.starts_with(R"({"kind":"progress","step":0,"done":0,)")) {
      // This nested call has a link of its own and holds the job until it is answered, so the
      // cancel is in place before item 0 ends. For that, job 3 has to be registered before its
      // first progress record goes out.
      EXPECT_EQ(call("files_cancel", R"({"job":3})").text, "null");
    }
  };
  const fs::path dir = temp / "cancelled";
  const core::json::Value r =
      parse(call("files_extract_all", extract_args(3, R"([["sys/3","a"],["npc/12","b"],["npc/13","c"]])", dir), link));
  EXPECT_EQ(*r.find("cancelled")->as_bool(), true);
  EXPECT_EQ(r.find("files")->as_array()->size(), 1u);
  const auto records = link->inner->channel_messages(kFilesChannel);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back(), R"({"kind":"failed","code":"CANCELLED","message":"Stopped after 1 of 3 files"})");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  // The index is written for a stopped job too, and b and c were not begun.
  EXPECT_EQ(names, (std::set<std::string>{"a", "index.json"}));
  EXPECT_TRUE(app->states.find<state::FilesJobs>()->jobs.lock()->empty());

  // A number no job has answers null and changes nothing.
  EXPECT_EQ(call("files_cancel", R"({"job":99})").text, "null");
}

// Needs neither a disc nor a project. A path that doesn't exist is refused before the revealer is
// asked.
TEST_F(FilesCommands, RevealGoesThroughTheFileManagerInterface) {
  auto revealer = std::make_shared<RecordingRevealer>();
  set_file_revealer(revealer);
  const fs::path file = temp / "shown.bin";
  write_file(file, "x");
  EXPECT_EQ(call("files_reveal", R"({"path":)" + json_quoted(file.string()) + "}").text, "null");
  EXPECT_EQ(revealer->shown, std::vector<fs::path>{file});

  const fs::path gone = temp / "gone.bin";
  EXPECT_EQ(call("files_reveal", R"({"path":)" + json_quoted(gone.string()) + "}").text,
            error_json("FILES_NOT_FOUND", gone.string() + " no longer exists"));
  // The revealer's own error text is carried to the end of the message, in parentheses.
  revealer->refuse = "No such file or directory";
  EXPECT_EQ(call("files_reveal", R"({"path":)" + json_quoted(file.string()) + "}").text,
            error_json("FILES_NO_FILE_MANAGER", "no file manager could be started to show " + file.string() +
                                                    " (No such file or directory)"));
  EXPECT_EQ(revealer->shown.size(), 1u);
}

}  // namespace
}  // namespace tw::editor::commands
