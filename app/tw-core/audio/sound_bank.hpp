#pragma once
// Sound banks: a TSQ sequence bank paired with a TVB voice bank, found in a
// bank's files by the bank's role.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::audio {

enum class BankKind : std::uint8_t { Music, SystemSe, FieldSe, NpcSound, Toy, Enemy, BabyForm };
constexpr auto json_enum_names(BankKind) {
  using N = json::EnumName<BankKind>;
  return std::to_array<N>({{BankKind::Music, "music"},
                           {BankKind::SystemSe, "systemSe"},
                           {BankKind::FieldSe, "fieldSe"},
                           {BankKind::NpcSound, "npcSound"},
                           {BankKind::Toy, "toy"},
                           {BankKind::Enemy, "enemy"},
                           {BankKind::BabyForm, "babyForm"}});
}

// One listed bank: the id of its first file, its files' file-table indexes,
// its number within its sub-table, its role.
struct SoundSlotEntry {
  std::string id;
  std::vector<std::uint16_t> files;  // sys/0 then sys/1 for the system pair, else one file
  std::uint16_t index = 0;
  BankKind role = BankKind::Music;
  friend bool operator==(const SoundSlotEntry&, const SoundSlotEntry&) = default;
};

struct BankView {
  std::string id;
  Bytes tsq;
  Bytes tvb;
  std::optional<std::string> name;  // enemy and baby-form banks only
  bool separate_tsq_file = false;   // the system pair
  std::uint32_t tsq_file_sectors = 0;
  std::uint32_t tsq_offset = 0;     // in the bank's first file
  std::uint32_t tvb_offset = 0;
  std::uint32_t file_bytes = 0;     // the bank's extent
  std::uint32_t file_sectors = 0;   // of the file holding the TVB
  std::uint16_t index = 0;
  BankKind role = BankKind::Music;
  friend bool operator==(const BankView&, const BankView&) = default;
};

// The bank in `files` (the entry's files in its order), or none when no
// sequence-bank and voice-bank pair lies where the role puts it.
std::optional<BankView> parse_voice_bank(const SoundSlotEntry& entry, std::span<const Bytes> files);

}  // namespace tw::core::audio
