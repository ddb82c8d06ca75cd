/*
 * Runs the image check and the state load against a fake Redux on a local port, with a small
 * made-up base in a temporary directory. StateGame wraps the fake game's handler and answers the
 * disc info, state load, upload and resume requests itself; a successful load swaps the field text
 * that the wait then polls. Tests steer a scenario by changing the StateGame's members, before the
 * fake starts or between calls. The StateGame must outlive the fake, and each new fake's port goes
 * through forget_redux_addresses before the first call.
 */
#include "editor/redux/base_state.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "editor/redux/attach.hpp"
#include "editor/redux/testing/fake_redux.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::redux {
namespace {

using testing::FakeGame;
using testing::FakeRedux;
using testing::FakeReply;
using testing::FakeRequest;
using testing::game_handler;
using testing::http_reply;

// The two counts differ so that size alone can separate retail from a base that kept the retail
// EXE.
constexpr std::uint32_t kRetailSectors = 300'000;
constexpr std::uint32_t kBaseSectors = 330'000;

// Reads as zeros at any offset, so a retail image of several hundred megabytes needs neither a
// file nor memory. The classifier takes only its size from it.
class ZeroReader : public core::disc::SharedReader {
 public:
  bool read_exact_at(std::uint64_t, std::span<std::uint8_t> out) const override {
    std::ranges::fill(out, 0);
    return true;
  }
};

// EXEs of different marks have the same length, so only a comparison of their bytes can tell them
// apart.
core::Bytes exe_bytes(std::uint8_t mark) { return core::Bytes(2048, mark); }

// A base "moon@1" mounted from a retail disc of 300,000 sectors, its image
// 330,000 sectors, its boot state (chunk 39) in `dir` when `boot_state`.
state::MountedBase moon_base(const core::testing::TempDir& dir, const core::Bytes& retail_exe,
                             std::optional<core::Bytes> boot_state) {
  state::MountedBase base;
  base.manifest.id = "moon";
  base.manifest.version = "1";
  base.project_base_dir = dir.path();
  // No base.bin is written. The load uses just its directory, to place boot-state.raw there.
  base.image.image = (dir / "base.bin").string();
  base.image.cue = (dir / "base.cue").string();
  base.image.sectors = kBaseSectors;
  if (boot_state) {
    // Without a boot state the manifest names none, which is the case the load refuses with
    // BASE_NO_SAVESTATE.
    base.manifest.savestates.boot = "boot.sav";
    EXPECT_TRUE(core::disc::write_file_atomic(dir / "boot.sav", *boot_state));
  }
  // The size is 300,000 × 2352 = 705,600,000 bytes, which the classifier divides back into 300,000
  // sectors.
  auto image = core::disc::DiscImage::from_reader("retail.bin", std::make_shared<ZeroReader>(),
                                                  std::uint64_t{kRetailSectors} * 2352);
  auto disc = std::make_shared<core::fs::OpenDisc>(core::fs::OpenDisc{std::move(*image), {}, {}, nullptr, {}});
  disc->exe.bytes = retail_exe;
  base.retail = disc;
  return base;
}

core::Bytes chunk_state(std::uint16_t chunk) {
  core::testing::ReduxStateParts parts;
  // The chunk is stored low byte first: 39 gives 0x27 and 0x00, 300 would give 0x2C and 0x01. The
  // load takes its target from the finished state, so this must agree with where it is read.
  parts.scratchpad[0xE8] = static_cast<std::uint8_t>(chunk);
  parts.scratchpad[0xE9] = static_cast<std::uint8_t>(chunk >> 8);
  return core::testing::redux_state_bytes(parts);
}

// The game's answers plus the disc's size, the state load and resume.
struct StateGame {
  FakeGame game;
  std::optional<std::string> cd_info;  // none: the game's own
  std::optional<std::string> load_reply = "ok";  // none: no tw_load_state handler
  bool state_raw = true;
  // The first number is the current chunk. It is 39 here, the same as in the tests' boot state, so
  // a load is verified unless a test changes this text.
  std::string field_after = "39 36,37,38,39 1,1,1,1 0 0 1";

  FakeRedux::Handler handler() {
    // The handler holds `this` and reads the members on each request, so the object must stay
    // where it is while the fake runs, and a changed member takes effect with the next request.
    return [this, inner = game_handler(game)](const FakeRequest& r) -> FakeReply {
      if (r.target == "/api/v1/cd/info" && cd_info) return http_reply(200, *cd_info);
      if (r.target.starts_with("/api/v1/lua/tw_load_state?")) {
        if (!load_reply) return http_reply(404, "");
        // Any other reply stands for a refused load, which leaves the game in the chunk it was in.
        if (*load_reply == "ok") arrive();
        return http_reply(200, *load_reply);
      }
      if (r.target == "/api/v1/state-raw") {
        if (!state_raw) return http_reply(404, "");
        arrive();
        return http_reply(200, "");
      }
      if (r.method == "POST" && r.target == "/api/v1/execution-flow?function=resume") {
        // The game's own state is changed under its mutex, here as in arrive() and in the tests.
        const std::lock_guard lock(game.mutex);
        game.running = true;
        return http_reply(200, "");
      }
      return inner(r);
    };
  }
  void arrive() {
    const std::lock_guard lock(game.mutex);
    // A game without field text has no script to report it, and a load doesn't make one appear.
    if (game.field) game.field = field_after;
  }
};

std::string info_of(std::uint32_t sectors) {
  // The reverse of redux_image_sectors: 330,000 sectors plus 150 are 330,150 frames, at 75 a
  // second 4,402 seconds, so 73:22:00. The doubled braces in the format are literal ones.
  const std::uint32_t lba = sectors + 150;
  return fmt::format(R"({{"iso":{{"TD":[{{"m":{},"s":{},"f":{}}}]}},"id":"SLUS00811","label":"X"}})", lba / 75 / 60,
                     lba / 75 % 60, lba % 75);
}

TEST(ReduxBaseStateTest, ImageSizeTexts) {
  EXPECT_EQ(image_size_text(std::nullopt), "an image");
  EXPECT_EQ(image_size_text(330'000), "330,000 sectors");
  // 999 and 1000 lie on either side of the first comma.
  EXPECT_EQ(image_size_text(999), "999 sectors");
  EXPECT_EQ(image_size_text(1000), "1,000 sectors");
  EXPECT_EQ(image_size_text(0), "0 sectors");
  // The largest count the type holds, with ten digits and a first group of one.
  EXPECT_EQ(image_size_text(4'294'967'295u), "4,294,967,295 sectors");
}

TEST(ReduxBaseStateTest, ClassifiesTheImageReduxRuns) {
  // The mounted base's retail disc has this EXE in every case. What varies is the EXE and size
  // Redux reports and which EXE is passed as the base's.
  const core::Bytes retail = exe_bytes(1);
  const core::Bytes own = exe_bytes(2);
  const std::string retail_text =
      "Redux runs the retail disc, not moon@1's image. The state holds the base's code and RAM, which would read "
      "retail's files.";
  struct Case {
    const char* what;
    std::optional<core::Bytes> running_exe;  // none: no such file
    bool plain_name;                         // found only without ";1"
    std::optional<std::uint32_t> sectors;
    bool base_keeps_retail_exe;
    ImageCheck want;
  };
  // The last two cases differ only in size: the base kept the retail EXE, so 300,000 sectors must
  // read as retail and 330,000 as the base. The case without a size shows that an unknown count
  // still passes as a build.
  const std::vector<Case> cases{
      {"no exe", std::nullopt, false, kBaseSectors, false,
       {"other", kBaseSectors, kBaseSectors, "Redux's disc has no SLUS_008.11."}},
      {"retail", retail, false, kRetailSectors, false, {"retail", kRetailSectors, kBaseSectors, retail_text}},
      {"another exe", exe_bytes(3), true, 5, false,
       {"other", 5, kBaseSectors,
        "Redux runs 5 sectors whose EXE isn't moon@1's (another base, or a build that changed the EXE). The state's "
        "code and file table wouldn't match its files."}},
      {"base", own, false, kBaseSectors, false,
       {"base", kBaseSectors, kBaseSectors, "Redux runs moon@1's image (330,000 sectors)."}},
      {"build", own, true, 340'000, false,
       {"build", 340'000, kBaseSectors, "Redux runs 340,000 sectors with moon@1's EXE: a build on the base."}},
      {"no size", own, false, std::nullopt, false,
       {"build", std::nullopt, kBaseSectors, "Redux runs an image with moon@1's EXE: a build on the base."}},
      {"retail exe kept, retail size", retail, false, kRetailSectors, true,
       {"retail", kRetailSectors, kBaseSectors, retail_text}},
      {"retail exe kept, base size", retail, false, kBaseSectors, true,
       {"base", kBaseSectors, kBaseSectors, "Redux runs moon@1's image (330,000 sectors)."}},
  };
  for (const Case& c : cases) {
    core::testing::TempDir dir;
    const state::MountedBase base = moon_base(dir, retail, std::nullopt);
    StateGame g;
    // Info without an "iso" part yields no sector count, which is how a missing size reaches the
    // classifier.
    g.cd_info = c.sectors ? info_of(*c.sectors) : R"({"id":"SLUS00811","label":"X"})";
    // The bare name makes the first request, the one with ";1", miss, so the second one is covered
    // as well.
    if (c.running_exe) g.game.files.emplace_back(c.plain_name ? "SLUS_008.11" : "SLUS_008.11;1", *c.running_exe);
    FakeRedux fake(g.handler());
    forget_redux_addresses(fake.port());
    // The base's EXE is an argument of its own, so the flag swaps just this and leaves the mounted
    // base alone.
    auto check = check_redux_image(fake.port(), base, c.base_keeps_retail_exe ? retail : own);
    ASSERT_TRUE(check) << c.what << ": " << check.error().message;
    EXPECT_EQ(*check, c.want) << c.what;
  }
}

TEST(ReduxBaseStateTest, LoadsTheBootStateAndWaitsForItsChunk) {
  const core::Bytes retail = exe_bytes(1);
  const core::Bytes own = exe_bytes(2);
  const core::Bytes state = chunk_state(39);
  // The chunk arrives at once; the limit only bounds a broken run.
  const ArrivalWait patient{std::chrono::milliseconds(1), std::chrono::minutes(1)};
  struct Case {
    const char* what;
    std::optional<std::string> load_reply;
    bool state_raw;
    bool running;
    std::string route;
  };
  // The second case also starts paused, so it covers both the fallback to the upload and the
  // resume.
  for (const Case& c : std::vector<Case>{{"script", "ok", true, true, "lua"},
                                         {"raw upload", std::nullopt, true, false, "state-raw"}}) {
    core::testing::TempDir dir;
    const state::MountedBase base = moon_base(dir, retail, state);
    StateGame g;
    g.cd_info = info_of(kBaseSectors);
    g.game.files.emplace_back("SLUS_008.11;1", own);
    // The game starts in chunk 12, so a reported 39 can only come from the load.
    g.game.field = "12 12,65535,65535,65535 1,0,0,0 0 0 1";
    g.game.running = c.running;
    g.load_reply = c.load_reply;
    g.state_raw = c.state_raw;
    FakeRedux fake(g.handler());
    forget_redux_addresses(fake.port());
    auto load = load_base_state_into_redux(fake.port(), base, own, false, patient);
    ASSERT_TRUE(load) << c.what << ": " << load.error().message;
    EXPECT_EQ(load->route, c.route) << c.what;
    EXPECT_EQ(load->image.kind, "base");
    EXPECT_EQ(load->chunk, 39u);
    EXPECT_TRUE(load->verified);
    // The state's bytes, uncompressed, beside the base's image.
    EXPECT_EQ(core::testing::file_bytes(dir / "boot-state.raw"), state) << c.what;
    std::size_t resumes = 0, uploads = 0;
    for (const auto& r : fake.requests()) {
      // The comparison adds 0 or 1. A game that was running must get no resume request, a paused
      // one exactly one.
      resumes += r.target == "/api/v1/execution-flow?function=resume";
      if (r.target == "/api/v1/state-raw") {
        ++uploads;
        EXPECT_EQ(r.body, state);
      }
    }
    EXPECT_EQ(resumes, c.running ? 0u : 1u) << c.what;
    // The upload is used only when the handler is absent; with a handler the bytes must not be
    // sent as well.
    EXPECT_EQ(uploads, c.load_reply ? 0u : 1u) << c.what;
  }
}

TEST(ReduxBaseStateTest, LoadRefusalsAndShortWaits) {
  const core::Bytes retail = exe_bytes(1);
  const core::Bytes own = exe_bytes(2);
  // Short only where the game never reaches the chunk; else a minute at most.
  const ArrivalWait quick{std::chrono::milliseconds(1), std::chrono::milliseconds(50)};
  const ArrivalWait patient{std::chrono::milliseconds(1), std::chrono::minutes(1)};
  // One directory and one fake serve all the steps below, so their order matters: the check for no
  // requests and the one for no boot-state.raw hold only before the later loads.
  core::testing::TempDir dir;
  const state::MountedBase with_state = moon_base(dir, retail, chunk_state(39));
  StateGame g;
  g.cd_info = info_of(kRetailSectors);
  g.game.files.emplace_back("SLUS_008.11;1", retail);
  FakeRedux fake(g.handler());
  forget_redux_addresses(fake.port());
  const Port port = fake.port();

  // No boot state: refused before Redux is asked anything.
  core::testing::TempDir empty;
  const state::MountedBase without = moon_base(empty, retail, std::nullopt);
  EXPECT_EQ(load_base_state_into_redux(port, without, own, false, quick).error(),
            (core::CommandError{"BASE_NO_SAVESTATE", "moon@1 doesn't ship a boot save state."}));
  // Shows that the base's state is looked up before the first request.
  EXPECT_TRUE(fake.requests().empty());

  // A named file that is missing.
  std::filesystem::remove(dir / "boot.sav");
  auto missing = load_base_state_into_redux(port, with_state, own, false, quick);
  EXPECT_EQ(missing.error().code, "BASE_IO");
  EXPECT_TRUE(missing.error().message.starts_with("boot.sav: ")) << missing.error().message;
  ASSERT_TRUE(core::disc::write_file_atomic(dir / "boot.sav", chunk_state(39)));

  // The retail disc: refused unless forced.
  auto retail_run = load_base_state_into_redux(port, with_state, own, false, quick);
  EXPECT_EQ(retail_run.error(),
            (core::CommandError{
                "EMU_IMAGE_MISMATCH",
                "Redux runs the retail disc, not moon@1's image. The state holds the base's code and RAM, which "
                "would read retail's files. Open " +
                    (dir / "base.cue").string() + " in Redux first."}));
  // The refusal has to come before the state is written.
  EXPECT_FALSE(std::filesystem::exists(dir / "boot-state.raw"));
  // Forcing skips the refusal but not the classification, so the result still says retail.
  auto forced = load_base_state_into_redux(port, with_state, own, true, patient);
  ASSERT_TRUE(forced) << forced.error().message;
  EXPECT_EQ(forced->image.kind, "retail");
  EXPECT_TRUE(forced->verified);

  // The game never reaches the state's chunk: the last chunk seen.
  g.field_after = "12 12,65535,65535,65535 1,0,0,0 0 0 1";
  // A wait that runs out is a result and not an error: the load succeeds unverified, with the
  // chunk the game is stuck in.
  auto stuck = load_base_state_into_redux(port, with_state, own, true, quick);
  ASSERT_TRUE(stuck) << stuck.error().message;
  EXPECT_FALSE(stuck->verified);
  EXPECT_EQ(stuck->chunk, 12u);

  // The handler can't open the file; neither handler nor upload exists.
  g.load_reply = "no";
  EXPECT_EQ(load_base_state_into_redux(port, with_state, own, true, quick).error(),
            (core::CommandError{"EMU_STATE_FILE",
                                "PCSX-Redux couldn't open " + (dir / "boot-state.raw").string() + "."}));
  // Both routes answer 404 now, the only way to reach EMU_NO_STATE_RAW.
  g.load_reply = std::nullopt;
  g.state_raw = false;
  EXPECT_EQ(load_base_state_into_redux(port, with_state, own, true, quick).error().code, "EMU_NO_STATE_RAW");

  // Without the script the wait ends at once with no chunk.
  g.state_raw = true;
  {
    const std::lock_guard lock(g.game.mutex);
    g.game.field = std::nullopt;
  }
  // The default limit of five seconds costs nothing here, because the first empty field reply ends
  // the wait. The handler is still absent, hence the upload route.
  auto blind = load_base_state_into_redux(port, with_state, own, true, ArrivalWait{});
  ASSERT_TRUE(blind) << blind.error().message;
  EXPECT_EQ(blind->route, "state-raw");
  EXPECT_EQ(blind->chunk, std::nullopt);
  EXPECT_FALSE(blind->verified);
}

}  // namespace
}  // namespace tw::editor::redux
