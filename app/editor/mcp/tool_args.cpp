/*
 * Turns loosely typed tool arguments into numbers and objects, and words the refusals for the game
 * data tools. The functions keep no state and report bad input as an empty optional or a
 * CommandError, not by throwing. For an edit, object_argument yields the object that
 * empty_fields_refusal and apply_given_fields take as `given`, beside the record's current fields.
 */
#include "editor/mcp/tool_args.hpp"

#include <cctype>
#include <string>
#include <string_view>

#include "editor/dispatch/call_context.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::mcp {

namespace {

// A fixed set of characters, so the result doesn't depend on the locale and a negative char is
// harmless, unlike with std::isspace.
bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the whole text or nothing: an empty text, a lone "+", a minus sign or a digit outside the
// base gives none.
std::optional<std::uint32_t> digits_value(std::string_view digits, unsigned base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * base + d;
    // Tested after every digit, so `value` is below 2^32 before the next multiplication and the
    // 64-bit sum can't wrap, however long the text is.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> json_number_or_hex(const tw::core::json::Value& value) {
  if (value.is_number()) {
    const auto whole = value.as_u64();
    // 4294967296 is refused here rather than cut down to 0 by the cast.
    if (whole) return *whole <= 0xFFFFFFFFull ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*whole)) : std::nullopt;
    return std::nullopt;
  }
  const std::string* text = value.as_string();
  if (text == nullptr) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && is_space_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space_char(s.back())) s.remove_suffix(1);
  // Trimming came first, so a space just after the "@" stays and makes the number unreadable.
  // "npc/7@07A8" leaves "07A8", which the letter test below reads as 0x7A8 (1960).
  if (const auto at = s.rfind('@'); at != std::string_view::npos) s = s.substr(at + 1);
  // Must come before the letter test, which would pass the "x" on as a digit and fail.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return digits_value(s.substr(2), 16);
  // A letter picks base 16 even if it is no hexadecimal digit, so "12g" gives none.
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return digits_value(s, 16);
  }
  // Length matters: "0400" is 1024, but "400" and "00400" are both decimal 400.
  if (s.size() == 4 && s[0] == '0') return digits_value(s, 16);
  return digits_value(s, 10);
}

namespace {

template <std::size_t N>
std::vector<std::string> names_of(const std::array<std::string_view, N>& names) {
  return {names.begin(), names.end()};
}

std::string quoted(std::string_view name) { return "\u201C" + std::string(name) + "\u201D"; }

}  // namespace

core::CommandError unknown_game_data_table(std::string_view name) {
  std::string text = "No table " + quoted(name) + ": " + dispatch::joined_words(names_of(kGameDataTables), "or");
  // The index found in one array is used in the other, so both must keep the same order and
  // length. "shop" adds "(shop records are read within shops)"; a name in neither list adds
  // nothing.
  for (std::size_t i = 0; i < kGameRecordTables.size(); ++i) {
    if (kGameRecordTables[i] == name) {
      text += " (" + std::string(name) + " records are read within " + std::string(kGameRecordTablesWithin[i]) + ")";
    }
  }
  return {"BAD_ARGUMENTS", text + "."};
}

core::CommandError unknown_game_record_table(std::string_view name) {
  std::string text =
      "No table " + quoted(name) + " to edit: " + dispatch::joined_words(names_of(kGameRecordTables), "or");
  // The reverse lookup can find several: "toys" gives "toy and abilities".
  std::vector<std::string> held;
  for (std::size_t i = 0; i < kGameRecordTables.size(); ++i) {
    if (kGameRecordTablesWithin[i] == name) held.emplace_back(kGameRecordTables[i]);
  }
  if (!held.empty()) text += " (" + std::string(name) + " holds " + dispatch::joined_words(held, "and") + " records)";
  return {"BAD_ARGUMENTS", text + "."};
}

// None means there is something to change and the caller may go on.
std::optional<core::CommandError> empty_fields_refusal(const tw::core::json::Object& current,
                                                       const tw::core::json::Object& given) {
  if (!given.empty()) return std::nullopt;
  std::string keys;
  for (const auto& member : current) keys += (keys.empty() ? "" : ", ") + member.first;
  return core::CommandError{"NOTHING_TO_CHANGE",
                            "Nothing was changed: fields is empty. Give the fields to change: " + keys + "."};
}

// Returns a copy, so the result doesn't depend on `value` staying alive.
core::CommandResult<tw::core::json::Object> object_argument(const tw::core::json::Value& value, std::string_view name) {
  if (const tw::core::json::Object* o = value.as_object()) return *o;
  return std::unexpected(core::CommandError{"BAD_ARGUMENTS", tw::core::json::struct_expected(std::string(name))});
}

// Works on a copy, so a refusal leaves `current` as it was. It stops at the first unknown key, and
// the message names that one alone.
core::CommandResult<tw::core::json::Object> apply_given_fields(const tw::core::json::Object& current,
                                                                const tw::core::json::Object& given) {
  tw::core::json::Object out = current;
  for (const auto& [key, value] : given) {
    if (current.find(key) == nullptr) {
      std::string keys;
      for (const auto& member : current) keys += (keys.empty() ? "" : ", ") + member.first;
      return std::unexpected(
          core::CommandError{"BAD_ARGUMENTS", "Unknown field \u201C" + key + "\u201D. Fields: " + keys + "."});
    }
    // The key is known to exist, so this overwrites and the result keeps exactly the keys of
    // `current`. A null is stored, not taken as a removal: {a: 1, b: 2} given {b: null} becomes
    // {a: 1, b: null}.
    out.insert_or_assign(key, value);
  }
  return out;
}

}  // namespace tw::editor::mcp
