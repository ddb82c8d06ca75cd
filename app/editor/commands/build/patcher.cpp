/*
 * Connects the patch commands to the core patcher, which does the inspecting, matching and
 * writing. The open disc is first turned into a list of possible sources; patch_source and
 * patch_apply both start from that list and stop with its error when there is none. patch_apply
 * then checks its two output paths before any work begins, and reports how the work ended both
 * through a progress sink and as the command's result.
 */
#include "editor/commands/build/patcher.hpp"

#include <utility>

#include "editor/dispatch/progress_channel.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands {

core::CommandResult<std::vector<core::patcher::SourceCandidate>> patch_source_candidates(state::AppState& app) {
  std::optional<core::patcher::OpenImageFacts> disc;
  if (const state::DiscHandle open = app.current_disc()) {
    const auto identity = app.opened_disc_identity(*open);
    // A disc without a known identity still becomes a candidate, with its path and size but no
    // checksum.
    disc = core::patcher::OpenImageFacts{open->image.path(), open->image.size(),
                                         identity ? std::optional(identity->crc32) : std::nullopt};
  }
  // The retail disc kept beside a mounted base joins the list once the bases
  // area gives its record those fields.
  return core::patcher::source_candidates(disc, std::nullopt);
}

core::CommandResult<core::patcher::PatchInspection> patch_inspect(dispatch::CallContext& ctx, state::AppState& app,
                                                                   std::string path) {
  // Having no disc open isn't an error here: the size stays empty and the patch file is inspected
  // all the same.
  std::optional<std::uint64_t> image_bytes;
  if (const state::DiscHandle open = app.current_disc()) image_bytes = open->image.size();
  // The file is read piece by piece on the blocking pool, never on the thread
  // that reads the page's calls.
  auto inspected = ctx.blocking([&] { return core::patcher::inspect_patch_file(path, image_bytes); });
  if (!inspected) return std::unexpected(std::move(inspected.error()));
  return std::move(*inspected);
}

core::CommandResult<core::patcher::PatchSourceAnswer> patch_source(dispatch::CallContext&, state::AppState& app,
                                                                   std::uint64_t source_size,
                                                                   std::string source_crc32) {
  auto candidates = patch_source_candidates(app);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  return core::patcher::describe_patch_source(source_size, source_crc32, *candidates);
}

core::CommandResult<core::patcher::PatchApplied> patch_apply(dispatch::CallContext& ctx, state::AppState& app,
                                                             std::string patch, std::string out,
                                                             shell::Channel on_event) {
  // The refusals before apply_patch_file send no Failed event; they reach the caller only as the
  // command's result.
  const core::progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  auto candidates = patch_source_candidates(app);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  // The image and the cue sheet written beside it are both outputs; neither
  // may be the patch being read.
  const state::CommandInput inputs[] = {{patch, "the patch being applied"}};
  // One set of refusals serves both outputs, so a bad cue sheet path is reported with the same
  // code as a bad image path.
  const state::OutputRefusals refusals{.code = "PATCH_OVERWRITE",
                                       .image_sentence = "choose a new file; the source image is never overwritten",
                                       .inputs = inputs};
  const state::OutputGuard guard(app);
  auto image = guard.check_file(out, refusals);
  if (!image) return std::unexpected(std::move(image.error()));
  // For an output modded.bin this checks modded.cue. It has to come before the patch is applied,
  // so that a refused cue sheet leaves no new image behind.
  if (auto cue = guard.check_file(core::patcher::cue_sheet_path(image->path()).native(), refusals); !cue) {
    return std::unexpected(std::move(cue.error()));
  }
  // The lambda borrows locals by reference, which works because blocking hands back the result
  // before this function goes on.
  auto applied =
      ctx.blocking([&] { return core::patcher::apply_patch_file(patch, image->string(), *candidates, sink); });
  if (!applied) {
    // The event is built from the error before the next line moves that error out.
    sink(core::progress::Failed{applied.error().code, applied.error().message});
    return std::unexpected(std::move(applied.error()));
  }
  sink(core::progress::Finished{});
  return std::move(*applied);
}

void register_patcher_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // After the context and the state, arguments are bound by position, so their order here must
  // follow the function's parameters. The strings are the JSON member names.
  table.add_async("patch_inspect", &patch_inspect, app, read_path("path"));
  table.add_inline("patch_source", &patch_source, app, arg<std::uint64_t>("sourceSize"),
                   arg<std::string>("sourceCrc32"));
  table.add_async("patch_apply", &patch_apply, app, read_path("patch"), write_path("out"),
                  dispatch::optional_channel("onEvent"));
}

}  // namespace tw::editor::commands
