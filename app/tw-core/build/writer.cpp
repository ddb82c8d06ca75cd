/*
 * Carries out a build plan on a WriteTarget, which is either an image file or an in-memory map of
 * changed sectors laid over the open disc. Data files go first, then the executable's sectors,
 * then the padding and volume descriptor; that last stage reads where the target ends, so it must
 * follow the writes that can move the end. Each planned sector is made whole in memory, compared
 * with what the target holds and written only when it differs. The stages add to one shared
 * result, and the first error stops the run with earlier writes left in the target.
 */
#include "tw-core/build/writer.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "tw-core/build/helpers.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/platform/output_file.hpp"

namespace tw::core::build {

namespace {

using cdrom::RawSector;

// End-of-record and end-of-file bits of the submode byte. write_files clears both in the subheader
// it gives to the sectors before a relocated file's last one.
constexpr std::uint8_t kSubmodeEor = 0x01;
constexpr std::uint8_t kSubmodeEof = 0x80;
constexpr std::array<std::uint8_t, 12> kSync = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

void send(const progress::ProgressSink& sink, progress::DownloadEvent event) {
  if (sink) sink(event);
}

// Looks only at the last span, so neighbours join only when they arrive in rising order: {100, 5}
// then {105, 3} becomes {100, 8}, while {95, 5} after that stays a span of its own.
void merge_span(std::vector<Span>& spans, Span span) {
  if (!spans.empty() && spans.back().lba + spans.back().sectors == span.lba) {
    spans.back().sectors += span.sectors;
  } else {
    spans.push_back(span);
  }
}

BuildResult<void> disc_error(const CoreError& e) { return std::unexpected(build_error_from_core_error(e)); }

// The source image copied block by block into `output` (made or emptied),
// each failure with the system's own reason: a full disk is "No space left
// on device" (a library copy tells every failed write as an I/O error).
BuildResult<void> copy_image(const std::filesystem::path& source, const std::filesystem::path& output,
                             std::uint64_t size, const std::atomic<bool>& cancel) {
  constexpr std::size_t kBlock = 4u << 20;
  auto in = platform::RandomAccessFile::open(source);
  if (!in) return std::unexpected(build_io_error(source, in.error()));
  auto out = platform::OutputFile::create(output);
  if (!out) return std::unexpected(build_io_error(output, out.error()));
  // No larger than the image itself; a size of 0 gives an empty block and the loop below doesn't
  // run.
  Bytes block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size)));
  for (std::uint64_t at = 0; at < size;) {
    if (cancel.load()) return std::unexpected(build_cancelled());
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    const std::span<std::uint8_t> part(block.data(), n);
    if (auto read = in->read_at(at, part); !read) {
      // The end of the file is told apart from a system error because it has no system reason to
      // show: the source is shorter than the size the caller gave.
      if (read.error().end_of_file) {
        return std::unexpected(BuildError{"BUILD_COPY_SHORT", fmt::format("the source ended at {} bytes, not {}", at, size),
                                          std::nullopt});
      }
      return std::unexpected(build_io_error(source, read.error().error));
    }
    if (auto put = out->append(part); !put) return std::unexpected(build_io_error(output, put.error()));
    at += n;
  }
  return {};
}

// Sync and header of `lba`, then the subheader twice, the data and Form 1 EDC/ECC.
RawSector build_form1(std::uint32_t lba, std::span<const std::uint8_t, 4> subheader, ByteSpan data) {
  // encode_mode2_sector picks the layout from the Form 2 bit, so a subheader taken from a Form 2
  // sector must lose it here, or the sector would come out without Form 1 EDC and parity.
  const std::array<std::uint8_t, 4> form1_sub{subheader[0], subheader[1],
                                              static_cast<std::uint8_t>(subheader[2] & ~cdrom::kSubmodeForm2),
                                              subheader[3]};
  // Starts as zeros, so data shorter than 2048 bytes is padded. Two subheaders and the data fill
  // 2056 of the 2336 bytes; the encoder fills the other 280 with EDC and parity. The caller must
  // pass at most 2048 bytes.
  std::array<std::uint8_t, cdrom::kPayloadSize> payload{};
  std::copy(form1_sub.begin(), form1_sub.end(), payload.begin());
  std::copy(form1_sub.begin(), form1_sub.end(), payload.begin() + 4);
  std::copy(data.begin(), data.end(), payload.begin() + 8);
  return cdrom::encode_mode2_sector(lba, payload);
}

// The old sector's sync, header and subheader kept; new data with fresh EDC/ECC.
BuildResult<RawSector> rewrite_sector(const WriteTarget& target, std::uint32_t lba, ByteSpan data) {
  // Reads from the target, not the source disc, so a sector changed earlier in the same run is
  // seen in its new state. The result has two layers: an error when the read failed, and an empty
  // optional when the sector lies past the end.
  auto old = target.read_sector(lba);
  if (!old) return std::unexpected(old.error());
  if (!*old) return std::unexpected(BuildError{"BUILD_PAST_END", fmt::format("sector {} is past the end of the image", lba), std::nullopt});
  const RawSector& o = **old;
  if (!std::equal(kSync.begin(), kSync.end(), o.begin())) {
    return std::unexpected(BuildError{"BUILD_BAD_SECTOR", fmt::format("sector {} has no Mode 2 sync pattern", lba), std::nullopt});
  }
  if (o[cdrom::kSubmodeOffset] & cdrom::kSubmodeForm2) {
    return std::unexpected(BuildError{"BUILD_FORM2_TARGET",
                                      fmt::format("sector {} is a Form 2 sector, which the writer can't produce", lba),
                                      std::nullopt});
  }
  RawSector s = o;
  // Clears the old data, EDC and parity together, so that data shorter than the sector is followed
  // by zeros and not by what was there before.
  std::fill(s.begin() + cdrom::kUserDataOffset, s.end(), 0);
  std::copy(data.begin(), data.end(), s.begin() + cdrom::kUserDataOffset);
  // encode over the kept subheader recomputes EDC and parity; the header stays the old one.
  std::array<std::uint8_t, cdrom::kPayloadSize> payload{};
  std::copy(s.begin() + cdrom::kSubheaderOffset, s.end(), payload.begin());
  RawSector encoded = cdrom::encode_mode2_sector(lba, payload);
  // Putting the old 16 bytes back after encoding leaves the codes valid: the EDC starts at the
  // subheader, and the parity reads the address and mode bytes as zero.
  std::copy(o.begin(), o.begin() + 16, encoded.begin());
  return encoded;
}

// Holds references to the caller's objects, so it must not outlive the call that made it. The
// three write_ methods share `result`: write_exe extends the spans left by write_files, and
// write_volume inserts into them.
struct Writer {
  WriteTarget& target;
  const fs::OpenDisc& disc;
  const BuildPlan& plan;
  const std::vector<StagedFile>& staged;
  const std::atomic<bool>& cancel;
  const progress::ProgressSink& progress;
  WriteResult result;

  // Writes when the target lacks the bytes; true when it wrote.
  BuildResult<bool> put(std::uint32_t lba, const RawSector& sector) {
    auto current = target.read_sector(lba);
    if (!current) return std::unexpected(current.error());
    if (*current && **current == sector) return false;
    // Sectors between the end and `lba` are filled first, so the image has no hole: with the end
    // at 1000, a write to 1003 first puts blanks at 1000 to 1002. Without them an overlay would
    // ask the disc for sectors it doesn't have. These blanks aren't counted as changed.
    for (std::uint32_t gap = target.end(); gap < lba; ++gap) {
      if (auto w = target.write_sector(gap, cdrom::blank_mode2_sector(gap)); !w) return std::unexpected(w.error());
    }
    if (auto w = target.write_sector(lba, sector); !w) return std::unexpected(w.error());
    return true;
  }

  // Read from the source disc, so a relocated file gets its original subheader even if another
  // file has already been written over its old place.
  BuildResult<std::array<std::uint8_t, 4>> old_subheader(std::uint32_t lba) {
    auto raw = disc.image.read_raw_sector(lba);
    if (!raw) return std::unexpected(build_error_from_core_error(raw.error()));
    return std::array<std::uint8_t, 4>{(*raw)[16], (*raw)[17], (*raw)[18], (*raw)[19]};
  }

  BuildResult<void> write_files() {
    // The total must follow the same choice of sector count as the loop below, or `done` would not
    // meet it at the last sector. The executable is left out, as write_exe reports its own
    // progress.
    std::uint64_t total = 0;
    for (const PlanItem& i : plan.items) {
      if (!i.active() || i.id == "exe") continue;
      total += (i.verdict == Verdict::Relocate || i.raw) ? i.need : i.alloc;
    }
    std::uint64_t done = 0;
    std::uint32_t files = 0;
    for (const PlanItem& item : plan.items) {
      if (item.id == "exe") continue;
      PlanRecord row{item.id, "", item.bytes, Span{item.lba, item.alloc}, std::nullopt, item.entries, 0};
      if (!item.active()) {
        row.action = item.included ? "blocked" : "excluded";
        result.rows.push_back(std::move(row));
        continue;
      }
      // Matched by id; a plan made from a different set of staged files stops here, before this
      // item writes anything.
      const StagedFile* file = find_staged(staged, item.id);
      if (file == nullptr || !file->bytes) {
        return std::unexpected(BuildError{"BUILD_PLAN_STALE", fmt::format("{} is in the plan but not staged", item.id), std::nullopt});
      }
      const Bytes& bytes = *file->bytes;
      std::uint32_t start = item.lba;
      std::uint32_t count = item.alloc;
      // True when the sectors are built from scratch; false when each one must already exist in
      // the target and keeps its header and subheader.
      bool built_new = false;
      std::string suffix;
      if (item.verdict == Verdict::Relocate) {
        // The plan must have set new_lba for a Relocate item. Only `need` sectors are written at
        // the new place, whereas an in-place file rewrites its whole allocation.
        start = *item.new_lba;
        count = item.need;
        built_new = true;
        row.action = "relocate";
        suffix = " RELOCATED";
        row.to = Span{start, item.need};
      } else if (item.is_new_area()) {
        built_new = true;
        row.action = "newArea";
        suffix = " (new area)";
      } else if (item.chunk) {
        row.action = "chunk";
        suffix = " (world archive)";
      } else {
        row.action = "inPlace";
      }
      if (item.raw) count = item.need;

      // Subheaders for a file with no old sectors to copy from: 0x08 marks data, and 0x89 adds the
      // end-of-record and end-of-file bits for the last sector.
      std::array<std::uint8_t, 4> sub_first{0, 0, 0x08, 0};
      std::array<std::uint8_t, 4> sub_last{0, 0, 0x89, 0};
      if (built_new && item.verdict == Verdict::Relocate && item.alloc > 0 && !item.raw) {
        auto first = old_subheader(item.lba);
        if (!first) return std::unexpected(first.error());
        auto last = old_subheader(item.lba + item.alloc - 1);
        if (!last) return std::unexpected(last.error());
        // A one-sector file has the end bits in its first subheader too. Clearing them turns 0x89
        // into 0x08, so a file that now spans more sectors doesn't appear to end at its first; the
        // last sector keeps the old last subheader as it was.
        sub_first = *first;
        sub_first[2] &= static_cast<std::uint8_t>(~(kSubmodeEor | kSubmodeEof));
        sub_last = *last;
      }

      std::uint32_t changed = 0;
      for (std::uint32_t y = 0; y < count; ++y) {
        // Polled every 32 sectors, so a long file can be cancelled partway through.
        if (y % 32 == 0 && cancel.load()) return std::unexpected(build_cancelled());
        std::uint32_t lba = start + y;
        RawSector sector;
        // Raw items bring their own subheader in each piece, so the encoder adds only the sync,
        // header and codes. The staged bytes must hold `count` whole pieces, because subspan
        // doesn't check its range.
        if (item.raw) {
          sector = cdrom::encode_mode2_sector(
              lba, ByteSpan(bytes).subspan(std::size_t{y} * kMovieSectorBytes, kMovieSectorBytes));
        } else {
          // For 5000 bytes over 4 sectors, the first two get 2048 bytes, the third 904 and the
          // fourth an empty span, which becomes a sector of zeros. That is how the unused tail of
          // an allocation is cleared.
          std::size_t at = std::size_t{y} * 2048;
          ByteSpan data = at < bytes.size() ? ByteSpan(bytes).subspan(at, std::min<std::size_t>(2048, bytes.size() - at))
                                            : ByteSpan{};
          if (built_new) {
            sector = build_form1(lba, y + 1 == count ? sub_last : sub_first, data);
          } else {
            auto r = rewrite_sector(target, lba, data);
            if (!r) return std::unexpected(r.error());
            sector = *r;
          }
        }
        auto wrote = put(lba, sector);
        if (!wrote) return std::unexpected(wrote.error());
        if (*wrote) ++changed;
        ++done;
        // Sent every 16 sectors, and at the end so that the last report shows the full total.
        if (done % 16 == 0 || done == total) {
          send(progress, progress::Progress{kStepWrite, done, total, item.id});
        }
      }
      // Movie sectors are listed apart from data and not merged, so each movie keeps its own span.
      if (item.raw) {
        result.movie_spans.push_back(Span{start, count});
      } else {
        merge_span(result.data_spans, Span{start, count});
      }
      result.sectors_encoded += count;
      result.sectors_changed += changed;
      result.log.push_back(fmt::format("wrote {} {} bytes over {} sector(s) at LBA {}{}, {} changed", item.id,
                                       item.bytes, count, start, suffix, changed));
      row.sectors_changed = changed;
      result.rows.push_back(std::move(row));
      ++files;
    }
    send(progress, progress::StepDone{kStepWrite, fmt::format("{} file{} \xC2\xB7 {} sectors", files, plural_s(files),
                                                              with_commas(total))});
    return {};
  }

  // Writes only the sectors listed in plan.exe_sectors, taking their bytes from the complete new
  // executable. The repointed entries are just logged here; their bytes are expected to be in
  // new_exe already.
  BuildResult<void> write_exe() {
    for (const RepointedEntry& e : plan.exe_entries) {
      result.log.push_back(fmt::format("file table: {} (#{}) -> LBA {} ({} sectors)", e.id, e.global, e.lba, e.sectors));
    }
    const std::uint32_t n = static_cast<std::uint32_t>(plan.exe_sectors.size());
    std::uint32_t k = 0;
    for (std::uint32_t lba : plan.exe_sectors) {
      // Turns a disc position into an offset in the executable: with its start at LBA 24, sector
      // 26 begins at byte 4096. A listed LBA below the start would wrap the unsigned subtraction.
      std::size_t at = std::size_t{lba - disc.exe.lba} * 2048;
      const Bytes& exe = plan.new_exe;
      ByteSpan data = at < exe.size() ? ByteSpan(exe).subspan(at, std::min<std::size_t>(2048, exe.size() - at)) : ByteSpan{};
      auto sector = rewrite_sector(target, lba, data);
      if (!sector) return std::unexpected(sector.error());
      auto wrote = put(lba, *sector);
      if (!wrote) return std::unexpected(wrote.error());
      if (cancel.load()) return std::unexpected(build_cancelled());
      // One-sector spans join as they come: LBAs 24, 25 and 27 end up as {24, 2} and {27, 1}.
      merge_span(result.data_spans, Span{lba, 1});
      ++result.sectors_encoded;
      if (*wrote) {
        ++result.sectors_changed;
        ++result.exe_sectors_written;
      }
      send(progress, progress::Progress{kStepTable, ++k, n, std::nullopt});
    }
    // The row is added after the sectors are written, so a failed write leaves none. Its last
    // field is the planned count; the number that really differed is in exe_sectors_written.
    for (const PlanItem& item : plan.items) {
      if (item.id != "exe") continue;
      PlanRecord row{item.id, item.active() ? "exe" : (item.included ? "blocked" : "excluded"), item.bytes,
                     Span{disc.exe.lba, item.alloc}, std::nullopt, {}, item.active() ? item.need : 0};
      if (item.active()) result.log.push_back(fmt::format("wrote exe: {} sector(s) of SLUS_008.11 edited", item.need));
      result.rows.push_back(std::move(row));
    }
    if (!plan.exe_sectors.empty()) {
      auto texts = decimal_texts(plan.exe_sectors);
      result.log.push_back(fmt::format("wrote SLUS_008.11 sector(s) at LBA {}", fmt::join(texts, ", ")));
    }
    std::string detail = "unchanged";
    std::size_t entries = plan.exe_entries.size();
    if (entries > 0 || n > 0) {
      detail = fmt::format("{} entr{} \xC2\xB7 {} EXE sector{}", entries, entries == 1 ? "y" : "ies", n, plural_s(n));
    }
    send(progress, progress::StepDone{kStepTable, detail});
    return {};
  }

  BuildResult<void> write_volume() {
    if (cancel.load()) return std::unexpected(build_cancelled());
    if (target.end() < plan.new_volume) {
      // The postgap follows the last written sector: a relocation, or a
      // new-area slot that lies below the cursor's start.
      std::uint32_t first = std::max(plan.new_volume - plan.postgap, target.end());
      for (std::uint32_t lba = first; lba < plan.new_volume; ++lba) {
        auto w = put(lba, cdrom::blank_mode2_sector(lba));
        if (!w) return std::unexpected(w.error());
      }
      result.postgap = Span{first, plan.new_volume - first};
      result.log.push_back(fmt::format("postgap: {} sector(s) at LBA {}", plan.new_volume - first, first));
    }
    // The descriptor is rewritten only when the plan changes it: an image
    // holding sectors past its recorded volume keeps that volume size.
    const std::uint32_t from = plan.source_volume;
    const std::uint32_t to = plan.pvd_volume;
    if (plan.pvd_changed) {
      // The descriptor is sector 16, so the image needs at least 17 sectors to hold it.
      if (disc.image.sector_count() < 17) {
        return disc_error(CoreError::sector_out_of_range(iso9660::kPvdLba, disc.image.sector_count()));
      }
      auto pvd = disc.image.read_sectors(iso9660::kPvdLba, 0, 2048);
      if (!pvd) return disc_error(pvd.error());
      Bytes data = std::move(*pvd);
      // ISO 9660 stores the volume size twice, little-endian at byte 80 and big-endian at byte 84,
      // and both must agree. For 333000 (0x000514C8) the bytes are C8 14 05 00, then 00 05 14 C8.
      store_u32le(data.data() + 80, to);
      data[84] = static_cast<std::uint8_t>(to >> 24);
      data[85] = static_cast<std::uint8_t>(to >> 16);
      data[86] = static_cast<std::uint8_t>(to >> 8);
      data[87] = static_cast<std::uint8_t>(to);
      auto sector = rewrite_sector(target, iso9660::kPvdLba, data);
      if (!sector) return std::unexpected(sector.error());
      auto wrote = put(iso9660::kPvdLba, *sector);
      if (!wrote) return std::unexpected(wrote.error());
      // The descriptor sits far below every file, so it gets its own span in order.
      auto at = std::find_if(result.data_spans.begin(), result.data_spans.end(),
                             [](const Span& s) { return s.lba > iso9660::kPvdLba; });
      result.data_spans.insert(at, Span{iso9660::kPvdLba, 1});
      ++result.sectors_encoded;
      if (*wrote) ++result.sectors_changed;
      const std::uint32_t end = target.end();
      // Held at 0 when the image didn't grow, as the unsigned difference would wrap. 1000 added
      // sectors are 2.352 MB and show as +2.4 MB.
      const std::uint32_t grown = end > plan.source_sectors ? end - plan.source_sectors : 0;
      double mb = static_cast<double>(std::uint64_t{grown} * 2352) / 1000000.0;
      result.log.push_back(fmt::format("volume size: {} -> {} sectors (+{:.1f} MB)", from, to, mb));
      send(progress, progress::StepDone{kStepVolume, fmt::format("{} \xE2\x86\x92 {}", with_commas(from), with_commas(to))});
    } else {
      send(progress, progress::StepDone{kStepVolume, std::string("unchanged")});
    }
    result.volume_from = from;
    result.volume_to = to;
    return {};
  }
};

}  // namespace

// `end` is taken on trust from the caller and must be the number of whole sectors in the file,
// because reads and gap filling go by it.
WriteTarget WriteTarget::file(std::filesystem::path path, platform::ReadWriteFile handle, std::uint32_t end) {
  WriteTarget t;
  t.path_ = std::move(path);
  t.file_.emplace(std::move(handle));
  t.end_ = end;
  return t;
}

// Keeps a pointer to the disc, which must outlive the target. The disc is only read; writes go to
// the map.
WriteTarget WriteTarget::overlay(const fs::OpenDisc& disc) {
  WriteTarget t;
  t.disc_ = &disc;
  t.end_ = disc.image.sector_count();
  return t;
}

BuildResult<std::optional<cdrom::RawSector>> WriteTarget::read_sector(std::uint32_t lba) const {
  if (lba >= end_) return std::optional<RawSector>{};
  RawSector s;
  if (file_) {
    auto r = file_->read_at(std::uint64_t{lba} * cdrom::kSectorSize, s);
    if (!r) {
      return std::unexpected(build_io_error(path_, r.error().end_of_file ? std::string("unexpected end of file")
                                                                           : r.error().error.message()));
    }
    return std::optional<RawSector>{s};
  }
  // A sector written earlier hides the disc's own copy, so later stages read back what earlier
  // ones wrote.
  if (auto it = sectors_.find(lba); it != sectors_.end()) return std::optional<RawSector>{it->second};
  auto raw = disc_->image.read_raw_sector(lba);
  if (!raw) return std::unexpected(build_error_from_core_error(raw.error()));
  std::copy(raw->begin(), raw->end(), s.begin());
  return std::optional<RawSector>{s};
}

BuildResult<void> WriteTarget::write_sector(std::uint32_t lba, const cdrom::RawSector& sector) {
  if (file_) {
    auto w = file_->write_at(std::uint64_t{lba} * cdrom::kSectorSize, sector);
    if (!w) return std::unexpected(build_io_error(path_, w.error()));
  } else {
    sectors_[lba] = sector;
  }
  // The end only grows: writing sector 1003 makes it at least 1004. Holes are not filled at this
  // level; Writer::put does that before it calls here.
  end_ = std::max(end_, lba + 1);
  return {};
}

BuildResult<void> WriteTarget::flush() {
  // An overlay has nothing on disk to sync, so this succeeds at once.
  if (!file_) return {};
  auto s = file_->sync();
  if (!s) return std::unexpected(build_io_error(path_, s.error()));
  return {};
}

// A linear search that returns the first match when ids repeat. The pointer refers into the
// caller's vector and is good only while that stays unchanged.
const StagedFile* find_staged(const std::vector<StagedFile>& staged, std::string_view id) {
  for (const StagedFile& f : staged) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

BuildResult<WriteResult> write_planned_files(WriteTarget& target, const fs::OpenDisc& disc, const BuildPlan& plan,
                                             const std::vector<StagedFile>& staged, const std::atomic<bool>& cancel,
                                             const progress::ProgressSink& progress) {
  Writer w{target, disc, plan, staged, cancel, progress, {}};
  if (auto r = w.write_files(); !r) return std::unexpected(r.error());
  if (auto r = w.write_exe(); !r) return std::unexpected(r.error());
  if (auto r = w.write_volume(); !r) return std::unexpected(r.error());
  // Moved explicitly, because a member of a local object isn't moved on return by itself. After an
  // error the collected log and rows are dropped with the Writer.
  return std::move(w.result);
}

BuildResult<WriteResult> copy_and_write_plan(const fs::OpenDisc& disc, const BuildPlan& plan,
                                             const std::vector<StagedFile>& staged,
                                             const std::filesystem::path& output, const std::atomic<bool>& cancel,
                                             const progress::ProgressSink& progress, bool flush) {
  const std::uint64_t source_size = disc.image.size();
  send(progress, progress::Progress{kStepCopy, 0, source_size, std::nullopt});
  if (auto copied = copy_image(disc.image.path(), output, source_size, cancel); !copied) {
    return std::unexpected(copied.error());
  }
  // copy_image has closed its own handles by now, so the finished copy is opened afresh for both
  // reading and writing.
  auto handle = platform::ReadWriteFile::open(output);
  if (!handle) return std::unexpected(build_io_error(output, handle.error()));
  auto size = handle->size();
  if (!size) return std::unexpected(build_io_error(output, size.error()));
  if (*size != source_size) {
    return std::unexpected(BuildError{"BUILD_COPY_SHORT", fmt::format("the copy is {} bytes, not {}", *size, source_size), std::nullopt});
  }
  if (cancel.load()) return std::unexpected(build_cancelled());
  // Integer division, so bytes after the last whole sector don't count towards the end.
  const std::uint32_t sectors = static_cast<std::uint32_t>(source_size / cdrom::kSectorSize);
  send(progress, progress::StepDone{kStepCopy, fmt::format("{} sectors", with_commas(sectors))});
  WriteTarget target = WriteTarget::file(output, std::move(*handle), sectors);
  auto result = write_planned_files(target, disc, plan, staged, cancel, progress);
  if (!result) return result;
  if (flush) {
    if (auto f = target.flush(); !f) return std::unexpected(f.error());
  }
  return result;
}

// Opens a handle of its own, so the caller needs only the path once copy_and_write_plan has
// returned and closed its file.
BuildResult<void> flush_build_image(const std::filesystem::path& path) {
  auto handle = platform::ReadWriteFile::open(path);
  if (!handle) return std::unexpected(build_io_error(path, handle.error()));
  if (auto s = handle->sync(); !s) return std::unexpected(build_io_error(path, s.error()));
  return {};
}

BuildResult<SessionImage> run_session_build_plan(const fs::OpenDisc& disc, const BuildPlan& plan,
                                                 const std::vector<StagedFile>& staged) {
  // This run can't be cancelled and reports no progress: the flag stays false, and send skips the
  // empty sink.
  std::atomic<bool> never{false};
  WriteTarget target = WriteTarget::overlay(disc);
  auto result = write_planned_files(target, disc, plan, staged, never, {});
  if (!result) return std::unexpected(result.error());
  // The map is copied into the result, so the session image doesn't depend on the target, which
  // ends here.
  return SessionImage{target.overlay_sectors(), target.end()};
}

}  // namespace tw::core::build
