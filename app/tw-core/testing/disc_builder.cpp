/*
 * Builds a complete Mode 2 disc image in memory for tests: an ISO 9660 volume with a boot
 * executable, plus game files found through a table inside that executable. The setters record
 * requests, and build() carries them out on local data, so a builder can be reused. Its order
 * matters: sizes are settled first, then sector addresses, then the table and directories that
 * quote those addresses, and the sectors are encoded at the end. If a checksum is requested, it is
 * forged after every other write. The table address resolver is shared by all builders and guarded
 * by a mutex.
 */
#include "tw-core/testing/disc_builder.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "tw-core/cdrom/sector.hpp"
#include "tw-core/testing/memory_image.hpp"

namespace tw::core::testing {

namespace {

constexpr std::uint32_t kSector = 2352;
constexpr std::uint32_t kBlock = 2048;
// A world archive slot: 125 sectors of 2048 bytes make 256000 bytes.
constexpr std::uint32_t kChunkSectors = 125;
// Fixed start of the volume: descriptor at 16, terminator at 17, one sector for each path table,
// and the root directory at 20, from where build() hands out sectors in sequence.
constexpr std::uint32_t kPvdLba = 16;
constexpr std::uint32_t kLPathLba = 18;
constexpr std::uint32_t kMPathLba = 19;
constexpr std::uint32_t kRootLba = 20;

// XA submode bits.
constexpr std::uint8_t kSubData = 0x08;
constexpr std::uint8_t kSubEor = 0x01;
constexpr std::uint8_t kSubEof = 0x80;
constexpr std::uint8_t kSubForm2 = 0x20;

// Rounds up: 0 bytes need 0 sectors, 2048 need 1 and 2049 need 2. Callers that want a sector even
// for empty data apply their own minimum of 1.
std::uint32_t sectors_for(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock); }

// Two decimal digits in one byte, so 25 becomes 0x25. Valid for values below 100.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

void store_u16be(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void store_u32be(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// ISO 9660 stores many numbers twice, little-endian and then big-endian, so a 16-bit value takes 4
// bytes and a 32-bit value 8.
void store_both16(std::uint8_t* p, std::uint16_t v) {
  store_u16le(p, v);
  store_u16be(p + 2, v);
}
void store_both32(std::uint8_t* p, std::uint32_t v) {
  store_u32le(p, v);
  store_u32be(p + 4, v);
}
// Fills the whole field with `pad` first, then copies what fits; longer text is cut at `width`.
void put_text(std::uint8_t* p, std::size_t width, std::string_view text, char pad = ' ') {
  std::fill_n(p, width, static_cast<std::uint8_t>(pad));
  std::copy_n(text.begin(), std::min(width, text.size()), p);
}
Bytes iso_name_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// --- ISO 9660 tree ---

struct IsoFile {
  std::string name;
  Bytes bytes;
  Extent extent;
};

// A node that owns its subdirectories by value. Its numbers and extents stay at their defaults
// until build() assigns them, after the tree is complete.
struct IsoDir {
  std::string name;
  std::vector<IsoDir> dirs;
  std::vector<IsoFile> files;
  Extent extent;
  std::uint16_t number = 0;  // in the path table, from 1
  std::uint16_t parent_number = 1;
  Extent parent;
};

// Finds or creates a child. The reference lasts only until another directory is added to the same
// parent, since that may move the vector's elements.
IsoDir& subdir(IsoDir& dir, const std::string& name) {
  for (IsoDir& d : dir.dirs) {
    if (d.name == name) return d;
  }
  dir.dirs.push_back(IsoDir{name, {}, {}, {}, 0, 1, {}});
  return dir.dirs.back();
}

Bytes dir_record(const Extent& e, bool is_dir, ByteSpan id) {
  // The record length must be even: a 12-byte name gives 33 + 12 + 1 = 46, and the one-byte root
  // name gives 34 with no padding.
  const std::size_t len = 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0);
  Bytes r(len, 0);
  r[0] = static_cast<std::uint8_t>(len);
  // The location is in sectors but the size is in bytes, both in the two byte orders.
  store_both32(&r[2], e.lba);
  store_both32(&r[10], e.size);
  const std::uint8_t date[7] = {98, 11, 1, 12, 0, 0, 0};  // 1998-11-01 12:00:00 GMT
  std::copy(std::begin(date), std::end(date), &r[18]);
  r[25] = is_dir ? 0x02 : 0x00;
  store_both16(&r[28], 1);
  r[32] = static_cast<std::uint8_t>(id.size());
  std::copy(id.begin(), id.end(), &r[33]);
  return r;
}

// Records packed into 2048-byte blocks, never crossing a block boundary.
struct DirRecords {
  std::vector<Bytes> records;
  // Must use the same packing rule as data(), because build() reserves space from this count and
  // later writes what data() returns. With 2040 bytes used, a 46-byte record starts a new block
  // and the 8 bytes left over stay zero.
  std::uint32_t sectors() const {
    std::uint32_t blocks = 1, used = 0;
    for (const Bytes& r : records) {
      if (used + r.size() > kBlock) ++blocks, used = 0;
      used += static_cast<std::uint32_t>(r.size());
    }
    return blocks;
  }
  Bytes data() const {
    Bytes out(sectors() * kBlock, 0);
    std::size_t block = 0, used = 0;
    for (const Bytes& r : records) {
      if (used + r.size() > kBlock) ++block, used = 0;
      std::copy(r.begin(), r.end(), out.begin() + static_cast<std::ptrdiff_t>(block * kBlock + used));
      used += r.size();
    }
    return out;
  }
};

DirRecords dir_records(const IsoDir& dir) {
  DirRecords d;
  // The one-byte names 0 and 1 stand for the directory itself and its parent, and these two
  // records come before any child.
  const std::uint8_t self = 0, up = 1;
  d.records.push_back(dir_record(dir.extent, true, ByteSpan(&self, 1)));
  d.records.push_back(dir_record(dir.parent, true, ByteSpan(&up, 1)));
  struct Child {
    std::string id;
    Extent extent;
    bool is_dir;
  };
  std::vector<Child> children;
  for (const IsoDir& sub : dir.dirs) children.push_back({sub.name, sub.extent, true});
  for (const IsoFile& f : dir.files) children.push_back({f.name + ";1", f.extent, false});
  // ISO 9660 wants records in name order, with files and directories mixed. Sorting this copy
  // leaves `dir.files` untouched, so an index into it stays valid.
  std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.id < b.id; });
  for (const Child& c : children) d.records.push_back(dir_record(c.extent, c.is_dir, iso_name_bytes(c.id)));
  return d;
}

// Directories in path-table order: breadth first, children by name.
std::vector<IsoDir*> directories_in_order(IsoDir& root) {
  std::vector<IsoDir*> order{&root};
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Sort before taking addresses: the returned pointers lead into these vectors, and a later
    // sort or insertion would make them point at the wrong directory or at freed memory. The loop
    // uses an index because `order` grows while it runs.
    std::sort(order[i]->dirs.begin(), order[i]->dirs.end(),
              [](const IsoDir& a, const IsoDir& b) { return a.name < b.name; });
    for (IsoDir& d : order[i]->dirs) order.push_back(&d);
  }
  return order;
}

Bytes path_table(const std::vector<IsoDir*>& dirs, bool big_endian) {
  Bytes out;
  for (const IsoDir* d : dirs) {
    // The root is named by a single zero byte, as in its directory record.
    const Bytes id = d->number == 1 ? Bytes{0} : iso_name_bytes(d->name);
    const std::size_t at = out.size();
    // Eight fixed bytes, the name, and a pad byte if the name is odd: the root entry takes 10
    // bytes, a 6-letter name 14.
    out.resize(at + 8 + id.size() + (id.size() % 2), 0);
    out[at] = static_cast<std::uint8_t>(id.size());
    if (big_endian) {
      store_u32be(&out[at + 2], d->extent.lba);
      store_u16be(&out[at + 6], d->parent_number);
    } else {
      store_u32le(&out[at + 2], d->extent.lba);
      store_u16le(&out[at + 6], d->parent_number);
    }
    std::copy(id.begin(), id.end(), &out[at + 8]);
  }
  return out;
}

// --- sectors ---

class SectorWriter {
 public:
  explicit SectorWriter(Bytes& image) : image_(image) {}

  // `data` over consecutive Form 1 sectors from `lba`; the last one marks the end of the file.
  void form1(std::uint32_t lba, ByteSpan data, std::uint8_t last_submode = kSubData | kSubEor | kSubEof) {
    // Empty data still takes one zeroed sector, matching the minimum build() reserves for ISO
    // files. 4097 bytes take three, the last holding one byte and then zeros.
    const std::uint32_t n = std::max<std::uint32_t>(1, sectors_for(data.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
      std::array<std::uint8_t, cdrom::kPayloadSize> payload{};
      const std::uint8_t submode = i + 1 == n ? last_submode : kSubData;
      // The payload starts with the 8-byte XA subheader, which is a 4-byte group stored twice, so
      // the submode goes in both copies and the user data starts at byte 8.
      payload[2] = payload[6] = submode;
      const std::size_t from = std::size_t{i} * kBlock;
      if (from < data.size()) {
        const std::size_t take = std::min<std::size_t>(kBlock, data.size() - from);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), take, payload.begin() + 8);
      }
      cdrom::encode_mode2_sector(lba + i, payload, at(lba + i));
    }
  }

  void blank(std::uint32_t lba) {
    const auto s = cdrom::blank_mode2_sector(lba);
    std::copy(s.begin(), s.end(), at(lba).begin());
  }

  // A Form 2 sector whose EDC field is 0 ("no EDC"): it passes the Mode 2
  // check whatever its data holds.
  void form2_without_edc(std::uint32_t lba) {
    auto s = cdrom::blank_mode2_sector(lba);
    s[cdrom::kSubmodeOffset] = s[cdrom::kSubmodeOffset + 4] = kSubForm2 | kSubData;
    std::copy(s.begin(), s.end(), at(lba).begin());
  }

 private:
  std::span<std::uint8_t, kSector> at(std::uint32_t lba) {
    return std::span<std::uint8_t, kSector>(image_.data() + std::size_t{lba} * kSector, kSector);
  }
  Bytes& image_;
};

// Guards g_resolver, which tests may replace while other threads construct discs.
std::mutex g_resolver_mutex;
DiscBuilder::TableAddressResolver g_resolver;

// Table for the reflected CRC-32 polynomial, worked out at compile time.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
    t[i] = c;
  }
  return t;
}();

// The table index whose entry has this top byte (unique for a CRC table).
constexpr std::array<std::uint8_t, 256> kCrcIndexByTop = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) t[kCrcTable[i] >> 24] = static_cast<std::uint8_t>(i);
  return t;
}();

// Works on the raw register, without the inversions at the start and end of a CRC-32, so that runs
// can be chained and undone by crc_backward.
std::uint32_t crc_forward(std::uint32_t reg, ByteSpan data) {
  for (std::uint8_t b : data) reg = (reg >> 8) ^ kCrcTable[(reg ^ b) & 0xFF];
  return reg;
}

// The register before a byte `b`, given the register after it.
std::uint32_t crc_backward(std::uint32_t reg, std::uint8_t b) {
  // The forward step shifts a zero into the top byte, so the top byte afterwards comes from the
  // table entry alone and reveals its index. Removing that entry gives back the upper 24 bits, and
  // the index XOR `b` gives the low byte.
  const std::uint8_t idx = kCrcIndexByTop[reg >> 24];
  return (((reg ^ kCrcTable[idx]) << 8) | idx) ^ b;
}

}  // namespace

std::uint32_t crc32_ieee(ByteSpan data) { return crc_forward(0xFFFFFFFFu, data) ^ 0xFFFFFFFFu; }

// Returns four bytes that, written at `position`, give the whole of `data` the CRC-32 `target`.
// The bytes now at that place are never read, so they need not be cleared first. The caller does
// the writing.
std::array<std::uint8_t, 4> forge_crc32_patch(ByteSpan data, std::size_t position, std::uint32_t target) {
  if (position + 4 > data.size()) throw std::invalid_argument("the patch must lie inside the data");
  // Register wanted right after the four bytes: run back from the target through the suffix.
  std::uint32_t after = target ^ 0xFFFFFFFFu;
  for (std::size_t i = data.size(); i > position + 4; --i) after = crc_backward(after, data[i - 1]);
  // Four bytes w from register r give the same register as four zero bytes from r ^ w.
  std::uint32_t before_zeros = after;
  for (int i = 0; i < 4; ++i) before_zeros = crc_backward(before_zeros, 0);
  // The register reached through the prefix, XORed with the one needed before four zero bytes, is
  // the patch itself. Its low byte goes first because the CRC consumes the low byte first.
  const std::uint32_t w = crc_forward(0xFFFFFFFFu, data.first(position)) ^ before_zeros;
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w >> 16),
          static_cast<std::uint8_t>(w >> 24)};
}

// Turns a table row into the id used by file() and alias(). Rows of kinds 1 and 3 get a bare name
// whatever their position, kind 4 counts from 1, and the rest count from 0: the third row of a
// kind 4 group is "ovr/3", of another group its prefix and "/2".
std::string canonical_row_id(const release::SubTables& plan, std::uint16_t global) {
  for (const release::SubTable& row : plan) {
    if (global < row.first || global >= row.first + row.count) continue;
    const unsigned n = global - row.first;
    switch (row.kind) {
      case 1: return "null";
      case 3: return "world";
      case 4: return fmt::format("ovr/{}", n + 1);
      default: return fmt::format("{}/{}", row.prefix, n);
    }
  }
  throw std::invalid_argument(fmt::format("table row {} is outside the plan", global));
}

void DiscBuilder::set_table_address_resolver(TableAddressResolver resolver) {
  std::lock_guard lock(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

std::uint32_t DiscBuilder::default_table_address(ReleaseId release) {
  // The resolver is called with the lock held, so it must not call back into this function or the
  // setter: the mutex is not recursive.
  std::lock_guard lock(g_resolver_mutex);
  return g_resolver ? g_resolver(release) : release::kFileTableAddress;
}

DiscBuilder::DiscBuilder(ReleaseId release)
    : release_(release),
      exe_name_(release::release_info(release).exe_name),
      licence_(release::release_info(release).licence_text) {}

// A second call with the same id replaces the bytes. The id is checked against the table only in
// build(), which throws for an unknown one.
DiscBuilder& DiscBuilder::file(const std::string& id, Bytes bytes) {
  files_[id] = std::move(bytes);
  return *this;
}
// Gives row `id` the extent of row `same_as`. The target must not be an alias itself, which
// build() checks, so one lookup is enough whatever the order of the calls.
DiscBuilder& DiscBuilder::alias(const std::string& id, const std::string& same_as) {
  aliases_[id] = same_as;
  return *this;
}
// Fills slot `n` of the world archive, at byte n * 256000; shorter data leaves the rest of the
// slot as it was.
DiscBuilder& DiscBuilder::chunk(std::uint32_t n, Bytes bytes) {
  if (bytes.size() > kChunkSectors * kBlock) throw std::invalid_argument("a chunk slot holds 256000 bytes");
  chunks_[n] = std::move(bytes);
  return *this;
}
// Replaces only the eight table bytes. The row still gets its sectors, and BuiltDisc still reports
// the real extent.
DiscBuilder& DiscBuilder::raw_row(std::uint16_t global, std::array<std::uint8_t, 8> row) {
  raw_rows_[global] = row;
  return *this;
}
DiscBuilder& DiscBuilder::filler(Filler mode) {
  filler_ = mode;
  return *this;
}
DiscBuilder& DiscBuilder::iso_file(const std::string& path, Bytes bytes) {
  iso_files_.emplace_back(path, std::move(bytes));
  return *this;
}
DiscBuilder& DiscBuilder::exe_name(std::string name) {
  exe_name_ = std::move(name);
  return *this;
}
DiscBuilder& DiscBuilder::system_cnf(std::string text) {
  system_cnf_ = std::move(text);
  has_system_cnf_ = true;
  return *this;
}
// A text set earlier is kept but not written; whichever of this and system_cnf() is called last
// decides.
DiscBuilder& DiscBuilder::no_system_cnf() {
  has_system_cnf_ = false;
  return *this;
}
DiscBuilder& DiscBuilder::licence(std::string text) {
  licence_ = std::move(text);
  return *this;
}
// Offset in the executable file, header included, whereas table_address() sets the place in
// memory.
DiscBuilder& DiscBuilder::table_offset(std::uint32_t offset) {
  if (offset < release::kExeHeaderSize) throw std::invalid_argument("the table lies after the 2048-byte header");
  table_offset_ = offset;
  return *this;
}
DiscBuilder& DiscBuilder::table_address(std::uint32_t address) {
  table_address_ = address;
  return *this;
}
// `address` is a memory address. Patches are applied in call order after the table is written, so
// they may overwrite table rows or each other, and they can lengthen the executable.
DiscBuilder& DiscBuilder::exe_bytes_at(std::uint32_t address, Bytes bytes) {
  exe_patches_.emplace_back(address, std::move(bytes));
  return *this;
}
DiscBuilder& DiscBuilder::entry_pc(std::uint32_t address) {
  entry_pc_ = address;
  return *this;
}
// A minimum for the volume size: a disc that needs more sectors still gets them.
DiscBuilder& DiscBuilder::total_sectors(std::uint32_t sectors) {
  total_sectors_ = sectors;
  return *this;
}
// Added after the volume: they are in the image but not in the size its descriptor states.
DiscBuilder& DiscBuilder::trailing_sectors(std::uint32_t sectors) {
  trailing_sectors_ = sectors;
  return *this;
}

DiscBuilder& DiscBuilder::force_crc32(std::uint32_t crc) {
  force_crc_ = crc;
  return *this;
}
DiscBuilder& DiscBuilder::volume_id(std::string id) {
  volume_id_ = std::move(id);
  return *this;
}

BuiltDisc DiscBuilder::build() const {
  const release::ReleaseInfo& info = release::release_info(release_);
  const auto table_len = static_cast<std::uint16_t>(info.table_len);
  BuiltDisc out;
  out.release = release_;

  // Row ids and the rows each requested id names.
  std::vector<std::string> row_ids(table_len);
  std::map<std::string, std::uint16_t> row_of;
  for (std::uint16_t i = 0; i < table_len; ++i) {
    row_ids[i] = canonical_row_id(*info.sub_tables, i);
    // emplace keeps the first row when several share an id such as "null".
    row_of.emplace(row_ids[i], i);
  }
  auto require_row = [&](const std::string& id) {
    if (!row_of.count(id)) throw std::invalid_argument(fmt::format("the table has no row {}", id));
  };
  for (const auto& [id, bytes] : files_) require_row(id);
  for (const auto& [id, target] : aliases_) {
    require_row(id), require_row(target);
    if (aliases_.count(target)) throw std::invalid_argument(fmt::format("alias target {} is itself an alias", target));
  }

  // --- the executable ---
  out.table_address = table_address_ ? *table_address_ : default_table_address(release_);
  out.table_offset = table_offset_;
  // Chosen so that the table lands on its address once the text is loaded without its header. With
  // the table at offset 0x1000 and address 0x80020000, the load address is 0x8001F800.
  out.load_address = out.table_address - (table_offset_ - release::kExeHeaderSize);
  out.entry_pc = entry_pc_.value_or(out.load_address);
  // Room for the header, the table at 8 bytes per row and 16 more bytes, raised below if a patch
  // ends later.
  std::uint64_t exe_end = std::uint64_t{table_offset_} + 8ull * table_len + 16;
  for (const auto& [address, bytes] : exe_patches_) {
    if (address < out.load_address) throw std::invalid_argument("exe_bytes_at below the load address");
    exe_end = std::max<std::uint64_t>(exe_end, address - out.load_address + release::kExeHeaderSize + bytes.size());
  }
  Bytes exe(std::size_t{sectors_for(exe_end)} * kBlock, 0);
  std::copy(release::kExeMagic.begin(), release::kExeMagic.end(), exe.begin());
  store_u32le(&exe[release::kExeEntryPcOffset], out.entry_pc);
  store_u32le(&exe[release::kExeLoadAddressOffset], out.load_address);
  store_u32le(&exe[release::kExeTextSizeOffset], static_cast<std::uint32_t>(exe.size() - release::kExeHeaderSize));
  store_u32le(&exe[0x30], 0x801FFFF0);  // initial stack
  std::copy(licence_.begin(), licence_.end(), exe.begin() + release::kLicenceOffset);

  // --- the ISO tree (extents filled in below) ---
  IsoDir root{"", {}, {}, {}, 1, 1, {}};
  if (has_system_cnf_) {
    const std::string cnf = system_cnf_ ? *system_cnf_
                                        : fmt::format("BOOT = cdrom:\\{};1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n",
                                                      exe_name_);
    root.files.push_back({"SYSTEM.CNF", iso_name_bytes(cnf), {}});
  }
  // Remembered because the table can be filled only after sectors are allocated. The size is
  // already final here, so the extent reserved for this placeholder suits the finished bytes.
  const std::size_t exe_index = root.files.size();
  root.files.push_back({exe_name_, exe, {}});  // final bytes once the table is in
  for (const auto& [path, bytes] : iso_files_) {
    IsoDir* dir = &root;
    std::string rest = path;
    // Each pass takes one directory off the front: "A/B/C.BIN" walks or creates A, then B inside
    // it, and leaves C.BIN as the file name.
    for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
      dir = &subdir(*dir, rest.substr(0, slash));
    }
    dir->files.push_back({rest, bytes, {}});
  }
  // No directory may be added after this, since `dirs` points into the tree.
  std::vector<IsoDir*> dirs = directories_in_order(root);

  // --- sector allocation ---
  std::uint32_t next = kRootLba;
  for (std::uint16_t n = 0; n < dirs.size(); ++n) {
    IsoDir* d = dirs[n];
    d->number = static_cast<std::uint16_t>(n + 1);
    // Breadth-first order means that a parent is numbered before any of its children is reached.
    for (IsoDir& child : d->dirs) child.parent_number = d->number;
    const std::uint32_t sectors = dir_records(*d).sectors();  // sizes do not depend on extents
    d->extent = {next, sectors, sectors * kBlock};
    next += sectors;
  }
  for (IsoDir* d : dirs) {
    for (IsoDir& child : d->dirs) child.parent = d->extent;
  }
  // The root is its own parent.
  root.parent = root.extent;

  for (IsoDir* d : dirs) {
    for (IsoFile& f : d->files) {
      const auto size = static_cast<std::uint32_t>(f.bytes.size());
      f.extent = {next, std::max<std::uint32_t>(1, sectors_for(size)), size};
      next += f.extent.sectors;
    }
  }
  // ISO paths for the report.
  std::function<void(IsoDir&, const std::string&)> name_files = [&](IsoDir& d, const std::string& prefix) {
    for (IsoFile& f : d.files) out.iso_files[prefix + f.name] = f.extent;
    for (IsoDir& sub : d.dirs) name_files(sub, prefix + sub.name + "/");
  };
  name_files(root, "");

  // Game files in row order, then the world archive last so its slots can run on.
  std::vector<Extent> rows(table_len);
  std::map<std::string, Bytes> payloads;  // id -> bytes written at its extent
  std::optional<Extent> shared_filler;
  Bytes shared_filler_bytes(kBlock, 0);
  const std::uint16_t world_row = row_of.count("world") ? row_of.at("world") : table_len;
  for (std::uint16_t i = 0; i < table_len; ++i) {
    const std::string& id = row_ids[i];
    // Aliases wait until their targets have extents, and the world archive until everything else
    // is placed.
    if (i == world_row || aliases_.count(id)) continue;
    if (auto f = files_.find(id); f != files_.end()) {
      // An empty file takes no sectors and does not advance `next`; its row is written like an
      // unused one.
      rows[i] = {f->second.empty() ? 0 : next, sectors_for(f->second.size()),
                 static_cast<std::uint32_t>(f->second.size())};
      next += rows[i].sectors;
      payloads[id] = f->second;
      continue;
    }
    if (id == "null" || filler_ == Filler::Empty) continue;  // 00:02:00, no sectors
    if (filler_ == Filler::Shared) {
      // Allocated at the first row that needs it. Later rows reuse the extent, and the sector is
      // written once, outside `payloads`.
      if (!shared_filler) {
        shared_filler = Extent{next++, 1, kBlock};
        const std::string_view text = "filler";
        std::copy(text.begin(), text.end(), shared_filler_bytes.begin());
      }
      rows[i] = *shared_filler;
      out.game_bytes[id] = shared_filler_bytes;
      continue;
    }
    // Otherwise each row gets a sector of its own, holding its id so that a test can tell which
    // row it read.
    Bytes fill(kBlock, 0);
    const std::string text = "filler " + id;
    std::copy(text.begin(), text.end(), fill.begin());
    rows[i] = {next++, 1, kBlock};
    payloads[id] = fill;
  }

  Bytes world;
  if (world_row < table_len && !aliases_.count("world")) {
    if (auto f = files_.find("world"); f != files_.end()) world = f->second;
    std::uint64_t world_size = world.size();
    // The highest slot sets the size: slots 0 and 2 give 3 * 256000 = 768000 bytes, with slot 1
    // left as zeros or as the bytes of the "world" file. A longer file keeps its own length.
    if (!chunks_.empty()) world_size = std::max<std::uint64_t>(world_size, (chunks_.rbegin()->first + 1ull) * kChunkSectors * kBlock);
    // Needs no "world" file at all; one given explicitly as empty stays empty.
    if (world_size == 0 && !files_.count("world")) world_size = kBlock;  // a filler like any other row
    world.resize(world_size, 0);
    // Slots are laid over the file's bytes, so a chunk wins where both supply data.
    for (const auto& [n, bytes] : chunks_) {
      std::copy(bytes.begin(), bytes.end(), world.begin() + static_cast<std::ptrdiff_t>(std::size_t{n} * kChunkSectors * kBlock));
    }
    if (!files_.count("world") && chunks_.empty()) {
      const std::string text = "filler world";
      std::copy(text.begin(), text.end(), world.begin());
    }
    rows[world_row] = {world.empty() ? 0 : next, sectors_for(world.size()), static_cast<std::uint32_t>(world.size())};
    next += rows[world_row].sectors;
    payloads["world"] = world;
    out.world_lba = rows[world_row].lba;
  }
  for (const auto& [id, target] : aliases_) {
    // Only the extent is shared: the target's data is written to the disc once.
    rows[row_of.at(id)] = rows[row_of.at(target)];
    if (payloads.count(target)) out.game_bytes[id] = payloads.at(target);
  }
  if (aliases_.count("world")) out.world_lba = rows[world_row].lba;
  for (std::uint16_t i = 0; i < table_len; ++i) {
    out.game_files[row_ids[i]] = rows[i];
    if (payloads.count(row_ids[i])) out.game_bytes[row_ids[i]] = payloads.at(row_ids[i]);
  }

  // --- the table, then patches, into the executable ---
  for (std::uint16_t i = 0; i < table_len; ++i) {
    std::uint8_t* row = &exe[table_offset_ + 8u * i];
    if (auto raw = raw_rows_.find(i); raw != raw_rows_.end()) {
      std::copy(raw->second.begin(), raw->second.end(), row);
      continue;
    }
    // Disc time starts two seconds, or 150 sectors, before LBA 0, at 75 sectors a second and 4500
    // a minute. LBA 1000 becomes 1150, which is 00:15:25, stored as bytes 0x00, 0x15, 0x25.
    const std::uint32_t address = (rows[i].sectors == 0 ? 0 : rows[i].lba) + 150;
    row[0] = bcd(address / 4500);
    row[1] = bcd(address / 75 % 60);
    row[2] = bcd(address % 75);
    row[3] = 0;
    store_u32le(row + 4, rows[i].sectors);
  }
  for (const auto& [address, bytes] : exe_patches_) {
    std::copy(bytes.begin(), bytes.end(), exe.begin() + (address - out.load_address + release::kExeHeaderSize));
  }
  // Puts the finished executable in place of the placeholder before any file is written to the
  // image.
  root.files[exe_index].bytes = exe;
  out.exe = exe;
  out.exe_extent = root.files[exe_index].extent;

  // --- the image ---
  std::uint32_t total = next + (force_crc_ ? 1 : 0);
  total = std::max(total, total_sectors_);
  const std::uint32_t volume = total;
  total += trailing_sectors_;
  auto image = std::make_shared<Bytes>(std::size_t{total} * kSector, 0);
  SectorWriter w(*image);
  // Every sector is formatted first, so gaps and trailing sectors are well formed too; the writes
  // below replace the ones in use.
  for (std::uint32_t lba = 0; lba < total; ++lba) w.blank(lba);

  const Bytes lpath = path_table(dirs, false), mpath = path_table(dirs, true);
  Bytes pvd(kBlock, 0);
  pvd[0] = 1;
  put_text(&pvd[1], 5, "CD001");
  pvd[6] = 1;
  put_text(&pvd[8], 32, "PLAYSTATION");
  put_text(&pvd[40], 32, volume_id_);
  // The volume size leaves out the trailing sectors, so the image can be longer than its
  // descriptor says.
  store_both32(&pvd[80], volume);
  store_both16(&pvd[120], 1);
  store_both16(&pvd[124], 1);
  store_both16(&pvd[128], kBlock);
  store_both32(&pvd[132], static_cast<std::uint32_t>(lpath.size()));
  store_u32le(&pvd[140], kLPathLba);
  store_u32be(&pvd[148], kMPathLba);
  const std::uint8_t root_id = 0;
  const Bytes root_record = dir_record(root.extent, true, ByteSpan(&root_id, 1));
  // A root record is 34 bytes long and ends at byte 190, where the text fields begin.
  std::copy(root_record.begin(), root_record.end(), &pvd[156]);
  put_text(&pvd[190], 813 - 190, "");
  // Each date is 16 digits and a zone byte that stays zero, hence the step of 17. All-zero digits
  // mean that no date is given.
  put_text(&pvd[813], 16, "1998110112000000", '0');
  put_text(&pvd[830], 16, "1998110112000000", '0');
  put_text(&pvd[847], 16, "", '0');
  put_text(&pvd[864], 16, "", '0');
  pvd[881] = 1;
  put_text(&pvd[1024], 8, "CD-XA001");
  // The end-of-file bit is left off here; the terminator in the next sector carries it.
  w.form1(kPvdLba, pvd, kSubData | kSubEor);
  Bytes terminator(kBlock, 0);
  terminator[0] = 255;
  put_text(&terminator[1], 5, "CD001");
  terminator[6] = 1;
  w.form1(kPvdLba + 1, terminator);
  w.form1(kLPathLba, lpath);
  w.form1(kMPathLba, mpath);

  for (IsoDir* d : dirs) {
    w.form1(d->extent.lba, dir_records(*d).data());
    for (const IsoFile& f : d->files) w.form1(f.extent.lba, f.bytes);
  }
  for (const auto& [id, bytes] : payloads) {
    const Extent& e = rows[row_of.at(id)];
    // form1() writes at least one sector even for empty data, which for a row without sectors
    // would land on LBA 0.
    if (e.sectors != 0) w.form1(e.lba, bytes);
  }
  if (shared_filler) w.form1(shared_filler->lba, shared_filler_bytes);

  // Must stay the last change to the image, since any later byte would alter the checksum. The
  // last sector is used, which lies among the trailing sectors if there are any. Its zero EDC
  // field lets the patch go into the user data without making the sector invalid.
  if (force_crc_) {
    out.crc_sector = total - 1;
    w.form2_without_edc(*out.crc_sector);
    const std::size_t at = std::size_t{*out.crc_sector} * kSector + cdrom::kUserDataOffset;
    const auto patch = forge_crc32_patch(*image, at, *force_crc_);
    std::copy(patch.begin(), patch.end(), image->begin() + static_cast<std::ptrdiff_t>(at));
  }

  out.sectors = total;
  out.volume_sectors = volume;
  out.root_lba = root.extent.lba;
  out.root_size = root.extent.size;
  out.image = std::move(image);
  return out;
}

Result<disc::DiscImage> BuiltDisc::memory_image(std::filesystem::path name) const {
  return image_from_bytes(image, std::move(name));
}

// Writes the image and a one-track cue sheet that names it by file name only, so the two must stay
// in the same folder. The folder must already exist, since opening a stream does not create it.
WrittenDisc BuiltDisc::write(const std::filesystem::path& folder, const std::string& stem) const {
  WrittenDisc w{folder / (stem + ".bin"), folder / (stem + ".cue")};
  std::ofstream bin(w.bin, std::ios::binary);
  bin.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
  // Binary mode keeps the written CRLF line ends unchanged on every platform.
  std::ofstream cue(w.cue, std::ios::binary);
  cue << "FILE \"" << stem << ".bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
  if (!bin || !cue) throw std::runtime_error("could not write the test disc");
  return w;
}

}  // namespace tw::core::testing
