#include "tw-core/project/ids.hpp"

#include <array>
#include <chrono>
#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::project {
namespace {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white space at the front.
std::size_t leading_space(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const auto ch = disc::decode_utf8_char(s.substr(at));
    if (ch.length == 0 || !is_unicode_white_space(ch.code_point)) break;
    at += ch.length;
  }
  return at;
}

// Length of `s` without the white space at the end.
std::size_t without_trailing_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character (at most four bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto ch = disc::decode_utf8_char(s.substr(start, end - start));
    if (ch.length != end - start || !is_unicode_white_space(ch.code_point)) break;
    end = start;
  }
  return end;
}

}  // namespace

std::string format_id(std::uint64_t nanoseconds, std::uint32_t process_id) {
  return fmt::format("{:x}{:04x}", nanoseconds, process_id & 0xFFFFu);
}

std::string make_id() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return format_id(ns < 0 ? 0 : static_cast<std::uint64_t>(ns), platform::process_id());
}

std::optional<std::uint64_t> id_time_ns(std::string_view id) {
  constexpr std::size_t kProcessDigits = 4;
  if (id.size() <= kProcessDigits || id.size() > kProcessDigits + 16) return std::nullopt;
  std::uint64_t ns = 0;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    if (i < id.size() - kProcessDigits) ns = ns << 4 | static_cast<std::uint64_t>(digit);
  }
  return ns;
}

std::string project_folder_name(std::string_view name) {
  std::string replaced(name);
  for (char& c : replaced) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': c = '-'; break;
      default: break;
    }
  }
  std::string_view s = replaced;
  s.remove_prefix(leading_space(s));
  s = s.substr(0, without_trailing_space(s));
  std::string out(s);
  out += kProjectFolderSuffix;
  return out;
}

namespace {

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any case: Windows
// takes them, with any extension, for devices.
bool is_windows_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

Result<void> check_project_name(std::string_view name) {
  const std::string folder = project_folder_name(name);
  const std::string_view stem = std::string_view(folder).substr(0, folder.size() - kProjectFolderSuffix.size());
  if (stem.empty()) return std::unexpected(CoreError::project_name("Give the project a name."));
  if (auto problem = disc::name_text_problem(disc::trim_unicode_space(name), kMaxProjectNameChars)) {
    return std::unexpected(CoreError::project_name("The project's name " + *problem + "."));
  }
  if (folder.size() > disc::kMaxFileNameBytes) {
    return std::unexpected(CoreError::project_name(
        fmt::format("The project's name is too long for a folder name: keep it to {} bytes (a letter outside ASCII "
                    "takes two to four).",
                    disc::kMaxFileNameBytes - kProjectFolderSuffix.size())));
  }
  if (stem.front() == '.') {
    return std::unexpected(CoreError::project_name("The project's name can't start with a dot: its folder would be hidden."));
  }
  if (is_windows_device_name(stem)) {
    return std::unexpected(CoreError::project_name(
        fmt::format("\u201c{}\u201d is a device name on Windows, which no folder can have: choose another name.", stem)));
  }
  return {};
}

std::string snapshot_slug(std::string_view name) {
  // Lower-casing can only make an ASCII letter of two characters outside
  // ASCII: the Kelvin sign (to "k") and the dotted capital I (to "i" and a
  // combining dot, which becomes "-"). Every other character is a separator.
  std::string mapped;
  mapped.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const unsigned char b = static_cast<unsigned char>(name[at]);
    if (b < 0x80) {
      if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z')) {
        mapped.push_back(static_cast<char>(b));
      } else if (b >= 'A' && b <= 'Z') {
        mapped.push_back(static_cast<char>(b - 'A' + 'a'));
      } else {
        mapped.push_back('-');
      }
      ++at;
      continue;
    }
    const auto ch = disc::decode_utf8_char(name.substr(at));
    const std::size_t length = ch.length == 0 ? 1 : ch.length;
    if (ch.length != 0 && ch.code_point == 0x212A) {
      mapped.push_back('k');
    } else if (ch.length != 0 && ch.code_point == 0x0130) {
      mapped += "i-";
    } else {
      mapped.push_back('-');
    }
    at += length;
  }
  std::string out;
  for (char c : mapped) {
    if (c == '-') {
      if (!out.empty() && out.back() != '-') out.push_back('-');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string snapshot_file_name(std::string_view created, std::string_view name) {
  std::string out(created);
  for (char& c : out) {
    if (c == ':') c = '-';
  }
  out += "--";
  // A name of any length gives a file name the file system takes, with room
  // left for the temporary name it is written through.
  std::string slug = snapshot_slug(name);
  if (slug.size() > kMaxSnapshotSlug) {
    slug.resize(kMaxSnapshotSlug);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
  }
  out += slug;
  out += ".json";
  return out;
}

}  // namespace tw::core::project
