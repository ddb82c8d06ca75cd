/*
 * Serves flag meanings, place names and flag evidence parsed from two JSON documents, and words a
 * short hint from one flag's evidence. One mutex-guarded store holds optional replacement texts
 * and the parsed results; each result is built on first request and shared from then on. Setting
 * new documents drops every cached result, so later requests parse again.
 */
#include "tw-core/flags/builtin.hpp"

#include <fmt/format.h>

#include <charconv>
#include <mutex>
#include <system_error>
#include <utility>

#include "tw-core/json/record.hpp"

namespace tw::core::flags {

namespace {

struct CuratedFile {
  std::map<std::string, Meaning> flags;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CuratedFile>("CuratedFile", field("flags", &CuratedFile::flags, defaulted));
  }
};

// The places alone: the other keys of the document are read over.
struct PlacesFile {
  PlaceMeanings places;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlacesFile>("PlacesFile", field("places", &PlacesFile::places, defaulted));
  }
};

// "+" at most once, then digits of the base only, fitting 16 bits.
std::optional<std::uint16_t> read_u16(std::string_view text, int base) {
  // std::from_chars takes no leading "+", so one is removed here. "+7" gives 7, while "++7", "-1",
  // "12x" and 65536 in base 10 all give nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The mutex guards every other member. Results are handed out as shared pointers to const data, so
// a caller's copy outlives a reset of the cache.
struct Store {
  std::mutex mutex;
  std::optional<std::string> meanings_text;
  std::optional<std::string> evidence_text;
  std::shared_ptr<const PlaceNames> places;
  std::shared_ptr<const PlaceMeanings> place_meanings;
  std::map<std::uint16_t, std::shared_ptr<const FlagMeanings>> meanings;  // by flag count
  std::shared_ptr<const EvidenceMap> evidence;

  // The view may point into meanings_text, so it is good only while the mutex is held and the text
  // isn't replaced.
  std::string_view meanings_document() const {
    return meanings_text ? std::string_view(*meanings_text) : builtin::meanings_document();
  }
  std::string_view evidence_document() const {
    return evidence_text ? std::string_view(*evidence_text) : builtin::evidence_document();
  }
};

Store& store() {
  static Store s;
  return s;
}

constexpr std::string_view kPlaceDash = " \u2014 ";

// Under the store's mutex.
const std::shared_ptr<const PlaceMeanings>& place_meanings_locked(Store& s) {
  if (!s.place_meanings) {
    auto doc = json::from_text<PlacesFile>(s.meanings_document());
    // A document that fails to parse is cached as an empty map, so it isn't parsed again until the
    // documents are set anew.
    s.place_meanings = std::make_shared<const PlaceMeanings>(doc ? std::move(doc->places) : PlaceMeanings{});
  }
  return s.place_meanings;
}

}  // namespace

std::shared_ptr<const PlaceNames> builtin_place_names() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (s.places) return s.places;
  auto out = std::make_shared<PlaceNames>();
  // Uses the _locked helper because builtin_place_meanings would lock the same non-recursive mutex
  // a second time.
  for (const auto& [key, text] : *place_meanings_locked(s)) {
    std::string_view k = key;
    if (!k.starts_with("npc/")) continue;
    const auto pack = read_u16(k.substr(4), 10);
    if (!pack) continue;
    const std::size_t dash = text.find(kPlaceDash);
    (*out)[*pack] = dash == std::string::npos ? text : text.substr(0, dash);
  }
  s.places = out;
  return out;
}

std::shared_ptr<const PlaceMeanings> builtin_place_meanings() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return place_meanings_locked(s);
}

std::shared_ptr<const FlagMeanings> builtin_flag_meanings() { return builtin_flag_meanings(event_flag_count()); }

std::shared_ptr<const FlagMeanings> builtin_flag_meanings(std::uint16_t flag_count) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // Cached per count because flag_count takes part in parsing the keys, so another count may give
  // another map.
  if (auto found = s.meanings.find(flag_count); found != s.meanings.end()) return found->second;
  auto out = std::make_shared<FlagMeanings>();
  if (auto doc = json::from_text<CuratedFile>(s.meanings_document())) {
    for (auto& [key, meaning] : doc->flags) {
      // Keys that don't parse are skipped. If two keys parse to the same flag, the later one in
      // the map's text order wins.
      if (auto parsed = parse_flag_key(key, flag_count)) out->insert_or_assign(*parsed, std::move(meaning));
    }
  }
  s.meanings.emplace(flag_count, out);
  return out;
}

std::shared_ptr<const EvidenceMap> read_flag_evidence() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (s.evidence) return s.evidence;
  auto out = std::make_shared<EvidenceMap>();
  if (auto doc = json::from_text<std::map<std::string, FlagEvidence>>(s.evidence_document())) {
    for (auto& [key, evidence] : *doc) {
      // Everything after the first "0x" must be hex digits: a key ending in "0x1F" gives flag 31.
      // Values above 0x1FF are dropped.
      const std::size_t at = key.find("0x");
      if (at == std::string::npos) continue;
      const auto flag = read_u16(std::string_view(key).substr(at + 2), 16);
      if (!flag || *flag > 0x1FF) continue;
      out->insert_or_assign(*flag, std::move(evidence));
    }
  }
  s.evidence = out;
  return out;
}

std::string flag_hint_text(const FlagEvidence& evidence) {
  std::string out;
  if (!evidence.set_after.empty()) {
    const EvidenceLine& first = evidence.set_after.front();
    std::string_view line = first.text;
    // Looks for a backslash followed by the letter n, two characters in the text, not a real line
    // break.
    if (const std::size_t nl = line.find("\\n"); nl != std::string_view::npos) line = line.substr(0, nl);
    std::string joined;
    // Joins the parts between " / " with single spaces, so "A / B / C" becomes "A B C". The step
    // of 3 is the separator's length.
    for (std::size_t from = 0;;) {
      const std::size_t split = line.find(" / ", from);
      if (!joined.empty() || from != 0) joined += ' ';
      joined += line.substr(from, split == std::string_view::npos ? std::string_view::npos : split - from);
      if (split == std::string_view::npos) break;
      from = split + 3;
    }
    out = "Set after \u201c" + joined + "\u201d";
    // The rest of the name must be all digits: "NPC012" adds " (npc/12)", while "NPC012.X" adds
    // nothing.
    if (std::string_view file = first.file; file.starts_with("NPC")) {
      if (const auto pack = read_u16(file.substr(3), 10)) out += fmt::format(" (npc/{})", *pack);
    }
    // The list isn't empty here, so the subtraction can't wrap. Three lines give "and 2 more
    // lines".
    if (const std::size_t more = evidence.set_after.size() - 1; more >= 1) {
      out += fmt::format(" and {} more line{}", more, more == 1 ? "" : "s");
    }
    out += '.';
  } else {
    out = "No set site in the catalogue.";
  }
  if (const std::size_t n = evidence.gates.size(); n >= 1) out += fmt::format(" Gates {} line{}.", n, n == 1 ? "" : "s");
  if (const std::size_t n = evidence.chest.size(); n >= 1) out += fmt::format(" Chest flag ({}).", n);
  return out;
}

// Passing nullopt goes back to the built-in document. Texts and caches change under one lock, so
// no reader can pair a new text with an old result.
void set_builtin_flag_documents(std::optional<std::string> meanings, std::optional<std::string> evidence) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.meanings_text = std::move(meanings);
  s.evidence_text = std::move(evidence);
  s.places.reset();
  s.place_meanings.reset();
  s.meanings.clear();
  s.evidence.reset();
}

}  // namespace tw::core::flags
