// Any bytes as the boot executable (its load address from the header) and as
// ovr/2 and ovr/4: the table readers stay inside the bytes, and every text
// room they report leaves the text inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/gamedata/growth.hpp"
#include "tw-core/gamedata/items.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/shops.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace gd = tw::core::gamedata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tw::core::ByteSpan bytes(data, size);
  tw::core::release::BootExe exe;
  exe.bytes.assign(data, data + size);
  // Inputs are small: the first word picks which tables the EXE reaches (top
  // bit: the growth code, else the item table) and where they start.
  const std::uint32_t word = tw::core::read_u32le(bytes, 0).value_or(0);
  exe.load_address = ((word & 0x80000000u) ? gd::kExpStepAddress : gd::kItemTableAddress) - (word & 0xFFF);

  (void)gd::read_growth_values(exe);
  if (auto items = gd::read_item_rows(exe, exe)) {
    for (const auto& row : *items) {
      if (auto at = gd::exe_offset(exe, row.name_ptr); at && *at + row.name_room >= size) std::abort();
    }
  }
  (void)gd::read_ovr4_pointer_table(exe, bytes);
  (void)gd::read_item_table(exe, exe, bytes);
  (void)gd::read_shop_table(exe, bytes);
  (void)gd::read_ram_pointer_list(bytes, 0);
  for (const bool wide : {false, true}) (void)gd::decode_game_text(bytes, wide);
  (void)gd::decode_name_field(bytes, false);
  return 0;
}
