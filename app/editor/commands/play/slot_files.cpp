/*
 * Names a slot's files and reads its record and thumbnail under a size cap, a failed read or parse
 * giving default values instead of an error, while list_slots gathers the slots through read_slot
 * in number order.
 */
#include "editor/commands/play/slot_files.hpp"

#include "editor/mcp/call.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;

SlotPaths slot_paths(const fs::path& states_dir, std::uint8_t slot) {
  const std::string stem = "slot-" + std::to_string(slot);
  return {states_dir / (stem + ".twemu"), states_dir / (stem + ".json"), states_dir / (stem + ".png")};
}

std::optional<std::vector<std::uint8_t>> read_slot_file(const fs::path& file, std::uint64_t cap) {
  auto bytes = core::platform::read_file_beneath(file.parent_path(), file.filename(), cap);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<StateSlot> parse_slot_record(std::string_view text) {
  auto parsed = core::json::from_text<StateSlot>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string slot_record_text(const StateSlot& slot) { return core::json::indent_text(core::json::to_text(slot)); }

StateSlot read_slot(const fs::path& states_dir, std::uint8_t slot, std::string_view identity) {
  const SlotPaths paths = slot_paths(states_dir, slot);
  StateSlot out;
  if (auto text = read_slot_file(paths.record, kSlotRecordCap)) {
    const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
    if (auto record = parse_slot_record(view)) out = std::move(*record);
  }
  // The file's name decides the number: a record saying slot 5 inside slot 2's file lists as slot
  // 2.
  out.slot = slot;
  // A record that didn't parse leaves `saved_at` empty, so its slot isn't compatible whatever
  // `identity` is.
  out.compatible = out.saved_at.has_value() && out.tag == identity;
  // A `thumb` written in the JSON is dropped, so that only the PNG file can supply the picture.
  out.thumb.reset();
  if (auto png = read_slot_file(paths.thumb, kSlotThumbCap)) {
    out.thumb = "data:image/png;base64," + mcp::base64_encode(*png);
  }
  return out;
}

std::vector<StateSlot> list_slots(const fs::path& states_dir, std::string_view identity) {
  std::vector<StateSlot> slots;
  slots.reserve(kSlotCount);
  for (std::uint8_t n = 1; n <= kSlotCount; ++n) slots.push_back(read_slot(states_dir, n, identity));
  return slots;
}

}  // namespace tw::editor::commands
