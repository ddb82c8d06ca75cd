#pragma once
// Fixtures of the emulator command and tool tests: a fresh home for the
// settings and the emulator folder; an open builder disc with the stand-in
// web server; and, where the tests know the stand-in emulator program, that
// program chosen in Settings with a project whose builds lie on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/testing/fake_redux.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/scoped_home.hpp"

namespace tw::editor::commands::testing {

using dispatch::testing::Answer;
using dispatch::testing::json_quoted;

// Settings and the emulator folder in a fresh home for each test.
class EmuHomeFixture : public ::testing::Test {
 protected:
  core::testing::ScopedHome home_;
};

// An open disc with an NPC pack and a chunk, the stand-in web server, and
// the events the pages hear.
class EmuDiscFixture : public EmuHomeFixture {
 protected:
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    disc_ = core::testing::DiscBuilder()
                .file("npc/7", core::Bytes(3 * 2048 - 100, 0x17))
                .chunk(39, core::Bytes(40 * 2048, 0x39))
                .build();
    std::filesystem::create_directories(home_ / "disc");
    written_ = disc_.write(home_ / "disc");
    game_.image_sectors = disc_.sectors;
  }
  Answer call(const std::string& command, std::string_view args) { return call_command(handler_, command, std::string(args)); }
  void open_disc() {
    const Answer a = call("disc_open", R"({"path":)" + json_quoted(written_.cue.string()) +
                                           R"(,"verify":false,"onEvent":{"__channel":9}})");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  }
  void connect() {
    ASSERT_EQ(call("emu_connect", R"({"port":)" + std::to_string(fake_.port()) + "}").kind, Answer::Kind::Resolve);
  }
  std::vector<std::pair<std::uint32_t, std::size_t>> patches() {
    const std::lock_guard lock(game_.mutex);
    return std::exchange(game_.patches, {});
  }

  // The emulator events heard since the last call.
  std::vector<std::string> take_events() {
    const std::lock_guard lock(events_mutex_);
    std::vector<std::string> emu;
    for (auto& e : std::exchange(events_, {})) {
      if (e.starts_with("emu://")) emu.push_back(std::move(e));
    }
    return emu;
  }

  std::mutex events_mutex_;
  std::vector<std::string> events_;
  std::shared_ptr<dispatch::App> app_ = make_app(shell::EventSink([this](std::string_view event, std::string_view payload) {
    const std::lock_guard lock(events_mutex_);
    events_.push_back(std::string(event) + " " + std::string(payload));
  }));
  shell::CommandHandler handler_ = make_command_handler(app_);
  core::testing::BuiltDisc disc_;
  core::testing::WrittenDisc written_;
  redux::testing::FakeGame game_;
  redux::testing::FakeRedux fake_{redux::testing::game_handler(game_)};
};

#ifdef TW_FAKE_REDUX_PROGRAM

// The stand-in emulator program chosen in Settings with an American BIOS,
// a project with builds on disk, and the events the pages hear.
class EmuLaunchFixture : public EmuDiscFixture {
 protected:
  void SetUp() override {
    EmuDiscFixture::SetUp();
    open_disc();
    launcher().waits.exposed = [](redux::Port) { return false; };
    core::Bytes bios(524'288, 0xAA);
    const std::string_view version = "System ROM Version 4.1 12/16/97 A";
    std::copy(version.begin(), version.end(), bios.begin() + 0x1000);
    bios[0x1000 + version.size()] = 0;
    std::ofstream(home_ / "bios.bin", std::ios::binary).write(reinterpret_cast<const char*>(bios.data()),
                                                              static_cast<std::streamsize>(bios.size()));
  }
  redux::Launcher& launcher() { return *app_->states.find<redux::Launcher>(); }
  void choose_emulator() {
    const std::string program = json_quoted(TW_FAKE_REDUX_PROGRAM);
    const Answer a = call("emu_set_path", R"({"which":"redux","path":)" + program + "}");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    ASSERT_EQ(call("emu_set_path", R"({"which":"bios","path":)" + json_quoted((home_ / "bios.bin").string()) + "}")
                  .kind,
              Answer::Kind::Resolve);
  }
  void open_project() {
    const Answer a =
        call("project_create", R"({"name":"Demo","parent":)" + json_quoted((home_ / "p").string()) + "}");
    ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    project_ = home_ / "p" / "Demo.twproj";
  }
  // Build `number` with its image files on disk, or without a cue sheet.
  std::filesystem::path add_build(std::uint32_t number, bool with_cue = true) {
    const std::filesystem::path dir = project_ / "builds" / std::to_string(number);
    std::filesystem::create_directories(dir);
    core::build::BuildRecord record;
    record.number = number;
    record.status = "built";
    record.started = "2026-01-01T00:00:00Z";
    record.result.emplace();
    record.result->bin = core::build::OutputFile{(dir / "game.bin").string(), 4, "00000000", std::nullopt};
    if (with_cue) record.result->cue = (dir / "game.cue").string();
    std::ofstream(dir / "game.bin") << "disc";
    std::ofstream(dir / "game.cue") << "FILE \"game.bin\" BINARY";
    EXPECT_TRUE(core::build::write_build_record(dir / "build.json", record));
    return dir;
  }
  std::filesystem::path profile() const { return home_ / "data" / "com.tarnwick.editor" / "emu" / "profile"; }
  static std::string launch_args(std::string_view image, bool boot_state = false) {
    return R"({"image":)" + std::string(image) + R"(,"bootState":)" + (boot_state ? "true" : "false") +
           R"(,"headless":true})";
  }

  std::filesystem::path project_;
};

#endif

}  // namespace tw::editor::commands::testing
