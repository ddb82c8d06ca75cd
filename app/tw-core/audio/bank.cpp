/*
 * Turns the disc's file table into the editor's list of sound banks, and tells where a parsed
 * bank's samples go in SPU RAM and how much of each buffer it uses. A listed entry names the files
 * to read; the view parsed from them goes to spu_budget_table, which builds rows of value and
 * maximum without comparing them. The pitch functions stand apart: one reads the table from the
 * executable, the other computes a pitch without it.
 */
#include "tw-core/audio/bank.hpp"

#include <cmath>

#include <fmt/format.h>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::audio {
namespace {

constexpr std::uint32_t kStaging = 0x20000;

// The end is exclusive: base 0x59710 with cap 0x4000 reads up to 0x5D710.
std::string range_text(std::uint32_t base, std::uint32_t cap) {
  return fmt::format("0x{:05X}\u20130x{:05X}", base, base + cap);
}

}  // namespace

std::string_view bank_kind_name(BankKind kind) {
  for (const auto& n : json_enum_names(kind)) {
    if (n.value == kind) return n.name;
  }
  // Reached by a value that the enum's name list does not hold.
  return "music";
}

std::vector<SoundSlotEntry> list_sound_banks(std::span<const fs::FileEntry> entries) {
  std::vector<SoundSlotEntry> out;
  // Scans the whole table on each call, so the order of the calls below sets the order of the
  // roles.
  const auto group = [&](fs::FileKind kind, BankKind role, std::uint16_t min_index) {
    for (const auto& e : entries) {
      if (e.kind == kind && e.index >= min_index) out.push_back({e.id, {e.global}, e.index, role});
    }
  };
  const auto by_id = [&](std::string_view id) -> const fs::FileEntry* {
    for (const auto& e : entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  };
  group(fs::FileKind::Bgm, BankKind::Music, 0);
  const auto* se_tsq = by_id("sys/0");
  const auto* se_tvb = by_id("sys/1");
  // Both files go into one entry, sequence file first, and the pair is left out when either is
  // missing.
  if (se_tsq && se_tvb) out.push_back({"sys/0", {se_tsq->global, se_tvb->global}, 0, BankKind::SystemSe});
  if (const auto* field = by_id("sys/8")) out.push_back({"sys/8", {field->global}, 8, BankKind::FieldSe});
  group(fs::FileKind::NpcSnd, BankKind::NpcSound, 0);
  group(fs::FileKind::Toy, BankKind::Toy, 0);
  group(fs::FileKind::Enemy, BankKind::Enemy, 2);
  group(fs::FileKind::Pb, BankKind::BabyForm, 0);
  return out;
}

std::optional<SoundSlotEntry> find_sound_bank(std::span<const SoundSlotEntry> banks, std::string_view id) {
  const std::string_view want = id == "sys/1" ? std::string_view("sys/0") : id;
  for (const auto& b : banks) {
    if (b.id == want) return b;
  }
  return std::nullopt;
}

Placement spu_budget_table(const BankView& bank, std::uint32_t adpcm_bytes) {
  // Counted in whole sectors, while the sequence size below is the byte count of the parsed data.
  const std::uint32_t file_bytes = bank.file_sectors * 2048;
  const auto tsq_bytes = static_cast<std::uint32_t>(bank.tsq.size());
  Placement p;
  // Fills the placement and its SPU row from the same cap, so the range shown and the limit agree.
  const auto ranged = [&](std::uint8_t slot, std::string role, std::uint32_t base, std::uint32_t cap, bool derived,
                          std::string_view suffix, bool soft) {
    p.sound_slot = slot;
    p.role = std::move(role);
    p.spu_base = base;
    p.spu_cap = cap;
    p.spu_range = range_text(base, cap);
    p.spu_derived = derived;
    p.budgets.push_back({fmt::format("SPU {}{}", p.spu_range, suffix), adpcm_bytes, cap, derived, soft});
  };
  const auto staging = [&](std::string_view what) {
    p.budgets.push_back({fmt::format("{} in staging 0x{:05X}", what, kStaging), file_bytes, kStaging, false, false});
  };
  const auto tsq_buffer = [&](std::string label, std::uint32_t max, bool soft) {
    p.budgets.push_back({std::move(label), tsq_bytes, max, true, soft});
  };
  switch (bank.role) {
    case BankKind::SystemSe:
      ranged(0, "System SE \u00B7 slot 0", 0x01010, 0x20000, false, "", false);
      p.budgets.push_back({"SE.TVB file \u2264 0x20800", file_bytes, 0x20800, false, false});
      p.budgets.push_back({"SE.TSQ file \u2264 0x1000", bank.tsq_file_sectors * 2048, 0x1000, false, false});
      break;
    case BankKind::Music:
      if (bank.index == 57) {
        // This bank takes slots 1 and 2 together: 0x21710 + 2 * 0x1C000 = 0x59710, where slot 3
        // begins. The TSQ limit doubles likewise, from 0x2800 to 0x5000.
        ranged(1, "Common BGM \u00B7 slot 1", 0x21710, 0x38000, true, " \u00B7 slots 1+2", true);
        tsq_buffer("TSQ buffer 0x801CEEE8 \u00B7 slots 1+2", 0x5000, true);
      } else {
        if (bank.index == 0) {
          ranged(1, "Common BGM \u00B7 slot 1", 0x21710, 0x1C000, false, "", false);
        } else {
          ranged(2, "Area BGM \u00B7 slot 2", 0x3D710, 0x1C000, false, "", false);
        }
        staging("File");
        tsq_buffer("TSQ buffer 0x2800", 0x2800, false);
      }
      break;
    case BankKind::NpcSound:
      ranged(3, "NPC special \u00B7 slot 3", 0x59710, 0x4000, false, "", false);
      staging("File");
      tsq_buffer("TSQ buffer 0x410", 0x410, false);
      break;
    case BankKind::FieldSe:
      ranged(4, "Field SE \u00B7 slot 4", 0x5D710, 0x1E0B0, true, " \u00B7 field", false);
      staging("File");
      tsq_buffer("TSQ buffer 0x400", 0x400, false);
      break;
    case BankKind::BabyForm:
      ranged(6, "Baby form \u00B7 slot 6", 0x65710, 0x4000, false, "", true);
      break;
    case BankKind::Toy:
      // The address depends on the slot, so the range is a formula in text and spu_base is only
      // its constant part. The assignment replaces all of `p`, budgets included, so rows have to
      // be added after it.
      p = {7, "Zazizi Ruz \u00B7 slots 7\u20139", 0x69710, 0x6000, "0x69710 + slot\u00B70x6000", false, {}};
      p.budgets.push_back({"SPU 0x69710 + slot\u00B70x6000", adpcm_bytes, 0x6000, false, false});
      staging("Package");
      break;
    case BankKind::Enemy:
      p = {3, "Enemy \u00B7 slot 3 + species", 0x59710, 0x4000, "0x59710 + species\u00B70x4000", false, {}};
      p.budgets.push_back({"SPU 0x59710 + species\u00B70x4000", adpcm_bytes, 0x4000, false, true});
      break;
  }
  return p;
}

Result<PitchTable> read_exe_audio_table(const release::BootExe& exe) {
  // Signed and 64 bits wide, so a moved address below 0 or above 32 bits is still seen by the
  // range check before the cast.
  std::int64_t address = kPitchTableAddress;
  if (exe.layout) {
    for (const auto& r : exe.layout->main) {
      if (r.start <= kPitchTableAddress && kPitchTableAddress < r.end) {
        address += r.delta;
        break;
      }
    }
  }
  // The error names the table's usual address, not the moved one.
  if (address < 0 || address > 0xFFFFFFFF) return std::unexpected(CoreError::exe_address(kPitchTableAddress));
  const auto slice = release::exe_slice_at(exe, static_cast<std::uint32_t>(address), 256);
  if (!slice) return std::unexpected(slice.error());
  PitchTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = load_u16le(slice->data() + 2 * i);
  return t;
}

std::uint16_t computed_pitch(std::uint32_t note) {
  // Note 48 gives 4096 and every 12 notes double it. Note 72 would give 16384 and is capped;
  // without the cap, note 96 would give 65536, too large for the return type.
  const double v = std::round(4096.0 * std::exp2((static_cast<double>(note) - 48.0) / 12.0));
  return static_cast<std::uint16_t>(std::min(16383.0, v));
}

}  // namespace tw::core::audio
