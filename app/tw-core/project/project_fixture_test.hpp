/*
 * Builds a disc image in memory, reads its volume, release and file table as a chain where each
 * step needs the one before, and creates a project from the result. `ProjectOnDisc` runs the whole
 * chain in its constructor, so a test starts with a locked, empty project. Tests then take
 * original bytes from the disc and stage changes over them.
 */
#pragma once
// A small USA disc with an alias group, opened as the editor opens it, and a
// project made from it in a temporary folder.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project::test {

// Takes the characters without a terminating zero, so "system three" gives 12 bytes.
inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every entry below `root` whose name is a temporary file's.
inline std::set<std::string> temp_files_below(const std::filesystem::path& root) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (is_temp_file_name(e.path().filename().string())) {
      // Relative to `root`, so that results don't depend on where the temporary folder lies.
      out.insert(std::filesystem::relative(e.path(), root).string());
    }
  }
  return out;
}

inline SharedBytes shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

inline std::shared_ptr<const fs::OpenDisc> open_built(const testing::BuiltDisc& built) {
  auto image = built.memory_image("game.bin");
  EXPECT_TRUE(image.has_value());
  auto volume = iso9660::read_pvd(*image);
  EXPECT_TRUE(volume.has_value());
  auto exe = release::open_release(*image);
  EXPECT_TRUE(exe.has_value());
  auto table = fs::read_file_table(*exe, image->sector_count());
  EXPECT_TRUE(table.has_value());
  // The parts are moved only here, because reading the file table still needs the release and the
  // image. The last field stays empty: the disc has no fingerprint, so projects made from it
  // record "unverified".
  return std::make_shared<const fs::OpenDisc>(fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                                                           std::make_shared<const fs::FileTable>(std::move(*table)),
                                                           std::nullopt});
}

// sys/3 holds "system three"; npc/12, npc/13 and npc/40 are one file.
inline testing::BuiltDisc small_disc(release::ReleaseId release = release::ReleaseId::Usa) {
  testing::place_tables_by_builtin_layouts();
  return testing::DiscBuilder(release)
      .file("sys/3", text_bytes("system three"))
      .file("npc/12", Bytes(3000, 0x12))
      .alias("npc/13", "npc/12")
      .alias("npc/40", "npc/12")
      .chunk(5, text_bytes("chunk five"))
      .build();
}

// Members are destroyed in reverse order, so the project and its lock go before `dir` does. Keep
// `dir` first.
struct ProjectOnDisc {
  testing::TempDir dir;
  std::shared_ptr<const fs::OpenDisc> disc;
  Project project;

  explicit ProjectOnDisc(release::ReleaseId release = release::ReleaseId::Usa, std::string name = "Demo")
      : disc(open_built(small_disc(release))) {
    auto made = create_project({dir.path(), std::move(name), disc_ref_for(*disc), disc->image.path().string(), "0.1.27"});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message());
    // After a failed creation `project` stays default-made, with an empty folder and no lock.
    if (made) project = std::move(*made);
  }

  Bytes disc_file(std::string_view id) const {
    auto bytes = fs::read_disc_file(*disc, id);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : Bytes{};
  }

  // Stages `text` as the file `id` alone, over the disc's bytes of it.
  void stage_text(const std::string& id, std::string_view text) {
    auto staged = stage_into_project(project, id, std::vector<std::string>{id}, disc_file(id), shared(text_bytes(text)),
                                     "editor");
    // A fatal failure here ends only this helper; the calling test runs on.
    ASSERT_TRUE(staged.has_value()) << staged.error().message();
  }
};

}  // namespace tw::core::project::test
