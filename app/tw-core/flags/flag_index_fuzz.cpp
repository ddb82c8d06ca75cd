// The flag index over arbitrary pack bytes: every site names the pack it was
// given, a usable flag and, for a script site, a context inside `says`.

#include <cstddef>
#include <cstdint>

#include "tw-core/flags/flag_index.hpp"
#include "tw-core/flags/flag_key.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  const auto header = npc::parse_npc_pack_header(bytes);
  if (!header || header->actors.size() > 64) return 0;
  flags::FlagIndexBuild build;
  flags::add_pack_to_flag_index(build, 9, bytes, *header);
  const flags::FlagIndex index = flags::finish_flag_index(std::move(build));
  if (index.cats.size() != flags::event_flag_count() || index.wipes.size() != 1) __builtin_trap();
  for (const auto& [flag, sites] : index.sites) {
    if (flag >= index.cats.size()) __builtin_trap();
    for (const flags::FlagSite& s : sites) {
      if (s.pack != 9) __builtin_trap();
      const bool scripted = s.kind == 'S' || s.kind == 'C' || s.kind == 'T';
      if (scripted && s.d >= static_cast<std::int64_t>(index.says.size())) __builtin_trap();
    }
  }
  return 0;
}
