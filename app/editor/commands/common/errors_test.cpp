/*
 * Checks that the shared error helpers hand a good value through unchanged and turn a failure into
 * the exact code and sentence a command answers with.
 */
#include "editor/commands/common/errors.hpp"

#include <gtest/gtest.h>

#include "tw-core/bytes/bytes.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;

TEST(ErrorRecords, WordFailuresAndPassSuccessesThrough) {
  // The expected sentences are built with message(), because the wording of a system error differs
  // between platforms.
  const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(io_read_error<core::Bytes>(core::Bytes{1, 2}, "song.wav"), core::Bytes({1, 2}));
  EXPECT_EQ(io_read_error<core::Bytes>(std::unexpected(missing), "song.wav").error(),
            (CommandError{"IO", "song.wav: " + missing.message()}));

  // The bank's name goes into the answer only on failure; a success comes back as the bare 7.
  EXPECT_EQ(sound_ring_error<int>(7, "sys/1"), 7);
  EXPECT_EQ(sound_ring_error<int>(std::unexpected(std::string("the bank needs 70000 bytes")), "sys/1").error(),
            (CommandError{"SOUND_RING",
                          "the bank needs 70000 bytes (the sounds in sys/1 share its room with its streamed song)"}));

  EXPECT_TRUE(io_write_error({}, "out.png").has_value());
  const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
  EXPECT_EQ(io_write_error(std::unexpected(full), "out.png").error(),
            (CommandError{"IO", "could not write out.png: " + full.message()}));
}

}  // namespace
}  // namespace tw::editor::commands
