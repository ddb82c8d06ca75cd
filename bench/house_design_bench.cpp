// House designs: the ten presets' pretty texts read by the design reader,
// against nlohmann::json::parse of the same bytes in the same run (goal: at
// most 1.5 times its time); then, per preset, the design check, the roof
// plan and the plan drawing against that read (goal: at most 3 times); the
// mesh build of the largest preset against reading its design (goal: at
// most 100 times), and the seal pass over the built house as a share of a
// 1/60 s frame (goal: at most a quarter).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_timing.hpp"
#include "tw-core/house/builder.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/synthetic_page_test.hpp"
#include "tw-core/kit/seal.hpp"
#include "tw-core/house/plan_svg.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/house/roof.hpp"

namespace {

namespace house = tw::core::house;

// Each figure below is the fastest of these rounds, so a round slowed by other load on the machine
// doesn't set the result.
const int kRounds = tw::bench::rounds(5);
// One pass over the presets is short, so a full run times 400 passes as one block and a smoke run
// a single one. The printed times divide this count out again.
const int kRepeats = tw::bench::sized(400, 1);

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // The texts are written once, before any clock starts, and both parsers read these same bytes.
  // texts[i] stays paired with presets[i]; the read-back check and the pick of the largest preset
  // rely on that order.
  const auto presets = house::build_house_presets();
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (const auto& p : presets) {
    std::string text;
    house::write_house_design_pretty(p.design, text, "  ");
    bytes += text.size();
    texts.push_back(std::move(text));
  }
  std::printf("%zu presets, %zu bytes of pretty text\n", texts.size(), bytes);

  // The bests start above any real time, so the first round replaces them.
  double best_read = 1e9, best_nlohmann = 1e9, best_work = 1e9;
  double best_checks = 1e9, best_roof = 1e9, best_svg = 1e9;
  // Every timed call adds something from its result here and the sum is used in the last printout,
  // so the compiler can't drop a call as having no effect.
  std::size_t sink = 0;
  bool same = true;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        auto d = house::parse_house_design_json(texts[i]);
        sink += d ? d->wings.size() : 0;
        // Only the first pass of the first round compares, so later rounds don't pay for it and
        // the minimum can come from one of them. A text that fails to parse counts as a
        // difference, and once false the flag stays false.
        if (round == 0 && r == 0) same = same && d && *d == presets[i].design;
      }
    }
    best_read = std::min(best_read, seconds_since(start));

    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (const auto& text : texts) sink += nlohmann::json::parse(text).size();
    }
    best_nlohmann = std::min(best_nlohmann, seconds_since(start));

    // Sums this round's check, roof and drawing times. best_work is the smallest such sum, not the
    // sum of the three separate bests, so the combined line can print more than the three lines
    // above it add up to.
    double work = 0;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (const auto& p : presets) sink += house::list_design_problems(p.design).size();
    }
    best_checks = std::min(best_checks, seconds_since(start));
    work += seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (const auto& p : presets) {
        // The module map is made anew inside the clock, so the roof figure includes it.
        const auto roof = house::plan_roof(p.design, house::map_wing_modules(p.design));
        sink += roof ? roof->size() : 0;
      }
    }
    best_roof = std::min(best_roof, seconds_since(start));
    work += seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (const auto& p : presets) sink += house::draw_plan_svg(p.design).size();
    }
    best_svg = std::min(best_svg, seconds_since(start));
    work += seconds_since(start);
    best_work = std::min(best_work, work);
  }
  // Presets handled in one round, the divisor for the per-preset figures: 400 repeats of ten
  // presets make 4000, so a round of 0.04 s prints as 10 us. The ratios need no divisor, since
  // both sides did the same number.
  const double reads = static_cast<double>(kRepeats) * static_cast<double>(texts.size());
  const double read_ratio = best_read / best_nlohmann;
  const double work_ratio = best_work / best_read;
  std::printf("design reader:          %.2f us a preset\n", best_read / reads * 1e6);
  std::printf("nlohmann::json::parse:  %.2f us a preset\n", best_nlohmann / reads * 1e6);
  std::printf("design check:           %.2f us a preset\n", best_checks / reads * 1e6);
  std::printf("roof plan:              %.2f us a preset\n", best_roof / reads * 1e6);
  std::printf("plan drawing:           %.2f us a preset\n", best_svg / reads * 1e6);
  std::printf("checks + roof + SVG:    %.2f us a preset\n", best_work / reads * 1e6);
  std::printf("read ratio: %.2fx nlohmann's parse (goal: at most 1.5x)\n", read_ratio);
  tw::bench::judge_goal(read_ratio <= 1.5, "design read within 1.5 x nlohmann's parse");
  std::printf("work ratio: %.2fx the read (goal: at most 3x)\n", work_ratio);
  tw::bench::judge_goal(work_ratio <= 3.0, "design work within 3 x the read");

  // The largest preset by polygons, built on a synthetic page.
  const house::StylePages pages = house::page_test::synthetic_pages();
  // The mesh decides which preset is largest, so each is built once, untimed. A preset that fails
  // to build is passed over, and on a tie the earlier one stays.
  std::size_t largest = 0, most = 0;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto built = house::build_house_mesh(presets[i].design, pages);
    if (built && built->prims.size() > most) most = built->prims.size(), largest = i;
  }
  const auto& design = presets[largest].design;
  const std::string& text = texts[largest];
  const int kBuilds = tw::bench::sized(40, 1);
  double best_build = 1e9, best_design_read = 1e9, best_seal = 1e9;
  bool built_ok = true;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kBuilds; ++r) {
      // This preset's read is timed again by itself, because best_read covers all presets together
      // and can't be set against one mesh build.
      auto d = house::parse_house_design_json(text);
      sink += d ? d->walls.size() : 0;
    }
    // Unlike the totals of the first loop, these bests are seconds for a single read or build.
    best_design_read = std::min(best_design_read, seconds_since(start) / kBuilds);
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kBuilds; ++r) {
      auto built = house::build_house_mesh(design, pages);
      built_ok = built_ok && built.has_value();
      sink += built ? built->prims.size() : 0;
    }
    best_build = std::min(best_build, seconds_since(start) / kBuilds);
    // The house to seal is built before the clock starts, and anew each round, so the figure holds
    // the seal pass alone and no round starts from a house that was already sealed.
    auto prefab = house::build_house_mesh(design, pages);
    if (!prefab) break;
    start = std::chrono::steady_clock::now();
    auto sealed = tw::core::kit::seal_prefab(*prefab, false);
    best_seal = std::min(best_seal, seconds_since(start));
    sink += sealed ? *sealed : 0;
  }
  const double mesh_ratio = best_build / best_design_read;
  // Seconds times 60 gives the share of a 1/60 s frame: a pass of 2 ms is 0.12, and the goal of
  // 0.25 is about 4.2 ms.
  const double seal_share = best_seal * 60.0;
  std::printf("%s: %zu polygons built in %.1f us, its design read in %.1f us\n", presets[largest].id.c_str(), most,
              best_build * 1e6, best_design_read * 1e6);
  std::printf("mesh build ratio %.1f (goal: at most 100)\n", mesh_ratio);
  tw::bench::judge_goal(mesh_ratio <= 100, "mesh build within 100 x");
  std::printf("seal %.3f of a frame (goal: at most 0.25)\n", seal_share);
  tw::bench::judge_goal(seal_share <= 0.25, "seal within a quarter of a frame");
  std::printf("read back %s (%zu)\n", same ? "exact" : "DIFFERS", sink & 1);
  // The status returned here depends on the designs reading back equal and the timed builds
  // succeeding; the ratios went to judge_goal.
  return same && built_ok ? 0 : 1;
}
