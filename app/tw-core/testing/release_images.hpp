#pragma once
// Game-shaped images for each release: DiscBuilder places the hidden file table
// where the executable's layout moves it, so the European and Japanese images
// read back through the built-in release maps.

namespace tw::core::testing {

// Sets DiscBuilder's table-address resolver to move 0x801B4304 through the
// built-in map of each release (the USA address stays as it is).
void place_tables_by_builtin_layouts();

}  // namespace tw::core::testing
