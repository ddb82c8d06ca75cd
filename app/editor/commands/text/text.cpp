/*
 * Reads and saves the text edits a project holds for a pack, and answers with pictures of the font
 * sheet and dialogue box. A save compares the project's copy of the pack with retail to get a map
 * of changed lines, merges the caller's layer into that map, rebuilds the pack from the result and
 * stages the bytes. No text layer is kept here between calls; it is derived again from the two
 * copies. The small wrappers in the unnamed namespace fit these functions to the command table.
 * Errors pass up as unexpected values, so the order of the checks decides which one a caller sees.
 */
#include "editor/commands/text/text.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/common/field_save.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/character/characters.hpp"

namespace tw::editor::commands {

namespace tx = core::edit::text;
using core::CommandResult;

// The lines come from comparing the two copies, the budget from a rebuild with those same lines. A
// plain read therefore also fails when the project's pack can't be rebuilt, even if its lines
// could be read.
CommandResult<TextState> text_state_of(core::ByteSpan retail, core::ByteSpan project) {
  auto lines = tx::pack_text_changes(retail, project, core::edit::character::pack_without_added_characters);
  if (!lines) return std::unexpected(core::to_command_error(std::move(lines.error())));
  auto rebuilt = tx::pack_with_text_edits(retail, project, tx::text_layer(*lines));
  if (!rebuilt) return std::unexpected(core::to_command_error(std::move(rebuilt.error())));
  return TextState{std::move(*lines), std::move(rebuilt->pack.budget), false, std::nullopt};
}

namespace {

CommandResult<std::vector<core::npc::DialogueLine>> dialogue_command(dispatch::CallContext&, state::AppState& app,
                                                                    std::uint16_t index) {
  return npc_dialogue(app, index);
}

// The wrap in BinaryReply makes the handler answer with raw bytes; text_glyphs itself stays free
// of dispatch types, so it can be called directly.
CommandResult<dispatch::BinaryReply> glyphs_command(dispatch::CallContext&, state::AppState& app) {
  auto bytes = text_glyphs(app);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return dispatch::BinaryReply{std::move(*bytes)};
}

CommandResult<dispatch::BinaryReply> box_frame_command(dispatch::CallContext&, state::AppState& app, std::uint8_t style,
                                                       const std::optional<std::string>& speaker, bool overlay) {
  auto bytes = text_box_frame(app, style, speaker, overlay);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return dispatch::BinaryReply{std::move(*bytes)};
}

CommandResult<TextState> text_state_command(dispatch::CallContext&, state::AppState& app, std::uint16_t index) {
  return text_state(app, index);
}

// A call that leaves out `undo` counts as a plain save.
CommandResult<TextStageReply> text_stage_command(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                                 const TextEdits& edits, bool dry_run, const TextEdits& base,
                                                 std::optional<bool> undo) {
  return edits_text_stage_run(app, index, edits, dry_run, base, undo.value_or(false));
}

}  // namespace

// A read error passes through unchanged, while a parse failure is replaced by the one NOT_A_TIM
// error, whatever the parser reported.
CommandResult<core::textbox::FontImage> load_font_tim(state::AppState& app, const core::fs::OpenDisc& disc) {
  auto bytes = app.read_file_overlay_first(disc, "sys/2");
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto font = core::textbox::parse_font_tim(*bytes);
  if (!font) return std::unexpected(core::CommandError{"NOT_A_TIM", "sys/2 (SYS14) is not the font TIM"});
  return std::move(*font);
}

CommandResult<core::Bytes> text_glyphs(state::AppState& app) {
  // One handle is taken, checked and used for the rest of the call, so the check and the read
  // concern the same disc.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto font = load_font_tim(app, *disc);
  if (!font) return std::unexpected(std::move(font.error()));
  namespace tb = core::textbox;
  return tb::picture_reply(tb::kSheetWidth, tb::kSheetHeight, tb::glyph_sheet_rgba(*font));
}

CommandResult<core::Bytes> text_box_frame(state::AppState& app, std::uint8_t style,
                                          const std::optional<std::string>& speaker, bool overlay) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto font = load_font_tim(app, *disc);
  if (!font) return std::unexpected(std::move(font.error()));
  namespace tb = core::textbox;
  // The view points into the caller's string, which outlives both render calls. A missing speaker
  // stays nullopt, while an empty string still counts as a name that was given.
  const std::optional<std::string_view> name = speaker ? std::optional<std::string_view>(*speaker) : std::nullopt;
  const core::Bytes rgba = overlay ? tb::render_text_box_transparent(*font, style, name)
                                   : tb::render_text_box_gradient(*font, style, name);
  return tb::picture_reply(tb::kScreenWidth, tb::kScreenHeight, rgba);
}

CommandResult<std::vector<core::npc::DialogueLine>> npc_dialogue(state::AppState& app, std::uint16_t index) {
  auto pack = load_npc_pack(app, index);
  if (!pack) return std::unexpected(std::move(pack.error()));
  return core::npc::npc_dialogue_lines(pack->header, pack->bytes);
}

CommandResult<TextState> pack_text_state(state::AppState& app, const core::fs::OpenDisc& disc, std::uint32_t index,
                                         std::optional<core::project::ProjectSummary> project) {
  auto packs = read_pack_pair(app, disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto out = text_state_of(packs->retail, packs->project);
  if (!out) return out;
  // This follows the overlay, not the lines: a pack staged for a script edit alone reports true
  // with an empty list of lines.
  out->staged = app.overlay_lookup(packs->id) != nullptr;
  out->project = std::move(project);
  return out;
}

// Takes no edit lock, and passes no project summary because a read stages nothing.
CommandResult<TextState> text_state(state::AppState& app, std::uint32_t index) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  return pack_text_state(app, *disc, index, std::nullopt);
}

// Starts from a copy of `current` and visits just the offsets named in `base` or `edits`, so a
// line that only `current` has passes through untouched. Example: with current 12 "theirs", base
// 12 "kept" and edits 12 "mine", a save gives "mine" and an undo leaves "theirs"; both list 12 as
// a clash.
TextLayerMerge merge_text_layer(const TextEdits& current, const TextEdits& base, const TextEdits& edits, bool undo) {
  const auto line = [](const TextEdits& layer, std::uint32_t off) {
    // A line missing from a layer means retail text and becomes nullopt, which stays distinct from
    // a line set to an empty string.
    const auto it = layer.find(off);
    return it == layer.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // Only the lines the caller's two layers name can be its changes.
  std::set<std::uint32_t> named;
  for (const auto& [off, markup] : base) named.insert(off);
  for (const auto& [off, markup] : edits) named.insert(off);
  TextLayerMerge out{current, {}};
  // The set iterates in ascending order, which gives `clashes` the ascending order the reply
  // promises.
  for (const std::uint32_t off : named) {
    const std::optional<std::string> wanted = line(edits, off);
    const FieldChoice choice = choose_field(line(current, off), line(base, off), wanted, undo);
    // Taking a wanted value of nullopt means going back to retail, so the entry is erased. Storing
    // an empty string instead would blank the line. Erasing an offset that `current` lacks does
    // nothing.
    if (choice.take_wanted) {
      if (wanted) out.layer.insert_or_assign(off, *wanted);
      else out.layer.erase(off);
    }
    // Recorded whether or not the caller's text was taken, so an undo that leaves the other text
    // in place still reports the line.
    if (choice.clash) out.clashes.push_back(off);
  }
  return out;
}

CommandResult<TextStageReply> edits_text_stage_run(state::AppState& app, std::uint32_t index, const TextEdits& edits,
                                                   bool dry_run, const TextEdits& base, bool undo) {
  // From the first read of the project's pack to its staging: an edit of the
  // pack's other layers made meanwhile is read, not overwritten.
  const state::EditLock edit = app.lock_edits();
  // Passing the lock on keeps it held until the staging is done; a caller that already has one
  // calls the locked form itself.
  return edits_text_stage_locked(app, edit, index, edits, dry_run, base, undo);
}

CommandResult<TextStageReply> edits_text_stage_locked(state::AppState& app, const state::EditLock& edit,
                                                      std::uint32_t index, const TextEdits& given, bool dry_run,
                                                      const TextEdits& base, bool undo) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Both copies are read under the lock, and the merge, the rebuild and the staging all work from
  // this one read.
  auto packs = read_pack_pair(app, *disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The layer as it stands now, which may be newer than `base`.
  auto current = text_state_of(packs->retail, packs->project);
  if (!current) return std::unexpected(std::move(current.error()));
  TextLayerMerge merged = merge_text_layer(tx::text_layer(current->lines), base, given, undo);
  auto rebuilt = tx::pack_with_text_edits(packs->retail, packs->project, merged.layer);
  if (!rebuilt) return std::unexpected(core::to_command_error(std::move(rebuilt.error())));
  // The reply is the lines read back from the new bytes and the rebuild's
  // report, made before anything is staged: nothing may fail once it is.
  TextStageReply reply{TextState{std::move(rebuilt->lines), std::move(rebuilt->pack.budget),
                                 app.overlay_lookup(packs->id) != nullptr, std::nullopt},
                       std::move(merged.clashes)};
  // Leaves before the project check, so pricing works with just a disc open.
  if (dry_run) return reply;
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // The lines and budget were moved into the reply above; the bytes are the last part of `rebuilt`
  // still in use.
  auto summary = stage_pack(app, edit, *packs, std::move(rebuilt->pack.bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Looked up again because staging can also drop the pack: an empty layer over an otherwise
  // retail pack leaves no overlay entry.
  reply.state.staged = app.overlay_lookup(packs->id) != nullptr;
  reply.state.project = std::move(*summary);
  return reply;
}

// The arguments after each function pointer follow the order of its parameters after the
// CallContext, and each string is the key looked up in the call's JSON, hence "dryRun" beside
// `dry_run`. The index is read as 16 bits here, though the functions behind the text state and
// stage commands take 32.
void register_text_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto index = arg<std::uint16_t>("index");
  table.add_inline("npc_dialogue", &dialogue_command, app, index);
  table.add_inline("text_glyphs", &glyphs_command, app);
  table.add_inline("text_box_frame", &box_frame_command, app, arg<std::uint8_t>("style"),
                   arg<std::optional<std::string>>("speaker"), arg<bool>("overlay"));
  table.add_inline("edits_text_state", &text_state_command, app, index);
  table.add_inline("edits_text_stage", &text_stage_command, app, index, arg<TextEdits>("edits"),
                   arg<bool>("dryRun"), arg<TextEdits>("base"), arg<std::optional<bool>>("undo"));
}

}  // namespace tw::editor::commands
