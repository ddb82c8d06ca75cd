/*
 * Builds sort keys in which digit runs compare as numbers, in two forms. The string form pads the
 * runs with zeros and keeps letter case. The parts form splits a text into pairs of text and
 * number, lowers ASCII letters and decides the order of paths by their file names.
 */
#include "tw-core/order/natural.hpp"

#include <limits>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::order {
namespace {

constexpr std::size_t kKeyDigits = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void flush_run(std::string& key, std::string_view run) {
  // The key builder calls this at each non-digit character, so without this return an empty run
  // would put 12 zeros before each letter.
  if (run.empty()) return;
  // "frame2" gets 11 zeros before its 2 and "frame10" gets 10 before its 10, so the byte order
  // matches the numeric one.
  if (run.size() < kKeyDigits) key.append(kKeyDigits - run.size(), '0');
  key.append(run);
}

// The last component that names something, as Unix path syntax reads it:
// trailing separators and "." components are skipped; ".." names nothing.
std::string file_name_text(const std::filesystem::path& path) {
  std::filesystem::path last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == "..") return {};
  const std::string raw = last.string();
  return disc::utf8_lossy(ByteSpan(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

}  // namespace

std::string natural_sort_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t run_length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      if (run_length == 0) run_start = i;
      ++run_length;
      continue;
    }
    flush_run(key, text.substr(run_start, run_length));
    run_length = 0;
    key.push_back(text[i]);
  }
  // A text that ends in digits still has its last run open here.
  flush_run(key, text.substr(run_start, run_length));
  return key;
}

bool natural_less(std::string_view a, std::string_view b) { return natural_sort_key(a) < natural_sort_key(b); }

SortParts natural_sort_parts(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  SortParts parts;
  std::string pending;
  std::uint64_t value = 0;
  bool in_run = false;
  for (char c : text) {
    if (is_digit(c)) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // The limit is tested before multiplying, so the product can't wrap; once at the maximum,
      // the value stays there for the rest of the run.
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
      in_run = true;
      continue;
    }
    if (in_run) {
      parts.emplace_back(std::move(pending), value);
      // A moved-from string has unspecified content, so it is cleared before it collects the next
      // text.
      pending.clear();
      value = 0;
      in_run = false;
    }
    pending.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // This pair is added even for an empty text, which gives one pair of "" and 0.
  parts.emplace_back(std::move(pending), in_run ? value : 0);
  return parts;
}

SortParts file_name_sort_parts(const std::filesystem::path& path) {
  return natural_sort_parts(file_name_text(path));
}

bool natural_frame_order(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Pairs compare text first (bytes, a prefix first), then number; a list
  // that is a prefix of the other comes first.
  return file_name_sort_parts(a) < file_name_sort_parts(b);
}

}  // namespace tw::core::order
