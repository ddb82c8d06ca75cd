// Any bytes: the reader never reads outside the text, a value it accepts
// prints and reads back to the same value, and a typed reading fails cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace {

namespace json = tw::core::json;

// The 16-bit list items are narrower than the integers JSON can carry, so a list value such as
// 40000 is valid JSON but does not fit this type.
struct Inner {
  std::optional<std::uint32_t> n;
  std::vector<std::int16_t> list;
  static constexpr auto json_record() {
    return json::record<Inner>("Inner", json::field("n", &Inner::n, json::omit_none),
                               json::field("list", &Inner::list, json::defaulted));
  }
};

// The keys of `numbered` are integers written inside quotes, as in {"1":1.5}.
struct Outer {
  std::string name;
  std::map<std::string, Inner> items;
  std::map<std::uint32_t, double> numbered;
  json::Value any;
  static constexpr auto json_record() {
    return json::record<Outer>("Outer", json::field("name", &Outer::name), json::field("items", &Outer::items),
                               json::field("numbered", &Outer::numbered, json::defaulted),
                               json::field("any", &Outer::any, json::defaulted));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto v = json::parse(text)) {
    auto again = json::parse(json::to_text(*v));
    // Both the compact and the pretty form must parse again to an equal value; a failed parse
    // counts as a mismatch.
    if (!again || !(*again == *v)) std::abort();
    auto pretty = json::parse(json::to_pretty_text(*v));
    if (!pretty || !(*pretty == *v)) std::abort();
    (void)json::from_value<Outer>(*v);
  }
  // The same bytes are read straight into the record, whether or not the untyped parse accepted
  // them.
  if (auto o = json::from_text<Outer>(text)) {
    // The second reading has to succeed, but the two records are not compared.
    auto back = json::from_text<Outer>(json::to_document(*o));
    if (!back) std::abort();
  } else if (o.error().message.empty()) {
    std::abort();
  }
  return 0;
}
