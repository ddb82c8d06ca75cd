#pragma once
// A raw disc image of 2352-byte sectors, read by position, and the small file
// helpers the whole library shares.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::core::disc {

inline constexpr std::uint32_t kRawSectorSize = 2352;
inline constexpr std::uint32_t kUserDataSize = 2048;
// Mode 2 Form 1 user data starts after sync (12), header (4) and subheader (8).
inline constexpr std::uint32_t kUserDataOffset = 24;

// A reader an image can be served from instead of a file (memory, a patched view...).
class SharedReader {
 public:
  virtual ~SharedReader() = default;
  // Fills `out` with the bytes at `offset`; false when they cannot all be read.
  virtual bool read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class RandomAccessFile;

// Which disc what a cache read from an image belongs to: the SHA-1 of the
// image's bytes when they were hashed, so the same bytes opened again are
// the same disc, else the one open of an image the reads came from. Never
// the path: another image put at the same path is another disc.
struct DiscKey {
  std::string sha1;
  std::uint64_t open = 0;  // DiscImage::open_serial, when there is no SHA-1
  friend auto operator<=>(const DiscKey&, const DiscKey&) = default;
};

class DiscImage {
 public:
  // Opens a raw image file (IO, DISC_NOT_RAW).
  static Result<DiscImage> open(const std::filesystem::path& path);
  // Opens the whole sectors of a raw image cut mid-sector, leaving out the
  // bytes after the last whole one; the first sector must carry the CD sync
  // pattern, so a 2048-byte or compressed image stays DISC_NOT_RAW (IO).
  static Result<DiscImage> open_cut_raw(const std::filesystem::path& path);
  // Serves an image of `size` bytes from a reader (DISC_NOT_RAW when not whole sectors).
  static Result<DiscImage> from_reader(std::filesystem::path path, std::shared_ptr<const SharedReader> reader,
                                       std::uint64_t size);

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  std::uint32_t sector_count() const { return static_cast<std::uint32_t>(size_ / kRawSectorSize); }
  // This open's own number in the process: every open, open_cut_raw and
  // from_reader takes the next one; a copy of the image keeps it.
  std::uint64_t open_serial() const { return open_serial_; }
  // The image file as open and open_cut_raw found it: which file, its size
  // and last change (none from a reader). Tells other bytes at the same path
  // apart without hashing them: a build writes a new file and renames it
  // over the old one.
  struct FileSeen {
    platform::FileId id;
    platform::FileStamp stamp;
    friend bool operator==(const FileSeen&, const FileSeen&) = default;
  };
  const std::optional<FileSeen>& file_seen() const { return file_seen_; }

  Result<void> read_image_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  Result<Bytes> read_raw_sector(std::uint32_t lba) const;
  // `length` bytes of user data starting `byte_offset` bytes into the user data of `lba`.
  // Long reads take the image about a megabyte at a time, never sector by sector.
  Result<Bytes> read_sectors(std::uint32_t lba, std::uint64_t byte_offset, std::uint64_t length) const;
  Result<Bytes> read_file_sectors(std::uint32_t lba, std::uint32_t count) const;
  // The same `part_bytes` bytes of each of `count` sectors from `lba` on, taken
  // `part_offset` bytes into each raw sector, one after the other (a movie's
  // Form 2 sectors: offset 16, 2336 bytes). SECTOR_OUT_OF_RANGE names the
  // first sector past the image, or `lba` for a part reaching past the end of
  // a sector; no sectors give no bytes.
  Result<Bytes> read_sector_parts(std::uint32_t lba, std::uint32_t count, std::uint32_t part_offset,
                                  std::uint32_t part_bytes) const;

 private:
  DiscImage();
  // Fills `out` with the part of each sector from `first` on, starting `skip`
  // bytes into the first part, reading whole runs of sectors at a time.
  Result<void> gather_parts(std::uint64_t first, std::uint64_t skip, std::uint32_t part_offset,
                            std::uint32_t part_bytes, std::span<std::uint8_t> out) const;
  std::filesystem::path path_;
  std::shared_ptr<const RandomAccessFile> file_;
  std::shared_ptr<const SharedReader> reader_;
  std::uint64_t size_ = 0;
  std::uint64_t open_serial_ = 0;
  std::optional<FileSeen> file_seen_;
};

// The picked path, or the image file a cue sheet names (CUE_NO_BINARY, IO).
Result<std::filesystem::path> resolve_cue_binary(const std::filesystem::path& picked);

// A one-track MODE2/2352 cue sheet for a binary of that name.
std::string cue_sheet_text(std::string_view file_name);

// Replaces the target's contents through a flushed temporary file beside it
// (IO "could not write {target}: {reason}", whichever step failed).
Result<void> write_file_atomic(const std::filesystem::path& target, ByteSpan bytes);

// One file of write_files_atomic.
struct FileToWrite {
  std::filesystem::path target;
  ByteSpan bytes;  // must outlive the call
};

// Several files, each replaced as write_file_atomic replaces one, waiting on
// the disk three times in all instead of twice for each file: every
// temporary file is written and all are flushed at once; every file but the
// last is renamed into place and their folders are flushed; then the last is
// renamed and its folder flushed. So the last one (a record describing the
// others) is never newer on the disk than the rest, through a stop or a
// power cut. A link at a target is refused, not replaced. A failure names its
// file (IO as write_file_atomic); the temporary files not renamed yet are
// removed, the files already renamed stay.
Result<void> write_files_atomic(std::span<const FileToWrite> files);

// The current UTC time as 2026-12-16T19:17:34Z.
std::string now_utc_iso8601();

// --- Pieces of the above, public so they can be tested and fuzzed alone. ---

// The image name the first qualifying FILE ... BINARY line of a cue sheet
// gives, or none.
std::optional<std::string> parse_cue_binary_name(std::string_view cue_text);

// The form two file names are compared in when the named one is missing:
// A-Z lowered, letters, digits, space and . ( ) [ ] - & , + ! kept, the rest "_".
std::string file_name_slug(std::string_view name);
// The next plain file of the listing (no folder, no link) whose name has the
// slug `wanted`, or none; the listing resumes after it, so a second call
// finds the next match. Entries that can't be read are skipped.
std::optional<std::filesystem::path> find_file_by_slug(std::filesystem::directory_iterator& listing,
                                                       std::string_view wanted);

// Nanoseconds since 1970 in decimal, then the low 16 bits of the process id as
// at least four lower-case hex digits.
std::string atomic_temp_stamp();
// The longest file name the file systems the editor writes to take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The temporary path write_file_atomic writes through: the target's extension
// replaced by "tmp-" and the stamp, the stem cut when that name would be
// longer than kMaxFileNameBytes.
std::filesystem::path atomic_temp_path(const std::filesystem::path& target, std::string_view stamp);

// Seconds since 1970 (negative taken as 0) as 1970-01-01T00:00:00Z.
std::string format_utc_iso8601(std::int64_t seconds);

}  // namespace tw::core::disc
