// Latency of one agent call over loopback: `tools/call` of get_reference and
// of get_enemy (a cheap body over the game tables of a built disc, cache
// warm), each on a new connection as clients send them, against an HTTP echo
// served by the same accept loop, request reader and answer writer in the
// same run. Prints p50 and p99 of each and their ratios to the echo (goal: at
// most 1.5 each). Then get_story's overview of 49 story packs (a heavy body,
// graph cached): its HTTP time less the same body called in process, over
// the echo (goal: at most 1.5). And get_area (a cheap body: one chunk's
// roster and triggers, world cache warm) over the echo (goal: at most 1.5).
// And check_design with camera (a heavy body: the house built and checked,
// the field camera traced over its cached scene) on a village chunk: its
// HTTP time less the same body in process, over the echo of its own
// interleaved loop (goal: at most 1.5).
//
// That body is timed where it runs, inside each call, and the overhead is
// taken call by call. On a shared machine a thread can run half as fast
// again as another for a while, and the p50 of a body of a millisecond
// timed on another thread can fall on either side of that step: the
// difference swings by more than the overhead itself. The body's p50 on the
// connection threads is printed beside its p50 on the bench's own thread,
// so a connection thread that runs it slower still shows.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_timing.hpp"
#include "editor/commands/world/area_tools.hpp"
#include "editor/commands/gamedata/data_tools.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/houses/house_tools.hpp"
#include "editor/commands/story/story_tools.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/story_packs.hpp"

using namespace tw::editor::mcp;

namespace {

using Server = tw::editor::mcp::testing::FixtureServer;

// Sends one request on a new connection and reads the answer to its close.
std::string exchange(std::uint16_t port, std::string_view request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) std::abort();
    if (n == 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// check_design timed where it runs: the last call's microseconds.
std::atomic<double> last_design_body_us{0};
tw::core::CommandResult<ToolOutput> timed_check_design(tw::editor::dispatch::App& app,
                                                      const tw::core::json::Value& arguments) {
  const auto start = std::chrono::steady_clock::now();
  auto out = tw::editor::commands::check_design_tool(app, arguments);
  last_design_body_us.store(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  return out;
}

double percentile(std::vector<double> us, double p) {
  std::sort(us.begin(), us.end());
  return us[static_cast<std::size_t>(p * static_cast<double>(us.size() - 1) + 0.5)];
}

}  // namespace

int main() {
  testing::Fixture f;
  f.app->events = tw::editor::shell::EventSink([](std::string_view, std::string_view) {});

  // A disc with every game table, for get_enemy.
  tw::core::testing::DiscBuilder builder;
  tw::core::testing::GameTablesSet tables = tw::core::testing::full_game_tables_set();
  tw::core::Bytes& ovr2 = tables.files.at("ovr/2");
  tw::core::store_u16le(ovr2.data() + tw::core::container::kChunkPackTableOffset, 1);
  tw::core::store_u16le(ovr2.data() + tw::core::container::kChunkPackTableOffset + 2, 7);
  tables.apply(builder);
  // And story packs npc/0 to npc/49 (but 17, which has none), for get_story:
  // each actor sets a flag the next one is placed by.
  namespace ct = tw::core::testing;
  for (std::uint16_t pack = 0; pack <= 49; ++pack) {
    if (pack == 17) continue;
    ct::StoryPackPlan plan;
    for (std::uint16_t a = 0; a < 8; ++a) {
      const auto flag = static_cast<std::uint16_t>(0x100 + (pack * 8 + a) % 0x100);
      plan.programs.push_back(ct::flag_ops_program({{ct::kStoryIfFlag, 0x050}, {ct::kStorySet, flag}}));
      plan.ladder_conditions.push_back({static_cast<std::uint16_t>(flag - 1)});
    }
    builder.file("npc/" + std::to_string(pack), ct::story_pack(plan));
  }
  // And chunk 1, served by npc/7 through ovr/2's chunk-to-pack table, for get_area.
  builder.chunk(1, ct::walk_layer_chunk(ct::height_layer(-100)));
  // And the village chunk 78, a ground quad and a box, for check_design.
  builder.chunk(78, tw::core::edit::encode_chunk(ct::house_village_chunk()).value());
  const tw::core::testing::BuiltDisc built = builder.build();
  f.files->set_disc(tw::core::testing::open_built_disc(built));
  f.app->states.manage(std::make_shared<tw::editor::commands::GameDataCache>());
  f.app->states.manage(std::make_shared<tw::editor::commands::StoryCache>());
  f.app->states.manage(std::make_shared<tw::editor::world::WorldCache>());
  tw::editor::commands::register_data_tools();
  tw::editor::commands::register_area_tools();
  tw::editor::commands::register_story_tools();
  tw::editor::commands::register_house_tools();
  set_tool_body("check_design", &timed_check_design);

  Server mcp(f);
  ListenerOptions echo_options;
  echo_options.answer = [](const HttpRequest& request) { return HttpAnswer{200, "OK", {}, request.body}; };
  Server echo(f, 0, echo_options);

  const std::string body =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_reference","arguments":{"topic":"text_markup"}}})";
  // Every call goes on one session, as a client's do after initialize.
  auto request_to = [session = std::string(f.hold_session())](const std::string& body, std::uint16_t port) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nMcp-Session-Id: " + session +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string call = request_to(body, mcp.port());
  const std::string echoed = request_to(body, echo.port());
  const std::string enemy_body =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_enemy","arguments":{"index":40}}})";
  const std::string enemy_call = request_to(enemy_body, mcp.port());
  const std::string story_body =
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_story","arguments":{}}})";
  const std::string story_call = request_to(story_body, mcp.port());
  const std::string area_body =
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"get_area","arguments":{"chunk":1}}})";
  const std::string area_call = request_to(area_body, mcp.port());

  // The cottage preset.
  namespace house = tw::core::house;
  const std::vector<house::HousePreset> presets = house::build_house_presets();
  const auto cottage = std::ranges::find(presets, std::string_view("cottage"), &house::HousePreset::id);
  if (cottage == presets.end()) std::abort();
  const std::string design_arguments =
      R"({"camera":true,"design":)" + tw::core::json::to_text(house::house_design_to_value(cottage->design)) + "}";
  const std::string design_body =
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"check_design","arguments":)" +
      design_arguments + "}}";
  const std::string design_call = request_to(design_body, mcp.port());

  std::size_t answer_bytes = 0;
  auto timed = [](auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  auto call_once = [&] {
    std::string a = exchange(mcp.port(), call);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || a.find(R"("isError":false)") == std::string::npos) {
      std::fprintf(stderr, "get_reference: %s\n", a.c_str());
      std::abort();
    }
    answer_bytes = a.size();
  };
  std::size_t enemy_bytes = 0;
  auto enemy_once = [&] {
    std::string a = exchange(mcp.port(), enemy_call);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || a.find(R"("isError":false)") == std::string::npos) std::abort();
    enemy_bytes = a.size();
  };
  std::size_t story_bytes = 0;
  auto story_once = [&] {
    std::string a = exchange(mcp.port(), story_call);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || a.find(R"("isError":false)") == std::string::npos) std::abort();
    story_bytes = a.size();
  };
  std::size_t area_bytes = 0;
  auto area_once = [&] {
    std::string a = exchange(mcp.port(), area_call);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || a.find(R"(\"roster\")") == std::string::npos ||
        a.find(R"("isError":false)") == std::string::npos) {
      std::fprintf(stderr, "get_area: %s\n", a.c_str());
      std::abort();
    }
    area_bytes = a.size();
  };
  const tw::core::json::Value no_arguments = tw::core::json::Object();
  auto story_in_process = [&] {
    auto story = tw::editor::commands::get_story_tool(*f.app, no_arguments);
    if (!story) {
      std::fprintf(stderr, "get_story: %s\n", story.error().message.c_str());
      std::abort();
    }
  };
  const tw::core::json::Value area_arguments = *tw::core::json::parse(R"({"chunk":1})");
  auto area_in_process = [&] {
    if (!tw::editor::commands::get_area_tool(*f.app, area_arguments)) std::abort();
  };
  std::size_t design_bytes = 0;
  auto design_once = [&] {
    std::string a = exchange(mcp.port(), design_call);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || a.find(R"(\"camera\")") == std::string::npos ||
        a.find(R"("isError":false)") == std::string::npos) {
      std::fprintf(stderr, "check_design: %s\n", a.c_str());
      std::abort();
    }
    design_bytes = a.size();
  };
  const tw::core::json::Value design_value = *tw::core::json::parse(design_arguments);
  auto design_in_process = [&] {
    if (!tw::editor::commands::check_design_tool(*f.app, design_value)) std::abort();
  };
  auto echo_once = [&] {
    std::string a = exchange(echo.port(), echoed);
    if (!a.starts_with("HTTP/1.1 200 OK\r\n") || !a.ends_with(body)) std::abort();
  };

  // Interleaved, so both see the same machine.
  const int kWarmUp = tw::bench::sized(200, 1);
  const int kRuns = tw::bench::rounds(4000);
  for (int i = 0; i < kWarmUp; ++i) {
    call_once();
    enemy_once();
    story_once();
    story_in_process();
    area_once();
    echo_once();
  }
  std::vector<double> call_us, enemy_us, story_us, story_body_us, area_us, area_body_us, echo_us;
  call_us.reserve(kRuns);
  enemy_us.reserve(kRuns);
  echo_us.reserve(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    call_us.push_back(timed(call_once));
    enemy_us.push_back(timed(enemy_once));
    story_us.push_back(timed(story_once));
    story_body_us.push_back(timed(story_in_process));
    area_us.push_back(timed(area_once));
    area_body_us.push_back(timed(area_in_process));
    echo_us.push_back(timed(echo_once));
  }

  // The heavy body takes milliseconds: fewer runs, with their own echo, the
  // three in a turning order so none always follows the same one.
  const int kHeavyWarmUp = tw::bench::sized(20, 1);
  const int kHeavyRuns = tw::bench::rounds(1000);
  for (int i = 0; i < kHeavyWarmUp; ++i) {
    design_once();
    design_in_process();
  }
  std::vector<double> design_us, design_body_us, design_served_us, design_over_us, heavy_echo_us;
  for (int i = 0; i < kHeavyRuns; ++i) {
    for (int step = 0; step < 3; ++step) {
      switch ((i + step) % 3) {
        case 0:
          design_us.push_back(timed(design_once));
          design_served_us.push_back(last_design_body_us.load());
          design_over_us.push_back(design_us.back() - design_served_us.back());
          break;
        case 1: design_body_us.push_back(timed(design_in_process)); break;
        default: heavy_echo_us.push_back(timed(echo_once)); break;
      }
    }
  }

  const double call50 = percentile(call_us, 0.50), call99 = percentile(call_us, 0.99);
  const double echo50 = percentile(echo_us, 0.50), echo99 = percentile(echo_us, 0.99);
  std::printf("tools/call get_reference  p50 %7.1f us  p99 %7.1f us  (%zu answer bytes, %d calls)\n", call50, call99,
              answer_bytes, kRuns);
  std::printf("HTTP echo, same loop      p50 %7.1f us  p99 %7.1f us  (%zu body bytes)\n", echo50, echo99, body.size());
  std::printf("ratio                     p50 %7.2f x   p99 %7.2f x   (goal: at most 1.5 each)\n", call50 / echo50,
              call99 / echo99);
  tw::bench::judge_goal(call50 / echo50 <= 1.5 && call99 / echo99 <= 1.5, "tools/call within 1.5 x the echo");
  const double enemy50 = percentile(enemy_us, 0.50), enemy99 = percentile(enemy_us, 0.99);
  std::printf("tools/call get_enemy      p50 %7.1f us  p99 %7.1f us  (%zu answer bytes)\n", enemy50, enemy99,
              enemy_bytes);
  std::printf("cheap R                   p50 %7.2f x   p99 %7.2f x   (goal: at most 1.5 each)\n", enemy50 / echo50,
              enemy99 / echo99);
  tw::bench::judge_goal(enemy50 / echo50 <= 1.5 && enemy99 / echo99 <= 1.5, "get_enemy within 1.5 x the echo");
  const double story50 = percentile(story_us, 0.50), story99 = percentile(story_us, 0.99);
  const double body50 = percentile(story_body_us, 0.50), body99 = percentile(story_body_us, 0.99);
  std::printf("tools/call get_story      p50 %7.1f us  p99 %7.1f us  (%zu answer bytes, 49 packs)\n", story50,
              story99, story_bytes);
  std::printf("get_story in process      p50 %7.1f us  p99 %7.1f us\n", body50, body99);
  std::printf("heavy overhead R          p50 %7.2f x   p99 %7.2f x   (goal: at most 1.5 each)\n",
              (story50 - body50) / echo50, (story99 - body99) / echo99);
  tw::bench::judge_goal((story50 - body50) / echo50 <= 1.5 && (story99 - body99) / echo99 <= 1.5, "story tool overhead within 1.5 x the echo");
  const double area50 = percentile(area_us, 0.50), area99 = percentile(area_us, 0.99);
  std::printf("tools/call get_area       p50 %7.1f us  p99 %7.1f us  (%zu answer bytes)\n", area50, area99, area_bytes);
  std::printf("get_area in process      p50 %7.1f us  p99 %7.1f us\n", percentile(area_body_us, 0.5),
              percentile(area_body_us, 0.99));
  std::printf("cheap R (get_area)        p50 %7.2f x   p99 %7.2f x   (goal: at most 1.5 each)\n", area50 / echo50,
              area99 / echo99);
  tw::bench::judge_goal(area50 / echo50 <= 1.5 && area99 / echo99 <= 1.5, "get_area within 1.5 x the echo");
  const double design50 = percentile(design_us, 0.50), design99 = percentile(design_us, 0.99);
  const double dbody50 = percentile(design_body_us, 0.50), dbody99 = percentile(design_body_us, 0.99);
  const double hecho50 = percentile(heavy_echo_us, 0.50);
  std::printf("tools/call check_design   p50 %7.1f us  p99 %7.1f us  (%zu answer bytes, camera, %d calls)\n", design50,
              design99, design_bytes, kHeavyRuns);
  std::printf("check_design in process   p50 %7.1f us  p99 %7.1f us\n", dbody50, dbody99);
  std::printf("  on connection threads   p50 %7.1f us  p99 %7.1f us\n", percentile(design_served_us, 0.50),
              percentile(design_served_us, 0.99));
  std::printf("HTTP echo, heavy loop     p50 %7.1f us\n", hecho50);
  std::printf("heavy overhead R (design) p50 %7.2f x   p99 %7.2f x   (goal: at most 1.5 each)\n",
              percentile(design_over_us, 0.50) / hecho50,
              percentile(design_over_us, 0.99) / percentile(heavy_echo_us, 0.99));
  tw::bench::judge_goal(percentile(design_over_us, 0.50) / hecho50 <= 1.5 && percentile(design_over_us, 0.99) / percentile(heavy_echo_us, 0.99) <= 1.5, "design tool overhead within 1.5 x the echo");
  return 0;
}
