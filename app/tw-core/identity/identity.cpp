#include "tw-core/identity/identity.hpp"

#include <algorithm>
#include <memory>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::identity {

Result<DiscIdentity> identify_disc(const disc::DiscImage& image, const progress::ProgressSink& sink) {
  const std::filesystem::path& path = image.path();
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  // Read to the end of the file as it is now; the image size taken at open
  // only scales the progress.
  auto file_size = file->size();
  if (!file_size) return std::unexpected(CoreError::io(path, file_size.error()));

  digest::Crc32 crc;
  digest::Sha1 sha1;
  const auto buffer = std::make_unique<std::uint8_t[]>(kHashBlockSize);

  const std::uint64_t total = image.size();
  const std::uint64_t divisor = total == 0 ? 1 : total;
  std::optional<std::uint64_t> last_percent;
  std::uint64_t done = 0;
  while (done < *file_size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashBlockSize, *file_size - done));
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
  return id;
}

}  // namespace tw::core::identity
