// Any text: the manifest reader fails cleanly or gives a manifest whose
// names stay inside their folders and that writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/base/catalogue.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/pack/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pk = tw::core::pack;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = pk::read_pack_manifest(text);
  if (!m) return 0;
  if (!tw::core::base::follows_name_rule(m->id)) std::abort();
  for (const pk::PackFile& f : m->files) {
    if (!tw::core::base::follows_name_rule(f.patch) || !pk::is_canonical_file_id(f.id) ||
        f.patch_size > pk::kMaxPatchSize) {
      std::abort();
    }
  }
  auto again = pk::read_pack_manifest(tw::core::json::to_text(*m));
  if (!again || *again != *m) std::abort();
  return 0;
}
