// STR parsing of arbitrary stored sectors: it never fails on content, keeps
// its counts consistent and every frame it lists gathers and decodes or
// fails with a movie error.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/str.hpp"

using namespace tw::core;
using namespace tw::core::movie;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto stored = std::make_shared<const Bytes>(data, data + size);
  const auto count = static_cast<std::uint32_t>(size / kStoredSectorBytes);
  const auto m = parse_str_movie([&](std::uint32_t j) { return expand_str_sector(*stored, j); }, 0, count);
  if (!m) {
    if (m.error().kind() != MovieErrorKind::NoVideo) __builtin_trap();
    return 0;
  }
  const StrInfo& i = m->info;
  if (i.video_sectors + i.audio_sectors + i.empty_sectors + i.other_sectors != count) __builtin_trap();
  for (const StrFrame& f : m->frames) {
    if (f.chunk_sectors.size() > count || f.chunk_sectors.size() > f.chunk_count) __builtin_trap();
  }
  for (std::uint32_t n = 0; n < std::min<std::size_t>(m->frames.size(), 4); ++n) {
    (void)decode_movie_frame(MovieSource(stored), *m, n);
  }
  return 0;
}
