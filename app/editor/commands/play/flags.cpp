/*
 * Reads the running game's event flags and script state from its memory, and changes single flags
 * there while the game runs. A flag's number gives a word address and a bit; changes are gathered
 * into masks per word and written by poke_unless_changed, which writes only if the word still
 * holds what was read. The two reading commands fetch all their ranges in one host request and
 * pick the answers apart by position, so the order in which ranges are listed matters.
 * inproc_script answers null on trouble, where inproc_flags reports an error.
 */
#include "editor/commands/play/flags.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-emu/game_memory.hpp"

namespace tw::editor::commands {

namespace {

namespace batch = protocol::batch;
using core::savestate::GameAddresses;

// Flags below 512 fill the 16 words of the main block; those from 512 on lie in a separate upper
// block, which a game's addresses may lack.
constexpr std::uint16_t kMainFlags = 512;
constexpr std::uint32_t kLoadedPackBytes = 4;
constexpr auto kFlagRetry = std::chrono::milliseconds(2);

// Little-endian, so 78 56 34 12 reads as 0x12345678. The caller must make sure that four bytes
// exist from `at`. Each byte is widened before its shift, which keeps the top one out of the sign
// bit of an int.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// The inverse of u32_at, so a word read, changed and poked back keeps its byte order.
protocol::Bytes u32_bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> flag_ranges(const GameAddresses& addresses) {
  return core::savestate::page_read_ranges(addresses);
}

// The flag ranges as reads of bytes.
std::vector<std::pair<std::uint32_t, std::uint32_t>> flag_byte_ranges(const GameAddresses& addresses) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  // The page ranges count words while the host reads bytes: 16 words become 64 bytes.
  for (const auto& [address, words] : flag_ranges(addresses)) out.emplace_back(address, 4 * words);
  return out;
}

// Adds to what is already there, so several ranges join into one run of words in the order they
// are passed. An incomplete word at the end is dropped: 10 bytes give two words.
void append_words(std::vector<std::uint32_t>& words, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) words.push_back(u32_at(bytes, i));
}

// None instead of an unsigned wrap when the value lies below the base; a value equal to the base
// gives 0.
std::optional<std::uint32_t> offset_below(std::uint32_t value, std::uint32_t base) {
  if (value < base) return std::nullopt;
  return value - base;
}

}  // namespace

// Flag 70 is in main word 2, at byte offset 8. Flag 600 is 88 past the main block, so it is in
// upper word 2. None means that this game has no such flag: there is no upper block, or the word
// lies past its end. The bit is flag & 31 in both blocks, because 512 is a multiple of 32.
std::optional<std::uint32_t> flag_word_address(const GameAddresses& addresses, std::uint16_t flag) {
  if (flag < kMainFlags) return addresses.flags + 4 * (flag >> 5);
  const std::uint32_t word = static_cast<std::uint32_t>(flag - kMainFlags) >> 5;
  if (!addresses.upper_flags || word >= addresses.upper_flags->words) return std::nullopt;
  return addresses.upper_flags->address + 4 * word;
}

// Bit b of word w is flag 32 * w + b, so the words must come in flag order, starting at flag 0.
// The flags set are listed in ascending order.
redux::LiveFlags flags_report(std::span<const std::uint32_t> words, std::uint32_t count,
                              std::optional<std::uint32_t> chunk) {
  redux::LiveFlags report;
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::uint32_t b = 0; b < 32; ++b) {
      if ((words[w] >> b) & 1) report.flags.push_back(static_cast<std::uint32_t>(32 * w + b));
    }
  }
  // The number of flags the words cover, set or not: 3 words give 96.
  report.read = static_cast<std::uint32_t>(32 * words.size());
  report.count = count;
  report.chunk = chunk;
  // The chapter is worked out from the flags set, so this must follow the loop.
  report.chapter = redux::story_chapter(report.flags);
  return report;
}

// Changes memory that the game may be writing too: reads the bytes, has `make` build the new ones,
// and pokes them only if the old ones are still there. True once written, false if the game kept
// changing them past the limit, an error if the host failed. `make` runs again on each retry, so
// it should depend only on the bytes it is given and return as many.
core::CommandResult<bool> poke_unless_changed(
    const emu::HostClient& host, std::uint32_t address, std::uint32_t length,
    const std::function<protocol::Bytes(std::span<const std::uint8_t> old)>& make, const PollClock& clock) {
  const auto began = clock.now();
  for (;;) {
    auto read = host.read_range(address, length);
    if (!read) return std::unexpected(inproc_failed(std::move(read.error())));
    if (read->size() != length) return std::unexpected(inproc_failed("the host answered a short read"));
    protocol::Bytes bytes = make(*read);
    // Compare and Poke go in one batch, so the poke depends on the comparison. Sent as a separate
    // poke, the new word could undo a change the game made since the read.
    auto done = host.run_batch({{batch::Compare{address, *read}}, {batch::Poke{address, std::move(bytes)}}});
    if (!done) return std::unexpected(inproc_failed(std::move(done.error())));
    if (done->applied) return true;
    // Tested after an attempt, so at least one is made however short the limit.
    if (clock.now() - began > kFlagWordLimit) return false;
    clock.sleep(kFlagRetry);
  }
}

// Each word is written on its own, so an error at a later word leaves the earlier ones changed. A
// flag in both lists ends up cleared, since `clear` is noted last.
core::CommandResult<void> apply_flag_changes(const emu::HostClient& host, std::span<const std::uint16_t> set,
                                             std::span<const std::uint16_t> clear, const PollClock& clock) {
  const GameAddresses addresses = core::savestate::current_game_addresses();
  // Per word, in the order first met: the bits to set, then to clear.
  std::vector<std::uint32_t> order;
  // The map sorts by address; `order` is kept beside it to preserve the order in which the words
  // were met.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> masks;
  auto note = [&](std::uint16_t flag, bool on) {
    const auto address = flag_word_address(addresses, flag);
    // A flag the game doesn't have is passed over without an error, so a caller that must report
    // it has to check first, as inproc_flag_set does.
    if (!address) return;
    // This must come before masks[*address], which would itself create the entry.
    if (!masks.contains(*address)) order.push_back(*address);
    auto& [to_set, to_clear] = masks[*address];
    const std::uint32_t bit = 1u << (flag & 31);
    if (on) {
      // Setting a bit in one mask removes it from the other, so the last note for a flag wins.
      to_set |= bit;
      to_clear &= ~bit;
    } else {
      to_clear |= bit;
      to_set &= ~bit;
    }
  };
  for (const std::uint16_t f : set) note(f, true);
  for (const std::uint16_t f : clear) note(f, false);
  for (const std::uint32_t address : order) {
    const std::uint32_t to_set = masks[address].first;
    const std::uint32_t to_clear = masks[address].second;
    // Works on the word as just read, so the game's other flags in it survive. With old 0x5,
    // to_set 0x2 and to_clear 0x4 the result is 0x3.
    auto done = poke_unless_changed(
        host, address, 4, [&](std::span<const std::uint8_t> old) { return u32_bytes((u32_at(old, 0) | to_set) & ~to_clear); },
        clock);
    if (!done) return std::unexpected(std::move(done.error()));
    if (!*done) {
      return std::unexpected(core::CommandError{
          "INPROC_FLAGS_BUSY",
          fmt::format("The game kept changing the event flags at 0x{:08X} for 1 s, so they weren't changed.", address)});
    }
  }
  return {};
}

// Null stands for no running game, a boot in progress or a failed read, so a caller that polls
// gets no errors.
dispatch::JsonText inproc_script(dispatch::CallContext&, InProc& inproc) {
  const dispatch::JsonText none{"null"};
  auto running = inproc.running_session();
  if (!running || running->session->booting.load()) return none;
  const GameAddresses addresses = core::savestate::current_game_addresses();
  // Read 0 is the script state, 1 the scratchpad and 2 the loaded pack; the flags follow from 3.
  // The indexes below rely on this order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{
      {addresses.script_state, 16}, {emu::kScratchpad, emu::kScratchpadRead}, {addresses.loaded_pack, kLoadedPackBytes}};
  for (const auto& r : flag_byte_ranges(addresses)) ranges.push_back(r);
  auto got = running->host.read_ranges(ranges);
  if (!got || got->reads.size() != ranges.size()) return none;
  const auto& scratch = got->reads[1];
  const emu::ScriptState script = emu::decode_script_state(got->reads[0], scratch[emu::kScriptByte - emu::kScratchpad]);
  ScriptReport report;
  // A script counts as running here only while the top bits of these two scratchpad bytes are
  // clear as well.
  report.running = script.running && (scratch[0x51] & 0x80) == 0 && (scratch[0xDF] & 0x80) == 0;
  report.pack = u32_at(got->reads[2], 0);
  // Both positions are given relative to the script's base, and are left out when they lie below
  // it.
  report.entry = offset_below(script.entry, script.base);
  report.at = offset_below(script.at, script.base);
  report.chunk = static_cast<std::uint32_t>(scratch[0xE8] | (scratch[0xE9] << 8));
  for (std::size_t i = 3; i < got->reads.size(); ++i) append_words(report.flags, got->reads[i]);
  return {core::json::to_text(report)};
}

core::CommandResult<redux::LiveFlags> inproc_flags(dispatch::CallContext&, InProc& inproc) {
  const std::uint32_t count = core::flags::event_flag_count();
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  const GameAddresses addresses = core::savestate::current_game_addresses();
  auto ranges = flag_byte_ranges(addresses);
  // Remembers where the flag reads end: the scratchpad is then read flag_reads and the slot table
  // the one after it.
  const std::size_t flag_reads = ranges.size();
  ranges.emplace_back(emu::kScratchpad, emu::kScratchpadRead);
  ranges.emplace_back(addresses.chunk_slots, emu::kSlotTableBytes);
  auto got = running->host.read_ranges(ranges);
  if (!got) return std::unexpected(inproc_failed(std::move(got.error())));
  if (got->reads.size() != ranges.size()) return std::unexpected(inproc_failed("the host answered fewer reads than asked"));
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < flag_reads; ++i) append_words(words, got->reads[i]);
  std::optional<std::uint32_t> chunk;
  const auto state = core::savestate::parse_field_state(
      emu::field_state_text(emu::decode_scratchpad(got->reads[flag_reads], got->reads[flag_reads + 1])));
  // Off a field map, or with a state that can't be parsed, the chunk stays empty and the flags are
  // still reported.
  if (state && core::savestate::field_state_on_field(*state)) chunk = state->cur;
  return flags_report(words, count, chunk);
}

// The checks come before the write, so a refused call leaves the game untouched. Only this command
// asks for a disc and its release; the two that read do not.
core::CommandResult<dispatch::JsonText> inproc_flag_set(dispatch::CallContext&, state::AppState& app,
                                                        InProc& inproc, std::uint16_t flag, bool on) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (disc->exe.release != core::release::ReleaseId::Usa) {
    return std::unexpected(
        core::CommandError{"INPROC_READ_ONLY", "This release opens read-only: flags change on the USA disc."});
  }
  if (flag == 0) {
    return std::unexpected(
        core::CommandError{"FLAG_ALWAYS", "Flag 0 is always set: the game reads it as \"always\"."});
  }
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  // apply_flag_changes would pass over such a flag and report success, so it is refused here.
  if (!flag_word_address(core::savestate::current_game_addresses(), flag)) {
    return std::unexpected(core::CommandError{"FLAG_RANGE", fmt::format("This game has no flag 0x{:03X}.", flag)});
  }
  const std::uint16_t one[] = {flag};
  auto done = on ? apply_flag_changes(running->host, one, {}) : apply_flag_changes(running->host, {}, one);
  if (!done) return std::unexpected(std::move(done.error()));
  return dispatch::JsonText{"null"};
}

void register_flag_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  table.add_async("inproc_script", &inproc_script, inproc);
  table.add_async("inproc_flags", &inproc_flags, inproc);
  // After the call context, the bindings must stand in the order of the handler's parameters: app
  // state, session holder, flag, on.
  table.add_async("inproc_flag_set", &inproc_flag_set, dispatch::state<state::AppState>("state"), inproc,
                  arg<std::uint16_t>("flag"), arg<bool>("on"));
}

}  // namespace tw::editor::commands
