/*
 * Fills EditError values for the edit commands: a code paired with a formatted sentence, where
 * pack_error keeps the code it is given and the others bring their own.
 */
#include "tw-core/edit/failures/edit_failures.hpp"

#include <fmt/format.h>
#include <fmt/std.h>

namespace tw::core::edit {

EditError read_error(const std::filesystem::path& path, const std::error_code& why) {
  return {"IO", fmt::format("could not read {}: {}", path.string(), why.message())};
}

EditError pack_error(std::uint32_t pack, const EditError& failure) {
  return failure.prefixed(fmt::format("npc/{}", pack));
}

EditError door_unknown_error(std::string_view pack_id, std::uint32_t index) {
  return {"DOOR_UNKNOWN", fmt::format("{} has no added record {}.", pack_id, index)};
}

EditError area_full_error(std::uint32_t first_new_area, std::uint32_t base_chunk) {
  // The last id is printed from kLastNewAreaId, so the sentence follows the constant if it
  // changes.
  return {"AREA_FULL", fmt::format("Every new-area id ({}–{}) in chunk {}'s slot is taken.", first_new_area,
                                   kLastNewAreaId, base_chunk)};
}

}  // namespace tw::core::edit
