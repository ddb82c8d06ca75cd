#include "tw-core/edit/meshin/beside_file.hpp"

#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::core::edit::meshin {

std::expected<std::vector<std::uint8_t>, std::error_code> read_beside(const std::filesystem::path& folder,
                                                                      std::string_view name, std::uint64_t cap) {
  using platform::BeneathError;
  // Both slash kinds count as separators here, so a name written on another
  // system ("..\\x", "\\\\server\\share", "C:\\x") is judged as that system
  // would read it.
  if (name.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (name[0] == '/' || name[0] == '\\') return std::unexpected(make_error_code(BeneathError::outside));
  if (name.size() >= 2 && name[1] == ':') return std::unexpected(make_error_code(BeneathError::outside));
  std::string_view rest = name;
  for (;;) {
    auto cut = rest.find_first_of("/\\");
    if (rest.substr(0, cut) == "..") return std::unexpected(make_error_code(BeneathError::outside));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return platform::read_file_beneath(folder, std::filesystem::path(std::string(name)), cap);
}

}  // namespace tw::core::edit::meshin
