/*
 * Looks up bundled pages by path, unpacks them, and decides from a request header whether the
 * packed bytes may be sent as they are. Lookup is a linear scan for an exact path, and the first
 * match wins. The pointer it returns refers into the caller's span and lives no longer than that.
 */
#include "editor/shell/assets.hpp"

#include "tw-core/text/ascii.hpp"

#include <brotli/decode.h>

namespace tw::editor::shell {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A weight of zero ("q=0", "q=0.000") refuses the coding.
bool zero_weight(std::string_view params) {
  while (!params.empty()) {
    std::size_t semi = params.find(';');
    std::string_view p = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      std::string_view v = trim(p.substr(2));
      // The first q parameter decides: "0.000" holds nothing but zeros and dots and refuses, while
      // "0.5" stops at the 5 and does not.
      return !v.empty() && v.find_first_not_of("0.") == std::string_view::npos;
    }
  }
  return false;
}

}  // namespace

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
  for (const Asset& a : assets) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress(const Asset& asset) {
  std::vector<std::uint8_t> out(asset.size);
  // Passed in as the capacity and overwritten with the number of bytes decoded.
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size) {
    return std::nullopt;
  }
  return out;
}

bool accepts_brotli(std::string_view accept_encoding) {
  bool br = false;
  bool any = false;
  bool br_named = false;
  while (!accept_encoding.empty()) {
    std::size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    std::size_t semi = item.find(';');
    std::string_view coding = trim(item.substr(0, semi));
    bool refused = semi != std::string_view::npos && zero_weight(item.substr(semi + 1));
    if (core::text::equal_ignoring_ascii_case(coding, "br")) {
      br_named = true;
      br = !refused;
    } else if (coding == "*") {
      any = !refused;
    }
  }
  // A named br outranks the wildcard wherever it stands: "*, br;q=0" sets any to true and br to
  // false, and the answer is false.
  return br_named ? br : any;
}

}  // namespace tw::editor::shell
