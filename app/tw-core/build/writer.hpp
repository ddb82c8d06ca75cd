#pragma once
// Carries out a build plan: copies the source image, writes the files, the
// executable's changed sectors and the volume size into the copy (or into an
// overlay in memory for the Play screen), re-encoding every sector it writes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/build/plan.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/platform/read_write_file.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::core::build {

template <class T>
using BuildResult = std::expected<T, BuildError>;

// Where the writer puts sectors: the copied image file, or an overlay over the open disc.
class WriteTarget {
 public:
  static WriteTarget file(std::filesystem::path path, platform::ReadWriteFile handle, std::uint32_t end);
  static WriteTarget overlay(const fs::OpenDisc& disc);

  std::uint32_t end() const { return end_; }
  // None when lba >= end.
  BuildResult<std::optional<cdrom::RawSector>> read_sector(std::uint32_t lba) const;
  BuildResult<void> write_sector(std::uint32_t lba, const cdrom::RawSector& sector);
  BuildResult<void> flush();

  const std::map<std::uint32_t, cdrom::RawSector>& overlay_sectors() const { return sectors_; }

 private:
  WriteTarget() = default;
  std::filesystem::path path_;
  std::optional<platform::ReadWriteFile> file_;
  const fs::OpenDisc* disc_ = nullptr;
  std::map<std::uint32_t, cdrom::RawSector> sectors_;
  std::uint32_t end_ = 0;
};

struct WriteResult {
  std::vector<std::string> log;
  std::vector<PlanRecord> rows;
  std::vector<Span> data_spans;
  std::vector<Span> movie_spans;
  std::optional<Span> postgap;
  std::uint32_t sectors_encoded = 0;
  std::uint32_t sectors_changed = 0;
  std::uint32_t exe_sectors_written = 0;
  std::uint32_t volume_from = 0;
  std::uint32_t volume_to = 0;
};

// Step 1 (copy) then steps 2 to 4 on the copy; the file is flushed on success
// unless `flush` is false, when the caller must flush_build_image before it
// trusts the file (the build overlaps that flush with the read-back).
BuildResult<WriteResult> copy_and_write_plan(const fs::OpenDisc& disc, const BuildPlan& plan,
                                             const std::vector<StagedFile>& staged,
                                             const std::filesystem::path& output, const std::atomic<bool>& cancel,
                                             const progress::ProgressSink& progress, bool flush = true);
// Forces a written image's data to storage.
BuildResult<void> flush_build_image(const std::filesystem::path& path);

// Steps 2 to 4 on any target.
BuildResult<WriteResult> write_planned_files(WriteTarget& target, const fs::OpenDisc& disc, const BuildPlan& plan,
                                             const std::vector<StagedFile>& staged, const std::atomic<bool>& cancel,
                                             const progress::ProgressSink& progress);

// The Play screen's image: the changed sectors by LBA and the final sector count.
struct SessionImage {
  std::map<std::uint32_t, cdrom::RawSector> sectors;
  std::uint32_t end = 0;
};
BuildResult<SessionImage> run_session_build_plan(const fs::OpenDisc& disc, const BuildPlan& plan,
                                                 const std::vector<StagedFile>& staged);

// The staged bytes of an id, or null.
const StagedFile* find_staged(const std::vector<StagedFile>& staged, std::string_view id);

}  // namespace tw::core::build
