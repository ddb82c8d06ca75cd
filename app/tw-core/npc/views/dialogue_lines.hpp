#pragma once
// Every line of text a pack's programs show, each once by its pool offset:
// the kind of statement that first shows it, the speaker in effect there, the
// actors and instructions that refer to it, its tokens, preview and size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/text/tok.hpp"

namespace tw::core::npc {

struct DialogueLine {
  std::uint32_t offset = 0;            // D offset in the text pool
  TextKind kind = TextKind::Say;       // of the first reference met
  std::optional<std::string> speaker;  // the name in effect there; none for name lines
  std::vector<std::uint32_t> actors;   // slots, in the order met, each once
  std::vector<std::uint32_t> sites;    // D offsets of the referring instructions, one per reference
  text::Toks tokens;
  std::string plain;
  std::uint32_t len = 0;   // without the end byte
  std::uint32_t slot = 0;  // len + 1 up to a multiple of 4

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using L = DialogueLine;
    return record<L>("DialogueLine", field("offset", &L::offset), field("kind", &L::kind),
                     field("speaker", &L::speaker), field("actors", &L::actors), field("sites", &L::sites),
                     field("tokens", &L::tokens), field("plain", &L::plain), field("len", &L::len),
                     field("slot", &L::slot));
  }
  friend bool operator==(const DialogueLine&, const DialogueLine&) = default;
};

// The lines of the programs the actors reach, ascending by offset. A
// speaker statement's line becomes the speaker of what follows in its
// program, a no_speaker statement ends it; offsets past the pack give empty
// lines.
std::vector<DialogueLine> npc_dialogue_lines(const NpcPackHeader& header, ByteSpan pack);

}  // namespace tw::core::npc
