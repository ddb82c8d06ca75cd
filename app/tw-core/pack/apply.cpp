/*
 * Builds a pack's files from retail bytes plus patches, and compares a project's copies with them
 * to tell where the pack stands. A source is gathered, its size and CRC are tested, and only then
 * is the patch applied; planning and pack_state both keep that order, because the patch step may
 * skip the source CRC on the strength of the earlier test. Executable writes take another path:
 * text is parsed, the address becomes a file offset, and the bytes there are compared with both
 * sides of the write. No state is kept between calls, so results depend on the arguments and on
 * what the readers return.
 */
#include "tw-core/pack/apply.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/header.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::core::pack {
namespace {

// Takes digits in pairs, so "a0a1" gives A0 A1. An odd length is refused first, which also keeps
// hex[i + 1] in range. Empty text gives an empty byte string, not a failure.
std::optional<Bytes> hex_byte_string(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = text::hex_digit_value(hex[i]);
    const int lo = text::hex_digit_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The CRC covers the joined source, so with extra sources a mismatch can't be pinned on one file
// and the message names them all. It has no final full stop; pack_state adds one.
std::string source_mismatch_message(const PackFile& file) {
  if (file.extra_sources.empty()) {
    return fmt::format("{} isn't the retail file this pack patches (a base or another dump changed it)", file.id);
  }
  return fmt::format("{} or a file it's made from ({}) isn't retail (a base or another dump changed it)", file.id,
                     fmt::join(file.extra_sources, ", "));
}

// Shared by the size test before the patch runs and the CRC test after it. It's a runtime pointer,
// not a literal at the call, hence fmt::runtime at each use.
const char* const kPatchMissedTarget = "{}: the patch didn't produce the pack's file";

// The patch applied to the source when it makes the pack's file. The
// source already matches the file's size and CRC.
EditResult<Bytes> apply_pack_patch(const PackFile& file, ByteSpan patch, ByteSpan source) {
  // The header's sizes are tested before the applier allocates anything.
  auto header = bps::parse_bps_header(patch);
  if (!header) return edit_error("PACK_PATCH", "{}: {}", file.id, header.error());
  if (header->info.source_size != file.source_size || header->info.target_size != file.target_size) {
    return edit_error("PACK_PATCH", fmt::runtime(kPatchMissedTarget), file.id);
  }
  // A header naming the file's own source CRC needs no second pass over the
  // source; any other gets the applier's full test and its refusal.
  const auto source_crc = text::equal_ignoring_ascii_case(header->info.source_crc32, file.source_crc32)
                              ? bps::SourceCrc::Known
                              : bps::SourceCrc::Check;
  auto result = bps::apply_bps_in_memory(patch, source, source_crc);
  if (!result) return edit_error("PACK_PATCH", "{}: {}", file.id, result.error());
  // The applier made exactly the target the header declares, CRC-32
  // included, so the header's CRC text stands for the result's.
  if (result->size() != file.target_size || file.target_crc32.size() != 8 ||
      !text::equal_ignoring_ascii_case(file.target_crc32, header->info.target_crc32)) {
    return edit_error("PACK_PATCH", fmt::runtime(kPatchMissedTarget), file.id);
  }
  return std::move(*result);
}

// Where a write lands in the executable (PACK_EXE).
EditResult<std::size_t> exe_write_offset(const release::BootExe& exe, const ExeWrite& write,
                                         const ParsedExeWrite& parsed) {
  // Translation for the executable's layout comes first, so the "outside" message shows the
  // translated address, while the "past the end" message quotes the manifest's own text.
  const std::uint32_t address = layout::layout_translate_address(exe.layout.get(), parsed.address);
  const std::uint64_t size = exe.bytes.size();
  // With a 2048-byte header, an address one below the load address comes out as offset 2047,
  // inside the header. The offset test would let that through, so the address is compared with the
  // load address too.
  const std::uint64_t offset = std::uint64_t{address} - exe.load_address + release::kExeHeaderSize;
  if (address < exe.load_address || offset >= size) {
    return edit_error("PACK_EXE", "address 0x{:08x} is outside the executable", address);
  }
  // The length of `from` stands for `to` as well, since parse_exe_write refuses unequal lengths.
  if (offset + parsed.from.size() > size) return edit_error("PACK_EXE", "{} is past the executable's end", write.va);
  return static_cast<std::size_t>(offset);
}

// Parses a copy of the bytes, so write_pack_exe_bytes can edit the result in place without
// touching the caller's. Any parse failure is given the PACK_EXE code.
EditResult<release::BootExe> pack_boot_exe(ByteSpan bytes) {
  auto exe = release::parse_boot_exe(0, Bytes(bytes.begin(), bytes.end()));
  if (!exe) return std::unexpected(EditError{"PACK_EXE", exe.error().message()});
  return std::move(*exe);
}

// The range test comes first so that the comparison can't read past the end.
bool bytes_at(ByteSpan all, std::size_t offset, const Bytes& want) {
  return offset + want.size() <= all.size() && std::equal(want.begin(), want.end(), all.begin() + offset);
}

// Pack means that all writes show their new bytes, Retail that all show their old ones. Other
// takes the rest: a mixture, foreign bytes, or an executable or write that can't be read.
enum class ExeShows { Pack, Retail, Other };

ExeShows exe_shows(const PackManifest& m, const SharedBytes& current) {
  if (!current) return ExeShows::Other;
  auto exe = pack_boot_exe(*current);
  if (!exe) return ExeShows::Other;
  bool all_to = true;
  bool all_from = true;
  for (const ExeWrite& w : m.exe_writes) {
    auto parsed = parse_exe_write(w);
    if (!parsed) return ExeShows::Other;
    auto offset = exe_write_offset(*exe, w, *parsed);
    if (!offset) return ExeShows::Other;
    const bool to = bytes_at(exe->bytes, *offset, parsed->to);
    const bool from = bytes_at(exe->bytes, *offset, parsed->from);
    // One write showing neither side settles the answer. Otherwise both flags are carried on,
    // since a mixture shows itself only across writes: new bytes at the first and old bytes at the
    // second leave both flags false.
    if (!to && !from) return ExeShows::Other;
    all_to = all_to && to;
    all_from = all_from && from;
  }
  // Pack is tested first, so it wins when old and new bytes are the same. An empty write list
  // would also end here, which is why pack_state asks only when there are writes.
  if (all_to) return ExeShows::Pack;
  if (all_from) return ExeShows::Retail;
  return ExeShows::Other;
}

// Names each write that has a description, not just the changed one, because exe_shows doesn't
// report which write failed.
std::string changed_exe_reason(const PackManifest& m) {
  std::vector<std::string_view> whats;
  for (const ExeWrite& w : m.exe_writes) {
    if (!w.what.empty()) whats.push_back(w.what);
  }
  if (whats.empty()) return "The executable's bytes this pack sets were changed by something else.";
  return fmt::format("The executable's {} were changed by something else.", fmt::join(whats, ", "));
}

// Compares the half-open range [from, to) and tests no bounds: `to` must not exceed either size.
bool same_bytes_in(ByteSpan a, ByteSpan b, std::size_t from, std::size_t to) {
  return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

// The current copy differs from the pack's file only in the flyover's
// count, table and text.
bool only_flyover_edited(const TableSpec& spec, ByteSpan current, ByteSpan expected) {
  // Equal sizes are what make the ranges below valid for both copies.
  if (current.size() != expected.size()) return false;
  // The block is looked up in the pack's own file, so a damaged header in the current copy counts
  // as a difference and can't shift the compared ranges.
  auto block = flyover::find_flyover_block(expected, spec.magic);
  if (!block) return false;
  const std::size_t o = block->offset;
  const std::size_t end = o + flyover::kFlyoverHeaderSize + flyover::kWaypointSize * block->room.waypoints +
                          block->room.text_bytes;
  // Below o + 12 just the byte at o + 5, the count, is left out. With a block at offset 10, a
  // change at 15 passes and one at 20 doesn't.
  return same_bytes_in(current, expected, 0, o + 5) && same_bytes_in(current, expected, o + 6, o + 12) &&
         same_bytes_in(current, expected, end, expected.size());
}

}  // namespace

// The size and the text's length are tested before the CRC is computed, so bytes that can't match
// cost no pass over them.
bool matches_fingerprint(ByteSpan bytes, std::uint64_t size, std::string_view crc_text) {
  return bytes.size() == size && crc_text.size() == 8 &&
         text::equal_ignoring_ascii_case(crc_text, digest::crc32_hex(digest::crc32(bytes)));
}

bool patch_is_intact(ByteSpan bytes, const PackFile& file) {
  return bytes.size() == file.patch_size &&
         text::equal_ignoring_ascii_case(digest::sha256_hex(bytes), file.patch_sha256);
}

// Without extra sources the reader's own shared bytes are handed on uncopied. Otherwise the files
// are joined in manifest order, 300 and 200 bytes giving 500; another order would fail the CRC.
EditResult<SharedBytes> read_pack_source(const PackFile& file, const PackFileReader& retail) {
  SharedBytes first = retail(file.id);
  if (!first) return edit_error("PACK_NO_FILE", "{} isn't on this disc", file.id);
  if (file.extra_sources.empty()) return first;
  Bytes source = *first;
  for (const std::string& extra : file.extra_sources) {
    const SharedBytes more = retail(extra);
    if (!more) return edit_error("PACK_NO_FILE", "{} isn't on this disc", extra);
    source.insert(source.end(), more->begin(), more->end());
  }
  return std::make_shared<const Bytes>(std::move(source));
}

// The source is tested before the patch is asked for, so a changed source is reported even when
// the patch isn't downloaded.
EditResult<PlannedFile> build_pack_file(const PackFile& file, const PackFileReader& retail, const PatchLoader& patch) {
  auto source = read_pack_source(file, retail);
  if (!source) return std::unexpected(source.error());
  if (!matches_fingerprint(**source, file.source_size, file.source_crc32)) {
    return std::unexpected(EditError{"PACK_SOURCE_MISMATCH", source_mismatch_message(file)});
  }
  auto patch_bytes = patch(file);
  if (!patch_bytes) return edit_error("PACK_NOT_DOWNLOADED", "{}'s patch isn't downloaded", file.id);
  auto result = apply_pack_patch(file, *patch_bytes, **source);
  if (!result) return std::unexpected(result.error());
  return PlannedFile{file.id, std::move(*result)};
}

// All or nothing: an error drops the files already built.
EditResult<std::vector<PlannedFile>> plan_pack_files(const PackManifest& manifest, const PackFileReader& retail,
                                                     const PatchLoader& patch) {
  std::vector<PlannedFile> planned;
  planned.reserve(manifest.files.size());
  for (const PackFile& f : manifest.files) {
    auto one = build_pack_file(f, retail, patch);
    if (!one) return std::unexpected(one.error());
    planned.push_back(std::move(*one));
  }
  return planned;
}

// "0x0x+1F" loses both prefixes, then the plus, and gives 0x1F. Text with no digits left, such as
// "0x", is refused.
std::optional<std::uint32_t> parse_exe_address(std::string_view va) {
  while (va.starts_with("0x")) va.remove_prefix(2);
  if (va.starts_with('+')) va.remove_prefix(1);
  if (va.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : va) {
    const int d = text::hex_digit_value(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<std::uint64_t>(d);
    // Tested at each digit, so n stays within 32 bits before the next multiplication and long text
    // can't wrap the 64-bit value. "100000000" fails at its ninth digit.
    if (n > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

// Equal lengths are required because a write replaces bytes in place and must not move what
// follows.
std::optional<ParsedExeWrite> parse_exe_write(const ExeWrite& write) {
  auto address = parse_exe_address(write.va);
  auto from = hex_byte_string(write.from);
  auto to = hex_byte_string(write.to);
  if (!address || !from || !to || from->size() != to->size()) return std::nullopt;
  return ParsedExeWrite{*address, std::move(*from), std::move(*to)};
}

// Works on a copy, so a failure at a later write leaves the caller without a half-changed
// executable.
EditResult<Bytes> write_pack_exe_bytes(const PackManifest& manifest, ByteSpan bytes, bool forward) {
  auto exe = pack_boot_exe(bytes);
  if (!exe) return std::unexpected(exe.error());
  Bytes& out = exe->bytes;
  for (const ExeWrite& w : manifest.exe_writes) {
    auto parsed = parse_exe_write(w);
    if (!parsed) return edit_error("PACK_EXE", "bad executable write at {}", w.va);
    auto offset = exe_write_offset(*exe, w, *parsed);
    if (!offset) return std::unexpected(offset.error());
    const std::size_t at = *offset;
    const Bytes& was = forward ? parsed->from : parsed->to;
    const Bytes& becomes = forward ? parsed->to : parsed->from;
    // A location that already holds the wanted bytes is left as it is, so running the same
    // direction twice gives the same result. Bytes matching neither side are an error and aren't
    // overwritten.
    if (bytes_at(out, at, was)) {
      std::copy(becomes.begin(), becomes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (!bytes_at(out, at, becomes)) {
      return edit_error("PACK_EXE", "The executable's {} at {} isn't what this pack expects.",
                        w.what.empty() ? std::string_view("bytes") : std::string_view(w.what), w.va);
    }
  }
  // `out` is a reference into `exe`, so without the move this would copy the whole executable.
  return std::move(out);
}

PackState pack_state(const PackManifest& m, PackRelease disc_release, const PackReaders& r) {
  std::vector<PlannedFile> unused;
  return pack_state(m, disc_release, r, unused);
}

PackState pack_state(const PackManifest& m, PackRelease disc_release, const PackReaders& r,
                     std::vector<PlannedFile>& made) {
  // Cleared before the first return, so each early result leaves the list empty.
  made.clear();
  if (m.release != disc_release) {
    return {PackUnavailable{fmt::format("This pack is for the {} release.", pack_release_region(m.release))}};
  }
  // disc() and current() dereference without a test; entries are added only after both pointers
  // are found non-null.
  struct Copies {
    SharedBytes disc_bytes;
    SharedBytes current_bytes;
    std::optional<Bytes> expected;
    const Bytes& disc() const { return *disc_bytes; }
    const Bytes& current() const { return *current_bytes; }
  };
  std::vector<Copies> copies;
  copies.reserve(m.files.size());
  // All files are gathered before any is judged, so an unavailable later file outranks a conflict
  // in an earlier one.
  for (const PackFile& f : m.files) {
    auto source = read_pack_source(f, r.retail);
    if (!source) return {PackUnavailable{source.error().message}};
    if (!matches_fingerprint(**source, f.source_size, f.source_crc32)) {
      return {PackUnavailable{source_mismatch_message(f) + "."}};
    }
    SharedBytes disc = r.disc(f.id);
    SharedBytes current = r.current(f.id);
    if (!disc || !current) return {PackUnavailable{fmt::format("{} isn't on this disc", f.id)}};
    std::optional<Bytes> expected;
    // A missing or failing patch isn't an error here: `expected` stays empty and the manifest's
    // size and CRC are used instead. The inner `made` is the patch result and hides the parameter.
    if (auto patch = r.patch(f)) {
      if (auto made = apply_pack_patch(f, *patch, **source)) expected = std::move(*made);
    }
    copies.push_back({std::move(disc), std::move(current), std::move(expected)});
  }

  std::size_t items = 0;
  std::size_t applied = 0;
  std::optional<std::string> first_untouched;
  bool edited = false;
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const PackFile& f = m.files[i];
    const Copies& c = copies[i];
    ++items;
    const bool is_applied = c.expected ? c.current() == *c.expected
                                       : matches_fingerprint(c.current(), f.target_size, f.target_crc32);
    // Asked before the disc comparison, so a file that already equals the pack's on the disc
    // counts as applied.
    if (is_applied) {
      ++applied;
      continue;
    }
    // The pointer test spares a byte comparison when both readers return the same shared bytes.
    if (c.current_bytes == c.disc_bytes || c.current() == c.disc()) {
      if (!first_untouched) first_untouched = f.id;
      continue;
    }
    // With the built file at hand, the bytes outside the flyover are compared. Without it, the
    // right size and a block that can be found decide.
    if (m.flyover && m.flyover->file == f.id) {
      const bool flyover_only =
          c.expected ? only_flyover_edited(*m.flyover, c.current(), *c.expected)
                     : c.current().size() == f.target_size && flyover::find_flyover_block(c.current(), m.flyover->magic);
      if (flyover_only) {
        edited = true;
        ++applied;
        continue;
      }
    }
    return {PackConflict{f.id, fmt::format("{} has other edits; revert it in Files to add this pack.", f.id)}};
  }
  // The writes together count as one item, so two files and any number of writes make three.
  if (!m.exe_writes.empty()) {
    ++items;
    switch (exe_shows(m, r.current("exe"))) {
      case ExeShows::Pack: ++applied; break;
      case ExeShows::Retail:
        if (!first_untouched) first_untouched = "exe";
        break;
      case ExeShows::Other: return {PackConflict{"exe", changed_exe_reason(m)}};
    }
  }
  // With no items at all both counts are zero, and the test for applied below comes first, so an
  // empty pack reads as applied.
  if (applied == items || applied == 0) {
    // The list is handed over whole or not at all; one file without a built result leaves it
    // empty.
    const bool all_made = std::ranges::all_of(copies, [](const Copies& c) { return c.expected.has_value(); });
    if (all_made) {
      made.reserve(m.files.size());
      for (std::size_t i = 0; i < m.files.size(); ++i) made.push_back({m.files[i].id, std::move(*copies[i].expected)});
    }
    if (applied == items) return {PackApplied{edited}};
    return {PackAvailable{}};
  }
  // Reached when some items are applied and others untouched. Each item not applied has either
  // returned a conflict or been offered to first_untouched, so a name is set by now. "exe" appears
  // only when no file was untouched.
  const std::string file = first_untouched.value_or(std::string());
  return {PackConflict{file, fmt::format("{} is missing this pack's change; add the pack again.", file)}};
}

EditResult<Bytes> set_pack_flyover(const PackManifest& manifest, ByteSpan current, const flyover::Flyover& flyover,
                                   const flyover::ChunkTest& chunk_ok) {
  if (manifest.flyover) {
    if (auto block = flyover::find_flyover_block(current, manifest.flyover->magic)) {
      // The flyover is checked against the room of the block found in the current bytes, before
      // anything is written.
      if (auto fault = flyover::check_flyover(flyover, block->room, chunk_ok)) {
        return std::unexpected(EditError{"PACK_FLYOVER", std::move(*fault)});
      }
      Bytes out(current.begin(), current.end());
      flyover::write_flyover_block(out, *block, flyover);
      return out;
    }
  }
  return edit_error("PACK_NO_FLYOVER", "The flyover isn't in the project's file; add the pack again.");
}

}  // namespace tw::core::pack
