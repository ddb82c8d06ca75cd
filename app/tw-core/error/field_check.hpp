#pragma once
// What one field of a saved record must hold, beside the record: the check a
// value of that field is judged by, and how to mend a stored value that
// fails it.
//
// A record that has such checks lists them in `field_checks()`, naming each
// field as its `json_record()` does:
//
//   static constexpr auto field_checks() {
//     return std::array{FieldCheck<T>{"level", &level_problem, "set it to 1–99, …"}};
//   }
//
// A writer that takes the record whole refuses the first problem of any
// field (`first_field_problem`). A save that names what it read (the merge
// of editor/commands/common/field_save.hpp) judges only the fields it
// writes: a stored value it leaves alone is kept, with a warning that says
// which field holds it and how to mend it.

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/error/edit_error.hpp"

namespace tw::core {

template <class T>
struct FieldCheck {
  std::string_view field;                         // the field's name in the record's json_record()
  std::optional<EditError> (*problem)(const T&);  // why the record's value of the field can't be saved
  std::string_view mend;                          // what to do about a stored value that fails, a clause
};

template <class T>
concept HasFieldChecks = requires { T::field_checks(); };

// The first problem of any field of `record`, in the order of its checks.
template <class T>
std::optional<EditError> first_field_problem(const T& record) {
  if constexpr (HasFieldChecks<T>) {
    for (const FieldCheck<T>& check : T::field_checks()) {
      if (auto problem = check.problem(record)) return problem;
    }
  }
  return std::nullopt;
}

// The warning for a stored value a save kept although it fails its check.
inline std::string kept_value_warning(const EditError& problem, std::string_view field, std::string_view mend) {
  return fmt::format("{} This save left the {} as it was; {}.", problem.message, field, mend);
}

}  // namespace tw::core
