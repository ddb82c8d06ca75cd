#pragma once
// The text pool of an NPC pack as dialogue edits see it: which lines the
// project changed or moved, whether a project pack still has the retail
// layout text edits need, the room each pool line has in place, and the byte
// surgery that moves grown material at the end of the D span.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::text {

// One retail pool line the project changed or moved.
struct TextLineChange {
  std::uint32_t off = 0;  // the line's retail D offset: its identity
  std::uint32_t at = 0;   // where the project's program reads it now
  std::string markup;
  std::uint32_t len = 0;  // the project line's bytes with its 00
  bool relocated = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TextLineChange>("TextLineChange", field("off", &TextLineChange::off),
                                  field("at", &TextLineChange::at), field("markup", &TextLineChange::markup),
                                  field("len", &TextLineChange::len), field("relocated", &TextLineChange::relocated));
  }
  friend bool operator==(const TextLineChange&, const TextLineChange&) = default;
};

// A retail pack and a project pack without its added characters, both
// headers parsed. NPC_BAD_HEADER, or the stripper's error.
struct PackPair {
  Bytes project;  // without added characters
  npc::NpcPackHeader retail_header;
  npc::NpcPackHeader project_header;
};
EditResult<PackPair> read_pack_pair(ByteSpan retail, ByteSpan project, const door::CharacterStripper& strip);

// Line D offset -> the D offsets of the instructions quoting it, ascending.
using TextRefs = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// The text operands of every program the actors reach; programs that do not
// decode add nothing.
TextRefs text_refs_by_program(const npc::NpcPackHeader& header, ByteSpan pack);

// The retail lines the project changed or moved, in pool order. The project
// must already be without added characters. NPC_BAD_HEADER.
EditResult<std::vector<TextLineChange>> pack_text_changes(ByteSpan retail, ByteSpan project,
                                                          const door::CharacterStripper& strip);

// The text layer: retail offset -> the project's markup of that line.
EditResult<std::map<std::uint32_t, std::string>> diff_text_edits(ByteSpan retail, ByteSpan project,
                                                                 const door::CharacterStripper& strip);
std::map<std::uint32_t, std::string> text_layer(const std::vector<TextLineChange>& changes);

// The u16 little-endian at `at`, or none when the two bytes are not both
// inside the buffer.
std::optional<std::uint16_t> read_u16_operand(ByteSpan bytes, std::uint64_t at);

// The absolute end of the D span: the smallest table entry above D, else the
// file length.
std::uint32_t d_span_end(const npc::NpcPackHeader& header);

// How much the project's D span grew over retail (a multiple of 4), when the
// project keeps the retail layout and the retail scripts.
// TEXT_LAYOUT_CHANGED, TEXT_SCRIPTS_CHANGED.
EditResult<std::uint32_t> check_text_edit_base(const npc::NpcPackHeader& retail_header, ByteSpan retail,
                                               const npc::NpcPackHeader& project_header, ByteSpan project);

// Inserts `bytes` at `at` (the D span's end), raising the table entries at or
// past it. TEXT_P_CHAIN when a pose-set table word points at or past `at`;
// the pack is then unchanged.
EditResult<void> grow_d_span(Bytes& pack, const npc::NpcPackHeader& header, std::uint32_t at, ByteSpan bytes);

// Removes `count` bytes at `start`, lowering the first `entries` table
// entries that lie at or past the range's end.
void cut_pack_bytes(Bytes& pack, std::size_t entries, std::uint32_t start, std::uint32_t count);

struct LineRoom {
  std::uint32_t len = 0;   // with the 00
  std::uint32_t room = 0;  // bytes the line may take in place
  friend bool operator==(const LineRoom&, const LineRoom&) = default;
};
// Each pool line's D offset -> its length and its room in place.
std::map<std::uint32_t, LineRoom> pool_string_room(const npc::NpcPackHeader& header, ByteSpan pack);

}  // namespace tw::core::edit::text
