#pragma once
// A save that names what it read: the one rule by which the back end keeps
// every edit another hand saved between a caller's read and its save.
//
// A caller sends three things of one record: what it `read`, what it
// `wanted`, and (for a step of its Undo or Redo) `undo`. Under the edit lock
// the command reads what the project holds now (`stored`) and decides each
// field on its own:
//
//   - wanted == read: the caller didn't change the field. It keeps the stored
//     value, whatever the caller's copy says; it is never written.
//   - stored == wanted: the field already holds what the caller wants.
//     Nothing to write and nothing to tell.
//   - stored == read: nobody else changed it; the caller's value is written.
//   - otherwise another hand changed it since the caller's read: a clash.
//     A save writes the caller's value (the user's typing is kept over an
//     agent's) and names the field; an undo or redo leaves the other hand's
//     value and names the field, since taking back one's own step must
//     never take back someone else's.
//
// A save is judged on the fields it writes. Where a record lists checks of
// its fields (`field_checks()`, tw-core/error/field_check.hpp), a written
// field that fails its check refuses the save (`refused`); a stored value
// the save leaves alone never does, and comes back as a warning that names
// the field and how to mend it (`warnings`). The writer that follows then
// encodes the merged record without judging it again.
//
// The fields are a record's `json_record()` list, in declaration order, so
// no command lists them a second time; a member that is itself a record
// counts field by field under its members' names, and any other member
// (a list, an array, a tagged value) is one field. The rule for one value is
// `choose_field`, which a command merging something that isn't a record (a
// text layer's lines) uses as it is.
//
//   auto merge = merge_fields(stored, read, wanted, undo);
//   if (merge.refused) { ...answer the error; nothing is staged... }
//   if (merge.written.empty()) { ...nothing to stage; answer `stored`... }
//   else { ...write merge.merged; answer it and merge.clashes... }

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tw-core/error/field_check.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

// What the rule decides for one field.
struct FieldChoice {
  bool take_wanted = false;  // the caller's value goes in
  bool clash = false;        // the field changed since the caller's read
};

template <class V>
FieldChoice choose_field(const V& stored, const V& read, const V& wanted, bool undo) {
  if (wanted == read || stored == wanted) return {};
  if (stored == read) return {true, false};
  return {!undo, true};
}

template <class T>
struct FieldMerge {
  T merged;                          // what the project holds once the save lands
  std::vector<std::string> written;  // the fields whose stored value the save changes
  std::vector<std::string> clashes;  // the fields another hand changed since the read
  std::optional<core::EditError> refused;  // the first written field whose value fails its check
  std::vector<std::string> warnings;       // stored values kept that fail their check, and how to mend each
};

namespace field_save_detail {

template <class T>
concept Record = requires { T::json_record(); };

// The checks of record T over its merged value: `mine` are the fields of
// T the save writes.
template <class T>
void judge_record(const T& merged, const std::vector<std::string>& mine, std::optional<core::EditError>& refused,
                  std::vector<std::string>& warnings) {
  if constexpr (core::HasFieldChecks<T>) {
    for (const core::FieldCheck<T>& check : T::field_checks()) {
      auto problem = check.problem(merged);
      if (!problem) continue;
      if (std::ranges::find(mine, check.field) != mine.end()) {
        if (!refused) refused = std::move(*problem);
      } else {
        warnings.push_back(core::kept_value_warning(*problem, check.field, check.mend));
      }
    }
  }
}

template <class T>
void merge_record(T& merged, const T& stored, const T& read, const T& wanted, bool undo,
                  std::vector<std::string>& written, std::vector<std::string>& clashes,
                  std::optional<core::EditError>& refused, std::vector<std::string>& warnings) {
  constexpr auto rec = T::json_record();
  std::vector<std::string> mine;  // this record's own fields that the save writes
  core::json::apply_fields(
      [&](const auto&... field) {
        const auto one = [&](const auto& f) {
          using M = typename std::decay_t<decltype(f)>::Member;
          if constexpr (Record<M>) {
            merge_record<M>(merged.*f.member, stored.*f.member, read.*f.member, wanted.*f.member, undo, written,
                            clashes, refused, warnings);
          } else {
            const FieldChoice choice = choose_field(stored.*f.member, read.*f.member, wanted.*f.member, undo);
            if (choice.take_wanted) {
              merged.*f.member = wanted.*f.member;
              written.emplace_back(f.name);
              mine.emplace_back(f.name);
            }
            if (choice.clash) clashes.emplace_back(f.name);
          }
        };
        (one(field), ...);
      },
      rec.fields);
  judge_record(merged, mine, refused, warnings);
}

}  // namespace field_save_detail

// The rule above over every field of record T.
template <class T>
  requires field_save_detail::Record<T>
FieldMerge<T> merge_fields(const T& stored, const T& read, const T& wanted, bool undo) {
  FieldMerge<T> out{stored, {}, {}, std::nullopt, {}};
  field_save_detail::merge_record(out.merged, stored, read, wanted, undo, out.written, out.clashes, out.refused,
                                  out.warnings);
  return out;
}

}  // namespace tw::editor::commands
