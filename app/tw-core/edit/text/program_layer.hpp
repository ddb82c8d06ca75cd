#pragma once
// Edited actor programs inside an NPC pack: reading them back out of a
// project pack as statements that hold no moving offsets (retail lines by
// their retail offset, grown text as new strings, grown walk data as new
// paths), and laying them out again after the rest of the pack: new strings,
// then new walk paths, then the programs at their final addresses.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/decode_error.hpp"
#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::text {

// Retail program entry -> the retail slots whose record points at it.
using ActorsByEntry = std::map<std::uint32_t, std::vector<std::uint32_t>>;
// Every record whose entry is non-zero and inside the D section.
ActorsByEntry actors_by_program_entry(const npc::NpcPackHeader& header, std::uint64_t file_length);

// The one program entry `slots` have in the project pack. SCRIPT_SPLIT.
EditResult<std::uint32_t> shared_program_entry(const std::vector<std::uint32_t>& slots,
                                               const npc::NpcPackHeader& project);

// The lines the project moved, both ways, and the retail D span past which
// project offsets lie in the grown area.
struct MovedLineMaps {
  std::map<std::uint32_t, std::uint32_t> to_retail;   // project offset -> retail offset
  std::map<std::uint32_t, std::uint32_t> to_project;  // retail offset -> project offset
  std::uint32_t threshold = 0;
};
// `project` without added characters.
EditResult<MovedLineMaps> moved_line_offset_maps(ByteSpan retail, ByteSpan project, std::uint32_t threshold);
// The same maps from the line changes already read.
MovedLineMaps moved_line_maps(const std::vector<TextLineChange>& changes, std::uint32_t threshold);

// A decoded project program as statements: labels and if blocks folded,
// text through the moved-line maps (grown text read as new strings), walk
// data past the threshold read as new paths.
script::Statements statements_from_instructions(const std::vector<script::Instruction>& instrs, ByteSpan dsec,
                                                const MovedLineMaps& maps);

// The scripts layer: retail entry -> the project's program replacing it.
// `project` without added characters. NPC_BAD_HEADER, TEXT_LAYOUT_CHANGED,
// SCRIPT_SPLIT, SCRIPT_UNREADABLE.
EditResult<std::map<std::uint32_t, script::Statements>> diff_script_edits(ByteSpan retail, ByteSpan project);
// The same, with the project's line changes (`pack_text_changes`) already read.
EditResult<std::map<std::uint32_t, script::Statements>> diff_script_edits(ByteSpan retail, ByteSpan project,
                                                                          const std::vector<TextLineChange>& changes);

// The u16 of a text operand after the rebuild moved lines, or none when no
// retail line starts at the value.
using TextOperandRemap = std::function<std::optional<std::uint16_t>(std::uint16_t)>;

// An edited retail program laid out at the D span's end: the slots that run
// it, its retail entry, its new entry and its length.
struct PlacedProgram {
  std::vector<std::uint32_t> slots;
  std::uint32_t retail = 0;
  std::uint32_t at = 0;
  std::uint32_t len = 0;
  friend bool operator==(const PlacedProgram&, const PlacedProgram&) = default;
};
// An added actor's own program laid out after the edited retail ones: the
// actor's position in the added-actors list, its entry and its length.
struct PlacedAddedProgram {
  std::uint64_t position = 0;
  std::uint32_t at = 0;
  std::uint32_t len = 0;
  friend bool operator==(const PlacedAddedProgram&, const PlacedAddedProgram&) = default;
};
struct ProgramTail {
  Bytes bytes;  // a multiple of 4
  std::vector<PlacedProgram> placed;
  std::vector<PlacedAddedProgram> added;
};

// The statements with every new walk path replaced by the offset `resolve` gives.
script::Statements resolve_new_walk_paths(const script::Statements& program,
                                          const std::function<std::uint16_t(const script::NewPath&)>& resolve);

// Lays out from D offset `start` the new strings and walk paths of the edited
// programs and of the added actors' own programs, then the edited programs,
// then the added actors' programs. TEXT_REACH, WALK_REACH, SCRIPT_ASM,
// SCRIPT_UNKNOWN.
EditResult<ProgramTail> place_edited_programs(const npc::NpcPackHeader& retail_header, std::uint64_t retail_length,
                                              const std::map<std::uint32_t, script::Statements>& scripts,
                                              const std::vector<npc::AddedActor>& added, std::uint32_t start,
                                              const TextOperandRemap& remap);

// The SCRIPT_ASM and SCRIPT_UNREADABLE sentences: a retail program's first
// assembler finding, and a program that does not decode (at an offset, or
// the project's copy of a retail program).
EditError script_asm_error(std::uint32_t entry, std::uint32_t at, const script::Diagnostics& diagnostics);
// The same for an added actor's own program, naming its slot.
EditError actor_asm_error(std::uint32_t slot, std::uint32_t at, const script::Diagnostics& diagnostics);
EditError decode_error_at(std::uint32_t offset, const script::DecodeError& error);
EditError project_program_decode_error(std::uint32_t entry, std::uint32_t at, const script::DecodeError& error);

}  // namespace tw::core::edit::text
