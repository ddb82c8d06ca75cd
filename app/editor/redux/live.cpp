/*
 * Moves a running game to another chunk, places the Knight and reads the event flags, by calling
 * Lua handlers in the emulator on a port. warp_in_redux and read_redux_flags are the commands:
 * they check the game's release first, then use the request and read functions and turn their
 * outcomes into coded errors. Those lower functions keep a failed call (an error text) apart from
 * a missing handler or a wait that ran out (an empty value or a PlaceOutcome). Nothing is kept
 * between calls; the addresses are looked up anew each time.
 */
#include "editor/redux/live.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "editor/redux/attach.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::editor::redux {

namespace {

using core::savestate::FieldState;
using Clock = std::chrono::steady_clock;

// One text for two causes, because a missing reply and a state off the field are handled alike in
// warp_in_redux.
constexpr const char* kNotOnField = "The game isn't on a field map (or Redux runs without tarnwick-redux.lua).";
constexpr const char* kOldPlace =
    "Redux runs an older tarnwick-redux.lua that can't move the Knight. Restart Redux with the current file (Copy "
    "Redux command in the emulator chip).";
constexpr const char* kOldFlags =
    "Redux runs an older tarnwick-redux.lua that can't read the event flags. Restart Redux with the current file "
    "(Copy Redux command in the emulator chip).";
constexpr const char* kNoLua = "Redux runs without tarnwick-redux.lua, so Tarnwick can't read the game's event flags.";

// Chunks share four slots by remainder: 9, 13 and 17 all use slot 1. So the slot's id must match
// too, and the state must be idle, before the warp counts as finished.
bool arrived_at(const FieldState& s, std::uint32_t chunk) {
  const std::size_t slot = chunk % 4;
  return s.cur == chunk && s.ids[slot] == chunk && s.loaded[slot] && core::savestate::field_state_idle(s);
}

std::optional<FieldState> parsed_state(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  return core::savestate::parse_field_state(*reply);
}

// Exactly eight digits, so the value always fits 32 bits: "0000001F" gives 31. Both letter cases
// are accepted; a sign or prefix is not.
std::optional<std::uint32_t> hex_word(std::string_view piece) {
  if (piece.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : piece) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

std::uint32_t story_chapter(const std::vector<std::uint32_t>& set_flags) {
  // Ordered from the last chapter down, not by flag number, so the first hit is the furthest
  // chapter. With 0x0F9 and 0x086 both set the result is 2; with none of the four it is 0.
  constexpr std::pair<std::uint32_t, std::uint32_t> kChapters[] = {{0x0AB, 4}, {0x09D, 3}, {0x086, 2}, {0x0F9, 1}};
  for (const auto& [flag, chapter] : kChapters) {
    if (std::ranges::find(set_flags, flag) != set_flags.end()) return chapter;
  }
  return 0;
}

// Splits the reply at white space: "0000001F +00000020" with n = 2 gives 31 and 32. One bad piece
// or a wrong count rejects the whole reply.
std::optional<std::vector<std::uint32_t>> parse_flag_words(std::string_view reply, std::size_t n) {
  std::vector<std::uint32_t> words;
  std::size_t i = 0;
  while (i < reply.size()) {
    while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i])) != 0) ++i;
    const std::size_t start = i;
    while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i])) == 0) ++i;
    // Reached when only white space was left at the end.
    if (start == i) break;
    std::string_view piece = reply.substr(start, i - start);
    // An optional "+" before the eight digits.
    if (piece.size() == 9 && piece.front() == '+') piece.remove_prefix(1);
    const auto word = hex_word(piece);
    if (!word) return std::nullopt;
    words.push_back(*word);
  }
  // A short or long range would shift the number of every flag after it, since flags are numbered
  // by position.
  if (words.size() != n) return std::nullopt;
  return words;
}

std::expected<std::optional<std::vector<std::uint32_t>>, std::string> read_flag_words(Port port) {
  const auto addresses = redux_lua_query(port);
  std::vector<std::uint32_t> words;
  // The ranges are joined in this order, which makes word k / 32 of the result hold flag k.
  for (const auto& [address, n] : core::savestate::page_read_ranges(addresses)) {
    auto reply = call_lua_handler(port, "GET", "tw_flags", fmt::format("flags={}&words={}", redux_address(address), n));
    if (!reply) return std::unexpected(reply.error());
    // One range without an answer drops the words already read; a partial list is never returned.
    if (!*reply) return std::optional<std::vector<std::uint32_t>>{};
    auto read = parse_flag_words(**reply, n);
    if (!read) return std::unexpected(fmt::format("tw_flags answered {}", core::disc::trim_unicode_space(**reply)));
    words.insert(words.end(), read->begin(), read->end());
  }
  return std::optional<std::vector<std::uint32_t>>{std::move(words)};
}

// Works in two stages, each with its own time limit: repeat the request until the handler says
// "ok", then poll the field state until the chunk has arrived. An empty value means it wasn't
// accepted, the state couldn't be read or time ran out.
std::expected<std::optional<FieldState>, std::string> request_warp(Port port, std::uint32_t chunk,
                                                                   const std::vector<std::uint32_t>& reload,
                                                                   const LiveWaits& waits) {
  const auto addresses = redux_lua_query(port);
  const std::string query = fmt::format("slots={}&chunk={}&reload={}", redux_address(addresses.chunk_slots), chunk,
                                        fmt::join(reload, ","));
  const auto start = Clock::now();
  for (;;) {
    auto reply = call_lua_handler(port, "POST", "tw_warp", query);
    if (!reply) return std::unexpected(reply.error());
    if (!*reply) return std::optional<FieldState>{};
    if (**reply == "ok") break;
    // Checked after the request, so at least one is sent even with a zero wait. Any reply but "ok"
    // counts as busy.
    if (Clock::now() - start >= waits.busy) return std::optional<FieldState>{};
    std::this_thread::sleep_for(waits.step);
  }
  // Arrival is timed from here, so time spent waiting for "ok" doesn't shorten it.
  const auto accepted = Clock::now();
  for (;;) {
    // Sleeping before the first read gives the game time to begin. When the target is already the
    // current chunk, a state from before the warp would otherwise look like an arrival.
    std::this_thread::sleep_for(waits.step);
    auto reply = read_field_state(port);
    if (!reply) return std::unexpected(reply.error());
    const auto state = parsed_state(*reply);
    if (!state) return std::optional<FieldState>{};
    if (arrived_at(*state, chunk)) return state;
    if (Clock::now() - accepted >= waits.arrival) return std::optional<FieldState>{};
  }
}

// Repeats like the first stage of request_warp, but "ok" is final here and nothing is polled
// afterwards.
std::expected<PlaceOutcome, std::string> request_place(Port port, std::int16_t x, std::int16_t h, std::int16_t z,
                                                       const LiveWaits& waits) {
  const auto addresses = redux_lua_query(port);
  const std::string query = fmt::format("slots={}&knight={}&x={}&h={}&z={}", redux_address(addresses.chunk_slots),
                                        redux_address(addresses.knight), x, h, z);
  const auto start = Clock::now();
  for (;;) {
    auto reply = call_lua_handler(port, "POST", "tw_place", query);
    if (!reply) return std::unexpected(reply.error());
    if (!*reply) return PlaceOutcome::NoHandler;
    if (**reply == "ok") return PlaceOutcome::Placed;
    if (Clock::now() - start >= waits.busy) return PlaceOutcome::Busy;
    std::this_thread::sleep_for(waits.step);
  }
}

core::CommandResult<WarpResult> warp_in_redux(Port port, core::release::ReleaseId release, std::uint32_t chunk,
                                              const std::optional<KnightSpot>& spot, const LiveWaits& waits) {
  if (auto game = check_redux_game(port, release); !game) return std::unexpected(game.error());
  auto before = read_field_state(port);
  if (!before) return std::unexpected(redux_unreachable_error(before.error()));
  const auto state = parsed_state(*before);
  // Checked before any request, so a game off the field is left untouched.
  if (!state || !core::savestate::field_state_on_field(*state)) {
    return std::unexpected(core::CommandError{"EMU_NOT_ON_FIELD", kNotOnField});
  }
  WarpResult result;
  const std::size_t slot = chunk % 4;
  // With a spot on a chunk that is already loaded, placing the Knight is enough. Without a spot
  // the warp is requested even for the current chunk. Idleness isn't tested, as request_place
  // waits for the game itself.
  if (spot && state->cur == chunk && state->ids[slot] == chunk && state->loaded[slot]) {
    result.arrived = true;
  } else {
    auto warped = request_warp(port, chunk, {}, waits);
    if (!warped) return std::unexpected(redux_unreachable_error(warped.error()));
    // Not arriving isn't an error: the spot is then skipped and the result says so.
    result.arrived = warped->has_value();
  }
  if (spot && result.arrived) {
    auto placed = request_place(port, spot->x, spot->h, spot->z, waits);
    if (!placed) return std::unexpected(redux_unreachable_error(placed.error()));
    if (*placed == PlaceOutcome::Busy) {
      return std::unexpected(core::CommandError{
          "EMU_PLACE_TIMEOUT",
          fmt::format("The game is on chunk {}, but it didn't settle for 6 s, so the Knight wasn't moved.", chunk)});
    }
    if (*placed == PlaceOutcome::NoHandler) return std::unexpected(core::CommandError{"EMU_LUA_OLD", kOldPlace});
    result.at = spot;
  }
  // Read again so that the result names the chunk the game is really on, which may not be the one
  // asked for.
  auto after = read_field_state(port);
  if (!after) return std::unexpected(redux_unreachable_error(after.error()));
  if (const auto now = parsed_state(*after); now && core::savestate::field_state_on_field(*now)) result.chunk = now->cur;
  return result;
}

core::CommandResult<LiveFlags> read_redux_flags(Port port, core::release::ReleaseId release, std::uint32_t count) {
  auto game = check_redux_game(port, release);
  if (!game) return std::unexpected(game.error());
  auto words = read_flag_words(port);
  if (!words) return std::unexpected(redux_unreachable_error(words.error()));
  // No words means no handler answered; the earlier game check tells whether the script is absent
  // or just too old.
  if (!*words) return std::unexpected(core::CommandError{game->lua ? "EMU_LUA_OLD" : "EMU_NO_LUA", game->lua ? kOldFlags : kNoLua});
  LiveFlags live;
  live.read = static_cast<std::uint32_t>(32 * (*words)->size());
  for (std::uint32_t k = 0; k < live.read; ++k) {
    // Flag k is bit k % 32 of word k / 32, lowest bit first: flag 0x086 (134) is bit 6 of word 4.
    // Counting up leaves the list sorted.
    if (((**words)[k / 32] >> (k % 32) & 1u) != 0) live.flags.push_back(k);
  }
  live.chapter = story_chapter(live.flags);
  // Passed through from the caller; it neither limits the read nor counts the set flags.
  live.count = count;
  live.chunk = game->chunk;
  return live;
}

}  // namespace tw::editor::redux
