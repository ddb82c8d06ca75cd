// World-map pictures and land from arbitrary bytes: a layout byte, painted
// blocks in a few chunks, then a TIM made from a well-formed picture cut to a
// chosen length and patched. The redraw answers MAP_TIM or a copy of the same
// size in which only sea pixels (13, 14) changed, to indices the tool writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tw-core/edit/area/world_map_redraw.hpp"

namespace {

using namespace tw::core;

std::uint32_t take_u32(const std::uint8_t*& p, std::size_t& n) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4 && n > 0; ++i, ++p, --n) v |= static_cast<std::uint32_t>(*p) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* p = data;
  std::size_t n = size;
  if (n < 1) return 0;
  const bool wide = (*p & 1) != 0;
  const std::uint32_t stride = wide ? 256 : 128, offset = wide ? 128 : 0;
  const std::size_t blocks = (*p >> 1) % 8;
  ++p, --n;
  // Each block: chunk, material, level, first col, first row, side.
  std::map<std::uint32_t, edit::LandMap> lands;
  for (std::size_t i = 0; i < blocks && n >= 6; ++i, p += 6, n -= 6) {
    auto& m = lands[p[0] % 324];
    m.tiles.resize(1024);
    for (int r = p[4] % 32; r < std::min(32, p[4] % 32 + p[5] % 16); ++r)
      for (int c = p[3] % 32; c < std::min(32, p[3] % 32 + p[5] % 16); ++c)
        m.tiles[static_cast<std::size_t>(r * 32 + c)] = {static_cast<std::uint8_t>(p[1] % 8),
                                                          static_cast<std::int8_t>(p[2] % 9 - 1), 0, 0};
  }
  Bytes file(20 + offset + 256 * stride, 0xEE);  // every pixel 14
  std::memset(file.data(), 0, 20);
  file[0] = 0x10;
  file[8] = 0;  // no CLUT bytes
  const std::uint32_t length = take_u32(p, n);
  if (length & 1) file.resize(length % (file.size() + 1));
  const std::uint32_t at = take_u32(p, n);
  if (!file.empty()) {
    const std::size_t from = at % file.size();
    std::memcpy(file.data() + from, p, std::min(n, file.size() - from));
  }
  const auto out = edit::redraw_world_map_picture(file, stride, offset, [&](std::uint32_t c) -> const edit::LandMap* {
    auto it = lands.find(c);
    return it == lands.end() ? nullptr : &it->second;
  });
  if (!out) {
    if (out.error().code != "MAP_TIM") std::abort();
    return 0;
  }
  if (out->size() != file.size()) std::abort();
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      const int before = (file[i] >> (4 * half)) & 0xF, after = ((*out)[i] >> (4 * half)) & 0xF;
      if (before == after) continue;
      if (before != 13 && before != 14) std::abort();
      if (after != 3 && after != 4 && after != 5 && after != 6 && after != 8 && after != 13) std::abort();
    }
  }
  return 0;
}
