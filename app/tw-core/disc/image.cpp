#include "tw-core/disc/image.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "tw-core/platform/file.hpp"

namespace tw::core::disc {

// The header names this type in the disc namespace so it needs no OS or
// platform include; it is the platform file under that name.
class RandomAccessFile : public platform::RandomAccessFile {
 public:
  explicit RandomAccessFile(platform::RandomAccessFile file) : platform::RandomAccessFile(std::move(file)) {}
};

namespace {

// Sectors read in one call: about a megabyte of the image per system call.
constexpr std::uint64_t kRunSectors = 512;

bool whole_sectors(std::uint64_t size) { return size != 0 && size % kRawSectorSize == 0; }

std::uint32_t clamp_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::atomic<std::uint64_t> g_open_serials{0};

// What an image file is as it is opened, when the system can tell.
std::optional<DiscImage::FileSeen> image_file_seen_at(const std::filesystem::path& path) {
  const auto id = platform::file_id(path);
  const auto stamp = platform::file_stamp(path);
  if (!id || !stamp) return std::nullopt;
  return DiscImage::FileSeen{*id, *stamp};
}

}  // namespace

DiscImage::DiscImage() : open_serial_(++g_open_serials) {}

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
  image.file_seen_ = image_file_seen_at(path);
  return image;
}

Result<DiscImage> DiscImage::open_cut_raw(const std::filesystem::path& path) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(CoreError::io(path, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(CoreError::io(path, size.error()));
  // A raw sector starts with 00, ten FF bytes and 00.
  std::array<std::uint8_t, 12> sync{};
  if (*size < kRawSectorSize || !file->read_at(0, sync)) return std::unexpected(CoreError::disc_not_raw(*size));
  const bool raw = sync.front() == 0 && sync.back() == 0 &&
                   std::all_of(sync.begin() + 1, sync.end() - 1, [](std::uint8_t b) { return b == 0xFF; });
  if (!raw) return std::unexpected(CoreError::disc_not_raw(*size));

  DiscImage image;
  image.path_ = path;
  image.file_ = std::make_shared<const RandomAccessFile>(std::move(*file));
  image.size_ = *size - *size % kRawSectorSize;
  image.file_seen_ = image_file_seen_at(path);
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
  if (auto r = gather_parts(first, inner, kUserDataOffset, kUserDataSize, out); !r) return std::unexpected(r.error());
  return out;
}

Result<Bytes> DiscImage::read_file_sectors(std::uint32_t lba, std::uint32_t count) const {
  return read_sectors(lba, 0, std::uint64_t{count} * kUserDataSize);
}

Result<Bytes> DiscImage::read_sector_parts(std::uint32_t lba, std::uint32_t count, std::uint32_t part_offset,
                                           std::uint32_t part_bytes) const {
  if (count == 0 || part_bytes == 0) return Bytes{};
  const std::uint32_t sectors = sector_count();
  if (lba >= sectors) return std::unexpected(CoreError::sector_out_of_range(lba, sectors));
  if (count > sectors - lba) return std::unexpected(CoreError::sector_out_of_range(sectors, sectors));
  if (std::uint64_t{part_offset} + part_bytes > kRawSectorSize) {
    return std::unexpected(CoreError::sector_out_of_range(lba, sectors));
  }
  Bytes out(std::uint64_t{count} * part_bytes);
  if (auto r = gather_parts(lba, 0, part_offset, part_bytes, out); !r) return std::unexpected(r.error());
  return out;
}

Result<void> DiscImage::gather_parts(std::uint64_t first, std::uint64_t skip, std::uint32_t part_offset,
                                     std::uint32_t part_bytes, std::span<std::uint8_t> out) const {
  // Bytes of part k of this read (k counted from `first`, `skip` included)
  // sit at image offset (first + k) × 2352 + part_offset.
  const std::uint64_t end = skip + out.size();  // in part bytes from the start of the first part
  const std::uint64_t parts = (end + part_bytes - 1) / part_bytes;
  const auto at = [&](std::uint64_t pos) {  // image offset of part byte `pos`
    return (first + pos / part_bytes) * kRawSectorSize + part_offset + pos % part_bytes;
  };
  // Parts that follow one another without a gap are one read.
  if (parts == 1 || part_bytes == kRawSectorSize) return read_image_at(at(skip), out);

  // Every byte of the run buffer that is used is read first: it needs no zeros.
  const auto run = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(std::min(parts, kRunSectors) * kRawSectorSize));
  std::uint64_t pos = skip;  // next part byte to deliver
  std::size_t done = 0;
  while (pos < end) {
    // This run: from `pos` up to the end of its last whole sector, or the end.
    const std::uint64_t run_end = std::min(end, (pos / part_bytes + kRunSectors) * part_bytes);
    const std::uint64_t from = at(pos);
    const std::uint64_t to = at(run_end - 1) + 1;
    const std::span<std::uint8_t> raw(run.get(), static_cast<std::size_t>(to - from));
    if (auto r = read_image_at(from, raw); !r) return r;
    while (pos < run_end) {
      const std::uint64_t take = std::min(run_end, (pos / part_bytes + 1) * part_bytes) - pos;
      std::memcpy(out.data() + done, raw.data() + (at(pos) - from), static_cast<std::size_t>(take));
      done += static_cast<std::size_t>(take);
      pos += take;
    }
  }
  return {};
}

}  // namespace tw::core::disc
