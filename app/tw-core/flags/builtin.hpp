#pragma once
// What the editor ships about the retail game's flags and packs: the places
// map, the meanings of flag keys and the evidence of where retail scripts set
// and test each flag, read from two JSON documents built into the program.
//
// The built-in meanings and evidence are PLACEHOLDERS of the right shape (the
// real key sets, counts and telling rows, generated texts) until the curated
// documents are dropped in; the places are real. Tests and tools may put other
// documents in with set_builtin_flag_documents.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::flags {

struct Meaning {
  std::string name;
  std::string summary;
  std::string detail;
  std::string area;
  std::optional<std::uint8_t> chapter;
  std::string confidence;  // "confirmed", "likely" or "guess"
  std::optional<std::string> engine;
  std::vector<std::string> related;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Meaning>("Meaning", field("name", &Meaning::name), field("summary", &Meaning::summary),
                           field("detail", &Meaning::detail, defaulted), field("area", &Meaning::area, defaulted),
                           field("chapter", &Meaning::chapter), field("confidence", &Meaning::confidence),
                           field("engine", &Meaning::engine, omit_none),
                           field("related", &Meaning::related, defaulted));
  }
  friend bool operator==(const Meaning&, const Meaning&) = default;
};

// A set site or a gated line: the pack file ("NPC01") and the dialogue line.
struct EvidenceLine {
  std::string file;
  std::string text;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EvidenceLine>("EvidenceLine", field("file", &EvidenceLine::file),
                                field("text", &EvidenceLine::text));
  }
  friend bool operator==(const EvidenceLine&, const EvidenceLine&) = default;
};

struct EvidenceChest {
  std::string file;
  std::int64_t number = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EvidenceChest>("EvidenceChest", field("file", &EvidenceChest::file),
                                 field("number", &EvidenceChest::number));
  }
  friend bool operator==(const EvidenceChest&, const EvidenceChest&) = default;
};

struct FlagEvidence {
  std::vector<EvidenceLine> set_after;
  std::vector<EvidenceLine> gates;
  std::vector<EvidenceChest> chest;
  std::vector<std::string> files;
  std::optional<std::string> known;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FlagEvidence>("FlagEvidence", field("set_after", &FlagEvidence::set_after, defaulted),
                                field("gates", &FlagEvidence::gates, defaulted),
                                field("chest", &FlagEvidence::chest, defaulted),
                                field("files", &FlagEvidence::files, defaulted),
                                field("known", &FlagEvidence::known, omit_none));
  }
  friend bool operator==(const FlagEvidence&, const FlagEvidence&) = default;
};

// By flag number, the whole-game key before the per-pack keys, then by pack.
struct FlagKeyOrder {
  bool operator()(const FlagKey& a, const FlagKey& b) const {
    if (a.flag != b.flag) return a.flag < b.flag;
    return a.pack < b.pack;  // none first
  }
};

using PlaceNames = std::map<std::uint16_t, std::string>;
using FlagMeanings = std::map<FlagKey, Meaning, FlagKeyOrder>;
using EvidenceMap = std::map<std::uint16_t, FlagEvidence>;

// Pack number -> the place's short name (the text before " — ").
std::shared_ptr<const PlaceNames> builtin_place_names();
// Pack file id ("npc/0") -> its one line on the area and chunks the pack
// serves and the story flags it is used under. Only the document's `places`
// is read; a document that does not read gives an empty map.
using PlaceMeanings = std::map<std::string, std::string, std::less<>>;
std::shared_ptr<const PlaceMeanings> builtin_place_meanings();
// Every key that reads against the active flag count, with its meaning.
std::shared_ptr<const FlagMeanings> builtin_flag_meanings();
std::shared_ptr<const FlagMeanings> builtin_flag_meanings(std::uint16_t flag_count);
// Flag number (at most 0x1FF) -> its evidence.
std::shared_ptr<const EvidenceMap> read_flag_evidence();

// One line on where the flag is set, how many lines it gates and whether a
// chest uses it.
std::string flag_hint_text(const FlagEvidence& evidence);

// Puts other documents in place of the built-in texts (none: the built-in
// one) and forgets every parsed map.
void set_builtin_flag_documents(std::optional<std::string> meanings, std::optional<std::string> evidence);

namespace builtin {
// The texts built into the program: data/builtin_meanings.json and
// data/builtin_evidence.json, embedded at build time.
std::string_view meanings_document();
std::string_view evidence_document();
}  // namespace builtin

}  // namespace tw::core::flags
