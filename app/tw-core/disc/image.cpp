#include "tw-core/disc/image.hpp"

#include <algorithm>
#include <limits>

#include "tw-core/platform/file.hpp"

namespace tw::core::disc {

// The header names this type in the disc namespace so it needs no OS or
// platform include; it is the platform file under that name.
class RandomAccessFile : public platform::RandomAccessFile {
 public:
  explicit RandomAccessFile(platform::RandomAccessFile file) : platform::RandomAccessFile(std::move(file)) {}
};

namespace {

bool whole_sectors(std::uint64_t size) { return size != 0 && size % kRawSectorSize == 0; }

std::uint32_t clamp_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

Result<DiscImage> DiscImage::open(const std::filesystem::path& path) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(CoreError::io(path, size.error()));
  if (!whole_sectors(*size)) return std::unexpected(CoreError::disc_not_raw(*size));

  DiscImage image;
  image.path_ = path;
  image.file_ = std::make_shared<const RandomAccessFile>(std::move(*file));
  image.size_ = *size;
  return image;
}

Result<DiscImage> DiscImage::from_reader(std::filesystem::path path, std::shared_ptr<const SharedReader> reader,
                                         std::uint64_t size) {
  if (!whole_sectors(size)) return std::unexpected(CoreError::disc_not_raw(size));
  DiscImage image;
  image.path_ = std::move(path);
  image.reader_ = std::move(reader);
  image.size_ = size;
  return image;
}

Result<void> DiscImage::read_image_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.empty()) return {};
  if (reader_) {
    if (!reader_->read_exact_at(offset, out)) return std::unexpected(CoreError::io_eof(path_));
    return {};
  }
  auto read = file_->read_at(offset, out);
  if (!read) {
    if (read.error().end_of_file) return std::unexpected(CoreError::io_eof(path_));
    return std::unexpected(CoreError::io(path_, read.error().error));
  }
  return {};
}

Result<Bytes> DiscImage::read_raw_sector(std::uint32_t lba) const {
  if (lba >= sector_count()) return std::unexpected(CoreError::sector_out_of_range(lba, sector_count()));
  Bytes sector(kRawSectorSize);
  if (auto r = read_image_at(std::uint64_t{lba} * kRawSectorSize, sector); !r) return std::unexpected(r.error());
  return sector;
}

Result<Bytes> DiscImage::read_sectors(std::uint32_t lba, std::uint64_t byte_offset, std::uint64_t length) const {
  if (length == 0) return Bytes{};
  const std::uint32_t count = sector_count();
  const std::uint64_t first = std::uint64_t{lba} + byte_offset / kUserDataSize;
  const std::uint64_t inner = byte_offset % kUserDataSize;
  if (first >= count) return std::unexpected(CoreError::sector_out_of_range(clamp_u32(first), count));
  // Decided before anything is read or allocated, so a length from outside
  // input can never size a buffer beyond the image.
  const std::uint64_t available = (count - first) * kUserDataSize - inner;
  if (length > available) return std::unexpected(CoreError::sector_out_of_range(count, count));

  Bytes out(length);
  std::uint64_t done = 0;
  std::uint64_t sector = first;
  std::uint64_t from = inner;
  while (done < length) {
    const std::uint64_t take = std::min<std::uint64_t>(kUserDataSize - from, length - done);
    const std::uint64_t at = sector * kRawSectorSize + kUserDataOffset + from;
    if (auto r = read_image_at(at, std::span(out).subspan(done, take)); !r) return std::unexpected(r.error());
    done += take;
    ++sector;
    from = 0;
  }
  return out;
}

Result<Bytes> DiscImage::read_file_sectors(std::uint32_t lba, std::uint32_t count) const {
  return read_sectors(lba, 0, std::uint64_t{count} * kUserDataSize);
}

}  // namespace tw::core::disc
