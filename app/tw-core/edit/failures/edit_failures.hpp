#pragma once
// The less common failures several edit commands share, each built in one
// place so every command says them the same way: a file of an exchange
// folder that could not be read, one pack's failure inside an edit of many
// packs, an added door record that does not exist, and a full slot of new
// areas.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit {

// The last new-area id of every slot search.
inline constexpr std::uint32_t kLastNewAreaId = 2499;

// IO "could not read {path}: {the system's text}".
EditError read_error(const std::filesystem::path& path, const std::error_code& why);
// The failure's code, "npc/{pack}: {its sentence}".
EditError pack_error(std::uint32_t pack, const EditError& failure);
// DOOR_UNKNOWN "{id} has no added record {index}."
EditError door_unknown_error(std::string_view pack_id, std::uint32_t index);
// AREA_FULL "Every new-area id ({first}–2499) in chunk {base}'s slot is taken."
EditError area_full_error(std::uint32_t first_new_area, std::uint32_t base_chunk);

}  // namespace tw::core::edit
