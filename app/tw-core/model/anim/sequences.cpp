/*
 * Finds the battle sequences in a model file, decodes and checks them, and rewrites one slot.
 * Reading goes from a fixed layout per kind to the section's bytes, then to the slot and script
 * offsets, which count from the start of the sequence data. Saving edits a copy of that section,
 * either over the old pairs or behind all data known to be used, then rebuilds the file, checks
 * its budgets and reads the table again. Reading tolerates a bad sequence by leaving its slot
 * empty, while saving refuses one with a coded error.
 */
#include "tw-core/model/anim/sequences.hpp"

#include <algorithm>

#include "tw-core/model/anim/pose_block.hpp"

namespace tw::core::model {
namespace {

// Little-endian: bytes 34 12 (hex) give 0x1234. There is no bounds check, so the caller must know
// that at + 1 lies inside b.
std::uint16_t u16_at(ByteSpan b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Every rule of a sequence read from a file, as the battle reads it.
bool acceptable(const std::vector<SequencePair>& pairs, std::uint32_t pose_count) {
  // The general rule below would refuse this one, as a marker at entry 0 has no earlier entry to
  // go back to.
  if (pairs.size() == 1 && pairs[0] == SequencePair{kLoopMarker, 0}) return true;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [pose, speed] = pairs[i];
    if (pose == kLoopMarker) {
      // A marker must come last and go back to an earlier entry: at entry 2 it may name 0 or 1,
      // but not 2.
      if (i + 1 != pairs.size() || speed >= i) return false;
    } else if (pose > pose_count) {
      // Pose 0 and the pose equal to the count both pass.
      return false;
    }
  }
  return true;
}

std::uint32_t pose_count_of(ModelFileKind kind, ByteSpan file) {
  auto poses = read_pose_block(kind, file);
  // An unreadable pose block counts as no poses, so the table can still be read; sequences that
  // name a pose above 0 then come out empty.
  return poses ? static_cast<std::uint32_t>(poses->size()) : 0;
}

}  // namespace

EditResult<SequenceLayout> read_sequence_layout(ModelFileKind kind, ByteSpan file) {
  SequenceLayout l;
  switch (kind) {
    // The values fill SequenceLayout in field order. In each layout both offset tables end at or
    // before the data start: for Toy, 6 slots from 144 end at 156, and 6 scripts from there end at
    // 168.
    case ModelFileKind::Toy: l = {1, 8, 144, 6, 156, 6, 168, std::nullopt, {}}; break;
    case ModelFileKind::Enemy: l = {6, 7, 284, 12, 308, 6, 320, 920, {}}; break;
    case ModelFileKind::Knight: l = {3, 4, 512, 16, 560, 16, 592, 1392, {}}; break;
    default: return edit_error("SEQ_LAYOUT", "{} sequences aren't editable here.", model_kind_name(kind));
  }
  auto sections = model_file_sections(file, l.sections);
  if (!sections || sections->size() <= l.section) {
    return edit_error("CONTAINER_BAD", "The file's section table doesn't parse.");
  }
  l.bytes = std::move((*sections)[l.section]);
  return l;
}

std::optional<std::vector<SequencePair>> read_sequence(ByteSpan section, std::size_t start) {
  std::vector<SequencePair> out;
  // The terminator counts towards the 129 entries. Bytes 1 4 2 0 give [1, 4] and [2, 0], and
  // reading stops there because the second speed is 0.
  for (std::size_t at = start; out.size() < kMaxSequenceEntries; at += 2) {
    // The first test keeps the unsigned subtraction from wrapping when start lies past the
    // section's end.
    if (at > section.size() || section.size() - at < 2) return std::nullopt;
    const SequencePair e{section[at], section[at + 1]};
    out.push_back(e);
    if (e[0] == kLoopMarker || e[1] == 0) return out;
  }
  return std::nullopt;
}

EditResult<SequenceTable> read_sequence_table(ModelFileKind kind, ByteSpan file) {
  auto layout = read_sequence_layout(kind, file);
  if (!layout) return std::unexpected(std::move(layout.error()));
  const ByteSpan s = layout->bytes;
  // Both offset tables lie before the data start, so this one check covers the u16_at reads below.
  if (s.size() < layout->data) return edit_error("SEQ_SHORT", "The section is shorter than its sequence table.");
  const std::uint32_t poses = pose_count_of(kind, file);
  SequenceTable t;
  for (std::uint32_t i = 0; i < layout->scripts; ++i) t.scripts.push_back(u16_at(s, layout->script_table + 2 * i));
  std::vector<std::uint16_t> offsets;
  for (std::uint32_t i = 0; i < layout->slots; ++i) offsets.push_back(u16_at(s, layout->slot_table + 2 * i));

  t.used = layout->data;
  for (const auto w : t.scripts) {
    // If no end is found, the script is taken to fill the rest of the section, so new data is
    // never placed inside it.
    std::uint64_t end = s.size();
    // Scripts are walked as 14-byte records after 6 leading bytes, up to an all-zero record. A Toy
    // script at offset 0 starts its records at 168 + 6 = 174, and if the first is all zero, it
    // ends at 188.
    std::uint64_t at = static_cast<std::uint64_t>(layout->data) + w + 6;
    for (int r = 0; r < 256; ++r, at += 14) {
      if (at + 14 > s.size()) break;
      if (std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 14),
                      [](std::uint8_t b) { return b == 0; })) {
        end = at + 14;
        break;
      }
    }
    t.used = std::max(t.used, end);
  }
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    SequenceSlot slot;
    slot.index = i;
    slot.offset = offsets[i];
    // A slot that shares its offset with a script points at script data, so its bytes aren't
    // decoded as pairs.
    const bool script = std::find(t.scripts.begin(), t.scripts.end(), offsets[i]) != t.scripts.end();
    if (!script) {
      const std::size_t start = static_cast<std::size_t>(layout->data) + offsets[i];
      if (auto pairs = read_sequence(s, start); pairs && acceptable(*pairs, poses)) {
        // The size has to be read before the pairs are moved into the slot. Slots that don't
        // decode add nothing to the used end.
        t.used = std::max<std::uint64_t>(t.used, start + 2 * pairs->size());
        slot.pairs = std::move(*pairs);
      }
    }
    // Every slot with the same offset gets the flag, since writing over one would change the
    // others too.
    for (std::size_t j = 0; j < offsets.size(); ++j) slot.shared = slot.shared || (j != i && offsets[j] == offsets[i]);
    t.slots.push_back(std::move(slot));
  }
  t.cap = layout->copy_limit ? *layout->copy_limit : s.size();
  return t;
}

EditResult<void> validate_sequence(std::span<const SequencePair> pairs, std::uint32_t pose_count) {
  if (pairs.empty()) return edit_error("SEQ_EMPTY", "A sequence needs at least one entry.");
  const std::size_t n = pairs.size();
  const auto& last = pairs[n - 1];
  // With three entries and the marker last, targets 0 and 1 pass and 2 is refused. The empty check
  // above keeps n - 1 from wrapping.
  if (last[0] == kLoopMarker && last[1] >= n - 1) {
    return edit_error("SEQ_LOOP", "The loop goes back to entry {}; there are {} entries before it.", last[1], n - 1);
  }
  if (last[0] != kLoopMarker && last[1] != 0) {
    return edit_error("SEQ_END", "The last entry needs speed 0 (stand on the pose) or a loop back.");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto [pose, speed] = pairs[i];
    if (pose == kLoopMarker) {
      if (i + 1 != n) return edit_error("SEQ_LOOP", "Entry {} is a loop marker before the end.", i);
      continue;
    }
    if (pose > pose_count) return edit_error("SEQ_POSE", "Entry {} stands on pose {}; the model has {}.", i, pose, pose_count);
    // read_sequence stops at the first speed of 0, so the entries behind it would be lost on the
    // next read.
    if (i + 1 != n && speed == 0) return edit_error("SEQ_END", "Entry {} has speed 0, which ends the sequence early.", i);
  }
  return {};
}

EditResult<SequenceEdit> set_sequence(ModelFileKind kind, ByteSpan file, std::uint64_t slot,
                                      std::span<const SequencePair> pairs, std::uint32_t base_size) {
  auto layout = read_sequence_layout(kind, file);
  if (!layout) return std::unexpected(std::move(layout.error()));
  auto table = read_sequence_table(kind, file);
  if (!table) return std::unexpected(std::move(table.error()));
  if (slot >= table->slots.size()) {
    return edit_error("SEQ_SLOT", "No sequence slot {}; this layout has {}.", slot, table->slots.size());
  }
  const SequenceSlot& current = table->slots[slot];
  // The pairs the slot already holds are saved unchanged before any check,
  // so a sequence read from the file (such as a lone [255, 0]) saves again.
  if (std::equal(pairs.begin(), pairs.end(), current.pairs.begin(), current.pairs.end())) {
    // Reported as in place, with the offset and file unchanged. Two empty lists also match, so an
    // empty save to an unreadable slot ends here and not in SEQ_EMPTY.
    return SequenceEdit{Bytes(file.begin(), file.end()),
                        {slot, true, current.offset, static_cast<std::uint32_t>(table->used),
                         static_cast<std::uint32_t>(table->cap), static_cast<std::uint32_t>(file.size())}};
  }
  // Unlike in the table read, an unreadable pose block is an error here, because new pairs can't
  // be checked without a pose count.
  auto poses = read_pose_block(kind, file);
  if (!poses) return std::unexpected(std::move(poses.error()));
  if (auto v = validate_sequence(pairs, static_cast<std::uint32_t>(poses->size())); !v) {
    return std::unexpected(std::move(v.error()));
  }

  Bytes section = layout->bytes;
  const std::size_t data = layout->data;
  const std::size_t n = pairs.size(), m = current.pairs.size();
  std::uint16_t offset = current.offset;
  bool in_place = false;
  // Overwriting needs a decoded old sequence, whose length is the room available, and no other
  // slot on the same offset. Otherwise the pairs go to a new place and the old bytes stay.
  if (m > 0 && !current.shared && n <= m) {
    const std::size_t at = data + current.offset;
    // Clears the whole old run first: going from 4 entries to 2 leaves 4 zero bytes behind the new
    // pairs.
    std::fill_n(section.begin() + static_cast<std::ptrdiff_t>(at), 2 * m, std::uint8_t{0});
    for (std::size_t i = 0; i < n; ++i) {
      section[at + 2 * i] = pairs[i][0];
      section[at + 2 * i + 1] = pairs[i][1];
    }
    in_place = true;
  } else {
    // Rounds the used end up to an even position, so 175 becomes 176.
    std::uint64_t q = (table->used + 1) & ~std::uint64_t{1};
    // A start equal to a script's offset would make the slot read as a script, and one equal to
    // another slot's would make the two shared. Each step of 2 can land on another taken start, so
    // the search repeats until none matches.
    for (bool taken = true; taken;) {
      taken = false;
      for (auto w : table->scripts) taken = taken || q == data + w;
      for (const auto& s : table->slots) taken = taken || q == data + s.offset;
      if (taken) q += 2;
    }
    const std::uint64_t end = q + 2 * n;
    // Ending exactly on the limit is allowed: for Enemy, two pairs at 916 end at 920 and fit,
    // while three end at 922 and are refused.
    if (layout->copy_limit && end > *layout->copy_limit) {
      return edit_error("SEQ_BUDGET", "The sequences would run to {:#x}; the battle copies {:#x} bytes. Shorten a sequence.",
                        end, *layout->copy_limit);
    }
    // The slot table stores the offset from the data start in 16 bits, so a larger one would be
    // cut off.
    if (q - data > 0xFFFF) return edit_error("SEQ_BUDGET", "The sequence data would pass 64 KB.");
    if (section.size() < end) section.resize(static_cast<std::size_t>(end), 0);
    for (std::size_t i = 0; i < n; ++i) {
      section[q + 2 * i] = pairs[i][0];
      section[q + 2 * i + 1] = pairs[i][1];
    }
    offset = static_cast<std::uint16_t>(q - data);
  }
  const std::size_t entry = layout->slot_table + 2 * slot;
  section[entry] = static_cast<std::uint8_t>(offset);
  section[entry + 1] = static_cast<std::uint8_t>(offset >> 8);

  auto rebuilt = split_model_file(kind, file, layout->section, section);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  auto budgets = model_file_budgets(kind, *rebuilt, base_size);
  if (!budgets) return std::unexpected(std::move(budgets.error()));
  for (const auto& b : *budgets) {
    if (b.used > b.cap) return edit_error("SEQ_BUDGET", "{}: {} B used, the game stops at {} B.", b.what, b.used, b.cap);
  }
  // Read from the finished file, so the reported used end and cap describe what is returned, and a
  // file whose table no longer reads is refused.
  auto back = read_sequence_table(kind, *rebuilt);
  if (!back) return std::unexpected(std::move(back.error()));
  SequenceEdit out;
  // The file's size must be taken before the move below empties rebuilt.
  out.write = {slot, in_place, offset, static_cast<std::uint32_t>(back->used), static_cast<std::uint32_t>(back->cap),
               static_cast<std::uint32_t>(rebuilt->size())};
  out.file = std::move(*rebuilt);
  return out;
}

std::optional<std::string_view> sequence_read_only_reason(std::string_view id) {
  if (id.starts_with("sys/6#")) return "Field sets live in the EXE.";
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view head = id.substr(0, slash), number = id.substr(slash + 1);
  // An optional plus sign is skipped, so enemy/+31 and enemy/31 get the same answer.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Stopping inside the loop keeps the value from overflowing: it is at most 65535 before the
    // next multiplication by 10.
    if (value > 0xFFFF) return std::nullopt;
  }
  if (head == "pb") return "Baby forms: the player table's script offsets aren't pinned down yet.";
  if (head == "enemy" && (value == 31 || value == 53 || value == 79)) {
    return "Prototype enemy: its profile fields sit one byte further.";
  }
  return std::nullopt;
}

EditResult<std::vector<Budget>> model_file_budgets(ModelFileKind kind, ByteSpan file, std::uint32_t base_size) {
  // Parses the model only to get its work bytes, then passes them to the overload that takes them
  // as an argument. A file whose model doesn't read returns that error.
  auto loaded = read_model_file(kind, file);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const auto stats = tmd_model_stats(loaded->model);
  return model_file_budgets(kind, file, stats.work_bytes, base_size);
}

}  // namespace tw::core::model
