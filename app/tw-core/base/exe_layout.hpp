#pragma once
// The executable layout a base ships in its profile's "exeLayout".

#include <optional>
#include <string_view>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::base {

// The value read as a layout, or none when it does not read.
std::optional<layout::Layout> read_layout_value(const json::Value& value);
// The manifest's "exeLayout" read as a layout, or none.
std::optional<layout::Layout> read_exe_layout(const BaseManifest& manifest);
// The same from base.json's text, which a manifest that read from it no longer
// shows in full: its profile keeps the last of a key given twice, where a
// layout that gives a key twice, at any depth, is none.
std::optional<layout::Layout> read_exe_layout(std::string_view manifest_text);

}  // namespace tw::core::base
