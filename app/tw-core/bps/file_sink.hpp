#pragma once
// The sink a whole-image apply writes into: an output file fed in 4 MiB
// blocks, hashed on the way (SHA-1 and CRC-32 of the caller), with the running
// total reported every 4 MiB.
//
// The applier fills a ring of blocks (straight from the source where it can);
// three threads of the sink's own take each full block in order: one writes
// it to the file, one feeds the SHA-1, one the CRC-32. So reading, applying,
// hashing and writing overlap and each byte is copied once on its way from the
// source to the file. The writer starts each block on its way to the disk as
// soon as it is written, so the disk works while the rest is made and
// `finish` waits for the last blocks only. The CRC-32 doubles as the
// applier's check of the target.
//
// The file is the caller's: it writes to a temporary path and moves the file
// into place only after the apply and `finish` have succeeded.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tw-core/bps/apply.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/output_file.hpp"

namespace tw::core::bps {

inline constexpr std::size_t kSinkBuffer = 4u << 20;  // 4 MiB, one block
inline constexpr std::size_t kSinkBlocks = 6;          // blocks in flight at most

class FileSink final : public BpsSink {
 public:
  // `path` names the file in error texts. The hashers must outlive the sink
  // and are only to be read after `finish`.
  FileSink(platform::OutputFile file, std::filesystem::path path, digest::Sha1& sha1, digest::Crc32& crc,
           std::function<void(std::uint64_t total)> progress);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  BpsResult<void> append(ByteSpan bytes) override;
  BpsResult<void> read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::span<std::uint8_t> room(std::uint64_t most) override;
  BpsResult<void> commit(std::size_t n) override;
  bool computes_crc32() const override { return true; }
  BpsResult<std::uint32_t> appended_crc32() override;

  // Writes out the blocks still in flight and flushes the file to the disk.
  BpsResult<void> finish();
  std::uint64_t total() const { return total_; }

 private:
  enum Worker : std::size_t { kWriter, kSha1, kCrc, kWorkers };

  void count(std::size_t n);
  void publish();
  // Waits until worker `w` has taken every published block.
  void wait_for(Worker w);
  BpsResult<void> write_failure();
  void work(Worker w);

  platform::OutputFile file_;
  std::filesystem::path path_;
  digest::Sha1& sha1_;
  digest::Crc32& crc_;
  // The caller's CRC-32 when it starts fresh (it then is the target's), else one of the sink's own.
  std::optional<digest::Crc32> own_crc_;
  std::function<void(std::uint64_t)> progress_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::array<std::size_t, kSinkBlocks> lengths_{};
  std::size_t filling_ = 0;  // bytes in the block being filled
  std::uint64_t total_ = 0;
  std::uint64_t reported_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::uint64_t published_ = 0;           // blocks handed to the workers
  std::array<std::uint64_t, kWorkers> done_{};  // blocks each worker has finished
  std::optional<std::string> write_error_;
  bool stop_ = false;
  std::array<std::thread, kWorkers> threads_;
};

}  // namespace tw::core::bps
