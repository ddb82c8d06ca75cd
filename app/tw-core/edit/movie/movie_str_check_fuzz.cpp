// check_movie_import on arbitrary file bytes against a 32 × 32 movie: it
// answers one of its three refusals or stored sectors of a movie of that
// size, one sector for each 2336 bytes (2352 with sync) of the file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/edit/movie/movie_import.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/testing/str_runs.hpp"

namespace {

namespace cm = tw::core::movie;

const cm::StrMovie& str_check_old_movie() {
  static const cm::StrMovie movie = [] {
    const auto stored = std::make_shared<const tw::core::Bytes>(
        tw::core::testing::str_run(tw::core::testing::str_frame_sectors(1, tw::core::Bytes(600, 0x11), 32, 32)));
    auto parsed = cm::parse_str_movie([&](std::uint32_t j) { return cm::expand_str_sector(*stored, j); }, 0,
                                      static_cast<std::uint32_t>(stored->size() / cm::kStoredSectorBytes));
    if (!parsed) __builtin_trap();
    return std::move(*parsed);
  }();
  return movie;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = tw::core::edit::movie::check_movie_import(str_check_old_movie(), tw::core::ByteSpan(data, size));
  if (!r) {
    const auto& code = r.error().code;
    if (code != "MOVIE_STR_SECTORS" && code != "MOVIE_STR_BAD" && code != "MOVIE_SIZE") __builtin_trap();
    return 0;
  }
  const auto& f = r->figures;
  if (f.source != "str" || f.psnr || f.width != 32 || f.height != 32) __builtin_trap();
  if (r->new_sectors.size() != std::size_t{f.sectors} * cm::kStoredSectorBytes) __builtin_trap();
  if (size % cm::kStoredSectorBytes != 0 && size % cm::kRawSectorBytes != 0) __builtin_trap();
  if (f.sectors != size / cm::kStoredSectorBytes && f.sectors != size / cm::kRawSectorBytes) __builtin_trap();
  if (f.moves != (f.sectors > f.sectors_before)) __builtin_trap();
  return 0;
}
