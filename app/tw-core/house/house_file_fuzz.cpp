// Any bytes as a saved house file: the head and the file readers never read
// outside the text, a file that reads has a head that reads with the same
// number and program, and its pretty text reads back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/house/house_file.hpp"

namespace {

namespace house = tw::core::house;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto head = house::parse_house_head_json(text);
  auto file = house::parse_house_file_json(text);
  if (!file) {
    check(!file.error().message.empty());
    return 0;
  }
  check(head.has_value());
  check(head->twhouse == file->twhouse && head->app == file->app);
  auto again = house::parse_house_file_json(house::write_house_file_pretty(*file));
  check(again && *again == *file);
  return 0;
}
