/*
 * Matches releases by checksum, serial or executable name, and turns the raw bytes of a boot
 * executable into a BootExe. The lookups walk the built-in records in order and return the first
 * match. A parsed BootExe owns the file's bytes, and the address helpers translate RAM addresses
 * into offsets within them.
 */
#include "tw-core/release/release.hpp"

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/layout/registry.hpp"

namespace tw::core::release {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Both sides of a comparison go through this, so "slus-00811" and "SLUS00811" share one key.
// Underscores and dots stay, so an executable name such as SLUS_008.11 is not taken for a serial.
std::string serial_key(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '-') out.push_back(ascii_upper(c));
  }
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<ReleaseId> release_by_image_crc32(std::uint32_t crc32) {
  for (const ReleaseInfo& r : kReleases) {
    if (r.crc32 == crc32) return r.id;
  }
  return std::nullopt;
}

std::optional<ReleaseId> release_by_serial(std::string_view serial) {
  const std::string key = serial_key(serial);
  for (const ReleaseInfo& r : kReleases) {
    if (serial_key(r.serial) == key) return r.id;
  }
  return std::nullopt;
}

std::string release_serial_compact(ReleaseId id) {
  std::string out;
  for (char c : release_info(id).serial) {
    if (c != '-') out.push_back(c);
  }
  return out;
}

std::optional<ReleaseId> release_by_exe_name(std::string_view name) {
  for (const ReleaseInfo& r : kReleases) {
    if (iequals_ascii(r.exe_name, name)) return r.id;
  }
  return std::nullopt;
}

ReleaseView release_view(ReleaseId id) {
  const ReleaseInfo& r = release_info(id);
  return ReleaseView{
      .id = std::string(release_id_text(id)),
      .title = std::string(r.title),
      .region = std::string(r.region),
      .serial = std::string(r.serial),
      .exe_name = std::string(r.exe_name),
      .dump = std::string(r.dump),
      .crc32 = fmt::format("{:08x}", r.crc32),
      .sectors = r.sectors,
      .table_len = r.table_len,
      .editable = id == ReleaseId::Usa,
      .pal = r.pal,
  };
}

Result<BootExe> parse_boot_exe(std::uint32_t lba, Bytes bytes) {
  return parse_boot_exe(lba, std::move(bytes), layout::layout_registry());
}

Result<BootExe> parse_boot_exe(std::uint32_t lba, Bytes bytes, const layout::LayoutRegistry& layouts) {
  // The size is tested first, so that neither the magic nor the header fields below are read past
  // the end of a short file.
  if (bytes.size() < kExeHeaderSize ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kExeMagic.size()) != kExeMagic) {
    return std::unexpected(CoreError::exe_bad_header());
  }
  BootExe exe;
  // A licence text that matches no release counts as USA; it is not an error.
  exe.release = release_by_licence(bytes).value_or(ReleaseId::Usa);
  exe.layout = layouts.find(bytes);
  exe.entry_pc = load_u32le(bytes.data() + kExeEntryPcOffset);
  exe.load_address = load_u32le(bytes.data() + kExeLoadAddressOffset);
  exe.text_size = load_u32le(bytes.data() + kExeTextSizeOffset);
  exe.lba = lba;
  // Moved last, because the licence, layout and field reads above all need the bytes.
  exe.bytes = std::move(bytes);
  return exe;
}

std::optional<std::string> parse_boot_line(ByteSpan system_cnf) {
  const std::string decoded = disc::utf8_lossy(system_cnf);
  // The views below point into `decoded`, so the result is copied into a string of its own before
  // returning.
  std::string_view text = decoded;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view lead = disc::trim_ascii(line);
    if (lead.size() < 4 || !iequals_ascii(lead.substr(0, 4), "BOOT")) continue;

    const std::size_t eq = line.find('=');
    // The first line starting with BOOT decides: without a '=' or a name after it, the search ends
    // and later lines are not tried.
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = disc::trim_ascii(line.substr(eq + 1));
    // Drops the device and path, then the version: "cdrom:\SLUS_008.11;1" becomes "SLUS_008.11;1",
    // then "SLUS_008.11". A value without separators or a version passes through whole.
    const std::size_t sep = value.find_last_of("\\:/");
    if (sep != std::string_view::npos) value = value.substr(sep + 1);
    value = disc::trim_ascii(value.substr(0, value.find(';')));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

// With a load address of 0x80010000, address 0x80010010 gives 0x10 + 2048 = 2064. The header
// itself has no RAM address, so anything below the load address fails. The upper limit is the
// file's real length, not the header's text_size.
Result<std::uint32_t> exe_offset_of(const BootExe& exe, std::uint32_t address) {
  if (address < exe.load_address) return std::unexpected(CoreError::exe_address(address));
  // In 64 bits: an address near the top of the range must not wrap round to a
  // small offset inside the file.
  const std::uint64_t offset = std::uint64_t{address - exe.load_address} + kExeHeaderSize;
  if (offset >= exe.bytes.size()) return std::unexpected(CoreError::exe_address(address));
  return static_cast<std::uint32_t>(offset);
}

// The span points into `exe.bytes` and must not outlive it. The start address has to lie inside
// the file even when `length` is 0.
Result<ByteSpan> exe_slice_at(const BootExe& exe, std::uint32_t address, std::uint64_t length) {
  auto offset = exe_offset_of(exe, address);
  if (!offset) return std::unexpected(offset.error());
  if (!fits(exe.bytes.size(), *offset, length)) return std::unexpected(CoreError::exe_address(address));
  return ByteSpan(exe.bytes).subspan(*offset, static_cast<std::size_t>(length));
}

}  // namespace tw::core::release
