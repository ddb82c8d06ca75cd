// Writing and applying the BPS patch of a CD-sized build: a ~700 MB image with
// a few edited regions and an appended tail, made in a temporary folder and
// deleted afterwards. Prints MB/s of target for each stage, and the apply to a
// file as a multiple of a flushed copy of the target (best of each), goal at
// most 1 x.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "copy_file.hpp"
#include "run_timing.hpp"
#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/build_patch.hpp"
#include "tw-core/bps/file_sink.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/output_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tw::core;

constexpr std::uint64_t kSector = 2352;
// The division rounds down to whole sectors: 700,000,000 / 2352 gives 297,619 sectors, or
// 699,999,888 bytes, and 7,000,000 gives 2,976.
const std::uint64_t kSourceSectors = tw::bench::sized<std::uint64_t>(700'000'000, 7'000'000) / kSector;
const std::uint64_t kAppendedSectors = tw::bench::sized<std::uint64_t>(8'000, 80);  // about 19 MB

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lets apply_bps read the source image from disk through the BpsSource interface. Each failed read
// comes back as the same error text, whatever its cause.
class FileSource final : public bps::BpsSource {
 public:
  explicit FileSource(const platform::RandomAccessFile& file) : file_(file) {}
  bps::BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!file_.read_at(offset, out)) return std::unexpected("source read failed");
    return {};
  }

 private:
  // Borrowed, not owned: the file must outlive this object. run() declares source_file before src,
  // so src is destroyed first.
  const platform::RandomAccessFile& file_;
};

// A stream that did not open is already in a failed state, so write does nothing and the result is
// false without a separate check.
bool write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Returns 0, or 1 as soon as a step fails. It may leave files in dir at that point, because main
// deletes the whole folder afterwards.
int run(const fs::path& dir) {
  // The fixed seed gives the same images in each run of the same size. Adding or reordering draws
  // changes the bytes that come after them, and with them the patch.
  std::mt19937_64 rng(7001);
  Bytes source(kSourceSectors * kSector);
  // Fills eight bytes per draw. A sector of 2352 bytes is 294 such words, so no tail is left
  // unfilled.
  for (std::size_t i = 0; i + 8 <= source.size(); i += 8) {
    const std::uint64_t w = rng();
    std::memcpy(source.data() + i, &w, 8);
  }
  Bytes target = source;
  for (int k = 0; k < 12; ++k) {  // edited regions of up to 256 KiB
    // The start stays more than 256 KiB before the end and len is at most 256 KiB, so at + i can't
    // run past the target. This needs a source larger than 256 KiB; the small size, about 7 MB,
    // is. Regions may overlap.
    const std::uint64_t at = rng() % (source.size() - (1u << 18));
    const std::uint64_t len = 1 + rng() % (1u << 18);
    for (std::uint64_t i = 0; i < len; ++i) target[at + i] = static_cast<std::uint8_t>(rng());
  }
  // The span looks into source, which no longer changes. A span into target would dangle once the
  // inserts below make it grow.
  const ByteSpan last(source.data() + source.size() - kSector, kSector);
  for (std::uint64_t s = 0; s < kAppendedSectors; ++s) {
    if (s % 2 == 0) {  // filler-like: the source's last sector with its own header
      target.insert(target.end(), last.begin(), last.end());
      // Byte 14 of the sector just appended gets the low byte of s. Only even s come here, so the
      // values run 0, 2, up to 254 and start again at s = 256.
      target[target.size() - kSector + 14] = static_cast<std::uint8_t>(s);
    } else {
      for (std::uint64_t i = 0; i < kSector; ++i) target.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  const fs::path source_path = dir / "source.bin";
  const fs::path target_path = dir / "target.bin";
  if (!write_file(source_path, source) || !write_file(target_path, target)) {
    std::fprintf(stderr, "could not write the images\n");
    return 1;
  }
  const double mb = static_cast<double>(target.size()) / 1e6;
  std::printf("image          %.0f MB source, %.0f MB target\n", static_cast<double>(source.size()) / 1e6, mb);

  // The plan gives the sector counts before and after the build and an empty item list, so it says
  // nothing of the edited regions.
  const bps::PatchPlan plan{static_cast<std::uint32_t>(kSourceSectors),
                            static_cast<std::uint32_t>(kSourceSectors + kAppendedSectors), {}};
  // Nothing here sets the flag; the calls below take it, and no run is cancelled.
  std::atomic<bool> cancel{false};
  auto start = std::chrono::steady_clock::now();
  auto made = bps::make_build_bps(source_path, target_path, {}, plan, cancel, {});
  const double t_make = seconds_since(start);
  if (!made) {
    std::fprintf(stderr, "%s: %s\n", made.error().code.c_str(), made.error().message.c_str());
    return 1;
  }
  std::printf("make_build_bps %.3f s  %.0f MB/s (write + replay; patch %zu bytes, %llu new)\n", t_make, mb / t_make,
              made->patch.size(), static_cast<unsigned long long>(made->literal));

  // The apply to a file against a flushed copy of the target, run by turns
  // (after a sync, so no run pays for the last one's writeback); the best and
  // the median of each.
  auto source_file = platform::RandomAccessFile::open(source_path);
  if (!source_file) return 1;
  FileSource src(*source_file);
  std::vector<double> apply_s;
  std::vector<double> copy_s;
  for (int round = 0; round < tw::bench::rounds(5); ++round) {
    ::sync();
    start = std::chrono::steady_clock::now();
    if (!tw::bench::copy_file(target_path, dir / "copy.bin", true)) {
      std::fprintf(stderr, "copy failed\n");
      return 1;
    }
    copy_s.push_back(seconds_since(start));
    fs::remove(dir / "copy.bin");
    ::sync();
    // The output file and both digests are made before the clock is started again, so the apply's
    // time doesn't include creating them.
    auto out_file = platform::OutputFile::create(dir / "out.bin");
    if (!out_file) return 1;
    digest::Sha1 sha1;
    digest::Crc32 crc;
    start = std::chrono::steady_clock::now();
    {
      // The block ends the sink's life before the time is taken, so its destruction counts towards
      // the apply, and before out.bin is removed.
      bps::FileSink sink(std::move(*out_file), dir / "out.bin", sha1, crc, {});
      auto streamed = bps::apply_bps(made->patch, cancel, src, sink);
      // The order matters: finish() runs only if the apply succeeded, and the CRC is read only
      // after finish(). Comparing it with the CRC in the build's result keeps a quick but wrong
      // output from counting as a run.
      if (!streamed || !sink.finish().has_value() || crc.value() != made->target_crc32) {
        std::fprintf(stderr, "streaming apply failed\n");
        return 1;
      }
    }
    apply_s.push_back(seconds_since(start));
    fs::remove(dir / "out.bin");
  }
  // Takes its vector by value because it sorts it. The list must not be empty, so at least one
  // round has to run. Five times give v[2] as the median; an even count gives the upper of the
  // middle two.
  const auto best_and_median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair{v.front(), v[v.size() / 2]};
  };
  const auto [apply_best, apply_median] = best_and_median(apply_s);
  const auto [copy_best, copy_median] = best_and_median(copy_s);
  std::printf("apply_bps      %.3f s  %.0f MB/s best, %.0f MB/s median (to a file, with SHA-1 and CRC-32)\n",
              apply_best, mb / apply_best, mb / apply_median);
  std::printf("flushed copy   %.3f s  %.0f MB/s best, %.0f MB/s median\n", copy_best, mb / copy_best,
              mb / copy_median);
  // Below 1 the apply is the faster: 2.0 s against a copy of 2.5 s prints 0.80 x.
  std::printf("bps apply %.2f x (best; median %.2f x) a flushed copy of the target, %.0f MB/s; goal at most 1 x\n",
              apply_best / copy_best, apply_median / copy_median, mb / apply_best);
  tw::bench::judge_goal(apply_best / copy_best <= 1, "bps apply no slower than a flushed copy");

  start = std::chrono::steady_clock::now();
  auto in_memory = bps::apply_bps_in_memory(made->patch, source);
  const double t_memory = seconds_since(start);
  // The comparison with the target comes after the clock is read, so it adds nothing to the time.
  if (!in_memory || *in_memory != target) {
    std::fprintf(stderr, "in-memory apply failed\n");
    return 1;
  }
  std::printf("in memory      %.3f s  %.0f MB/s (source CRC, apply, target CRC)\n", t_memory, mb / t_memory);
  return 0;
}

}  // namespace

int main() {
  // The random number keeps runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("tw-bps-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const int status = run(dir);
  std::error_code ec;
  // With an error code, remove_all doesn't throw when a file can't be deleted, and the bench's own
  // status is still returned.
  fs::remove_all(dir, ec);
  return status;
}
