// The cue-sheet reader of the emulator's tools: the first data track's file
// and position, and the sheets it refuses.

#include "cue_sheet.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace corvane::testing {
namespace {

// One sheet and its outcome. A null file selects the refused branch of the test, where only error
// is compared; otherwise error stays null and the other three fields are compared.
struct CueCase {
    const char* name;
    const char* text;
    const char* file;  // relative to the folder; null when refused
    std::uint64_t offset;
    std::uint32_t sector_bytes;
    const char* error;
};

// Each refused sheet breaks one rule, and its message is matched in full, so rewording an error in
// the reader means changing it here. Accepted offsets are written as sectors times sector size:
// 00:12:05 is 12 * 75 + 5 = 905 sectors of 2352 bytes, and 00:00:02 is 2 sectors of 2048.
const CueCase kCases[] = {
    {"one track", "FILE \"Game (USA).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
     "Game (USA).bin", 0, 2352, nullptr},
    {"crlf, lower case, unquoted name with a blank",
     "file my game.bin binary\r\n  track 1 mode2/2352\r\n    index 1 00:00:00\r\n", "my game.bin", 0, 2352, nullptr},
    {"audio before data, pregap index skipped",
     "REM comment\nFILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 MODE2/2352\n  INDEX 00 "
     "00:10:00\n  INDEX 01 00:12:05\n",
     "a.bin", (12 * 75 + 5) * 2352, 2352, nullptr},
    {"data track in its own file", "FILE a.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"sub/b.iso\" "
     "BINARY\n TRACK 02 MODE1/2048\n  INDEX 01 00:00:02\n",
     "sub/b.iso", 2 * 2048, 2048, nullptr},
    {"file above the folder", "FILE \"../other.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", nullptr,
     0, 0, "line 1 of the cue sheet names a file outside the sheet's folder: ../other.bin"},
    {"absolute file", "FILE \"/etc/passwd\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", nullptr, 0, 0,
     "line 1 of the cue sheet names a file outside the sheet's folder: /etc/passwd"},
    {"track before a file", "TRACK 01 MODE2/2352\n", nullptr, 0, 0,
     "line 1 of the cue sheet starts a track before any FILE line"},
    {"unknown mode", "FILE a.bin BINARY\n TRACK 01 MODE2/2336\n", nullptr, 0, 0,
     "line 2 of the cue sheet has a track mode this reader does not take: MODE2/2336"},
    {"bad position", "FILE a.bin BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:60:00\n", nullptr, 0, 0,
     "line 3 of the cue sheet has no mm:ss:ff position"},
    {"audio only", "FILE a.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", nullptr, 0, 0,
     "the cue sheet has no data track with an INDEX 01"},
    {"empty", "", nullptr, 0, 0, "the cue sheet has no data track with an INDEX 01"},
};

class CueSheet : public ::testing::TestWithParam<CueCase> {};

TEST_P(CueSheet, FindsTheFirstDataTrackOrSaysWhyNot) {
    const CueCase& c = GetParam();
    // The folder need not exist, because the parser only joins paths and opens nothing.
    const std::filesystem::path folder = "/discs";
    const auto track = cue_first_data_track(c.text, folder);
    // The return keeps a refused case away from the checks below, which would read a track that is
    // not there.
    if (c.file == nullptr) {
        ASSERT_FALSE(track.has_value());
        EXPECT_EQ(track.error(), c.error);
        return;
    }
    ASSERT_TRUE(track.has_value()) << track.error();
    EXPECT_EQ(track->file, folder / c.file);
    EXPECT_EQ(track->offset, c.offset);
    EXPECT_EQ(track->sector_bytes, c.sector_bytes);
}

// The suite is registered as Sheets/CueSheet, apart from the plain CueSheet test at the end.
INSTANTIATE_TEST_SUITE_P(Sheets, CueSheet, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CueCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest takes only letters, digits and underscores in a
                                 // parameter name, so "one track" becomes "one_track". The names
                                 // must also stay distinct after this replacement.
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return n;
                         });

TEST(CueSheet, KnowsASheetByItsExtension) {
    EXPECT_TRUE(is_cue_sheet("disc.cue"));
    EXPECT_TRUE(is_cue_sheet("/a/Disc.CUE"));
    EXPECT_FALSE(is_cue_sheet("disc.bin"));
    // A bare "cue" has no dot, so its extension is empty and it is not taken for a sheet.
    EXPECT_FALSE(is_cue_sheet("cue"));
}

}  // namespace
}  // namespace corvane::testing
