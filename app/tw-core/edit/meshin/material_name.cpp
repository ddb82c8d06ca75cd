/*
 * Cuts a lower-cased copy of a material name into tokens, then reads the attributes from them.
 * Texturing depends on the first two tokens together, while the flags and the flat colour may come
 * from any token. Tokens that match nothing are ignored.
 */
#include <algorithm>
#include <cstddef>
#include <string>

#include "tw-core/edit/meshin/imported_mesh.hpp"

namespace tw::core::edit::meshin {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// `lead` followed by exactly `digits` hex digits (the token is lower case).
bool is_hex_token(std::string_view token, char lead, std::size_t digits) {
  // The size test comes first so that token[0] is not read from an empty token, such as the middle
  // one of "a__st".
  return token.size() == digits + 1 && token[0] == lead &&
         std::all_of(token.begin() + 1, token.end(), is_hex);
}

}  // namespace

MeshMaterial parse_material_name(std::string_view name) {
  MeshMaterial m;
  m.name = std::string(name);
  std::string work(name.substr(0, name.find('.')));
  for (char& c : work) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<std::string_view> tokens;
  // The tokens are views into work, so work must not change from here on.
  std::string_view rest = work;
  for (;;) {
    auto cut = rest.find('_');
    tokens.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  m.textured = tokens.size() >= 2 && is_hex_token(tokens[0], 't', 3) && is_hex_token(tokens[1], 'c', 4);
  for (auto t : tokens) {
    // The first valid colour wins: k804020 gives {128, 64, 32}, and a later k token is skipped.
    if (!m.colour && is_hex_token(t, 'k', 6)) {
      std::array<std::uint8_t, 3> rgb{};
      for (std::size_t i = 0; i < 3; ++i) {
        rgb[i] = static_cast<std::uint8_t>(hex_value(t[1 + 2 * i]) * 16 + hex_value(t[2 + 2 * i]));
      }
      m.colour = rgb;
    }
    if (t == "st") m.semi_transparent = true;
    if (t == "g") m.vertex_colours = true;
    if (t == "sm") m.smooth = true;
  }
  return m;
}

}  // namespace tw::core::edit::meshin
