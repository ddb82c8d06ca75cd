/*
 * Reads the scene tables out of the bytes of a game executable. load_exe_trig_tables goes table by
 * table: file_offset turns a RAM address into a checked file position, and the little-endian
 * readers take the values from there. A number table or pose list outside the file ends the load
 * with an error, while a name that cannot be read becomes an empty string.
 */
#include "tw-core/scene/tables.hpp"

#include <optional>

#include "tw-core/layout/registry.hpp"

namespace tw::core::scene {

namespace {

// The byte at the load address sits at file offset 2048, so an address 16 above it is read at
// offset 2064.
constexpr std::uint32_t kHeader = 2048;

// File offset of `length` bytes at a RAM address, when they lie in the file.
std::optional<std::size_t> file_offset(ByteSpan exe, std::uint32_t load_address, std::uint32_t address,
                                       std::size_t length) {
  if (address < load_address) return std::nullopt;
  // Done in 64 bits so that a high address cannot wrap round to a small offset; the test above
  // keeps the subtraction from going below zero.
  const std::uint64_t at = std::uint64_t{address} - load_address + kHeader;
  // The size test comes first because the unsigned subtraction after it would wrap for an offset
  // past the end. An offset equal to the size passes when length is 0.
  if (at > exe.size() || exe.size() - at < length) return std::nullopt;
  return static_cast<std::size_t>(at);
}

std::uint16_t u16_at(ByteSpan b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(b[at]) | (static_cast<unsigned>(b[at + 1]) << 8));
}
std::uint32_t u32_at(ByteSpan b, std::size_t at) {
  return std::uint32_t{u16_at(b, at)} | (std::uint32_t{u16_at(b, at + 2)} << 16);
}

// Follows two levels: the table holds `count` pointers, and each points at a count byte followed
// directly by that many u16 frames. A count of 3 checks 6 bytes from list + 1, and a count of 0
// gives an empty animation.
Result<std::vector<Animation>> read_pose_table(ByteSpan exe, std::uint32_t load, std::uint32_t address,
                                               std::size_t count) {
  const auto table = file_offset(exe, load, address, 4 * count);
  if (!table) return std::unexpected(CoreError::exe_address(address));
  std::vector<Animation> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t list = u32_at(exe, *table + 4 * i);
    const auto head = file_offset(exe, load, list, 1);
    if (!head) return std::unexpected(CoreError::exe_address(list));
    const std::size_t n = static_cast<std::size_t>(exe[*head]);
    const auto frames = file_offset(exe, load, list + 1, 2 * n);
    if (!frames) return std::unexpected(CoreError::exe_address(list + 1));
    Animation a(n);
    for (std::size_t k = 0; k < n; ++k) a[k] = u16_at(exe, *frames + 2 * k);
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace

std::string read_exe_string(ByteSpan exe, std::uint32_t load_address, std::uint32_t address) {
  const auto at = file_offset(exe, load_address, address, 0);
  // A length of 0 lets the offset just past the last byte through, so that case is turned away
  // here.
  if (!at || *at >= exe.size()) return {};
  std::string out;
  for (std::size_t i = *at; i < exe.size() && out.size() < kExeStringMost; ++i) {
    const auto c = static_cast<char>(exe[i]);
    if (c == 0) break;
    out += c;
  }
  return out;
}

std::vector<std::string> read_exe_string_table(ByteSpan exe, std::uint32_t load_address, std::uint32_t address,
                                               std::uint32_t stride, std::size_t count) {
  // Sized up front so that an unreadable pointer leaves an empty string in its place and later
  // names keep their index.
  std::vector<std::string> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto pointer = file_offset(exe, load_address, address + stride * static_cast<std::uint32_t>(i), 4);
    if (pointer) out[i] = read_exe_string(exe, load_address, u32_at(exe, *pointer));
  }
  return out;
}

Result<SceneTables> load_exe_trig_tables(ByteSpan exe, std::uint32_t load_address, const layout::Layout* layout) {
  // The layout moves the table addresses alone; pointers read out of the tables are used as they
  // stand.
  const auto moved = [&](std::uint32_t a) { return layout::layout_translate_address(layout, a); };
  const auto span = [&](std::uint32_t address, std::size_t length) -> Result<std::size_t> {
    const auto at = file_offset(exe, load_address, address, length);
    if (!at) return std::unexpected(CoreError::exe_address(address));
    return *at;
  };
  SceneTables t;
  const auto radius = span(moved(exe_address::talk_radius), 8);
  if (!radius) return std::unexpected(radius.error());
  for (std::size_t i = 0; i < 4; ++i) t.talk_radius_sq[i] = u16_at(exe, *radius + 2 * i);
  const auto half = span(moved(exe_address::half_size), 4);
  if (!half) return std::unexpected(half.error());
  for (std::size_t i = 0; i < 4; ++i) t.half_size[i] = static_cast<std::uint8_t>(exe[*half + i]);
  const auto sine = span(moved(exe_address::sine), 2 * kTrigEntries);
  if (!sine) return std::unexpected(sine.error());
  for (std::size_t i = 0; i < kTrigEntries; ++i) t.sine[i] = static_cast<std::int16_t>(u16_at(exe, *sine + 2 * i));
  const auto atan = span(moved(exe_address::arctangent), 2 * kTrigEntries);
  if (!atan) return std::unexpected(atan.error());
  for (std::size_t i = 0; i < kTrigEntries; ++i) {
    t.arctangent[i] = static_cast<std::int16_t>(u16_at(exe, *atan + 2 * i));
  }
  auto knight = read_pose_table(exe, load_address, moved(exe_address::knight_poses), kKnightPoseLists);
  if (!knight) return std::unexpected(knight.error());
  t.knight_poses = std::move(*knight);
  auto baby = read_pose_table(exe, load_address, moved(exe_address::baby_poses), kBabyPoseLists);
  if (!baby) return std::unexpected(baby.error());
  t.baby_poses = std::move(*baby);
  t.item_names = read_exe_string_table(exe, load_address, moved(exe_address::item_names), kItemNameStride, kItemNames);
  t.toy_names = read_exe_string_table(exe, load_address, moved(exe_address::toy_names), kToyNameStride, kToyNames);
  return t;
}

}  // namespace tw::core::scene
