#pragma once
// The dialogue commands of the Text page and the agent tools. The text
// layer of npc/{index} is read against its reference copy (through the
// mounted base) and the project's copy (staged first):
//
//   npc_dialogue      every line the pack's programs show, as the project has
//                     the pack
//   text_glyphs       the dialogue glyph sheet of the system font (sys/2)
//   text_box_frame    a dialogue box of a style with its speaker's plate
//   edits_text_state  the lines the project changed or moved and the pack's
//                     budget
//   edits_text_stage  a text layer (retail line offset -> markup; a line
//                     left out goes back to retail) with the layer it was
//                     made from (`base`), priced as a dry run or staged. Only
//                     the lines the caller changed against `base` are
//                     written; every other line keeps what the project holds.
//                     A changed line another hand saved since the caller's
//                     read is a clash (editor/commands/common/field_save.hpp):
//                     a save writes the caller's text, an undo or redo
//                     (`undo`) leaves the other hand's; the reply names the
//                     clashing lines. It holds the project's edit lock from
//                     reading the pack to its one staging, with the reply
//                     made first: a text edit lands whole or not at all.
//                     Encoding and layout refusals come before NO_PROJECT, so
//                     a page without a project still sees its checks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/views/dialogue_lines.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/textbox/textbox.hpp"

namespace tw::editor::commands {

// Retail line offset -> the line's new markup.
using TextEdits = std::map<std::uint32_t, std::string>;

struct TextState {
  std::vector<core::edit::text::TextLineChange> lines;
  core::edit::text::PackBudget report;
  bool staged = false;                                   // the project stages the pack
  std::optional<core::project::ProjectSummary> project;  // what a staging returned

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TextState>("TextState", field("lines", &TextState::lines), field("report", &TextState::report),
                             field("staged", &TextState::staged), field("project", &TextState::project));
  }
};

// The lines and report of `project` as a pack of the project (`staged` and
// `project` left for the caller).
core::CommandResult<TextState> text_state_of(core::ByteSpan retail, core::ByteSpan project);
// The project's text of the pack: its changed lines, and the report of the
// pack rebuilt with them. The readers' errors, the layers' and rebuild's.
core::CommandResult<TextState> pack_text_state(state::AppState& app, const core::fs::OpenDisc& disc,
                                               std::uint32_t index,
                                               std::optional<core::project::ProjectSummary> project);
// NO_DISC, then as pack_text_state.
core::CommandResult<TextState> text_state(state::AppState& app, std::uint32_t index);
// What a text save answers: the state of the layer it staged (or priced) and
// the retail offsets of the lines it changed that another hand had saved
// since the caller's read, ascending.
struct TextStageReply {
  TextState state;
  std::vector<std::uint32_t> clashes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TextStageReply>("TextStageReply", field("state", &TextStageReply::state, flatten),
                                  field("clashes", &TextStageReply::clashes));
  }
};

// NO_DISC, the readers' errors, the rebuild's (encoding, layout, placement,
// budget, read-back), then NO_PROJECT unless a dry run, then the store's.
// `base` is the layer the caller read before making `edits`: only the lines
// `edits` changes against it (set, changed or left out) are taken; every
// other line stays as the project has it when the lock is held, so a line
// another writer saved meanwhile is kept.
core::CommandResult<TextStageReply> edits_text_stage_run(state::AppState& app, std::uint32_t index,
                                                         const TextEdits& edits, bool dry_run, const TextEdits& base,
                                                         bool undo = false);
// The same under the caller's edit lock.
core::CommandResult<TextStageReply> edits_text_stage_locked(state::AppState& app, const state::EditLock& edit,
                                                            std::uint32_t index, const TextEdits& edits, bool dry_run,
                                                            const TextEdits& base, bool undo = false);

// The layer to stage: `current` with the lines `edits` changes against
// `base`, by the save rule, and the offsets of the changed lines whose
// current text is no longer `base`'s.
struct TextLayerMerge {
  TextEdits layer;
  std::vector<std::uint32_t> clashes;
};
TextLayerMerge merge_text_layer(const TextEdits& current, const TextEdits& base, const TextEdits& edits,
                                bool undo = false);

// The system font as the project has it: the read error, NOT_A_TIM.
core::CommandResult<core::textbox::FontImage> load_font_tim(state::AppState& app, const core::fs::OpenDisc& disc);
// Picture replies: NO_DISC, then as load_font_tim.
core::CommandResult<core::Bytes> text_glyphs(state::AppState& app);
core::CommandResult<core::Bytes> text_box_frame(state::AppState& app, std::uint8_t style,
                                                const std::optional<std::string>& speaker, bool overlay);

// NO_DISC, the read error, NPC_BAD_HEADER.
core::CommandResult<std::vector<core::npc::DialogueLine>> npc_dialogue(state::AppState& app, std::uint16_t index);

void register_text_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
