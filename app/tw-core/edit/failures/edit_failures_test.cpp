/*
 * Compares the error from each builder with the literal code and sentence it must carry, in one
 * table of cases.
 */
#include "tw-core/edit/failures/edit_failures.hpp"

#include <gtest/gtest.h>

namespace tw::core::edit {
namespace {

TEST(EditFailures, EachBuilderFixesCodeAndSentence) {
  struct Case {
    EditError got;
    EditError want;
  };
  // The permission text is taken from message() on both sides because its wording is the
  // platform's.
  const Case cases[] = {
      {read_error("/x/chunk-039/meta.json", std::make_error_code(std::errc::permission_denied)),
       {"IO", "could not read /x/chunk-039/meta.json: " + std::make_error_code(std::errc::permission_denied).message()}},
      {pack_error(12, EditError{"TEXT_P_CHAIN", "A sentence."}), {"TEXT_P_CHAIN", "npc/12: A sentence."}},
      {door_unknown_error("npc/7", 3), {"DOOR_UNKNOWN", "npc/7 has no added record 3."}},
      {area_full_error(1328, 39), {"AREA_FULL", "Every new-area id (1328–2499) in chunk 39's slot is taken."}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tw::core::edit
