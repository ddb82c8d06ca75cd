#pragma once
// The drive's view of a disc: tracks backed by sources of raw 2352-byte
// sectors, BCD minute/second/frame addresses and LBAs (LBA 0 is 00:02:00),
// the sector readers, and the PS-X EXE parser the boot path uses.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace corvane {

inline constexpr std::uint32_t kRawSectorBytes = 2352;
inline constexpr std::uint32_t kUserDataBytes = 2048;
using RawSectorBytes = std::array<std::uint8_t, kRawSectorBytes>;
using UserDataBytes = std::array<std::uint8_t, kUserDataBytes>;

// A readable store of raw sectors. The drive and the disc's owner may both
// hold it (shared handle), both on the machine's thread.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    [[nodiscard]] virtual std::uint64_t length() const = 0;
    // Reads exactly `out.size()` bytes at `offset`; false when any is missing.
    [[nodiscard]] virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Whether the range can be read now without waiting.
    [[nodiscard]] virtual bool ready(std::uint64_t offset, std::uint64_t count) = 0;
    // A hint that the range will be read soon.
    virtual void prefetch(std::uint64_t offset, std::uint64_t count) = 0;
};

// A source over bytes held in memory: always ready.
class MemorySectorSource : public SectorSource {
public:
    explicit MemorySectorSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] std::uint64_t length() const override { return bytes_.size(); }
    [[nodiscard]] bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] bool ready(std::uint64_t, std::uint64_t) override { return true; }
    void prefetch(std::uint64_t, std::uint64_t) override {}
    [[nodiscard]] std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

struct Track {
    std::shared_ptr<SectorSource> source;
    std::uint32_t start = 0;          // LBA of index 1
    std::uint32_t length = 0;         // sectors from start
    std::uint32_t pregap = 0;         // sectors before start (ignored for track 1)
    std::uint32_t source_offset = 0;  // source sector holding `start`
    std::uint8_t number = 1;
    bool audio = false;
};

struct Disc {
    std::vector<Track> tracks;  // table order; never sorted
};

struct DiscPosition {
    std::uint8_t track = 0;
    std::uint8_t index = 0;
    std::uint8_t rel_minute = 0, rel_second = 0, rel_frame = 0;
    std::uint8_t abs_minute = 0, abs_second = 0, abs_frame = 0;
    friend bool operator==(const DiscPosition&, const DiscPosition&) = default;
};

[[nodiscard]] std::uint8_t bcd_from_binary(std::uint8_t v) noexcept;
// Valid BCD: below 0xA0 with a low digit of at most 9.
[[nodiscard]] bool is_bcd(std::uint8_t v) noexcept;
[[nodiscard]] std::uint32_t msf_to_lba(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) noexcept;

[[nodiscard]] Disc disc_from_sector_source(std::shared_ptr<SectorSource> source);
[[nodiscard]] const Track* find_track(const Disc& disc, std::uint32_t lba) noexcept;
[[nodiscard]] std::optional<std::uint32_t> track_start(const Disc& disc, std::uint8_t number) noexcept;
[[nodiscard]] bool sectors_available(const Disc& disc, std::uint32_t lba, std::uint32_t count);
[[nodiscard]] std::optional<RawSectorBytes> disc_read_sector(const Disc& disc, std::uint32_t lba);
[[nodiscard]] std::optional<RawSectorBytes> disc_read_audio_sector(const Disc& disc, std::uint32_t lba);
[[nodiscard]] std::optional<UserDataBytes> locate_sector(const Disc& disc, std::uint32_t lba);
[[nodiscard]] std::optional<std::array<std::uint8_t, 8>> disc_read_header(const Disc& disc, std::uint32_t lba);
[[nodiscard]] std::optional<DiscPosition> disc_position(const Disc& disc, std::uint32_t lba);
void disc_prefetch(const Disc& disc, std::uint32_t lba, std::uint32_t count);

// ---- PS-X EXE ---------------------------------------------------------------

struct ExeTooShort {
    friend bool operator==(const ExeTooShort&, const ExeTooShort&) = default;
};
struct ExeBadMagic {
    friend bool operator==(const ExeBadMagic&, const ExeBadMagic&) = default;
};
struct ExeTruncatedPayload {
    std::uint32_t expected = 0;  // the header's t_size
    std::uint64_t actual = 0;    // bytes after the 2048-byte header
    friend bool operator==(const ExeTruncatedPayload&, const ExeTruncatedPayload&) = default;
};
using ExeError = std::variant<ExeTooShort, ExeBadMagic, ExeTruncatedPayload>;

struct PsxExe {
    std::uint32_t pc = 0, gp = 0, t_addr = 0;
    std::uint32_t b_addr = 0, b_size = 0, s_addr = 0, s_size = 0;
    std::vector<std::uint8_t> text;  // t_size bytes, zero-padded
};

[[nodiscard]] std::expected<PsxExe, ExeError> parse_psx_exe(std::span<const std::uint8_t> image);

}  // namespace corvane
