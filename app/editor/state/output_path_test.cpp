/*
 * Exercises check_output_path and check_output_folder on real files in a temporary folder: a disc
 * image built and opened there, a project made from that disc and held open, and a second project
 * left closed. SetUp puts the disc and the open project into the AppState, so each test starts
 * with both in use. The tests then run tables of targets, many of which reach one file by links,
 * hard links or other spellings, and compare the whole refusal sentence or the path handed back.
 * Rewording a refusal therefore means changing these tables too.
 */
#include "editor/state/output_path.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::state {
namespace {

namespace fs = std::filesystem;
namespace cp = core::project;
using core::CommandError;

// The file table is read through exe and the sector count through image before either is moved
// into the OpenDisc, so the moves have to come last.
DiscHandle open_written(const fs::path& bin) {
  auto image = core::disc::DiscImage::open(bin);
  EXPECT_TRUE(image.has_value());
  auto volume = core::iso9660::read_pvd(*image);
  auto exe = core::release::open_release(*image);
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  return std::make_shared<const core::fs::OpenDisc>(core::fs::OpenDisc{
      std::move(*image), std::move(*volume), std::move(*exe),
      std::make_shared<const core::fs::FileTable>(std::move(*table)), std::nullopt});
}

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement; a file already there is replaced.
void write_text(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

// Sets only the code and the fixed image sentence. Refusals of the image then carry that sentence
// without a path, while the others name the path given.
constexpr OutputRefusals kFiles{"FILES_OVERWRITE", "choose another file: the disc image is never written"};

class OutputGuardTest : public ::testing::Test {
 protected:
  // The order matters: the image must be on disk before it is opened, and open before disc_ref_for
  // can describe it to the projects.
  void SetUp() override {
    fs::create_directories(temp / "discs");
    written = core::testing::DiscBuilder().build().write(temp / "discs");
    disc = open_written(written.bin);
    app.set_disc(disc);
    auto made = cp::create_project({temp.path(), "Open", cp::disc_ref_for(*disc), written.bin.string(), "test"});
    ASSERT_TRUE(made) << made.error().message();
    // Copied before the next statement moves the project into the state.
    project = made->folder;
    *app.project().lock() = ProjectPtr(new cp::Project(std::move(*made)));
    // The name is kept because a later test rebuilds the blob's path from it: the first two
    // characters are a folder, the rest the file name.
    object = *cp::put_blob(project / "edits" / "objects", core::Bytes{1, 2, 3});
    // Another project, not open, beside it.
    auto other_made = cp::create_project({temp.path(), "Other", cp::disc_ref_for(*disc), std::nullopt, "test"});
    ASSERT_TRUE(other_made) << other_made.error().message();
    // Only the path is kept. other_made ends with SetUp, so this project is a folder on disk that
    // the state doesn't know.
    other = other_made->folder;
  }

  // An accepted path comes back as "accepted ..." instead of a message, so a target wrongly let
  // through fails the caller's comparison and shows where it would have been written.
  std::string refusal(const fs::path& target, const OutputRefusals& refusals = kFiles) {
    auto checked = check_output_path(app, target.native(), refusals);
    if (checked) return "accepted " + checked->string();
    EXPECT_EQ(checked.error().code, refusals.code) << target;
    return checked.error().message;
  }

  // Declared first and so destroyed last: the app with its open project and the disc are gone
  // before the temporary folder's destructor runs.
  core::testing::TempDir temp;
  core::testing::WrittenDisc written;
  DiscHandle disc;
  AppState app;
  fs::path project;
  fs::path other;
  std::string object;
};

TEST_F(OutputGuardTest, RefusesWhatIsNotAFileToWrite) {
  const fs::path fifo = temp / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket = temp / "sock";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array, so the copy is bounded and always ends in a NUL.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    // Binding is what creates the socket's entry in the file system; it stays there after the
    // descriptor is closed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  fs::create_directory(temp / "folder");
  // A link may be made before its target exists, which lets these two point at each other.
  fs::create_symlink(temp / "loop-b", temp / "loop-a");
  fs::create_symlink(temp / "loop-a", temp / "loop-b");
  // The explicit length keeps the NUL and the "b" after it; without it the string would end at
  // "/tmp/a". The refusal shows the NUL as the visible symbol U+2400.
  const std::string nul("/tmp/a\0b", 8);
  const std::pair<std::string, std::string> cases[] = {
      {"relative/out.bin", "choose another file: relative/out.bin is not a full path"},
      {nul, "choose another file: /tmp/a\u2400b holds a NUL character"},
      {(temp / "folder").string(), "choose another file: " + (temp / "folder").string() + " is a folder"},
      {(temp / "folder").string() + "/", "choose another file: " + (temp / "folder").string() + "/ is a folder"},
      {fifo.string(), "choose another file: " + fifo.string() + " is not a regular file"},
      {"/dev/null", "choose another file: /dev/null is not a regular file"},
      {socket.string(), "choose another file: " + socket.string() + " is not a regular file"},
      {(temp / "loop-a").string(),
       "choose another file: " + (temp / "loop-a").string() + " is a symbolic link that never reaches a file"},
  };
  for (const auto& [target, message] : cases) {
    auto checked = check_output_path(app, target, kFiles);
    ASSERT_FALSE(checked) << target;
    EXPECT_EQ(checked.error(), (CommandError{"FILES_OVERWRITE", message})) << target;
  }
}

TEST_F(OutputGuardTest, RefusesEveryFileTheEditorHoldsHoweverItIsReached) {
  // The symbolic link can be followed to the image's path, but the hard link is an equal name for
  // the same inode, so only the file's identity gives it away.
  fs::create_symlink(written.bin, temp / "image-link.bin");
  fs::create_hard_link(written.bin, temp / "image-hard.bin");
  fs::create_hard_link(project / "project.json", temp / "project-hard.json");
  write_text(temp / "discs" / "other.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
  // Elsewhere, naming the image by its full path.
  write_text(temp / "far.CUE", "FILE \"" + written.bin.string() + "\" BINARY\n  TRACK 01 MODE2/2352\n");
  // sub has to exist for the file system to resolve "sub/../discs" below.
  fs::create_directories(temp / "sub");
  fs::create_directories(temp / "out");
  // Makes ".." differ from its spelling: out/linked/.. is the folder holding the project, not out.
  // Tidying the text alone would turn that case into a path under out and miss the project.
  fs::create_directory_symlink(project, temp / "out" / "linked");
  const std::string image_sentence = "choose another file: the disc image is never written";
  // The leading space marks an ending that already separates itself from the path; the loop below
  // adds one only where it is missing.
  const std::string inside_open = " is inside the open project's folder";
  const fs::path object_path = project / "edits" / "objects" / object.substr(0, 2) / object.substr(2);
  const std::pair<fs::path, std::string> cases[] = {
      {written.bin, image_sentence},
      {fs::path(written.bin.parent_path().string() + "//" + written.bin.filename().string()), image_sentence},
      {temp / "discs" / "." / written.bin.filename(), image_sentence},
      {temp / "image-link.bin", image_sentence},
      {temp / "image-hard.bin", image_sentence},
      {temp / "sub" / ".." / "discs" / written.bin.filename(), image_sentence},
      {written.cue, "is the cue sheet of a disc image in use"},
      {temp / "discs" / "other.cue", "is the cue sheet of a disc image in use"},
      {temp / "far.CUE", "is the cue sheet of a disc image in use"},
      {project / "project.json", "is a file of the open project"},
      {project / "local.json", "is a file of the open project"},
      {project / ".lock", "is a file of the open project"},
      {project / "edits" / "manifest.json", "is a file of the open project"},
      {object_path, inside_open},
      {project / "builds" / "new.bin", inside_open},
      {project / "new-folder" / "new.bin", inside_open},
      {temp / "out" / "linked" / "edits" / "x.bin", inside_open},
      {temp / "out" / "linked" / ".." / project.filename() / "y.bin", inside_open},
      {temp / "project-hard.json", "is a file of the open project"},
      {other / "project.json", "is inside the project folder " + other.string()},
      {other / "edits" / "anything.bin", "is inside the project folder " + other.string()},
  };
  // An ending that starts with "choose" is a whole sentence without the path; the others are put
  // after the path exactly as the target spelled it.
  for (const auto& [target, ending] : cases) {
    const std::string message = refusal(target);
    if (ending.starts_with("choose")) {
      EXPECT_EQ(message, ending) << target;
    } else {
      EXPECT_EQ(message, "choose another file: " + target.string() + (ending.starts_with(" ") ? "" : " ") + ending)
          << target;
    }
  }
  // A command without a fixed sentence for the image names the path.
  EXPECT_EQ(refusal(written.bin, {kOutputRefused}),
            "choose another file: " + written.bin.string() + " is the open disc image");
  // Nothing was written or moved.
  EXPECT_TRUE(fs::is_regular_file(project / ".lock"));
  // The check followed this link but must leave the link itself in place.
  EXPECT_TRUE(fs::is_symlink(temp / "image-link.bin"));
}

TEST_F(OutputGuardTest, AcceptsPlainFilesAndWritesWhereALinkLeads) {
  fs::create_directory(temp / "out");
  write_text(temp / "out" / "old.bin", "old");
  fs::create_symlink(temp / "out" / "old.bin", temp / "link.bin");
  // A relative target counts from the link's own folder, so this leads to out/new.bin, which
  // doesn't exist yet.
  fs::create_symlink("out/new.bin", temp / "dangling.bin");
  fs::create_symlink(temp / "out", temp / "out-link");
  write_text(temp / "out" / "nothing.cue", "FILE \"nothing.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
  // Shares the open project's folder name but holds no project, so the name alone must not cause a
  // refusal.
  fs::create_directories(temp / "out" / project.filename());
  // Each pair is the target and the path expected back. Only a link in the last place is replaced
  // by the file it names, with its folder resolved; a link among the folders, as in
  // out-link/new.bin, stays as given.
  const std::pair<fs::path, fs::path> cases[] = {
      {temp / "out" / "new.bin", temp / "out" / "new.bin"},
      {temp / "out" / "old.bin", temp / "out" / "old.bin"},
      {temp / "link.bin", fs::canonical(temp / "out") / "old.bin"},
      {temp / "dangling.bin", fs::canonical(temp / "out") / "new.bin"},
      {temp / "out-link" / "new.bin", temp / "out-link" / "new.bin"},
      // Beside a project, not in it; a folder only named like one; a new
      // file beside the image; a cue sheet naming no image in use.
      {temp / "Open.twproj-copy.bin", temp / "Open.twproj-copy.bin"},
      {temp / "out" / project.filename() / "z.bin", temp / "out" / project.filename() / "z.bin"},
      {temp / "discs" / "copy.bin", temp / "discs" / "copy.bin"},
      {temp / "out" / "nothing.cue", temp / "out" / "nothing.cue"},
  };
  for (const auto& [target, written_to] : cases) {
    auto checked = check_output_path(app, target.native(), kFiles);
    ASSERT_TRUE(checked) << target << ": " << checked.error().message;
    EXPECT_EQ(checked->path(), written_to) << target;
  }
  // A link into the project is judged by where it leads.
  fs::create_symlink(project / "local.json", temp / "local-link.json");
  EXPECT_EQ(refusal(temp / "local-link.json"),
            "choose another file: " + (temp / "local-link.json").string() + " is a file of the open project");
}

TEST_F(OutputGuardTest, FoldersForOutputs) {
  write_text(temp / "file", "x");
  // The folder itself gives "is ...", anything below it "is inside ...", whether or not that
  // subfolder exists.
  const std::pair<fs::path, std::string> refused[] = {
      {project, "is the open project's folder"},
      {project / "builds" / "mine", "is inside the open project's folder"},
      {other, "is the project folder " + other.string()},
      {other / "snapshots", "is inside the project folder " + other.string()},
      {temp / "file", "is not a folder"},
  };
  for (const auto& [folder, ending] : refused) {
    auto checked = check_output_folder(app, folder.native(), {kOutputRefused});
    ASSERT_FALSE(checked) << folder;
    EXPECT_EQ(checked.error(),
              (CommandError{std::string(kOutputRefused), "choose another folder: " + folder.string() + " " + ending}))
        << folder;
  }
  EXPECT_EQ(check_output_folder(app, "out", {kOutputRefused}).error().message,
            "choose another folder: out is not a full path");
  // Holding works upwards only: the temporary folder is accepted although it contains both
  // projects, and discs although the open image lies in it. Files written there still need their
  // own check.
  for (const fs::path& fine : {temp.path(), temp / "new" / "deeper", temp / "discs"}) {
    EXPECT_TRUE(check_output_folder(app, fine.native(), {kOutputRefused})) << fine;
  }
}

}  // namespace
}  // namespace tw::editor::state
