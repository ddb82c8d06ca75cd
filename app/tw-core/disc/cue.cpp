/*
 * Turns a picked file into the path of the disc image to open. Anything but a .cue passes through;
 * a cue sheet is read, checked as UTF-8 and searched for its first usable FILE ... BINARY line.
 * The name found is looked up beside the sheet, and if it is missing, the folder is searched for a
 * file with the same slug. The slug function and the writer of a one-track sheet also serve other
 * callers.
 */
#include <algorithm>
#include <array>
#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::disc {

namespace {

namespace fs = std::filesystem;

// Folds only a to z, independent of the locale; bytes of non-ASCII characters must match exactly.
bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals_ascii(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

// Both ends are inclusive.
struct CodeRange {
  char32_t first, last;
};

// Letter and digit blocks beyond ASCII that image names use in practice
// (Latin, Greek, Cyrillic, Hebrew, Arabic, kana, CJK, Hangul, full-width
// forms). Punctuation in those scripts, such as a typographic apostrophe,
// is not listed and so becomes "_" like its ASCII counterpart.
constexpr std::array<CodeRange, 27> kLetterRanges = {{
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6},
    {0x00F8, 0x02AF}, {0x0386, 0x0386}, {0x0388, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F},
    {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0660, 0x0669}, {0x1E00, 0x1EFF}, {0x3041, 0x3096},
    {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3},
    {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9F}, {0x0531, 0x0556},
    {0x0561, 0x0587}, {0x20000, 0x2FA1F},
}};

// The table is scanned from start to end and is not sorted, so a new range can go anywhere, but
// the array's size must grow with it.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return std::any_of(kLetterRanges.begin(), kLetterRanges.end(),
                     [c](const CodeRange& r) { return c >= r.first && c <= r.last; });
}

// A cue sheet is a few lines; a larger file picked by mistake (an image
// renamed .cue) is refused rather than read into memory.
constexpr std::uint64_t kMaxCueBytes = 16u << 20;

Result<std::string> read_cue_text(const fs::path& cue) {
  auto file = platform::RandomAccessFile::open(cue);
  if (!file) return std::unexpected(CoreError::io(cue, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(CoreError::io(cue, size.error()));
  // Checked before the string is allocated, so the file's size never decides how much memory is
  // taken beyond the limit.
  if (*size > kMaxCueBytes) return std::unexpected(CoreError::io(cue, std::make_error_code(std::errc::file_too_large)));
  std::string text(*size, '\0');
  auto read = file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!read) {
    // The file can shrink between the size query and the read; that is reported as an early end,
    // apart from other read errors.
    if (read.error().end_of_file) return std::unexpected(CoreError::io_eof(cue));
    return std::unexpected(CoreError::io(cue, read.error().error));
  }
  return text;
}

}  // namespace

// Maps names that differ in ASCII case or punctuation to one form: "Café: Disc 1.BIN" becomes
// "café_ disc 1.bin". Each character gives one character, so a typographic apostrophe of three
// bytes and a plain one both become a single "_". Letters beyond ASCII keep their case.
std::string file_name_slug(std::string_view name) {
  constexpr std::string_view kKept = " .()[]-&,+!";
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const Utf8Char c = decode_utf8_char(name);
    if (c.length == 0) {  // a byte that is not UTF-8 is no letter
      out.push_back('_');
      name.remove_prefix(1);
      continue;
    }
    if (c.code_point >= 'A' && c.code_point <= 'Z') {
      out.push_back(static_cast<char>(c.code_point - 'A' + 'a'));
    } else if (is_letter_or_digit(c.code_point) ||
               (c.code_point < 0x80 && kKept.find(static_cast<char>(c.code_point)) != std::string_view::npos)) {
      // Copies all bytes of the character, which keeps the slug valid UTF-8.
      out.append(name.substr(0, c.length));
    } else {
      out.push_back('_');
    }
    name.remove_prefix(c.length);
  }
  return out;
}

// The name goes in unescaped; parse_cue_binary_name reads it back only if it holds no double quote
// or line break.
std::string cue_sheet_text(std::string_view file_name) {
  return "FILE \"" + std::string(file_name) + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

std::optional<std::string> parse_cue_binary_name(std::string_view cue_text) {
  while (true) {
    const std::size_t lf = cue_text.find('\n');
    // On a last line without a line feed lf is npos, and substr then takes all that remains.
    std::string_view line = cue_text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_ascii(line);

    if (starts_with_ascii_ci(line, "FILE") && ends_with_ascii_ci(line, "BINARY")) {
      const std::string_view rest = trim_ascii(line.substr(4));
      if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        // Spaces inside the quotes are kept: FILE "a b.bin" BINARY gives a b.bin. An unclosed
        // quote makes the search go on with the next line.
        if (close != std::string_view::npos) return std::string(rest.substr(1, close - 1));
      } else {
        // Unquoted names may hold spaces too, so the cut is at the last one: game one.bin BINARY
        // gives game one.bin.
        const std::size_t space = rest.rfind(' ');
        if (space != std::string_view::npos) return std::string(trim_ascii(rest.substr(0, space)));
      }
    }
    if (lf == std::string_view::npos) return std::nullopt;
    cue_text.remove_prefix(lf + 1);
  }
}

Result<fs::path> resolve_cue_binary(const fs::path& picked) {
  const std::string ext = picked.extension().string();
  if (!iequals_ascii(ext, ".cue")) return picked;

  auto text = read_cue_text(picked);
  if (!text) return std::unexpected(text.error());
  if (!is_valid_utf8(*text)) return std::unexpected(CoreError::io(picked, "stream did not contain valid UTF-8"));

  const auto name = parse_cue_binary_name(*text);
  if (!name) return std::unexpected(CoreError::cue_no_binary(picked));

  // A bare file name has an empty parent path, which could not be listed below.
  const fs::path folder = picked.has_parent_path() ? picked.parent_path() : fs::path(".");
  const fs::path joined = folder / fs::path(*name);
  std::error_code ec;
  // An error here counts as missing and leads to the search as well.
  if (fs::exists(joined, ec)) return joined;

  // The named file is missing: accept the one file of the folder whose name
  // differs only in characters that file systems or download tools tend to
  // mangle (case, apostrophes, colons...).
  const std::string wanted = file_name_slug(*name);
  fs::directory_iterator listing(folder, ec);
  // Whenever the search gives no clear answer, the name from the sheet is returned although it may
  // not exist; opening it then fails under the name the user can find in the sheet.
  if (ec) return joined;
  const std::optional<fs::path> first = find_file_by_slug(listing, wanted);
  // The second call goes on where the first stopped. Another match means the choice is ambiguous,
  // so neither file is taken.
  if (!first || find_file_by_slug(listing, wanted)) return joined;
  return *first;
}

// Expects wanted to be a slug already, and leaves listing just past the match so that a further
// call finds the next one.
std::optional<fs::path> find_file_by_slug(fs::directory_iterator& listing, std::string_view wanted) {
  std::error_code ec;
  for (const fs::directory_iterator end; listing != end;) {
    // Copied before the increment, which would otherwise change the entry being examined.
    const fs::directory_entry entry = *listing;
    listing.increment(ec);
    if (ec) listing = end;  // the rest of the listing can't be read
    std::error_code status_ec;
    // Does not follow links, so a symbolic link is skipped even if it points to a regular file.
    const auto status = entry.symlink_status(status_ec);
    if (status_ec || !fs::is_regular_file(status)) continue;
    if (file_name_slug(entry.path().filename().string()) == wanted) return entry.path();
  }
  return std::nullopt;
}

}  // namespace tw::core::disc
