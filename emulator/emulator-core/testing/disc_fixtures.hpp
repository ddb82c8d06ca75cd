#pragma once
// Disc fixtures for the emulator's tests: raw Mode 2 images wrapped around
// 2048-byte ISO sectors (with the 150-sector pregap or starting at 00:02:00,
// XA audio sectors at chosen LBAs), an ISO volume made at test time by
// `xorriso -as mkisofs`, `iso-info` listings to check lookups against, and
// in-memory and not-ready sector sources. Header-only: this folder's .cpp
// files would join the machine's library.
//
// The emulator does not link the workbench's libraries (its test program
// links only emulator_core), so these builders live here rather than with
// the workbench's disc builders.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "emulator-core/cdrom/disc.hpp"
#include "emulator-core/common/types.hpp"

namespace corvane::testing {

inline std::uint8_t to_bcd(std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// One raw sector at absolute sector `abs` (LBA + 150): sync, BCD header,
// mode 2, subheader (file, channel, submode, coding, twice), then the payload
// from byte 24.
inline RawSectorBytes mode2_sector(std::uint32_t abs, std::span<const std::uint8_t> payload,
                                   std::uint8_t submode = 0x08, std::uint8_t file = 0, std::uint8_t channel = 0,
                                   std::uint8_t coding = 0) {
    RawSectorBytes s{};
    s[0] = 0x00;
    for (int i = 1; i <= 10; ++i) {
        s[static_cast<std::size_t>(i)] = 0xFF;
    }
    s[11] = 0x00;
    s[12] = to_bcd(abs / 4500);
    s[13] = to_bcd((abs / 75) % 60);
    s[14] = to_bcd(abs % 75);
    s[15] = 2;
    const std::array<std::uint8_t, 4> sub{file, channel, submode, coding};
    std::copy(sub.begin(), sub.end(), s.begin() + 16);
    std::copy(sub.begin(), sub.end(), s.begin() + 20);
    const std::size_t n = std::min<std::size_t>(payload.size(), kRawSectorBytes - 24);
    std::copy_n(payload.begin(), n, s.begin() + 24);
    return s;
}

struct Mode2Options {
    bool pregap = true;              // 150 leading sectors 00:00:00 .. 00:01:74
    std::set<std::uint32_t> xa_lbas;  // these LBAs become XA audio sectors
    std::uint32_t min_sectors = 0;   // pad with blank data sectors to this many LBAs
};

inline Mode2Options mode2(bool pregap, std::set<std::uint32_t> xa_lbas = {}) {
    Mode2Options o;
    o.pregap = pregap;
    o.xa_lbas = std::move(xa_lbas);
    return o;
}

// Wraps 2048-byte sectors (an ISO image) into a raw Mode 2 image.
inline std::vector<std::uint8_t> raw_mode2_image(const std::vector<std::uint8_t>& iso, const Mode2Options& o = {}) {
    const std::uint32_t user_sectors = static_cast<std::uint32_t>((iso.size() + 2047) / 2048);
    const std::uint32_t sectors = std::max(user_sectors, o.min_sectors);
    const std::uint32_t lead = o.pregap ? 150 : 0;
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{sectors + lead} * kRawSectorBytes);
    std::array<std::uint8_t, 2324> payload{};
    for (std::uint32_t i = 0; i < lead; ++i) {
        const RawSectorBytes s = mode2_sector(i, {});
        out.insert(out.end(), s.begin(), s.end());
    }
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        payload.fill(0);
        if (std::size_t{lba} * 2048 < iso.size()) {
            const std::size_t n = std::min<std::size_t>(2048, iso.size() - std::size_t{lba} * 2048);
            std::copy_n(iso.begin() + static_cast<std::ptrdiff_t>(std::size_t{lba} * 2048), n, payload.begin());
        }
        RawSectorBytes s{};
        if (o.xa_lbas.contains(lba)) {
            payload.fill(static_cast<std::uint8_t>(lba));
            s = mode2_sector(lba + 150, payload, 0x64, 1, 1, 0x00);
        } else {
            s = mode2_sector(lba + 150, std::span<const std::uint8_t>(payload.data(), 2048));
        }
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

inline std::shared_ptr<MemorySectorSource> memory_source(std::vector<std::uint8_t> bytes) {
    return std::make_shared<MemorySectorSource>(std::move(bytes));
}

// A source that says sectors from `ready_below` on are not there yet (as a
// source loading in the background would) and counts the reads it serves.
class NotReadySectorSource : public SectorSource {
public:
    explicit NotReadySectorSource(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
    [[nodiscard]] std::uint64_t length() const override { return inner_.length(); }
    [[nodiscard]] bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        ++reads;
        return inner_.read(offset, out);
    }
    [[nodiscard]] bool ready(std::uint64_t offset, std::uint64_t count) override {
        return (offset + count + kRawSectorBytes - 1) / kRawSectorBytes <= ready_below;
    }
    void prefetch(std::uint64_t offset, std::uint64_t count) override { prefetches.emplace_back(offset, count); }

    std::uint64_t ready_below = ~std::uint64_t{0};  // source sectors below this are ready
    std::uint64_t reads = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> prefetches;

private:
    MemorySectorSource inner_;
};

// ---- Tools run at test time ---------------------------------------------------

inline bool tool_available(const char* probe) { return std::system(probe) == 0; }

inline bool ci_requires_tools() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A scratch folder removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string& tag)
        : path(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds an ISO 9660 volume with `xorriso -as mkisofs` from files given as
// path ("DATA/FILE.BIN") → bytes. Empty when the tool fails.
inline std::vector<std::uint8_t> make_iso(const ScratchDir& dir, const std::map<std::string, std::vector<std::uint8_t>>& files) {
    const std::filesystem::path root = dir.path / "root";
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path p = root / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path iso = dir.path / "volume.iso";
    const std::string cmd = "xorriso -as mkisofs -quiet -V TESTDISC -o '" + iso.string() + "' '" + root.string() +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        return {};
    }
    return read_file_bytes(iso);
}

struct IsoInfoEntry {
    std::string path;  // "/DATA/FILE.BIN"
    std::uint32_t lsn = 0;
    std::uint32_t size = 0;
    bool directory = false;
};

// Every entry but "." and ".." that `iso-info -l` lists for the ISO file.
inline std::vector<IsoInfoEntry> iso_info_listing(const std::filesystem::path& iso) {
    std::vector<IsoInfoEntry> out;
    const std::string cmd = "iso-info -l '" + iso.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::string text;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) {
        text.append(buf.data(), n);
    }
    ::pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    std::string dir;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '/' && line.back() == ':') {
            dir = line.substr(0, line.size() - 1);
            continue;
        }
        const auto lsn_at = line.find("[LSN");
        if (lsn_at == std::string::npos || line.size() < 3 || line[0] != ' ') {
            continue;
        }
        IsoInfoEntry e;
        e.directory = line.find_first_not_of(' ') != std::string::npos && line[line.find_first_not_of(' ')] == 'd';
        const auto close = line.find(']', lsn_at);
        e.lsn = static_cast<std::uint32_t>(std::stoul(line.substr(lsn_at + 4, close - lsn_at - 4)));
        std::istringstream rest(line.substr(close + 1));
        std::string month, day, year, time, name;
        rest >> e.size >> month >> day >> year >> time;
        std::getline(rest >> std::ws, name);
        if (name == "." || name == "..") {
            continue;
        }
        e.path = dir + name;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace corvane::testing
