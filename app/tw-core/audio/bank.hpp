#pragma once
// The sound banks the editor knows, in a fixed order by role; the SPU region
// and budget lines of each role; the game's pitch table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::fs {
struct FileEntry;
}
namespace tw::core::release {
struct BootExe;
}

namespace tw::core::audio {

// One budget: over its max it is an error, or only a warning when soft.
struct BudgetRow {
  std::string label;
  std::uint32_t value = 0;
  std::uint32_t max = 0;
  bool derived = false;
  bool soft = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = BudgetRow;
    return record<B>("BudgetRow", field("label", &B::label), field("value", &B::value), field("max", &B::max),
                     field("derived", &B::derived), field("soft", &B::soft));
  }
  friend bool operator==(const BudgetRow&, const BudgetRow&) = default;
};

// Where the game puts a bank's samples in SPU RAM, and its budgets.
struct Placement {
  std::uint8_t sound_slot = 0;
  std::string role;
  std::uint32_t spu_base = 0;
  std::uint32_t spu_cap = 0;
  std::string spu_range;
  bool spu_derived = false;
  std::vector<BudgetRow> budgets;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = Placement;
    return record<P>("Placement", field("soundSlot", &P::sound_slot), field("role", &P::role),
                     field("spuBase", &P::spu_base), field("spuCap", &P::spu_cap), field("spuRange", &P::spu_range),
                     field("spuDerived", &P::spu_derived), field("budgets", &P::budgets));
  }
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The role's JSON name: "music", "systemSe", "fieldSe", "npcSound", "toy", "enemy", "babyForm".
std::string_view bank_kind_name(BankKind kind);

// bgm banks, the system pair (when both sys/0 and sys/1 exist), sys/8,
// npcsnd, toy, enemy from index 2, pb; each group in table order.
std::vector<SoundSlotEntry> list_sound_banks(std::span<const fs::FileEntry> entries);
// The entry with this id; sys/1 finds the sys/0 entry.
std::optional<SoundSlotEntry> find_sound_bank(std::span<const SoundSlotEntry> banks, std::string_view id);

// The bank's placement with the voice bank's data judged as `adpcm_bytes`.
Placement spu_budget_table(const BankView& bank, std::uint32_t adpcm_bytes);

inline constexpr std::uint32_t kPitchTableAddress = 0x801B7518;
using PitchTable = std::array<std::uint16_t, 128>;

// The 128 SPU pitch words per note at 0x801B7518 (moved by the layout's
// first covering range), or EXE_ADDRESS when they lie outside the file.
Result<PitchTable> read_exe_audio_table(const release::BootExe& exe);

// min(16383, round(4096 * 2^((n - 48) / 12))): the pitch of note n when the
// game's table is not at hand.
std::uint16_t computed_pitch(std::uint32_t note);

}  // namespace tw::core::audio
