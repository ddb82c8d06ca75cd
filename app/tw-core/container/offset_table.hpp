#pragma once
// Offset-table containers: N little-endian 32-bit offsets at the start of the
// file, each pointing at one section of it.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::container {

struct Section {
  std::uint64_t index = 0;  // position in the table
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  friend bool operator==(const Section&, const Section&) = default;
};

// The n sections in table order, or none when the table does not fit or an
// offset lies before the table's end or past the file's end. A section runs to
// the next larger offset (equal offsets keep table order, so all but the last
// of them are empty); the last one runs to the end of the file.
std::optional<std::vector<Section>> split_offset_table(ByteSpan bytes, std::size_t n);

}  // namespace tw::core::container
