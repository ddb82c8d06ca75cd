#pragma once
// One decoded piece of game text. In JSON a token is {"t": name, "v": payload},
// with no "v" for the codes that carry nothing: {"t":"box","v":3}, {"t":"wait"}.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::text {

namespace tok {
// A non-empty run of characters (UTF-8; wide characters of the Japanese
// release included).
struct Text {
  std::string text;
  static constexpr auto json_content = &Text::text;
  friend bool operator==(const Text&, const Text&) = default;
};
// Opens a dialogue box of this style.
struct Box {
  std::uint8_t style = 0;
  static constexpr auto json_content = &Box::style;
  friend bool operator==(const Box&, const Box&) = default;
};
// Closes the box and opens the next one, of this style.
struct BoxBreak {
  std::uint8_t style = 0;
  static constexpr auto json_content = &BoxBreak::style;
  friend bool operator==(const BoxBreak&, const BoxBreak&) = default;
};
// Waits for the player, then the next page.
struct Wait {
  friend bool operator==(const Wait&, const Wait&) = default;
};
// A new line.
struct Nl {
  friend bool operator==(const Nl&, const Nl&) = default;
};
// A name insert, 'A' to 'H'.
struct Name {
  char letter = 'A';
  static constexpr auto json_content = &Name::letter;
  friend bool operator==(const Name&, const Name&) = default;
};
// The name of item 0-999.
struct Item {
  std::uint16_t id = 0;
  static constexpr auto json_content = &Item::id;
  friend bool operator==(const Item&, const Item&) = default;
};
// The name of toy 0-99.
struct Toy {
  std::uint8_t number = 0;
  static constexpr auto json_content = &Toy::number;
  friend bool operator==(const Toy&, const Toy&) = default;
};
// Bytes no other code covers: one control byte, or a high byte and the byte
// after it.
struct Raw {
  std::vector<std::uint8_t> bytes;
  static constexpr auto json_content = &Raw::bytes;
  friend bool operator==(const Raw&, const Raw&) = default;
};
}  // namespace tok

struct Tok {
  using Value = std::variant<tok::Text, tok::Box, tok::BoxBreak, tok::Wait, tok::Nl, tok::Name, tok::Item, tok::Toy,
                             tok::Raw>;
  Value value;

  Tok() = default;
  template <class A>
    requires std::is_constructible_v<Value, A&&>
  Tok(A&& alternative) : value(std::forward<A>(alternative)) {}  // NOLINT: a token is any of its alternatives

  template <class A>
  bool is() const {
    return std::holds_alternative<A>(value);
  }
  template <class A>
  const A& as() const {
    return std::get<A>(value);
  }

  static constexpr auto json_adjacent() {
    return json::adjacent<Tok>("Tok", "t", "v", &Tok::value, "text", "box", "boxBreak", "wait", "nl", "name", "item",
                               "toy", "raw");
  }
  friend bool operator==(const Tok&, const Tok&) = default;
};

using Toks = std::vector<Tok>;

}  // namespace tw::core::text
