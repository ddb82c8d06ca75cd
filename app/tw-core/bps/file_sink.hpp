#pragma once
// The sink a whole-image apply writes into: an output file behind a 4 MiB
// write buffer, hashed on the way in (SHA-1 and CRC-32 of the caller), with
// the running total reported every 4 MiB.
//
// The file is the caller's: it writes to a temporary path and moves the file
// into place only after the apply and `finish` have succeeded.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tw-core/bps/apply.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/output_file.hpp"

namespace tw::core::bps {

inline constexpr std::size_t kSinkBuffer = 4u << 20;  // 4 MiB

class FileSink final : public BpsSink {
 public:
  // `path` names the file in error texts. The hashers must outlive the sink.
  FileSink(platform::OutputFile file, std::filesystem::path path, digest::Sha1& sha1, digest::Crc32& crc,
           std::function<void(std::uint64_t total)> progress);

  BpsResult<void> append(ByteSpan bytes) override;
  BpsResult<void> read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

  // Writes out the buffer and flushes the file to the disk.
  BpsResult<void> finish();
  std::uint64_t total() const { return total_; }

 private:
  BpsResult<void> write_out(ByteSpan bytes);
  BpsResult<void> flush_buffer();

  platform::OutputFile file_;
  std::filesystem::path path_;
  digest::Sha1& sha1_;
  digest::Crc32& crc_;
  std::function<void(std::uint64_t)> progress_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t total_ = 0;
  std::uint64_t reported_ = 0;
};

}  // namespace tw::core::bps
