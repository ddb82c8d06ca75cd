/*
 * Builds a BPS patch in one pass over the files and proves it in a second. The first pass feeds
 * target and source chunks to the writer and keeps a CRC-32 of both; sectors past the source's end
 * are compared with the source sector the plan points to, or stored as new. The finished patch is
 * then replayed against the still open source, hashing the output instead of keeping it, and
 * length and CRC must equal those of the first pass. Progress climbs to T in the first pass and on
 * from there in the second, and both look at the cancel flag after reporting.
 */
#include "tw-core/bps/build_patch.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/bps/writer.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::bps {

namespace {

constexpr std::uint64_t kSector = 2352;
constexpr const char* kCancelled = "The build was cancelled. Nothing was kept.";

CommandError io_error(const std::filesystem::path& path, std::string_view why) {
  return {"IO", fmt::format("{}: {}", path.string(), why)};
}

CommandError cancelled() { return {"BUILD_CANCELLED", kCancelled}; }

std::string read_failure_text(const platform::ReadFailure& f) {
  return f.end_of_file ? std::string("unexpected end of file") : f.error.message();
}

// Reads until `out` is full or the file ends; answers the count read. The
// size is taken afresh each time, so a file that changes while it is read
// shows as a different total rather than as an error.
std::expected<std::size_t, CommandError> read_up_to(const platform::RandomAccessFile& file,
                                                    const std::filesystem::path& path, std::uint64_t offset,
                                                    std::span<std::uint8_t> out) {
  for (int attempt = 0;; ++attempt) {
    auto size = file.size();
    if (!size) return std::unexpected(io_error(path, size.error().message()));
    // An offset at or past the end gives 0, which the build takes as the end of the file;
    // comparing first keeps the subtraction from wrapping. With 1500 bytes in the file, offset
    // 1000 and room for 1000, n is 500.
    const std::size_t n = *size > offset ? static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), *size - offset)) : 0;
    auto r = file.read_at(offset, out.first(n));
    if (r) return n;
    // Shrunk between the size and the read: once more with the new size.
    if (!r.error().end_of_file || attempt == 1) return std::unexpected(io_error(path, read_failure_text(r.error())));
  }
}

// Lets the replay read the source through the handle the build already opened. It holds
// references, so the file and the path must outlive it.
class FileSource final : public BpsSource {
 public:
  FileSource(const platform::RandomAccessFile& file, const std::filesystem::path& path) : file_(file), path_(path) {}
  BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (auto r = file_.read_at(offset, out); !r) {
      return std::unexpected(fmt::format("{}: {}", path_.string(), read_failure_text(r.error())));
    }
    return {};
  }

 private:
  const platform::RandomAccessFile& file_;
  const std::filesystem::path& path_;
};

void send_progress(const progress::ProgressSink* sink, std::uint64_t done, std::uint64_t total) {
  if (sink != nullptr && *sink) (*sink)(progress::Progress{kBpsStep, done, total, std::nullopt});
}

bool is_new_area_chunk(const std::optional<std::uint32_t>& chunk) {
  return chunk && *chunk >= kFirstNewAreaChunk && *chunk <= kLastNewAreaChunk;
}

}  // namespace

// The rules are tried in order: a relocated file that covers f, then a new-area slot, then filler.
// Where two cover the same sector, the earlier one wins.
std::optional<std::uint64_t> appended_sector_source(const PatchPlan& plan, std::uint64_t f, std::uint64_t source_size) {
  const bool has_last = source_size >= kSector;
  // Index of the last whole sector: 100 x 2352 bytes give 99. Results are capped at it so that the
  // caller can read a full sector, and has_last keeps the - 1 from wrapping when the source is
  // under one sector.
  const std::uint64_t last = has_last ? source_size / kSector - 1 : 0;
  for (const auto& item : plan.items) {
    if (!item.included || item.verdict != PlanVerdict::Relocate) continue;
    // Once reached, an included relocation without a place settles the answer as none, even if a
    // later item covers f.
    if (!item.new_lba) return std::nullopt;
    const std::uint64_t new_lba = *item.new_lba;
    if (f < new_lba || f - new_lba >= item.need) continue;
    // The first alloc sectors have an old counterpart and the rest are growth. With new_lba 100,
    // lba 10, alloc 3 and need 5, sector 102 maps to 12, while 103 and 104 are new.
    if (f - new_lba < item.alloc && has_last) return std::min<std::uint64_t>(item.lba + (f - new_lba), last);
    return std::nullopt;
  }
  for (const auto& item : plan.items) {
    if (item.included && item.verdict != PlanVerdict::Blocked && is_new_area_chunk(item.chunk) && f >= item.lba &&
        f - item.lba < item.alloc) {
      return std::nullopt;
    }
  }
  // Filler is compared with the last sector of the image the build copied. With source_sectors 105
  // but 100 sectors in the source, sector 107 gives min(104, 99) = 99, and sector 102 gives none.
  if (plan.source_sectors > 0 && f >= plan.source_sectors && f < plan.new_volume && has_last) {
    return std::min<std::uint64_t>(plan.source_sectors - 1, last);
  }
  return std::nullopt;
}

CommandError bps_verify_failed(const std::atomic<bool>& cancel, std::string message) {
  if (cancel.load()) return cancelled();
  return {"BPS_VERIFY_FAILED", std::move(message)};
}

BpsResult<void> crc_source_range(BpsSource& source, ReplayProgress& progress, std::span<std::uint8_t> buffer,
                                 std::uint64_t offset, std::uint64_t length, digest::Crc32& crc) {
  const std::uint64_t t = progress.target_size;
  for (std::uint64_t done = 0; done < length;) {
    const auto piece = buffer.first(std::min<std::uint64_t>(length - done, buffer.size()));
    if (offset + done < offset) return std::unexpected("a copy reads past the end of the source");
    if (auto r = source.read_exact_at(offset + done, piece); !r) return r;
    progress.source_read += piece.size();
    // Bytes read are capped at t so that the reported count can't pass the total of 2 * t.
    send_progress(progress.sink, t + std::min(t, progress.source_read), 2 * t);
    if (progress.cancel != nullptr && progress.cancel->load()) return std::unexpected("cancelled");
    crc.update(piece);
    done += piece.size();
  }
  return {};
}

BpsResult<ReplayResult> replay_bps_crc(ByteSpan patch, BpsSource& source, ReplayProgress& progress) {
  auto header = parse_bps_header(patch);
  if (!header) return std::unexpected(header.error());
  if (!header->info.patch_ok) return std::unexpected(std::string(kPatchCorruptText));
  const std::uint64_t target_size = header->info.target_size;
  const std::uint64_t actions_end = patch.size() - kChecksumsSize;

  digest::Crc32 crc;
  std::vector<std::uint8_t> buffer(kApplyBuffer);
  auto read_source = [&](std::uint64_t offset, std::uint64_t length) {
    return crc_source_range(source, progress, buffer, offset, length, crc);
  };

  std::uint64_t p = 0;
  std::uint64_t cursor = header->actions_start;
  std::uint64_t source_cursor = 0;
  while (cursor < actions_end) {
    auto n = read_bps_number(patch, cursor);
    if (!n) return std::unexpected(n.error());
    const auto kind = static_cast<ActionKind>(*n & 3);
    // The low two bits pick the action and the rest holds length minus one: 29 is kind 1 with 8
    // bytes.
    const std::uint64_t length = (*n >> 2) + 1;
    if (!fits(target_size, p, length)) return std::unexpected("an action writes past the target size");
    switch (kind) {
      case ActionKind::TargetRead:
        if (!fits(actions_end, cursor, length)) return std::unexpected("TargetRead past the end of the patch");
        crc.update(patch.subspan(cursor, length));
        cursor += length;
        break;
      case ActionKind::SourceRead:
        // SourceRead takes the source at the output position p and leaves source_cursor alone.
        if (auto r = read_source(p, length); !r) return std::unexpected(r.error());
        break;
      case ActionKind::SourceCopy: {
        auto d = read_bps_number(patch, cursor);
        if (!d) return std::unexpected(d.error());
        const RelativeOffset rel = decode_relative(*d);
        if (rel.negative && rel.magnitude > source_cursor) return std::unexpected("SourceCopy before the start");
        // A successful read leaves the cursor inside the source file, so neither sum wraps.
        const std::uint64_t at = rel.negative ? source_cursor - rel.magnitude : source_cursor + rel.magnitude;
        if (auto r = read_source(at, length); !r) return std::unexpected(r.error());
        // The next SourceCopy counts from the end of this one: after 2 bytes from offset 2 the
        // cursor is 4, so a relative -4 starts at 0.
        source_cursor = at + length;
        break;
      }
      case ActionKind::TargetCopy:
        // This action copies from output already made, which the replay doesn't keep.
        return std::unexpected("TargetCopy isn't supported by the streaming check");
    }
    p += length;
  }
  // p can be below the header's target size if the actions end early, so the caller has to check
  // the length too.
  return ReplayResult{p, crc.value()};
}

CommandResult<BuildPatch> make_build_bps(const std::filesystem::path& source_path,
                                         const std::filesystem::path& target_path, ByteSpan metadata,
                                         const PatchPlan& plan, const std::atomic<bool>& cancel,
                                         const progress::ProgressSink& progress) {
  auto source = platform::RandomAccessFile::open(source_path);
  if (!source) return std::unexpected(io_error(source_path, source.error().message()));
  auto target = platform::RandomAccessFile::open(target_path);
  if (!target) return std::unexpected(io_error(target_path, target.error().message()));
  auto source_size = source->size();
  if (!source_size) return std::unexpected(io_error(source_path, source_size.error().message()));
  auto target_size = target->size();
  if (!target_size) return std::unexpected(io_error(target_path, target_size.error().message()));
  // The writer is told these sizes up front. If the target changes size during the pass, the bytes
  // fed no longer add up to T and finish() fails.
  const std::uint64_t S = *source_size;
  const std::uint64_t T = *target_size;

  auto writer = BpsWriter::create(S, T, metadata);
  digest::Crc32 source_crc;
  digest::Crc32 target_crc;
  std::vector<std::uint8_t> source_chunk(kBuildChunk);
  std::vector<std::uint8_t> target_chunk(kBuildChunk);
  std::vector<std::uint8_t> sector(kSector);

  // Build pass: same-offset comparison up to the source's end, then sector by
  // sector with what the plan says each appended sector came from.
  std::uint64_t h = 0;
  for (;;) {
    auto got = read_up_to(*target, target_path, h, target_chunk);
    if (!got) return std::unexpected(got.error());
    const std::size_t count = *got;
    if (count == 0) break;
    // The source is asked for at most count bytes, so src can't be longer than the target chunk.
    // Where it is shorter, the rest of the chunk lies past the source's end.
    auto v = read_up_to(*source, source_path, h, std::span<std::uint8_t>(source_chunk).first(count));
    if (!v) return std::unexpected(v.error());
    const ByteSpan src = ByteSpan(source_chunk).first(*v);
    const ByteSpan tgt = ByteSpan(target_chunk).first(count);
    source_crc.update(src);
    target_crc.update(tgt);
    writer.feed_same_offset(src, tgt.first(src.size()));

    for (std::size_t at = src.size(); at < count;) {
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kSector, count - at));
      const ByteSpan piece = tgt.subspan(at, len);
      // kBuildChunk holds 512 whole sectors, so with a source of whole sectors the pieces line up
      // with the target's sectors, and x / kSector is the sector number the plan uses.
      const std::uint64_t x = h + at;
      if (auto k = appended_sector_source(plan, x / kSector, S)) {
        if (auto r = source->read_at(*k * kSector, sector); !r) {
          return std::unexpected(io_error(source_path, read_failure_text(r.error())));
        }
        writer.feed_at_source_offset(sector, *k * kSector, piece);
      } else {
        // An empty source side makes the piece new data, even where the same bytes exist in the
        // source.
        writer.feed_same_offset({}, piece);
      }
      at += len;
    }
    h += count;
    send_progress(&progress, h, 2 * T);
    if (cancel.load()) return std::unexpected(cancelled());
  }
  // The patch needs the CRC of the whole source even when the target is shorter. The source was
  // hashed up to h above, so hashing goes on from there. A read of 0 bytes means the file shrank,
  // and without the break the loop would not end.
  while (h < S) {
    auto got = read_up_to(*source, source_path, h, source_chunk);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    source_crc.update(ByteSpan(source_chunk).first(*got));
    h += *got;
  }

  BuildPatch out;
  out.from_source = writer.from_source();
  out.literal = writer.literal_bytes();
  out.source_crc32 = source_crc.value();
  out.target_crc32 = target_crc.value();
  auto patch = writer.finish(out.source_crc32, out.target_crc32);
  if (!patch) return std::unexpected(CommandError{"BPS_FAILED", patch.error()});
  out.patch = std::move(*patch);

  FileSource replay_source(*source, source_path);
  ReplayProgress state{T, 0, &progress, &cancel};
  auto replay = replay_bps_crc(out.patch, replay_source, state);
  if (!replay) return std::unexpected(bps_verify_failed(cancel, replay.error()));
  if (replay->length != T || replay->crc32 != out.target_crc32) {
    return std::unexpected(
        CommandError{"BPS_VERIFY_FAILED", "applying the new patch to the source doesn't reproduce the build"});
  }
  return out;
}

}  // namespace tw::core::bps
