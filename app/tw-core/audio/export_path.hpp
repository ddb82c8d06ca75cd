#pragma once
// The path of an audio export as the page sends it in a header: percent
// escapes decoded to bytes and read as UTF-8; and the kind of file a path
// names by its extension.

#include <optional>
#include <string>
#include <string_view>

namespace tw::core::audio {

// Each "%" and two hexadecimal digits become that byte (any other "%"
// stays); the result read as UTF-8 with ill-formed bytes as U+FFFD.
std::string decode_export_path(std::string_view header);
// The extension of the path's last component, lower-cased in ASCII: none
// without a dot, for a component whose only dot leads it, or when it isn't
// valid text.
std::optional<std::string> export_extension(std::string_view path);

}  // namespace tw::core::audio
