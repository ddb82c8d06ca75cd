// The project commands as the pages call them, through the dispatcher.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_commands.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/recent.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::project {
namespace {

namespace cp = core::project;
using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

// Gives the path as a JSON string with its quotes and escapes, so callers splice it into an
// argument text bare: "parent": followed by json_text(p), with no quotes of their own around it.
std::string json_text(const std::filesystem::path& p) { return core::json::to_text(p.string()); }

// Each test gets a fresh temp folder as the user's home, one editor (state, app and handler) and
// one link that collects answers by id. No disc is given to the editor in SetUp; a test that needs
// one calls set_disc first, and NothingOpen relies on its absence.
class ProjectCommands : public ::testing::Test {
 protected:
  // What makes one editor: its own state and command handler. The link and the id counter stay
  // with the fixture, so the answers of both editors arrive in one place.
  struct Editor {
    std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>();
    std::shared_ptr<dispatch::App> app = std::make_shared<dispatch::App>();
    shell::CommandHandler handler;
  };
  // Another editor over the same folders, as a second window or process would be.
  Editor second_editor() {
    // Wired the same way as the fixture's own editor in SetUp, but with a separate AppState, so it
    // starts with no disc and no project. The environment variables set in SetUp belong to the
    // process, so both editors see the same home and data folders.
    Editor e;
    e.app->states.manage(e.state);
    auto table = std::make_shared<dispatch::CommandTable>();
    register_project_commands(*table);
    e.handler = dispatch::make_dispatcher(table, e.app);
    return e;
  }
  Answer call_in(Editor& e, std::string command, std::string args) {
    // The id comes from the counter that answer() uses too. Both editors answer over the same
    // link, and wait() finds an answer by its id, so two calls must not share one.
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(e.handler(dispatch::testing::json_call(link, std::move(command), std::move(args)),
                          shell::Responder(link, id)));
    // If no answer arrives, a default Answer stands in, and the caller's comparisons go on without
    // dereferencing an empty optional.
    return link->wait(id).value_or(Answer{});
  }

  void SetUp() override {
    // The documents and application-data folders of a user living in the temp folder.
    setenv("HOME", home.path().c_str(), 1);
    // The folders are set before a command runs, because the commands look them up through the
    // environment: HOME leads to Documents/Tarnwick, and XDG_DATA_HOME to
    // com.tarnwick.editor/projects.json. The last argument 1 replaces a value that is already set,
    // such as the one the previous test left.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    core::testing::place_tables_by_builtin_layouts();
    // The disc is opened here but kept in the fixture. The editor doesn't know of it until a test
    // passes it to state->set_disc.
    disc = cp::test::open_built(cp::test::small_disc());
    state = std::make_shared<state::AppState>();
    app->states.manage(state);
    auto table = std::make_shared<dispatch::CommandTable>();
    register_project_commands(*table);
    handler = dispatch::make_dispatcher(table, app);
  }

  Answer call(std::string command, std::string args) {
    return answer(dispatch::testing::json_call(link, std::move(command), std::move(args)));
  }
  // Sends bytes to project_stage_file as the request body. The file's id and origin travel in the
  // headers (x-id, x-origin), which replace whatever headers raw_call set up. std::get throws if
  // the call doesn't carry a raw payload.
  Answer raw(Bytes body, std::map<std::string, std::string> headers) {
    auto c = dispatch::testing::raw_call(link, "project_stage_file", std::move(body));
    std::get<shell::RawPayload>(c.payload).headers = std::move(headers);
    return answer(std::move(c));
  }
  // The shared end of call() and raw(): hands the call to the first editor's handler under a new
  // id and waits on the link for the answer with that id.
  Answer answer(shell::Call c) {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(std::move(c), shell::Responder(link, id)));
    return link->wait(id).value_or(Answer{});
  }

  // Expects a resolved JSON answer and parses it into T. A rejection or unreadable text fails the
  // test without ending it: the answer's text is printed and T{} returned, so later expectations
  // may fail as a consequence. Answers of kind ResolveBytes don't fit here; compare their bytes
  // directly.
  template <class T>
  T read(const Answer& a) {
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    auto v = core::json::from_text<T>(a.text);
    EXPECT_TRUE(v.has_value()) << a.text;
    return v ? *v : T{};
  }

  // Creates <home>/p/<name>.twproj in the first editor and leaves it open there, which lets go of
  // the project that was open before. Several tests call it just for that effect. The name goes
  // into the JSON as it stands, so it must need no escaping.
  cp::ProjectSummary create(std::string name) {
    return read<cp::ProjectSummary>(call("project_create", R"({"name":")" + name + R"(","parent":)" + json_text(home / "p") + "}"));
  }

  // Declared first, so it is destroyed last: members go in reverse order, and the state, app and
  // handler that work in this folder are gone before it is.
  core::testing::TempDir home;
  state::DiscHandle disc;
  std::shared_ptr<state::AppState> state;
  std::shared_ptr<dispatch::App> app = std::make_shared<dispatch::App>();
  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  shell::CommandHandler handler;
  std::uint32_t next_id = 1;
};

// With nothing open, the queries still resolve, to null or an empty list, while commands that need
// a project or a disc are rejected with a code that says which one is lacking.
TEST_F(ProjectCommands, NothingOpen) {
  EXPECT_EQ(call("project_current", "{}").text, "null");
  EXPECT_EQ(call("project_manifest", "{}").text, "[]");
  EXPECT_EQ(call("project_recent", "{}").text, "[]");
  EXPECT_EQ(call("project_default_dir", "{}").text, json_text(home / "Documents" / "Tarnwick"));
  // The snapshot needs a project but no disc, so it answers NO_PROJECT. project_file and
  // project_revert lack both here and answer NO_DISC, which pins that the disc is checked first.
  const std::pair<const char*, const char*> refused[] = {
      {"project_snapshot", R"({"name":"x"})"},
      {"project_create", R"({"name":"x","parent":null})"},
      {"project_file", R"({"id":"sys/3","retail":true})"},
      {"project_revert", R"({"id":"sys/3"})"},
  };
  // Matched to refused by position: expected[i] is the answer to refused[i]. The loop takes its
  // bound from refused, so a new case needs a line in both arrays, at the same place.
  const char* expected[] = {R"({"code":"NO_PROJECT","message":"No project is open."})",
                            R"({"code":"NO_DISC","message":"No disc is open."})",
                            R"({"code":"NO_DISC","message":"No disc is open."})",
                            R"({"code":"NO_DISC","message":"No disc is open."})"};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    const Answer a = call(refused[i].first, refused[i].second);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << refused[i].first;
    EXPECT_EQ(a.text, expected[i]) << refused[i].first;
  }
  EXPECT_FALSE(std::filesystem::exists(home / "Documents"));  // no folder made without a disc
}

// A create that names no parent makes the default folder itself, opens the new project and enters
// it in the index of projects under the data folder.
TEST_F(ProjectCommands, CreateWithoutParentUsesTheDocumentsFolder) {
  state->set_disc(disc);
  const auto summary = read<cp::ProjectSummary>(call("project_create", R"({"name":"First"})"));
  EXPECT_EQ(summary.path, (home / "Documents" / "Tarnwick" / "First.twproj").string());
  EXPECT_EQ(summary.name, "First");
  EXPECT_EQ(summary.disc_path, std::optional<std::string>("game.bin"));
  EXPECT_EQ(summary.history.size(), 1u);
  // The answer to create and the later query must be the same text, not just agree in a few
  // fields: the summary is rendered back to JSON and compared whole.
  EXPECT_EQ(call("project_current", "{}").text, core::json::to_text(summary));
  const auto index = cp::read_projects_index(home / "data" / "com.tarnwick.editor" / "projects.json");
  ASSERT_EQ(index.projects.size(), 1u);
  EXPECT_EQ(index.projects[0].path, summary.path);
}

// Follows one file through its life: staged from a raw body, listed, read back staged and retail,
// then reverted. The ids npc/12, npc/13 and npc/40 name the same file on the disc, so the test
// stages under one, finds the row under another and reads and reverts through the third.
TEST_F(ProjectCommands, StageFileFromARawBody) {
  state->set_disc(disc);
  create("Raw");
  // A JSON call has no names to give: its body says how to send the file.
  EXPECT_EQ(call("project_stage_file", R"({"id":"sys/3"})").text,
            R"j({"code":"BAD_ARGUMENTS","message":"project_stage_file takes no arguments; leave out “id”."})j");
  const Answer args = call("project_stage_file", "{}");
  // The raw string uses the delimiter j because the message itself contains a closing parenthesis
  // followed by a quote, which would end a plain R"(...)" literal early.
  EXPECT_EQ(args.text, R"j({"code":"BAD_REQUEST","message":"send the file as a raw body (one call carries at most 16 MiB)"})j");
  // The second case does send x-id, but with a letter outside ASCII (the two bytes C3 A9). The
  // header then counts as missing, with the same message as when there is none.
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{{}, {{"x-id", "sys/\xC3\xA9"}}}) {
    const Answer a = raw({1, 2}, headers);
    EXPECT_EQ(a.text, R"({"code":"BAD_REQUEST","message":"missing x-id header"})");
  }
  // Two things are normalised here. npc/40 is filed under npc/12, the id its group is listed by,
  // and an x-origin that holds a control character is replaced by "editor". The readable "import"
  // below is kept.
  const auto summary = read<cp::ProjectSummary>(raw({1, 2, 3}, {{"x-id", "npc/40"}, {"x-origin", "\x01"}}));
  EXPECT_EQ(summary.manifest_rev, 1u);
  const auto rows = read<std::vector<cp::ManifestRow>>(call("project_manifest", "{}"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "npc/12");
  EXPECT_EQ(rows[0].origin, "editor");
  ASSERT_TRUE(raw({4}, {{"x-id", "sys/3"}, {"x-origin", "import"}}).kind == Answer::Kind::Resolve);
  // The row for npc/12 comes first and the one for sys/3 second, hence index 1.
  EXPECT_EQ(read<std::vector<cp::ManifestRow>>(call("project_manifest", "{}"))[1].origin, "import");

  // npc/13 was never staged by that name, yet it answers the bytes staged through npc/40. The
  // lengths tell the two sources apart: 3 bytes staged, 4096 from the disc.
  const Answer staged = call("project_file", R"({"id":"npc/13","retail":false})");
  EXPECT_EQ(staged.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(staged.bytes, (Bytes{1, 2, 3}));
  const Answer retail = call("project_file", R"({"id":"npc/13","retail":true})");
  EXPECT_EQ(retail.bytes.size(), 4096u);

  // Reverting through npc/13 takes out the group's single entry and leaves sys/3, so one changed
  // file remains. The revision counts changes, not entries: staging npc/40 made it 1, staging
  // sys/3 made it 2 and this revert makes it 3.
  const auto reverted = read<cp::ProjectSummary>(call("project_revert", R"({"id":"npc/13"})"));
  EXPECT_EQ(reverted.changed_files, 1u);
  EXPECT_EQ(reverted.manifest_rev, 3u);
}

TEST_F(ProjectCommands, SnapshotsAndRecentProjects) {
  state->set_disc(disc);
  const auto first = create("One");
  const auto info = read<cp::SnapshotInfo>(call("project_snapshot", R"({"name":"Before font swap!"})"));
  EXPECT_EQ(info.kind, "named");
  // The first 20 characters of the file name are skipped and the rest is pinned. "Before font
  // swap!" becomes "before-font-swap": lower case, spaces turned into dashes, the exclamation mark
  // dropped.
  EXPECT_EQ(info.file.substr(20), "--before-font-swap.json");
  const auto second = create("Two");
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "Two");

  // Opening One again reads its snapshot and history back from the folder. The history is newest
  // first: the snapshot was made after the project, and its event is at the front.
  const auto reopened = read<OpenedProject>(call("project_open", R"({"path":)" + json_text(first.path) + "}")).project;
  EXPECT_EQ(reopened.snapshots.size(), 1u);
  EXPECT_EQ(reopened.history.front().kind, "snapshot.created");
  // The list is ordered by last opening, not by creation: Two was made later, but One was opened
  // again since and so comes first.
  const auto recent = read<std::vector<cp::ProjectSummary>>(call("project_recent", "{}"));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].name, "One");
  EXPECT_EQ(recent[1].name, "Two");

  // A failed create leaves the open project open.
  const Answer exists = call("project_create", R"({"name":"Two","parent":)" + json_text(home / "p") + "}");
  EXPECT_EQ(exists.kind, Answer::Kind::Reject);
  // The path is put into the expected text without JSON escapes, so this comparison holds as long
  // as the temp folder's path needs none.
  EXPECT_EQ(exists.text, R"({"code":"PROJECT_EXISTS","message":"a project already exists at )" +
                             (home / "p" / "Two.twproj").string() + "\"}");
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "One");

  // Just the code is looked for, not the whole text. What matters more is the next check: an open
  // that fails leaves One open, as the failed create did.
  const Answer missing = call("project_open", R"({"path":)" + json_text(home / "nowhere") + "}");
  EXPECT_NE(missing.text.find(R"("code":"IO")"), std::string::npos);
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "One");
  // A folder that is no project is left exactly as it was.
  std::filesystem::create_directories(home / "plain");
  // Both commands must refuse before they write: a lock file or a restored manifest left behind
  // would make the folder no longer empty.
  for (const char* command : {"project_open", "project_recover"}) {
    EXPECT_EQ(call(command, R"({"path":)" + json_text(home / "plain") + "}").kind, Answer::Kind::Reject) << command;
    EXPECT_TRUE(std::filesystem::is_empty(home / "plain")) << command;
  }
}

// The lock on a project belongs to the editor that has it open and moves with what that editor
// does: it survives opening the same project again and is released when the editor switches to
// another.
TEST_F(ProjectCommands, AProjectIsOpenInOneEditorAtATime) {
  state->set_disc(disc);
  const auto one = create("One");
  const std::string open_one = R"({"path":)" + json_text(one.path) + "}";
  Editor other = second_editor();
  other.state->set_disc(disc);

  // The second editor is kept out and keeps what it had (nothing).
  const Answer refused = call_in(other, "project_open", open_one);
  EXPECT_EQ(refused.text, R"({"code":"PROJECT_LOCKED","message":"the project )" + one.path +
                              R"( is already open in another editor; close it there first"})");
  EXPECT_EQ(call_in(other, "project_current", "{}").text, "null");

  // Opening the open project again in its own editor keeps it open.
  EXPECT_EQ(read<OpenedProject>(call("project_open", open_one)).project.name, "One");
  // Opening One a second time could have dropped the lock on the way; the other editor is still
  // refused, so it was held or taken again.
  EXPECT_EQ(call_in(other, "project_open", open_one).kind, Answer::Kind::Reject);

  // Switching to another project lets the first go.
  create("Two");
  // The roles are now swapped: the second editor holds One, and the first, which holds Two, is the
  // one refused.
  EXPECT_EQ(read<OpenedProject>(call_in(other, "project_open", open_one)).project.name, "One");
  EXPECT_EQ(call("project_open", open_one).kind, Answer::Kind::Reject);
  // Describing projects needs no lock.
  EXPECT_EQ(read<std::vector<cp::ProjectSummary>>(call("project_recent", "{}")).size(), 2u);
}

TEST_F(ProjectCommands, RecoverAProjectWhoseManifestNoLongerReads) {
  state->set_disc(disc);
  const auto one = create("One");
  const std::string open_one = R"({"path":)" + json_text(one.path) + "}";
  // The order of these three calls sets up the recovery below. sys/3 is staged before the snapshot
  // and can come back from it; npc/12 is staged after it and can come back only through the
  // history.
  ASSERT_EQ(raw({1, 2, 3}, {{"x-id", "sys/3"}}).kind, Answer::Kind::Resolve);
  ASSERT_EQ(call("project_snapshot", R"({"name":"Safe"})").kind, Answer::Kind::Resolve);
  ASSERT_EQ(raw({4}, {{"x-id", "npc/12"}}).kind, Answer::Kind::Resolve);
  // A project whose manifest reads opens as it is.
  const auto same = read<OpenedProject>(call("project_recover", open_one));
  EXPECT_FALSE(same.recovered.has_value());
  EXPECT_EQ(same.project.changed_files, 2u);

  create("Two");  // lets One go
  // An empty file is not valid JSON, so the manifest exists but can't be read. One must be closed
  // first: the change is then met by the next open and not by an editor that already holds the
  // manifest in memory.
  ASSERT_TRUE(cp::write_text_atomic(std::filesystem::path(one.path) / "edits" / "manifest.json", ""));
  const Answer refused = call("project_open", open_one);
  EXPECT_NE(refused.text.find(R"("code":"PROJECT_BAD_FILE")"), std::string::npos) << refused.text;
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "Two");

  // Recover doesn't just repair the folder, it also opens the project: afterwards One is current
  // in place of Two. Both staged files are back, which the two project_file calls confirm byte for
  // byte.
  const auto recovered = read<OpenedProject>(call("project_recover", open_one));
  EXPECT_EQ(recovered.project.name, "One");
  EXPECT_EQ(recovered.project.changed_files, 2u);
  // The sentence is compared whole. The snapshot's time differs from run to run, so it is taken
  // from the recovered summary; at(0) throws if the snapshot was lost.
  EXPECT_EQ(recovered.recovered,
            std::optional<std::string>(
                "The list of staged edits (edits/manifest.json) could not be read; it was kept as "
                "edits/manifest.json.bad. The staged edits were restored from the snapshot \"Safe\" of " +
                recovered.project.snapshots.at(0).created +
                ". This file was staged after that snapshot and came back from the history: npc/12."));
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "One");
  EXPECT_EQ(call("project_file", R"({"id":"sys/3","retail":false})").bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(call("project_file", R"({"id":"npc/12","retail":false})").bytes, (Bytes{4}));

  // A manifest a stopped recovery left missing (the bad copy kept): the open
  // says Recover can bring it back, and Recover does.
  create("Three");  // lets One go
  const std::filesystem::path manifest = std::filesystem::path(one.path) / "edits" / "manifest.json";
  // Now the file is gone rather than unreadable, while manifest.json.bad from the recovery above
  // still lies beside it. That is why the open answers another code here, and why the later
  // message says the copy "is kept" rather than "was kept".
  std::filesystem::remove(manifest);
  const Answer gone = call("project_open", open_one);
  EXPECT_EQ(gone.text, R"({"code":"PROJECT_MANIFEST_MISSING","message":")" + manifest.string() +
                           R"( is missing; recovering the project brings its staged edits back from the newest snapshot and the history after it"})");
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).name, "Three");
  const auto back = read<OpenedProject>(call("project_recover", open_one));
  EXPECT_EQ(back.project.name, "One");
  EXPECT_EQ(back.project.changed_files, 2u);
  ASSERT_TRUE(back.recovered.has_value());
  // Only the beginning is pinned, up to the snapshot's name; its time and the sentence on npc/12
  // would follow.
  EXPECT_TRUE(back.recovered->starts_with("The list of staged edits (edits/manifest.json) was missing; the copy that "
                                          "could not be read is kept as edits/manifest.json.bad. The staged edits "
                                          "were restored from the snapshot \"Safe\""))
      << *back.recovered;
  EXPECT_EQ(call("project_file", R"({"id":"sys/3","retail":false})").bytes, (Bytes{1, 2, 3}));
}

// The JSON of a rejected call, used both ways: from_text takes an answer apart, and to_text builds
// an expected one. In the second use the order of the fields counts, since the texts are compared
// as strings and the answers put code before message.
struct Rejection {
  std::string code;
  std::string message;
  static constexpr auto json_record() {
    using namespace core::json;
    return record<Rejection>("Rejection", field("code", &Rejection::code), field("message", &Rejection::message));
  }
};

// A project whose manifest reads but names an object that is gone and one
// that is damaged: the open answers both files with the sentence reading
// each gives, naming the file; a revert takes one out, and Recover mends the
// other with its earlier staging.
TEST_F(ProjectCommands, AnOpenNamesStagedFilesWhoseObjectsAreGoneAndRecoverOrRevertMendsThem) {
  state->set_disc(disc);
  const auto one = create("One");
  const std::string open_one = R"({"path":)" + json_text(one.path) + "}";
  // sys/3 is staged twice, first as {1} and then as {1, 2}. The object of the first staging stays
  // in the store, and that is what Recover falls back on below. npc/40 is staged once, so it has
  // no earlier bytes to return to.
  for (const auto& [id, bytes] : {std::pair{"sys/3", Bytes{1}}, {"sys/3", Bytes{1, 2}}, {"npc/40", Bytes{7}}}) {
    ASSERT_EQ(raw(bytes, {{"x-id", id}}).kind, Answer::Kind::Resolve);
  }
  create("Two");  // lets One go
  const std::filesystem::path objects = std::filesystem::path(one.path) / "edits" / "objects";
  // Objects are stored under the SHA-256 of their bytes, so the test finds the file of a staging
  // by hashing the same bytes again.
  const std::string gone = core::digest::sha256_hex(Bytes{1, 2});
  const std::string damaged = core::digest::sha256_hex(Bytes{7});
  // remove() returns true only if it deleted something, so this also proves that the object was
  // stored at the path worked out here.
  ASSERT_TRUE(std::filesystem::remove(*cp::blob_path(objects, gone)));
  // The file is still there, but its content no longer hashes to its name. This gives
  // BLOB_CORRUPT, where the removed object gives IO.
  ASSERT_TRUE(cp::write_text_atomic(*cp::blob_path(objects, damaged), "tampered"));

  // The expected sentences are built with the same CoreError functions for the list of damaged
  // files and for the rejections, so the test pins that the two agree and not how they are worded.
  const auto missing_sys = core::CoreError::staged_object_missing("sys/3", gone);
  const auto damaged_npc = core::CoreError::staged_object_damaged("npc/12", damaged);
  const auto opened = read<OpenedProject>(call("project_open", open_one));
  EXPECT_EQ(opened.project.name, "One");
  EXPECT_FALSE(opened.recovered.has_value());
  // npc/12 comes first although it was staged last, and it appears under its group's listed id,
  // not as the npc/40 it was staged by.
  EXPECT_EQ(opened.damaged, (std::vector<DamagedFile>{{"npc/12", "BLOB_CORRUPT", damaged_npc.message()},
                                                       {"sys/3", "IO", missing_sys.message()}}));
  // Reading the file answers the same sentence, whichever id of its group is asked.
  EXPECT_EQ(call("project_file", R"({"id":"sys/3","retail":false})").text,
            core::json::to_text(Rejection{"IO", missing_sys.message()}));
  EXPECT_EQ(call("project_file", R"({"id":"npc/13","retail":false})").text,
            core::json::to_text(Rejection{"BLOB_CORRUPT", damaged_npc.message()}));

  // Reverting an entry doesn't need its object: the damaged npc/12 goes, by way of its other id
  // npc/13, and the next open names sys/3 alone.
  ASSERT_EQ(call("project_revert", R"({"id":"npc/13"})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(read<OpenedProject>(call("project_open", open_one)).damaged,
            (std::vector<DamagedFile>{{"sys/3", "IO", missing_sys.message()}}));

  // The manifest reads well here, yet Recover has work to do: the object {1, 2} is gone, so sys/3
  // goes back to {1}. The file stays staged, with its older content, so changed_files is still 1.
  const auto mended = read<OpenedProject>(call("project_recover", open_one));
  EXPECT_EQ(mended.recovered, std::optional<std::string>("The staged bytes of sys/3 were missing or damaged in "
                                                         "edits/objects: sys/3 keeps an earlier staging. Its later "
                                                         "edits must be made again."));
  EXPECT_EQ(mended.damaged, std::vector<DamagedFile>{});
  EXPECT_EQ(mended.project.changed_files, 1u);
  EXPECT_EQ(call("project_file", R"({"id":"sys/3","retail":false})").bytes, (Bytes{1}));
  // The mended manifest now points at an object that exists, so a second Recover finds nothing to
  // report.
  EXPECT_FALSE(read<OpenedProject>(call("project_recover", open_one)).recovered.has_value());
}

// A shared project whose manifest names what is no file of the disc: the
// open names each (shortened) and leaves it out, so nothing lists, serves or
// builds it, and the project reverts; an entry that slipped in all the same
// can be reverted too, rather than refused as no file of the disc.
TEST_F(ProjectCommands, AnOpenLeavesOutAndNamesIdsThatAreNoFilesOfTheDiscAndRevertTakesAnyListedEntry) {
  state->set_disc(disc);
  const auto one = create("One");
  const std::string open_one = R"({"path":)" + json_text(one.path) + "}";
  ASSERT_EQ(raw({1, 2, 3}, {{"x-id", "sys/3"}}).kind, Answer::Kind::Resolve);
  create("Two");  // lets One go
  // The manifest is edited on disk while One is closed, through the document functions, so it
  // stays readable and passes as a well-formed project made elsewhere.
  const cp::ProjectPath manifest_file{one.path, cp::kManifestRel};
  auto manifest = cp::read_json_document<cp::Manifest>(manifest_file);
  ASSERT_TRUE(manifest.has_value());
  // 300,004 characters: long enough that printing the name whole would swamp the notice, which is
  // what the shortening below is for.
  const std::string long_id = "sys/" + std::string(300000, '7');
  // Each name fails in its own way: a path upwards, nothing at all, wrong case, a leading zero,
  // great length, a NUL and a line break. The NUL case passes its length, 7, because a string
  // built from the literal alone would end at the NUL and be a plain sys/3.
  for (const std::string& id : {std::string("../x"), std::string(), std::string("SYS/3"), std::string("sys/03"), long_id,
                                std::string("sys/3\0x", 7), std::string("sys/3\nx")}) {
    // Every bad name gets a copy of the valid sys/3 entry, so the name is the one thing wrong with
    // it.
    manifest->entries.insert_or_assign(id, manifest->entries.at("sys/3"));
  }
  ASSERT_TRUE(cp::write_json_document(manifest_file, *manifest));

  const auto opened = read<OpenedProject>(call("project_open", open_one));
  EXPECT_EQ(opened.project.changed_files, 1u);
  // The names come in byte order, not in the order they were put in. The NUL and the line break
  // are shown as "?", so two names look alike. The long one is cut to 40 characters, "sys/" and 36
  // sevens, and ends in an ellipsis (the bytes E2 80 A6).
  EXPECT_EQ(opened.notice,
            std::optional<std::string>("Names in the list of staged edits (edits/manifest.json) that are no files of "
                                       "this disc were left out: (an empty name), ../x, SYS/3, sys/03, sys/3?x, "
                                       "sys/3?x, sys/" + std::string(36, '7') +
                                       "\xE2\x80\xA6. The project doesn't serve or build them; their staged bytes "
                                       "stay in edits/objects."));
  const auto rows = read<std::vector<cp::ManifestRow>>(call("project_manifest", "{}"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "sys/3");
  // Leaving a name out covers reading as well as listing: the ids can't be used to fetch the bytes
  // their entries pointed at.
  for (const char* id : {"../x", "SYS/3", "sys/03"}) {
    const Answer served = call("project_file", R"({"id":")" + std::string(id) + R"(","retail":false})");
    EXPECT_EQ(served.kind, Answer::Kind::Reject) << id;
  }
  // Opened again, a project whose manifest names only the disc's files says nothing.
  ASSERT_EQ(call("project_revert", R"({"id":"sys/3"})").kind, Answer::Kind::Resolve);
  EXPECT_FALSE(read<OpenedProject>(call("project_open", open_one)).notice.has_value());
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).changed_files, 0u);

  // An entry under a name that is no file of the disc, put in by hand while open.
  ASSERT_EQ(raw({9}, {{"x-id", "sys/3"}}).kind, Answer::Kind::Resolve);
  {
    // Writing to the manifest in memory goes round the check made at opening, which is the point.
    // The guard ends with this block, so the slot is free again before project_revert is sent.
    auto slot = state->project().lock();
    (*slot)->manifest.entries.insert_or_assign("../x", (*slot)->manifest.entries.at("sys/3"));
  }
  // Revert looks at the project's own entries before it asks the disc. The same call repeated
  // below, with the entry gone, gets the disc's answer: no such file.
  const Answer reverted = call("project_revert", R"({"id":"../x"})");
  ASSERT_EQ(reverted.kind, Answer::Kind::Resolve) << reverted.text;
  EXPECT_EQ(read<cp::ProjectSummary>(reverted).changed_files, 1u);
  const auto left = read<std::vector<cp::ManifestRow>>(call("project_manifest", "{}"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "sys/3");
  // A name the project doesn't list is still refused as no file of the disc.
  EXPECT_EQ(call("project_revert", R"({"id":"../x"})").text,
            R"({"code":"TABLE_UNKNOWN_ENTRY","message":"no ../x"})");
}

// A recovery whose answer never reached anyone (the editor stopped after its
// manifest landed): the next open tells what it couldn't bring back, once.
TEST_F(ProjectCommands, AnOpenTellsWhatAnUntoldRecoveryCouldNotBringBackOnce) {
  state->set_disc(disc);
  const auto one = create("One");
  const std::string open_one = R"({"path":)" + json_text(one.path) + "}";
  // Two stagings of one file, as in the test of missing objects: removing the object of the second
  // leaves the first as the earlier staging to return to.
  for (const Bytes& bytes : {Bytes{1}, Bytes{1, 2}}) ASSERT_EQ(raw(bytes, {{"x-id", "sys/3"}}).kind, Answer::Kind::Resolve);
  create("Two");  // lets One go
  const std::filesystem::path objects = std::filesystem::path(one.path) / "edits" / "objects";
  ASSERT_TRUE(std::filesystem::remove(*cp::blob_path(objects, core::digest::sha256_hex(Bytes{1, 2}))));
  {
    // Plays the recovery without an editor: the folder is locked and recover_manifest called
    // directly, so the result goes to nobody. The lock can be had because One was let go above,
    // and it ends with the block, before project_open needs it.
    auto lock = cp::lock_project_folder(one.path);
    ASSERT_TRUE(lock.has_value());
    auto recovered = cp::recover_manifest(one.path);
    // Two questions in one: the outer value says the recovery ran without an error, the inner one
    // that it had something to recover.
    ASSERT_TRUE(recovered.has_value() && recovered->has_value());
  }
  const std::string told =
      "When this project was last recovered, one file could not be brought back as last staged: sys/3 keeps an "
      "earlier staging. Its later edits must be made again.";
  // The open reports it in the recovered field, worded as something that happened earlier. Having
  // told it once, neither a further open nor Recover says it again.
  EXPECT_EQ(read<OpenedProject>(call("project_open", open_one)).recovered, std::optional<std::string>(told));
  EXPECT_EQ(call("project_file", R"({"id":"sys/3","retail":false})").bytes, (Bytes{1}));
  EXPECT_FALSE(read<OpenedProject>(call("project_open", open_one)).recovered.has_value());
  EXPECT_FALSE(read<OpenedProject>(call("project_recover", open_one)).recovered.has_value());
}

// An image written to a folder and opened with its checksums, as the opening page opens it.
state::DiscHandle opened_with_checksums(const core::testing::WrittenDisc& written) {
  auto image = core::disc::DiscImage::open(written.bin);
  EXPECT_TRUE(image.has_value());
  auto identity = core::identity::identify_disc(*image);
  EXPECT_TRUE(identity.has_value());
  auto volume = core::iso9660::read_pvd(*image);
  auto exe = core::release::open_release(*image);
  EXPECT_TRUE(volume.has_value() && exe.has_value());
  // The sector count is taken while the image is still in place. The OpenDisc below moves the
  // image in first, so whatever needs to read from it has to be done by then.
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  EXPECT_TRUE(table.has_value());
  return std::make_shared<const core::fs::OpenDisc>(core::fs::OpenDisc{
      std::move(*image), std::move(*volume), std::move(*exe),
      std::make_shared<const core::fs::FileTable>(std::move(*table)), std::move(*identity)});
}

// Walks through what may stand in for a project's disc: images that differ are refused without a
// trace, the same bytes elsewhere are accepted and noted, an open that fails later records
// nothing, and a file the record already vouches for isn't hashed again.
TEST_F(ProjectCommands, OpenWithAnotherImageTakesItOnlyWhenItIsTheProjectsDisc) {
  for (const char* folder : {"discs", "edited", "longer", "eu", "moved"}) std::filesystem::create_directories(home / folder);
  const core::testing::BuiltDisc built = cp::test::small_disc();
  const core::testing::WrittenDisc retail = built.write(home / "discs", "retail");
  state->set_disc(opened_with_checksums(retail));
  const auto made = create("Moved");
  ASSERT_TRUE(made.disc.fingerprint.has_value());
  const std::filesystem::path local = std::filesystem::path(made.path) / "local.json";
  // Reads local.json afresh at each call, so it shows what is recorded in the folder at that
  // moment and not what the editor remembers.
  const auto local_path = [&] { return cp::read_json_document<cp::LocalFile>(cp::file_in_folder(local))->disc_path; };
  const auto open_with = [&](const std::filesystem::path& image) {
    return call("project_open", R"({"path":)" + json_text(made.path) + R"(,"discPath":)" + json_text(image) + "}");
  };

  // Images that aren't the project's disc: nothing is recorded and the project stays as it was.
  core::testing::place_tables_by_builtin_layouts();
  // Differs from the project's disc in content but not in length, so nothing short of the checksum
  // can tell them apart.
  const auto edited = core::testing::DiscBuilder(core::release::ReleaseId::Usa)
                          .file("sys/3", cp::test::text_bytes("system THREE"))
                          .file("npc/12", Bytes(3000, 0x12))
                          .alias("npc/13", "npc/12")
                          .alias("npc/40", "npc/12")
                          .chunk(5, cp::test::text_bytes("chunk five"))
                          .build()
                          .write(home / "edited", "same-size");
  const auto longer = core::testing::DiscBuilder(core::release::ReleaseId::Usa).trailing_sectors(3).build().write(home / "longer", "longer");
  const auto europe = cp::test::small_disc(core::release::ReleaseId::Eu).write(home / "eu", "europe");
  // Guards the case itself: if the sizes differed, the edited image would be refused for its size
  // and the checksum comparison would go untested.
  ASSERT_EQ(std::filesystem::file_size(edited.bin), std::filesystem::file_size(retail.bin));
  // A copy of the disc that stops inside its executable's second sector.
  std::filesystem::create_directories(home / "cut");
  const auto cut = built.write(home / "cut", "cut");
  // Keeps everything up to and including the executable's first sector. The 100 extra bytes begin
  // the next one and don't count as a sector. If the executable began at sector 24, cut_sectors
  // would be 25, the file 25 * 2352 + 100 = 58900 bytes long, and the message would say 185985 -
  // 25 = 185960 sectors.
  const std::uint32_t cut_sectors = built.exe_extent.lba + 1;
  std::filesystem::resize_file(cut.bin, std::uint64_t{cut_sectors} * 2352 + 100);
  const std::string cut_message =
      fmt::format("the image is shorter than the release, Guardian's Crusade (USA), by {} sectors", 185985 - cut_sectors);
  struct Refused {
    std::filesystem::path image;
    std::string code;
    std::string message;  // empty: only the code is pinned
  };
  // The images are given as .cue or .bin, and the messages name the .bin either way. The code
  // tells the reasons apart: a disc that isn't the project's, a file that can't be read, and an
  // image that is cut short.
  const Refused refused[] = {
      {edited.cue, "PROJECT_DISC_MISMATCH", ""},
      {longer.bin, "PROJECT_DISC_MISMATCH", ""},
      {europe.cue, "PROJECT_DISC_MISMATCH",
       "The image europe.bin is Guardian's Crusade (Europe) (SLES-01793); the project was made from Guardian's Crusade "
       "(USA) (SLUS-00811)."},
      {home / "gone.cue", "PROJECT_DISC_UNREADABLE", ""},
      {cut.cue, "DISC_SHORT", cut_message},
  };
  for (const Refused& r : refused) {
    const Answer a = open_with(r.image);
    ASSERT_EQ(a.kind, Answer::Kind::Reject) << r.image;
    const auto error = core::json::from_text<Rejection>(a.text);
    ASSERT_TRUE(error.has_value()) << a.text;
    EXPECT_EQ(error->code, r.code) << r.image << " " << a.text;
    if (!r.message.empty()) {
      EXPECT_EQ(error->message, r.message);
    }
    // Checked after every refusal, so a path written too early is caught at the image that caused
    // it.
    EXPECT_EQ(local_path(), std::optional<std::string>(retail.bin.string())) << r.image;
  }
  // The two mismatches are explained differently: a wrong length by the sizes in bytes, an equal
  // length by the CRC32.
  const Answer size = open_with(longer.bin);
  EXPECT_NE(size.text.find("The image longer.bin is "), std::string::npos) << size.text;
  EXPECT_NE(size.text.find(" bytes; the project was made from an image of "), std::string::npos) << size.text;
  const Answer bytes = open_with(edited.cue);
  EXPECT_NE(bytes.text.find("The image same-size.bin has CRC32 "), std::string::npos) << bytes.text;
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).disc_path, retail.bin.string());

  // The same bytes in a new place, written afresh (a new file time): hashed, taken and noted.
  const core::testing::WrittenDisc moved = built.write(home / "moved", "renamed");
  const auto summary = read<OpenedProject>(open_with(moved.cue)).project;
  // The path is recorded as it was given, here the .cue, while the fingerprint below takes its
  // time from the .bin that holds the data.
  EXPECT_EQ(summary.disc_path, std::optional<std::string>(moved.cue.string()));
  EXPECT_EQ(local_path(), std::optional<std::string>(moved.cue.string()));
  ASSERT_FALSE(summary.history.empty());
  // The change of place is an event in the project's history with both paths, and as the newest
  // event it stands at the front.
  EXPECT_EQ(summary.history.front().kind, "disc.relinked");
  EXPECT_EQ(summary.history.front().fields.at("toPath"), core::json::Value(moved.cue.string()));
  EXPECT_EQ(summary.history.front().fields.at("fromPath"), core::json::Value(retail.bin.string()));
  // The record vouches for the new file, so opening it needs no second hashing.
  EXPECT_EQ(summary.disc.fingerprint->modified_ns, core::platform::file_stamp(moved.bin)->modified_ns);
  EXPECT_FALSE(project_disc_needs_hashing(*state, moved.cue));
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).disc_path, moved.cue.string());

  // The image is the disc but the open fails after the check (the recent list can't be written): nothing is recorded.
  const core::testing::WrittenDisc again = built.write(home / "moved", "again");
  // Reads a file of the project byte for byte, so the comparisons below notice any rewrite that
  // changes it, even one that means the same.
  const auto text_of = [&](std::string_view name) {
    std::ifstream in(std::filesystem::path(made.path) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string project_json = text_of("project.json");
  const std::string history = text_of("history.jsonl");
  // A file that can't be opened reads as an empty string. Without this check a missing history
  // would equal itself before and after, and the comparison would prove nothing.
  ASSERT_FALSE(history.empty());
  // The temporary stream closes at the end of the statement, so the file exists from here on. A
  // folder can't be made below a regular file, so with the data home set to blocker/data the list
  // of recent projects can't be written.
  std::ofstream(home / "blocker") << "a file where the data folder would be";
  setenv("XDG_DATA_HOME", (home / "blocker" / "data").c_str(), 1);
  EXPECT_EQ(open_with(again.cue).kind, Answer::Kind::Reject);
  // Put back at once: later opens in this test need a data folder they can write to.
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  EXPECT_EQ(local_path(), std::optional<std::string>(moved.cue.string()));
  EXPECT_EQ(text_of("project.json"), project_json);
  EXPECT_EQ(text_of("history.jsonl"), history);

  // A record that vouches for the very file, unchanged, takes it without hashing it. This record claims the
  // verified dump's CRC-32, which the synthetic disc doesn't have: hashing it would refuse it, as it does once
  // the file's time has changed.
  const std::filesystem::path project_file = std::filesystem::path(made.path) / cp::kProjectJson;
  auto doctored = cp::read_json_document<cp::ProjectFile>(project_file);
  ASSERT_TRUE(doctored.has_value());
  doctored->disc.verified = std::string(cp::kVerifiedRedump);
  // Eight lower-case hex digits with leading zeros, the form the fingerprint keeps its checksum
  // in.
  doctored->disc.fingerprint->crc32 = fmt::format("{:08x}", core::release::release_info(core::release::ReleaseId::Usa).crc32);
  ASSERT_TRUE(cp::write_json_document(project_file, *doctored).has_value());
  // Success shows that the file wasn't hashed, since its real CRC32 doesn't match the one now on
  // record. Size and file time still agree, and that is enough. The .bin path becomes the recorded
  // one.
  EXPECT_EQ(read<OpenedProject>(open_with(moved.bin)).project.disc_path, std::optional<std::string>(moved.bin.string()));
  // One hour more on the file time, with the bytes untouched, is enough for the record to stop
  // vouching. The image is hashed, and the false checksum now leads to a refusal.
  std::filesystem::last_write_time(moved.bin, std::filesystem::last_write_time(moved.bin) + std::chrono::hours(1));
  const Answer rehashed = open_with(moved.cue);
  EXPECT_NE(rehashed.text.find(R"("code":"PROJECT_DISC_MISMATCH","message":"The image renamed.bin has CRC32 )"), std::string::npos)
      << rehashed.text;
  // Still the .bin path from the last open that succeeded; the refused one asked for the .cue.
  EXPECT_EQ(local_path(), std::optional<std::string>(moved.bin.string()));

  // A project without a fingerprint can only be held to its release.
  state->set_disc(disc);
  const auto plain = create("Unhashed");
  ASSERT_FALSE(plain.disc.fingerprint.has_value());
  // Stops right after "discPath": so that each use adds an image path and the closing brace.
  const std::string open_plain = R"({"path":)" + json_text(plain.path) + R"(,"discPath":)";
  EXPECT_EQ(call("project_open", open_plain + json_text(europe.cue) + "}").kind, Answer::Kind::Reject);
  // The edited image, refused for the first project, is accepted here: without a fingerprint there
  // is no size or checksum to compare, and its release is the right one. The European image fails
  // on just that.
  EXPECT_EQ(read<OpenedProject>(call("project_open", open_plain + json_text(edited.cue) + "}")).project.disc_path,
            std::optional<std::string>(edited.cue.string()));
}

// A parent folder below a file is refused before anything is made, saying why.
TEST_F(ProjectCommands, AParentThatCannotBeMadeIsRefusedSayingWhy) {
  state->set_disc(disc);
  ASSERT_TRUE(cp::write_text_atomic(home / "file", "x"));
  const Answer a = call("project_create", R"({"name":"X","parent":)" + json_text(home / "file" / "sub") + "}");
  EXPECT_EQ(a.text, R"({"code":"OUTPUT_REFUSED","message":"choose another folder: )" + (home / "file" / "sub").string() +
                        " is below " + (home / "file").string() + R"(, which is a file, not a folder"})");
  EXPECT_TRUE(std::filesystem::is_regular_file(home / "file"));
}

// Names no project folder should be made from are refused before anything
// is made, the parent folder too, and the project open before stays open.
TEST_F(ProjectCommands, NamesThatMakeNoProperFolderAreRefused) {
  state->set_disc(disc);
  const cp::ProjectSummary before = create("Before");
  // The folder is named after the project with ".twproj" added, which is 7 bytes: 248 + 7 = 255,
  // the usual limit for one file name.
  const std::string folder_bytes = "keep it to 248 bytes (a letter outside ASCII takes two to four).";
  const std::pair<std::string, std::string> cases[] = {
      {"", "Give the project a name."},
      {"  \\t ", "Give the project a name."},
      {".", "The project's name can't start with a dot: its folder would be hidden."},
      {"..", "The project's name can't start with a dot: its folder would be hidden."},
      {" .hidden", "The project's name can't start with a dot: its folder would be hidden."},
      {std::string(300, 'a'), "The project's name is too long: keep it to 100 characters."},
      {std::string(101, 'a'), "The project's name is too long: keep it to 100 characters."},
      // 90 characters of four bytes each: few enough, but no folder name holds them.
      {[] {
         std::string s;
         // Four bytes of UTF-8 for one character: 90 * 4 = 360 bytes, over the 248 allowed, while
         // 90 characters stay under the 100. So this case reaches the byte limit and not the
         // character limit.
         for (int i = 0; i < 90; ++i) s += "\xF0\x9F\x8F\xA0";
         return s;
       }(),
       "The project's name is too long for a folder name: " + folder_bytes},
      {"two\\nlines", "The project's name can't hold a line break (U+000A)."},
      {"nul\\u0000byte", "The project's name can't hold a control character (U+0000)."},
      {"evil\u202Egnp", "The project's name can't hold a text-direction control (U+202E)."},
      {"con", "\u201ccon\u201d is a device name on Windows, which no folder can have: choose another name."},
      {"LPT1", "\u201cLPT1\u201d is a device name on Windows, which no folder can have: choose another name."},
      // Nothing that shows: blank, with the character named.
      {"\u200B", "The project's name can't be blank: none of it shows (U+200B draws as nothing)."},
      {" \u2060\uFEFF ", "The project's name can't be blank: none of it shows (U+2060 draws as nothing)."},
  };
  for (const auto& [name, message] : cases) {
    // Neither fresh nor fresh/p exists, so a command that made the parent before checking the name
    // would leave it behind for the check after the loop.
    const Answer a =
        call("project_create", R"({"name":")" + name + R"(","parent":)" + json_text(home / "fresh" / "p") + "}");
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << name;
    // The name is cut to 40 bytes in the failure text, since some cases run to hundreds.
    EXPECT_EQ(a.text, R"({"code":"PROJECT_NAME","message":")" + message + R"("})") << name.substr(0, 40);
  }
  EXPECT_FALSE(std::filesystem::exists(home / "fresh"));
  EXPECT_EQ(read<cp::ProjectSummary>(call("project_current", "{}")).path, before.path);
  // At the limits, and names that only look odd, are made.
  for (const std::string& name : {std::string(100, 'a'), std::string("a.b"), std::string("CONSOLE"),
                                  std::string("Caf\u00e9 \u6751")}) {
    EXPECT_EQ(call("project_create", R"({"name":")" + name + R"(","parent":)" + json_text(home / "p") + "}").kind,
              Answer::Kind::Resolve)
        << name;
  }
}

}  // namespace
}  // namespace tw::editor::project
