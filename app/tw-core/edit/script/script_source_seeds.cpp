// Seeds for the script-source target: a slot byte, then the dialogue test
// pack unedited and with an edited program.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using namespace tw::core;
using namespace tw::core::edit::script_edit;

TW_FUZZ_SEEDS(script_source) {
  tw::fuzz_seeds::Seeds seeds;
  const Bytes retail = t::dialogue_pack().bytes;
  auto with_slot = [](std::uint8_t slot, const Bytes& pack) {
    Bytes out{slot};
    out.insert(out.end(), pack.begin(), pack.end());
    return out;
  };
  seeds.push_back({"unedited", with_slot(0, retail)});
  auto staged = stage_script_text(retail, retail, 1, "say \"Hello again\"\nface_knight\n", {},
                                  engine::default_engine_profile());
  if (staged && staged->pack) seeds.push_back({"edited", with_slot(1, *staged->pack)});
  return seeds;
}
