// The build commands as the pages call them, through the dispatcher, over a
// synthetic disc opened from files and a project made beside it.

#include "editor/commands/build/build.hpp"
#include "tw-core/testing/file_bytes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "editor/commands/play/play_image.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/testing/tree_watch.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/side_files.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace build = core::build;
using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using dispatch::testing::json_quoted;

// The channel that request() names for a build's events; open_disc uses 9, so the two streams stay
// apart.
constexpr std::uint32_t kEvents = 3;

using core::testing::file_text;

// Byte i is seed + 13 * i modulo 256, so seed 1 gives 1, 14, 27. Patterns from two different seeds
// differ at every byte, which makes a mix-up of two files show anywhere.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

// A link that records like TestLink and lets a test act when a progress
// record goes out, on the build's own thread.
class HookLink final : public shell::CallLink {
 public:
  std::shared_ptr<TestLink> inner = std::make_shared<TestLink>();
  // May stay empty. It must be set before the call is made, since it runs on another thread than
  // the test's.
  std::function<void(const std::string&)> on_event;

  void resolve(std::uint32_t id, std::string json) override { inner->resolve(id, std::move(json)); }
  void resolve_bytes(std::uint32_t id, shell::Bytes bytes) override { inner->resolve_bytes(id, std::move(bytes)); }
  void reject(std::uint32_t id, std::string json) override { inner->reject(id, std::move(json)); }
  void reject_text(std::uint32_t id, std::string text) override { inner->reject_text(id, std::move(text)); }
  void channel_json(std::uint32_t channel, std::string json) override {
    // The hook runs before the message is recorded and passed on, so what it does is finished by
    // the time the sender continues.
    if (on_event) on_event(json);
    inner->channel_json(channel, std::move(json));
  }
  void channel_bytes(std::uint32_t channel, shell::Bytes bytes) override {
    inner->channel_bytes(channel, std::move(bytes));
  }
};

// Each record as kind, or kind:step for steps, progress records folded.
std::vector<std::string> event_outline(const std::vector<std::string>& messages) {
  // Static, so each expression is compiled once and not on every call.
  static const std::regex kind_re(R"re("kind":"(\w+)")re");
  static const std::regex step_re(R"re("step":(\d+))re");
  std::vector<std::string> out;
  for (const std::string& m : messages) {
    std::smatch kind, step;
    if (!std::regex_search(m, kind, kind_re)) {
      // A message without a kind is kept as "?", so it breaks a comparison instead of vanishing.
      out.push_back("?");
      continue;
    }
    std::string row = kind[1];
    if (std::regex_search(m, step, step_re)) row += ":" + step[1].str();
    // Only neighbours fold: progress:1, progress:1, stepDone:1 gives progress:1, stepDone:1, while
    // a progress:1 that comes after another row starts a new one.
    if (row.starts_with("progress") && !out.empty() && out.back() == row) continue;
    out.push_back(row);
  }
  return out;
}

// Gives each test its own directory, a small disc written there and a fresh app. Nothing is open
// at the start: a test calls open_disc, then open_project, then stage, in that order, and leaves
// steps out to see a refusal.
class BuildCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables belong to the whole process, so every test points them at its own directory
    // again.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    core::testing::place_tables_by_builtin_layouts();
    fs::create_directories(home / "disc");
    // sys/3 holds three sectors of 2048 bytes and npc/0 two; npc/1 is a second name for npc/0's
    // data. Whether a staged file fits in place is judged against these sizes.
    written = core::testing::DiscBuilder()
                  .file("sys/3", pattern(3 * 2048, 1))
                  .file("npc/0", pattern(2 * 2048, 2))
                  .alias("npc/1", "npc/0")
                  .build()
                  .write(home / "disc");
    // A plain pointer to state that the app holds, so it is good only while app lives.
    state = app->states.find<state::AppState>();
  }

  // Sends one command under a fresh id and waits for its answer. Without a link of its own it goes
  // over the fixture's.
  Answer call(const std::string& command, std::string args, std::shared_ptr<shell::CallLink> via = nullptr) {
    const std::uint32_t id = next_id++;
    std::shared_ptr<shell::CallLink> l = via ? via : link;
    EXPECT_TRUE(handler(shell::Call{command, shell::JsonPayload{std::move(args)}, "main", l}, shell::Responder(l, id)));
    // A HookLink records its answers in its inner link, so the wait has to be there; for every
    // other link it is on the fixture's own.
    auto* hook = dynamic_cast<HookLink*>(l.get());
    TestLink& t = hook != nullptr ? *hook->inner : *link;
    // When no answer comes, an empty one is returned and the test's own comparison fails on it.
    return t.wait(id).value_or(Answer{});
  }

  // The disc is opened with verify off, so it counts as unverified and a patch against it is
  // refused. A failed ASSERT leaves only this helper, not the test that called it.
  void open_disc() {
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) + R"(,"verify":false,"onEvent":{"__channel":9}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  }

  void open_project() {
    const Answer a = call("project_create", R"({"name":"Demo","parent":)" + json_quoted((home / "p").string()) + "}");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    // The folder is the project's name with .twproj added, under the parent given above.
    project = home / "p" / "Demo.twproj";
  }

  // Stages through the project store directly, with no command in between. The edit lock is a
  // temporary, let go when the statement ends.
  void stage(std::string_view id, Bytes bytes) {
    auto staged = project::stage_project_file(*state, state->lock_edits(), id, std::move(bytes), "editor");
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
  }

  // The name goes in unescaped, and extra follows the last key, so it must begin with a comma, as
  // in ,"excluded":["npc/0"].
  static std::string request(std::string_view name, std::string_view extra = "") {
    return R"({"request":{"name":")" + std::string(name) + R"(","image":true,"bps":false,"postgap":false)" +
           std::string(extra) + R"(},"onEvent":{"__channel":3}})";
  }

  // A build that failed or was cancelled also resolves, so the status is left for the test to
  // check. Text that doesn't parse gives an empty record.
  build::BuildRecord record_of(const Answer& a) {
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    auto r = build::parse_build_record(a.text);
    EXPECT_TRUE(r.has_value()) << a.text;
    return r.value_or(build::BuildRecord{});
  }

  // Declared first and so destroyed last: the app, the handler and the link are gone before the
  // directory is given up.
  core::testing::TempDir home;
  core::testing::WrittenDisc written;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  state::AppState* state = nullptr;
  std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
  std::uint32_t next_id = 1;
  fs::path project;
};

TEST_F(BuildCommands, RefusalsWithoutDiscOrProject) {
  // Cancelling with no build running is no error.
  EXPECT_EQ(call("build_cancel", "{}").text, "null");
  EXPECT_EQ(call("build_list", "{}").text, R"({"builds":[],"next":1,"project":null})");
  for (const char* command : {"build_plan", "build_run"}) {
    // The plan is asked for without its included key, which is optional, so the refusal is about
    // the disc and not the arguments.
    const Answer a = call(command, std::string(command) == "build_plan" ? R"({"postgap":true})" : request("x"));
    EXPECT_EQ(a.kind, Answer::Kind::Reject);
    EXPECT_EQ(a.text, R"({"code":"NO_DISC","message":"No disc is open."})") << command;
  }
  open_disc();
  // With a disc but no project the refusal changes, which shows that the disc is looked at first.
  const Answer no_project = call("build_run", request("x"));
  EXPECT_EQ(no_project.text, R"({"code":"NO_PROJECT","message":"Open or create a project to build."})");
  // A request that lacks a required key never starts a run.
  const Answer bad = call("build_run", R"({"request":{"name":"x","image":true},"onEvent":{"__channel":3}})");
  EXPECT_EQ(bad.kind, Answer::Kind::Reject);
  EXPECT_NE(bad.text.find(R"({"code":"BAD_ARGUMENTS","message":"build_run needs “request.)"), std::string::npos)
      << bad.text;
  // Every refusal above returns before the flag is claimed.
  EXPECT_FALSE(build_running_flag().load());
}

TEST_F(BuildCommands, PlanPreviewFollowsTheIncludedList) {
  open_disc();
  // Without a project a plan is still answered, with no items, where build_run would refuse.
  const std::string empty = call("build_plan", R"({"postgap":false})").text;
  EXPECT_NE(empty.find(R"({"items":[],"sourceSectors":)"), std::string::npos) << empty;
  EXPECT_NE(empty.find(R"("nothing":true,"capacity":333000,)"), std::string::npos) << empty;
  // The disc was opened without hashing: the plan says why no patch can be made, as a build asking for one would.
  EXPECT_NE(empty.find(R"x(,"bpsRefusal":"a BPS needs the verified Redump dump as its source: this project's disc is unverified (it was opened without its checksum)"})x"),
            std::string::npos)
      << empty;

  open_project();
  stage("sys/3", pattern(3 * 2048, 50));
  stage("npc/0", pattern(6 * 2048, 51));  // grows: would move past the relocation floor
  // npc/0 grows from two sectors to six and has to move, while sys/3 keeps its three and is
  // written in place.
  const std::string all = call("build_plan", R"({"postgap":true,"included":null})").text;
  EXPECT_NE(all.find(R"({"id":"npc/0",)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("included":true,"verdict":"relocate")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("included":true,"verdict":"inPlace")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("cursorStart":185985,)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("postgap":150,)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("nothing":false)"), std::string::npos) << all;
  // A missing included key means the same as null: every staged file.
  EXPECT_EQ(call("build_plan", R"({"postgap":true})").text, all);

  // An empty list is not the same as none: both files are left out, so there is nothing to build
  // although two are staged.
  const std::string none = call("build_plan", R"({"postgap":false,"included":[]})").text;
  EXPECT_EQ(none.find(R"("included":true)"), std::string::npos) << none;
  EXPECT_NE(none.find(R"("nothing":true)"), std::string::npos) << none;
  // sys/3 alone fits where it was, so no sector is appended.
  const std::string one = call("build_plan", R"({"postgap":false,"included":["sys/3"]})").text;
  EXPECT_NE(one.find(R"("appended":0,)"), std::string::npos) << one;
}

// Edits writing mark n into both files (the project's n-th manifest) land
// while a build gathers its inputs: each gathering holds the manifest of one
// moment and both files as that manifest has them.
TEST_F(BuildCommands, InputsAreGatheredAsOneEditLeftThem) {
  open_disc();
  open_project();
  std::atomic<bool> done{false};
  std::thread editor([&] {
    // The marks stop at 30, well within a byte, so a file's first byte can be compared with the
    // manifest's revision.
    for (std::uint8_t mark = 1; mark <= 30; ++mark) {
      std::vector<project::FileBytes> files;
      files.push_back({"sys/3", Bytes(2048, mark)});
      files.push_back({"npc/0", Bytes(2048, mark)});
      // The edit lock is taken anew for each staging, which leaves room for a gathering between
      // two edits.
      auto staged = project::stage_project_files(*state, state->lock_edits(), std::move(files), "editor");
      EXPECT_TRUE(staged.has_value()) << staged.error().message;
    }
    done.store(true);
  });
  std::uint32_t gathered = 0;
  std::vector<std::string> torn;
  // The second condition makes sure of one gathering even when the editor thread ends before the
  // loop begins.
  while (!done.load() || gathered == 0) {
    auto inputs = collect_build_inputs(*state);
    ++gathered;
    if (!inputs || !inputs->project) {
      torn.push_back(inputs ? "no project" : inputs.error().message);
      continue;
    }
    const std::uint64_t rev = inputs->project->manifest.rev;
    std::vector<std::string> marks;
    for (const build::StagedFile& f : inputs->staged) {
      // At revision 7 both files must begin with byte 7; a 6 or an 8 would mean the bytes and the
      // manifest come from different moments.
      if (!f.bytes || f.bytes->front() != rev) marks.push_back(f.id);
    }
    // Revision 0 is the project before its first edit and has no files; every later revision has
    // both.
    if (!marks.empty() || inputs->staged.size() != (rev == 0 ? 0u : 2u)) {
      torn.push_back(fmt::format("rev {}: {} files, {} not of it", rev, inputs->staged.size(), marks.size()));
    }
  }
  editor.join();
  // The message is put together only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(torn.empty()) << torn.size() << " of " << gathered << ", first: " << torn.front();
}

TEST_F(BuildCommands, RunBuildsListsAndReportsInOrder) {
  open_disc();
  open_project();
  // Kept so that the bytes read back from the built image can be compared with it.
  const Bytes sys = pattern(3 * 2048, 60);
  stage("sys/3", sys);
  stage("npc/0", pattern(6 * 2048, 61));
  build_cancel_flag().store(true);  // a stale cancel doesn't stop the next build

  // npc/0 is staged but excluded, so the build carries sys/3 alone.
  const Answer a = call("build_run", request("First Mod", R"(,"excluded":["npc/0"],"newAreaFirst":2000)"));
  const build::BuildRecord r = record_of(a);
  ASSERT_EQ(r.status, "built") << a.text;
  EXPECT_EQ(r.number, 1u);
  EXPECT_EQ(r.label, "First Mod");
  // The folder's name is the build number padded to four digits.
  EXPECT_EQ(r.dir, (project / "builds" / "0001").string());
  ASSERT_TRUE(r.inputs.snapshot.has_value());
  // The record gives the snapshot's path relative to the project's folder.
  EXPECT_TRUE(fs::exists(project / *r.inputs.snapshot)) << *r.inputs.snapshot;
  ASSERT_TRUE(r.result && r.result->bin);
  // One file only: the excluded npc/0 is not counted.
  EXPECT_EQ(r.result->files_verified, 1u);
  EXPECT_FALSE(build_running_flag().load());

  // Steps 0 to 5 each finish once and in order. Steps 1, 2 and 5 also report progress, folded here
  // to one row each because the number of reports isn't what is tested.
  EXPECT_EQ(event_outline(link->channel_messages(kEvents)),
            (std::vector<std::string>{"started", "stepDone:0", "progress:1", "stepDone:1", "progress:2", "stepDone:2",
                                      "stepDone:3", "stepDone:4", "progress:5", "stepDone:5", "finished"}));
  EXPECT_NE(link->channel_messages(kEvents).front().find(R"("title":"Building First Mod")"), std::string::npos);

  // The image opens as a disc and carries the staged bytes; the excluded file keeps the disc's.
  auto image = core::disc::DiscImage::open(r.result->bin->path);
  ASSERT_TRUE(image);
  // The parts of an open disc are read one by one. The volume, the release and the file table all
  // need the image, so they come before it is moved into the OpenDisc.
  auto volume = core::iso9660::read_pvd(*image);
  auto exe = core::release::open_release(*image);
  ASSERT_TRUE(volume && exe);
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  ASSERT_TRUE(table);
  const core::fs::OpenDisc built{std::move(*image), std::move(*volume), std::move(*exe),
                                 std::make_shared<const core::fs::FileTable>(std::move(*table)), std::nullopt};
  EXPECT_EQ(core::fs::read_disc_file(built, "sys/3").value(), sys);
  // The pattern with seed 2 is what SetUp wrote to the disc, not the staged one with seed 61.
  EXPECT_EQ(core::fs::read_disc_file(built, "npc/0").value(), pattern(2 * 2048, 2));

  // A damaged record drops out of the list but still counts for the next number.
  fs::create_directories(project / "builds" / "0004");
  std::ofstream(project / "builds" / "0004" / "build.json") << "{";
  const std::string listed = call("build_list", "{}").text;
  EXPECT_TRUE(listed.starts_with(R"({"builds":[{"schema":1,"number":1,"label":"First Mod","status":"built",)"))
      << listed;
  // One row is listed, and the next number is 5 because folder 0004 is there.
  EXPECT_NE(listed.find(R"(,"imageExists":true,"bpsExists":false}],"next":5,"project":)" +
                        json_quoted(project.string()) + "}"),
            std::string::npos)
      << listed;
  // Whether the image exists is looked up at each listing and not taken from the record, so
  // deleting the file shows at once.
  fs::remove(r.result->bin->path);
  EXPECT_NE(call("build_list", "{}").text.find(R"("imageExists":false)"), std::string::npos);
}

// A staged file whose object went missing or bad since it was staged: once
// the project is opened again, the build refuses with the sentence naming
// the file, as reading the file does, and nothing is built.
TEST_F(BuildCommands, AStagedFileWhoseObjectIsGoneOrDamagedIsNamedByTheBuild) {
  open_disc();
  open_project();
  struct Case {
    const char* what;
    std::string_view id;
    std::function<void(const fs::path& object)> spoil;
    // Points at the library's own maker of the error, so the test compares with its sentence and
    // holds no copy of the wording.
    core::CoreError (*error)(std::string_view file, std::string_view digest);
  };
  const Case cases[] = {
      {"removed", "sys/3", [](const fs::path& object) { fs::remove(object); }, &core::CoreError::staged_object_missing},
      {"cut short", "npc/0", [](const fs::path& object) { fs::resize_file(object, 5); },
       &core::CoreError::staged_object_damaged},
  };
  // Each staging takes a new seed, 70 and 71 and then 72 and 73, so the second case has new
  // objects and doesn't depend on the one the first case removed.
  std::uint8_t seed = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stage("sys/3", pattern(3 * 2048, seed++));
    stage("npc/0", pattern(2 * 2048, seed++));
    // The lambda keeps the project's lock to the lookup alone; the project_open below must not
    // find it still held.
    const std::string digest = [&] {
      auto slot = state->project().lock();
      return (*slot)->manifest.entries.at(std::string(c.id)).current.sha256;
    }();
    c.spoil(*core::project::blob_path(project / "edits" / "objects", digest));
    // Until the project is opened again the overlay may still serve the staged bytes, and
    // collect_build_inputs reads an object only when the overlay has none.
    ASSERT_EQ(call("project_open", R"({"path":)" + json_quoted(project.string()) + "}").kind, Answer::Kind::Resolve);

    const auto error = c.error(c.id, digest);
    const std::string refusal = R"({"code":)" + json_quoted(std::string(error.code())) + R"(,"message":)" +
                                json_quoted(error.message()) + "}";
    // The gathering itself fails, so the command rejects and no failed record is written.
    EXPECT_EQ(call("build_run", request("Spoilt")).text, refusal);
    // Reading the file gives the same code and sentence as the build.
    EXPECT_EQ(call("project_file", R"({"id":)" + json_quoted(std::string(c.id)) + R"(,"retail":false})").text, refusal);
    EXPECT_FALSE(fs::exists(project / "builds" / "0001"));
    EXPECT_FALSE(build_running_flag().load());
  }
}

TEST_F(BuildCommands, AnOutputFolderOfTheUsersPassesTheGuard) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 60));
  // The three cases are the project's folder itself, a folder inside it, and a path that is a
  // file.
  const std::pair<fs::path, std::string> refused[] = {
      {project, "is the open project's folder"},
      {project / "edits", "is inside the open project's folder"},
      {written.bin, "is not a folder"},
  };
  for (const auto& [folder, why] : refused) {
    const Answer a = call("build_run", request("Out", R"(,"outDir":)" + json_quoted(folder.string())));
    EXPECT_EQ(a.text, R"({"code":"OUTPUT_REFUSED","message":)" +
                          json_quoted("choose another folder: " + folder.string() + " " + why) + "}")
        << folder;
  }
  // The refusal came before anything was written to the chosen folder.
  EXPECT_FALSE(fs::exists(project / "edits" / "Out.bin"));
  EXPECT_FALSE(build_running_flag().load());
  // The test doesn't create this folder; after the build it holds the image, named after the
  // build.
  const build::BuildRecord r = record_of(call("build_run", request("Out", R"(,"outDir":)" + json_quoted((home / "out").string()))));
  EXPECT_EQ(r.status, "built");
  EXPECT_TRUE(fs::exists(home / "out" / "Out.bin"));
}

TEST_F(BuildCommands, RefusedBuildIsARecordAndFreesTheFlag) {
  open_disc();
  open_project();
  // Nothing is staged, so the build starts, fails and answers with a failed record, not a
  // rejection.
  for (int i = 0; i < 2; ++i) {  // the second run proves the flag came back
    const build::BuildRecord r = record_of(call("build_run", request("Empty")));
    EXPECT_EQ(r.status, "failed");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, "BUILD_NOTHING");
    // The failure is also the last event on the channel, with the same code as the record.
    EXPECT_EQ(link->channel_messages(kEvents).back(),
              R"({"kind":"failed","code":"BUILD_NOTHING","message":"Nothing to build: your project matches the retail disc."})");
  }
  // Failed builds use up their numbers: after 1 and 2 the next is 3.
  EXPECT_EQ(call("build_list", "{}").text.find(R"("next":3)") != std::string::npos, true);
}

TEST_F(BuildCommands, CancelDuringABuildKeepsNothing) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 70));
  auto hooked = std::make_shared<HookLink>();
  // The cancel is sent from inside the started event, on the build's own thread, so it is in place
  // before the build goes on and the test doesn't hang on timing.
  hooked->on_event = [&](const std::string& json) {
    if (json.find(R"("kind":"started")") != std::string::npos) {
      // The id 999 lies well beyond those that call() hands out, so the two answers can't be
      // confused.
      handler(dispatch::testing::json_call(link, "build_cancel", "{}"), shell::Responder(link, 999));
    }
  };
  const build::BuildRecord r = record_of(call("build_run", request("Stop"), hooked));
  EXPECT_EQ(r.status, "cancelled");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, "BUILD_CANCELLED");
  // A cancelled build closes its channel with a failed event; there is no separate kind for it.
  EXPECT_EQ(hooked->inner->channel_messages(kEvents).back(),
            R"({"kind":"failed","code":"BUILD_CANCELLED","message":"The build was cancelled. Nothing was kept."})");
  // Neither the half-made image nor a finished one may stay behind.
  EXPECT_FALSE(fs::exists(project / "builds" / "0001" / "Stop.bin.partial"));
  EXPECT_FALSE(fs::exists(project / "builds" / "0001" / "Stop.bin"));
  EXPECT_EQ(link->wait(999).value_or(Answer{}).text, "null");
}

TEST_F(BuildCommands, OnlyOneBuildRunsAtATime) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 80));
  auto hooked = std::make_shared<HookLink>();
  std::optional<Answer> second;
  hooked->on_event = [&](const std::string& json) {
    // Acts on the first started event only. The second call goes over the plain link, so its own
    // events don't come back to this hook.
    if (second || json.find(R"("kind":"started")") == std::string::npos) return;
    // Made on the first build's thread, so that build is certainly still running and holding the
    // flag.
    second = call("build_run", request("Second"));
  };
  const build::BuildRecord r = record_of(call("build_run", request("First"), hooked));
  EXPECT_EQ(r.status, "built");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->text, R"({"code":"BUILD_RUNNING","message":"A build is already running."})");
  // The refused call took no number and made no folder.
  EXPECT_FALSE(fs::exists(project / "builds" / "0002"));
}

// The Play image against the image file a build of the same project writes:
// every laid sector is the file's, every other the disc's.
TEST_F(BuildCommands, PlayImageLaysTheBuiltSectorsOverTheDisc) {
  // The first try is made before a disc is open, to pin the refusal.
  auto none = build_play_image(*state);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), (core::CommandError{"NO_DISC", "No disc is open."}));
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 90));
  stage("npc/0", pattern(5 * 2048, 91));  // grows: moves
  auto image = build_play_image(*state);
  ASSERT_TRUE(image) << image.error().message;
  // Both staged files are in the plan: sys/3 in place and npc/0 moved.
  EXPECT_EQ(image->plan.items.size(), 2u);

  const build::BuildRecord r = record_of(call("build_run", request("Play")));
  ASSERT_TRUE(r.result && r.result->bin) << (r.error ? r.error->code + " " + r.error->message : "?");
  const std::string built = file_text(r.result->bin->path);
  const std::string source = file_text(written.bin);
  // The size of a raw CD sector, of which a file's data takes 2048 bytes; the image files hold raw
  // sectors, so offsets count in these.
  constexpr std::size_t kRaw = 2352;
  // The built file must be just as long as the Play image says, or the sector offsets below would
  // run past its end.
  ASSERT_EQ(built.size(), std::size_t{image->sectors} * kRaw);
  std::size_t laid_count = 0;
  for (std::uint32_t lba = 0; lba < image->sectors; ++lba) {
    const auto at = built.begin() + static_cast<std::ptrdiff_t>(lba * kRaw);
    if (auto laid = image->sector_map.find(lba); laid != image->sector_map.end()) {
      ASSERT_TRUE(std::equal(laid->second.begin(), laid->second.end(), at,
                             [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
          << "laid LBA " << lba;
      ++laid_count;
    } else {
      // A sector past the end of the disc has nothing beneath it, so it has to be laid.
      ASSERT_LT(std::size_t{lba} * kRaw, source.size()) << "LBA " << lba << " is past the disc but not laid";
      ASSERT_EQ(source.compare(lba * kRaw, kRaw, built, lba * kRaw, kRaw), 0) << "LBA " << lba;
    }
  }
  // Without this an empty map would pass, as long as the built file equalled the disc.
  EXPECT_GT(laid_count, 0u);
  // The loop meets only sectors inside the image, so equal counts show that no entry lies beyond
  // its end.
  EXPECT_EQ(laid_count, image->sector_map.size()) << "every laid sector lies within the image";
}

// A build the editor was killed in leaves its record "running" and a
// half-made image: the next open of the project marks it interrupted and
// removes that image, and the next build runs under a new number.
TEST_F(BuildCommands, AKilledBuildIsInterruptedWhenTheProjectOpens) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 60));
  // A real build is made first, and its record is then turned back into what a killed run leaves:
  // running, with no finish time and no result.
  build::BuildRecord r = record_of(call("build_run", request("Killed")));
  ASSERT_EQ(r.status, "built");
  r.status = "running";
  r.finished.reset();
  r.result.reset();
  ASSERT_TRUE(build::write_build_record(fs::path(r.dir) / "build.json", r).has_value());
  const fs::path partial = fs::path(r.dir) / "Killed.bin.partial";
  std::ofstream(partial) << "half an image";
  const fs::path users = fs::path(r.dir) / "notes.bin.partial";  // not the run's own name: kept
  std::ofstream(users) << "mine";
  // Listing alone repairs nothing; the record still says running.
  EXPECT_NE(call("build_list", "{}").text.find(R"("status":"running")"), std::string::npos);

  // Opening the project calls the recover_builds hook, which acts because no build holds the
  // running flag.
  ASSERT_EQ(call("project_open", R"({"path":)" + json_quoted(project.string()) + "}").kind, Answer::Kind::Resolve);
  const std::string listed = call("build_list", "{}").text;
  EXPECT_EQ(listed.find(R"("status":"running")"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("status":"failed")"), std::string::npos) << listed;
  EXPECT_NE(listed.find("BUILD_INTERRUPTED"), std::string::npos) << listed;
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(users));
  // The interrupted build keeps its number 1, so the new one is number 2.
  EXPECT_EQ(record_of(call("build_run", request("Again"))).number, 2u);
}

TEST_F(BuildCommands, BuildImagePath) {
  // Asked before any project is open, to pin that refusal.
  EXPECT_EQ(build_image_path(*state, 1).error(), (core::CommandError{"NO_PROJECT", "Open a project first."}));
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 92));
  const build::BuildRecord r = record_of(call("build_run", request("Play")));
  ASSERT_TRUE(r.result && r.result->bin) << (r.error ? r.error->code + " " + r.error->message : "?");
  const fs::path bin = r.result->bin->path;
  struct Case {
    std::uint32_t number;
    // Holds either the path or the error, so one comparison serves both kinds of case.
    core::CommandResult<fs::path> expected;
  };
  const Case cases[] = {
      {1, bin},
      {2, std::unexpected(core::CommandError{"BUILD_NOT_FOUND", "The project has no build #2."})},
  };
  for (const auto& c : cases) EXPECT_EQ(build_image_path(*state, c.number), c.expected) << c.number;
  fs::remove(bin);
  // The record is still there, so the answer differs from that for an unknown number: the build
  // exists and only its image is gone.
  EXPECT_EQ(build_image_path(*state, 1).error(),
            (core::CommandError{"BUILD_NO_IMAGE", "Build #1 has no disc image on disk any more."}));
}

std::map<std::string, std::string> tree_of(const fs::path& dir) { return core::testing::tree_listing(dir); }

// A project someone sent, with a symbolic link at one place of its layout,
// to a folder or to a file outside it, and a side-file journal naming
// scenes/probe.json left by a stopped staging. Opening it, editing a game
// file with a kit scene and a house, building and recovering it never open,
// read, list or write anything outside (the kernel reports every access to
// the TreeWatch), and every refusal names the link.
TEST_F(BuildCommands, ALinkInTheProjectIsFollowedByNoOpenEditBuildOrRecover) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 93));
  // The content of every side file staged below, and of the object the journal names.
  const core::Bytes probe = {'p', 'r', 'o', 'b', 'e'};
  std::string sys_object;
  {
    // The block ends the hold on the project's lock before any command is called.
    auto slot = state->project().lock();
    auto digest = core::project::put_blob((*slot)->objects(), probe);
    ASSERT_TRUE(digest.has_value());
    core::project::SideJournal journal;
    // The journal names a file by its digest, so the object was put in the store first.
    journal.files = {{"scenes/probe.json", *digest}};
    ASSERT_TRUE(core::project::write_side_journal(**slot, journal).has_value());
    // The digest gives the object's place: its first two characters are the folder and the rest is
    // the file name.
    sys_object = (*slot)->manifest.entries.at("sys/3").current.sha256;
  }
  // Made so that links at these places replace something real.
  for (const char* folder : {"scenes", "houses", "prefabs"}) fs::create_directories(project / folder);
  std::ofstream(project / "houses" / "cottage.json") << "{}";
  // Every case works on a copy of this one, because each moves or removes a part of it.
  const fs::path pristine = home / "pristine";
  fs::copy(project, pristine, fs::copy_options::recursive);
  const fs::path sub = fs::path("edits/objects") / sys_object.substr(0, 2);
  // Each path comes with whether a folder normally stands there.
  const std::pair<fs::path, bool> places[] = {
      {"project.json", false}, {"local.json", false},  {"history.jsonl", false}, {".lock", false},
      {"edits", true},         {"edits/manifest.json", false}, {"edits/side-files.json", false},
      {"edits/objects", true}, {sub, true},            {sub / sys_object.substr(2), false},
      {"snapshots", true},     {"builds", true},       {"cache", true},          {"base", true},
      {"scenes", true},        {"scenes/probe.json", false}, {"houses", true}, {"houses/cottage.json", false},
      {"prefabs", true}};
  int n = 0;
  int opens = 0, edits = 0, builds = 0;
  // Each of the 19 places is linked both ways, a folder's place to a file too and the other way
  // round, which gives 38 cases.
  for (const bool to_folder : {true, false}) {
    for (const auto& [rel, is_folder] : places) {
      SCOPED_TRACE(rel.string() + (to_folder ? " linked to a folder" : " linked to a file"));
      const fs::path folder = home / "cases" / std::to_string(n++) / "Demo.twproj";
      fs::create_directories(folder.parent_path());
      fs::copy(pristine, folder, fs::copy_options::recursive);
      // The place outside the project, new for each case, so that whatever is seen there belongs
      // to this case alone.
      core::testing::TempDir away;
      const fs::path target = away.path() / (to_folder ? "folder" : "file");
      const fs::path at = folder / rel;
      // When the kinds match, the real content moves behind the link, so following it would find
      // just what the project expects and could pass unnoticed.
      if (fs::exists(at) && is_folder == to_folder) {
        fs::rename(at, target);  // what was there, moved out: the only copy
      } else if (to_folder) {
        fs::create_directory(target);
      }
      // Appending keeps the content that was moved here, and creates the file where there was
      // none.
      std::ofstream(to_folder ? target / "secret" : target, std::ios::app) << "not the project's";
      // After a move nothing is left here; where the kinds differ this clears the place for the
      // link.
      fs::remove_all(at);
      fs::create_directories(at.parent_path());
      fs::create_symlink(target, at);
      // Listed before the watch begins, because the test's own listing would count as an access.
      const auto before = tree_of(away.path());
      core::testing::TreeWatch watch(away.path());

      // "could not read {link}: is a link; …", or "{link} is a link; …" as
      // the reason a staged file can't be read.
      const std::string link = (folder / rel).string();
      const auto names_link = [&](std::string_view text) {
        // Looks for the link's full path followed by the library's own words, so a refusal that
        // names another path doesn't pass.
        const std::string refused(core::project::kLinkRefused);
        return text.find(link + ": " + refused) != std::string_view::npos ||
               text.find(link + " " + refused) != std::string_view::npos;
      };
      const auto told = [&](const Answer& a, std::string_view what) {
        // Success is as good as a refusal here, since many links lie off a command's way; a
        // refusal only has to name the link.
        if (a.kind != Answer::Kind::Resolve) {
          EXPECT_TRUE(names_link(a.text)) << what << ": " << a.text;
        }
      };
      const std::string path_arg = R"({"path":)" + json_quoted(folder.string()) + "}";
      const Answer opened = call("project_open", path_arg);
      told(opened, "open");
      // Only a project that opened is edited and built. Recovery below is tried in every case.
      if (opened.kind == Answer::Kind::Resolve) {
        ++opens;
        // One side file is new and the other replaces the cottage.json made above, so both
        // creating and replacing go through the links.
        std::vector<core::project::SideFile> side = {
            {"scenes/chunk-005.json", std::make_shared<const core::Bytes>(probe)},
            {"houses/cottage.json", std::make_shared<const core::Bytes>(probe)}};
        // The game file and the side files are staged in one edit, which can meet a link at the
        // place of either kind.
        auto edited = project::stage_project_files(*state, state->lock_edits(),
                                                   {project::FileBytes{"sys/3", pattern(3 * 2048, 94)}}, side,
                                                   "editor");
        if (edited) {
          ++edits;
        } else {
          EXPECT_TRUE(names_link(edited.error().message)) << "edit: " << edited.error().message;
        }
        const Answer built = call("build_run", request("Linked"));
        told(built, "build");
        // Counts finished builds only. A build that resolves with a failed record must name the
        // link in that record.
        if (built.kind == Answer::Kind::Resolve && built.text.find(R"("status":"built")") != std::string::npos) {
          ++builds;
        } else if (built.kind == Answer::Kind::Resolve) {
          EXPECT_TRUE(names_link(built.text)) << "build: " << built.text;
        }
      }
      (void)core::project::write_text_atomic(core::project::ProjectPath{folder, "edits/manifest.json"}, "{");
      // The manifest was just overwritten with a broken one, where the link allowed it, so that
      // recovery has something to mend.
      told(call("project_recover", path_arg), "recover");

      // Read before the tree is listed again, since that listing opens the watched folder itself.
      EXPECT_EQ(watch.events(), std::vector<std::string>{});
      EXPECT_EQ(tree_of(away.path()), before);
    }
  }
  // Where the link is off their way, the project opens, takes the edit and builds.
  EXPECT_GE(opens, 20);
  // Lower bounds on the cases that went through: without them a project layer that refused
  // everything would pass the test.
  EXPECT_GE(edits, 10);
  EXPECT_GE(builds, 10);
  std::printf("%d opened, %d edited, %d built of %d\n", opens, edits, builds, n);
}

}  // namespace
}  // namespace tw::editor::commands

namespace tw::editor::commands {
namespace {

// The agents' build tools through tools/call: the reply's one text, and
// whether it is an error.
struct ToolAnswer {
  bool error = false;
  std::string text;
};

// Adds the agents' way in to the fixture, so a tool call and a page command work on the same app,
// disc and project.
class BuildTools : public BuildCommands {
 protected:
  // The arguments go in as raw JSON, so a test can also pass a list or null where an object is
  // usual.
  ToolAnswer tool(std::string_view name, std::string_view arguments) {
    app->states.find<mcp::McpState>()->allow_edits = true;
    auto params = core::json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" + std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    auto result = mcp::call_tool(*app, "test", *params);
    EXPECT_TRUE(result);
    // EXPECT doesn't stop the helper, so it returns here before reading a result that isn't there.
    if (!result) return {};
    ToolAnswer out;
    // A tool that refuses still gives a result; the refusal shows in isError and its sentence in
    // the first content item.
    out.error = *result->find("isError")->as_bool();
    out.text = *(*result->find("content")->as_array())[0].find("text")->as_string();
    return out;
  }
};

TEST_F(BuildTools, RefusalsComeBeforeTheBuild) {
  // list_builds answers in full although it is given an argument it has no use for.
  const ToolAnswer none = tool("list_builds", "[1]");
  EXPECT_EQ(none.text, R"({"builds":[],"next":1,"project":null})");
  open_disc();
  // A tool gives its refusal as the sentence followed by the code in brackets, not as the JSON a
  // page gets.
  EXPECT_EQ(tool("build_image", "{}").text, "Open or create a project to build. (NO_PROJECT)");
  const std::string bad_name =
      "A build's name becomes its file names, so it can't hold /, \\ or control characters, nor be . or .. "
      "(BAD_ARGUMENTS)";
  // The name is refused as the arguments are read, before the project is looked at.
  EXPECT_EQ(tool("build_image", R"({"name":"../x"})").text, bad_name);
  open_project();
  // Each name is a JSON string with its quotes, so "a\\b" reaches the tool as a, one backslash and
  // b.
  for (std::string_view name : {R"("a/b")", R"("a\\b")", R"("..")", R"(".")"}) {
    EXPECT_EQ(tool("build_image", std::string(R"({"name":)") + std::string(name) + "}").text, bad_name) << name;
  }
  // A name that breaks the rule of every name is told by that rule's sentence.
  EXPECT_EQ(tool("build_image", R"({"name":"tab\there"})").text,
            "The build's name can't hold a control character (U+0009). (BAD_ARGUMENTS)");
  EXPECT_EQ(tool("build_image", R"({"name":3})").text, "build_image's name takes text, not 3. (BAD_ARGUMENTS)");
  // Set by hand in place of a running build. It has to be cleared again, because the flag belongs
  // to the process and would refuse every later build.
  build_running_flag().store(true);
  EXPECT_EQ(tool("build_image", "{}").text, "A build is already running. (BUILD_RUNNING)");
  build_running_flag().store(false);
  // None of the refusals so far got as far as making a build folder.
  EXPECT_FALSE(fs::exists(project / "builds" / "0001"));
  // With nothing to build, the build is listed as failed and the call fails.
  const ToolAnswer nothing = tool("build_image", "{}");
  // build_run resolves with a failed record, while the tool turns the same ending into an error.
  EXPECT_TRUE(nothing.error);
  EXPECT_EQ(nothing.text,
            "Nothing to build: your project matches the retail disc. Build 1 is listed as failed. (BUILD_NOTHING)");
  // The failed build used number 1.
  EXPECT_NE(tool("list_builds", "{}").text.find(R"("next":2)"), std::string::npos);
}

// An image this editor built, opened as a new project's disc, is edited
// again: a pack whose script edit gave it its first line (which then lies
// after the other actor's program) answers its dialogue and takes another
// script edit.
class BuiltImageAgain : public BuildTools {
 protected:
  void SetUp() override {
    // Runs first because it sets up the directory and the state; the disc it wrote is then
    // replaced as the one open_disc uses.
    BuildTools::SetUp();
    core::testing::PackSpec spec;
    // Each actor has its own program, so when the first one's grows there is another in its way.
    spec.programs = {Bytes{0x00}, Bytes{0x00}};
    core::testing::PackActor a, b;
    a.program = 0;
    b.program = 1;
    spec.actors = {a, b};
    // A folder of its own, apart from the first disc's files.
    fs::create_directories(home / "disc2");
    written = core::testing::DiscBuilder()
                  .file("sys/3", pattern(3 * 2048, 1))
                  .file("npc/4", core::testing::build_npc_pack(spec).bytes)
                  .build()
                  .write(home / "disc2");
  }
};

TEST_F(BuiltImageAgain, ItsPacksAreEditedAgain) {
  open_disc();
  open_project();
  // Pack 4 is the npc/4 file put on the disc in SetUp.
  auto source = script_source(*state, 4, 0);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  // The edit adds one line to the script as it was read, so all the rest is written back
  // unchanged.
  auto first = script_stage(*state, 4, 0, source->dsl + "say \"{box:3}Synced line\"\n");
  ASSERT_TRUE(first.has_value()) << first.error().code << ": " << first.error().message;
  const build::BuildRecord r = record_of(call("build_run", request("Once")));
  // The cue sheet is needed below, where the built image is opened as a disc.
  ASSERT_TRUE(r.result && r.result->cue) << (r.error ? r.error->code + " " + r.error->message : "no image");

  // The built image as the disc of a new project.
  const Answer opened = call("disc_open", R"({"path":)" + json_quoted(*r.result->cue) +
                                              R"(,"verify":false,"onEvent":{"__channel":9}})");
  ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
  // Made under another parent folder. The fixture's project member still names the first project.
  const Answer made = call("project_create", R"({"name":"Again","parent":)" + json_quoted((home / "q").string()) + "}");
  ASSERT_EQ(made.kind, Answer::Kind::Resolve) << made.text;

  const ToolAnswer dialogue = tool("get_dialogue", R"({"pack":4})");
  ASSERT_FALSE(dialogue.error) << dialogue.text;
  // The count of one is the line that was built into the image; the new project itself has no
  // edits yet.
  EXPECT_NE(dialogue.text.find(R"("count":1)"), std::string::npos) << dialogue.text;
  EXPECT_NE(dialogue.text.find("Synced line"), std::string::npos) << dialogue.text;
  auto again = script_source(*state, 4, 0);
  ASSERT_TRUE(again.has_value()) << again.error().code << ": " << again.error().message;
  // Built on the script read back from the image, so it also shows that what was written there can
  // be read and changed.
  auto second = script_stage(*state, 4, 0, again->dsl + "say \"Another line\"\n");
  ASSERT_TRUE(second.has_value()) << second.error().code << ": " << second.error().message;
  // Read once more, to see the staged script and not only that staging succeeded.
  EXPECT_NE(script_source(*state, 4, 0)->dsl.find("Another line"), std::string::npos);
}

TEST_F(BuildTools, BuildsUnderTheChosenNameAndCutsTheRecords) {
  open_disc();
  open_project();
  stage("sys/3", pattern(3 * 2048, 70));
  struct Case {
    std::string_view arguments;
    std::string_view label;
  };
  // Blanks only fall back to the project's name; a given name goes to the
  // build as written, which labels it trimmed.
  const Case cases[] = {{R"({"name":"  \t"})", "Demo"}, {R"({"name":" Mod ","bps":null})", "Mod"}, {"[null,false]", "Demo"}};
  std::uint32_t number = 0;
  std::string first_bin;
  for (const Case& c : cases) {
    const ToolAnswer a = tool("build_image", c.arguments);
    ASSERT_FALSE(a.error) << a.text;
    auto reply = core::json::parse(a.text);
    ASSERT_TRUE(reply && reply->as_object()) << a.text;
    EXPECT_EQ(*reply->find("label")->as_string(), c.label);
    EXPECT_EQ(*reply->find("status")->as_string(), "built") << a.text;
    // The builds share one project, so the numbers run 1, 2, 3 through the cases.
    EXPECT_EQ(*reply->find("number")->as_u64(), ++number);
    // The full record has these keys; the tool's reply leaves them out.
    for (const char* cut : {"plan", "inputs", "test"}) EXPECT_EQ(reply->find(cut), nullptr) << cut;
    // The synthetic disc isn't the verified dump: no patch unless asked for.
    EXPECT_TRUE(reply->find("result")->find("bps")->is_null()) << a.text;
    const core::json::Value* bin = reply->find("result")->find("bin");
    ASSERT_TRUE(bin != nullptr && bin->find("path") != nullptr) << a.text;
    // Keeps the path of build 1, whose image is deleted below.
    if (first_bin.empty()) first_bin = *bin->find("path")->as_string();
  }
  // A build whose image was deleted stays in the list.
  fs::remove(first_bin);
  // The tool takes null for its arguments like an empty object.
  const ToolAnswer listed = tool("list_builds", "null");
  auto list = core::json::parse(listed.text);
  ASSERT_TRUE(list) << listed.text;
  const auto& rows = *list->find("builds")->as_array();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(*rows[0].find("number")->as_u64(), 3u);  // newest first
  for (const auto& row : rows) {
    for (const char* cut : {"plan", "inputs", "test"}) EXPECT_EQ(row.find(cut), nullptr) << cut;
    EXPECT_NE(row.find("bpsExists"), nullptr);
    // False for build 1 only, as its image alone was deleted.
    EXPECT_EQ(*row.find("imageExists")->as_bool(), *row.find("number")->as_u64() != 1) << core::json::to_text(row);
  }
  // Deleting an image frees no number: after three builds the next is 4.
  EXPECT_EQ(*list->find("next")->as_u64(), 4u);
  EXPECT_EQ(*list->find("project")->as_string(), project.string());
}

}  // namespace
}  // namespace tw::editor::commands
