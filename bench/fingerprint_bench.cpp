// Hashing a CD-sized image: identify_disc against sha1sum on the same file in
// the same run. Goal: identify_disc takes at most 1.2 times sha1sum's time.
//
// A figure of a wrong digest measures nothing, so every round checks what it
// timed: identify_disc's SHA-1 must be sha1sum's, and both its digests those
// of the bytes written (hashed as they were made, the CRC by zlib). Any
// difference fails the benchmark. TW_BENCH_FINGERPRINT_FLIP=N flips byte N of
// the image once it is written, to show that a damaged input fails it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "run_timing.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/identity/identity.hpp"

namespace {

const std::uint64_t kSectors = tw::bench::sized<std::uint64_t>(700'000'000, 7'000'000) / tw::core::disc::kRawSectorSize;  // about 700 MB

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The digests of the bytes as they were written.
struct WrittenDigests {
  std::string crc32;
  std::string sha1;
};

std::optional<WrittenDigests> write_image(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  tw::core::digest::Sha1 sha1;
  uLong crc = crc32_z(0L, Z_NULL, 0);
  std::mt19937_64 rng(20241);
  std::vector<std::uint64_t> block(1 << 19);  // 4 MiB
  std::uint64_t left = kSectors * tw::core::disc::kRawSectorSize;
  while (left > 0 && out) {
    for (auto& w : block) w = rng();
    const std::uint64_t n = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    sha1.update(tw::core::ByteSpan(bytes, n));
    crc = crc32_z(crc, bytes, n);
    left -= n;
  }
  if (!out) return std::nullopt;
  return WrittenDigests{tw::core::digest::crc32_hex(static_cast<std::uint32_t>(crc)),
                        tw::core::digest::to_hex(sha1.finish())};
}

// Flips byte `at` of the file in place (TW_BENCH_FINGERPRINT_FLIP).
bool flip_byte(const std::filesystem::path& path, std::uint64_t at) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  char c = 0;
  f.seekg(static_cast<std::streamoff>(at));
  if (!f.get(c)) return false;
  f.seekp(static_cast<std::streamoff>(at));
  f.put(static_cast<char>(c ^ 0x5a));
  return static_cast<bool>(f.flush());
}

// sha1sum's digest of the file, or an empty text when it failed.
std::string sha1sum_of(const std::filesystem::path& path) {
  const std::string command = "sha1sum '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  if (pclose(pipe) != 0 || !read) return {};
  const std::string text(line);
  return text.size() >= 40 ? text.substr(0, 40) : std::string();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tw-fingerprint-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path image_path = dir / "image.bin";
  int status = 0;
  const std::optional<WrittenDigests> written = write_image(image_path);
  if (!written) {
    std::fprintf(stderr, "could not write %s\n", image_path.c_str());
    status = 1;
  } else if (const char* flip = std::getenv("TW_BENCH_FINGERPRINT_FLIP");
             flip != nullptr && !flip_byte(image_path, std::strtoull(flip, nullptr, 10))) {
    std::fprintf(stderr, "could not flip byte %s of %s\n", flip, image_path.c_str());
    status = 1;
  } else {
    auto image = tw::core::disc::DiscImage::open(image_path);
    const double mb = static_cast<double>(image->size()) / 1e6;
    // The first run of sha1sum warms the page cache for both.
    const std::string theirs_first = sha1sum_of(image_path);
    if (theirs_first.empty()) {
      std::fprintf(stderr, "sha1sum could not read %s\n", image_path.c_str());
      status = 1;
    }

    // Best of three each, alternating, so both see the same cache state.
    double best_ours = 1e9, best_theirs = 1e9;
    for (int round = 0; round < tw::bench::rounds(3) && status == 0; ++round) {
      auto start = std::chrono::steady_clock::now();
      auto id = tw::core::identity::identify_disc(*image, [](const tw::core::progress::DownloadEvent&) {});
      best_ours = std::min(best_ours, seconds_since(start));
      if (!id) {
        std::fprintf(stderr, "%s\n", id.error().message().c_str());
        status = 1;
        break;
      }
      start = std::chrono::steady_clock::now();
      const std::string theirs = sha1sum_of(image_path);
      best_theirs = std::min(best_theirs, seconds_since(start));
      if (id->sha1 != theirs || id->sha1 != written->sha1 || id->crc32 != written->crc32) {
        std::fprintf(stderr,
                     "the digests disagree: identify_disc read crc32 %s sha1 %s, sha1sum %s, "
                     "and the bytes written have crc32 %s sha1 %s\n",
                     id->crc32.c_str(), id->sha1.c_str(), theirs.empty() ? "failed" : theirs.c_str(),
                     written->crc32.c_str(), written->sha1.c_str());
        status = 1;
      }
    }
    if (status == 0) {
      const double ratio = best_ours / best_theirs;
      std::printf("image          %.0f MB (crc32 %s, sha1 %s: identify_disc, sha1sum and the bytes written agree)\n",
                  mb, written->crc32.c_str(), written->sha1.c_str());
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
