/*
 * Checks JSON arguments against a tool's input schema and words the refusals. Three entry points
 * share the helpers: one judges names (unknown or missing), one judges values (kind, range,
 * choice), and one turns a JSON reader's error into a sentence. The first two walk schema and
 * value together, carrying a path such as "lines[0].txt", and stop at the first problem; the third
 * cuts the error's path into segments and looks each up in both schema and arguments. The phrases
 * for what a property takes come from schema_takes_within, so a property reads alike in these
 * refusals.
 */
#include "editor/mcp/schema_check.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/dispatch/call_context.hpp"

namespace tw::editor::mcp {

namespace json = tw::core::json;

namespace {

// The schema's type names: one, or a list.
std::vector<std::string> schema_type_names(const json::Value& schema) {
  // An empty result means the schema names no type. The value check then accepts any kind, and the
  // wording falls back to "a value".
  std::vector<std::string> names;
  const json::Value* type = schema.find("type");
  if (type == nullptr) return names;
  if (const std::string* one = type->as_string()) names.push_back(*one);
  if (const json::Array* many = type->as_array()) {
    for (const json::Value& t : *many) {
      if (const std::string* s = t.as_string()) names.push_back(*s);
    }
  }
  return names;
}

// Compares names exactly: a schema without a type allows nothing here, not even "null", and
// "number" doesn't count as "integer".
bool schema_allows(const json::Value& schema, std::string_view type) {
  const std::vector<std::string> names = schema_type_names(schema);
  return std::find(names.begin(), names.end(), type) != names.end();
}

// "a", "a or b", "a, b or c" (with `last` "and" for a list of names).
std::string schema_joined(const std::vector<std::string>& parts, std::string_view last) {
  return dispatch::joined_words(parts, last);
}

// Gives an empty list when "properties" is absent or no object; the wording then says just "an
// object" or "objects".
std::vector<std::string> schema_property_names(const json::Value& schema) {
  std::vector<std::string> names;
  if (const json::Value* props = schema.find("properties"); props != nullptr && props->as_object() != nullptr) {
    for (const auto& [name, value] : *props->as_object()) names.push_back(name);
  }
  return names;
}

// "get_enemy" for the arguments themselves, "get_enemy's lines[0]" inside them.
std::string schema_owner(std::string_view tool, const std::string& path) {
  return path.empty() ? std::string(tool) : fmt::format("{}'s {}", tool, path);
}

// Under the path "lines[0]" the name "txt" becomes "lines[0].txt"; at the top, where the path is
// empty, the name stands alone without a dot.
std::string schema_member_path(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : fmt::format("{}.{}", path, name);
}

bool schema_fits_kind(const json::Value& value, std::string_view type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.as_bool() != nullptr;
  if (type == "string") return value.as_string() != nullptr;
  if (type == "number") return value.is_number();
  // Both readings are tried because whole numbers above the signed 64-bit maximum fit only the
  // unsigned one.
  if (type == "integer") return value.as_i64().has_value() || value.as_u64().has_value();
  if (type == "array") return value.as_array() != nullptr;
  if (type == "object") return value.as_object() != nullptr;
  // A type name not listed above refuses nothing.
  return true;
}

// Within "minimum" and "maximum", for a number.
bool schema_in_range(const json::Value& schema, const json::Value& value) {
  const std::optional<double> v = value.as_f64();
  // A value that is no number has no range to break, so null passes for a property of type integer
  // or null even when it has a minimum.
  if (!v) return true;
  const json::Value* min = schema.find("minimum");
  const json::Value* max = schema.find("maximum");
  if (min != nullptr && min->as_f64() && *v < *min->as_f64()) return false;
  if (max != nullptr && max->as_f64() && *v > *max->as_f64()) return false;
  return true;
}

// Without an "enum" list any value passes; with one, the value must equal an entry.
bool schema_in_enum(const json::Value& schema, const json::Value& value) {
  const json::Value* choices = schema.find("enum");
  if (choices == nullptr || choices->as_array() == nullptr) return true;
  const json::Array& list = *choices->as_array();
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Uses the JSON text, so a string keeps its quotes and the text "17" can be told from the number
// 17 in a refusal.
std::string schema_quoted_value(const json::Value& value) {
  std::string text = json::to_text(value);
  if (text.size() > 40) text = text.substr(0, 37) + "…";
  return text;
}

// Judges the value itself first, then its list elements, then its members, and returns the first
// misfit found. The path grows on the way down: "lines" becomes "lines[0]", then "lines[0].txt",
// so the sentence points at the innermost value at fault.
std::optional<std::string> schema_misfit_at(std::string_view tool, const std::string& path, const json::Value& schema,
                                            const json::Value& value) {
  const std::vector<std::string> types = schema_type_names(schema);
  // One fitting type out of the list is enough.
  const bool kind_fits =
      types.empty() || std::any_of(types.begin(), types.end(), [&](const std::string& t) { return schema_fits_kind(value, t); });
  if (!kind_fits || !schema_in_range(schema, value) || !schema_in_enum(schema, value)) {
    return fmt::format("{} takes {}, not {}.", schema_owner(tool, path), schema_takes(schema), schema_quoted_value(value));
  }
  if (const json::Array* items = value.as_array(); items != nullptr && schema.find("items") != nullptr) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (auto m = schema_misfit_at(tool, fmt::format("{}[{}]", path, i), *schema.find("items"), (*items)[i])) return m;
    }
  }
  if (const json::Object* members = value.as_object(); members != nullptr) {
    const json::Value* props = schema.find("properties");
    for (const auto& [name, member] : *members) {
      const json::Value* sub = props == nullptr ? nullptr : props->find(name);
      // Names the schema doesn't list are left to schema_names_at.
      if (sub == nullptr) continue;
      if (auto m = schema_misfit_at(tool, schema_member_path(path, name), *sub, member)) return m;
    }
  }
  return std::nullopt;
}

// Works from the outside in: unknown names at this level, then missing required ones, and only
// then the levels below. A caller therefore hears about a misspelt name before the required one it
// was meant to be. A list has no names of its own, so each of its elements is checked against
// "items".
std::optional<core::CommandError> schema_names_at(std::string_view tool, const std::string& path,
                                                  const json::Value& schema, const json::Value& value) {
  if (const json::Array* items = value.as_array(); items != nullptr && schema.find("items") != nullptr) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (auto r = schema_names_at(tool, fmt::format("{}[{}]", path, i), *schema.find("items"), (*items)[i])) return r;
    }
    return std::nullopt;
  }
  const json::Object* members = value.as_object();
  const json::Value* props = schema.find("properties");
  if (members == nullptr || props == nullptr || props->as_object() == nullptr) return std::nullopt;
  const json::Value* additional = schema.find("additionalProperties");
  // Only a literal false closes the object. When additionalProperties is absent, true or a schema,
  // unknown names pass.
  const bool closed = additional != nullptr && additional->as_bool() != nullptr && !*additional->as_bool();
  const std::vector<std::string> known = schema_property_names(schema);
  for (const auto& [name, member] : *members) {
    if (!closed || props->find(name) != nullptr) continue;
    // An empty path means the tool's own arguments, hence "argument"; deeper down the same fault
    // is about a "member" of the owner named in the sentence.
    return core::CommandError{"BAD_ARGUMENTS", dispatch::unknown_name_text(schema_owner(tool, path),
                                                                           path.empty() ? "argument" : "member", name, known)};
  }
  if (const json::Value* required = schema.find("required"); required != nullptr && required->as_array() != nullptr) {
    for (const json::Value& r : *required->as_array()) {
      const std::string* name = r.as_string();
      if (name == nullptr) continue;
      const json::Value* sub = props->find(*name);
      // A given null counts as missing here unless the property's types include "null": for a
      // required chunk of type integer, null is refused with "needs chunk", while a type of
      // integer or null lets it through.
      const json::Value* given = members->find(*name);
      // Null stands for a value left out, unless the property takes null.
      if (given != nullptr && !(given->is_null() && (sub == nullptr || !schema_allows(*sub, "null")))) continue;
      return core::CommandError{"BAD_ARGUMENTS",
                                fmt::format("{} needs {}: {}.", schema_owner(tool, path), *name,
                                            sub == nullptr ? std::string("a value") : schema_takes(*sub))};
    }
  }
  for (const auto& [name, member] : *members) {
    const json::Value* sub = props->find(name);
    if (sub == nullptr) continue;
    if (auto r = schema_names_at(tool, schema_member_path(path, name), *sub, member)) return r;
  }
  return std::nullopt;
}

// The whole numbers a reader's integer type holds.
using SchemaReaderInts = dispatch::ReaderInts;

const SchemaReaderInts* schema_reader_ints(std::string_view expected) { return dispatch::reader_ints(expected); }

// "a whole number from 2 to 111", "… of at least 0", "… of at most 9", or
// "a whole number": the schema's bounds within the reader's, when it has one.
std::string schema_whole_number_words(const json::Value& property, const SchemaReaderInts* reader) {
  // An empty bound is one the sentence won't mention. A reader's lower limit is dropped when it is
  // the 64-bit minimum, and its upper limit when it is above 4294967295, so a 64-bit reader
  // doesn't fill the sentence with its own huge limits.
  std::optional<std::int64_t> lo;
  std::optional<std::int64_t> hi;
  if (reader != nullptr) {
    if (reader->lo != std::numeric_limits<std::int64_t>::min()) lo = reader->lo;
    // The cast comes before the doubling, which would overflow in 32-bit arithmetic.
    if (reader->hi <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) * 2 + 1) {
      hi = static_cast<std::int64_t>(reader->hi);
    }
  }
  // Takes a bound written as a whole number or as a fraction, so 255 and 255.0 both give 255.
  const auto bound = [](const json::Value* v) -> std::optional<std::int64_t> {
    if (v == nullptr) return std::nullopt;
    if (auto i = v->as_i64()) return *i;
    if (auto f = v->as_f64()) return static_cast<std::int64_t>(*f);
    return std::nullopt;
  };
  // The schema can only narrow the reader's range. For a reader of 0 to 255, a minimum of 2 and a
  // maximum of 300 give "from 2 to 255".
  if (auto min = bound(property.find("minimum")); min && (!lo || *min > *lo)) lo = min;
  if (auto max = bound(property.find("maximum")); max && (!hi || *max < *hi)) hi = max;
  if (lo && hi) return fmt::format("a whole number from {} to {}", *lo, *hi);
  if (lo) return fmt::format("a whole number of at least {}", *lo);
  if (hi) return fmt::format("a whole number of at most {}", *hi);
  return "a whole number";
}

std::string schema_takes_within(const json::Value& property, const SchemaReaderInts* reader);

// Words for the elements of a list. A single type gets a plain plural; several types, none, or a
// name not handled here go through schema_takes, so integer or null gives "values (a whole number
// or null each)". An inner list is just "lists", which ends the nesting there.
std::string schema_plural(const json::Value& items) {
  const std::vector<std::string> types = schema_type_names(items);
  if (types.size() == 1) {
    if (types[0] == "integer") return "whole numbers";
    if (types[0] == "number") return "numbers";
    if (types[0] == "string") return items.find("enum") == nullptr ? "texts" : "texts (" + schema_takes(items) + ")";
    if (types[0] == "boolean") return "true or false values";
    if (types[0] == "object") {
      const std::vector<std::string> names = schema_property_names(items);
      return names.empty() ? std::string("objects") : fmt::format("objects with {}", schema_joined(names, "and"));
    }
    if (types[0] == "array") return "lists";
  }
  return "values (" + schema_takes(items) + " each)";
}

// What the reader wanted, in words, when the schema has nothing to say.
std::string schema_expected_words(std::string_view expected) { return dispatch::reader_expected_words(expected); }

// The segments of a reader's path: member names, and indices as "[3]".
std::vector<std::string> schema_path_segments(std::string_view path) {
  // "lines[0].txt" is cut into "lines", "[0]" and "txt". The bracket stays on an index, as the
  // functions that follow the segments tell an index from a name by it.
  std::vector<std::string> segments;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '.') {
      ++i;
      continue;
    }
    // npos is the largest size, so std::min picks whichever separator is present; if neither is,
    // the segment runs to the end of the path, as it does for a bracket that isn't closed.
    std::size_t end = path[i] == '[' ? path.find(']', i) : std::min(path.find('.', i), path.find('[', i));
    if (end != std::string_view::npos && path[i] == '[') ++end;
    if (end == std::string_view::npos) end = path.size();
    segments.emplace_back(path.substr(i, end - i));
    i = end;
  }
  return segments;
}

// The value at a path in the arguments, and the schema of that place.
const json::Value* schema_value_at(const json::Value& root, const std::vector<std::string>& segments) {
  // The pointer returned points into the arguments, so it is good only as long as they are. Null
  // means the path leads nowhere in them, for example past the end of a list.
  const json::Value* at = &root;
  for (const std::string& s : segments) {
    if (s.starts_with('[')) {
      const json::Array* items = at->as_array();
      // Skips the opening bracket; strtoull stops at the closing one, so "[12]" gives 12.
      const std::size_t i = static_cast<std::size_t>(std::strtoull(s.c_str() + 1, nullptr, 10));
      if (items == nullptr || i >= items->size()) return nullptr;
      at = &(*items)[i];
    } else {
      at = at->find(s);
      if (at == nullptr) return nullptr;
    }
  }
  return at;
}

// Follows the schema alongside schema_value_at: a name goes through "properties", and any index
// goes to the one "items" schema. For "lines[0].txt" that is lines, its items, then txt. Null
// means the schema doesn't describe the place.
const json::Value* schema_property_at(const json::Value& schema, const std::vector<std::string>& segments) {
  const json::Value* at = &schema;
  for (const std::string& s : segments) {
    if (s.starts_with('[')) {
      at = at->find("items");
    } else {
      const json::Value* props = at->find("properties");
      at = props == nullptr ? nullptr : props->find(s);
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

// Rebuilds the path from the first count segments, which must not be more than there are. A count
// one short of the size gives the parent, and zero gives the empty path that schema_owner reads as
// the tool itself.
std::string schema_joined_path(const std::vector<std::string>& segments, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty() && !segments[i].starts_with('[')) out += '.';
    out += segments[i];
  }
  return out;
}

// A list of choices says more than a type, so it comes first and the type is then left out.
// Otherwise each type adds a phrase: string and null give "text or null". The reader's limits
// matter only for whole numbers; without a reader, the schema's bounds stand alone.
std::string schema_takes_within(const json::Value& property, const SchemaReaderInts* reader) {
  if (const json::Value* choices = property.find("enum"); choices != nullptr && choices->as_array() != nullptr) {
    std::vector<std::string> names;
    for (const json::Value& c : *choices->as_array()) names.push_back(c.as_string() ? *c.as_string() : json::to_text(c));
    return "one of " + schema_joined(names, "or");
  }
  std::vector<std::string> kinds;
  for (const std::string& type : schema_type_names(property)) {
    if (type == "integer") {
      kinds.push_back(schema_whole_number_words(property, reader));
    } else if (type == "number") {
      std::string words = "a number";
      const json::Value* min = property.find("minimum");
      const json::Value* max = property.find("maximum");
      if (min != nullptr && max != nullptr) {
        words += fmt::format(" from {} to {}", json::to_text(*min), json::to_text(*max));
      } else if (min != nullptr) {
        words += fmt::format(" of at least {}", json::to_text(*min));
      } else if (max != nullptr) {
        words += fmt::format(" of at most {}", json::to_text(*max));
      }
      kinds.push_back(std::move(words));
    } else if (type == "string") {
      kinds.emplace_back("text");
    } else if (type == "boolean") {
      kinds.emplace_back("true or false");
    } else if (type == "null") {
      kinds.emplace_back("null");
    } else if (type == "array") {
      const json::Value* items = property.find("items");
      kinds.push_back(items == nullptr ? std::string("a list") : "a list of " + schema_plural(*items));
    } else if (type == "object") {
      const std::vector<std::string> names = schema_property_names(property);
      kinds.push_back(names.empty() ? std::string("an object")
                                    : fmt::format("an object with {}", schema_joined(names, "and")));
    } else {
      // A type name with no phrase here appears as the schema writes it.
      kinds.push_back(type);
    }
  }
  return kinds.empty() ? std::string("a value") : schema_joined(kinds, "or");
}

}  // namespace

std::optional<std::string> schema_reader_refusal(std::string_view tool, const json::Value& schema,
                                                 const json::Value& arguments, const json::Error& error) {
  if (error.path.empty()) return std::nullopt;
  const std::vector<std::string> segments = schema_path_segments(error.path);
  // A path of nothing but dots has no segments, and back() below needs at least one.
  if (segments.empty()) return std::nullopt;
  const json::Value* property = schema_property_at(schema, segments);
  const std::string path = schema_joined_path(segments, segments.size());
  switch (error.fault) {
    case json::Fault::Missing: {
      // The path of a missing value ends in the absent name, so the owner is everything before it:
      // for "lines[0].txt" the sentence reads "get_enemy's lines[0] needs txt", followed by what
      // txt takes if the schema describes it.
      const std::string owner = schema_owner(tool, schema_joined_path(segments, segments.size() - 1));
      if (property == nullptr) return fmt::format("{} needs {}.", owner, segments.back());
      return fmt::format("{} needs {}: {}.", owner, segments.back(), schema_takes(*property));
    }
    case json::Fault::Type:
    case json::Fault::Value:
    case json::Fault::Choice: {
      const SchemaReaderInts* ints = schema_reader_ints(error.expected);
      const std::string words =
          property != nullptr ? schema_takes_within(*property, ints) : schema_expected_words(error.expected);
      const json::Value* given = schema_value_at(arguments, segments);
      // With nothing found at the path there is no value to quote, so the "not …" part is left
      // off.
      if (given == nullptr) return fmt::format("{}'s {} takes {}.", tool, path, words);
      return fmt::format("{}'s {} takes {}, not {}.", tool, path, words, schema_quoted_value(*given));
    }
    case json::Fault::Syntax:
    case json::Fault::Duplicate:
    case json::Fault::Length:
      break;
  }
  return std::nullopt;
}

std::string schema_takes(const json::Value& property) { return schema_takes_within(property, nullptr); }

std::optional<core::CommandError> schema_names_refusal(std::string_view tool, const json::Value& schema,
                                                       const json::Value& arguments) {
  if (arguments.as_object() == nullptr) return std::nullopt;
  // The empty path marks the top level, where messages name the tool alone.
  return schema_names_at(tool, std::string(), schema, arguments);
}

std::optional<std::string> schema_misfit(std::string_view tool, const json::Value& schema, const json::Value& arguments) {
  if (arguments.as_object() == nullptr) return std::nullopt;
  const json::Value* props = schema.find("properties");
  if (props == nullptr) return std::nullopt;
  // The members are walked here rather than passing the whole object to schema_misfit_at, so that
  // nulls at the top level can be skipped.
  for (const auto& [name, member] : *arguments.as_object()) {
    const json::Value* sub = props->find(name);
    // An optional argument given null is left out.
    if (sub == nullptr || member.is_null()) continue;
    if (auto m = schema_misfit_at(tool, name, *sub, member)) return m;
  }
  return std::nullopt;
}

}  // namespace tw::editor::mcp
