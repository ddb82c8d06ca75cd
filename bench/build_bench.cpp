// A full-size build: a 185,985-sector image generated at run time, one file
// edited in place and one relocated past sector 185985. Prints MB/s of the
// write, read-back and patch stages and the whole build against a plain copy,
// that copy timed both as `cp` leaves it and flushed like the build's image.
// The whole build is also run as the editor runs it (run_build: record,
// snapshot hook, image, read-back, patch, cue and notes), and its time is
// set against `cp` + `sync` of the same image, both reaching storage.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <algorithm>

#include "run_timing.hpp"
#include "tw-core/bps/build_patch.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/build/verify.hpp"
#include "tw-core/build/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

using namespace tw::core;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

Bytes filled(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

bool zero_sector(const std::filesystem::path& image, unsigned long lba) {
  std::FILE* f = std::fopen(image.c_str(), "r+b");
  const std::string zeros(2352, '\0');
  const bool done = f != nullptr && std::fseek(f, static_cast<long>(lba * 2352), SEEK_SET) == 0 &&
                    std::fwrite(zeros.data(), 1, zeros.size(), f) == zeros.size();
  if (f != nullptr) std::fclose(f);
  if (!done) std::fprintf(stderr, "sector %lu of %s could not be zeroed\n", lba, image.c_str());
  return done;
}

}  // namespace

int main() {
  testing::TempDir tmp;
  auto built = testing::DiscBuilder(release::ReleaseId::Usa)
                   .file("sys/3", filled(64 * 2048, 1))
                   .file("npc/0", filled(40 * 2048, 2))
                   .total_sectors(build::kRelocationStart)
                   .force_crc32(release::release_info(release::ReleaseId::Usa).crc32)
                   .build();
  auto written = built.write(tmp.path(), "retail");
  // TW_BENCH_BUILD_ZERO_SECTOR=<lba> zeroes one sector of the source image
  // (16, its volume descriptor): the bench must stop and say why.
  if (const char* zero = std::getenv("TW_BENCH_BUILD_ZERO_SECTOR"); zero != nullptr && *zero != '\0') {
    if (!zero_sector(written.bin, std::strtoul(zero, nullptr, 10))) return 1;
  }
  // Each read stops at its own fault: a later one reads what the earlier one gave.
  const auto unreadable = [&](const char* what, const CoreError& error) {
    std::fprintf(stderr, "The source image %s can't be built from: its %s doesn't read (%s).\n",
                 written.bin.string().c_str(), what, error.message().c_str());
    return 1;
  };
  auto image = disc::DiscImage::open(written.bin);
  if (!image) return unreadable("image", image.error());
  auto volume = iso9660::read_pvd(*image);
  if (!volume) return unreadable("volume descriptor", volume.error());
  auto exe = release::open_release(*image);
  if (!exe) return unreadable("boot program", exe.error());
  auto table = fs::read_file_table(*exe, image->sector_count());
  if (!table) return unreadable("file table", table.error());
  fs::OpenDisc disc{std::move(*image), *volume, std::move(*exe), std::make_shared<const fs::FileTable>(std::move(*table)),
                    std::nullopt};
  const double mb = static_cast<double>(disc.image.size()) / 1e6;

  // The copy baseline, twice: as `cp` leaves it (in the page cache only) and
  // flushed to storage the way the build must leave its image.
  auto copy = [&](const std::string& name, bool flush) {
    const auto out = (tmp / name).string();
    std::string cmd = "cp '" + written.bin.string() + "' '" + out + "'";
    if (flush) cmd += " && sync '" + out + "'";
    auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::exit(1);
    return seconds_since(start);
  };
  // The best of three: the anchor is the storage's speed, not its hiccups.
  double cp_sync = copy("copy-synced.bin", true);
  for (int i = 1; i < tw::bench::rounds(3); ++i) {
    std::filesystem::remove(tmp / "copy-synced.bin");
    cp_sync = std::min(cp_sync, copy("copy-synced.bin", true));
  }
  const double cp = copy("copy.bin", false);
  std::filesystem::remove(tmp / "copy.bin");
  std::filesystem::remove(tmp / "copy-synced.bin");

  std::vector<build::StagedFile> staged = {
      {"sys/3", std::nullopt, std::make_shared<const Bytes>(filled(64 * 2048, 9))},
      {"npc/0", std::nullopt, std::make_shared<const Bytes>(filled(90 * 2048, 8))}};
  build::PlanOptions options;
  options.postgap = true;
  build::BuildPlan plan = build::compute_build_plan(disc, staged, options);
  std::atomic<bool> cancel{false};
  const auto work = tmp / "work.bin";

  // The stages one by one, each with the flush to storage running beside it
  // (the build also makes the patch beside the read-back).
  auto t0 = Clock::now();
  auto result = build::copy_and_write_plan(disc, plan, staged, work, cancel, {}, /*flush=*/false);
  const double write = seconds_since(t0);
  if (!result) return std::fprintf(stderr, "write: %s\n", result.error().message.c_str()), 1;
  auto flushed = std::async(std::launch::async, [&] { return build::flush_build_image(work); });
  auto t1 = Clock::now();
  auto check = build::verify_build_image(work, disc, plan, staged, *result, cancel, {});
  const double verify = seconds_since(t1);
  if (!check) return std::fprintf(stderr, "verify: %s\n", check.error().message.c_str()), 1;
  bps::PatchPlan pp{plan.source_sectors, plan.new_volume, {}};
  for (const auto& i : plan.items) {
    pp.items.push_back({i.included, static_cast<bps::PlanVerdict>(i.verdict), i.new_lba, i.lba, i.alloc, i.need, i.chunk});
  }
  auto t2 = Clock::now();
  auto patch = bps::make_build_bps(written.bin, work, {}, pp, cancel, {});
  const double bps_time = seconds_since(t2);
  if (!patch) return std::fprintf(stderr, "patch: %s\n", patch.error().message.c_str()), 1;
  if (auto f = flushed.get(); !f) return std::fprintf(stderr, "flush: %s\n", f.error().message.c_str()), 1;
  std::filesystem::remove(work);

  // The whole build as the editor runs it, with a sink that counts records.
  build::BuildProject project;
  project.folder = tmp / "project";
  project.name = "Bench";
  project.create_snapshot = [](std::string_view, std::string_view) -> Result<std::string> { return "snap"; };
  const identity::DiscIdentity id{digest::crc32_hex(release::release_info(release::ReleaseId::Usa).crc32),
                                  std::string(40, '0'), disc.image.size(), disc.image.sector_count(), true,
                                  release::ReleaseId::Usa, false};
  std::uint64_t records = 0;
  const progress::ProgressSink count = [&records](const progress::DownloadEvent&) { ++records; };
  double run = 0;
  for (int i = 0; i < tw::bench::rounds(3); ++i) {
    build::BuildRequest request{"bench", true, true, true, {}, std::nullopt, std::nullopt};
    auto t = Clock::now();
    build::BuildRecord record = build::run_build(project, disc, id, staged, request, std::nullopt, cancel, count);
    const double took = seconds_since(t);
    if (record.status != "built") {
      return std::fprintf(stderr, "run_build: %s\n", record.error ? record.error->message.c_str() : "?"), 1;
    }
    run = i == 0 ? took : std::min(run, took);
    std::filesystem::remove_all(project.folder / "builds");
  }

  std::printf("image %.1f MB, relocated to LBA %u\n", mb, plan.items.back().new_lba.value_or(0));
  std::printf("cp (page cache only, not flushed)   %7.3f s  %8.1f MB/s\n", cp, mb / cp);
  std::printf("cp + sync of the copy               %7.3f s  %8.1f MB/s\n", cp_sync, mb / cp_sync);
  std::printf("stage: copy + write files           %7.3f s  %8.1f MB/s\n", write, mb / write);
  std::printf("stage: read-back                    %7.3f s  %8.1f MB/s\n", verify, mb / verify);
  std::printf("stage: patch + replay               %7.3f s  %8.1f MB/s\n", bps_time, mb / bps_time);
  std::printf("whole build (image + patch, flushed)%7.3f s  %8.1f MB/s, %llu progress records\n", run, mb / run,
              static_cast<unsigned long long>(records / 3));
  std::printf("whole build / cp + sync       = %.2f (goal <= 2.5)\n", run / cp_sync);
  tw::bench::judge_goal(run / cp_sync <= 2.5, "whole build within 2.5 x cp + sync");
  std::printf("whole build / cp (unflushed)  = %.2f\n", run / cp);
  return 0;
}
