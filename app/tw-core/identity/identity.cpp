#include "tw-core/identity/identity.hpp"

#include <algorithm>
#include <memory>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::core::identity {

Result<DiscIdentity> identify_disc(const disc::DiscImage& image, const progress::ProgressSink& sink) {
  const std::filesystem::path& path = image.path();
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  // Read to the end of the file as it is now; the image size taken at open
  // only scales the progress. The stamp is taken before reading, so a change
  // made while hashing shows as a newer time.
  auto stamp = file->stamp();
  if (!stamp) return std::unexpected(CoreError::io(path, stamp.error()));
  const std::uint64_t file_size = stamp->size;

  digest::Crc32 crc;
  digest::Sha1 sha1;
  const auto buffer = std::make_unique<std::uint8_t[]>(kHashBlockSize);

  const std::uint64_t total = image.size();
  const std::uint64_t divisor = total == 0 ? 1 : total;
  std::optional<std::uint64_t> last_percent;
  std::uint64_t done = 0;
  while (done < file_size) {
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
    if (sink) {
      const std::uint64_t percent = done * 100 / divisor;
      if (percent != last_percent) {
        last_percent = percent;
        sink(progress::Progress{.step = kHashProgressStep, .done = done, .total = total, .detail = std::nullopt});
      }
    }
  }

  DiscIdentity id;
  id.crc32 = digest::crc32_hex(crc.value());
  id.sha1 = digest::to_hex(sha1.finish());
  id.size = total;
  id.sectors = static_cast<std::uint32_t>(total / disc::kRawSectorSize);
  id.release = release::release_by_image_crc32(crc.value());
  id.matches_redump = id.release.has_value();
  id.from_project = false;
  id.modified_ns = stamp->modified_ns;
  return id;
}

bool identity_still_holds(const DiscIdentity& identity, const std::filesystem::path& path) {
  if (!identity.modified_ns) return false;
  const auto now = platform::file_stamp(path);
  return now && now->size == identity.size && now->modified_ns == *identity.modified_ns;
}

}  // namespace tw::core::identity
