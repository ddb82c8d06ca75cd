// The order in which a staging writes, renames and flushes: what a power cut
// after any step could keep, worked out from the steps the staging reports,
// and what a process stopped after any step leaves for the next open.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::temp_files_below;
using test::text_bytes;

fsys::path object_rel(std::string_view digest) {
  return fsys::path("edits/objects") / std::string(digest.substr(0, 2)) / std::string(digest.substr(2));
}

// What the disk is sure to keep through a power cut, step by step: a name is
// kept once its folder is flushed after it was made, a file's bytes once
// the file is flushed after they were written. Anything else may or may not
// survive, in any order.
class PowerCutModel {
 public:
  // Written outside the staging and not flushed (a writer that stopped).
  void unflushed_file(const fsys::path& rel) {
    loose_names_.insert(rel);
    loose_bytes_.insert(rel);
  }
  void unflushed_folder(const fsys::path& rel) { loose_names_.insert(rel); }

  // The file's name (and every folder's above it) and its bytes.
  bool kept(const fsys::path& rel) const {
    for (fsys::path p = rel; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
      if (loose_names_.contains(p)) return false;
    }
    return bytes_kept(rel);
  }
  bool bytes_kept(const fsys::path& rel) const { return !loose_bytes_.contains(rel); }

  // Applies a step; `before_rename` is told of a rename before it happens.
  void apply(const DiskStep& step, const std::function<void(const DiskStep&)>& before_rename) {
    switch (step.kind) {
      case DiskStep::Kind::make_folder: loose_names_.insert(step.paths.at(0)); break;
      case DiskStep::Kind::write:
        loose_names_.insert(step.paths.at(0));
        loose_bytes_.insert(step.paths.at(0));
        break;
      case DiskStep::Kind::rename: {
        before_rename(step);
        const fsys::path& from = step.paths.at(0);
        const fsys::path& to = step.paths.at(1);
        loose_names_.erase(from);
        loose_names_.insert(to);
        if (loose_bytes_.erase(from) > 0) {
          loose_bytes_.insert(to);
        } else {
          loose_bytes_.erase(to);
        }
        break;
      }
      case DiskStep::Kind::durable: break;
      case DiskStep::Kind::flush:
        for (const fsys::path& p : step.paths) {
          loose_bytes_.erase(p);
          std::erase_if(loose_names_, [&](const fsys::path& name) { return name.parent_path() == p; });
        }
        break;
    }
  }

 private:
  std::set<fsys::path> loose_names_;
  std::set<fsys::path> loose_bytes_;
};

struct Staged {
  std::vector<DiskStep> steps;
  std::vector<std::string> failures;  // what a power cut could have broken
};

// Stages `files`, checking at the manifest's rename that the new manifest
// and every object it names for these keys are sure to be kept, and after
// the last step that the manifest's new name is.
Staged stage_watched(ProjectOnDisc& p, PowerCutModel& model, const std::vector<FileToStage>& files) {
  Staged out;
  const auto check_at_manifest = [&](const DiskStep& rename) {
    if (rename.paths.at(1) != kManifestRel) return;
    if (!model.bytes_kept(rename.paths.at(0))) out.failures.push_back("the new manifest's bytes");
    for (const FileToStage& f : files) {
      const auto entry = p.project.manifest.entries.find(f.key);
      if (entry == p.project.manifest.entries.end()) continue;
      const fsys::path object = object_rel(entry->second.current.sha256);
      if (!model.kept(object)) out.failures.push_back(object.string());
    }
  };
  auto staged = stage_files_into_project(p.project, files, "editor", [&](const DiskStep& step) {
    out.steps.push_back(step);
    model.apply(step, check_at_manifest);
  });
  EXPECT_TRUE(staged.has_value()) << staged.error().message();
  if (!model.kept(kManifestRel)) out.failures.push_back("the manifest's name");
  return out;
}

std::vector<FileToStage> one_file(const Bytes& disc, std::string id, Bytes bytes) {
  return {FileToStage{id, {id}, disc, shared(std::move(bytes))}};
}

TEST(StagingOrder, APowerCutAtAnyStepLeavesNoManifestNamingALooseObject) {
  struct Case {
    const char* what;
    // Prepares the project (and tells the model what is not flushed yet);
    // answers the staging to watch.
    std::function<std::vector<FileToStage>(ProjectOnDisc&, PowerCutModel&, const Bytes& disc)> prepare;
    bool objects_folder_flushed;  // the objects folder itself is in the first flush
    std::size_t flushes;
  };
  const Bytes changed = text_bytes("changed three");
  const std::string digest = digest::sha256_hex(changed);
  const fsys::path folder = object_rel(digest).parent_path();
  const std::vector<Case> cases = {
      {"a new object in a new folder",
       [&](ProjectOnDisc&, PowerCutModel&, const Bytes& disc) { return one_file(disc, "sys/3", changed); }, true,
       2},
      {"a new object in a folder already there",
       [&](ProjectOnDisc& p, PowerCutModel&, const Bytes& disc) {
         fsys::create_directories(p.project.folder / folder);
         return one_file(disc, "sys/3", changed);
       },
       false, 2},
      {"an object a stopped writer left unflushed, folder and all",
       [&](ProjectOnDisc& p, PowerCutModel& model, const Bytes& disc) {
         fsys::create_directories(p.project.folder / folder);
         EXPECT_TRUE(put_blob(p.project.objects(), changed).has_value());
         model.unflushed_folder(folder);
         model.unflushed_file(object_rel(digest));
         return one_file(disc, "sys/3", changed);
       },
       true, 2},
      {"a damaged object is written again",
       [&](ProjectOnDisc& p, PowerCutModel& model, const Bytes& disc) {
         fsys::create_directories(p.project.folder / folder);
         EXPECT_TRUE(disc::write_file_atomic(p.project.folder / object_rel(digest), text_bytes("changed thre!")));
         model.unflushed_file(object_rel(digest));
         return one_file(disc, "sys/3", changed);
       },
       false, 2},
      {"two files together",
       [&](ProjectOnDisc&, PowerCutModel&, const Bytes& disc) {
         auto files = one_file(disc, "sys/3", changed);
         files.push_back(FileToStage{"chunk/5", {"chunk/5"}, disc, shared(text_bytes("chunk five, changed"))});
         return files;
       },
       true, 2},
      {"a file back to the disc's bytes",
       [&](ProjectOnDisc& p, PowerCutModel&, const Bytes& disc) {
         EXPECT_TRUE(stage_into_project(p.project, "sys/3", std::vector<std::string>{"sys/3"}, disc, shared(changed),
                                        "editor"));
         return one_file(disc, "sys/3", disc);
       },
       false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectOnDisc p;
    PowerCutModel model;
    const Bytes disc = p.disc_file("sys/3");
    const std::vector<FileToStage> files = c.prepare(p, model, disc);
    const Staged staged = stage_watched(p, model, files);
    EXPECT_EQ(staged.failures, std::vector<std::string>{});
    // Two waits for the disk, however many files: everything at once, then
    // the manifest's folder.
    std::size_t flushes = 0;
    bool objects_folder = false;
    for (const DiskStep& step : staged.steps) {
      if (step.kind != DiskStep::Kind::flush) continue;
      ++flushes;
      if (flushes == 1) {
        objects_folder = std::find(step.paths.begin(), step.paths.end(), fsys::path("edits/objects")) != step.paths.end();
      }
    }
    EXPECT_EQ(flushes, c.flushes);
    EXPECT_EQ(objects_folder, c.objects_folder_flushed);
    // The object reads back whole.
    for (const FileToStage& f : files) {
      const auto entry = p.project.manifest.entries.find(f.key);
      if (entry == p.project.manifest.entries.end()) continue;
      auto blob = read_blob(p.project.objects(), entry->second.current.sha256);
      ASSERT_TRUE(blob.has_value()) << blob.error().message();
      EXPECT_EQ(*blob, *f.new_bytes);
    }
  }
}

// Stages in a child process that stops dead (_exit, as SIGKILL would) right
// after step `stop_after`: 0 when it stopped there, 7 when the staging ended
// first.
int stage_in_child_stopping_after(const fsys::path& folder, const std::vector<FileToStage>& files,
                                  std::size_t stop_after) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto project = open_project_for_editing(folder);
    if (!project) ::_exit(2);
    std::size_t steps = 0;
    auto staged = stage_files_into_project(*project, files, "editor", [&](const DiskStep&) {
      if (++steps == stop_after) ::_exit(0);
    });
    ::_exit(staged ? 7 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StagingOrder, AStopAfterAnyStepOpensAsTheOldStateOrTheNew) {
  const Bytes changed = text_bytes("changed three");
  const Bytes chunk = text_bytes("chunk five, changed");
  for (std::size_t stop_after = 1;; ++stop_after) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_after));
    ProjectOnDisc p;
    const fsys::path folder = p.project.folder;
    const Bytes disc = p.disc_file("sys/3");
    const Bytes disc_chunk = p.disc_file("chunk/5");
    const std::vector<FileToStage> files = {FileToStage{"sys/3", {"sys/3"}, disc, shared(changed)},
                                            FileToStage{"chunk/5", {"chunk/5"}, disc_chunk, shared(chunk)}};
    p.project = Project{};  // lets the lock go
    const int stopped = stage_in_child_stopping_after(folder, files, stop_after);
    ASSERT_TRUE(stopped == 0 || stopped == 7) << stopped;

    auto opened = open_project_for_editing(folder);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const Manifest manifest = opened->manifest;
    if (manifest.rev == 0) {
      EXPECT_TRUE(manifest.entries.empty());
    } else {
      EXPECT_EQ(manifest.rev, 1u);
      ASSERT_EQ(manifest.entries.size(), 2u);
      for (const FileToStage& f : files) {
        auto blob = read_blob(opened->objects(), manifest.entries.at(f.key).current.sha256);
        ASSERT_TRUE(blob.has_value()) << blob.error().message();
        EXPECT_EQ(*blob, *f.new_bytes);
      }
    }
    EXPECT_EQ(temp_files_below(folder), std::set<std::string>{});
    // Staging the same files again lands them whatever was left.
    ASSERT_TRUE(stage_files_into_project(*opened, files, "editor").has_value());
    for (const FileToStage& f : files) {
      auto blob = read_blob(opened->objects(), opened->manifest.entries.at(f.key).current.sha256);
      ASSERT_TRUE(blob.has_value()) << blob.error().message();
    }
    if (stopped == 7) {
      EXPECT_EQ(manifest.rev, 1u);  // the last stop came after the last step
      EXPECT_GT(stop_after, 8u);    // two objects, the manifest and two flushes at least
      break;
    }
  }
}

}  // namespace
}  // namespace tw::core::project
