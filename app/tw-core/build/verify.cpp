/*
 * Opens the written image afresh and compares it with the plan, the staged bytes and the writer's
 * own account of what it wrote. The checks go from file contents to sector coding, then to the
 * executable, its file table and the volume descriptor, and end with digests of the whole image.
 * The first mismatch or read error ends the run, so an ImageCheck comes back only when every step
 * has passed.
 */
#include "tw-core/build/verify.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tw-core/build/helpers.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"

namespace tw::core::build {

namespace {

// Shows bytes for an error message: 0A FF becomes "[0a, ff]".
std::string bytes_list(ByteSpan b) {
  std::vector<std::string> parts;
  for (std::uint8_t v : b) parts.push_back(fmt::format("{:02x}", v));
  return fmt::format("[{}]", fmt::join(parts, ", "));
}

BuildError core(const CoreError& e) { return build_error_from_core_error(e); }

}  // namespace

// `disc` is the source disc and gives the baseline for the executable's place and the table
// entries. Its table is used without a check, so it must have been read before this call.
BuildResult<ImageCheck> verify_build_image(const std::filesystem::path& image_path, const fs::OpenDisc& disc,
                                           const BuildPlan& plan, const std::vector<StagedFile>& staged,
                                           const WriteResult& written, const std::atomic<bool>& cancel,
                                           const progress::ProgressSink& progress) {
  auto opened = disc::DiscImage::open(image_path);
  if (!opened) return std::unexpected(core(opened.error()));
  const disc::DiscImage& image = *opened;
  const std::uint32_t n = image.sector_count();
  // Comes first so that an image of the wrong length is reported as such, and not as a failed read
  // or a mismatch further on.
  if (n != plan.new_volume) {
    return std::unexpected(build_verify_failed(fmt::format("the image has {} sectors, not the planned {}", n, plan.new_volume)));
  }
  ImageCheck check;

  // Files.
  for (const PlanItem& item : plan.items) {
    // The executable has no staged file to compare with; it is checked below against plan.new_exe.
    if (!item.active() || item.id == "exe") continue;
    const StagedFile* file = find_staged(staged, item.id);
    if (file == nullptr || !file->bytes) {
      return std::unexpected(BuildError{"BUILD_PLAN_STALE", fmt::format("{} is in the plan but not staged", item.id), item.id});
    }
    const Bytes& bytes = *file->bytes;
    const std::uint32_t start = item.new_lba ? *item.new_lba : item.lba;
    // A moved item is checked over the sectors it needs, one left in place over its whole
    // allocation, so remains of a longer old file are caught. With 3000 bytes in an allocation of
    // 3 sectors, 6144 bytes are read and the last 3144 must be zero.
    const std::uint32_t count = item.new_lba ? item.need : item.alloc;
    if (item.raw) {
      for (std::uint32_t i = 0; i < item.need; ++i) {
        std::uint32_t q = start + i;
        auto raw = image.read_raw_sector(q);
        if (!raw) return std::unexpected(core(raw.error()));
        // The sector is encoded again for q, the address where it now lies, because a CD sector's
        // header holds its own address. The staged bytes must cover `need` whole movie sectors, or
        // the subspan would run past their end.
        auto expected = cdrom::encode_mode2_sector(q, ByteSpan(bytes).subspan(std::size_t{i} * kMovieSectorBytes, kMovieSectorBytes));
        if (!std::equal(expected.begin(), expected.end(), raw->begin(), raw->end())) {
          return std::unexpected(with_asset(
              build_verify_failed(fmt::format("{} sector {} doesn't read back as written at LBA {}", item.id, i, q)), item.id));
        }
      }
    } else {
      auto data = image.read_sectors(start, 0, std::uint64_t{count} * 2048);
      if (!data) return std::unexpected(core(data.error()));
      // The size test has to stand first: it keeps both the comparison and the start of the zero
      // check inside the data that was read.
      bool same = data->size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), data->begin()) &&
                  std::all_of(data->begin() + static_cast<std::ptrdiff_t>(bytes.size()), data->end(),
                              [](std::uint8_t b) { return b == 0; });
      if (!same) {
        return std::unexpected(with_asset(
            build_verify_failed(fmt::format("{} doesn't read back as written at LBA {}", item.id, start)), item.id));
      }
    }
    ++check.files_verified;
    // Movie items don't look at the flag here; a cancel during one is noticed after the next
    // ordinary item or in the fingerprint pass.
    if (!item.raw && cancel.load()) return std::unexpected(build_cancelled());
  }

  // Every sector the writer handled.
  for (const Span& span : written.data_spans) {
    for (std::uint32_t lba = span.lba; lba < span.lba + span.sectors; ++lba) {
      auto raw = image.read_raw_sector(lba);
      if (!raw) return std::unexpected(core(raw.error()));
      if (auto problem = cdrom::check_form1_sector(*raw, lba)) {
        return std::unexpected(build_verify_failed(
            fmt::format("sector {} fails its check ({})", lba, cdrom::sector_problem_name(*problem))));
      }
      ++check.sectors_rechecked;
    }
  }
  // Movie sectors get the Mode 2 check instead, as they are not held to the Form 1 layout.
  for (const Span& span : written.movie_spans) {
    for (std::uint32_t lba = span.lba; lba < span.lba + span.sectors; ++lba) {
      auto raw = image.read_raw_sector(lba);
      if (!raw) return std::unexpected(core(raw.error()));
      if (auto problem = cdrom::check_mode2_sector(*raw, lba)) {
        return std::unexpected(build_verify_failed(
            fmt::format("movie sector {} fails its check ({})", lba, cdrom::sector_problem_name(*problem))));
      }
      ++check.sectors_rechecked;
    }
  }
  if (written.postgap) {
    for (std::uint32_t lba = written.postgap->lba; lba < written.postgap->lba + written.postgap->sectors; ++lba) {
      auto raw = image.read_raw_sector(lba);
      if (!raw) return std::unexpected(core(raw.error()));
      // A blank sector is built for each address and must match byte for byte, header included.
      auto blank = cdrom::blank_mode2_sector(lba);
      if (!std::equal(blank.begin(), blank.end(), raw->begin(), raw->end())) {
        return std::unexpected(build_verify_failed(fmt::format("postgap sector {} isn't blank", lba)));
      }
      ++check.sectors_rechecked;
    }
  }

  // The executable and its table.
  auto exe = release::open_release(image);
  if (!exe) return std::unexpected(core(exe.error()));
  // The build changes the executable's contents but not its place, so the address is compared with
  // the source disc and the bytes with the plan.
  if (exe->lba != disc.exe.lba || exe->bytes != plan.new_exe) {
    return std::unexpected(build_verify_failed("SLUS_008.11 doesn't read back as planned"));
  }
  auto table = fs::read_file_table(*exe, n);
  if (!table) return std::unexpected(core(table.error()));
  const auto& before = disc.table->entries;
  const auto& after = table->entries;
  for (std::size_t j = 0; j < std::min(before.size(), after.size()); ++j) {
    const fs::FileEntry& e = after[j];
    // An entry is expected to be unchanged unless the plan repoints it, so this finds stray edits
    // as well as repointings that didn't happen.
    ByteSpan expected = before[j].raw;
    for (const RepointedEntry& r : plan.exe_entries) {
      if (r.global == e.global) expected = r.raw;
    }
    if (!std::equal(expected.begin(), expected.end(), e.raw.begin(), e.raw.end())) {
      return std::unexpected(build_verify_failed(fmt::format("table entry #{} ({}) is {}, expected {}", e.global, e.id,
                                                             bytes_list(e.raw), bytes_list(expected))));
    }
  }
  for (const PlanItem& item : plan.items) {
    if (!item.included || item.verdict != Verdict::Relocate) continue;
    // Several table entries can name the same data. After a move they must all agree, or some of
    // them would still lead to the old place.
    if (alias_group_extents_differ(item.entries, *table)) {
      return std::unexpected(with_asset(
          build_verify_failed(fmt::format("the alias group of {} points at different extents", item.id)), item.id));
    }
  }
  auto pvd = iso9660::read_pvd(image);
  if (!pvd) return std::unexpected(core(pvd.error()));
  if (pvd->volume_space_size != written.volume_to) {
    return std::unexpected(build_verify_failed(
        fmt::format("the PVD says {} sectors; the build wrote {}", pvd->volume_space_size, written.volume_to)));
  }

  // Digests of the whole image, in the one pass every image check shares.
  auto fingerprint = identity::fingerprint_disc_image(image, progress, cancel);
  // The outer result carries a read error; an empty inner value means the pass was cancelled.
  if (!fingerprint) return std::unexpected(core(fingerprint.error()));
  if (!*fingerprint) return std::unexpected(build_cancelled());
  check.crc32 = (*fingerprint)->crc32;
  check.sha1 = (*fingerprint)->sha1;
  check.bytes = (*fingerprint)->size;
  if (progress) {
    // The sector count covers the data, movie and postgap passes, not the file comparison: spans
    // of 10, 5 and 150 sectors give 165.
    progress(progress::StepDone{kStepVerify, fmt::format("{} file{} \xC2\xB7 {} sectors \xC2\xB7 CRC32 {}", check.files_verified,
                                                         plural_s(check.files_verified), with_commas(check.sectors_rechecked),
                                                         check.crc32)});
  }
  return check;
}

}  // namespace tw::core::build
