#pragma once
// Where every retail trigger record stands in the project pack, and the
// project's bytes of each: what every trigger and door edit rests on.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::door {

// Retail D offset -> project D offset of the same record.
using RecordMap = std::map<std::uint32_t, std::uint32_t>;
// Retail D offset -> the project's bytes of that record (16 or 8).
using CurrentBytes = std::map<std::uint32_t, Bytes>;

// Takes a project pack's added characters out (retail, project -> the pack
// without them). Every comparison here is made on that pack.
using CharacterStripper = std::function<EditResult<Bytes>(ByteSpan retail, ByteSpan project)>;
// For packs that hold no added characters: the project bytes as they are.
EditResult<Bytes> pack_as_is(ByteSpan retail, ByteSpan project);

// The project list index where the retail lists of a group start: Layout A
// (added lists before them) or Layout B (added lists before them and one added
// unconditional list after them); none when neither fits.
std::optional<std::size_t> locate_retail_branches(const std::vector<trigger::TriggerList>& retail,
                                                  const std::vector<trigger::TriggerList>& project);

// An entry for every retail table-2 record and, when the retail tables parse
// as a whole, every table-1 record. NPC_BAD_HEADER, TRIGGER_NO_TABLE,
// DOOR_TABLE_CHANGED, or the stripper's error.
EditResult<RecordMap> map_retail_trigger_records(ByteSpan retail, ByteSpan project, const CharacterStripper& strip);

// Every mapped record's project bytes, its length that of the retail record.
// TRIGGER_NOT_A_RECORD when a record would run past the project's D section.
EditResult<CurrentBytes> list_trigger_record_edits(ByteSpan retail, ByteSpan project, const CharacterStripper& strip);

}  // namespace tw::core::edit::door
