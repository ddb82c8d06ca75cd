#pragma once
// Battle sequences: short scripts of [pose, speed] pairs the game plays on a
// model in battle, reached through a table of slots in one section of Toy,
// Enemy and Knight model files. Reading the table, checking a new sequence,
// and rewriting one slot inside the room the battle copies.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/model/model_file.hpp"

namespace tw::core::model {

using SequencePair = std::array<std::uint8_t, 2>;  // pose (255: loop marker), speed or loop target
inline constexpr std::uint8_t kLoopMarker = 255;
inline constexpr std::size_t kMaxSequenceEntries = 129;

// Where a kind keeps its sequences; offsets from the section's start.
struct SequenceLayout {
  std::size_t section = 0;   // index in the file's section table
  std::size_t sections = 0;  // entries of that table
  std::uint32_t slot_table = 0, slots = 0, script_table = 0, scripts = 0, data = 0;
  std::optional<std::uint32_t> copy_limit;  // bytes the battle copies (none for Toy)
  Bytes bytes;                              // the section
};

struct SequenceSlot {
  std::uint64_t index = 0;
  std::uint16_t offset = 0;
  std::vector<SequencePair> pairs;  // empty: no readable, valid sequence
  bool shared = false;
  friend bool operator==(const SequenceSlot&, const SequenceSlot&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SequenceSlot>("SequenceSlot", field("index", &SequenceSlot::index),
                                field("offset", &SequenceSlot::offset), field("pairs", &SequenceSlot::pairs),
                                field("shared", &SequenceSlot::shared));
  }
};

struct SequenceTable {
  std::vector<SequenceSlot> slots;
  std::vector<std::uint16_t> scripts;
  std::uint64_t used = 0;  // end of the furthest script or valid sequence, from the section start
  std::uint64_t cap = 0;
  friend bool operator==(const SequenceTable&, const SequenceTable&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SequenceTable>("SequenceTable", field("slots", &SequenceTable::slots),
                                 field("scripts", &SequenceTable::scripts), field("used", &SequenceTable::used),
                                 field("cap", &SequenceTable::cap));
  }
};

struct SequenceWrite {
  std::uint64_t slot = 0;
  bool inPlace = false;
  std::uint16_t offset = 0;
  std::uint32_t used = 0;
  std::uint32_t cap = 0;
  std::uint32_t fileBytes = 0;
  friend bool operator==(const SequenceWrite&, const SequenceWrite&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SequenceWrite>("SequenceWrite", field("slot", &SequenceWrite::slot),
                                 field("inPlace", &SequenceWrite::inPlace), field("offset", &SequenceWrite::offset),
                                 field("used", &SequenceWrite::used), field("cap", &SequenceWrite::cap),
                                 field("fileBytes", &SequenceWrite::fileBytes));
  }
};

// SEQ_LAYOUT for kinds without sequences, CONTAINER_BAD when the section
// table does not parse.
EditResult<SequenceLayout> read_sequence_layout(ModelFileKind kind, ByteSpan file);
// Never fails on a bad sequence: that slot reads with empty pairs.
EditResult<SequenceTable> read_sequence_table(ModelFileKind kind, ByteSpan file);
// The pairs from `start` up to and including the terminator, or none when
// they pass the section's end or 129 entries pass without one.
std::optional<std::vector<SequencePair>> read_sequence(ByteSpan section, std::size_t start);
EditResult<void> validate_sequence(std::span<const SequencePair> pairs, std::uint32_t pose_count);

struct SequenceEdit {
  Bytes file;
  SequenceWrite write;
};
// Rewrites slot `slot`. `base_size` is the length of the file the project
// started from (the budgets measure against it, not against a copy an
// earlier edit shrank). Saving the pairs the slot already holds changes
// nothing and is no error, even for a sequence the checks would refuse.
EditResult<SequenceEdit> set_sequence(ModelFileKind kind, ByteSpan file, std::uint64_t slot,
                                      std::span<const SequencePair> pairs, std::uint32_t base_size);

// The sentence why a model's sequences are read-only, or none.
std::optional<std::string_view> sequence_read_only_reason(std::string_view model_id);

// The budgets of an edited model file: its model's work bytes and the
// caller's base size decide them.
EditResult<std::vector<Budget>> model_file_budgets(ModelFileKind kind, ByteSpan file, std::uint32_t base_size);

}  // namespace tw::core::model
