#pragma once
// One list of a record's keys that both reads the record and writes it.
//
// A record lists its keys once, in the order its written form has them; each entry names the member,
// how the key is read and whether (and how) it is written:
//
//   const auto kUnitFields = std::tuple{
//       jsonField("id", &Unit::id, field_read::optInteger, Put::ifSet),
//       jsonField("name", &Unit::name, field_read::text),
//       jsonField("kind", &Unit::kind, readKind, Put::always, kindWire),
//       jsonField("created_at", &Unit::createdAt, field_read::timestamp, Put::never),
//   };
//   Unit Unit::fromJson(const json& object) { return readFields<Unit>(object, kUnitFields); }
//   ordered_json Unit::toJson() const { return writeFields(*this, kUnitFields); }
//
// An entry that is only written takes no reader: `writtenField("id", &Row::id)`.
//
// A reader is any callable `(const nlohmann::json& object, const char* key) -> member value`; `onValue(f)`
// adapts one that takes the key's value (null when missing), and `field_read` holds the `JsonFields` ones.
// A reader that gives an optional for a member that is not one keeps the member's default on none. A
// reader may take further arguments after the key: those given to `readFields` after the table (the
// instant of the read, for time stamps that default to it). Members are read in the list's order. Written values
// go through the wire function when one is given, else time stamps and dates become ISO 8601 text and
// everything else is stored as it is.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"

// Whether and how a key is written.
enum class Put {
  always,  // always; an unset optional as null
  ifSet,   // an optional only when it holds a value (other members always)
  ifNotEmpty,  // a text or list only when it is not empty (an optional one only when set and not empty)
  never,   // read only
};

namespace json_field_detail {

template <typename T>
bool isEmpty(const T& value) {
  if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// No wire function: the value's own JSON form.
struct PlainWire {
  template <typename T>
  auto operator()(const T& value) const {
    if constexpr (std::is_same_v<T, Timestamp>) {
      return formatIsoTimestamp(value);
    } else if constexpr (std::is_same_v<T, Date>) {
      return formatIsoDate(value);
    } else {
      return value;
    }
  }
};

template <typename T>
struct Held {
  using type = T;
};
template <typename T>
struct Held<std::optional<T>> {
  using type = T;
};

// Whether the wire gives the member's value (an optional's held value) a JSON form.
template <typename Json, typename Value, typename Wire>
concept WritableValue = requires(Json& out, const Value& value, const Wire& wire) { out["key"] = wire(value); };
template <typename Json, typename Member, typename Wire>
concept Writable = WritableValue<Json, typename Held<Member>::type, Wire>;

}  // namespace json_field_detail

template <typename Record, typename Member, typename Read, typename Wire>
struct JsonField {
  const char* key;
  Member Record::*member;
  Read read;
  Put put;
  Wire wire;

  template <typename... Extra>
  void readInto(Record& record, const nlohmann::json& object, const Extra&... extra) const {
    using Result = std::decay_t<decltype(readValue(object, extra...))>;
    if constexpr (json_field_detail::IsOptional<Result>::value && !json_field_detail::IsOptional<Member>::value) {
      // A reader of an optional value for a plain member: none keeps the member's default.
      if (auto value = readValue(object, extra...)) record.*member = std::move(*value);
    } else {
      record.*member = readValue(object, extra...);
    }
  }

  // The reader's value; a reader that takes the read's extra arguments is given them.
  template <typename... Extra>
  auto readValue(const nlohmann::json& object, const Extra&... extra) const {
    if constexpr (std::is_invocable_v<const Read&, const nlohmann::json&, const char*, const Extra&...>) {
      return read(object, key, extra...);
    } else {
      return read(object, key);
    }
  }

  template <typename Json>
  void writeFrom(Json& out, const Record& record) const {
    if (put == Put::never) return;
    const Member& value = record.*member;
    if constexpr (!json_field_detail::Writable<Json, Member, Wire>) {
      // A member with no JSON form of its own (a list of records, say) is only read.
      return;
    } else if constexpr (json_field_detail::IsOptional<Member>::value) {
      if (!value) {
        if (put == Put::always) out[key] = nullptr;
        return;
      }
      if (put == Put::ifNotEmpty && json_field_detail::isEmpty(*value)) return;
      out[key] = wire(*value);
    } else {
      if (put == Put::ifNotEmpty && json_field_detail::isEmpty(value)) return;
      out[key] = wire(value);
    }
  }
};

template <typename Record, typename Member, typename Read, typename Wire = json_field_detail::PlainWire>
constexpr JsonField<Record, Member, Read, Wire> jsonField(const char* key, Member Record::*member, Read read,
                                                          Put put = Put::always, Wire wire = {}) {
  return {key, member, read, put, wire};
}

namespace json_field_detail {
// The reader of an entry that is only written: a table of such entries cannot be read.
struct WriteOnly {};
}  // namespace json_field_detail

// An entry that is only written (a row of the device's database in its JSON form, say).
template <typename Record, typename Member, typename Wire = json_field_detail::PlainWire>
constexpr JsonField<Record, Member, json_field_detail::WriteOnly, Wire> writtenField(const char* key,
                                                                                   Member Record::*member,
                                                                                   Put put = Put::always,
                                                                                   Wire wire = {}) {
  return {key, member, {}, put, wire};
}

// A reader from a function of the key's value (a null when the key is missing).
template <typename Function>
constexpr auto onValue(Function function) {
  return [function](const nlohmann::json& object, const char* key) { return function(jsonMember(object, key)); };
}

// A reader by a member function of a reader class made from the object: `readerBy<Fields, &Fields::text>`.
template <typename Reader, auto Method>
inline constexpr auto readerBy = [](const nlohmann::json& object, const char* key) {
  return (Reader(object).*Method)(key);
};

// A reader that takes a second key when the first is missing or null.
template <typename Read>
constexpr auto orKey(const char* second, Read read) {
  return [second, read](const nlohmann::json& object, const char* key) {
    return jsonMember(object, key).is_null() ? read(object, second) : read(object, key);
  };
}

// A reader of a key of the object held under `group`: `inGroup("summary", objectOf, read)`. `objectOf(object,
// group)` gives that object (an empty one, say, when the record has none; it may refuse a value that is not
// an object), and `read` takes the key from it.
template <typename ObjectOf, typename Read>
constexpr auto inGroup(const char* group, ObjectOf objectOf, Read read) {
  return [group, objectOf, read](const nlohmann::json& object, const char* key) {
    return read(objectOf(object, group), key);
  };
}

// The object under `key`; an empty one when the key holds none or something else.
inline const nlohmann::json& objectUnder(const nlohmann::json& object, const char* key) {
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& value = jsonMember(object, key);
  return value.is_object() ? value : empty;
}

// A reader of a key of the object under `group`, where none reads as an empty object:
// `inObject("summary", field_read::number)`; nested, `inObject("data", inObject("header", read))`.
template <typename Read>
constexpr auto inObject(const char* group, Read read) {
  return inGroup(group, objectUnder, read);
}

// The wire text of an enumeration member, by its table (see core/utils/enum_table.hpp).
template <typename Table>
constexpr auto wireOf(const Table& table) {
  return [table = &table](auto value) { return std::string(table->wire(value)); };
}

// A list of records written by their own `toJson`.
inline constexpr auto recordList = [](const auto& records) {
  using Json = decltype(records.begin()->toJson());
  Json list = Json::array();
  for (const auto& record : records) list.push_back(record.toJson());
  return list;
};

// The members of `record` read from `object` by every entry of the table, in its order. The extra
// arguments (the instant of the read, say) go to the readers that take them.
template <typename Record, typename... Fields, typename... Extra>
void readFieldsInto(Record& record, const nlohmann::json& object, const std::tuple<Fields...>& table,
                    const Extra&... extra) {
  std::apply([&](const auto&... field) { (field.readInto(record, object, extra...), ...); }, table);
}

// A record (default members for the keys the table does not list) read from `object`.
template <typename Record, typename... Fields, typename... Extra>
Record readFields(const nlohmann::json& object, const std::tuple<Fields...>& table, const Extra&... extra) {
  Record record{};
  readFieldsInto(record, object, table, extra...);
  return record;
}

// The written keys of the table added to `out`, in the table's order.
template <typename Json, typename Record, typename... Fields>
void writeFieldsInto(Json& out, const Record& record, const std::tuple<Fields...>& table) {
  std::apply([&](const auto&... field) { (field.writeFrom(out, record), ...); }, table);
}

// The record's written form: an object with the written keys of the table, in the table's order.
template <typename Json = nlohmann::ordered_json, typename Record, typename... Fields>
Json writeFields(const Record& record, const std::tuple<Fields...>& table) {
  Json out = Json::object();
  writeFieldsInto(out, record, table);
  return out;
}

// The common readers, by the tolerant rules of `JsonFields`.
namespace field_read {

// A reader from a `JsonFields` member.
template <auto Method>
inline constexpr auto fieldsBy = [](const nlohmann::json& object, const char* key) {
  return (JsonFields(object).*Method)(key);
};

inline constexpr auto text = [](const nlohmann::json& object, const char* key) { return JsonFields(object).text(key); };
inline constexpr auto optText = fieldsBy<&JsonFields::optText>;
inline constexpr auto integer = [](const nlohmann::json& object, const char* key) {
  return JsonFields(object).integer(key);
};
inline constexpr auto optInteger = fieldsBy<&JsonFields::optInteger>;
inline constexpr auto number = [](const nlohmann::json& object, const char* key) {
  return JsonFields(object).number(key);
};
inline constexpr auto optNumber = fieldsBy<&JsonFields::optNumber>;
inline constexpr auto timestamp = fieldsBy<&JsonFields::timestamp>;
inline constexpr auto date = fieldsBy<&JsonFields::date>;
inline constexpr auto foreignKey = fieldsBy<&JsonFields::foreignKey>;
inline constexpr auto strictOptText = fieldsBy<&JsonFields::strictOptText>;

// A strict text with a fallback for a missing or null value.
constexpr auto strictTextOr(const char* fallback) {
  return [fallback](const nlohmann::json& object, const char* key) {
    return JsonFields(object).strictText(key, fallback);
  };
}
inline constexpr auto strictText = strictTextOr("");

// A strict flag with the fallback for a missing or null value.
constexpr auto strictFlag(bool fallback) {
  return [fallback](const nlohmann::json& object, const char* key) {
    return JsonFields(object).strictFlag(key, fallback);
  };
}

// A text with a fallback for a missing, null or unreadable value.
constexpr auto textOr(const char* fallback) {
  return [fallback](const nlohmann::json& object, const char* key) { return JsonFields(object).text(key, fallback); };
}

// A flag by the rule, with the fallback for a missing or null value.
constexpr auto flag(bool fallback, FlagRule rule = FlagRule::general()) {
  return [fallback, rule](const nlohmann::json& object, const char* key) {
    return JsonFields(object).flag(key, fallback, rule);
  };
}

// The records of a list, each by `Record::fromJson`, leaving out what is not an object or cannot be read.
template <typename Record>
inline constexpr auto listSkipping = onValue([](const nlohmann::json& list) {
  return readListSkipping(list, [](const nlohmann::json& element) { return Record::fromJson(element); });
});

}  // namespace field_read
