// A stand-in for the emulator program, for the launch tests: it checks the
// arguments the editor starts it with, writes its log, serves the stand-in
// web server on the asked port with a game the editor's release runs, and
// ends when the handler script is asked to quit.
//
// How it behaves is read from "fake-mode" in its profile folder (its
// working folder), one word: "serve" (the default), "ignore-quit" (answers
// tw_quit but keeps running), "exit-early" (writes eight lines and ends with
// status 3 before serving), "never-answer" (runs without serving) or
// "wrong-disc" (serves another game). Each start adds its port to
// "fake-starts" there. "fake-flags" there, when present, lists the event
// flags set in the game's flag words, by number; "fake-field" there, the
// line the handler script answers for the game's field state (the chunk it
// stands on first), and "fake-still", the bytes of the screen's picture.
// Every POST it takes (a
// patch, a warp, a placement, a quit) is written to its output. When the
// disc it is started on opens, cd/info gives its size and cd/files its root
// folder's files; otherwise a disc of 186,005 sectors without files.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "editor/redux/testing/fake_redux.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

namespace rt = tw::editor::redux::testing;

int refuse(const std::string& why) {
  std::fprintf(stderr, "fake redux: %s\n", why.c_str());
  return 2;
}

// The image of the cue sheet `cue`: its size, and its root folder's files
// by name with their ";1" (up to 8 MiB each, as a game's boot files are).
void load_disc(rt::FakeGame& game, const std::string& cue) {
  namespace disc = tw::core::disc;
  auto bin = disc::resolve_cue_binary(cue);
  if (!bin) return;
  auto image = disc::DiscImage::open(*bin);
  if (!image) return;
  auto volume = tw::core::iso9660::read_pvd(*image);
  if (!volume) return;
  auto root = tw::core::iso9660::read_iso_directory(*image, volume->root_lba, volume->root_size);
  if (!root) return;
  game.image_sectors = image->sector_count();
  for (const auto& entry : *root) {
    if (entry.is_dir || entry.size > 8u << 20) continue;
    if (auto bytes = image->read_sectors(entry.lba, 0, entry.size)) game.files.emplace_back(entry.name + ";1", std::move(*bytes));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The options the editor starts the outside emulator with.
  if (auto done = tw::core::testing::check_helper_options(
          argc, argv,
          {"tw_fake_redux -portable DIR -iso IMAGE -bios FILE -memcard1 FILE -memcard2 FILE -logfile FILE -dofile "
           "SCRIPT -webserver -webserver-port N [-run] [-interpreter] [-debugger] [-softgpu] [-noupdate] [-no-ui]",
           {"-webserver", "-run", "-interpreter", "-debugger", "-softgpu", "-noupdate", "-no-ui"},
           {"-portable", "-iso", "-bios", "-memcard1", "-memcard2", "-logfile", "-dofile", "-webserver-port"}})) {
    return *done;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Options with a value, and plain switches.
  std::map<std::string, std::string> values;
  std::vector<std::string> switches;
  const std::vector<std::string> with_value = {"-portable", "-iso",    "-bios",   "-memcard1",
                                               "-memcard2", "-logfile", "-dofile", "-webserver-port"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::find(with_value.begin(), with_value.end(), args[i]) != with_value.end()) {
      if (i + 1 == args.size()) return refuse(args[i] + " without a value");
      values[args[i]] = args[i + 1];
      ++i;
    } else {
      switches.push_back(args[i]);
    }
  }
  for (const auto& name : with_value) {
    if (!values.contains(name)) return refuse("no " + name);
  }
  if (std::find(switches.begin(), switches.end(), "-webserver") == switches.end()) return refuse("no -webserver");
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::current_path(ec) != fs::path(values["-portable"])) return refuse("not started in its profile folder");
  if (!fs::is_regular_file(values["-dofile"], ec)) return refuse("no handler script at " + values["-dofile"]);
  if (!fs::is_regular_file(values["-bios"], ec)) return refuse("no BIOS at " + values["-bios"]);

  std::string mode = "serve";
  if (std::ifstream in("fake-mode"); in) in >> mode;
  std::ofstream("fake-starts", std::ios::app) << values["-webserver-port"] << '\n';
  {
    std::ofstream log(values["-logfile"]);
    for (const auto& a : args) log << a << '\n';
  }
  // Said once the program would answer: at once when it never serves, after
  // its server listens when it does, so whoever waits for the line can connect.
  const auto say_mode = [&] {
    std::printf("fake redux %s on port %s\n", mode.c_str(), values["-webserver-port"].c_str());
    std::fflush(stdout);
  };
  if (mode == "exit-early" || mode == "never-answer") say_mode();

  if (mode == "exit-early") {
    for (int i = 1; i <= 8; ++i) std::printf("line %d\n\n", i);
    return 3;
  }
  if (mode == "never-answer") {
    for (;;) ::pause();
  }

  rt::FakeGame game;
  if (mode == "wrong-disc") {
    game.id = "SLES01234";
    game.label = "ANOTHER GAME";
  }
  load_disc(game, values["-iso"]);
  game.still = "still picture of " + values["-iso"];
  if (std::ifstream in("fake-still", std::ios::binary); in) game.still = std::string(std::istreambuf_iterator<char>(in), {});
  if (std::ifstream in("fake-field"); in) std::getline(in, *game.field);
  if (std::ifstream in("fake-flags"); in) {
    // The USA game's 16 flag words, at the address the handler queries name.
    std::vector<std::uint32_t> words(16, 0);
    for (unsigned flag = 0; in >> flag;) {
      if (flag < 32 * words.size()) words[flag / 32] |= 1u << (flag % 32);
    }
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", tw::core::savestate::kRetailEventFlags);
    game.flag_areas->emplace_back(address, std::move(words));
  }
  std::mutex mutex;
  std::condition_variable asked;
  bool quit = false;
  const auto serve_game = rt::game_handler(game);
  const auto port = static_cast<std::uint16_t>(std::stoul(values["-webserver-port"]));
  rt::FakeRedux server(
      [&](const rt::FakeRequest& r) {
        if (r.method == "POST") {
          std::printf("POST %s %zu bytes\n", r.target.c_str(), r.body.size());
          std::fflush(stdout);
        }
        if (r.method == "POST" && r.target.starts_with("/api/v1/lua/tw_quit")) {
          std::printf("asked to quit\n");
          std::fflush(stdout);
          if (mode != "ignore-quit") {
            const std::lock_guard lock(mutex);
            quit = true;
            asked.notify_all();
          }
          return rt::http_reply(200, "");
        }
        return serve_game(r);
      },
      port);
  if (mode != "exit-early" && mode != "never-answer") say_mode();
  std::unique_lock lock(mutex);
  asked.wait(lock, [&] { return quit; });
  lock.unlock();
  // The answer to tw_quit leaves before the program ends: stopping the server
  // waits for every connection it is answering.
  server.stop();
  std::_Exit(0);
}
