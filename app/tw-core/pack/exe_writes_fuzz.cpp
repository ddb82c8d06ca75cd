// Any bytes as one executable write and an executable: parsing and mapping
// never read or write outside the executable, a write changes only the
// bytes it names, and taking it back after it was done gives the original.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tw-core/pack/apply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pk = tw::core::pack;
  if (size < 4) return 0;
  // Three texts of the given lengths, then the executable.
  const std::size_t la = std::min<std::size_t>(data[0] % 24, size - 4);
  const std::size_t lf = std::min<std::size_t>(data[1] % 32, size - 4 - la);
  const std::size_t lt = std::min<std::size_t>(data[2] % 32, size - 4 - la - lf);
  const bool forward = (data[3] & 1) != 0;
  const char* p = reinterpret_cast<const char*>(data + 4);
  pk::PackManifest m;
  m.exe_writes.push_back({std::string(p, la), std::string(p + la, lf), std::string(p + la + lf, lt), ""});
  const std::size_t head = 4 + la + lf + lt;
  tw::core::Bytes exe(data + head, data + size);
  if (exe.size() < 2048) exe.resize(2048, 0);
  std::copy_n("PS-X EXE", 8, exe.begin());

  auto out = pk::write_pack_exe_bytes(m, exe, forward);
  if (!out) return 0;
  if (out->size() != exe.size()) std::abort();
  auto parsed = pk::parse_exe_write(m.exe_writes[0]);
  if (!parsed) std::abort();
  std::size_t changed = 0;
  for (std::size_t i = 0; i < exe.size(); ++i) changed += (*out)[i] != exe[i] ? 1 : 0;
  if (changed > parsed->from.size()) std::abort();
  if (changed > 0 && parsed->from != parsed->to) {
    auto back = pk::write_pack_exe_bytes(m, *out, !forward);
    if (!back || *back != exe) std::abort();
  }
  return 0;
}
