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
//   edits_text_stage  a whole text layer (retail line offset -> markup; a line
//                     left out goes back to retail), priced as a dry run or
//                     staged. It holds the project's edit lock from reading
//                     the pack to its one staging, with the reply made
//                     first: a text edit lands whole or not at all. Encoding
//                     and layout refusals come before NO_PROJECT, so a page
//                     without a project still sees its checks.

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
// NO_DISC, the readers' errors, the rebuild's (encoding, layout, placement,
// budget, read-back), then NO_PROJECT unless a dry run, then the store's.
// With `base`, the layer the caller read before making `edits`: only the
// lines `edits` changes against `base` (set, changed or left out) are taken
// from it; every other line stays as the project has it when the lock is
// held, so a line another writer saved meanwhile is kept.
core::CommandResult<TextState> edits_text_stage_run(state::AppState& app, std::uint32_t index,
                                                    const TextEdits& edits, bool dry_run,
                                                    const std::optional<TextEdits>& base = std::nullopt);
// The same under the caller's edit lock, for a caller that made `edits` from
// the layer it read under that lock.
core::CommandResult<TextState> edits_text_stage_locked(state::AppState& app, const state::EditLock& edit,
                                                       std::uint32_t index, const TextEdits& edits, bool dry_run,
                                                       const std::optional<TextEdits>& base = std::nullopt);

// The layer to stage: `current` with the lines `edits` changes against `base`.
TextEdits merge_text_layer(const TextEdits& current, const TextEdits& base, const TextEdits& edits);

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
