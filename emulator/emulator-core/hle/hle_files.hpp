#pragma once
// The kernel's file layer: 16 file control blocks (FCB) at 0x8648 and 10
// device control blocks (DCB) at 0x6EE0 in guest RAM, the file calls that
// parse a "device unit : path" name and hand the work to the device's
// routine as a guest call, and K(10h), where every such routine returns and
// the call is finished. The built-in devices tty, cdrom and bu have stub
// words as routines, so the dispatcher serves them natively; a device a game
// installs with AddDrv runs its own MIPS routines the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

struct Bus;

inline constexpr std::uint32_t kFcbBase = 0x8648;
inline constexpr std::uint32_t kFcbSize = 44;
inline constexpr std::uint32_t kFcbCount = 16;
inline constexpr std::uint32_t kDcbBase = 0x6EE0;
inline constexpr std::uint32_t kDcbSize = 80;
inline constexpr std::uint32_t kDcbCount = 10;
inline constexpr std::uint32_t kErrnoWord = 0x0A90;
inline constexpr std::uint32_t kSearchFcbWord = 0x0B7C;
inline constexpr std::uint32_t kFileContinueStub = 0x1540;  // K(10h)
inline constexpr std::uint32_t kNopStub = 0x157C;           // K(1Fh)

// FCB word offsets.
namespace fcb {
inline constexpr std::uint32_t status = 0x00;
inline constexpr std::uint32_t unit = 0x04;
inline constexpr std::uint32_t transfer_address = 0x08;
inline constexpr std::uint32_t transfer_length = 0x0C;
inline constexpr std::uint32_t position = 0x10;
inline constexpr std::uint32_t device_flags = 0x14;
inline constexpr std::uint32_t error = 0x18;
inline constexpr std::uint32_t dcb = 0x1C;
inline constexpr std::uint32_t size = 0x20;
inline constexpr std::uint32_t first_sector = 0x24;
inline constexpr std::uint32_t descriptor = 0x28;
}  // namespace fcb

// BIOS file error codes.
namespace file_error {
inline constexpr std::uint32_t no_such_file = 2;
inline constexpr std::uint32_t bad_descriptor = 9;
inline constexpr std::uint32_t device_failure = 16;
inline constexpr std::uint32_t cross_device = 18;
inline constexpr std::uint32_t no_such_device = 19;
inline constexpr std::uint32_t invalid_argument = 22;
inline constexpr std::uint32_t no_free_fcb = 24;
}  // namespace file_error

// How a file, device or service call ends; `flush` asks the processor to
// drop its code caches.
struct HleCallResult {
    enum class How : std::uint8_t { Return, Jump, Blocked, Unimplemented } how = How::Return;
    std::uint32_t value = 0;  // v0 for Return, the address for Jump
    bool flush = false;

    static HleCallResult ret(std::uint32_t v) { return {How::Return, v, false}; }
    static HleCallResult jump(std::uint32_t a) { return {How::Jump, a, false}; }
    static HleCallResult blocked() { return {How::Blocked, 0, false}; }
    static HleCallResult unimplemented() { return {How::Unimplemented, 0, false}; }
};

[[nodiscard]] constexpr std::uint32_t fcb_address(std::uint32_t n) { return kFcbBase + kFcbSize * n; }
[[nodiscard]] constexpr std::uint32_t dcb_address(std::uint32_t i) { return kDcbBase + kDcbSize * i; }

struct DeviceName {
    std::uint32_t dcb = 0;   // the device's control block
    std::uint32_t unit = 0;  // the hexadecimal digits before the ':'
    std::uint32_t rest = 0;  // the address after the ':'
};

// "bu00:NAME" -> bu's DCB, unit 0, the address of NAME. Nothing when there
// is no ':' among the first 32 bytes or no such device.
[[nodiscard]] std::optional<DeviceName> parse_device_name(const Bus& bus, std::uint32_t address);
// The first installed DCB whose name is exactly `name` (case counts).
[[nodiscard]] std::optional<std::uint32_t> find_device(const Bus& bus, std::string_view name);
// The address of the lowest free FCB.
[[nodiscard]] std::optional<std::uint32_t> find_free_fcb(const Bus& bus);
void fill_fcb(Bus& bus, std::uint32_t fcb_addr, std::uint32_t dcb_addr, std::uint32_t unit, std::uint32_t mode);

// The device table and the standard files at boot, then the CD-ROM events
// and interrupt elements.
void install_builtin_devices(Bus& bus);

// The file calls A(00h)-A(04h), A(96h), A(97h), B(32h)-B(36h), B(41h)-B(48h)
// and B(55h); nothing for any other function (table 0 A, 1 B).
[[nodiscard]] std::optional<HleCallResult> hle_file_call(Bus& bus, std::uint8_t table, std::uint8_t function,
                                                         std::array<std::uint32_t, 32>& regs);
// K(10h): finishes the call whose device routine returned with v0.
[[nodiscard]] HleCallResult kernel_file_continue(Bus& bus, std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
