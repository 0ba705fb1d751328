#pragma once
// A record whose members and their keys are listed once. The list is a macro that gives, for each member, its
// type, name, default, key and then what its field-table entry takes after the member (the reader, and for a
// written key how and by which wire function it is written; see data/models/json_field_table.hpp):
//
//   #define TAVRIN_UNIT_FIELDS(F, R)                           (each line but the last ends in a backslash)
//     F(R, std::int64_t, id, 0, "id", field_read::integer)
//     F(R, std::string, name, {}, "name", field_read::text, Put::ifNotEmpty)
//     F(R, double, total, 0)                        (no key: a member the table leaves to the code)
//
//   struct Unit {                                  // the header: the members, in the list's order
//     TAVRIN_UNIT_FIELDS(TAVRIN_RECORD_MEMBER, Unit)
//     static Unit fromJson(const nlohmann::json& json);
//   };
//
//   const auto kUnitFields = std::tuple{TAVRIN_UNIT_FIELDS(TAVRIN_RECORD_FIELD, Unit)};   // the source file
//
// The field table reads (and writes) the keys in the members' order. A type with a comma goes by an alias.
//
// A list may take a second entry macro for the members a `copyWith` changes: given TAVRIN_RECORD_SKIP and
// TAVRIN_RECORD_CHANGE it declares the `Changes` members (each optional, none by default), and given
// TAVRIN_RECORD_SKIP and TAVRIN_RECORD_APPLY_CHANGE it sets each member of `copy` that `changes` holds.

#define TAVRIN_RECORD_MEMBER(Record, Type, member, init, ...) Type member = init;
#define TAVRIN_RECORD_FIELD(Record, Type, member, init, ...) __VA_OPT__(TAVRIN_RECORD_ENTRY(Record, member, __VA_ARGS__))
#define TAVRIN_RECORD_ENTRY(Record, member, key, ...) jsonField(key, &Record::member, __VA_ARGS__),
#define TAVRIN_RECORD_SKIP(Record, Type, member, ...)
#define TAVRIN_RECORD_CHANGE(Record, Type, member, ...) std::optional<Type> member = std::nullopt;
#define TAVRIN_RECORD_APPLY_CHANGE(Record, Type, member, ...) \
  if (changes.member) copy.member = *changes.member;
