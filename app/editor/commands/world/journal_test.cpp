// The journal of the World editor's unsaved edits: records appended and the
// newest whole one read back, a line torn by a killed writer passed over, the
// journal emptied, and no project refused.

#include "editor/commands/world/journal.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "editor/commands/common/area_edits_testing.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/temp_dir.hpp"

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

TEST_F(EditJournal, TwoAppendsAtOnceBothLandWhole) {
  open_project();
  // Records long enough to need more than one block each.
  const JournalRecord one{12, 3, core::json::Value(std::string(200000, 'a'))};
  const JournalRecord two{14, 5, core::json::Value(std::string(200000, 'b'))};
  core::CommandResult<void> first;
  core::CommandResult<void> second;
  core::testing::run_at_once([&] { first = journal_append(app, one); }, [&] { second = journal_append(app, two); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  const std::string text = core::testing::file_text(project_folder() / kEditJournalName);
  const std::string a = core::json::to_text(one) + "\n";
  const std::string b = core::json::to_text(two) + "\n";
  EXPECT_TRUE(text == a + b || text == b + a) << text.size();
  const auto pending = journal_pending(app).value();
  EXPECT_EQ(pending, text.starts_with(a) ? two : one);
}

// A journal that is a link to a file outside the project is neither read,
// appended to nor removed, and each refusal names the link.
TEST_F(EditJournal, AJournalBehindALinkIsRefusedNamingIt) {
  open_project();
  core::testing::TempDir away;
  const JournalRecord outside{12, 3, log_of("[]")};
  { std::ofstream(away / "journal") << core::json::to_text(outside) << "\n"; }
  const std::string before = core::testing::file_text(away / "journal");
  const std::filesystem::path link = project_folder() / kEditJournalName;
  std::filesystem::create_symlink(away / "journal", link);
  const auto names_link = [&](const CommandError& e) {
    return e.code == "IO" && e.message.find(link.string() + ": " + std::string(core::project::kLinkRefused)) !=
                                 std::string::npos;
  };
  auto appended = journal_append(app, {13, 4, log_of("[]")});
  ASSERT_FALSE(appended.has_value());
  EXPECT_TRUE(names_link(appended.error())) << appended.error().message;
  auto pending = journal_pending(app);
  ASSERT_FALSE(pending.has_value());
  EXPECT_TRUE(names_link(pending.error())) << pending.error().message;
  EXPECT_EQ(core::testing::file_text(away / "journal"), before);
}

}  // namespace
}  // namespace tw::editor::commands::edits
