#include "editor/platform/http/url_display.hpp"

namespace tw::editor::http {

namespace {

// Where the authority (user information, host, port) of an address starting
// at `from` ends: at a "/", "?" or "#", or at `stops`.
std::size_t authority_end(std::string_view text, std::size_t from, std::string_view stops) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' || c == '?' || c == '#' || stops.find(c) != std::string_view::npos) return i;
  }
  return text.size();
}

// Appends text[from, end) without what comes up to its last "@".
void append_authority(std::string& out, std::string_view text, std::size_t from, std::size_t end) {
  const std::string_view authority = text.substr(from, end - from);
  const std::size_t at = authority.rfind('@');
  out += at == std::string_view::npos ? authority : authority.substr(at + 1);
}

}  // namespace

std::string url_without_user(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t end = authority_end(url, start, "");
  std::string out(url.substr(0, start));
  append_authority(out, url, start, end);
  out += url.substr(end);
  return out;
}

std::string text_without_url_users(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", copied)) {
    const std::size_t start = scheme + 3;
    // In running text an address ends at white space or a quote too.
    const std::size_t end = authority_end(text, start, " \t\r\n\"'<>`");
    out += text.substr(copied, start - copied);
    append_authority(out, text, start, end);
    copied = end;
  }
  out += text.substr(copied);
  return out;
}

}  // namespace tw::editor::http
