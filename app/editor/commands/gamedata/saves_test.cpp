/*
 * Sends JSON calls through the editor's command handler against a sample card in a temporary
 * folder, then compares the answer text and the bytes left on disk. The fixture owns the folder,
 * the card and an app with no disc open; its helpers build the argument text and wait for the one
 * answer. A derived fixture also opens a disc and a project, to test which output paths are
 * refused. The tests of backup names and temporary names call the plain functions without an app.
 * Each test gets a fresh fixture, but calls within a test build on the files left by earlier ones.
 */
#include "editor/commands/gamedata/saves.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <regex>
#include <string>

#include <sys/stat.h>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/platform/file_lock.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/save_cards.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using core::testing::file_bytes;
using dispatch::testing::json_quoted;


// Serialises a real SaveEdit, so the field names follow the struct's own JSON record. The three
// lists are filled to 16, 3 and 20 entries; the tests vary only the knight's name and otherwise
// look for the defaults, such as 4321 rubies.
std::string edit_json(std::string_view knight = "Gawain", std::uint32_t rubies = 4321) {
  core::save::SaveEdit e;
  e.knight_name = std::string(knight);
  e.baby_name = "Baby";
  e.rubies = rubies;
  e.play_frames = 3600 * 61;
  e.save_point = 4;
  e.flags.assign(16, 0);
  e.toys.assign(3, 0);
  e.items.assign(20, {});
  return core::json::to_text(e);
}

// Finds names holding ".bak-" directly in the folder, not in subfolders. A backup's temporary file
// would be counted too, so an empty result also rules that out. Sorted because directory iteration
// has no fixed order.
std::vector<fs::path> backups_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find(".bak-") != std::string::npos) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SaveCardCommands : public ::testing::Test {
 protected:
  void SetUp() override { core::testing::put_file_bytes(card, image); }

  // Each call has its own link, so the request id can be 1 every time and two threads may call at
  // once without mixing up answers. If no answer comes, a default Answer is returned and the
  // caller's own checks have to catch it.
  Answer call(const std::string& command, const std::string& args) {
    auto link = std::make_shared<TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, 1)));
    return link->wait(1).value_or(Answer{});
  }
  // The edit is pasted in as it stands, so it must already be JSON text; only the path is quoted
  // here.
  Answer write(const fs::path& path, std::uint32_t block, const std::string& edit) {
    return call("save_card_write", R"({"path":)" + json_quoted(path.string()) + R"(,"block":)" + std::to_string(block) +
                                       R"(,"edit":)" + edit + "}");
  }
  // Pass the text null as the edit to export the card unchanged.
  Answer export_card(const fs::path& path, std::uint32_t block, const std::string& edit, const fs::path& out,
                     std::string_view format) {
    return call("save_card_export", R"({"path":)" + json_quoted(path.string()) + R"(,"block":)" + std::to_string(block) +
                                        R"(,"edit":)" + edit + R"(,"out":)" + json_quoted(out.string()) +
                                        R"(,"format":)" + json_quoted(format) + "}");
  }
  // Gives the whole text of a rejection with code before message. Comparing against it pins the
  // field order and the quoting as well as the words.
  static std::string error(std::string_view code, std::string_view message) {
    return R"({"code":)" + json_quoted(code) + R"(,"message":)" + json_quoted(message) + "}";
  }

  // Declared before the card path, which is built from it: members are initialised in declaration
  // order.
  core::testing::TempDir temp;
  fs::path card = temp / "card.mcd";
  core::Bytes image = core::testing::sample_save_card();
  // Must stay above the handler, which is made from it. The tests also reach into it for the open
  // disc and project.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
};

// The answer for the raw card is the reference: the other containers must give the very same JSON
// text, so nothing about the container may leak into the card's description.
TEST_F(SaveCardCommands, ReadsEveryContainerAlike) {
  const Answer raw = call("save_card_read", R"({"path":)" + json_quoted(card.string()) + "}");
  ASSERT_EQ(raw.kind, Answer::Kind::Resolve) << raw.text;
  const auto info = core::json::from_text<core::save::CardInfo>(raw.text);
  ASSERT_TRUE(info) << info.error().to_string();
  ASSERT_EQ(info->saves.size(), 2u);  // no disc open: the USA saves
  EXPECT_EQ(info->saves[0].block, 1u);
  EXPECT_EQ(info->saves[1].block, 6u);

  // A .vmp named .mcd and a .gme: the container is told by its bytes.
  core::testing::put_file_bytes(temp / "v.mcd", core::testing::vmp_card(image));
  core::testing::put_file_bytes(temp / "g.gme", core::testing::gme_card(image));
  for (const char* name : {"v.mcd", "g.gme"}) {
    EXPECT_EQ(call("save_card_read", R"({"path":)" + json_quoted((temp / name).string()) + "}").text, raw.text) << name;
  }

  // A frame with a wrong sum inside a container is listed as such.
  core::testing::CardBuilder odd;
  // The save is first added properly to block 2, then its directory frame is set again with a
  // false sum. The save's own data stays good, so only the frame should be reported.
  odd.file(2, "BASLUSP00811KNIGHT03", core::testing::save_block({})).frame(2, 0x51, 8192, 0xFFFF,
                                                                            "BASLUSP00811KNIGHT03", true);
  for (const auto& [name, bytes] : {std::pair{"odd.vmp", core::testing::vmp_card(odd.image())},
                                    std::pair{"odd.gme", core::testing::gme_card(odd.image())}}) {
    core::testing::put_file_bytes(temp / name, bytes);
    const auto odd_info = core::json::from_text<core::save::CardInfo>(
        call("save_card_read", R"({"path":)" + json_quoted((temp / name).string()) + "}").text);
    ASSERT_TRUE(odd_info) << name;
    // The directory list starts at block 1, so block 2 is entry 1. Its neighbour, entry 0, shows
    // that the fault isn't spread over the whole card.
    EXPECT_FALSE(odd_info->directory[1].checksum_ok) << name;
    EXPECT_TRUE(odd_info->directory[0].checksum_ok) << name;
    // A wrong directory sum is reported but does not hide the save: block 2 is still listed.
    ASSERT_EQ(odd_info->saves.size(), 1u) << name;
    EXPECT_EQ(odd_info->saves[0].block, 2u) << name;
  }

  core::Bytes not_gme = core::testing::gme_card(image);
  // One changed byte at the start is enough to lose the .gme container. The file name still ends
  // in .gme, but that doesn't count.
  not_gme[0] = 'X';
  core::testing::put_file_bytes(temp / "bad.gme", not_gme);
  const fs::path missing = temp / "missing.mcd";
  EXPECT_EQ(call("save_card_read", R"({"path":)" + json_quoted((temp / "bad.gme").string()) + "}").text,
            error("CARD_BAD", (temp / "bad.gme").string() +
                                  " is not a PlayStation memory card image (raw 128 KB, .gme or .vmp)"));
  EXPECT_EQ(call("save_card_read", R"({"path":)" + json_quoted(missing.string()) + "}").text,
            error("IO", "could not read " + missing.string() + ": No such file or directory"));
}

// The sample card carries saves of more than one release, and the open disc decides which are
// listed. With no disc the blocks are 1 and 6; with the European disc the same bytes give block 4
// alone.
TEST_F(SaveCardCommands, ReadingFollowsTheOpenDiscsRelease) {
  core::testing::place_tables_by_builtin_layouts();
  const auto disc = core::testing::DiscBuilder(core::release::ReleaseId::Eu).build().write(temp.path());
  const Answer opened = call("disc_open", R"({"path":)" + json_quoted(disc.cue.string()) +
                                              R"(,"verify":false,"onEvent":{"__channel":3}})");
  ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
  const auto info = core::json::from_text<core::save::CardInfo>(
      call("save_card_read", R"({"path":)" + json_quoted(card.string()) + "}").text);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->saves.size(), 1u);
  EXPECT_EQ(info->saves[0].block, 4u);
  // Writing back always reads the card as a USA one.
  const auto written = core::json::from_text<CardWritten>(write(card, 1, edit_json()).text);
  ASSERT_TRUE(written);
  // Block 1 isn't in the European listing above, yet it can be edited while that disc is open, and
  // the reply lists both USA saves again.
  ASSERT_EQ(written->card.saves.size(), 2u);
  EXPECT_EQ(written->card.saves[0].party[0].name, "Gawain");
}

TEST_F(SaveCardCommands, WriteEditsTheCardAndKeepsABackup) {
  const Answer written = write(card, 6, edit_json());
  ASSERT_EQ(written.kind, Answer::Kind::Resolve) << written.text;
  const auto result = core::json::from_text<CardWritten>(written.text);
  ASSERT_TRUE(result) << result.error().to_string();
  // Index 1 is the second save listed, the one in block 6; the list is not indexed by block
  // number.
  const core::save::SaveInfo& s = result->card.saves.at(1);
  EXPECT_EQ(s.party[0].name, "Gawain");
  EXPECT_EQ(s.rubies, 4321u);
  // The edit changes the save's contents, so the stored sum and the freshly reckoned one must
  // agree again in the reply.
  EXPECT_EQ(s.body_sum, s.body_sum_fresh);

  // The match covers the whole path and ends after the six time digits, so the first backup must
  // have the plain name with no "-2" behind it.
  EXPECT_TRUE(std::regex_match(result->backup, std::regex(".*/card\\.mcd\\.bak-[0-9]{8}-[0-9]{6}")))
      << result->backup;
  // The backup holds the card as it was before the edit, byte for byte.
  EXPECT_EQ(file_bytes(result->backup), image);
  const core::Bytes on_disk = file_bytes(card);
  EXPECT_NE(on_disk, image);
  const auto check = core::testing::check_card(on_disk);
  EXPECT_TRUE(check.problems.empty());
  EXPECT_EQ(check.good_sums, 15u);

  // A second write at once never replaces the first backup.
  const Answer again = write(card, 6, edit_json("Tristan"));
  ASSERT_EQ(again.kind, Answer::Kind::Resolve) << again.text;
  const auto backups = backups_in(temp.path());
  // Two writes within one second would share a time, and the later backup then takes a numbered
  // name; in different seconds the times differ. Either way there must be two files.
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(file_bytes(result->backup), image);
  const auto second = core::json::from_text<CardWritten>(again.text);
  EXPECT_NE(second->backup, result->backup);
  // The second backup is the card after the first write, not the original image, since each write
  // backs up what it finds on disk.
  EXPECT_EQ(file_bytes(second->backup), on_disk);
  EXPECT_TRUE(core::testing::check_card(file_bytes(card)).problems.empty());
}

// Two saves of one card written at the same moment: the second write reads
// the card the first wrote, so both saves keep their edit.
TEST_F(SaveCardCommands, TwoSavesOfOneCardWrittenAtOnceAreBothKept) {
  // Every round uses new names, so a lost edit can't be hidden by the same name left from the
  // round before.
  const char* const knights[][2] = {{"Gawain", "Tristan"}, {"Percival", "Bors"}, {"Lamorak", "Gareth"}};
  for (const auto& round : knights) {
    SCOPED_TRACE(round[0]);
    Answer first, second;
    // The writes go to different blocks of one file. If both read the card before either wrote it,
    // the later one would put back the other block's old contents, though both calls would
    // resolve.
    core::testing::run_at_once([&] { first = write(card, 1, edit_json(round[0])); },
                               [&] { second = write(card, 6, edit_json(round[1])); });
    ASSERT_EQ(first.kind, Answer::Kind::Resolve) << first.text;
    ASSERT_EQ(second.kind, Answer::Kind::Resolve) << second.text;
    const Answer read = call("save_card_read", R"({"path":)" + json_quoted(card.string()) + "}");
    ASSERT_EQ(read.kind, Answer::Kind::Resolve) << read.text;
    auto info = core::json::from_text<core::save::CardInfo>(read.text);
    ASSERT_TRUE(info.has_value()) << info.error().to_string();
    // Keyed by block number. A save that is missing or has no party leaves no entry, and the
    // lookup below then gives an empty name, which fails the comparison.
    std::map<std::uint32_t, std::string> names;
    for (const core::save::SaveInfo& s : info->saves) {
      if (!s.party.empty()) names[s.block] = s.party[0].name;
    }
    EXPECT_EQ(names[1], round[0]);
    EXPECT_EQ(names[6], round[1]);
  }
}

// Each row fails at a different check: the container, the file size, the block number, the block's
// contents and the text of the edit. None may leave a trace on disk.
TEST_F(SaveCardCommands, WriteRefusalsLeaveNoBackup) {
  core::testing::put_file_bytes(temp / "v.vmp", core::testing::vmp_card(image));
  core::testing::put_file_bytes(temp / "short.mcd", core::Bytes(1000, 0));
  struct Row {
    fs::path path;
    std::uint32_t block;
    std::string edit;
    std::string answer;
  };
  // Blocks run from 0 to 15, so 16 is out of range. Block 4 is listed as a save only with the
  // European disc open; writing reads the card as a USA one, so it is refused. "Name with 14ch"
  // has 14 characters against a limit of 12.
  const Row rows[] = {
      {temp / "v.vmp", 1, edit_json(),
       error("CARD_READ_ONLY",
             "This card format (.gme / .vmp) opens read-only. Export it as .mcd to edit and write back.")},
      {temp / "short.mcd", 1, edit_json(),
       error("CARD_BAD", (temp / "short.mcd").string() + " is not a 128 KB PlayStation memory card image")},
      {card, 16, edit_json(), error("SAVE_INVALID", "not a 128 KB card or no such block")},
      {card, 4, edit_json(), error("SAVE_INVALID", "block 4 does not hold a Guardian's Crusade save")},
      {card, 1, edit_json("Name with 14ch"),
       error("SAVE_INVALID", "\u201CName with 14ch\u201D must be at most 12 printable ASCII characters")},
  };
  for (const Row& r : rows) {
    const Answer a = write(r.path, r.block, r.edit);
    EXPECT_EQ(a.kind, Answer::Kind::Reject);
    EXPECT_EQ(a.text, r.answer);
  }
  // Checked after all rows together: a backup made before the last check had passed would show up
  // here.
  EXPECT_TRUE(backups_in(temp.path()).empty());
  EXPECT_EQ(file_bytes(card), image);
  // The edit is required.
  const Answer no_edit = call("save_card_write", R"({"path":)" + json_quoted(card.string()) + R"(,"block":1})");
  // A missing argument is turned down too, but only the part naming it is compared, not the full
  // message.
  EXPECT_EQ(no_edit.kind, Answer::Kind::Reject);
  EXPECT_NE(no_edit.text.find("needs \u201Cedit\u201D"), std::string::npos) << no_edit.text;
}

TEST(CardBackups, NamesComeFromTheClockAndNeverRepeat) {
  // Only digits are taken from the time: eight for the day, a hyphen, then six for the clock, so
  // 19:17:34 becomes 191734.
  EXPECT_EQ(card_backup_path("/x/card.mcd", "2026-12-16T19:17:34Z"), fs::path("/x/card.mcd.bak-20261216-191734"));
  core::testing::TempDir temp;
  const fs::path base = temp / "c.mcd.bak-20261216-191734";
  const core::Bytes a{1}, b{2}, c{3};
  // The same base is asked for three times. The plain name counts as the first, so numbering goes
  // on with "-2" and "-3".
  EXPECT_EQ(write_new_backup(base, a).value(), base);
  EXPECT_EQ(write_new_backup(base, b).value(), fs::path(base.string() + "-2"));
  EXPECT_EQ(write_new_backup(base, c).value(), fs::path(base.string() + "-3"));
  // The first two files are read again after the third was written, to show that finding a free
  // name did not touch the earlier ones.
  EXPECT_EQ(file_bytes(base), a);
  EXPECT_EQ(file_bytes(base.string() + "-2"), b);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(temp.path())) ++files;
  EXPECT_EQ(files, 3u);  // no temporary file left behind

  // A missing folder is neither created nor taken for a name in use, which would send the search
  // on to the next number; it is answered as an error.
  const auto refused = write_new_backup(temp / "no-such-folder" / "c.bak", a);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "IO");
  EXPECT_TRUE(refused.error().message.starts_with("could not write " + (temp / "no-such-folder").string()))
      << refused.error().message;
}

TEST_F(SaveCardCommands, ExportsCardsAndSingleSaves) {
  const fs::path out = temp / "out.bin";
  struct Row {
    const char* what;
    std::uint32_t block;
    std::string format;
    core::Bytes want;
  };
  // A single-save export is the block's 128-byte directory frame followed by its 8192 bytes of
  // data. For block 2 the frame is at 2 * 128 = 256 up to 384, and the data at 16384 up to 24576.
  core::Bytes block2(image.begin() + 256, image.begin() + 384);
  block2.insert(block2.end(), image.begin() + 2 * 8192, image.begin() + 3 * 8192);
  // Block 0 follows the same rule with frame 0. That frame is also the start of block 0's data, so
  // its 128 bytes appear twice in the export.
  core::Bytes block0(image.begin(), image.begin() + 128);
  block0.insert(block0.end(), image.begin(), image.begin() + 8192);
  // The whole-card row passes block 7 to show that the block has no bearing on a full export
  // without an edit.
  const Row rows[] = {{"mcd", 7, "mcd", image}, {"block 2", 2, "mcs", block2}, {"block 0", 0, "mcs", block0}};
  core::testing::put_file_bytes(temp / "g.gme", core::testing::gme_card(image));
  // Exporting from the .gme must give the same bytes as from the raw card, so the container's own
  // header has to be stripped first.
  for (const fs::path& from : {card, temp / "g.gme"}) {
    for (const Row& r : rows) {
      // Removed before every export, so a file left by the previous row can't pass for this row's
      // result.
      fs::remove(out);
      const Answer a = export_card(from, r.block, "null", out, r.format);
      ASSERT_EQ(a.kind, Answer::Kind::Resolve) << r.what << ": " << a.text;
      EXPECT_EQ(a.text, json_quoted(out.string()));
      EXPECT_EQ(file_bytes(out), r.want) << r.what;
    }
  }

  // With an edit, the exported card holds it; the source card is left alone.
  ASSERT_EQ(export_card(card, 1, edit_json("Bors"), out, "mcd").kind, Answer::Kind::Resolve);
  const core::Bytes edited = file_bytes(out);
  EXPECT_TRUE(core::testing::check_card(edited).problems.empty());
  // Decoded straight from the exported bytes rather than through save_card_read, so the check
  // doesn't lean on the command layer.
  const auto info = core::save::decode_card_saves(edited, core::release::ReleaseId::Usa, 512);
  EXPECT_EQ(info->saves.at(0).party[0].name, "Bors");
  EXPECT_EQ(info->saves.at(0).body_sum, info->saves.at(0).body_sum_fresh);
  EXPECT_EQ(file_bytes(card), image);
}

TEST_F(SaveCardCommands, ExportRefusals) {
  const fs::path out = temp / "never.bin";
  // Two further names for the open card. The symbolic link has to be followed to find the card,
  // while the hard link is an equal name for the same file that no comparison of path text would
  // reveal.
  fs::create_symlink(card, temp / "link.mcd");
  fs::create_hard_link(card, temp / "hard.mcd");
  const std::string self = error("SAVE_EXPORT_SELF", "choose a different file than the open card");
  struct Row {
    const char* what;
    std::uint32_t block;
    std::string edit;
    fs::path out;
    std::string format;
    std::string answer;
  };
  // Format names are matched exactly, so capitals are refused. The last five rows all name the
  // open card in some other spelling or by a link, and must be refused with or without an edit and
  // in either format.
  const Row rows[] = {
      {"capitals", 1, "null", out, "MCD", error("SAVE_FORMAT", "unknown export format MCD")},
      {"mcs past 15", 16, "null", out, "mcs", error("SAVE_INVALID", "not a 128 KB card or no such block")},
      {"bad edit", 4, edit_json(), out, "mcd",
       error("SAVE_INVALID", "block 4 does not hold a Guardian's Crusade save")},
      {"the card", 1, edit_json(), card, "mcd", self},
      {"doubled separator", 1, "null", fs::path(temp.path().string() + "//card.mcd"), "mcs", self},
      {"dot component", 1, "null", temp.path() / "." / "card.mcd", "mcd", self},
      {"a link to it", 1, "null", temp / "link.mcd", "mcd", self},
      {"a hard link", 1, "null", temp / "hard.mcd", "mcd", self},
  };
  for (const Row& r : rows) {
    const Answer a = export_card(card, r.block, r.edit, r.out, r.format);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << r.what;
    EXPECT_EQ(a.text, r.answer) << r.what;
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(file_bytes(card), image);
  // Replacing the link by renaming a new file over it would leave a regular file here, even with
  // the card itself untouched.
  EXPECT_TRUE(fs::is_symlink(temp / "link.mcd"));
}

// The editor with a disc and a project open, as the user has them while
// exporting a card.
class SaveCardsBesideAProject : public SaveCardCommands {
 protected:
  // The base SetUp goes first, since it writes the card. An assertion that fails here ends the
  // setup, and the test body is then not run.
  void SetUp() override {
    SaveCardCommands::SetUp();
    core::testing::place_tables_by_builtin_layouts();
    fs::create_directory(temp / "disc");
    disc = core::testing::DiscBuilder().build().write(temp / "disc");
    const Answer opened = call("disc_open", R"({"path":)" + json_quoted(disc.cue.string()) +
                                                R"(,"verify":false,"onEvent":{"__channel":3}})");
    ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
    state::AppState& state = *app->states.find<state::AppState>();
    auto made = core::project::create_project(
        {temp.path(), "Open", core::project::disc_ref_for(*state.current_disc()), disc.cue.string(), "test"});
    ASSERT_TRUE(made) << made.error().message();
    // Taken before the project is moved into the app's state below, after which made no longer
    // holds it.
    project = made->folder;
    // Stores a two-byte object so that the project holds a real one to protect. Its file lies in a
    // folder named by the first two characters of the digest, under the remaining characters:
    // "abcdef" would be ab/cdef.
    const std::string digest = *core::project::put_blob(project / "edits" / "objects", core::Bytes{7, 7});
    object = project / "edits" / "objects" / digest.substr(0, 2) / digest.substr(2);
    *state.project().lock() = state::ProjectPtr(new core::project::Project(std::move(*made)));
  }

  core::testing::WrittenDisc disc;
  fs::path project;
  fs::path object;
};

TEST_F(SaveCardsBesideAProject, NoCardReplacesWhatTheEditorHolds) {
  const fs::path pipe = temp / "pipe.mcd";
  // A named pipe stands for outputs that exist but aren't regular files; opening one for writing
  // can wait for ever when nobody reads it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> refused[] = {
      {disc.bin, "is the open disc image"},
      {disc.cue, "is the cue sheet of a disc image in use"},
      {project / "project.json", "is a file of the open project"},
      {project / "local.json", "is a file of the open project"},
      {project / ".lock", "is a file of the open project"},
      {project / "edits" / "manifest.json", "is a file of the open project"},
      {object, "is inside the open project's folder"},
      {pipe, "is not a regular file"},
  };
  for (const auto& [out, why] : refused) {
    // Only regular files are read: opening the pipe would wait for a writer. For a path that
    // doesn't exist yet this stays empty, so a file created by mistake would differ in the check
    // below.
    const core::Bytes before = fs::is_regular_file(out) ? file_bytes(out) : core::Bytes{};
    const Answer a = export_card(card, 1, "null", out, "mcd");
    EXPECT_EQ(a.text, error("OUTPUT_REFUSED", "choose another file: " + out.string() + " " + why)) << out;
    if (fs::is_regular_file(out)) {
      EXPECT_EQ(file_bytes(out), before) << out;
    }
  }
  EXPECT_EQ(export_card(card, 1, "null", "relative.mcd", "mcd").text,
            error("OUTPUT_REFUSED", "choose another file: relative.mcd is not a full path"));
  // The project still opens, and only for the editor that holds it.
  EXPECT_TRUE(core::project::open_project(project).has_value());
  // The lock must still be held by the app's project. Had an export replaced the .lock file, a
  // second editor could lock the new file and get in.
  auto second_editor = core::project::open_project_for_editing(project);
  ASSERT_FALSE(second_editor.has_value());
  EXPECT_EQ(second_editor.error().code(), "PROJECT_LOCKED");

  // A card kept inside the project is not written back either.
  fs::create_directory(project / "cards");
  core::testing::put_file_bytes(project / "cards" / "card.mcd", image);
  fs::create_symlink(project / "cards" / "card.mcd", temp / "into-project.mcd");
  // The second path lies outside the project and leads in through a link, so the check has to be
  // made on the file the link names. The message still shows the path the user gave.
  for (const fs::path& path : {project / "cards" / "card.mcd", temp / "into-project.mcd"}) {
    const Answer a = write(path, 6, edit_json());
    EXPECT_EQ(a.text, error("OUTPUT_REFUSED", "choose another file: " + path.string() +
                                                  " is inside the open project's folder"))
        << path;
  }
  EXPECT_EQ(file_bytes(project / "cards" / "card.mcd"), image);
  // The refusal comes before the backup, so nothing is added to the project's folder either.
  EXPECT_TRUE(backups_in(project / "cards").empty());
}

TEST_F(SaveCardCommands, WritingThroughALinkWritesTheCardItNames) {
  fs::create_directory(temp / "links");
  fs::create_symlink(card, temp / "links" / "card.mcd");
  const Answer written = write(temp / "links" / "card.mcd", 6, edit_json());
  ASSERT_EQ(written.kind, Answer::Kind::Resolve) << written.text;
  EXPECT_TRUE(fs::is_symlink(temp / "links" / "card.mcd"));
  // The link's target text is compared too, not only that some link remains.
  EXPECT_EQ(fs::read_symlink(temp / "links" / "card.mcd"), card);
  const auto result = core::json::from_text<CardWritten>(written.text);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->card.saves.at(1).party[0].name, "Gawain");
  // The change must have reached the file behind the link.
  EXPECT_NE(file_bytes(card), image);
  // The backup sits beside the card, not beside the link.
  EXPECT_EQ(fs::path(result->backup).parent_path(), fs::canonical(temp.path()));
  EXPECT_EQ(file_bytes(result->backup), image);
  EXPECT_TRUE(backups_in(temp / "links").empty());
}

TEST(CardTemporaries, TheEditorsOwnNamesForThatCard) {
  // Nothing is created at this path: the answer depends on the names alone.
  const fs::path card = "/cards/memory.mcd";
  // The card's own temporaries start with its stem, "memory"; those of a backup start with the
  // full name, "memory.mcd". A finished backup must not match, or clearing would delete it. A
  // hyphen with no number after it, a shortened time, a text that isn't a stamp and a longer or
  // different stem are all refused.
  const std::pair<const char*, bool> names[] = {
      {"memory.tmp-1760000000000000000abcd", true},
      {"memory.mcd.bak-20260101-120000.tmp-1760000000000000000abcd", true},
      {"memory.mcd.bak-20260101-120000-12.tmp-1760000000000000000abcd", true},
      {"memory.mcd", false},
      {"memory.mcd.bak-20260101-120000", false},
      {"memory.tmp-", false},
      {"memory.tmp-not-a-stamp", false},
      {"other.tmp-1760000000000000000abcd", false},
      {"memory.mcd.bak-2026.tmp-1760000000000000000abcd", false},
      {"memory.mcd.bak-20260101-120000-.tmp-1760000000000000000abcd", false},
      {"xmemory.tmp-1760000000000000000abcd", false},
  };
  for (const auto& [name, ours] : names) EXPECT_EQ(is_card_temporary(card, name), ours) << name;
}

TEST_F(SaveCardCommands, TheNextWriteClearsWhatAKilledWriteLeft) {
  // What writes killed midway left beside the card, a temporary file a
  // writer still holds, and files that only look alike.
  const std::vector<std::string> left = {"card.tmp-1760000000000000000abcd",
                                         "card.mcd.bak-20260101-120000.tmp-1760000000000000001abcd"};
  // The first name has the same form as those to be cleared and differs only in being locked
  // below. The others have another card's stem, no proper stamp, or no temporary ending.
  const std::vector<std::string> kept = {"card.tmp-1760000000000000002abcd", "other.tmp-1760000000000000003abcd",
                                         "card.tmp-notes", "card.mcd.notes"};
  for (const auto& name : left) core::testing::put_file_bytes(temp / name, core::Bytes(100, 1));
  for (const auto& name : kept) core::testing::put_file_bytes(temp / name, core::Bytes(100, 2));
  // Plays a writer still at work on that file. The lock must live until after the checks, or the
  // next write would be free to remove the file.
  auto writing = core::platform::FileLock::try_lock(temp.path(), kept[0]);
  ASSERT_TRUE(writing);

  ASSERT_EQ(write(card, 6, edit_json()).kind, Answer::Kind::Resolve);
  for (const auto& name : left) EXPECT_FALSE(fs::exists(temp / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(temp / name)) << name;

  // An export clears those of the card it writes.
  core::testing::put_file_bytes(temp / "out.tmp-1760000000000000004abcd", core::Bytes(100, 1));
  ASSERT_EQ(export_card(card, 1, "null", temp / "out.mcd", "mcd").kind, Answer::Kind::Resolve);
  EXPECT_FALSE(fs::exists(temp / "out.tmp-1760000000000000004abcd"));
}

TEST_F(SaveCardCommands, AFailedWriteNamesTheUsersFile) {
  const fs::path missing = temp / "no-such-folder" / "out.mcd";
  // With its ending the name has 304 characters, over the usual limit of 255 for one name, though
  // the folder itself exists.
  const fs::path too_long = temp / (std::string(300, 'n') + ".mcd");
  // A folder that isn't there is told before any write.
  EXPECT_EQ(export_card(card, 1, "null", missing, "mcd").text,
            error("OUTPUT_REFUSED", "choose another file: " + missing.string() + " is in " +
                                        missing.parent_path().string() + ", a folder that doesn't exist"));
  EXPECT_EQ(export_card(card, 1, "null", too_long, "mcd").text,
            error("IO", "could not write " + too_long.string() + ": File name too long"));
  // A name the file system takes is written, however little room it leaves.
  const fs::path long_name = temp / (std::string(250, 'n') + ".mcd");
  EXPECT_EQ(export_card(card, 1, "null", long_name, "mcd").kind, Answer::Kind::Resolve);
  EXPECT_EQ(file_bytes(long_name), image);
  fs::remove(long_name);
  {
    // A full disk.
    const core::testing::FileSizeLimit limit(1000);
    EXPECT_EQ(export_card(card, 1, "null", temp / "full.mcd", "mcd").text,
              error("IO", "could not write " + (temp / "full.mcd").string() + ": " +
                              std::make_error_code(std::errc::file_too_large).message()));
    const Answer a = write(card, 6, edit_json());
    EXPECT_EQ(a.kind, Answer::Kind::Reject);
    // The failure must be told as one of writing, and in terms of the user's file: no complaint
    // about reading and no temporary name in the message.
    EXPECT_EQ(a.text.find("could not read"), std::string::npos) << a.text;
    EXPECT_EQ(a.text.find(".tmp-"), std::string::npos) << a.text;
  }
  // Nothing half-written is left behind.
  for (const auto& e : fs::directory_iterator(temp.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  // After the failed write the card is still whole, which rules out writing into it in place.
  EXPECT_EQ(file_bytes(card), image);
}

}  // namespace
}  // namespace tw::editor::commands
