#pragma once
// A status word the client does not know. A record reads its status into the member its table falls back
// to and keeps the server's word beside it (`unknownWordBy`), so that a screen shows that word
// (`statusLabel`) and the record is written back with it (`statusWire`): a status the server sends is
// never shown or sent as another status.
//
//   jsonField("status", &Order::status, lookup<orderStatusTable>, Put::always, wire<orderStatusTable>),
//   jsonField("status", &Order::unknownStatus, unknownWordBy<orderStatusTable>, Put::never),

#include <string>
#include <string_view>

#include "core/utils/json.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"

// The trimmed word (in lower case with `lower`, for a record that reads its status so) when the table does
// not know it; empty for a word it knows and for a blank one.
template <typename Table>
std::string unknownWordIn(const Table& table, std::string_view text, bool lower = false) {
  std::string word = lower ? lowerText(trimView(text)) : trimText(text);
  if (word.empty() || table.find(word)) return {};
  return word;
}

// A reader of a record's key: the unknown word of its text value (see `unknownWordIn`), empty otherwise.
template <const auto& Table, bool Lower = false>
inline constexpr auto unknownWordBy = [](const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = jsonMember(object, key);
  return value.is_string() ? unknownWordIn(Table, value.get_ref<const std::string&>(), Lower) : std::string();
};

// The label a screen shows: `known` (the member's label) unless the server's word was unknown.
inline std::string statusLabel(std::string_view known, std::string_view unknownWord) {
  return unknownWord.empty() ? std::string(known) : wordLabel(unknownWord);
}

// The status as written back: the member's wire word unless the server's word was unknown.
template <typename Table, typename E>
std::string statusWire(const Table& table, E member, std::string_view unknownWord) {
  return unknownWord.empty() ? std::string(table.wire(member)) : std::string(unknownWord);
}
