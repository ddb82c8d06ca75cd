// Any argument list (NUL-separated): the walk refuses with a message or
// gives options whose values lie in their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) args.clear();
  const bool host = any_argument_is(args, {"--host"});
  (void)find_settings_path(args);
  auto o = parse_options(args, default_options(host, default_view_settings(host)));
  if (!o) {
    if (o.error().empty()) std::abort();
    return 0;
  }
  if (o->scale < 1 || o->scale > 7 || !(o->window_width >= 200) || !(o->window_height >= 150)) std::abort();
  if (!(o->view.distance >= 1.0 && o->view.distance <= 4.0) || o->view.aspect >= kAspectPresets.size()) std::abort();
  return 0;
}
