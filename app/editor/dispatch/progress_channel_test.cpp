#include "editor/dispatch/progress_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/shell/test_page.hpp"

namespace tw::editor::dispatch {
namespace {

namespace progress = core::progress;
using testing::TestLink;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string progress_json(std::uint64_t step, std::uint64_t done) {
  return download_event_json(progress::Progress{step, done, 100, std::nullopt});
}

TEST(ProgressChannel, RecordsAreCoalescedPerChannelAndNothingIsReordered) {
  auto inner = std::make_shared<TestLink>();
  Clock::time_point now{};
  auto link = std::make_shared<CoalescingLink>(inner, [&] { return now; });
  progress::ProgressSink sink = channel_sink(shell::Channel(link, 1));
  auto at = [&](int ms) { now = Clock::time_point{} + milliseconds(ms); };

  at(0);
  sink(progress::Started{"Job", {"a", "b"}});
  sink(progress::Progress{0, 1, 100, std::nullopt});  // the first value goes out
  at(10);
  sink(progress::Progress{0, 2, 100, std::nullopt});  // held, then replaced
  at(20);
  sink(progress::Progress{0, 3, 100, std::nullopt});
  at(50);
  sink(progress::Progress{0, 4, 100, std::nullopt});  // an interval after the last one sent
  at(60);
  sink(progress::Progress{0, 5, 100, std::nullopt});  // held: goes out before the step
  at(61);
  sink(progress::StepDone{0, "done"});
  at(62);
  link->channel_json(2, progress_json(9, 1));  // another channel has its own pace
  link->channel_json(2, progress_json(9, 2));
  sink(progress::Progress{1, 6, 100, std::nullopt});  // held: the last value went out 12 ms ago
  link->channel_json(1, R"({"kind":"progressive"})");  // not a progress record
  at(200);
  link->channel_json(1, R"({"kind":"progress","downloaded":7,"total":null})");  // raw progress text coalesces too
  at(201);
  sink(progress::Progress{1, 8, 100, std::nullopt});
  link->resolve(3, "null");  // the answer follows what was held

  EXPECT_EQ(inner->channel_messages(1),
            (std::vector<std::string>{download_event_json(progress::Started{"Job", {"a", "b"}}), progress_json(0, 1),
                                      progress_json(0, 4), progress_json(0, 5),
                                      download_event_json(progress::StepDone{0, "done"}), progress_json(1, 6),
                                      R"({"kind":"progressive"})", R"({"kind":"progress","downloaded":7,"total":null})",
                                      progress_json(1, 8)}));
  // The answer sent every channel's held value first.
  EXPECT_EQ(inner->channel_messages(2), (std::vector<std::string>{progress_json(9, 1), progress_json(9, 2)}));
  ASSERT_TRUE(inner->answer(3).has_value());

  // A held value goes out on its own once its interval has passed.
  at(300);
  sink(progress::Progress{2, 1, 100, std::nullopt});
  sink(progress::Progress{2, 2, 100, std::nullopt});
  at(320);
  EXPECT_TRUE(link->send_due());
  EXPECT_EQ(inner->channel_messages(1).back(), progress_json(2, 1));
  at(350);
  EXPECT_FALSE(link->send_due());
  EXPECT_EQ(inner->channel_messages(1).back(), progress_json(2, 2));

  // The last holder gone, the held value goes out.
  sink(progress::Progress{2, 3, 100, std::nullopt});
  EXPECT_EQ(inner->channel_messages(1).back(), progress_json(2, 2));
  sink = nullptr;
  link.reset();
  EXPECT_EQ(inner->channel_messages(1).back(), progress_json(2, 3));
}

// A job that goes quiet after a held value still shows it: the timer sends it
// without another record to carry it.
TEST(ProgressChannel, AHeldValueGoesOutWhenTheJobGoesQuiet) {
  auto inner = std::make_shared<TestLink>();
  auto link = std::make_shared<CoalescingLink>(inner);
  const progress::ProgressSink sink = channel_sink(shell::Channel(link, 4));
  for (std::uint64_t i = 1; i <= 1000; ++i) sink(progress::Progress{0, i, 1000, std::nullopt});
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (inner->channel_messages(4).back() != download_event_json(progress::Progress{0, 1000, 1000, std::nullopt}) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(inner->channel_messages(4).back(), download_event_json(progress::Progress{0, 1000, 1000, std::nullopt}));
  EXPECT_LT(inner->channel_messages(4).size(), 100u);
}

TEST(ProgressChannel, ProgressRecordsAreKnownByKind) {
  EXPECT_TRUE(is_progress_record(R"({"kind":"progress","step":1})"));
  EXPECT_TRUE(is_progress_record(R"({"kind":"progress"})"));
  for (const char* other : {R"({"kind":"progressive"})", R"({"kind":"stepDone","step":1})", R"({"kind":"finished"})",
                            R"({"n":1,"kind":"progress"})", "", R"({"kind":"progress")"}) {
    EXPECT_FALSE(is_progress_record(other)) << other;
  }
}

// Through the real transport: a job reporting two million values sends a
// bounded number of records, keeps its steps, last values and final record in
// order, and another call on the same socket is answered while it runs.
TEST(ProgressChannel, AFloodingJobLeavesTheSocketFreeForOtherCalls) {
  constexpr std::uint64_t kValues = 1'000'000;
  std::mutex mutex;
  std::condition_variable pinged_cv;
  bool pinged = false;

  auto table = std::make_shared<CommandTable>();
  table->add_async(
      "test_flood",
      [&](CallContext& ctx, shell::Channel on_event) -> core::CommandResult<std::string> {
        const progress::ProgressSink sink = channel_sink(std::move(on_event));
        sink(progress::Started{"Flood", {"one", "two"}});
        auto heavy = ctx.blocking([&] {
          for (std::uint64_t i = 1; i <= kValues; ++i) sink(progress::Progress{0, i, kValues, std::string("reading")});
          sink(progress::StepDone{0, "one"});
          std::unique_lock lock(mutex);
          const bool ok = pinged_cv.wait_for(lock, std::chrono::minutes(1), [&] { return pinged; });
          lock.unlock();
          for (std::uint64_t i = 1; i <= kValues; ++i) sink(progress::Progress{1, i, kValues, std::nullopt});
          sink(progress::StepDone{1, "two"});
          return ok;
        });
        sink(progress::Finished{});
        if (!heavy || !*heavy) return std::string("no ping came");
        return std::string("flooded");
      },
      channel("onEvent"));
  table->add_inline("test_ping", [&](CallContext&) {
    {
      std::lock_guard lock(mutex);
      pinged = true;
    }
    pinged_cv.notify_all();
    return std::string("pong");
  });

  auto started = shell::Server::start({});
  ASSERT_TRUE(started.has_value()) << started.error();
  std::unique_ptr<shell::Server> server = std::move(*started);
  server->set_command_handler(make_dispatcher(table, std::make_shared<App>()));
  auto page = shell::testing::Page::open(*server);
  ASSERT_NE(page, nullptr);
  page->call(1, "test_flood", {{"onEvent", {{"__channel", 7}}}});
  page->call(2, "test_ping");

  // Far fewer records than values come; a flood of them would hold the
  // answers back behind it and stop this loop.
  constexpr std::size_t kMaxMessages = 5000;
  std::vector<nlohmann::json> records;
  std::optional<std::size_t> ping_after;  // channel records before the ping's answer
  std::optional<nlohmann::json> flood_answer;
  for (std::size_t n = 0; n < kMaxMessages && !flood_answer; ++n) {
    const nlohmann::json m = page->next_json();
    if (m["type"] == "channel") {
      ASSERT_EQ(m["channel"], 7);
      records.push_back(m["message"]);
    } else if (m["id"] == 2) {
      EXPECT_EQ(m["value"], "pong");
      ping_after = records.size();
    } else {
      ASSERT_EQ(m["id"], 1);
      flood_answer = m;
    }
  }
  ASSERT_TRUE(flood_answer.has_value()) << "more than " << kMaxMessages << " messages before the job's answer";
  EXPECT_EQ((*flood_answer)["value"], "flooded");
  ASSERT_TRUE(ping_after.has_value());

  // Started first, finished last; within a step the values rise and the
  // last one sent is the last one made; each step's record follows its values.
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records.front()["kind"], "started");
  EXPECT_EQ(records.back(), (nlohmann::json{{"kind", "finished"}}));
  std::vector<std::uint64_t> last_value{0, 0};
  std::size_t progress_records = 0;
  std::uint64_t steps_done = 0;
  for (std::size_t i = 1; i + 1 < records.size(); ++i) {
    const nlohmann::json& r = records[i];
    if (r["kind"] == "progress") {
      ++progress_records;
      const auto step = r["step"].get<std::uint64_t>();
      ASSERT_EQ(step, steps_done) << "a value after its step ended";
      EXPECT_GT(r["done"].get<std::uint64_t>(), last_value[step]);
      last_value[step] = r["done"].get<std::uint64_t>();
    } else {
      ASSERT_EQ(r["kind"], "stepDone");
      EXPECT_EQ(r["step"].get<std::uint64_t>(), steps_done);
      EXPECT_EQ(last_value[steps_done], kValues) << "the step's last value was lost";
      ++steps_done;
    }
  }
  EXPECT_EQ(steps_done, 2u);
  EXPECT_LT(progress_records, 2000u);
}

}  // namespace
}  // namespace tw::editor::dispatch
