/*
 * Hashes a disc image file in one sequential pass and turns the checksums into an identity record.
 * hash_file_blocks owns the read loop; identify_disc and fingerprint_disc_image pass it different
 * callbacks, and only the second one's can stop the pass. Both build their result with
 * identity_of. Only identify_disc keeps the modification time, which identity_still_holds needs to
 * answer true.
 */
#include "tw-core/identity/identity.hpp"

#include <algorithm>
#include <memory>

#include "tw-core/platform/file.hpp"

namespace tw::core::identity {

Result<std::optional<FileDigests>> hash_file_blocks(const std::filesystem::path& path, const AfterBlock& after_block) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  // The stamp is taken before reading, so a change made while hashing shows
  // as a newer time.
  auto stamp = file->stamp();
  if (!stamp) return std::unexpected(CoreError::io(path, stamp.error()));
  const std::uint64_t file_size = stamp->size;

  digest::Crc32 crc;
  digest::Sha1 sha1;
  const auto buffer = std::make_unique<std::uint8_t[]>(kHashBlockSize);
  std::uint64_t done = 0;
  while (done < file_size) {
    // The last block is cut to what is left: 11,760,000 bytes are read as 4,194,304, 4,194,304 and
    // 3,371,392. An empty file skips the loop, so the callback never runs.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashBlockSize, file_size - done));
    std::span<std::uint8_t> block(buffer.get(), want);
    auto read = file->read_at(done, block);
    if (!read) {
      if (read.error().end_of_file) return std::unexpected(CoreError::io_eof(path));
      return std::unexpected(CoreError::io(path, read.error().error));
    }
    crc.update(block);
    sha1.update(block);
    done += want;
    // A stop is a success holding an empty optional, not an error, so callers have two levels to
    // test. A stop after the last block discards the finished digests too.
    if (after_block && !after_block(done)) return std::optional<FileDigests>{};
  }
  return FileDigests{crc.value(), sha1.finish(), done, *stamp};
}

namespace {

// The size is the caller's, not digests.bytes, and the sector count drops any remainder of a
// partial sector.
DiscIdentity identity_of(const FileDigests& digests, std::uint64_t size) {
  DiscIdentity id;
  id.crc32 = digest::crc32_hex(digests.crc32);
  id.sha1 = digest::to_hex(digests.sha1);
  id.size = size;
  id.sectors = static_cast<std::uint32_t>(size / disc::kRawSectorSize);
  id.release = release::release_by_image_crc32(digests.crc32);
  id.matches_redump = id.release.has_value();
  id.from_project = false;
  return id;
}

}  // namespace

Result<DiscIdentity> identify_disc(const disc::DiscImage& image, const progress::ProgressSink& sink) {
  // Reads to the end of the file as it is now; the image size taken at open
  // only scales the progress.
  const std::uint64_t total = image.size();
  const std::uint64_t divisor = total == 0 ? 1 : total;
  // Starts empty so that a first block at 0 percent is still reported.
  std::optional<std::uint64_t> last_percent;
  auto digests = hash_file_blocks(image.path(), [&](std::uint64_t done) {
    if (sink) {
      const std::uint64_t percent = done * 100 / divisor;
      if (percent != last_percent) {
        last_percent = percent;
        sink(progress::Progress{.step = kHashProgressStep, .done = done, .total = total, .detail = std::nullopt});
      }
    }
    return true;
  });
  if (!digests) return std::unexpected(std::move(digests.error()));
  // The inner optional is always filled here because the callback above never returns false.
  DiscIdentity id = identity_of(**digests, total);
  id.modified_ns = (*digests)->stamp.modified_ns;
  return id;
}

Result<std::optional<DiscIdentity>> fingerprint_disc_image(const disc::DiscImage& image,
                                                           const progress::ProgressSink& sink,
                                                           const std::atomic<bool>& cancel) {
  const std::uint64_t total = image.size();
  auto digests = hash_file_blocks(image.path(), [&](std::uint64_t done) {
    if (sink) {
      sink(progress::Progress{kFingerprintProgressStep, done, total, std::string("CRC32 \xC2\xB7 SHA-1")});
    }
    return !cancel.load();
  });
  if (!digests) return std::unexpected(std::move(digests.error()));
  if (!*digests) return std::optional<DiscIdentity>{};
  return identity_of(**digests, total);
}

bool identity_still_holds(const DiscIdentity& identity, const std::filesystem::path& path) {
  if (!identity.modified_ns) return false;
  const auto now = platform::file_stamp(path);
  // A file whose stamp can't be read counts as changed.
  return now && now->size == identity.size && now->modified_ns == *identity.modified_ns;
}

}  // namespace tw::core::identity
