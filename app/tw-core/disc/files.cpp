/*
 * Puts bytes on disk so that a target keeps its old contents until a finished, flushed temporary
 * file is renamed over it, and formats UTC times. The stamp feeds the temporary path, which both
 * the single-file and the several-file writer use. The several-file writer runs in phases: write
 * the temporaries, flush them as a batch, rename, then flush the folders. Errors carry the
 * caller's target rather than the temporary name. The time helpers split seconds into days and a
 * rest and turn the days into a calendar date.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::disc {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Counts from 1 March of year 0, so the leap day falls at the end of a counted year and the date
// follows from plain divisions. Day 0 becomes 719468: era 4, day 135080 of that era, year 369 in
// it, day 306 of the March-based year, month index 10, which is 1 January, and the year moves from
// 1969 to 1970.
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  // Division truncates toward zero, so a negative day is shifted first to land in the earlier
  // 400-year era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {m <= 2 ? y + 1 : y, m, d};
}

}  // namespace

std::string atomic_temp_stamp() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // The mask and the padding give exactly four hex digits: process id 70000 (0x11170) ends the
  // stamp with 1170.
  return fmt::format("{}{:04x}", nanos < 0 ? 0 : nanos, platform::process_id() & 0xFFFFu);
}

std::filesystem::path atomic_temp_path(const std::filesystem::path& target, std::string_view stamp) {
  std::filesystem::path temp = target;
  temp.replace_extension(fmt::format("tmp-{}", stamp));
  // A target whose name the file system just takes still gets a temporary
  // name it takes: the stem is cut (never inside a UTF-8 character).
  const std::string name = temp.filename().string();
  if (name.size() > kMaxFileNameBytes) {
    const std::string tail = "." + fmt::format("tmp-{}", stamp);
    // A 23-character stamp makes a 28-byte tail and leaves 227 bytes of stem. The comparison keeps
    // the unsigned subtraction from wrapping when the tail alone fills the limit. The loop then
    // steps back while the first dropped byte is a UTF-8 continuation byte.
    std::size_t keep = kMaxFileNameBytes > tail.size() ? kMaxFileNameBytes - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    temp.replace_filename(name.substr(0, keep) + tail);
  }
  return temp;
}

Result<void> write_file_atomic(const std::filesystem::path& target, ByteSpan bytes) {
  const std::filesystem::path temp = atomic_temp_path(target, atomic_temp_stamp());
  // A failed write (a full disk) or rename leaves no temporary file behind.
  auto drop_temp = [&temp] {
    // This overload reports through the code instead of throwing, so a failed removal can't
    // replace the error being returned.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  // Failures name the file the caller asked for: the temporary file is this
  // function's own affair.
  if (auto w = platform::write_file_durable(temp, bytes); !w) {
    drop_temp();
    return std::unexpected(CoreError::io_write(target, w.error()));
  }
  if (auto r = platform::rename_over(temp, target); !r) {
    // A rename that happened but whose folder didn't flush has no temporary left.
    drop_temp();
    return std::unexpected(CoreError::io_write(target, r.error()));
  }
  return {};
}

Result<void> write_files_atomic(std::span<const FileToWrite> files) {
  if (files.empty()) return {};
  struct Open {
    std::filesystem::path folder;
    platform::HeldFolder held;
  };
  std::vector<Open> folders;  // one per distinct folder
  // Indices rather than pointers, since growing the folder list moves its elements.
  std::vector<std::size_t> folder_of(files.size());
  std::vector<platform::PendingFile> pending;
  pending.reserve(files.size());
  platform::FlushBatch temps;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path& target = files[i].target;
    const auto fail = [&](const std::error_code& error) { return std::unexpected(CoreError::io_write(target, error)); };
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent path; it means the current folder.
    if (folder.empty()) folder = ".";
    auto known = std::find_if(folders.begin(), folders.end(), [&](const Open& f) { return f.folder == folder; });
    if (known == folders.end()) {
      auto held = platform::HeldFolder::open(folder, {}, false);
      if (!held) return fail(held.error());
      folders.push_back(Open{folder, std::move(*held)});
      known = folders.end() - 1;
    }
    folder_of[i] = static_cast<std::size_t>(known - folders.begin());
    const std::string name = target.filename().string();
    auto written = platform::PendingFile::write(known->held, name, atomic_temp_path(name, atomic_temp_stamp()).native(),
                                                files[i].bytes);
    if (!written) return fail(written.error());
    if (auto a = temps.add(*written); !a) return fail(a.error());
    pending.push_back(std::move(*written));
  }
  if (auto f = temps.run(); !f) return std::unexpected(CoreError::io_write(files.front().target, f.error()));
  // Renamed in order; the folders of all but the last flushed before the last.
  const auto put_in_place = [&](std::size_t from, std::size_t to) -> Result<void> {
    platform::FlushBatch renamed;
    // Starts afresh in each pass, so the last file's folder is flushed again even when the first
    // pass flushed it.
    std::vector<bool> added(folders.size(), false);
    for (std::size_t i = from; i < to; ++i) {
      const auto fail = [&](const std::error_code& error) {
        return std::unexpected(CoreError::io_write(files[i].target, error));
      };
      if (auto r = pending[i].put_in_place(); !r) return fail(r.error());
      if (!added[folder_of[i]]) {
        added[folder_of[i]] = true;
        if (auto a = renamed.add(folders[folder_of[i]].held); !a) return fail(a.error());
      }
    }
    if (auto f = renamed.run(); !f) return std::unexpected(CoreError::io_write(files[to - 1].target, f.error()));
    return {};
  };
  // Three files go as 0 to 2, then 2 to 3. A single file must skip the first pass: its range would
  // be empty, and to - 1 would wrap.
  if (files.size() > 1) {
    if (auto r = put_in_place(0, files.size() - 1); !r) return r;
  }
  return put_in_place(files.size() - 1, files.size());
}

std::string format_utc_iso8601(std::int64_t seconds) {
  // Clamped before dividing, as a negative remainder would give negative hours, minutes and
  // seconds.
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  const CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day, rest / 3600,
                     rest / 60 % 60, rest % 60);
}

std::string now_utc_iso8601() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return format_utc_iso8601(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace tw::core::disc
