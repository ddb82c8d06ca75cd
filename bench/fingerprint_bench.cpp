// Hashing a CD-sized image: identify_disc against sha1sum on the same file in
// the same run. Goal: identify_disc takes at most 1.2 times sha1sum's time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/identity/identity.hpp"

namespace {

const std::uint64_t kSectors = tw::bench::sized<std::uint64_t>(700'000'000, 7'000'000) / tw::core::disc::kRawSectorSize;  // about 700 MB

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool write_image(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(20241);
  std::vector<std::uint64_t> block(1 << 19);  // 4 MiB
  std::uint64_t left = kSectors * tw::core::disc::kRawSectorSize;
  while (left > 0 && out) {
    for (auto& w : block) w = rng();
    const std::uint64_t n = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  return static_cast<bool>(out);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tw-fingerprint-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path image_path = dir / "image.bin";
  int status = 0;
  if (!write_image(image_path)) {
    std::fprintf(stderr, "could not write %s\n", image_path.c_str());
    status = 1;
  } else {
    auto image = tw::core::disc::DiscImage::open(image_path);
    const double mb = static_cast<double>(image->size()) / 1e6;
    const std::string sha1sum = "sha1sum '" + image_path.string() + "' > /dev/null";
    if (std::system(sha1sum.c_str()) != 0) status = 1;  // warms the page cache for both

    // Best of three each, alternating, so both see the same cache state.
    double best_ours = 1e9, best_theirs = 1e9;
    std::string crc;
    for (int round = 0; round < tw::bench::rounds(3) && status == 0; ++round) {
      auto start = std::chrono::steady_clock::now();
      auto id = tw::core::identity::identify_disc(*image, [](const tw::core::progress::DownloadEvent&) {});
      best_ours = std::min(best_ours, seconds_since(start));
      if (!id) {
        std::fprintf(stderr, "%s\n", id.error().message().c_str());
        status = 1;
        break;
      }
      crc = id->crc32;
      start = std::chrono::steady_clock::now();
      if (std::system(sha1sum.c_str()) != 0) status = 1;
      best_theirs = std::min(best_theirs, seconds_since(start));
    }
    if (status == 0) {
      const double ratio = best_ours / best_theirs;
      std::printf("image          %.0f MB (crc32 %s)\n", mb, crc.c_str());
      std::printf("identify_disc  %.3f s  %.0f MB/s (CRC-32 + SHA-1)\n", best_ours, mb / best_ours);
      std::printf("sha1sum        %.3f s  %.0f MB/s\n", best_theirs, mb / best_theirs);
      std::printf("ratio          %.2f (goal <= 1.20)\n", ratio);
      tw::bench::judge_goal(ratio <= 1.2, "identify_disc within 1.2 x sha1sum");
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
