/*
 * Lists, previews, imports and removes streamed songs, each known by its bank and cue and played
 * from a spare file "new/N". One song touches three kinds of file that must agree: the table in
 * the executable, the bank "bgm/N" stripped of its streamed cues, and the spare file itself.
 * Import and removal therefore compute all the new files first and stage them in one call under
 * the edit lock. Streams of one bank are laid out for the same ring, so a change to one song
 * re-stamps the headers of the others. Import encodes without the lock and plans again once it
 * holds it.
 */
#include "editor/commands/audio/music.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>
#include <variant>

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/audio/sounds.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/audio/decode.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/overlay/staged_files.hpp"

namespace tw::editor::commands {
namespace audio = core::audio;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

namespace {

constexpr std::uint32_t kLastStreamFile = 255;  // the table keeps the number in one byte
constexpr std::string_view kSparePrefix = "new/";

std::string spare_id(std::uint32_t n) { return fmt::format("new/{}", n); }
std::string music_bank_id(std::uint32_t bgm) { return fmt::format("bgm/{}", bgm); }

// Samples per channel in one sector of a stream with `channels`.
double stream_sector_samples(std::uint8_t channels) { return channels == 2 ? 1792.0 : 3584.0; }

CommandError not_streamed(std::uint32_t bgm, std::uint32_t cue) {
  return {"MUSIC_NOT_STREAMED", fmt::format("bgm/{} cue {} isn't streamed.", bgm, cue)};
}

// Reads the staged executable before the disc's, so the player must be present in the project's
// present state. Import and removal go through this check; listing and preview don't.
CommandResult<Bytes> read_exe_with_music_player(state::AppState& app, const core::fs::OpenDisc& disc) {
  auto exe = app.read_file_overlay_first(disc, "exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  if (!audio::has_music_table(*exe)) return std::unexpected(core::to_command_error(audio::music_needs_brimvale_error()));
  return exe;
}

// Returns a copy, not a pointer, because music_preview_run passes a temporary list that is gone
// when the statement ends.
std::optional<audio::MusicTableEntry> find_stream_entry(std::span<const audio::MusicTableEntry> used,
                                                        std::uint32_t bgm, std::uint32_t cue) {
  for (const auto& e : used) {
    if (e.bank == bgm && e.cue == cue) return e;
  }
  return std::nullopt;
}

// The spare rows of the file table, in table order, with their numbers.
std::vector<std::pair<std::uint32_t, const core::fs::FileEntry*>> spare_rows(const core::fs::OpenDisc& disc) {
  // The pointers lead into the disc's file table, so the list must not outlive the disc.
  std::vector<std::pair<std::uint32_t, const core::fs::FileEntry*>> out;
  for (const auto& e : disc.table->entries) {
    if (!e.id.starts_with(kSparePrefix)) continue;
    const std::string_view digits = std::string_view(e.id).substr(kSparePrefix.size());
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The number must take up all of the rest: "new/12" gives 12, while "new/12a" stops early,
    // "new/" has no digits and a number too large for 32 bits sets an error. Such rows are
    // skipped.
    if (ec == std::errc{} && end == digits.data() + digits.size()) out.emplace_back(n, &e);
  }
  return out;
}

// The spare files a new song may take: empty on the disc, numbered 255 or
// less, named by no used entry, and staged with no bytes if at all.
std::vector<std::uint32_t> free_spare_files(state::AppState& app, const core::fs::OpenDisc& disc,
                                            std::span<const audio::MusicTableEntry> used) {
  // The snapshot is held for the whole loop, since the staged pointers below lead into it.
  const auto overlay = app.overlay_file_source();
  std::vector<std::uint32_t> out;
  for (const auto& [n, entry] : spare_rows(disc)) {
    // Row 256 would be skipped even when empty, as the file number has to fit in a byte.
    if (entry->sectors != 0 || n > kLastStreamFile) continue;
    if (std::ranges::any_of(used, [&](const auto& e) { return e.file == n; })) continue;
    const core::SharedBytes* staged = core::overlay::staged_lookup(&overlay->files, entry->id);
    // A spare file staged with content counts as taken even when no table entry names it, so an
    // import doesn't overwrite it.
    if (staged && !(*staged)->empty()) continue;
    out.push_back(n);
  }
  return out;
}

// Fills in what it can: the table's own fields come first, and a file that is missing or isn't a
// stream still gives a song with its bank, cue, file and size. One bad stream therefore doesn't
// spoil the list.
StreamedSong describe_streamed_song(state::AppState& app, const core::fs::OpenDisc& disc,
                                    const audio::MusicTableEntry& entry) {
  StreamedSong song;
  song.bgm = entry.bank;
  song.cue = entry.cue;
  song.file = spare_id(entry.file);
  // Bit 0 of the flags is what music_import_run sets when the stripped bank reports whole_region.
  song.borrows_bank2 = (entry.flags & 1) != 0;
  const Bytes bytes = app.read_file_overlay_first(disc, song.file).value_or(Bytes{});
  song.bytes = static_cast<std::uint32_t>(bytes.size());
  const auto info = audio::read_stream_info(bytes);
  if (!info) return song;
  song.title = info->title;
  song.head = info->head;
  // A pitch of 4096 stands for 44100 Hz, so 2048 gives 22050 Hz.
  song.rate = info->head.pitch * 44100.0 / 4096.0;
  // Seconds for one sector. Stereo at 22050 Hz gives 1792 / 22050, about 0.081 s, so 100 sectors
  // last about 8.1 s. The lower bound of 1 avoids a division by zero when the pitch is 0.
  const double per_sector = stream_sector_samples(info->head.channels) / std::max(1.0, song.rate);
  song.seconds = info->head.sectors * per_sector;
  // loop_seconds is the loop point counted from the start of the song, and is set only when bit 0
  // of the header's flags is.
  if ((info->head.flags & 1) != 0) song.loop_seconds = info->head.loop_sector * per_sector;
  return song;
}

// What a stream of (bgm, cue) needs: its spare file, the bank rebuilt from
// the disc's with the project's added sounds and without every streamed cue
// of the bank, and the ring that leaves.
struct StreamPlan {
  std::uint8_t file = 0;
  std::vector<audio::MusicTableEntry> used;
  audio::StrippedMusicBank bank;
};

// `wanted`: the spare file to keep when it is still free.
CommandResult<StreamPlan> plan_stream(state::AppState& app, const core::fs::OpenDisc& disc, const Bytes& exe,
                                      std::uint32_t bgm, std::uint32_t cue, std::optional<std::uint8_t> wanted) {
  // Starts from the disc's bank, not the staged one, because a staged bank may already have lost
  // cues to earlier streams. Rebuilding from the full bank and stripping the complete list each
  // time keeps the result independent of the order of imports.
  auto bank = core::fs::read_disc_file(disc, music_bank_id(bgm));
  if (!bank) return std::unexpected(std::move(bank.error()));
  // Checked against the disc's bank before that is moved into keep_added_sounds.
  if (auto refused = audio::check_stream_cue(bgm, cue, *bank)) return std::unexpected(core::to_command_error(*refused));
  auto kept = keep_added_sounds(app, disc, music_bank_id(bgm), std::move(*bank));
  if (!kept) return std::unexpected(std::move(kept.error()));
  StreamPlan plan;
  plan.used = audio::list_music_zones(exe);
  // A cue that is streamed already keeps its file, so importing it again replaces the song in
  // place and works even with no spare file left. This goes before `wanted`.
  if (const auto entry = find_stream_entry(plan.used, bgm, cue)) {
    plan.file = entry->file;
  } else {
    const auto free = free_spare_files(app, disc, plan.used);
    if (free.empty()) {
      return std::unexpected(CommandError{
          "MUSIC_NO_FILES", "The base has no spare file left for another stream. Take a streamed song out first."});
    }
    // If the first plan chose file 12 and something else has taken 12 since, the first free file
    // is used instead. The cast loses nothing, because free_spare_files returns no number above
    // 255.
    const bool keep = wanted && std::ranges::find(free, *wanted) != free.end();
    plan.file = static_cast<std::uint8_t>(keep ? *wanted : free.front());
  }
  std::vector<std::uint64_t> cues;
  for (const auto& e : plan.used) {
    if (e.bank == bgm) cues.push_back(e.cue);
  }
  // On a repeated import the table already lists the cue, and it must not go in twice.
  if (std::ranges::find(cues, cue) == cues.end()) cues.push_back(cue);
  auto stripped = audio::strip_streamed_cues(bgm, *kept, cues);
  if (!stripped) return std::unexpected(core::to_command_error(std::move(stripped.error())));
  plan.bank = std::move(*stripped);
  return plan;
}

// The other songs of the bank (cues other than `cue`) re-laid for `ring`,
// appended to `files`; a song whose header can't take it is left as it is.
CommandResult<void> restamp_other_songs(state::AppState& app, const core::fs::OpenDisc& disc,
                                        std::span<const audio::MusicTableEntry> used, std::uint32_t bgm,
                                        std::uint32_t cue, const audio::StreamRing& ring,
                                        std::vector<project::FileBytes>& files) {
  // Entries of other banks are passed over, since the ring belongs to this bank alone. The song at
  // `cue` is left to the caller, which supplies its file itself.
  for (const auto& e : used) {
    if (e.bank != bgm || e.cue == cue) continue;
    const std::string id = spare_id(e.file);
    auto stream = app.read_file_overlay_first(disc, id);
    // A stream that can't be read stops the whole operation; the callers return the error before
    // anything is staged.
    if (!stream) return std::unexpected(std::move(stream.error()));
    if (auto restamped = audio::restamp_stream_header(*stream, ring)) files.push_back({id, std::move(*restamped)});
  }
  return {};
}

// Must be called before the files are moved into stage_project_files.
std::vector<std::string> ids_of(const std::vector<project::FileBytes>& files) {
  std::vector<std::string> ids;
  for (const auto& f : files) ids.push_back(f.id);
  return ids;
}

}  // namespace

audio::StreamOptions stream_encoder_options(const core::edit::StreamOptions& options) {
  audio::StreamOptions out;
  out.rate = options.rate;
  out.stereo = options.stereo;
  out.volume = options.volume;
  out.normalize = options.normalize;
  namespace sl = core::edit::stream_loop;
  // The last branch takes each alternative that is neither Whole nor Off and needs a member `at`,
  // so a new alternative without one fails to compile here.
  std::visit(
      [&](const auto& loop) {
        using L = std::decay_t<decltype(loop)>;
        if constexpr (std::is_same_v<L, sl::Whole>) {
          out.looping = {audio::StreamLoopKind::Whole, 0};
        } else if constexpr (std::is_same_v<L, sl::Off>) {
          out.looping = {audio::StreamLoopKind::Off, 0};
        } else {
          out.looping = {audio::StreamLoopKind::From, loop.at};
        }
      },
      options.looping.value);
  return out;
}

std::vector<std::string> stream_import_warnings(const audio::StreamReport& report, std::uint32_t bgm) {
  std::vector<std::string> out;
  if (report.ahead_seconds < 2) {
    out.push_back(fmt::format(
        "The stream keeps {:.1f} s of music ahead of what plays; a load longer than that (several map chunks at "
        "once) can make it stop and start again. Mono or a lower rate keeps more.",
        report.ahead_seconds));
  }
  // The absolute value catches a slowdown as well as a speed-up: a change of 0.75 warns, one of
  // 0.5 exactly doesn't.
  if (std::abs(report.tempo_change) > 0.5) {
    out.push_back(fmt::format("To loop on a whole frame the song plays {:+.2f}% faster. A longer loop needs less.",
                              report.tempo_change));
  }
  if (report.clipped) out.push_back("Some samples clipped. Lower the volume or turn normalising on.");
  if (bgm == 0) {
    out.push_back(
        "bgm/0's songs borrow the area music bank while they play, so the next town's music loads again when you "
        "walk in.");
  }
  return out;
}

// Works without an open project, and an executable without the music table isn't an error: the
// reply then says so in `supported`.
CommandResult<MusicList> music_list_run(state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto exe = app.read_file_overlay_first(*disc, "exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  const auto used = audio::list_music_zones(*exe);
  MusicList out;
  out.supported = audio::has_music_table(*exe);
  out.capacity = audio::music_table_size(*exe);
  // spare_files counts the numbered spare rows, used or not; free_files counts only those a new
  // song could take now.
  out.spare_files = static_cast<std::uint32_t>(spare_rows(*disc).size());
  out.free_files = static_cast<std::uint32_t>(free_spare_files(app, *disc, used).size());
  for (const auto& e : used) out.tracks.push_back(describe_streamed_song(app, *disc, e));
  return out;
}

// Finds the song's file through the table and renders it to a WAV in memory. Reading the overlay
// first means a song just imported can be heard before the project is built.
CommandResult<Bytes> music_preview_run(state::AppState& app, std::uint32_t bgm, std::uint32_t cue,
                                       std::optional<double> again) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto exe = app.read_file_overlay_first(*disc, "exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  const auto entry = find_stream_entry(audio::list_music_zones(*exe), bgm, cue);
  if (!entry) return std::unexpected(not_streamed(bgm, cue));
  auto stream = app.read_file_overlay_first(*disc, spare_id(entry->file));
  if (!stream) return std::unexpected(std::move(stream.error()));
  // Seconds of extra play: absent gives 4, 100 is cut to 60 and -1 becomes 0. NaN and infinity
  // also give 4; the finite check is needed because std::clamp would let NaN through.
  const double extra = std::isfinite(again.value_or(4)) ? std::clamp(again.value_or(4), 0.0, 60.0) : 4.0;
  auto wav = audio::stream_preview_wav(*stream, extra);
  if (!wav) return std::unexpected(CommandError{"MUSIC_BAD_STREAM", fmt::format("new/{} isn't a stream file.", entry->file)});
  return std::move(*wav);
}

// Works in two passes. The first plans and encodes without the lock, which can take long; the
// second takes the lock, reads everything again and stages. A dry run ends between the two.
CommandResult<MusicImportReply> music_import_run(state::AppState& app, const MusicImportRequest& request) {
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // A dry run stages nothing, so it needs no open project.
  if (!request.dry_run) {
    if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  }
  auto exe = read_exe_with_music_player(app, *disc);
  if (!exe) return std::unexpected(std::move(exe.error()));
  // Planned before the source is read, so that a cue that can't be streamed or a lack of spare
  // files is reported without the wait for decoding. The encoder also needs the plan's ring.
  auto plan = plan_stream(app, *disc, *exe, request.bgm, request.cue, std::nullopt);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto source = read_audio_source(request.path);
  if (!source) return std::unexpected(std::move(source.error()));
  const std::filesystem::path path(request.path);
  std::string extension = path.extension().string();
  // path::extension includes the dot, so ".mp3" becomes "mp3". A name without an extension passes
  // an empty string to the decoder.
  if (!extension.empty()) extension.erase(0, 1);
  const auto encode_error = [](std::string text) { return CommandError{"MUSIC_ENCODE", std::move(text)}; };
  auto decoded = audio::decode_audio_file(*source, extension);
  if (!decoded) return std::unexpected(encode_error(std::move(decoded.error())));
  std::optional<std::string> title = decoded->title;
  // A title in the audio file wins; otherwise the file name without its extension is used, so
  // "town.wav" gives "town". A name that isn't valid UTF-8 leaves the song without a title.
  if (const std::string stem = path.stem().string(); !title && !stem.empty() && core::disc::is_valid_utf8(stem)) title = stem;
  auto song = audio::build_stream_song(*decoded, stream_encoder_options(request.options), plan->bank.ring, title);
  if (!song) return std::unexpected(encode_error(std::move(song.error())));

  MusicImportReply reply;
  reply.bgm = request.bgm;
  reply.cue = request.cue;
  reply.warnings = stream_import_warnings(song->report, request.bgm);
  reply.file = spare_id(plan->file);
  // The reply of a dry run carries the report, the warnings and the planned file, but its list of
  // staged files stays as it was created.
  if (request.dry_run) {
    reply.info = std::move(song->report);
    return reply;
  }

  // The disc, the executable and the bank as they are now: what others
  // staged while the song was encoded stays, and a disc or project opened
  // meanwhile is the one read and staged into.
  const state::EditLock edit = app.lock_edits();
  // The disc handle is taken again and replaces the first one, so all that follows reads the disc
  // open now.
  disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Asked a second time because the project may have been closed during the encoding.
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto exe_now = read_exe_with_music_player(app, *disc);
  if (!exe_now) return std::unexpected(std::move(exe_now.error()));
  // Passing the first plan's file keeps the number unless the file has been taken meanwhile.
  auto now = plan_stream(app, *disc, *exe_now, request.bgm, request.cue, plan->file);
  if (!now) return std::unexpected(std::move(now.error()));
  Bytes stream = std::move(song->file);
  // The song was encoded for the first plan's ring. If the bank now leaves a different one, the
  // header is laid out again, which is far cheaper than encoding anew; if the song no longer fits,
  // the import is refused.
  if (!(now->bank.ring == plan->bank.ring)) {
    auto restamped = audio::restamp_stream_header(stream, now->bank.ring);
    if (!restamped) {
      return std::unexpected(CommandError{
          "MUSIC_BANK", fmt::format("{} changed while the song was encoded and no longer leaves it room; import it again.",
                                    music_bank_id(request.bgm))});
    }
    stream = std::move(*restamped);
    // Keeps the reported header equal to the one staged.
    if (const auto info = audio::read_stream_info(stream)) song->report.head = info->head;
  }
  // Builds on the executable read under the lock, so table entries added by others during the
  // encoding are kept.
  auto table = audio::set_music_zone(*exe_now, request.bgm, request.cue, now->file, now->bank.whole_region ? 1 : 0);
  if (!table) return std::unexpected(core::to_command_error(std::move(table.error())));
  std::vector<project::FileBytes> files;
  files.push_back({spare_id(now->file), std::move(stream)});
  files.push_back({music_bank_id(request.bgm), std::move(now->bank.file)});
  // The bank staged here may leave a new ring, and the bank's other streams have to match it.
  if (auto others = restamp_other_songs(app, *disc, now->used, request.bgm, request.cue, now->bank.ring, files);
      !others) {
    return std::unexpected(std::move(others.error()));
  }
  files.push_back({"exe", std::move(*table)});
  // Set again, as the second plan may have settled on another file than the first.
  reply.file = spare_id(now->file);
  reply.files = ids_of(files);
  reply.info = std::move(song->report);
  // The single staging call comes after the last step that can refuse, so an earlier failure
  // leaves the project untouched. It is given the lock taken above.
  auto summary = project::stage_project_files(app, edit, std::move(files), "import");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

// Undoes an import: clears the table entry, puts the spare file back, rebuilds the bank with this
// cue in it and re-stamps the bank's remaining streams.
CommandResult<MusicRemoveReply> music_remove_run(state::AppState& app, std::uint32_t bgm, std::uint32_t cue) {
  // From taking the disc to the one staging: no disc, project or edit lands between.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto exe = read_exe_with_music_player(app, *disc);
  if (!exe) return std::unexpected(std::move(exe.error()));
  const auto used = audio::list_music_zones(*exe);
  const auto entry = find_stream_entry(used, bgm, cue);
  if (!entry) return std::unexpected(not_streamed(bgm, cue));
  auto bank = core::fs::read_disc_file(*disc, music_bank_id(bgm));
  if (!bank) return std::unexpected(std::move(bank.error()));
  auto kept = keep_added_sounds(app, *disc, music_bank_id(bgm), std::move(*bank));
  if (!kept) return std::unexpected(std::move(kept.error()));
  // The removed cue is missing from this list, so strip_streamed_cues leaves its sounds in the
  // bank rebuilt from the disc, and the cue plays from there again. With cues 1 and 4 streamed,
  // removing 4 strips only 1.
  std::vector<std::uint64_t> others;
  for (const auto& e : used) {
    if (e.bank == bgm && e.cue != cue) others.push_back(e.cue);
  }
  auto stripped = audio::strip_streamed_cues(bgm, *kept, others);
  if (!stripped) return std::unexpected(core::to_command_error(std::move(stripped.error())));
  // No file number clears the entry for this bank and cue.
  auto table = audio::set_music_zone(*exe, static_cast<std::uint8_t>(bgm), static_cast<std::uint8_t>(cue),
                                     std::nullopt, 0);
  if (!table) return std::unexpected(core::to_command_error(std::move(table.error())));
  // The spare file goes back to what the disc holds; a disc that can't give
  // it refuses the removal rather than staging nothing in its place.
  auto spare = core::fs::read_disc_file(*disc, spare_id(entry->file));
  if (!spare) return std::unexpected(std::move(spare.error()));
  std::vector<project::FileBytes> files;
  files.push_back({spare_id(entry->file), std::move(*spare)});
  files.push_back({music_bank_id(bgm), std::move(stripped->file)});
  // With one stream fewer stripped, the bank may leave a different ring for the others.
  if (auto restamped = restamp_other_songs(app, *disc, used, bgm, cue, stripped->ring, files); !restamped) {
    return std::unexpected(std::move(restamped.error()));
  }
  files.push_back({"exe", std::move(*table)});
  MusicRemoveReply reply;
  reply.files = ids_of(files);
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

// Runs the import as a blocking job. The request is built in this frame and captured by reference,
// so it has to stay alive until ctx.blocking returns. Options that are left out take the defaults
// of StreamOptions.
CommandResult<MusicImportReply> music_import_command(dispatch::CallContext& ctx, state::AppState& app,
                                                     std::uint8_t bgm, std::uint8_t cue, std::string path,
                                                     std::optional<core::edit::StreamOptions> options, bool dry_run) {
  const MusicImportRequest request{bgm, cue, std::move(path), options.value_or(core::edit::StreamOptions{}), dry_run};
  auto done = ctx.blocking([&] { return music_import_run(app, request); });
  // The encoding job itself failed.
  if (!done) return std::unexpected(CommandError{"MUSIC_ENCODE", std::move(done.error().message)});
  // The inner result passes unchanged, so errors of the import itself keep their own codes.
  return std::move(*done);
}

namespace {

CommandResult<MusicList> music_list_command(dispatch::CallContext&, state::AppState& app) { return music_list_run(app); }

CommandResult<dispatch::BinaryReply> music_preview_command(dispatch::CallContext&, state::AppState& app,
                                                           std::uint8_t bgm, std::uint8_t cue,
                                                           std::optional<double> again) {
  auto wav = music_preview_run(app, bgm, cue, again);
  if (!wav) return std::unexpected(std::move(wav.error()));
  return dispatch::BinaryReply{std::move(*wav)};
}

CommandResult<MusicRemoveReply> music_remove_command(dispatch::CallContext&, state::AppState& app, std::uint8_t bgm,
                                                     std::uint8_t cue) {
  return music_remove_run(app, bgm, cue);
}

}  // namespace

// Only music_import is added as async, and its handler is also the only one here that hands its
// work to ctx.blocking; the other three run directly in their handlers.
void register_music_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("music_list", &music_list_command, app);
  table.add_inline("music_preview", &music_preview_command, app, arg<std::uint8_t>("bgm"), arg<std::uint8_t>("cue"),
                   arg<std::optional<double>>("again"));
  table.add_inline("music_remove", &music_remove_command, app, arg<std::uint8_t>("bgm"), arg<std::uint8_t>("cue"));
  // The argument is called "dryRun" for callers although the handler's parameter is dry_run. The
  // entries follow the order of the handler's parameters.
  table.add_async("music_import", &music_import_command, app, arg<std::uint8_t>("bgm"), arg<std::uint8_t>("cue"),
                  read_path("path"), arg<std::optional<core::edit::StreamOptions>>("options"),
                  arg<bool>("dryRun"));
}

}  // namespace tw::editor::commands
