#include "tw-core/bps/file_sink.hpp"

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
    : file_(std::move(file)), path_(std::move(path)), sha1_(sha1), crc_(crc), progress_(std::move(progress)) {
  buffer_.reserve(kSinkBuffer);
}

BpsResult<void> FileSink::write_out(ByteSpan bytes) {
  if (auto w = file_.append(bytes); !w) return std::unexpected(write_error(path_, w.error()));
  return {};
}

BpsResult<void> FileSink::flush_buffer() {
  if (buffer_.empty()) return {};
  auto w = write_out(buffer_);
  buffer_.clear();
  return w;
}

BpsResult<void> FileSink::append(ByteSpan bytes) {
  sha1_.update(bytes);
  crc_.update(bytes);
  total_ += bytes.size();
  if (total_ - reported_ >= kReportEvery) {
    reported_ = total_;
    if (progress_) progress_(total_);
  }
  if (buffer_.size() + bytes.size() > kSinkBuffer) {
    if (auto f = flush_buffer(); !f) return f;
    if (bytes.size() >= kSinkBuffer) return write_out(bytes);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

BpsResult<void> FileSink::read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (auto f = flush_buffer(); !f) return f;
  auto r = file_.read_at(offset, out);
  if (!r) {
    const std::string why = r.error().end_of_file ? "unexpected end of file" : r.error().error.message();
    return std::unexpected(fmt::format("could not read {}: {}", path_.string(), why));
  }
  return {};
}

BpsResult<void> FileSink::finish() {
  if (auto f = flush_buffer(); !f) return f;
  if (auto s = file_.sync(); !s) return std::unexpected(write_error(path_, s.error()));
  return {};
}

}  // namespace tw::core::bps
