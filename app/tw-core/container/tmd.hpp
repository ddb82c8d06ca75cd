#pragma once
// TMD models: where a model's data ends, and a summary of its objects.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::container {

inline constexpr std::uint32_t kTmdId = 0x41;
inline constexpr std::uint32_t kTmdMaxObjects = 256;

// Primitive kind ("3500": mode 0x35, flag 0x00) to count.
using PrimitiveTally = std::map<std::string, std::uint64_t>;

struct TmdObjectSummary {
  std::uint32_t vertex_count = 0;
  std::uint32_t normal_count = 0;
  std::uint32_t primitive_count = 0;
  std::uint32_t scale = 0;
  PrimitiveTally tally;
  friend bool operator==(const TmdObjectSummary&, const TmdObjectSummary&) = default;
};

struct TmdSummary {
  std::vector<TmdObjectSummary> objects;
  PrimitiveTally tally;  // over the whole model
  friend bool operator==(const TmdSummary&, const TmdSummary&) = default;
};

// The byte offset just past the model's last vertex, normal or primitive (and
// never before its object table), or none when the bytes are no TMD of 1 to 256
// objects, an object entry or a primitive walk runs past the data, or the data
// does not hold that end.
std::optional<std::uint64_t> tmd_content_end(ByteSpan bytes);

// One summary per object and the tally over the model, or none when the bytes
// are no TMD of up to 256 objects or an object entry or primitive header does
// not fit in them.
std::optional<TmdSummary> tmd_summary(ByteSpan bytes);

}  // namespace tw::core::container
