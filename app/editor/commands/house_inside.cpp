/*
 * Serves the inside catalogue as JSON text the house library has already written; the handler
 * ignores its call context and is registered to run inline.
 */
#include "editor/commands/house_inside.hpp"

#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::editor::commands {

namespace house = core::house;

dispatch::JsonText house_inside_catalogue(dispatch::CallContext&) {
  return dispatch::JsonText{house::write_inside_catalogue_json()};
}

void register_house_inside_commands(dispatch::CommandTable& table) {
  table.add_inline("house_inside_catalogue", &house_inside_catalogue);
}

}  // namespace tw::editor::commands
