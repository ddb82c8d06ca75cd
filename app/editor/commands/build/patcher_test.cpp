/*
 * Sends the patch commands as JSON calls through the real command handler and checks the JSON
 * answers, the progress events and the files on disk. Each test has its own fixture, and so its
 * own app, handler and temporary folder. Tests that need a source image or a patch call
 * open_disc_and_make_patch first, which fills image, source, target and patch_path. Many answers
 * are compared as exact text, so a change in wording or member order fails here.
 */
#include "editor/commands/build/patcher.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;
using core::testing::file_bytes;
using dispatch::testing::json_quoted;

// Ends an argument object: it opens with a comma and closes the brace, so a member must come
// before it. The 4 is the channel whose messages are read back later; disc_open uses 3.
constexpr const char* kPatcherEvents = R"(,"onEvent":{"__channel":4}})";

class PatcherCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { core::testing::place_tables_by_builtin_layouts(); }

  // Each call gets its own link, kept in last_link so that a test can read the events of the
  // latest call. The 1 given to the Responder is the id that wait looks for. With no answer, an
  // empty Answer comes back and the caller's comparison fails.
  Answer call(const std::string& command, std::string args) {
    auto link = std::make_shared<TestLink>();
    last_link = link;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
    return link->wait(1).value_or(Answer{});
  }

  // Opens a built disc and writes a patch that appends one sector to its image.
  void open_disc_and_make_patch(bool verify) {
    const auto written = core::testing::DiscBuilder().build().write(temp.path());
    image = written.bin;
    const Answer opened = call("disc_open", R"({"path":)" + json_quoted(written.cue.string()) + R"(,"verify":)" +
                                                (verify ? "true" : "false") + R"(,"onEvent":{"__channel":3}})");
    // ASSERT_EQ returns from this helper alone, which is why the helper must return void; the
    // calling test carries on.
    ASSERT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
    source = file_bytes(image);
    target = source;
    // The target is the source with 2352 bytes of 0x42 after it, so the two differ only past the
    // end of the source.
    target.resize(source.size() + 2352, 0x42);
    auto w = core::bps::BpsWriter::create(source.size(), target.size(), {});
    // The first feed pairs equal bytes at equal offsets. The second has no source bytes to pair
    // with, so the added sector has to travel inside the patch. Together they cover the whole
    // target size announced to create.
    w.feed_same_offset(source, core::ByteSpan(target).first(source.size()));
    w.feed_same_offset({}, core::ByteSpan(target).subspan(source.size()));
    const core::Bytes patch = w.finish(core::digest::crc32(source), core::digest::crc32(target)).value();
    patch_path = temp / "mod.bps";
    // The stream is a temporary, destroyed at the end of this statement, so the patch is flushed
    // and closed before a command reads it.
    std::ofstream(patch_path, std::ios::binary).write(reinterpret_cast<const char*>(patch.data()),
                                                      static_cast<std::streamsize>(patch.size()));
  }

  // Members are built in this order and destroyed in reverse: the handler needs app, and the
  // folder outlives the app that may have files open in it.
  core::testing::TempDir temp;
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  std::shared_ptr<TestLink> last_link;
  fs::path image, patch_path;
  core::Bytes source, target;
};

// Neither a.bps nor b.bin is created, yet the answer is NO_DISC, because patch_apply gathers its
// candidates before it looks at the files. patch_inspect needs no disc and gets as far as refusing
// the format, without an image size in its message.
TEST_F(PatcherCommandsTest, WithoutADisc) {
  EXPECT_EQ(call("patch_source", R"({"sourceSize":1,"sourceCrc32":"00000000"})").text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  EXPECT_EQ(call("patch_apply", R"({"patch":"a.bps","out":"b.bin","onEvent":{"__channel":4}})").text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  std::ofstream(temp / "old.ips") << "PATCH";
  const Answer ips = call("patch_inspect", R"({"path":)" + json_quoted((temp / "old.ips").string()) + "}");
  EXPECT_EQ(ips.kind, Answer::Kind::Reject);
  EXPECT_EQ(ips.text, R"({"code":"PATCH_IPS","message":"IPS patches can't be applied; use BPS"})");
}

TEST_F(PatcherCommandsTest, InspectFindTheSourceAndApply) {
  open_disc_and_make_patch(true);
  const std::string crc = core::digest::crc32_hex(core::digest::crc32(source));
  const Answer inspected = call("patch_inspect", R"({"path":)" + json_quoted(patch_path.string()) + "}");
  ASSERT_EQ(inspected.kind, Answer::Kind::Resolve) << inspected.text;
  // Only the beginning is matched, since the size of the written patch isn't worked out in this
  // test.
  EXPECT_NE(inspected.text.find(R"("fileName":"mod.bps","format":"BPS","info":{"size":)"), std::string::npos);
  // An IPS patch is refused in words naming the open image's size.
  std::ofstream(temp / "old.ips") << "PATCH";
  const Answer ips = call("patch_inspect", R"({"path":)" + json_quoted((temp / "old.ips").string()) + "}");
  // Rounds to tenths of a megabyte in whole numbers by adding half a tenth first. For example,
  // 1,234,567 + 50,000 divided by 100,000 is 12, shown as 1.2 MB.
  const std::uint64_t tenths = (source.size() + 50'000) / 100'000;
  EXPECT_EQ(ips.text, fmt::format(R"({{"code":"PATCH_IPS","message":"IPS patches can't be applied, only BPS ones; this image is {}.{} MB"}})",
                                  tenths / 10, tenths % 10));

  // The checksum is sent in upper case, but the answer must repeat it as crc32_hex writes it, so
  // matching can't depend on letter case.
  std::string upper = crc;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Answer found = call("patch_source", R"({"sourceSize":)" + std::to_string(source.size()) +
                                                R"(,"sourceCrc32":")" + upper + R"("})");
  EXPECT_EQ(found.text, R"({"path":)" + json_quoted(image.string()) + R"(,"fileName":"game.bin","size":)" +
                            std::to_string(source.size()) + R"(,"crc32":")" + crc +
                            R"(","role":"disc","fit":"match"})");

  const fs::path out = temp / "modded.bin";
  const Answer applied =
      call("patch_apply", R"({"patch":)" + json_quoted(patch_path.string()) + R"(,"out":)" + json_quoted(out.string()) + kPatcherEvents);
  ASSERT_EQ(applied.kind, Answer::Kind::Resolve) << applied.text;
  EXPECT_EQ(applied.text, R"({"image":)" + json_quoted(out.string()) + R"(,"cue":)" +
                              json_quoted((temp / "modded.cue").string()) + R"(,"bytes":)" +
                              std::to_string(target.size()) + R"(,"crc32":")" +
                              core::digest::crc32_hex(core::digest::crc32(target)) + R"(","source":)" +
                              json_quoted(image.string()) + "}");
  // The answer only claims a size and a checksum; this compares the written bytes themselves.
  EXPECT_EQ(file_bytes(out), target);
  // The page's progress: the steps named, the source read, every step done.
  const auto events = last_link->channel_messages(4);
  // Asserted, not just expected, because the indexes below would run out of range on a shorter
  // list.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.front(), R"({"kind":"started","title":"Applying the patch","steps":["Read the source image",)"
                            R"("Apply the patch","Write the new image"]})");
  // The second event already reports the whole source as read, with done equal to total.
  EXPECT_EQ(events[1], fmt::format(R"({{"kind":"progress","step":0,"done":{0},"total":{0},"detail":null}})",
                                   source.size()));
  // Steps count from 0, so step 2 is the third one named in the started event, "Write the new
  // image".
  EXPECT_EQ(events[events.size() - 2], R"({"kind":"stepDone","step":2,"detail":null})");
  EXPECT_EQ(events.back(), R"({"kind":"finished"})");
}

TEST_F(PatcherCommandsTest, ApplyTakesThePatchAndTheOutputAlone) {
  // A script names the patch and the new image; the progress channel is its choice.
  open_disc_and_make_patch(false);
  // Two ways to close the arguments: the first leaves onEvent out, the second sends null. Both
  // must behave the same.
  for (const char* events : {"}", R"(,"onEvent":null})"}) {
    SCOPED_TRACE(events);
    // The first character tells the two apart: a brace gives quiet1.bin, a comma quiet2.bin.
    // Separate names keep the second pass from finding the first one's output.
    const fs::path out = temp / (std::string("quiet") + (events[0] == '}' ? "1" : "2") + ".bin");
    const Answer applied =
        call("patch_apply", R"({"patch":)" + json_quoted(patch_path.string()) + R"(,"out":)" + json_quoted(out.string()) + events);
    ASSERT_EQ(applied.kind, Answer::Kind::Resolve) << applied.text;
    EXPECT_NE(applied.text.find(R"("crc32":")" + core::digest::crc32_hex(core::digest::crc32(target)) + R"(")"),
              std::string::npos)
        << applied.text;
    EXPECT_EQ(file_bytes(out), target);
    EXPECT_TRUE(fs::exists(fs::path(out).replace_extension("cue")));
  }
  // A channel given is still one: a number in its place is refused.
  const Answer bad = call("patch_apply", R"({"patch":)" + json_quoted(patch_path.string()) + R"(,"out":)" +
                                             json_quoted((temp / "bad.bin").string()) + R"(,"onEvent":5})");
  EXPECT_EQ(bad.text, dispatch::testing::error_json("BAD_ARGUMENTS", "patch_apply's \u201ConEvent\u201D takes an object, not 5."));
  // The channel is refused while the arguments are read, so nothing has been written.
  EXPECT_FALSE(fs::exists(temp / "bad.bin"));
}

TEST_F(PatcherCommandsTest, ApplyNeverWritesOverTheOpenImage) {
  open_disc_and_make_patch(false);
  // Two more names for the open image. A symbolic link can be resolved to its target, but a hard
  // link has no target path, so comparing paths isn't enough to recognise it.
  fs::create_symlink(image, temp / "link.bin");
  fs::create_hard_link(image, temp / "hard.bin");
  auto apply = [&](const fs::path& out) {
    return call("patch_apply",
                R"({"patch":)" + json_quoted(patch_path.string()) + R"(,"out":)" + json_quoted(out.string()) + kPatcherEvents);
  };
  for (const fs::path& out : {image, temp / "link.bin", temp / "hard.bin"}) {
    EXPECT_EQ(apply(out).text,
              R"({"code":"PATCH_OVERWRITE","message":"choose a new file; the source image is never overwritten"})")
        << out;
  }
  EXPECT_EQ(file_bytes(image), source);

  // Nor anything else the guard keeps, the cue sheet written beside the image included.
  fs::create_directory(temp / "other");
  // The project is created on disk but not put into the app's state, so the refusal below can't
  // depend on its being open.
  auto project = core::project::create_project(
      {temp / "other", "Other", core::project::disc_ref_for(*app->states.find<state::AppState>()->current_disc()),
       std::nullopt, "test"});
  ASSERT_TRUE(project) << project.error().message();
  // A named pipe sits where the cue sheet for piped.bin would go. The image path itself is free,
  // so it is the check on the cue sheet that refuses, and the message names piped.cue.
  ASSERT_EQ(::mkfifo((temp / "piped.cue").c_str(), 0600), 0);
  // This also leads to the open image, but it is refused for not being a full path, with a
  // different sentence from the one above.
  const fs::path relative = fs::relative(image, fs::current_path());
  const std::pair<fs::path, std::string> refused[] = {
      {relative, relative.string() + " is not a full path"},
      {project->folder / "edits" / "new.bin", (project->folder / "edits" / "new.bin").string() +
                                                  " is inside the project folder " + project->folder.string()},
      {temp / "piped.bin", (temp / "piped.cue").string() + " is not a regular file"},
  };
  for (const auto& [out, message] : refused) {
    EXPECT_EQ(apply(out).text, R"({"code":"PATCH_OVERWRITE","message":)" +
                                   json_quoted("choose another file: " + message) + "}")
        << out;
    // The relative path is left out because it names the open image, which does exist.
    if (out.is_absolute()) {
      EXPECT_FALSE(fs::exists(out)) << out;
    }
  }
  EXPECT_EQ(file_bytes(image), source);
}

}  // namespace
}  // namespace tw::editor::commands
