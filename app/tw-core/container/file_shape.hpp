#pragma once
// What the file-table kind of a file says about its bytes: whether its first
// bytes have the kind's shape (the replace check) and where its content ends
// (so an export can drop the sector padding).

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/fs/file_table.hpp"

namespace tw::core::container {

// In a 7-section file whose 7th section starts last, that section holds this
// many bytes of content.
inline constexpr std::uint64_t kSeventhSectionContent = 920;

// Whether the bytes fit the shape of a file of this kind and sub-table index
// (enemy/0 and enemy/1 have 4 sections, the other enemies 7). Kinds without a
// shape always pass.
bool header_looks_right(fs::FileKind kind, std::uint16_t index, ByteSpan bytes);

// Where the content of a file of this kind and sub-table index ends, or none
// when the kind has no rule or the bytes do not have its shape. The end may lie
// past the bytes; `trim_point` decides whether it is used.
std::optional<std::uint64_t> content_end(fs::FileKind kind, std::uint16_t index, ByteSpan bytes);

// The end of an offset-table container of n sections, from the section that
// starts last (the later one on equal offsets): 920 bytes into it when it is
// the 7th of 7, else its end read as a TMD, a TIM or an index block.
std::optional<std::uint64_t> container_content_end(ByteSpan bytes, std::size_t n);

// The length to cut the file to, or none to keep it whole. A content end is
// used only when it is not 0, lies before the end of the bytes, and fewer than
// 2048 bytes, all zero, follow it: anything else after it may be content no
// rule knows about.
std::optional<std::uint64_t> trim_point(ByteSpan bytes, std::optional<std::uint64_t> end);

}  // namespace tw::core::container
