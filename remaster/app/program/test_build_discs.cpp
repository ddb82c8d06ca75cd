// The test build's table of synthetic executables it takes as the retail
// one: linked into test programs only, never into tw-remaster.

#include <array>

#include "app/disc_check.hpp"

namespace tw::remaster {

std::span<const std::string_view> test_build_exe_sha1s() {
  static constexpr std::array<std::string_view, 1> kTable = {
#include "guest_exe_sha1.inc"
  };
  return kTable;
}

}  // namespace tw::remaster
