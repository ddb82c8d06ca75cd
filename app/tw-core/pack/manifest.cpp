/*
 * Turns manifest text into checked PackManifest values and serves the two manifests embedded here
 * as JSON. read_pack_manifest parses the JSON and then applies the rules in pack_manifest_fault;
 * the embedded texts take the same path, and the program aborts if one fails. builtin_packs picks
 * between the list built once and a test's replacement, and builtin_pack_by_id goes through it, so
 * both answer from the same list. The replacement sits in one atomic shared pointer that the whole
 * process shares.
 */
#include "tw-core/pack/manifest.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "tw-core/base/catalogue.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::pack {
namespace {

// PackManifestTest repeats these sizes and checksums row by row, so a rebuilt patch means changing
// both places.
constexpr std::string_view kPrologueManifest = R"json({
  "id": "jp-prologue",
  "version": 1,
  "title": "Knight & Baby's prologue",
  "summary": "The in-engine prologue the Japanese release plays after New Game: the camera flies over the world and Doze while four pages of the legend fade in, in English. Guardian's Crusade cut it; it plays between the stork movie and the bedroom. Its flight and pages can be edited.",
  "release": "usa",
  "source": "Taken from the Japanese release's prologue overlay and camera flight, moved onto the USA overlays with the four legend pages put into English; each patch is made against the retail USA file it replaces.",
  "files": [
    {"id": "ovr/1", "patch": "ovr01.bps", "patchSize": 65,
     "patchSha256": "9a93b2ee9317a511f95c13d7ca5764a649a471bbab23f5acbfe746f12b535f50",
     "sourceSize": 22528, "sourceCrc32": "2be418e1", "targetSize": 22528, "targetCrc32": "fc4edb14"},
    {"id": "ovr/25", "patch": "ovr25.bps", "patchSize": 4015,
     "patchSha256": "5ecc63689e1fbdb2d84384596dab70a3d483abc01b0252cb3c3557ca08b1faef",
     "sourceSize": 10240, "sourceCrc32": "b215c5a1", "targetSize": 15466, "targetCrc32": "e9d7767d"}
  ],
  "flyover": {"file": "ovr/25", "magic": "TWFY"}
})json";

// The json delimiter is needed here: a "what" text ends in a parenthesis followed by a quote,
// which would close a plain raw string early. extraSources lists files in the order they follow
// `id` in the patch's source, so the order matters.
constexpr std::string_view kDarkbeatManifest = R"json({
  "id": "darkbeat-ibkee",
  "version": 1,
  "title": "Darkbeat & Ibkee",
  "summary": "Play as Darkbeat, with Ibkee as your partner: they walk, fly and fight in the Knight's and the Baby's place, in the retail story or your own.",
  "release": "usa",
  "source": "Made from the retail USA character files: Darkbeat's and Ibkee's models, poses and battle data rebuilt into the files the Knight and the Baby load, with two executable writes for the partner's name and actions.",
  "files": [
    {"id": "sys/6", "patch": "sys-6.bps", "patchSize": 34391,
     "patchSha256": "0dd9103beeb3c4ed0fc7151359a692f5152dc60409490f9fedd2ee87ca169d11",
     "sourceSize": 247808, "sourceCrc32": "67c2ea20", "targetSize": 61440, "targetCrc32": "eba5a2c1",
     "extraSources": ["npc/0", "npc/9"]},
    {"id": "sys/5", "patch": "sys-5.bps", "patchSize": 34391,
     "patchSha256": "21322ba023d619c2c738ab4989a96d941e8a04acae0d2141e7a3eb67848d3f02",
     "sourceSize": 247808, "sourceCrc32": "933611ee", "targetSize": 61440, "targetCrc32": "eba5a2c1",
     "extraSources": ["npc/0", "npc/9"]},
    {"id": "sys/14", "patch": "sys-14.bps", "patchSize": 6959,
     "patchSha256": "b1395cc397baee922b937fc661bc0b1695ac41e347c5dd758d16539b219f465f",
     "sourceSize": 221184, "sourceCrc32": "729e42bf", "targetSize": 32768, "targetCrc32": "b67bbe64",
     "extraSources": ["npc/30"]},
    {"id": "sys/13", "patch": "sys-13.bps", "patchSize": 6949,
     "patchSha256": "46d6057e15f520f6cebe7423cc5409f55abc2182ff43962ca2a6e1199ccbedad",
     "sourceSize": 251904, "sourceCrc32": "2f3cdf82", "targetSize": 32768, "targetCrc32": "b67bbe64",
     "extraSources": ["sys/14", "npc/30"]},
    {"id": "knight/0", "patch": "knight-0.bps", "patchSize": 2623,
     "patchSha256": "611558a74679802430bd68857fdf66d18904130b07846ec0dd338cda76c13701",
     "sourceSize": 395264, "sourceCrc32": "bfcb7865", "targetSize": 141312, "targetCrc32": "cab49e00",
     "extraSources": ["enemy/20"]},
    {"id": "enemy/0", "patch": "enemy-0.bps", "patchSize": 2625,
     "patchSha256": "f1142a156ea062b7346c182039bb995342dd7efba474809dd6e7df00ede0ab89",
     "sourceSize": 647168, "sourceCrc32": "fc2281c0", "targetSize": 141312, "targetCrc32": "cab49e00",
     "extraSources": ["knight/0", "enemy/20"]},
    {"id": "enemy/1", "patch": "enemy-1.bps", "patchSize": 2625,
     "patchSha256": "62bde1b512cde885c581f5ffd6d40dff44f0b9a8ba17f64aea7fcf8ab0600092",
     "sourceSize": 679936, "sourceCrc32": "cff11b59", "targetSize": 141312, "targetCrc32": "cab49e00",
     "extraSources": ["knight/0", "enemy/20"]},
    {"id": "pb/0", "patch": "pb-0.bps", "patchSize": 82413,
     "patchSha256": "6fe4f3d3e34f5a174f5d1ac503acbb266925b6168ef41adb26378061ae35ebed",
     "sourceSize": 354304, "sourceCrc32": "5052cc81", "targetSize": 141312, "targetCrc32": "fa6dfb8f",
     "extraSources": ["pb/16"]}
  ],
  "flyover": null,
  "playAs": {"hero": "Darkbeat", "partner": "Ibkee"},
  "exeWrites": [
    {"va": "0x801B5554", "from": "426162790000000000000000", "to": "49626b656500000000000000",
     "what": "partner's name (the Baby's party template)"},
    {"va": "0x801B557C", "from": "ff030800", "to": "3f000800",
     "what": "partner's actions (no transformations: the transform effect waits for the Baby's pose 59)"}
  ]
})json";

// The order of the texts is the order of the packs; the prologue comes first.
std::shared_ptr<const PackList> builtin_pack_manifests() {
  auto list = std::make_shared<PackList>();
  list->reserve(2);
  for (std::string_view text : {kPrologueManifest, kDarkbeatManifest}) {
    auto manifest = read_pack_manifest(text);
    // The text is part of the program, so a failure can't be caused by user input and there is no
    // list to fall back on.
    if (!manifest) {
      std::fputs("built-in pack manifest\n", stderr);
      std::abort();
    }
    list->push_back(std::make_shared<const PackManifest>(std::move(*manifest)));
  }
  return list;
}

// A function-local static is initialised once even when threads race to it, and later calls return
// the same pointer.
std::shared_ptr<const PackList> builtin_list_once() {
  static const std::shared_ptr<const PackList> list = builtin_pack_manifests();
  return list;
}

// The list tests put in place of the built-in one; empty otherwise.
std::atomic<std::shared_ptr<const PackList>>& overriding_packs() {
  // Starts out holding null, which builtin_packs reads as no replacement.
  static std::atomic<std::shared_ptr<const PackList>> packs;
  return packs;
}

// Accepts one spelling per number, so an id can be compared as text: "0" and "25" pass, "", "01"
// and "+1" don't.
bool decimal_without_leading_zero(std::string_view digits, std::uint32_t max) {
  // Ten digits are enough for 4294967295, the largest `max` used, and the cap keeps `n` far from
  // overflowing 64 bits before the comparison below.
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n <= max;
}

// Returns the sentence for the first broken rule, or nothing when the manifest passes. These are
// rules the JSON shape can't express.
std::optional<std::string> pack_manifest_fault(const PackManifest& m) {
  if (!base::follows_name_rule(m.id)) return fmt::format("the pack id `{}` can't name a folder", m.id);
  for (const PackFile& f : m.files) {
    if (!is_canonical_file_id(f.id)) return fmt::format("`{}` isn't a game file id", f.id);
    if (!base::follows_name_rule(f.patch)) return fmt::format("the patch name `{}` can't name a file", f.patch);
    // The limit itself is allowed: 67108864 bytes pass and 67108865 don't.
    if (f.patch_size > kMaxPatchSize) return fmt::format("{} is larger than {} bytes", f.patch, kMaxPatchSize);
    for (const std::string& extra : f.extra_sources) {
      if (!is_canonical_file_id(extra)) return fmt::format("`{}` isn't a game file id", extra);
    }
  }
  if (m.flyover) {
    if (!is_canonical_file_id(m.flyover->file)) return fmt::format("`{}` isn't a game file id", m.flyover->file);
    // Counts bytes, not characters, so a non-ASCII character in UTF-8 takes more than one of the
    // four.
    if (m.flyover->magic.size() != 4) return std::string("a flyover tag is four bytes");
  }
  return std::nullopt;
}

}  // namespace

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when a release is added. The return after it covers values outside the enumerators.
std::string_view pack_release_region(PackRelease release) {
  switch (release) {
    case PackRelease::Usa: return "USA";
    case PackRelease::Eu: return "Europe";
    case PackRelease::Jp: return "Japan";
  }
  return "USA";
}

PackRelease pack_release_of(release::ReleaseId id) {
  switch (id) {
    case release::ReleaseId::Usa: return PackRelease::Usa;
    case release::ReleaseId::Eu: return PackRelease::Eu;
    case release::ReleaseId::Jp: return PackRelease::Jp;
  }
  return PackRelease::Usa;
}

// Splits at the first slash, so in "sys/1/" the number part is "1/" and fails on its second slash.
bool is_canonical_file_id(std::string_view id) {
  if (id == "exe" || id == "world" || id == "null") return true;
  const std::size_t slash = id.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view kind = id.substr(0, slash);
  const std::string_view number = id.substr(slash + 1);
  // Chunks aren't looked up in the sub-table list and take any 32-bit number, where table kinds
  // stop at 65535.
  if (kind == "chunk") return decimal_without_leading_zero(number, 0xFFFF'FFFFu);
  // These two are ids only as whole words. Refusing them before the loop means no table row can
  // let "world/1" through.
  if (kind == "null" || kind == "world") return false;
  for (const release::SubTable& s : release::kSubTablesA) {
    if (s.prefix == kind) return decimal_without_leading_zero(number, 0xFFFF);
  }
  return false;
}

std::expected<PackManifest, std::string> read_pack_manifest(std::string_view text) {
  auto m = json::from_text<PackManifest>(text);
  if (!m) return std::unexpected(m.error().to_string());
  // Runs only on a manifest that parsed, so the rules can rely on required fields being there.
  if (auto fault = pack_manifest_fault(*m)) return std::unexpected(std::move(*fault));
  return std::move(*m);
}

std::uint64_t pack_download_bytes(const PackManifest& manifest) {
  std::uint64_t total = 0;
  for (const PackFile& f : manifest.files) {
    // Compares with the room left instead of adding first, since the sum could wrap. With total at
    // UINT64_MAX - 5, a size of 10 is more than the 5 left and the total stays at UINT64_MAX. The
    // prologue pack gives 65 + 4015 = 4080.
    total = f.patch_size > UINT64_MAX - total ? UINT64_MAX : total + f.patch_size;
  }
  return total;
}

std::shared_ptr<const PackList> builtin_packs() {
  // The test is for a null pointer, not an empty list, so a replacement with no packs still hides
  // the built-in ones.
  if (auto over = overriding_packs().load()) return over;
  return builtin_list_once();
}

// The result shares ownership of the manifest, so it stays valid after the list it came from is
// replaced. Null means no pack has that id.
std::shared_ptr<const PackManifest> builtin_pack_by_id(std::string_view id) {
  const auto list = builtin_packs();
  for (const auto& m : *list) {
    if (m->id == id) return m;
  }
  return nullptr;
}

// The exchange installs the new list and fetches the old one in a single step. `previous_` is null
// for the outermost override.
BuiltinPacksOverride::BuiltinPacksOverride(PackList packs)
    : previous_(overriding_packs().exchange(std::make_shared<const PackList>(std::move(packs)))) {}

// Puts back what the constructor found, so nested overrides must end in reverse order of creation,
// as scoped objects do.
BuiltinPacksOverride::~BuiltinPacksOverride() { overriding_packs().store(previous_); }

}  // namespace tw::core::pack
