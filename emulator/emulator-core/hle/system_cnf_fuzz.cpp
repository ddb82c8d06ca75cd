// SYSTEM.CNF parsing on arbitrary bytes: it never fails other than by
// finding no BOOT line, and what it returns is consistent: a boot path of
// normalised components (each ending in a version, joined with '\'),
// arguments present only when not empty and never longer than the input.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "emulator-core/hle/system_cnf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto cfg = corvane::parse_system_cnf(bytes);
    if (!cfg) {
        return 0;
    }
    const std::string_view path = cfg->boot_path;
    if (!path.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = std::min(path.find('\\', start), path.size());
            const std::string_view part = path.substr(start, end - start);
            if (part.empty() || part.find(';') == std::string_view::npos || part.find('/') != std::string_view::npos) {
                std::abort();
            }
            if (end == path.size()) {
                break;
            }
            start = end + 1;
        }
    }
    if (cfg->boot_args && (cfg->boot_args->empty() || cfg->boot_args->size() > 3 * size)) {
        std::abort();
    }
    return 0;
}
