#include "editor/mcp/schema_check.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tw::editor::mcp {

namespace json = tw::core::json;

namespace {

// The schema's type names: one, or a list.
std::vector<std::string> schema_type_names(const json::Value& schema) {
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

bool schema_allows(const json::Value& schema, std::string_view type) {
  const std::vector<std::string> names = schema_type_names(schema);
  return std::find(names.begin(), names.end(), type) != names.end();
}

// "a", "a or b", "a, b or c" (with `last` "and" for a list of names).
std::string schema_joined(const std::vector<std::string>& parts, std::string_view last) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? fmt::format(" {} ", last) : std::string(", ");
    out += parts[i];
  }
  return out;
}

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

std::string schema_member_path(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : fmt::format("{}.{}", path, name);
}

bool schema_fits_kind(const json::Value& value, std::string_view type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.as_bool() != nullptr;
  if (type == "string") return value.as_string() != nullptr;
  if (type == "number") return value.is_number();
  if (type == "integer") return value.as_i64().has_value() || value.as_u64().has_value();
  if (type == "array") return value.as_array() != nullptr;
  if (type == "object") return value.as_object() != nullptr;
  return true;
}

// Within "minimum" and "maximum", for a number.
bool schema_in_range(const json::Value& schema, const json::Value& value) {
  const std::optional<double> v = value.as_f64();
  if (!v) return true;
  const json::Value* min = schema.find("minimum");
  const json::Value* max = schema.find("maximum");
  if (min != nullptr && min->as_f64() && *v < *min->as_f64()) return false;
  if (max != nullptr && max->as_f64() && *v > *max->as_f64()) return false;
  return true;
}

bool schema_in_enum(const json::Value& schema, const json::Value& value) {
  const json::Value* choices = schema.find("enum");
  if (choices == nullptr || choices->as_array() == nullptr) return true;
  const json::Array& list = *choices->as_array();
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string schema_quoted_value(const json::Value& value) {
  std::string text = json::to_text(value);
  if (text.size() > 40) text = text.substr(0, 37) + "…";
  return text;
}

std::optional<std::string> schema_misfit_at(std::string_view tool, const std::string& path, const json::Value& schema,
                                            const json::Value& value) {
  const std::vector<std::string> types = schema_type_names(schema);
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
      if (sub == nullptr) continue;
      if (auto m = schema_misfit_at(tool, schema_member_path(path, name), *sub, member)) return m;
    }
  }
  return std::nullopt;
}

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
  const bool closed = additional != nullptr && additional->as_bool() != nullptr && !*additional->as_bool();
  const std::vector<std::string> known = schema_property_names(schema);
  for (const auto& [name, member] : *members) {
    if (!closed || props->find(name) != nullptr) continue;
    const std::string owner = schema_owner(tool, path);
    if (known.empty()) {
      return core::CommandError{"BAD_ARGUMENTS", fmt::format("{} takes no arguments; leave out \u201C{}\u201D.", owner, name)};
    }
    return core::CommandError{
        "BAD_ARGUMENTS", fmt::format("{} has no {} \u201C{}\u201D; it takes {}.", owner, path.empty() ? "argument" : "member",
                                     name, schema_joined(known, "and"))};
  }
  if (const json::Value* required = schema.find("required"); required != nullptr && required->as_array() != nullptr) {
    for (const json::Value& r : *required->as_array()) {
      const std::string* name = r.as_string();
      if (name == nullptr) continue;
      const json::Value* sub = props->find(*name);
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

// How the JSON reader names a value in its refusals: "string \"3\"",
// "integer `70000`", "boolean `true`", "sequence", "map".
std::string schema_reader_description(const json::Value& value) {
  if (const std::string* s = value.as_string()) return "string \"" + *s + "\"";
  if (value.as_bool() != nullptr) return fmt::format("boolean `{}`", *value.as_bool());
  if (value.as_u64() || value.as_i64()) return fmt::format("integer `{}`", json::to_text(value));
  if (value.is_number()) return fmt::format("floating point `{}`", json::to_text(value));
  if (value.as_array() != nullptr) return "sequence";
  if (value.as_object() != nullptr) return "map";
  return "null";
}

// The first value in the arguments the reader would describe so, and its path.
std::optional<std::pair<std::string, const json::Value*>> schema_path_described(const std::string& path,
                                                                               const json::Value& value,
                                                                               std::string_view description) {
  if (!path.empty() && schema_reader_description(value) == description) return std::pair(path, &value);
  if (const json::Array* items = value.as_array()) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (auto p = schema_path_described(fmt::format("{}[{}]", path, i), (*items)[i], description)) return p;
    }
  }
  if (const json::Object* members = value.as_object()) {
    for (const auto& [name, member] : *members) {
      if (auto p = schema_path_described(schema_member_path(path, name), member, description)) return p;
    }
  }
  return std::nullopt;
}

// The reader's expectation in words.
std::string schema_expected_words(std::string_view expected) {
  struct Named {
    std::string_view name;
    std::string_view words;
  };
  static constexpr Named kNames[] = {
      {"u8", "a whole number from 0 to 255"},
      {"u16", "a whole number from 0 to 65535"},
      {"u32", "a whole number from 0 to 4294967295"},
      {"u64", "a whole number of at least 0"},
      {"i8", "a whole number from -128 to 127"},
      {"i16", "a whole number from -32768 to 32767"},
      {"i32", "a whole number from -2147483648 to 2147483647"},
      {"i64", "a whole number"},
      {"f32", "a number"},
      {"f64", "a number"},
      {"a boolean", "true or false"},
      {"a string", "text"},
      {"a sequence", "a list"},
      {"a character", "one character"},
  };
  for (const Named& n : kNames) {
    if (expected == n.name) return std::string(n.words);
  }
  if (expected.starts_with("struct ")) return "an object";
  return std::string(expected);
}

}  // namespace

std::optional<std::string> reader_refusal_sentence(std::string_view tool, const json::Value& arguments,
                                                   std::string_view message) {
  if (message.starts_with("missing field `") && message.ends_with("`")) {
    return fmt::format("{} needs {}.", tool, message.substr(15, message.size() - 16));
  }
  for (std::string_view start : {"invalid type: ", "invalid value: "}) {
    if (!message.starts_with(start)) continue;
    const std::string_view rest = message.substr(start.size());
    const std::size_t comma = rest.rfind(", expected ");
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view description = rest.substr(0, comma);
    const auto found = schema_path_described(std::string(), arguments, description);
    if (!found) return std::nullopt;
    return fmt::format("{}'s {} takes {}, not {}.", tool, found->first, schema_expected_words(rest.substr(comma + 11)),
                       schema_quoted_value(*found->second));
  }
  return std::nullopt;
}

std::string schema_takes(const json::Value& property) {
  if (const json::Value* choices = property.find("enum"); choices != nullptr && choices->as_array() != nullptr) {
    std::vector<std::string> names;
    for (const json::Value& c : *choices->as_array()) names.push_back(c.as_string() ? *c.as_string() : json::to_text(c));
    return "one of " + schema_joined(names, "or");
  }
  std::vector<std::string> kinds;
  for (const std::string& type : schema_type_names(property)) {
    if (type == "integer" || type == "number") {
      std::string words = type == "integer" ? "a whole number" : "a number";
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
      kinds.push_back(type);
    }
  }
  return kinds.empty() ? std::string("a value") : schema_joined(kinds, "or");
}

std::optional<core::CommandError> schema_names_refusal(std::string_view tool, const json::Value& schema,
                                                       const json::Value& arguments) {
  if (arguments.as_object() == nullptr) return std::nullopt;
  return schema_names_at(tool, std::string(), schema, arguments);
}

std::optional<std::string> schema_misfit(std::string_view tool, const json::Value& schema, const json::Value& arguments) {
  if (arguments.as_object() == nullptr) return std::nullopt;
  const json::Value* props = schema.find("properties");
  if (props == nullptr) return std::nullopt;
  for (const auto& [name, member] : *arguments.as_object()) {
    const json::Value* sub = props->find(name);
    // An optional argument given null is left out.
    if (sub == nullptr || member.is_null()) continue;
    if (auto m = schema_misfit_at(tool, name, *sub, member)) return m;
  }
  return std::nullopt;
}

}  // namespace tw::editor::mcp
