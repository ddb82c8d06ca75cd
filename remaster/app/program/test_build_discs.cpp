// The test build's table of synthetic executables it takes as the retail
// one (the frame program's disc and, with the mipsel toolchain, the field
// disc): linked into test programs only, never into tw-remaster.

#include "app/disc_check.hpp"

namespace tw::remaster {

std::span<const std::string_view> test_build_exe_sha1s() {
  static constexpr std::string_view kTable[] = {
#include "guest_exe_sha1.inc"
#ifdef TW_FIELD_PROGRAM
      ,
#include "field_exe_sha1.inc"
#endif
  };
  return kTable;
}

}  // namespace tw::remaster
