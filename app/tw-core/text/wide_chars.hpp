#pragma once
// Whether game text holds two-byte Shift-JIS characters. Process-wide: it
// follows the release of the last disc opened.

namespace tw::core::text {

void set_text_wide_chars(bool wide);
bool text_wide_chars();

}  // namespace tw::core::text
