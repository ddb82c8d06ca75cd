/*
 * Answers small questions for the build code: where new areas start and end, which blocks changed,
 * which past build made an image, and how a name is made fit for a file or a shell word. The
 * routines keep no state, and failures come back as an empty optional, an empty list or a false
 * flag. Record lookups run in layers: a capped read below the project folder feeds the parser, the
 * parsed records form a list, and the image search filters that list by checksum. Folder names are
 * read as numbers by one shared routine.
 */
#include "tw-core/build/helpers.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::core::build {

// A missing value and one below the floor give the same answer, so a manifest can only raise the
// start: 1200 gives 1328, 1400 gives 1400.
std::uint32_t new_area_first_floor(const base::BaseManifest& manifest) {
  auto v = manifest.layout.new_area_first;
  return v && *v > kFirstNewArea ? *v : kFirstNewArea;
}

std::uint32_t new_area_end(const std::vector<PlanItem>& items, std::uint32_t start) {
  std::uint32_t end = start;
  for (const PlanItem& item : items) {
    // The end is exclusive, the first sector after the slot: a slot at 186000 with 125 sectors
    // gives 186125. Excluded and blocked items don't move it.
    if (item.active() && item.is_new_area()) end = std::max(end, item.lba + item.alloc);
  }
  return end;
}

std::vector<std::uint32_t> changed_block_lbas(ByteSpan next, ByteSpan old, std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> out;
  constexpr std::size_t kBlock = 2048;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = std::size_t{i} * kBlock;
    // Past its end a string yields an empty or short block, and a difference in length counts as a
    // change. With 3000 bytes against 2048 and a count of 2, block 1 compares 952 bytes with none,
    // so first + 1 is listed.
    ByteSpan a = at < next.size() ? next.subspan(at, std::min(kBlock, next.size() - at)) : ByteSpan{};
    ByteSpan b = at < old.size() ? old.subspan(at, std::min(kBlock, old.size() - at)) : ByteSpan{};
    if (!std::ranges::equal(a, b)) out.push_back(first + i);
  }
  return out;
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  return platform::is_same_file(a, b);
}

bool alias_group_extents_differ(const std::vector<std::uint16_t>& entries, const fs::FileTable& table) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> previous;
  for (std::uint16_t g : entries) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> extent;
    if (g < table.entries.size()) extent = std::pair{table.entries[g].lba, table.entries[g].sectors};
    // An index the read-back table lacks cannot point where its group does.
    if (!extent) return true;
    // Comparing neighbours is enough, since equality carries along the chain. An empty group, or a
    // single entry within the table, gives false.
    if (previous && *previous != *extent) return true;
    previous = extent;
  }
  return false;
}

BuildError bps_verify_failed(const std::atomic<bool>& cancel, std::string message) {
  // The flag is tested first, so a check that fails while the user is cancelling is reported as a
  // cancellation and the message is dropped.
  if (cancel.load()) return build_cancelled();
  return {"BPS_VERIFY_FAILED", std::move(message), std::nullopt};
}

std::optional<std::uint32_t> build_number_of_entry(std::string_view name) {
  if (!disc::is_valid_utf8(name)) return std::nullopt;
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  // The whole name must be consumed: "0012" and "+12" both give 12, while "12a", "-1" and
  // 4294967296 give none.
  if (ec != std::errc{} || ptr != name.data() + name.size()) return std::nullopt;
  return value;
}

std::optional<std::string> read_text_beneath(const std::filesystem::path& root, const std::filesystem::path& rel,
                                             std::uint64_t cap) {
  auto bytes = platform::read_file_beneath(root, rel, cap);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::vector<BuildRecord> read_build_records(const std::filesystem::path& project_folder) {
  std::vector<BuildRecord> out;
  auto names = platform::list_folder_beneath(project_folder, "builds");
  if (!names) return out;
  for (const std::string& name : *names) {
    const std::filesystem::path rel = std::filesystem::path("builds") / name / "build.json";
    auto text = read_text_beneath(project_folder, rel, kMaxBuildRecordBytes);
    // One unreadable or malformed record is passed over, so it can't hide the other builds.
    if (!text) continue;
    auto record = parse_build_record(*text);
    if (!record) continue;
    record->dir = (project_folder / "builds" / name).string();
    out.push_back(std::move(*record));
  }
  return out;
}

std::optional<BuiltImage> find_built_image(std::span<const std::filesystem::path> project_folders,
                                           const std::filesystem::path& image, std::string_view crc32,
                                           std::string_view sha1) {
  // Without both checksums nothing can be matched, and an empty one would equal an empty field in
  // a record.
  if (crc32.empty() || sha1.empty()) return std::nullopt;
  std::optional<BuiltImage> newest;
  for (const std::filesystem::path& folder : project_folders) {
    for (BuildRecord& record : read_build_records(folder)) {
      if (record.status != kStatusBuilt || !record.result) continue;
      if (!text::equal_ignoring_ascii_case(record.result->crc32, crc32) ||
          !text::equal_ignoring_ascii_case(record.result->sha1, sha1)) {
        continue;
      }
      // A record that names this very file wins at once, even over a higher number already held.
      if (record.result->bin && is_same_file(record.result->bin->path, image)) return BuiltImage{folder, std::move(record)};
      // Numbers are compared only within one project, as each counts its own. If the first folder
      // matches with builds 3 and 7 and the second with 9, the answer is 7.
      if (!newest || (newest->project_folder == folder && record.number > newest->record.number)) {
        newest = BuiltImage{folder, std::move(record)};
      }
    }
  }
  return newest;
}

// Works on the path text alone and doesn't look at the disk. /p/builds/0003/a.bin gives /p;
// normalizing first keeps ".." parts from shifting the levels.
std::optional<std::filesystem::path> project_folder_of_build_output(const std::filesystem::path& image) {
  const std::filesystem::path build = image.lexically_normal().parent_path();
  const std::filesystem::path builds = build.parent_path();
  if (builds.filename() != "builds" || !build_number_of_entry(build.filename().string())) return std::nullopt;
  return builds.parent_path();
}

// The answer runs parallel to the records, one entry for each in the same order. A build without a
// result, an output it didn't make and a failed lookup all read as absent.
std::vector<OutputPresence> build_output_presence(const std::vector<BuildRecord>& records) {
  auto exists = [](const std::optional<OutputFile>& f) {
    if (!f) return false;
    std::error_code ec;
    return std::filesystem::exists(f->path, ec) && !ec;
  };
  std::vector<OutputPresence> out;
  out.reserve(records.size());
  for (const BuildRecord& r : records) {
    OutputPresence p;
    if (r.result) {
      p.image_exists = exists(r.result->bin);
      p.bps_exists = exists(r.result->bps);
    }
    out.push_back(p);
  }
  return out;
}

// The order must match the kStep constants, which index this list: kStepVerify is 5, "Verify".
std::vector<std::string> build_step_titles() {
  return {"Prepare", "Copy retail image", "Write files", "Patch file table", "Update volume size", "Verify",
          "Make BPS"};
}

std::vector<std::string> decimal_texts(const std::vector<std::uint32_t>& numbers) {
  std::vector<std::string> out;
  out.reserve(numbers.size());
  for (std::uint32_t n : numbers) out.push_back(std::to_string(n));
  return out;
}

std::string sanitize_file_name_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F arrive as C2 80 .. C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {
        // Both bytes become one hyphen. Other characters led by C2, such as C2 A9, fall through
        // and are copied byte by byte.
        out.push_back('-');
        i += 2;
        continue;
      }
    }
    if (c < 32 || c == 127 || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back('-');
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  return out;
}

std::string shell_quoted(std::string_view text) {
  // A name starting with a hyphen would read as an option.
  const std::string_view lead = !text.empty() && text.front() == '-' ? "./" : "";
  std::string out = "'";
  out += lead;
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the quote, adds an escaped one
      // and opens a new one.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += '\'';
  return out;
}

}  // namespace tw::core::build
