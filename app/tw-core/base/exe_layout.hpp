#pragma once
// The executable layout a base ships in its profile's "exeLayout".

#include <optional>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::base {

// The value read as a layout, or none when it does not read.
std::optional<layout::Layout> read_layout_value(const json::Value& value);
// The manifest's "exeLayout" read as a layout, or none.
std::optional<layout::Layout> read_exe_layout(const BaseManifest& manifest);

}  // namespace tw::core::base
