/*
 * Takes the tests from raw bytes to the inputs execute_build works on. small_disc describes a
 * disc, open_memory turns its built image into an OpenDisc through open_disc, and staged wraps
 * replacement bytes as an edit to one file id.
 */
#pragma once
// A small USA disc and the staging helpers the build tests share.

#include <memory>

#include <gtest/gtest.h>

#include "tw-core/build/plan.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::build::test {

// The shifted term adds one per 2048 bytes. Without it the pattern repeats every 256 bytes and all
// sectors of a file would be alike. With seed 1, byte 0 is 1 and byte 2048 is 2.
inline Bytes filled(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 11));
  return b;
}

// Volume, executable and file table are read first, because the return statement moves the image
// away.
inline std::shared_ptr<const fs::OpenDisc> open_disc(disc::DiscImage image) {
  auto volume = iso9660::read_pvd(image);
  auto exe = release::open_release(image);
  EXPECT_TRUE(volume && exe);
  auto table = fs::read_file_table(*exe, image.sector_count());
  EXPECT_TRUE(table.has_value());
  return std::make_shared<const fs::OpenDisc>(fs::OpenDisc{std::move(image), std::move(*volume), std::move(*exe),
                                                           std::make_shared<const fs::FileTable>(std::move(*table)),
                                                           std::nullopt});
}

inline std::shared_ptr<const fs::OpenDisc> open_memory(const testing::BuiltDisc& built) {
  auto image = built.memory_image();
  EXPECT_TRUE(image.has_value());
  return open_disc(std::move(*image));
}

// With no base, execute_build skips comparing the disc's bytes for this edit; otherwise base is
// their SHA-256 in hex.
inline StagedFile staged(std::string id, Bytes bytes, std::optional<std::string> base = std::nullopt) {
  return StagedFile{std::move(id), std::move(base), std::make_shared<const Bytes>(std::move(bytes))};
}

// A disc with files of every budget kind the tests need.
inline testing::DiscBuilder small_disc() {
  // Each fill has its own seed, so two files differ at the same offset.
  testing::DiscBuilder b(release::ReleaseId::Usa);
  b.file("sys/3", filled(3 * 2048, 1))
      .file("npc/0", filled(2 * 2048, 2))
      .alias("npc/1", "npc/0")
      .file("ovr/5", filled(8 * 2048, 3))
      .file("ovr/6", filled(8 * 2048, 4))
      .file("bgm/56", filled(2048, 5))
      .file("bgm/57", filled(2048, 6))
      .file("movie/0", filled(9 * 2048, 7))
      .chunk(0, filled(4 * 2048, 8));
  return b;
}

}  // namespace tw::core::build::test
