/*
 * Collects appended bytes in a ring of fixed-size blocks and hands each closed block to three
 * threads that follow the same block sequence. `append`, or `room` followed by `commit`, goes
 * through `count`, which calls `publish` when a block is full; `wait_for` lets the caller catch up
 * with one worker. The calling thread alone changes `filling_`, `total_` and `published_`, so it
 * reads them without the lock, while the mutex covers what the threads exchange. A failed write is
 * kept and returned by a later call. `finish` comes after the last bytes, since it also closes the
 * partly filled block.
 */
#include "tw-core/bps/file_sink.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace tw::core::bps {

namespace {

constexpr std::uint64_t kReportEvery = 4u << 20;

std::string write_error(const std::filesystem::path& path, const std::error_code& ec) {
  return fmt::format("could not write {}: {}", path.string(), ec.message());
}

}  // namespace

FileSink::FileSink(platform::OutputFile file, std::filesystem::path path, digest::Sha1& sha1, digest::Crc32& crc,
                   std::function<void(std::uint64_t)> progress)
    : file_(std::move(file)),
      path_(std::move(path)),
      sha1_(sha1),
      crc_(crc),
      progress_(std::move(progress)),
      ring_(new std::uint8_t[kSinkBuffer * kSinkBlocks]) {
  // A value other than 0 means the caller's CRC-32 has already taken other bytes and can't stand
  // for the target alone. This is settled before the threads start because the CRC worker reads
  // `own_crc_` without the lock.
  if (crc_.value() != 0) own_crc_.emplace();
  for (std::size_t w = 0; w < kWorkers; ++w) threads_[w] = std::thread([this, w] { work(static_cast<Worker>(w)); });
}

FileSink::~FileSink() {
  {
    // Setting `stop_` under the lock keeps a worker from missing it between testing its condition
    // and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void FileSink::work(Worker w) {
  for (std::uint64_t seq = 0;; ++seq) {
    std::size_t length = 0;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return published_ > seq || stop_; });
      // Published blocks go before stopping: with `published_` at 3, a worker at `seq` 2 still
      // takes that block and returns at `seq` 3.
      if (published_ <= seq) return;
      length = lengths_[seq % kSinkBlocks];
    }
    const ByteSpan block(ring_.get() + (seq % kSinkBlocks) * kSinkBuffer, length);
    switch (w) {
      case kWriter: {
        bool failed = false;
        {
          std::lock_guard lock(mutex_);
          failed = write_error_.has_value();
        }
        // After a failure the writer skips the file but still counts blocks as done; otherwise
        // `publish` and `wait_for` would never wake.
        if (!failed) {
          const std::uint64_t at = file_.size();
          if (auto r = file_.append(block); !r) {
            std::lock_guard lock(mutex_);
            write_error_ = write_error(path_, r.error());
          } else {
            // The disk works while the rest is made, not all at `finish`.
            file_.start_writeback(at, block.size());
          }
        }
        break;
      }
      case kSha1:
        sha1_.update(block);
        break;
      case kCrc:
        crc_.update(block);
        if (own_crc_) own_crc_->update(block);
        break;
      case kWorkers:
        break;
    }
    {
      std::lock_guard lock(mutex_);
      done_[w] = seq + 1;
    }
    work_done_.notify_all();
  }
}

void FileSink::count(std::size_t n) {
  filling_ += n;
  total_ += n;
  if (total_ - reported_ >= kReportEvery) {
    reported_ = total_;
    if (progress_) progress_(total_);
  }
  // `room` caps its span at the space left, so a caller that commits no more than it was given
  // meets this size exactly.
  if (filling_ == kSinkBuffer) publish();
}

void FileSink::publish() {
  if (filling_ == 0) return;
  {
    std::unique_lock lock(mutex_);
    // A block closed early is shorter than the buffer, so its length is kept with its slot.
    lengths_[published_ % kSinkBlocks] = filling_;
    ++published_;
    // With 6 slots and `published_` now 8, the next slot is 2, last used by block 2; the wait
    // below ends once every `done_` is at least 3.
    work_ready_.notify_all();
    // The next block's slot is free once every worker is done with what it held.
    work_done_.wait(lock, [&] { return published_ - *std::min_element(done_.begin(), done_.end()) < kSinkBlocks; });
  }
  filling_ = 0;
}

void FileSink::wait_for(Worker w) {
  std::unique_lock lock(mutex_);
  work_done_.wait(lock, [&] { return done_[w] == published_; });
}

BpsResult<void> FileSink::write_failure() {
  std::lock_guard lock(mutex_);
  if (write_error_) return std::unexpected(*write_error_);
  return {};
}

std::span<std::uint8_t> FileSink::room(std::uint64_t most) {
  std::uint8_t* block = ring_.get() + (published_ % kSinkBlocks) * kSinkBuffer;
  return {block + filling_, static_cast<std::size_t>(std::min<std::uint64_t>(most, kSinkBuffer - filling_))};
}

BpsResult<void> FileSink::commit(std::size_t n) {
  count(n);
  return write_failure();
}

BpsResult<void> FileSink::append(ByteSpan bytes) {
  while (!bytes.empty()) {
    const auto space = room(bytes.size());
    std::memcpy(space.data(), bytes.data(), space.size());
    bytes = bytes.subspan(space.size());
    count(space.size());
  }
  return write_failure();
}

BpsResult<void> FileSink::read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!fits(total_, offset, out.size())) {
    return std::unexpected(fmt::format("could not read {}: unexpected end of file", path_.string()));
  }
  // Bytes before the block being filled are in the file once the writer has
  // caught up; the rest are still in that block.
  const std::uint64_t filling_start = total_ - filling_;
  // With 10 MiB appended and 2 MiB of them in the open block, `filling_start` is 8 MiB; 4 bytes
  // read from 8 MiB - 2 take 2 from the file and 2 from the block's start.
  const std::uint64_t from_file = offset < filling_start ? std::min<std::uint64_t>(out.size(), filling_start - offset) : 0;
  if (from_file > 0) {
    wait_for(kWriter);
    if (auto w = write_failure(); !w) return w;
    auto r = file_.read_at(offset, out.first(from_file));
    if (!r) {
      const std::string why = r.error().end_of_file ? "unexpected end of file" : r.error().error.message();
      return std::unexpected(fmt::format("could not read {}: {}", path_.string(), why));
    }
  }
  if (from_file < out.size()) {
    const std::uint8_t* block = ring_.get() + (published_ % kSinkBlocks) * kSinkBuffer;
    std::memcpy(out.data() + from_file, block + (offset + from_file - filling_start), out.size() - from_file);
  }
  return {};
}

BpsResult<std::uint32_t> FileSink::appended_crc32() {
  // The CRC worker sees published blocks only, so the open block is closed first, however short it
  // is.
  publish();
  wait_for(kCrc);
  return own_crc_ ? own_crc_->value() : crc_.value();
}

BpsResult<void> FileSink::finish() {
  publish();
  for (std::size_t w = 0; w < kWorkers; ++w) wait_for(static_cast<Worker>(w));
  if (auto w = write_failure(); !w) return w;
  if (auto s = file_.sync(); !s) return std::unexpected(write_error(path_, s.error()));
  return {};
}

}  // namespace tw::core::bps
