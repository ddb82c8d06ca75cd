#pragma once
// One file being downloaded: written to "{name}.part" beside its final name
// through a 1 MiB buffer and hashed as it arrives; once finished it is
// flushed to the disk, checked for its size and SHA-256 and moved to its name.
// Unless finished, dropping it removes the part file. Base downloads and
// content-pack patches both come this way; the caller names the errors.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/digest/digest.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

struct DownloadFileSpec {
  std::filesystem::path folder;  // created with its parents when missing
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;  // 64 hex digits, either letter case
};

struct DownloadFileErrors {
  // The code of a failed folder, write, flush or move; the sentence is the
  // path, ": " and the system's text.
  std::string io_code;
  // The finished file has another size (given: the bytes received).
  std::function<core::CommandError(std::uint64_t received)> wrong_size;
  // The finished file has another digest (given: its lower-case SHA-256).
  std::function<core::CommandError(const std::string& got)> wrong_digest;
};

class PartFile {
 public:
  PartFile(DownloadFileSpec spec, DownloadFileErrors errors);
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Creates the folder and a fresh part file. Whatever stood at the part's
  // name goes first, so a link left there is never written through.
  core::CommandResult<void> open();
  std::uint64_t received() const { return received_; }
  core::CommandResult<void> write(std::span<const std::uint8_t> chunk);
  // Writes out, flushes to the disk and closes, checks the size and the
  // digest and moves the file to its name.
  core::CommandResult<void> finish();

 private:
  core::CommandResult<void> flush();
  core::CommandError io_error(const std::filesystem::path& path, const std::error_code& ec) const;
  core::CommandError errno_error(const std::filesystem::path& path) const;

  DownloadFileSpec spec_;
  DownloadFileErrors errors_;
  std::filesystem::path part_;
  std::filesystem::path final_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  core::digest::Sha256 sha_;
  std::uint64_t received_ = 0;
  bool finished_ = false;
};

}  // namespace tw::editor::commands
