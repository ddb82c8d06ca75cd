// Seeds for the slot listing target: a saved slot's three files, a slot of
// another game, a record where a picture belongs, and a folder in place of a
// record.

#include <string>

#include "fuzz_seeds.hpp"
#include "editor/commands/play/slot_files.hpp"

namespace {

void put(std::vector<std::uint8_t>& out, std::uint8_t which, const std::string& bytes) {
  out.push_back(which);
  tw::fuzz_seeds::put_u16le(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

TW_FUZZ_SEEDS(slot_listing) {
  tw::editor::commands::StateSlot saved;
  saved.slot = 1;
  saved.saved_at = "2026-12-19T16:00:00Z";
  saved.frame = 600;
  saved.chunk = 78;
  saved.tag = "tag";
  const std::string record = tw::editor::commands::slot_record_text(saved);
  saved.tag = "another game";
  const std::string other = tw::editor::commands::slot_record_text(saved);
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  std::vector<std::uint8_t> one, mixed;
  put(one, 0, "TWEMU");
  put(one, 1, record);
  put(one, 2, png);
  put(mixed, 4, other);      // slot 2's record, of another game
  put(mixed, 8, record);     // a record where slot 3's picture belongs
  put(mixed, 0x80 | 10, "");  // a folder in place of slot 4's record
  put(mixed, 0x40 | 13, "");  // slot 5's record a link to slot 1's
  return {{"saved", one}, {"mixed", mixed}};
}
