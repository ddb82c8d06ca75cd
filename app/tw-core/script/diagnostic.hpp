#pragma once
// A finding of the event-script checks.

#include <cstdint>
#include <string>

namespace tw::core::script {

enum class Severity : std::uint8_t {
  Error = 0,  // stops the assembly of the script
  Warning = 1,
  Info = 2,
};

struct ScriptDiagnostic {
  std::string message;
  std::string code;
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  Severity level = Severity::Error;

  friend bool operator==(const ScriptDiagnostic&, const ScriptDiagnostic&) = default;
};

}  // namespace tw::core::script
