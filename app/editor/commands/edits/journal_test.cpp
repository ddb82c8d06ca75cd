// The journal of the World editor's unsaved edits: records appended and the
// newest whole one read back, a line torn by a killed writer passed over, the
// journal emptied, and no project refused.

#include "editor/commands/edits/journal.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "editor/commands/edits/area_edits_testing.hpp"

namespace tw::editor::commands::edits {
namespace {

using core::CommandError;

core::json::Value log_of(std::string_view text) { return core::json::parse(text).value(); }

class EditJournal : public test::AreaEditsTest {};

TEST_F(EditJournal, WithoutAProjectEachCallIsRefused) {
  const CommandError none{"NO_PROJECT", "Open or create a project first."};
  EXPECT_EQ(journal_append(app, {12, 1, log_of("[]")}).error(), none);
  EXPECT_EQ(journal_pending(app).error(), none);
  EXPECT_EQ(journal_clear(app).error(), none);
}

TEST_F(EditJournal, TheNewestWholeRecordIsPendingUntilCleared) {
  open_project();
  EXPECT_EQ(journal_pending(app).value(), std::nullopt);
  EXPECT_TRUE(journal_clear(app).has_value()) << "clearing an empty journal";
  const JournalRecord first{12, 3, log_of(R"({"ops":[{"kind":"move"}],"cursor":1})")};
  const JournalRecord second{12, 3, log_of(R"({"ops":[{"kind":"move"},{"kind":"paint"}],"cursor":2})")};
  ASSERT_TRUE(journal_append(app, first).has_value());
  ASSERT_TRUE(journal_append(app, second).has_value());
  EXPECT_EQ(journal_pending(app).value(), second);

  // A writer killed mid-line: the record before the torn one is pending.
  {
    std::ofstream out(project_folder() / kEditJournalName, std::ios::app | std::ios::binary);
    out << R"({"chunk":12,"rev":3,"log":{"ops":[)";
  }
  EXPECT_EQ(journal_pending(app).value(), second);
  // The next record stands on its own line after the torn one.
  const JournalRecord third{13, 4, log_of("[]")};
  ASSERT_TRUE(journal_append(app, third).has_value());
  EXPECT_EQ(journal_pending(app).value(), third);

  ASSERT_TRUE(journal_clear(app).has_value());
  EXPECT_EQ(journal_pending(app).value(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(project_folder() / kEditJournalName));
}

}  // namespace
}  // namespace tw::editor::commands::edits
