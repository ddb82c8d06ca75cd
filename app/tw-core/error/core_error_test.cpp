/*
 * Pins the codes and exact sentences of errors built by CoreError's factories, so a change of
 * wording fails a comparison. One table pairs built errors with the expected code and text, and a
 * single loop reads each row twice: from the error itself, then from the record to_command_error
 * makes of it. A second test takes the std::error_code form of io, where the end of the sentence
 * comes from the system and can't be pinned.
 */
#include "tw-core/error/core_error.hpp"

#include <gtest/gtest.h>

namespace tw::core {
namespace {

// The views point at string literals, which outlive the table; expected text built in a temporary
// std::string would leave them dangling.
struct Case {
  CoreError error;
  std::string_view code;
  std::string_view text;
};

// Several rows sit on an edge: 2353 bytes is one more than a 2352-byte sector, sector 10 of 10 is
// the first one past the end because sectors count from 0, and a shortfall of 1 must read
// "sector", not "sectors". Address 4096 shows the zero padding to eight digits, and byte 10 to two
// (0x0a).
TEST(CoreError, CodesAndSentences) {
  // A 64-digit digest is cut to its first 12 digits and an ellipsis, written as its three UTF-8
  // bytes; the parenthesis after it also ends the last hex escape, which a hex digit would extend.
  // The path given as a digest must not appear in its sentence at all.
  const Case cases[] = {
      {CoreError::io("a/b.bin", "gone"), "IO", "could not read a/b.bin: gone"},
      {CoreError::cue_no_binary("x.cue"), "CUE_NO_BINARY", "the cue sheet x.cue names no BINARY file"},
      {CoreError::disc_not_raw(2353), "DISC_NOT_RAW",
       "the image is 2353 bytes, which is not a whole number of 2352-byte sectors"},
      {CoreError::disc_short("Guardian's Crusade (USA)", 1200), "DISC_SHORT",
       "the image is shorter than the release, Guardian's Crusade (USA), by 1200 sectors"},
      {CoreError::disc_short("Knight & Baby (Japan)", 1), "DISC_SHORT",
       "the image is shorter than the release, Knight & Baby (Japan), by 1 sector"},
      {CoreError::sector_out_of_range(10, 10), "SECTOR_OUT_OF_RANGE",
       "sector 10 is past the end of the image (10 sectors)"},
      {CoreError::disc_no_pvd(), "DISC_NO_PVD", "no ISO9660 volume descriptor at sector 16"},
      {CoreError::disc_file_not_found("world"), "DISC_FILE_NOT_FOUND", "world was not found on the disc"},
      {CoreError::disc_other_game("SLUS_999.99"), "DISC_OTHER_GAME",
       "the disc boots SLUS_999.99, which isn't Guardian's Crusade"},
      {CoreError::release_read_only("Guardian's Crusade (Europe)"), "RELEASE_READ_ONLY",
       "Guardian's Crusade (Europe) opens read-only: Tarnwick edits and builds the USA release only, for now"},
      {CoreError::exe_bad_header(), "EXE_BAD_HEADER", "the executable is not a PS-X EXE"},
      {CoreError::exe_address(4096), "EXE_ADDRESS", "address 0x00001000 is outside the executable"},
      {CoreError::exe_address(0x801B4304), "EXE_ADDRESS", "address 0x801b4304 is outside the executable"},
      {CoreError::table_bad_bcd(7, 10), "TABLE_BAD_BCD", "file-table entry 7 holds a byte that is not BCD (0x0a)"},
      {CoreError::table_out_of_bounds(492), "TABLE_OUT_OF_BOUNDS", "file-table entry 492 points past the end of the image"},
      {CoreError::table_unknown_entry(500), "TABLE_UNKNOWN_ENTRY", "unknown file-table index 500"},
      {CoreError::project_exists("/p/x.twproj"), "PROJECT_EXISTS", "a project already exists at /p/x.twproj"},
      {CoreError::project_bad_file("/p/project.json", "missing field `name` at line 1 column 2"), "PROJECT_BAD_FILE",
       "/p/project.json is not a valid project file: missing field `name` at line 1 column 2"},
      {CoreError::blob_corrupt("ab12"), "BLOB_CORRUPT", "blob ab12 is corrupt (its contents don't match its hash)"},
      {CoreError::staged_object_missing("sys/3", std::string(64, 'a')), "IO",
       "the staged copy of sys/3 is missing from edits/objects (object aaaaaaaaaaaa\xE2\x80\xA6)"},
      {CoreError::staged_object_damaged("sys/3", "6701ccef2a4b" + std::string(52, '0')), "BLOB_CORRUPT",
       "the staged copy of sys/3 is damaged: its bytes in edits/objects no longer match their digest (object "
       "6701ccef2a4b\xE2\x80\xA6)"},
      {CoreError::staged_object_damaged("npc/4", "../../../../etc/passwd"), "BLOB_CORRUPT",
       "the staged copy of npc/4 can't be found: the list of staged edits names no valid object for it"},
      {CoreError::object_missing("that saved state of npc/4", std::string(64, 'b')), "IO",
       "that saved state of npc/4 is missing from edits/objects (object bbbbbbbbbbbb\xE2\x80\xA6)"},
      {CoreError::object_damaged("that saved state of npc/4", std::string(64, 'c')), "BLOB_CORRUPT",
       "that saved state of npc/4 is damaged: its bytes in edits/objects no longer match their digest (object "
       "cccccccccccc\xE2\x80\xA6)"},
      {CoreError::staged_object_unreadable("sys/3", "Permission denied"), "IO",
       "the staged copy of sys/3 could not be read: Permission denied"},
      {CoreError::project_locked("/p/x.twproj"), "PROJECT_LOCKED",
       "the project /p/x.twproj is already open in another editor; close it there first"},
      {CoreError::project_name("Give the project a name."), "PROJECT_NAME", "Give the project a name."},
      {CoreError::project_manifest_missing("edits/manifest.json is missing"), "PROJECT_MANIFEST_MISSING",
       "edits/manifest.json is missing"},
  };
  // EXPECT doesn't stop the test, so one wrong row still lets the later rows run.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(core_error_text(c.error), c.text);
    const CommandError converted = to_command_error(c.error);
    EXPECT_EQ(converted.code, c.code);
    EXPECT_EQ(converted.message, c.text);
  }
}

TEST(CoreError, FailedRenameStillReadsCouldNotRead) {
  const auto e = CoreError::io("/p/project.json", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(e.code(), "IO");
  // Only the start is compared, since the wording after the colon differs between standard
  // libraries; a failure prints the whole sentence.
  EXPECT_TRUE(e.message().starts_with("could not read /p/project.json: ")) << e.message();
}

}  // namespace
}  // namespace tw::core
