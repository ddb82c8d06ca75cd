// Every command that writes a path the user names, aimed at what the editor
// holds: found through the command table, so a new writing command that is
// not listed here fails the first test.
//
// How the commands are found: the command table keeps each command's
// declared arguments (dispatch::ArgInfo). A path the user names is declared
// with read_path or write_path; the first test asks that every write_path
// command is one of kGuardWriters below, that every argument (or field of a
// record argument, or property of an agent tool) whose key reads as a path
// (path, dir, out, folder, file, dest, parent, …Path, …Dir) and holds text is declared as a
// path or listed in kPathsKnownElsewhere, and that the agents' tools with such
// a property are all readers. The second aims each writer at every target;
// the third aims every command with both a read_path and a write_path at the
// file it reads.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/disc/disc.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/save/save_edit.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/save_cards.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace ct = core::testing;
using core::Bytes;
using dispatch::testing::Answer;
using dispatch::testing::json_quoted;

// The commands that write a path the user names. A folder writer writes
// files of its own naming into the folder given.
enum class GuardAim { File, Folder };
struct GuardWriter {
  std::string name;
  GuardAim aim = GuardAim::File;
  // The extension the command gives every file it writes (none: the path's
  // own name); it is aimed at a target through a link of that name.
  std::string ext;
};
const std::vector<GuardWriter> kGuardWriters = {
    {"audio_export_wav"},
    {"audio_write_export", GuardAim::File, ".wav"},
    {"anim_export_poses", GuardAim::File, ".obj"},
    {"build_run", GuardAim::Folder},
    {"files_export"},
    {"files_extract_all", GuardAim::Folder},
    {"house_design_export"},
    {"model_export_obj", GuardAim::File, ".obj"},
    {"movie_export", GuardAim::File, ".png"},
    {"patch_apply"},
    {"save_card_export"},
    {"save_card_write"},
    {"tex_export_png"},
    {"world_chunk_export", GuardAim::Folder},
    {"project_create", GuardAim::Folder},
};

// Commands whose user-named path is not a declared path argument, and why
// the first test may pass them.
const std::map<std::string, std::string> kPathsKnownElsewhere = {
    {"build_run", "request.outDir is a folder it writes into: in kGuardWriters"},
    {"audio_write_export", "the x-path header of its raw call: in kGuardWriters"},
    {"movie_replace", "input.dir, input.wav and input.path are read and checked for a NUL by the command"},
};

// The agents' tools that take a user-named path, all of them readers.
const std::set<std::string> kToolsThatReadPaths = {"add_sound", "stream_music"};

bool guard_path_like_key(std::string_view key) {
  static const std::set<std::string, std::less<>> whole = {"path", "paths", "dir", "folder", "out",
                                                          "dest", "file", "parent", "target"};
  if (whole.contains(key)) return true;
  for (std::string_view end : {"Path", "Paths", "Dir", "Folder", "File", "Dest"}) {
    if (key.size() > end.size() && key.ends_with(end)) return true;
  }
  return false;
}

TEST(OutputGuardTable, EveryCommandThatWritesAUserPathIsListed) {
  dispatch::CommandTable table;
  register_all_commands(table);
  std::set<std::string> listed;
  for (const GuardWriter& w : kGuardWriters) listed.insert(w.name);
  std::set<std::string> names;
  for (const dispatch::CommandEntry& e : table.entries()) {
    names.insert(e.name);
    bool writes = false;
    for (const dispatch::ArgInfo& a : e.args) {
      writes = writes || a.kind == dispatch::ArgKind::WritePath;
      if (a.kind == dispatch::ArgKind::Value) {
        if (a.text && guard_path_like_key(a.key)) {
          ADD_FAILURE() << e.name << " takes `" << a.key
                        << "` as a plain value: declare it with read_path or write_path";
        }
        for (const dispatch::ArgField& field : a.fields) {
          if (field.text && guard_path_like_key(field.key) && !kPathsKnownElsewhere.contains(e.name)) {
            ADD_FAILURE() << e.name << " takes a path in `" << a.key << "." << field.key
                          << "`: check it in the body and list the command here";
          }
        }
      }
    }
    if (writes) EXPECT_TRUE(listed.contains(e.name)) << e.name << " writes a user-named path: add it to kGuardWriters";
  }
  for (const std::string& name : listed) EXPECT_TRUE(names.contains(name)) << name << " is no command";
  for (const auto& [name, why] : kPathsKnownElsewhere) EXPECT_TRUE(names.contains(name)) << name;

  for (const mcp::McpTool& tool : mcp::build_tool_catalogue()) {
    const core::json::Value* properties = tool.input_schema.find("properties");
    if (properties == nullptr || properties->as_object() == nullptr) continue;
    for (const auto& [key, schema] : *properties->as_object()) {
      const core::json::Value* type = schema.find("type");
      if (type != nullptr && type->as_string() != nullptr && *type->as_string() == "string" && guard_path_like_key(key)) {
        EXPECT_TRUE(kToolsThatReadPaths.contains(std::string(tool.name)))
            << "the tool " << tool.name << " takes a path in `" << key << "`";
      }
    }
  }
}

// What a file was, to find it untouched after a call.
struct GuardSeen {
  bool exists = false;
  ino_t inode = 0;
  mode_t mode = 0;
  std::int64_t mtime_ns = 0;
  off_t size = 0;
  Bytes bytes;
  friend bool operator==(const GuardSeen&, const GuardSeen&) = default;
};
GuardSeen guard_look(const fs::path& path) {
  GuardSeen seen;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return seen;
  seen = {true, st.st_ino, st.st_mode, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
          st.st_size, {}};
  if (S_ISREG(st.st_mode)) seen.bytes = ct::file_bytes(path);
  return seen;
}

// Every file and folder under `folder`, as seen.
std::map<fs::path, GuardSeen> guard_tree(const fs::path& folder) {
  std::map<fs::path, GuardSeen> seen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    seen[it->path()] = guard_look(it->path());
  }
  return seen;
}

Bytes guard_voice_bank() {
  return ct::tvb_bank({{{1, 2}, ct::adpcm_tone(4, 3, true), 0x1FC080FF}, {{3}, ct::adpcm_tone(2, 4), 0x00001234}});
}

// A toy with poses and no picture of its own.
Bytes guard_toy_file() {
  ct::ModelFileSpec spec;
  spec.model = ct::tmd_every_class(false, 8);
  spec.pose_block = ct::pose_block({ct::PoseSpec{{1, {{1, 2, 3}}}}});
  spec.sequences = ct::one_sequence_section({1});
  return ct::model_file(0, spec);
}

Bytes guard_tim_file() {
  ct::TimSpec tim;
  tim.flags = 0x02;
  tim.image_rect = {512, 0, 8, 8};
  tim.pixels = Bytes(8 * 8 * 2, 0x21);
  return ct::tim_file(tim);
}

// A 32 × 32 movie of four grey frames.
Bytes guard_movie() {
  core::movie::StrEncodeSettings s;
  s.width = 32;
  s.height = 32;
  auto r = core::movie::encode_str_movie(s, 4, [](std::uint32_t b, std::uint32_t e) {
    return std::expected<std::vector<Bytes>, std::string>(std::vector<Bytes>(e - b, Bytes(32 * 32 * 4, 128)));
  }, std::nullopt);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? r->sectors : Bytes{};
}

std::string guard_percent_encoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  return out;
}

class OutputGuardAcrossCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ct::place_tables_by_builtin_layouts();
    const ct::BuiltDisc built = ct::DiscBuilder()
                                    .file("sys/3", Bytes(3 * 2048, 7))
                                    .file("sys/7", guard_tim_file())
                                    .file("toy/3", guard_toy_file())
                                    .file("bgm/3", ct::sequence_voice_file(ct::tsq_feature_bank(), guard_voice_bank()))
                                    .chunk(3, ct::middle_quad_chunk())
                                    .build();
    fs::create_directories(temp / "disc");
    written = built.write(temp / "disc");
    fs::create_directories(temp / "retail");
    retail = built.write(temp / "retail", "retail");
    ASSERT_EQ(call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) +
                                    R"(,"verify":false,"onEvent":{"__channel":9}})")
                  .kind,
              Answer::Kind::Resolve);
    ASSERT_EQ(call("project_create", R"({"name":"Demo","parent":)" + json_quoted((temp / "p").string()) + "}").kind,
              Answer::Kind::Resolve);
    project = temp / "p" / "Demo.twproj";
    // Another project, not open.
    ASSERT_EQ(call("project_create", R"({"name":"Other","parent":)" + json_quoted((temp / "q").string()) + "}").kind,
              Answer::Kind::Resolve);
    other = temp / "q" / "Other.twproj";
    ASSERT_EQ(call("project_open", R"({"path":)" + json_quoted(project.string()) + "}").kind, Answer::Kind::Resolve);
    state::AppState& app_state = *app->states.find<state::AppState>();
    {
      auto staged = project::stage_project_file(app_state, app_state.lock_edits(), "movie/2", guard_movie(), "editor");
      ASSERT_TRUE(staged) << staged.error().message;
    }
    {
      auto blob = core::project::put_blob(project / "edits" / "objects", Bytes{1, 2, 3});
      ASSERT_TRUE(blob);
      object = project / "edits" / "objects" / blob->substr(0, 2) / blob->substr(2);
    }
    // A base mounted over the retail disc, kept in a folder of its own.
    fs::create_directories(temp / "base");
    std::ofstream(temp / "base" / "ready.json") << "{}";
    auto retail_disc = open_disc(retail.bin, false);
    ASSERT_TRUE(retail_disc.has_value());
    state::MountedBase base;
    base.retail = std::make_shared<const core::fs::OpenDisc>(std::move(*retail_disc));
    base.image.image = (temp / "base" / "base.bin").string();
    app_state.set_base(std::make_shared<const state::MountedBase>(std::move(base)));
    // A patch that appends one sector to the open image.
    const Bytes source = ct::file_bytes(written.bin);
    Bytes grown = source;
    grown.resize(source.size() + 2352, 0x42);
    auto w = core::bps::BpsWriter::create(source.size(), grown.size(), {});
    w.feed_same_offset(source, core::ByteSpan(grown).first(source.size()));
    w.feed_same_offset({}, core::ByteSpan(grown).subspan(source.size()));
    const Bytes patch = w.finish(core::digest::crc32(source), core::digest::crc32(grown)).value();
    std::ofstream(temp / "mod.bps", std::ios::binary)
        .write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
    // A memory card to export from and write.
    fs::create_directories(temp / "cards");
    const Bytes card = ct::sample_save_card();
    std::ofstream(temp / "cards" / "card.mcd", std::ios::binary)
        .write(reinterpret_cast<const char*>(card.data()), static_cast<std::streamsize>(card.size()));
    held = {written.bin,
            written.cue,
            retail.bin,
            retail.cue,
            temp / "base" / "ready.json",
            project / "project.json",
            project / "local.json",
            project / "edits" / "manifest.json",
            project / "history.jsonl",
            project / ".lock",
            object};
  }

  Answer call(const std::string& command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  }
  Answer raw_call(const std::string& command, Bytes bytes, std::map<std::string, std::string> headers) {
    auto link = std::make_shared<dispatch::testing::TestLink>();
    EXPECT_TRUE(handler(shell::Call{command, shell::RawPayload{std::move(bytes), std::move(headers)}, "main", link},
                        shell::Responder(link, 1)));
    return link->wait(1).value_or(Answer{});
  }

  // The call of `name` aimed at `target`.
  Answer aim(const std::string& name, const std::string& target) {
    const std::string t = json_quoted(target);
    if (name == "audio_export_wav") return call(name, R"({"id":"bgm/3","slot":3,"path":)" + t + "}");
    if (name == "audio_write_export") return raw_call(name, Bytes{'R', 'I', 'F', 'F'}, {{"x-path", guard_percent_encoded(target)}});
    if (name == "anim_export_poses" || name == "model_export_obj") return call(name, R"({"id":"toy/3","path":)" + t + "}");
    if (name == "build_run") {
      return call(name, R"({"request":{"name":"Out","image":true,"bps":false,"postgap":false,"outDir":)" + t +
                            R"(},"onEvent":{"__channel":3}})");
    }
    if (name == "files_export") return call(name, R"({"id":"sys/3","version":"current","path":)" + t + "}");
    if (name == "files_extract_all") {
      return call(name, R"({"job":1,"items":[["sys/3","a.bin"]],"version":"current","title":null,"dir":)" + t +
                            R"(,"onEvent":{"__channel":4}})");
    }
    if (name == "house_design_export") {
      core::house::HouseDesign d;
      d.name = "Cottage";
      d.storeys = 1;
      d.wings = {core::house::Wing{{2, 2}, 3, core::house::Axis::X, {}}};
      std::string design;
      core::house::write_house_design_json(d, design);
      return call(name, R"({"design":)" + design + R"(,"path":)" + t + "}");
    }
    if (name == "movie_export") return call(name, R"({"id":2,"kind":"png","frame":0,"path":)" + t + "}");
    if (name == "patch_apply") {
      return call(name, R"({"patch":)" + json_quoted((temp / "mod.bps").string()) + R"(,"out":)" + t +
                            R"(,"onEvent":{"__channel":5}})");
    }
    if (name == "save_card_export") {
      return call(name, R"({"path":)" + json_quoted((temp / "cards" / "card.mcd").string()) +
                            R"(,"block":1,"edit":null,"format":"mcd","out":)" + t + "}");
    }
    if (name == "save_card_write") {
      core::save::SaveEdit e;
      e.knight_name = "Gawain";
      e.baby_name = "Baby";
      e.rubies = 5;
      e.play_frames = 3600;
      e.save_point = 4;
      e.flags.assign(16, 0);
      e.toys.assign(3, 0);
      e.items.assign(20, {});
      return call(name, R"({"block":1,"edit":)" + core::json::to_text(e) + R"(,"path":)" + t + "}");
    }
    if (name == "tex_export_png") {
      const auto* entry = core::fs::find_file_entry(*app->states.find<state::AppState>()->current_disc()->table, "sys/7");
      return call(name, fmt::format(R"({{"global":{},"offset":0,"row":0,"col":0,"path":{}}})", entry->global, t));
    }
    if (name == "world_chunk_export") return call(name, R"({"id":3,"dir":)" + t + "}");
    if (name == "project_create") return call(name, R"({"name":"Made","parent":)" + t + "}");
    ADD_FAILURE() << "no call for " << name;
    return {};
  }

  ct::ScopedHome home;
  ct::TempDir temp;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  ct::WrittenDisc written, retail;
  fs::path project, other, object;
  std::vector<fs::path> held;
};

// Each writer in a test of its own (one per row of kGuardWriters), on an
// editor of its own: they run side by side, and each stays short however
// long the table grows.
class OutputGuardEachWriter : public OutputGuardAcrossCommands, public ::testing::WithParamInterface<GuardWriter> {};

TEST_P(OutputGuardEachWriter, NoCommandWritesOverWhatTheEditorHolds) {
  const fs::path links = temp / "links";
  fs::create_directories(links);
  // A device of the test's own where it may make one, so that a command
  // that failed to refuse it could replace no device of the machine's;
  // else /dev/null, which such a program can't replace.
  fs::path device = temp / "null-device";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) device = "/dev/null";
  {
    const GuardWriter& w = GetParam();
    // The targets: what the editor holds, by its path, a hard link and a
    // symbolic link; a device, a pipe, a folder and a relative path.
    const fs::path mine = links / w.name;
    fs::create_directories(mine);
    const std::string ext = w.ext.empty() ? ".bin" : w.ext;
    std::vector<fs::path> targets;
    for (const fs::path& h : held) {
      const bool in_held_folder = h.string().starts_with(project.string()) || h.parent_path() == temp / "base";
      if (w.aim == GuardAim::Folder || w.ext.empty() || h.extension() == w.ext || in_held_folder) targets.push_back(h);
    }
    fs::create_hard_link(written.bin, mine / ("image-hard" + ext));
    fs::create_hard_link(project / "edits" / "manifest.json", mine / ("manifest-hard" + ext));
    fs::create_symlink(written.bin, mine / ("image-link" + ext));
    fs::create_symlink(project / "project.json", mine / ("project-link" + ext));
    fs::create_symlink(device, mine / ("device" + ext));
    ASSERT_EQ(::mkfifo((mine / ("pipe" + ext)).c_str(), 0600), 0);
    for (const char* name : {"image-hard", "manifest-hard", "image-link", "project-link", "device", "pipe"}) {
      targets.push_back(mine / (name + ext));
    }
    // (A writer that names its own files would write beside it.)
    if (w.ext.empty() || w.aim == GuardAim::Folder) targets.push_back(device);
    if (w.aim == GuardAim::Folder) {
      for (const fs::path& f : {project, project / "edits", temp / "base", other}) targets.push_back(f);
      fs::create_directory_symlink(project, mine / "project-folder-link");
      targets.push_back(mine / "project-folder-link");
    } else {
      fs::create_directory(mine / ("folder" + ext));
      targets.push_back(mine / ("folder" + ext));
    }
    targets.emplace_back("relative" + ext);

    const auto held_trees = [&] {
      std::map<fs::path, GuardSeen> seen;
      for (const fs::path& root : {temp / "disc", temp / "retail", temp / "base", project, other, mine}) {
        seen.merge(guard_tree(root));
      }
      return seen;
    };
    // What one call left is what the next finds: the trees are read once a call.
    std::map<fs::path, GuardSeen> before = held_trees();
    for (const fs::path& target : targets) {
      const GuardSeen target_before = guard_look(target);
      const Answer a = aim(w.name, target.string());
      EXPECT_EQ(a.kind, Answer::Kind::Reject) << target << ": " << a.text;
      std::map<fs::path, GuardSeen> after = held_trees();
      EXPECT_EQ(guard_look(target), target_before) << target;
      for (const auto& [path, seen] : after) {
        if (!before.contains(path)) ADD_FAILURE() << target << " made " << path;
      }
      for (const auto& [path, seen] : before) {
        if (!after.contains(path)) ADD_FAILURE() << target << " took away " << path;
        else if (!(after[path] == seen)) ADD_FAILURE() << target << " changed " << path;
      }
      before = std::move(after);
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / ("relative" + ext)));

    // The same call writes where nothing is held: the refusals above were
    // the guard's, not a fault of the other arguments.
    const fs::path free = temp / "free" / w.name;
    fs::create_directories(free);
    const fs::path fine = w.aim == GuardAim::Folder ? free : free / ("out" + ext);
    const Answer done = aim(w.name, w.name == "save_card_write" ? (temp / "cards" / "card.mcd").string() : fine.string());
    EXPECT_EQ(done.kind, Answer::Kind::Resolve) << done.text;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, OutputGuardEachWriter, ::testing::ValuesIn(kGuardWriters),
                         [](const ::testing::TestParamInfo<GuardWriter>& info) { return info.param.name; });

// A path where nothing can be written is refused by every writer at the call,
// with a sentence saying why, and nothing is written: a name below a file, a
// link to a pipe that names it by no path of its own (as /dev/stdout and
// /proc/self/fd/1 do, and a link to those), a folder that isn't there (for a
// file; a folder writer makes its folder).
TEST_F(OutputGuardAcrossCommands, APathWhereNothingCanBeWrittenIsToldPlainly) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string patch = (temp / "mod.bps").string();
  const fs::path missing = temp / "nowhere" / "deeper";
  struct stat out{};
  const bool stdout_is_a_stream = ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) && !S_ISDIR(out.st_mode);
  // Nothing is made beside a device or a stream taken as a stem; a failing
  // run leaves nothing there either.
  struct NothingBeside {
    ~NothingBeside() {
      for (const char* beside : {"/dev/full.obj", "/dev/full.mtl", "/dev/full.png", "/dev/full_pose01.obj",
                                 "/dev/stdout.obj", "/dev/stdout.mtl", "/dev/stdout.png", "/dev/stdout_pose01.obj"}) {
        std::error_code ec;
        EXPECT_FALSE(fs::exists(fs::symlink_status(beside, ec))) << beside;
        fs::remove(beside, ec);
      }
    }
  } nothing_beside;
  for (const GuardWriter& w : kGuardWriters) {
    // (save_card_write writes back the card it reads, which must be there;
    // project_create names its folder inside the one given.)
    if (w.name == "save_card_write" || w.name == "project_create") continue;
    const bool folder = w.aim == GuardAim::Folder;
    // A writer that gives its files an extension is aimed at names that
    // have it, links among them.
    const std::string name = "out" + (w.ext.empty() ? std::string(".x") : w.ext);
    const fs::path links = temp / "stream-links" / w.name;
    fs::create_directories(links);
    struct Case {
      std::string what;
      std::string path;
      std::string told;  // after "choose another file: " (or "folder: ")
    };
    const std::string not_there = folder ? " is not a folder" : " is not a regular file";
    const auto link = [&](const std::string& link_name, const std::string& to) {
      const fs::path at = links / (link_name + w.ext);
      fs::create_symlink(to, at);
      return at.string();
    };
    std::vector<Case> cases = {
        {"a name inside a file", patch + "/" + name,
         patch + "/" + name + " is below " + patch + ", which is a file, not a folder"},
    };
    const std::string pipe_link = link("pipe", "/proc/self/fd/" + std::to_string(pipe_ends[1]));
    cases.push_back({"a link to a pipe", pipe_link, pipe_link + not_there});
    if (folder) {
      cases.push_back({"the file itself as a folder", patch + "/.",
                       patch + "/. is below " + patch + ", which is a file, not a folder"});
    } else {
      cases.push_back({"a folder that isn't there", (missing / name).string(),
                       (missing / name).string() + " is in " + missing.string() + ", a folder that doesn't exist"});
    }
    if (stdout_is_a_stream) {
      std::vector<std::string> streams = {link("stdout", "/dev/stdout"), link("fd1", "/proc/self/fd/1")};
      if (w.ext.empty()) {
        streams.emplace_back("/dev/stdout");
        streams.emplace_back("/proc/self/fd/1");
      }
      for (const std::string& path : streams) cases.push_back({"standard output as " + path, path, path + not_there});
    }
    // A writer that names its files from the path's stem is refused a device
    // or a stream as the stem, as a file writer is: it makes no new name
    // beside it (/dev/stdout.obj, /dev/full_pose01.obj).
    if (w.ext == ".obj") {
      cases.push_back({"a device as the stem", "/dev/full", "/dev/full" + not_there});
      if (stdout_is_a_stream) cases.push_back({"standard output as the stem", "/dev/stdout", "/dev/stdout" + not_there});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(w.name + ", " + c.what);
      const std::map<fs::path, GuardSeen> before = guard_tree(temp.path());
      const Answer a = aim(w.name, c.path);
      ASSERT_EQ(a.kind, Answer::Kind::Reject) << a.text;
      const std::string told = std::string(folder ? "choose another folder: " : "choose another file: ") + c.told;
      EXPECT_NE(a.text.find(told + "\""), std::string::npos) << a.text;
      EXPECT_EQ(guard_tree(temp.path()), before);
    }
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// The card a save is written into is checked as an output before it is
// read: a device or a stream is refused in the guard's words, not the
// reader's.
TEST_F(OutputGuardAcrossCommands, ACardThatIsNoFileIsRefusedAsAnOutput) {
  std::vector<std::string> targets = {"/dev/full", "/dev/null"};
  struct stat out{};
  if (::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) && !S_ISDIR(out.st_mode)) {
    targets.emplace_back("/dev/stdout");
  }
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_EQ(aim("save_card_write", target).text,
              dispatch::testing::error_json("OUTPUT_REFUSED", "choose another file: " + target + " is not a regular file"));
  }
}

TEST_F(OutputGuardAcrossCommands, PathArgumentsRefuseANulCharacter) {
  const std::string card = (temp / "cards" / "card.mcd").string();
  const std::string cut = json_quoted(card + std::string(1, '\0') + ".txt");
  const std::pair<std::string, std::string> calls[] = {
      {"save_card_read", R"({"path":)" + cut + "}"},
      {"project_recover", R"({"path":)" + json_quoted(project.string() + std::string(1, '\0') + "x") + "}"},
      {"disc_open", R"({"path":)" + json_quoted(written.cue.string() + std::string(1, '\0')) +
                        R"(,"verify":false,"onEvent":{"__channel":9}})"},
      {"anim_import_poses", R"({"id":"toy/3","dryRun":true,"paths":["/a.obj",)" + cut + "]}"},
      {"emu_set_path", R"({"which":"redux","path":)" + cut + "}"},
      {"save_card_export", R"({"path":)" + json_quoted(card) + R"(,"block":1,"edit":null,"format":"mcd","out":)" +
                               json_quoted((temp / "x.mcd").string() + std::string(1, '\0')) + "}"},
  };
  for (const auto& [command, args] : calls) {
    const Answer a = call(command, args);
    const std::string key = command == "anim_import_poses" ? "paths" : command == "save_card_export" ? "out" : "path";
    EXPECT_EQ(a.text, dispatch::testing::error_json("BAD_PATH", "The path given as \u201C" + key +
                                                                    "\u201D holds a NUL character, which no file "
                                                                    "name can hold."))
        << command;
  }
  EXPECT_FALSE(fs::exists(temp / "x.mcd"));
  // The agents' tools that read a path refuse it the same way.
  const std::string nul_path = json_quoted(card + std::string(1, '\0'));
  const std::pair<const char*, std::string> tools[] = {
      {"add_sound", R"({"bank":"sys/0","path":)" + nul_path + "}"},
      {"stream_music", R"({"bgm":1,"cue":1,"path":)" + nul_path + "}"},
  };
  for (const auto& [tool, args] : tools) {
    const mcp::ToolHandler body = mcp::tool_body(tool);
    ASSERT_NE(body, nullptr) << tool;
    auto parsed = core::json::parse(args);
    ASSERT_TRUE(parsed) << args;
    auto answered = body(*app, *parsed);
    ASSERT_FALSE(answered) << tool;
    EXPECT_EQ(answered.error(), (core::CommandError{"BAD_PATH", "The path given as \u201Cpath\u201D holds a NUL "
                                                                "character, which no file name can hold."}))
        << tool;
  }
}

// Every command that reads a file the user names and writes another, found
// in the command table (a read_path and a write_path argument), with its
// output aimed at its own input: the file itself, another spelling of it, a
// hard link, a symbolic link, and for an image output the cue sheet written
// beside it. Each is refused with its sentence before anything is written.
struct InputAim {
  std::string input_key;
  std::string output_key;
  std::string code;
  std::string sentence;  // empty: "choose another file: {out} is {what}"
  std::string what;
  // The arguments for reading `input` and writing `out`.
  std::function<std::string(const std::string& input, const std::string& out)> args;
  bool cue_beside = false;  // also writes the output's name with .cue
};

TEST_F(OutputGuardAcrossCommands, NoCommandWritesOverAFileItReads) {
  const std::map<std::string, InputAim> aims = {
      {"patch_apply",
       {"patch", "out", "PATCH_OVERWRITE", "", "the patch being applied",
        [](const std::string& input, const std::string& out) {
          return R"({"patch":)" + json_quoted(input) + R"(,"out":)" + json_quoted(out) + "}";
        },
        true}},
      {"save_card_export",
       {"path", "out", "SAVE_EXPORT_SELF", "choose a different file than the open card", "",
        [](const std::string& input, const std::string& out) {
          return R"({"path":)" + json_quoted(input) + R"(,"block":1,"edit":null,"format":"mcd","out":)" +
                 json_quoted(out) + "}";
        },
        false}},
  };
  const std::map<std::string, fs::path> sources = {{"patch_apply", temp / "mod.bps"},
                                                   {"save_card_export", temp / "cards" / "card.mcd"}};
  dispatch::CommandTable table;
  register_all_commands(table);
  std::size_t found = 0;
  for (const dispatch::CommandEntry& e : table.entries()) {
    std::set<std::string> reads, writes;
    for (const dispatch::ArgInfo& a : e.args) {
      if (a.kind == dispatch::ArgKind::ReadPath) reads.emplace(a.key);
      if (a.kind == dispatch::ArgKind::WritePath) writes.emplace(a.key);
    }
    if (reads.empty() || writes.empty()) continue;
    SCOPED_TRACE(e.name);
    ++found;
    const auto aim_it = aims.find(e.name);
    if (aim_it == aims.end()) {
      ADD_FAILURE() << e.name << " reads one path and writes another: aim it at its input here";
      continue;
    }
    const InputAim& aim = aim_it->second;
    EXPECT_TRUE(reads.contains(aim.input_key)) << aim.input_key;
    EXPECT_TRUE(writes.contains(aim.output_key)) << aim.output_key;
    // The input in a folder of its own, with the other names it goes by.
    const fs::path dir = temp / "inputs" / e.name;
    fs::create_directories(dir);
    const fs::path input = dir / ("input" + sources.at(e.name).extension().string());
    fs::copy_file(sources.at(e.name), input);
    fs::create_hard_link(input, dir / "hard.bin");
    fs::create_symlink(input, dir / "link.bin");
    fs::create_directory_symlink(dir, temp / "inputs" / (e.name + "-folder-link"));
    struct Case {
      std::string what;
      fs::path input;
      fs::path out;
    };
    std::vector<Case> cases = {
        {"the same path", input, input},
        {"another spelling", input, fs::path(dir.string() + "//.") / input.filename()},
        {"a hard link to it", input, dir / "hard.bin"},
        {"a symbolic link to it", input, dir / "link.bin"},
        {"through a linked folder", input, temp / "inputs" / (e.name + "-folder-link") / input.filename()},
        {"read through a link, written by its path", dir / "link.bin", input},
    };
    if (aim.cue_beside) {
      // A patch named like the cue sheet of the image asked for.
      const fs::path as_cue = dir / "image.cue";
      fs::copy_file(input, as_cue);
      cases.push_back({"the cue sheet beside the output", as_cue, dir / "image.bin"});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::map<fs::path, GuardSeen> before = guard_tree(dir);
      const Answer a = call(e.name, aim.args(c.input.string(), c.out.string()));
      EXPECT_EQ(a.kind, Answer::Kind::Reject) << a.text;
      const bool cue = c.what == "the cue sheet beside the output";
      const std::string named = cue ? (dir / "image.cue").string() : c.out.string();
      const std::string sentence =
          aim.sentence.empty() ? "choose another file: " + named + " is " + aim.what : aim.sentence;
      EXPECT_EQ(a.text, dispatch::testing::error_json(aim.code, sentence));
      EXPECT_EQ(guard_tree(dir), before) << "something under " << dir << " changed";
    }
    // Written elsewhere, the same call goes through.
    const fs::path elsewhere = temp / "free" / (e.name + ".bin");
    fs::create_directories(elsewhere.parent_path());
    const Answer done = call(e.name, aim.args(input.string(), elsewhere.string()));
    EXPECT_EQ(done.kind, Answer::Kind::Resolve) << done.text;
    EXPECT_TRUE(fs::exists(elsewhere));
  }
  EXPECT_EQ(found, aims.size()) << "a command aimed here no longer reads one path and writes another";
}

}  // namespace
}  // namespace tw::editor::commands
