#pragma once
// The files of the eight save-state slots in a states folder: each slot a
// state container, a JSON record and a thumbnail; the record read strictly
// and the folder listed whatever it holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

inline constexpr std::uint8_t kSlotCount = 8;

struct StateSlot {
  std::uint8_t slot = 0;
  std::optional<std::string> saved_at;
  std::uint64_t frame = 0;
  std::optional<std::uint32_t> chunk;
  std::string tag;
  bool compatible = false;  // recomputed on every read
  std::optional<std::string> thumb;  // a PNG data URL, filled in on every read
  // The digest of the sectors laid over the disc at the save (readers of
  // older slots find none).
  std::optional<std::string> patches;
  friend bool operator==(const StateSlot&, const StateSlot&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = StateSlot;
    return record<S>("StateSlot", field("slot", &S::slot), field("savedAt", &S::saved_at),
                     field("frame", &S::frame), field("chunk", &S::chunk), field("tag", &S::tag),
                     field("compatible", &S::compatible, defaulted), field("thumb", &S::thumb),
                     field("patches", &S::patches, omit_none));
  }
};

struct SlotPaths {
  std::filesystem::path state;   // slot-N.twemu
  std::filesystem::path record;  // slot-N.json
  std::filesystem::path thumb;   // slot-N.png
};
SlotPaths slot_paths(const std::filesystem::path& states_dir, std::uint8_t slot);

// The most a slot's record and thumbnail are read to (a record is a few
// hundred bytes, a 160 x 120 thumbnail some tens of KiB); a bigger file
// counts as absent.
inline constexpr std::uint64_t kSlotRecordCap = 64ull << 10;
inline constexpr std::uint64_t kSlotThumbCap = 1ull << 20;
// The record or thumbnail file whole, none when it can't be read or is
// over `cap`.
std::optional<std::vector<std::uint8_t>> read_slot_file(const std::filesystem::path& file, std::uint64_t cap);

// The record a slot's JSON text holds; none for anything but one object
// with `slot`, `frame` and `tag` of the right types (unknown keys skipped).
std::optional<StateSlot> parse_slot_record(std::string_view text);
// The record as the JSON file holds it: one key per line, no final newline.
std::string slot_record_text(const StateSlot& slot);
// Slot n as listed: its record (an empty one when unreadable) with `slot`
// n, `compatible` and `thumb` worked out. Never fails.
StateSlot read_slot(const std::filesystem::path& states_dir, std::uint8_t slot, std::string_view identity);
std::vector<StateSlot> list_slots(const std::filesystem::path& states_dir, std::string_view identity);

}  // namespace tw::editor::commands
