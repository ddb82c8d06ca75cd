#pragma once
// Case files for JSON records: each case is an input read through both
// reading paths (the text, and the parsed value) and what must come of it.
//
//   # a comment; blank lines are skipped
//   Wing {"at":[2,3],"length":4,"along":"x","storeys":null}
//   => {"at":[2,3],"length":4,"along":"x"}
//   ~> {"along":"x","at":[2,3],"length":4}
//   Wing/text {"at":[1,1],"at":[1,1],"length":1,"along":"x"}
//   => ! duplicate field `at`
//   Wing {"at":[1],"length":1,"along":"x"}
//   => ! invalid length 1 | expected an array
//
// A case starts with the record's name and its input on one line; "/text"
// after the name keeps the case to the text path (a repeated key, trailing
// text: things a parsed value cannot hold). "=> TEXT" is the compact text of
// what both paths read; "=> ! WORDS" says both refuse, with WORDS (or one of
// several separated by " | ") in the message; "~> TEXT", optional after an accepted case, is the value form
// printed as compact text. Every accepted case also reads back from its
// compact text and from its value form to the same record.
//
// Header only: include it from a test and give check_json_case the reader of
// each record name.

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::testing {

struct JsonCase {
  std::size_t line = 0;  // of the input, in the file
  std::string type;
  bool text_only = false;
  std::string input;
  bool accepted = false;
  std::string expected;  // compact text, or the words of the refusal
  std::string value_form;  // empty: not checked
};

// The cases of a file; a malformed file gives a case whose type is empty and
// whose `expected` says what is wrong.
inline std::vector<JsonCase> read_json_cases(const std::string& path) {
  std::vector<JsonCase> cases;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {JsonCase{0, {}, false, {}, false, "cannot open " + path, {}}};
  std::string line;
  std::size_t number = 0;
  auto broken = [&](std::string why) {
    cases.push_back(JsonCase{number, {}, false, {}, false, std::move(why), {}});
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("=> ")) {
      if (cases.empty() || cases.back().type.empty() || !cases.back().expected.empty()) {
        broken("\"=>\" without its case");
        continue;
      }
      std::string rest = line.substr(3);
      if (rest.starts_with("! ")) {
        cases.back().expected = rest.substr(2);
      } else {
        cases.back().accepted = true;
        cases.back().expected = rest;
      }
    } else if (line.starts_with("~> ")) {
      if (cases.empty() || !cases.back().accepted) {
        broken("\"~>\" after no accepted case");
        continue;
      }
      cases.back().value_form = line.substr(3);
    } else {
      const auto space = line.find(' ');
      if (space == std::string::npos) {
        broken("a case line is a name and an input");
        continue;
      }
      JsonCase c;
      c.line = number;
      c.type = line.substr(0, space);
      if (c.type.ends_with("/text")) {
        c.text_only = true;
        c.type.resize(c.type.size() - 5);
      }
      c.input = line.substr(space + 1);
      cases.push_back(std::move(c));
    }
  }
  for (const auto& c : cases) {
    if (!c.type.empty() && c.expected.empty() && !c.accepted) {
      return {JsonCase{c.line, {}, false, {}, false, "a case without \"=>\"", {}}};
    }
  }
  return cases;
}

// Whether `message` holds one of the " | "-separated words.
inline bool mentions_any(std::string_view message, std::string_view words) {
  for (;;) {
    const auto bar = words.find(" | ");
    if (message.find(words.substr(0, bar)) != std::string_view::npos) return true;
    if (bar == std::string_view::npos) return false;
    words.remove_prefix(bar + 3);
  }
}

// What was wrong with one case, or empty when it held.
template <class T>
std::string check_json_case(const JsonCase& c) {
  namespace json = tw::core::json;
  std::ostringstream fault;
  auto one_path = [&](std::string_view path, const std::expected<T, json::Error>& got) {
    if (!c.accepted) {
      if (got) {
        fault << path << " accepted it as " << json::to_text(*got) << "; ";
      } else if (!mentions_any(got.error().message, c.expected)) {
        fault << path << " refused it with \"" << got.error().message << "\"; ";
      }
      return;
    }
    if (!got) {
      fault << path << " refused it: " << got.error().to_string() << "; ";
      return;
    }
    const std::string compact = json::to_text(*got);
    if (compact != c.expected) fault << path << " wrote " << compact << "; ";
    const json::Value value = json::to_value(*got);
    if (!c.value_form.empty() && json::to_text(value) != c.value_form) {
      fault << path << " value form " << json::to_text(value) << "; ";
    }
    auto again = json::from_text<T>(compact);
    if (!again || !(*again == *got)) fault << path << " does not read back from its compact text; ";
    auto from_tree = json::from_value<T>(value);
    if (!from_tree || !(*from_tree == *got)) fault << path << " does not read back from its value form; ";
  };
  one_path("text", json::from_text<T>(c.input));
  if (!c.text_only) {
    auto tree = json::parse(c.input);
    if (!tree) {
      fault << "the input is no JSON value: " << tree.error().to_string() << "; ";
    } else {
      one_path("value", json::from_value<T>(*tree));
    }
  }
  return fault.str();
}

using JsonCaseCheck = std::function<std::string(const JsonCase&)>;

// Runs every case with the check its type names; answers one line per fault.
inline std::vector<std::string> run_json_cases(const std::vector<JsonCase>& cases,
                                               const std::map<std::string, JsonCaseCheck>& checks) {
  std::vector<std::string> faults;
  for (const auto& c : cases) {
    if (c.type.empty()) {
      faults.push_back("line " + std::to_string(c.line) + ": " + c.expected);
      continue;
    }
    auto check = checks.find(c.type);
    if (check == checks.end()) {
      faults.push_back("line " + std::to_string(c.line) + ": no record " + c.type);
      continue;
    }
    std::string fault = check->second(c);
    if (!fault.empty()) faults.push_back("line " + std::to_string(c.line) + " (" + c.input + "): " + fault);
  }
  return faults;
}

}  // namespace tw::core::testing
