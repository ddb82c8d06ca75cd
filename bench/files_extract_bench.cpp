// Extracting every file of a full-size game image (about 600 MB) with
// extract_files, against a copy of the same image in the same run (what `cp`
// does: large reads of the image, large writes of a new file). Prints the
// extraction's MB/s and its time as a multiple of the copy's. Each is run a few
// times, every run after a sync so no run pays for the last one's writeback,
// and the best of each is compared. The goal: the extraction within 3 x a
// copy flushed to the disk (every extracted file is flushed before its
// rename).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "copy_file.hpp"
#include "run_timing.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/files/extract.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace {

namespace sfs = std::filesystem;
using namespace tw::core;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Bytes pattern(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::uint8_t>(x);
  }
  return b;
}

// Sizes close to the retail disc's: long movies, the full world archive, and
// every other row a file of its kind's usual size (in a smoke run one short
// movie).
testing::BuiltDisc full_size_disc() {
  testing::DiscBuilder b;
  std::uint32_t seed = 1;
  for (int i = 0; i < tw::bench::sized(14, 1); ++i) {
    b.file(fmt::format("movie/{}", i), pattern(tw::bench::sized(24u << 20, 1u << 20), seed++));
  }
  for (std::uint32_t n = 0; n < 524; ++n) b.chunk(n, pattern(256000, seed++));
  for (int i = 0; i < 112; ++i) b.file(fmt::format("enemy/{}", i), pattern(400u << 10, seed++));
  for (int i = 0; i < 50; ++i) b.file(fmt::format("npc/{}", i), pattern(190u << 10, seed++));
  for (int i = 0; i < 61; ++i) b.file(fmt::format("bgm/{}", i), pattern(120u << 10, seed++));
  for (int i = 0; i < 57; ++i) b.file(fmt::format("fe/{}", i), pattern(120u << 10, seed++));
  for (int i = 0; i < 73; ++i) b.file(fmt::format("toy/{}", i), pattern(100u << 10, seed++));
  for (int i = 0; i < 48; ++i) b.file(fmt::format("bf/{}", i), pattern(100u << 10, seed++));
  return b.build();
}

}  // namespace

int main() {
  testing::TempDir temp;
  const auto t_build = std::chrono::steady_clock::now();
  testing::WrittenDisc written;
  {
    const testing::BuiltDisc built = full_size_disc();
    written = built.write(temp.path());
  }
  const std::uint64_t image_bytes = sfs::file_size(written.bin);
  std::printf("image: %.1f MB, built and written in %.1f s\n", image_bytes / 1e6, seconds_since(t_build));

  auto image = disc::DiscImage::open(written.bin);
  if (!image) return std::fprintf(stderr, "open: %s\n", image.error().message().c_str()), 1;
  auto volume = iso9660::read_pvd(*image);
  auto exe = release::open_release(*image);
  if (!volume || !exe) return std::fprintf(stderr, "not a game image\n"), 1;
  auto table = fs::read_file_table(*exe, image->sector_count());
  if (!table) return std::fprintf(stderr, "table: %s\n", table.error().message().c_str()), 1;
  const fs::OpenDisc disc{std::move(*image), std::move(*volume), std::move(*exe),
                          std::make_shared<const fs::FileTable>(std::move(*table)), std::nullopt};

  std::vector<files::ExtractJobItem> items;
  for (const fs::FileEntry& e : disc.table->entries) {
    if (e.kind == fs::FileKind::Null) continue;
    items.push_back({e.id, e.id + ".bin", nullptr});
  }

  const sfs::path out = temp / "extracted";
  const sfs::path copy = temp / "copy.bin";
  const int kRounds = tw::bench::rounds(5);
  double copy_s = 1e9;
  double flushed_copy_s = 1e9;
  double extract_s = 1e9;
  std::uint64_t extracted_bytes = 0;
  std::size_t extracted_files = 0;
  for (int round = 0; round < kRounds; ++round) {
    sfs::remove(copy);
    ::sync();
    const auto t_copy = std::chrono::steady_clock::now();
    if (!tw::bench::copy_file(written.bin, copy, false)) return std::fprintf(stderr, "copy failed\n"), 1;
    copy_s = std::min(copy_s, seconds_since(t_copy));

    sfs::remove(copy);
    ::sync();
    const auto t_flushed = std::chrono::steady_clock::now();
    if (!tw::bench::copy_file(written.bin, copy, true)) return std::fprintf(stderr, "copy failed\n"), 1;
    flushed_copy_s = std::min(flushed_copy_s, seconds_since(t_flushed));

    sfs::remove_all(out);
    ::sync();
    std::atomic<bool> cancel{false};
    const auto t_extract = std::chrono::steady_clock::now();
    auto result =
        files::extract_files(disc, {items, out.string(), files::Version::Retail, std::nullopt}, cancel, nullptr);
    extract_s = std::min(extract_s, seconds_since(t_extract));
    if (!result) return std::fprintf(stderr, "extract: %s\n", result.error().message.c_str()), 1;
    if (!result->failed.empty()) return std::fprintf(stderr, "failed: %s\n", result->failed.front().c_str()), 1;
    extracted_bytes = result->bytes;
    extracted_files = result->files.size();
  }

  std::printf("extract_files: %zu files, %.1f MB in %.3f s = %.1f MB/s\n", extracted_files, extracted_bytes / 1e6,
              extract_s, extracted_bytes / 1e6 / extract_s);
  std::printf("copy of image: %.1f MB in %.3f s = %.1f MB/s\n", image_bytes / 1e6, copy_s, image_bytes / 1e6 / copy_s);
  std::printf("copy of image, flushed to the disk: %.3f s = %.1f MB/s\n", flushed_copy_s,
              image_bytes / 1e6 / flushed_copy_s);
  std::printf("extract time / copy time: %.2f (best of %d each)\n", extract_s / copy_s, kRounds);
  // Every extracted file reaches the disk before it is renamed into place.
  std::printf("extract time / flushed copy time: %.2f; goal at most 3\n", extract_s / flushed_copy_s);
  tw::bench::judge_goal(extract_s / flushed_copy_s <= 3, "extraction within 3 x a flushed copy");
  return 0;
}
