#pragma once
// Little-endian words read from a reply or file a test checks (the caller
// keeps the offsets inside the bytes).

#include <cstddef>
#include <cstdint>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

inline std::uint32_t u32_at(const Bytes& b, std::size_t at) { return load_u32le(b.data() + at); }

}  // namespace tw::core::testing
