#pragma once
// Appending the design check's problems: an error or a warning, its code,
// its sentence formatted from the arguments and the module it concerns.

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tw-core/house/reports.hpp"

namespace tw::core::house {

struct ProblemList {
  std::vector<HouseProblem>& out;
  template <class... Args>
  void error(std::optional<Cell> at, const char* code, fmt::format_string<Args...> text, Args&&... args) {
    out.push_back(HouseProblem{true, code, fmt::format(text, std::forward<Args>(args)...), at});
  }
  template <class... Args>
  void warning(std::optional<Cell> at, const char* code, fmt::format_string<Args...> text, Args&&... args) {
    out.push_back(HouseProblem{false, code, fmt::format(text, std::forward<Args>(args)...), at});
  }
};

}  // namespace tw::core::house
