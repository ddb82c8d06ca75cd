#pragma once
// A finding of the event-script tools (parser, checker, assembler, engine
// checks). JSON form: {"line", "col", "severity", "code", "message"}.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::script {

enum class Severity : std::uint8_t {
  Error = 0,  // stops the assembly of the script
  Warning = 1,
  Info = 2,
};
constexpr auto json_enum_names(Severity) {
  return std::to_array<json::EnumName<Severity>>(
      {{Severity::Error, "error"}, {Severity::Warning, "warning"}, {Severity::Info, "info"}});
}

struct ScriptDiagnostic {
  std::string message;
  std::string code;
  std::uint32_t line = 0;  // 1-based; 0 when none
  std::uint32_t col = 0;   // in characters; 0 when none
  Severity level = Severity::Error;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptDiagnostic>("Diagnostic", field("line", &ScriptDiagnostic::line),
                                    field("col", &ScriptDiagnostic::col), field("severity", &ScriptDiagnostic::level),
                                    field("code", &ScriptDiagnostic::code),
                                    field("message", &ScriptDiagnostic::message));
  }
  friend bool operator==(const ScriptDiagnostic&, const ScriptDiagnostic&) = default;
};

using Diagnostics = std::vector<ScriptDiagnostic>;

}  // namespace tw::core::script
