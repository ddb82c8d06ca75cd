#pragma once
// A checked view of a JSON value, for tests that read a command's answer: a
// missing member, an index past the end or a value of another kind throws,
// which fails the test that read it (the test runner reports the exception
// with what was looked for) instead of ending the whole test program on a
// null pointer and hiding every later case.
//
//   checked(answer).find("bases")->as_array()->at(0)
//   *checked(answer).find("base")->find("tag")->as_string()

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch::testing {

class Checked {
 public:
  Checked(const core::json::Value& value, std::string path) : value_(&value), path_(std::move(path)) {}

  // The member `key`; throws when this is no object or has no such member.
  Checked find(std::string_view key) const {
    const core::json::Value* member = value_->find(key);
    if (member == nullptr) throw std::runtime_error(path_ + " has no member \"" + std::string(key) + "\"");
    return Checked(*member, path_ + "." + std::string(key));
  }
  // Never null: a value of another kind throws.
  const std::string* as_string() const { return kind(value_->as_string(), "a string"); }
  const core::json::Array* as_array() const { return kind(value_->as_array(), "an array"); }
  std::optional<std::uint64_t> as_u64() const { return value_->as_u64(); }
  std::optional<std::int64_t> as_i64() const { return value_->as_i64(); }
  const bool* as_bool() const { return kind(value_->as_bool(), "a boolean"); }
  bool is_null() const { return value_->is_null(); }
  const core::json::Value& value() const { return *value_; }
  // So that a checked member reads as the pointer find() gives.
  const Checked* operator->() const { return this; }

 private:
  template <class T>
  const T* kind(const T* got, const char* what) const {
    if (got == nullptr) throw std::runtime_error(path_ + " is not " + what);
    return got;
  }
  const core::json::Value* value_;
  std::string path_;
};

inline Checked checked(const core::json::Value& value) { return Checked(value, "the answer"); }

}  // namespace tw::editor::dispatch::testing
