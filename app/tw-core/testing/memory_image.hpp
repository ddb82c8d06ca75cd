#pragma once
// Serving a disc image from bytes held in memory.

#include <filesystem>
#include <memory>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"

namespace tw::core::testing {

class MemoryReader final : public disc::SharedReader {
 public:
  explicit MemoryReader(SharedBytes bytes) : bytes_(std::move(bytes)) {}
  bool read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  const Bytes& bytes() const { return *bytes_; }

 private:
  SharedBytes bytes_;
};

// A DiscImage over the bytes (DISC_NOT_RAW when they are not whole sectors).
Result<disc::DiscImage> image_from_bytes(Bytes bytes, std::filesystem::path name = "memory.bin");
Result<disc::DiscImage> image_from_bytes(SharedBytes bytes, std::filesystem::path name = "memory.bin");

}  // namespace tw::core::testing
