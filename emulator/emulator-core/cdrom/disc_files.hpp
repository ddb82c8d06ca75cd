#pragma once
// The small ISO 9660 reader the disc boot uses to read SYSTEM.CNF and the
// boot executable straight from a `Disc`, and the normalisation of disc paths
// that the cdrom file device applies to the paths games open. Nothing is
// cached; every failure is a `BootError` value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "emulator-core/cdrom/disc.hpp"

namespace corvane {

// The failure of a disc boot; the lookup here produces the first seven kinds.
struct BootError {
    enum class Kind : std::uint8_t {
        MissingPrimaryVolumeDescriptor,
        BadPrimaryVolumeDescriptor,
        BadRootDirectoryRecord,
        DirectoryExtentUnreadable,
        BadDirectoryRecord,
        FileNotFound,
        NotDirectory,
        MissingBootPath,
        Exe,
    };
    Kind kind = Kind::FileNotFound;
    std::string text;             // FileNotFound, NotDirectory
    std::uint32_t extent_lba = 0;  // DirectoryExtentUnreadable
    std::uint32_t size = 0;        // DirectoryExtentUnreadable
    ExeError exe{};               // Exe

    friend bool operator==(const BootError&, const BootError&) = default;
};

// The debug form callers print after "the disc didn't boot: ", such as
// FileNotFound("cdrom:\\X") or DirectoryExtentUnreadable { extent_lba: 23, size: 2048 }.
[[nodiscard]] std::string boot_error_debug(const BootError& e);

struct DiscFile {
    std::uint32_t lba = 0;
    std::uint32_t size = 0;
    friend bool operator==(const DiscFile&, const DiscFile&) = default;
};

struct DirectoryEntry {
    std::uint32_t lba = 0;
    std::uint32_t size = 0;
    std::uint8_t flags = 0;  // bit 1: a directory
    friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// Bytes decoded as UTF-8 with invalid sequences replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view s);
// The text without Unicode white space at either end.
[[nodiscard]] std::string_view trim_space(std::string_view s);

// Components, upper-case, each ending in a version (";1" unless it had one).
[[nodiscard]] std::vector<std::string> normalise_disc_path(std::string_view path);

[[nodiscard]] std::expected<DiscFile, BootError> find_disc_file(const Disc& disc, std::string_view path);
// Nothing when the directory has no such name.
[[nodiscard]] std::expected<std::optional<DirectoryEntry>, BootError> find_directory_entry(const Disc& disc,
                                                                                       std::uint32_t dir_lba,
                                                                                       std::uint32_t dir_size,
                                                                                       std::string_view component);
// Exactly `size` bytes of user data from `lba` on.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, BootError> read_extent(const Disc& disc, std::uint32_t lba,
                                                                            std::uint32_t size);

}  // namespace corvane
