#pragma once
// Makes every write of this process past `bytes` into one file fail (as a
// full disk would, with "File too large") until the object goes: a way to
// stop an operation half-way through its writes.

#include <cstdint>

namespace tw::core::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t previous_ = 0;
};

}  // namespace tw::core::testing
