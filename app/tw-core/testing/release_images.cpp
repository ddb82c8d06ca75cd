/*
 * Installs a callback that gives DiscBuilder the file table's address for a release, translated
 * through that release's built-in map. It has to be installed before a disc that relies on it is
 * built.
 */
#include "tw-core/testing/release_images.hpp"

#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

void place_tables_by_builtin_layouts() {
  DiscBuilder::set_table_address_resolver([](ReleaseId release) {
    switch (release) {
      case ReleaseId::Eu:
        return layout::layout_translate_address(layout::builtin_release_map(layout::BuiltinMap::Europe).get(),
                                                release::kFileTableAddress);
      case ReleaseId::Jp:
        return layout::layout_translate_address(layout::builtin_release_map(layout::BuiltinMap::Japan).get(),
                                                release::kFileTableAddress);
      // Leaves the switch for the untranslated address below.
      case ReleaseId::Usa: break;
    }
    return release::kFileTableAddress;
  });
}

}  // namespace tw::core::testing
