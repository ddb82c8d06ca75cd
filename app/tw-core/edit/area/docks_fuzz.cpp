// Docks and an ovr/2 from arbitrary bytes: up to four docks, then the current
// file as a marked retail-shaped file cut to a chosen length and patched at a
// chosen offset. add_docks answers DOCK_TABLE or a copy of the current file
// that differs from it only in the two boarding entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/area/docks.hpp"

namespace {

using namespace tw::core;
namespace c = tw::core::container;

const Bytes& retail() {
  static const Bytes b = [] {
    Bytes r(c::kDockTableMinBytes + 32, 0x5A);
    for (std::size_t i = 0; i < 8; ++i) {
      const auto w = static_cast<std::uint16_t>(c::kDockTableMark[i]);
      r[c::kDockTableMarkOffset + 2 * i] = static_cast<std::uint8_t>(w & 0xFF);
      r[c::kDockTableMarkOffset + 2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
    }
    return r;
  }();
  return b;
}

std::uint32_t take_u32(const std::uint8_t*& p, std::size_t& n) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4 && n > 0; ++i, ++p, --n) v |= static_cast<std::uint32_t>(*p) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* p = data;
  std::size_t n = size;
  std::vector<edit::Dock> docks;
  const std::size_t count = n > 0 ? (*p++ % 5) : 0;
  if (n > 0) --n;
  for (std::size_t i = 0; i < count && n >= 4; ++i, p += 4, n -= 4) docks.push_back({p[0], p[1], p[2], p[3]});
  Bytes current = retail();
  current.resize(take_u32(p, n) % (current.size() + 1));
  const std::uint32_t at = take_u32(p, n);
  if (!current.empty()) {
    const std::size_t from = at % current.size();
    std::memcpy(current.data() + from, p, std::min(n, current.size() - from));
  }
  const auto out = edit::add_docks(retail(), current, docks);
  if (!out) {
    if (out.error().code != "DOCK_TABLE") std::abort();
    return 0;
  }
  if (out->size() != current.size() || current.size() < c::kDockTableMinBytes) std::abort();
  for (std::size_t i = 0; i < current.size(); ++i) {
    const bool entry = (i >= c::kDockSlot0Offset && i < c::kDockSlot0Offset + 16) ||
                       (i >= c::kDockSlot1Offset && i < c::kDockSlot1Offset + 16);
    if (!entry && (*out)[i] != current[i]) std::abort();
  }
  return 0;
}
