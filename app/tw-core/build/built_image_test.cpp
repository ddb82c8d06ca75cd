// Knowing an image again by the build records of the project folders: the
// finished build whose image has the same CRC32 and SHA-1 (the one that wrote
// the file opened, else the newest of the first folder with one), and the
// project folder of an image where a build writes it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/build/helpers.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::build {
namespace {

struct BuiltImageCase {
  const char* what;
  std::filesystem::path image;
  std::string crc32;
  std::string sha1;
  // The folder and build number found, or -1 for none.
  int folder;
  std::uint32_t number;
};

void write_built_image_record(const std::filesystem::path& project, std::uint32_t number, std::string_view status,
                              std::string crc32, std::string sha1, std::optional<std::string> bin = std::nullopt) {
  BuildRecord record;
  record.number = number;
  record.label = "build " + std::to_string(number);
  record.status = std::string(status);
  record.started = "2025-01-01T00:00:00Z";
  if (status == kStatusBuilt) {
    BuildOutputs out;
    out.crc32 = std::move(crc32);
    out.sha1 = std::move(sha1);
    if (bin) out.bin = OutputFile{*bin, 0, out.crc32, out.sha1};
    record.result = out;
  }
  const std::filesystem::path dir = project / "builds" / fmt::format("{:04}", number);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_build_record(dir / "build.json", record));
}

TEST(BuiltImage, FoundByItsDigestsInTheProjectsBuilds) {
  testing::TempDir tmp;
  const std::vector<std::filesystem::path> folders{tmp / "first.twproj", tmp / "second.twproj", tmp / "none.twproj"};
  const std::string sha_a(40, 'a'), sha_b(40, 'b'), sha_c(40, 'c');
  // One image built three times, twice in the first folder; the second folder's build wrote its .bin elsewhere.
  const std::filesystem::path elsewhere = tmp / "elsewhere.bin";
  { std::ofstream(elsewhere) << "image"; }
  write_built_image_record(folders[0], 1, kStatusBuilt, "0badc0de", sha_a);
  // A run that failed made no image, whatever its record says.
  write_built_image_record(folders[0], 2, kStatusFailed, "", "");
  write_built_image_record(folders[0], 6, kStatusBuilt, "0badc0de", sha_a);
  write_built_image_record(folders[1], 3, kStatusBuilt, "12345678", sha_b);
  write_built_image_record(folders[1], 4, kStatusBuilt, "0badc0de", sha_a, elsewhere.string());
  write_built_image_record(folders[1], 5, kStatusBuilt, "cafef00d", sha_c);

  const std::filesystem::path other = tmp / "copy.bin";
  const BuiltImageCase cases[] = {
      {"the newest build of it in the first folder", other, "0badc0de", sha_a, 0, 6},
      {"in capitals", other, "0BADC0DE", std::string(40, 'A'), 0, 6},
      {"the build that wrote the very file opened", elsewhere, "0badc0de", sha_a, 1, 4},
      {"a build of the second folder", other, "12345678", sha_b, 1, 3},
      {"the CRC32 of one build and the SHA-1 of another", other, "0badc0de", sha_b, -1, 0},
      {"no build's CRC32", other, "deadbeef", sha_a, -1, 0},
      {"no digests", other, "", "", -1, 0},
  };
  for (const BuiltImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<BuiltImage> found = find_built_image(folders, c.image, c.crc32, c.sha1);
    ASSERT_EQ(found.has_value(), c.folder >= 0);
    if (!found) continue;
    EXPECT_EQ(found->project_folder, folders[static_cast<std::size_t>(c.folder)]);
    EXPECT_EQ(found->record.number, c.number);
    EXPECT_EQ(found->record.label, "build " + std::to_string(c.number));
  }
}

TEST(BuiltImage, ProjectFolderOfAnImageWhereABuildWritesIt) {
  const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
      {"/home/a/Mod.twproj/builds/0003/Mod 3.bin", std::filesystem::path("/home/a/Mod.twproj")},
      {"/home/a/Mod.twproj/builds/./12/x.bin", std::filesystem::path("/home/a/Mod.twproj")},
      {"/home/a/Mod.twproj/builds/latest/x.bin", std::nullopt},
      {"/home/a/Mod.twproj/out/0003/x.bin", std::nullopt},
      {"/home/a/x.bin", std::nullopt},
      {"x.bin", std::nullopt},
  };
  for (const auto& [image, want] : cases) {
    EXPECT_EQ(project_folder_of_build_output(image), want) << image;
  }
}

}  // namespace
}  // namespace tw::core::build
