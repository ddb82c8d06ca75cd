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
// The fields are a record's `json_record()` list, in declaration order, so
// no command lists them a second time; a member that is itself a record
// counts field by field under its members' names, and any other member
// (a list, an array, a tagged value) is one field. The rule for one value is
// `choose_field`, which a command merging something that isn't a record (a
// text layer's lines) uses as it is.
//
//   auto merge = merge_fields(stored, read, wanted, undo);
//   if (merge.written.empty()) { ...nothing to stage; answer `stored`... }
//   else { ...write merge.merged; answer it and merge.clashes... }

#include <string>
#include <type_traits>
#include <vector>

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
};

namespace field_save_detail {

template <class T>
concept Record = requires { T::json_record(); };

template <class T>
void merge_record(T& merged, const T& stored, const T& read, const T& wanted, bool undo,
                  std::vector<std::string>& written, std::vector<std::string>& clashes) {
  constexpr auto rec = T::json_record();
  core::json::apply_fields(
      [&](const auto&... field) {
        const auto one = [&](const auto& f) {
          using M = typename std::decay_t<decltype(f)>::Member;
          if constexpr (Record<M>) {
            merge_record<M>(merged.*f.member, stored.*f.member, read.*f.member, wanted.*f.member, undo, written,
                            clashes);
          } else {
            const FieldChoice choice = choose_field(stored.*f.member, read.*f.member, wanted.*f.member, undo);
            if (choice.take_wanted) {
              merged.*f.member = wanted.*f.member;
              written.emplace_back(f.name);
            }
            if (choice.clash) clashes.emplace_back(f.name);
          }
        };
        (one(field), ...);
      },
      rec.fields);
}

}  // namespace field_save_detail

// The rule above over every field of record T.
template <class T>
  requires field_save_detail::Record<T>
FieldMerge<T> merge_fields(const T& stored, const T& read, const T& wanted, bool undo) {
  FieldMerge<T> out{stored, {}, {}};
  field_save_detail::merge_record(out.merged, stored, read, wanted, undo, out.written, out.clashes);
  return out;
}

}  // namespace tw::editor::commands
