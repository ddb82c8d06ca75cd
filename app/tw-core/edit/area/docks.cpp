/*
 * Works out a dock's boarding entry from its grid cell and side, and writes it into a copy of the
 * current file. Points are computed as signed words, packed low byte first, then copied over the
 * slot's 16 bytes once both files have shown the mark. Both slots are rewritten on each call, so
 * the result doesn't depend on docks added before.
 */
#include "tw-core/edit/area/docks.hpp"

#include <algorithm>
#include <cstring>

#include "tw-core/container/pack_tables.hpp"

namespace tw::core::edit {

namespace {

namespace c = tw::core::container;

bool has_table(ByteSpan f) {
  // Checked first because the loop below and the copies in add_docks index without a check of
  // their own.
  if (f.size() < c::kDockTableMinBytes) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = c::kDockTableMarkOffset + 2 * i;
    const auto w = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[at] | (f[at + 1] << 8)));
    if (w != c::kDockTableMark[i]) return false;
  }
  return true;
}

std::int16_t clamp_trunc(float v) { return static_cast<std::int16_t>(std::clamp(v, -2040.0f, 2040.0f)); }

}  // namespace

std::array<std::int16_t, 8> dock_boarding_points(const Dock& dock) {
  static constexpr std::array<std::array<float, 2>, 4> dirs{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
  const auto& d = dirs[dock.side & 3];
  // Column 10 gives 10 * 128 - 1984 = -704. Column 32 and row 0 lie 3 further out than the formula
  // puts them (2112 and -1984), and higher columns share 2115.
  const float cx = dock.col >= 32 ? 2115.0f : static_cast<float>(dock.col * 128 - 1984);
  const float cz = dock.row == 0 ? -1987.0f : static_cast<float>(dock.row * 128 - 1984);
  const float px = cx + 24.0f * d[0], pz = cz + 24.0f * d[1];
  // Distances along the side's direction, negative being backwards. For row 20 and side 0, pz is
  // 576 + 24 = 600 and the z values are 430, 600, 1240 and 790.
  const std::array<float, 4> along{-170.0f, 0.0f, 640.0f, 190.0f};
  std::array<std::int16_t, 8> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[2 * i] = clamp_trunc(px + along[i] * d[0]);
    out[2 * i + 1] = clamp_trunc(pz + along[i] * d[1]);
  }
  return out;
}

std::array<std::uint8_t, 16> dock_boarding_entry(const Dock& dock) {
  const auto words = dock_boarding_points(dock);
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto w = static_cast<std::uint16_t>(words[i]);
    out[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
  }
  return out;
}

EditResult<Bytes> add_docks(ByteSpan retail, ByteSpan current, std::span<const Dock> docks) {
  if (!has_table(retail) || !has_table(current)) {
    return edit_error("DOCK_TABLE",
                      "This game's OVR02 has no boarding table where retail has it, so docks can't be added.");
  }
  Bytes out(current.begin(), current.end());
  const std::array<std::uint32_t, 2> at{c::kDockSlot0Offset, c::kDockSlot1Offset};
  for (std::uint8_t slot = 0; slot < 2; ++slot) {
    // The first dock of a slot wins; later ones, and docks with a slot above 1, are passed over.
    const auto it = std::find_if(docks.begin(), docks.end(), [&](const Dock& d) { return d.slot == slot; });
    if (it != docks.end()) {
      const auto entry = dock_boarding_entry(*it);
      std::memcpy(out.data() + at[slot], entry.data(), entry.size());
    } else {
      std::memcpy(out.data() + at[slot], retail.data() + at[slot], c::kDockEntryBytes);
    }
  }
  return out;
}

}  // namespace tw::core::edit
